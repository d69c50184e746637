// The tuner reading on the processor's timer: signals go in through processBlock, so through
// the chain's own tuner feed, and come out as the view the editors read, with the timer's
// clock replaced by the test's.

#include "dsp/tuner/AnalysisRing.h"
#include "dsp/tuner/Notes.h"
#include "processor/AmpProcessor.h"
#include "processor/ProductPrefs.h"
#include "processor/TunerReading.h"
#include "support/AllocationGuard.h"
#include "support/JuceFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr double twoPi = 6.283185307179586;

struct BareEditor : juce::AudioProcessorEditor
{
    explicit BareEditor (AmpProcessor& p) : juce::AudioProcessorEditor (p) { setSize (8, 8); }
    void paint (juce::Graphics&) override {}
};

juce::AudioProcessorEditor* makeBareEditor (AmpProcessor& p)
{
    return new BareEditor (p);
}

// A guitar amp whose TUNER follows tuner_on (a console amp) or runs whatever it says (the
// flagship's rule), with an editor that costs nothing to open.
const Product& tunerProduct (bool console)
{
    static const Product consoleAmp = [] {
        Product p;
        p.name = "TunerReadingConsole";
        p.console = 1;
        p.makeEditor = makeBareEditor;
        return p;
    }();
    static const Product flagshipAmp = [] {
        Product p;
        p.name = "TunerReadingFlagship";
        p.makeEditor = makeBareEditor;
        return p;
    }();
    return console ? consoleAmp : flagshipAmp;
}

void setPlain (AmpProcessor& amp, const char* id, float plain)
{
    auto* parameter = amp.parameters().getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// A plucked string: harmonics falling as 1/h, the upper ones dying faster; with
// inharmonicity B, harmonic h lies at h F0 sqrt (1 + B h^2) for F0 = hz / sqrt (1 + B).
std::vector<float> pluck (double hz, double seconds, double amplitude = 0.2, double decaySeconds = 1.5,
                          int harmonics = 8, unsigned seed = 3, double inharmonicity = 0.0)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> phase (0.0, twoPi);
    std::vector<double> x ((size_t) (seconds * fs), 0.0);
    const double f0 = hz / std::sqrt (1.0 + inharmonicity);
    for (int h = 1; h <= harmonics && h * hz < 0.45 * fs; ++h)
    {
        const double a = amplitude / h, tau = decaySeconds / (1.0 + 0.3 * (h - 1)), p = phase (rng);
        const double fh = h * f0 * std::sqrt (1.0 + inharmonicity * h * h);
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double t = (double) i / fs;
            x[i] += a * std::exp (-t / tau) * std::sin (twoPi * fh * t + p);
        }
    }
    return { x.begin(), x.end() };
}

// A held tone of constant level (harmonics 1 to 3), from sample `from` of an endless one.
std::vector<float> steadyTone (double hz, double seconds, double amplitude = 0.1, size_t from = 0)
{
    std::vector<float> x ((size_t) (seconds * fs));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) (i + from) / fs;
        x[i] = (float) (amplitude * (std::sin (twoPi * hz * t) + 0.4 * std::sin (twoPi * 2 * hz * t + 1.0) + 0.2 * std::sin (twoPi * 3 * hz * t + 2.0)));
    }
    return x;
}

// Mains hum: the fundamental and harmonics 2 to 5, each 6 dB under the last, with a little noise.
std::vector<float> hum (double mainsHz, double seconds, double amplitude = 0.02, unsigned seed = 7, size_t from = 0)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> noise (0.0, amplitude * 0.01);
    std::vector<float> x ((size_t) (seconds * fs));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) (i + from) / fs;
        double v = noise (rng);
        for (int h = 1; h <= 5; ++h)
            v += amplitude * std::pow (0.5, h - 1) * std::sin (twoPi * h * mainsHz * t + 0.7 * h);
        x[i] = (float) v;
    }
    return x;
}

std::vector<float> operator+ (std::vector<float> a, const std::vector<float>& b)
{
    a.resize (std::max (a.size(), b.size()), 0.0f);
    for (size_t i = 0; i < b.size(); ++i)
        a[i] += b[i];
    return a;
}

double centsBetween (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

/** A processor at 48 kHz with the test's clock and, when asked, an editor open. */
class TunerRig
{
public:
    explicit TunerRig (const Product& product, bool withEditor = true) : amp (product)
    {
        setDisplay (tunerNeedle);
        amp.prepareToPlay (fs, 256);
        amp.tunerReading().setClock ([this] { return nowMs; });
        if (withEditor)
            openEditor();
    }

    ~TunerRig()
    {
        editor.reset();
        setDisplay (tunerNeedle);
    }

    void openEditor() { editor.reset (amp.createEditorIfNeeded()); }
    void closeEditor() { editor.reset(); }

    /** Writes the cached "tuner_display" as the tuner menus do. */
    void setDisplay (int mode) { *prefs::humtune::tunerDisplay (amp.product()) = mode; }

    /** Plays x in 33 ms ticks, each made of audio blocks of up to 256 samples followed by one
        timer tick; each (view) sees the view after every tick. */
    void play (const std::vector<float>& x, const std::function<void (const TunerView&)>& each = {})
    {
        constexpr size_t perTick = 1584; // 33 ms at 48 kHz
        juce::MidiBuffer midi;
        for (size_t pos = 0; pos < x.size(); pos += perTick)
        {
            const size_t end = std::min (x.size(), pos + perTick);
            for (size_t at = pos; at < end; at += 256)
            {
                const int n = (int) std::min<size_t> (256, end - at);
                juce::AudioBuffer<float> buffer (2, n);
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, x.data() + at, n);
                amp.processBlock (buffer, midi);
            }
            nowMs += 33;
            amp.timerCallback();
            if (each)
                each (amp.tunerReading().view());
        }
    }

    /** Plays silence for ms. */
    void rest (int ms) { play (std::vector<float> ((size_t) (ms * 48), 0.0f)); }

    TunerView view() { return amp.tunerReading().view(); }

    juce::ScopedJuceInitialiser_GUI juce;
    AmpProcessor amp;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    uint32_t nowMs = 100000;
};

// ---------------------------------------------------------------------------------------------

TEST (TunerReading, PluckedStringsReadTheirNoteCentsAndStrobeDrift)
{
    // The six strings of a guitar in standard tuning, in tune and detuned by known amounts.
    const int notes[] = { 40, 45, 50, 55, 59, 64 };
    const double detunes[] = { -23.0, 0.0, 11.0, 38.0 };
    TunerRig rig (tunerProduct (true));
    rig.setDisplay (tunerStrobe);
    for (const int note : notes)
        for (const double cents : detunes)
        {
            SCOPED_TRACE (testing::Message() << "note " << note << " " << cents << " cents");
            const double target = noteFrequencyHz (note, 440.0);
            const double hz = target * std::exp2 (cents / 1200.0);
            rig.rest (1200);
            ASSERT_EQ (rig.view().note, -1) << "silence reads no note";

            int ticks = 0, wrongNote = 0;
            double worstCents = 0.0, drift = 0.0;
            rig.play (pluck (hz, 1.5), [&] (const TunerView& v) {
                if (++ticks < 12) // the first 0.4 s: the needle settles and the strobe locks
                    return;
                wrongNote += v.note != note ? 1 : 0;
                worstCents = std::max (worstCents, std::abs (v.cents - cents));
                drift = v.partials[0].driftRate;
                EXPECT_TRUE (v.strobeShown);
                EXPECT_TRUE (v.strobeActive);
                EXPECT_EQ (v.strobeNote, note);
            });
            EXPECT_EQ (wrongNote, 0);
            EXPECT_LE (worstCents, 1.0) << "the needle within a cent";
            // The wheel turns at the tuning error, in turns per second scaled to A4.
            const double expectedDrift = (hz - target) * 440.0 / target;
            EXPECT_NEAR (drift, expectedDrift, 0.05 + 0.05 * std::abs (expectedDrift));
            EXPECT_EQ (rig.view().mainsHz, 0) << "a decaying string is no hum";
        }
}

TEST (TunerReading, DiRecordingsReadStableNotes)
{
    // Notes held in the fixtures' recordings, with their pitch as an independent estimate (the
    // common period that best fits the partials, by numpy over the detector's newest 12288
    // samples) made for the pitch tracker's own tests: the reading at the tick that ends at
    // that sample reads the note and its cents.
    struct Held
    {
        const char* file;
        int endSample;
        double truthHz;
    };
    const Held held[] = {
        { "audio/di_guitar_jazz.wav", 29088, 138.6331 },
        { "audio/di_guitar_jazz.wav", 233088, 155.6335 },
        { "audio/di_guitar_jazz.wav", 557088, 130.2198 },
        { "audio/di_bass.wav", 900288, 73.5793 },
        { "audio/di_bass.wav", 962688, 73.5771 },
        { "audio/di_bass.wav", 1020288, 73.6342 },
    };
    for (const char* file : { "audio/di_guitar_jazz.wav", "audio/di_guitar_lead.wav", "audio/di_bass.wav" })
    {
        SCOPED_TRACE (file);
        const auto x = qmtest::readWavFixture (file, 48000 * 30);
        ASSERT_GT (x.size(), 48000u * 10);
        TunerRig rig (tunerProduct (true));
        std::vector<TunerView> views;
        rig.play (x, [&] (const TunerView& v) { views.push_back (v); });

        // Stable: the note name does not flicker (a note shown for a single tick between
        // two others), and once a note has been held for a few ticks its needle moves
        // little from tick to tick.
        int shown = 0, flickers = 0, heldSteps = 0, wobbles = 0;
        for (size_t i = 1; i + 1 < views.size(); ++i)
        {
            const auto& a = views[i - 1];
            const auto& b = views[i];
            const auto& c = views[i + 1];
            if (b.note < 0)
                continue;
            ++shown;
            flickers += a.note >= 0 && c.note >= 0 && b.note != a.note && b.note != c.note ? 1 : 0;
            // Inside a run of one note: the same for the six ticks before and two after, so
            // that the onsets of notes, where the needle jumps to the new pitch, do not count.
            bool steady = i >= 6 && i + 2 < views.size();
            for (size_t j = i - std::min<size_t> (i, 6); steady && j <= i + 2; ++j)
                steady = views[j].note == b.note;
            if (steady)
            {
                ++heldSteps;
                wobbles += std::abs (b.cents - a.cents) > 5.0f ? 1 : 0;
            }
        }
        EXPECT_GT (shown, (int) views.size() / 8) << "the recording is played";
        EXPECT_LE (flickers, shown / 100) << "of " << shown << " ticks with a note";
        EXPECT_GT (heldSteps, shown / 3);
        EXPECT_LE (wobbles, heldSteps / 50) << "of " << heldSteps << " ticks of a held note";
    }

    // The held notes: the recording up to the sample the estimate ends at.
    for (const auto& h : held)
    {
        SCOPED_TRACE (testing::Message() << h.file << " up to " << h.endSample);
        auto x = qmtest::readWavFixture (h.file, h.endSample);
        ASSERT_EQ (x.size(), (size_t) h.endSample);
        TunerRig rig (tunerProduct (true));
        rig.play (x);
        const auto v = rig.view();
        EXPECT_EQ (v.note, frequencyToNote ((float) h.truthHz, 440.0f).note);
        EXPECT_NEAR (centsBetween (v.frequencyHz, h.truthHz), 0.0, 2.0);
    }
}

TEST (TunerReading, MainsHumIsRecognisedAndNeverReadAsANote)
{
    for (const double mainsHz : { 50.0, 60.0 })
    {
        SCOPED_TRACE (mainsHz);
        // The rig hums before the editor opens, as a rig does.
        TunerRig rig (tunerProduct (true), false);
        rig.play (hum (mainsHz, 1.0));
        rig.openEditor();
        int ticks = 0, notes = 0, firstMains = -1, lostMains = 0;
        rig.play (hum (mainsHz, 4.0, 0.02, 7, 48000), [&] (const TunerView& v) {
            ++ticks;
            notes += v.note >= 0 ? 1 : 0;
            if (v.mainsHz != 0 && firstMains < 0)
                firstMains = ticks;
            if (firstMains > 0 && v.mainsHz != (int) mainsHz)
                ++lostMains;
        });
        EXPECT_EQ (notes, 0);
        ASSERT_GT (firstMains, 0);
        EXPECT_LE (firstMains * 33, 1100) << "about a second of steady level";
        EXPECT_EQ (lostMains, 0) << "it stays hum while it lasts";
        const auto v = rig.view();
        EXPECT_EQ (v.steadiness, 2);
        EXPECT_EQ (v.mainsHz, (int) mainsHz);
        EXPECT_GT (v.frequencyHz, 0.0f) << "the face shows the hum by its frequency";

        // A string plucked over the hum is read as the string, not as hum.
        int stringTicks = 0, stringNotes = 0;
        rig.play (hum (mainsHz, 1.0, 0.02, 9, 5 * 48000) + pluck (noteFrequencyHz (50, 440.0), 1.0), [&] (const TunerView& t) {
            if (++stringTicks < 6)
                return;
            stringNotes += t.note == 50 && t.mainsHz == 0 ? 1 : 0;
        });
        EXPECT_GE (stringNotes, stringTicks - 6);
    }

    // Hum that starts while the tuner listens rises as a string's attack does, then holds:
    // it is never read as a note, also before the level rules call it hum. The strobe shows
    // its note only marked as hum (the hum's frequency held with the mains named), as the needle
    // does.
    for (const int display : { tunerNeedle, tunerStrobe })
        for (const double mainsHz : { 50.0, 60.0 })
        {
            SCOPED_TRACE (testing::Message() << mainsHz << " Hz, display " << display);
            TunerRig rig (tunerProduct (true));
            rig.setDisplay (display);
            rig.rest (600);
            int notes = 0, strobeNotes = 0, firstMains = -1, ticks = 0;
            rig.play (hum (mainsHz, 3.0), [&] (const TunerView& v) {
                ++ticks;
                notes += v.note >= 0 ? 1 : 0;
                strobeNotes += v.strobeNote >= 0 && ! (v.frequencyHz > 0.0f && v.mainsHz != 0) ? 1 : 0;
                if (v.mainsHz != 0 && firstMains < 0)
                    firstMains = ticks;
            });
            EXPECT_EQ (notes, 0);
            EXPECT_EQ (strobeNotes, 0);
            EXPECT_GT (firstMains, 0) << "it is recognised as hum";
            EXPECT_EQ (rig.view().mainsHz, (int) mainsHz);
            EXPECT_EQ (rig.view().strobeShown, display == tunerStrobe);
        }

    // A plucked string on a mains harmonic (100.1 Hz, within 3.5 cents of 2 x 50) attacks as
    // a string does: it reads as its note, never as hum.
    TunerRig rig (tunerProduct (true));
    rig.rest (600);
    int ticks = 0, read = 0;
    rig.play (pluck (100.1, 1.5), [&] (const TunerView& v) {
        if (++ticks < 6)
            return;
        EXPECT_EQ (v.mainsHz, 0);
        read += v.note == frequencyToNote (100.1f, 440.0f).note ? 1 : 0;
    });
    EXPECT_GE (read, ticks - 6);
}

// ---------------------------------------------------------------------------------------------
// The time rules, as timelines on the test's clock. Each phase plays (or skips) some
// milliseconds of input with a display mode and the editor open or shut, then checks what
// the view says; -1 leaves a field unchecked.

enum class Input
{
    silence, // zeros
    steady,  // a held tone of constant level
    pluck,   // a plucked string, decaying
    louder,  // the held tone 6 dB up
    hum50,   // 50 Hz mains hum with harmonics
    gap,     // the clock moves on, no audio and no tick (a host that stopped calling)
};

struct Phase
{
    int ms;
    Input input;
    int mode = tunerNeedle;
    bool open = true;
    int steadiness = -1;
    int mainsHz = -1;
    int hasFrequency = -1;
    int strobeSettled = -1;
};

struct Timeline
{
    const char* name;
    std::vector<Phase> phases;
};

// A phase's input from sample `from` of the timeline on, so that held tones run on without
// a seam. The held tone is A3, whose period fits 100 ms (the level's window) exactly.
std::vector<float> inputFor (Input input, int ms, size_t from)
{
    const double seconds = ms / 1000.0;
    switch (input)
    {
        case Input::steady: return steadyTone (220.0, seconds, 0.1, from);
        case Input::louder: return steadyTone (220.0, seconds, 0.2, from);
        case Input::pluck: return pluck (196.0, seconds, 0.2, 1.0);
        case Input::hum50: return hum (50.0, seconds, 0.02, 7, from);
        case Input::silence:
        case Input::gap: break;
    }
    return std::vector<float> ((size_t) (seconds * fs), 0.0f);
}

TEST (TunerReading, TimeRulesFollowTheirTimelines)
{
    const Timeline timelines[] = {
        { "a tone that starts while the tuner listens attacks, and turns steady 0.95 s later",
          { { 132, Input::steady, tunerNeedle, true, 1, 0, 1 },
            { 858, Input::steady, tunerNeedle, true, 1, 0, 1 },
            { 198, Input::steady, tunerNeedle, true, 2, 0, 1 } } },
        { "a tone already sounding when the editor opens turns steady once flat for 0.8 s",
          { { 660, Input::steady, tunerNeedle, false },
            { 726, Input::steady, tunerNeedle, true, 0, 0, 1 },
            { 132, Input::steady, tunerNeedle, true, 2, 0, 1 } } },
        { "a pluck attacks and stays in attack while it decays",
          { { 500, Input::silence, tunerNeedle, true, 0, 0, 0 },
            { 330, Input::pluck, tunerNeedle, true, 1, 0, 1 },
            { 1320, Input::pluck, tunerNeedle, true, 1, 0, 1 } } },
        { "steady hum is heard as mains; a louder tone on top attacks",
          { { 1320, Input::hum50, tunerNeedle, true, 2, 50, 1 }, { 198, Input::louder, tunerNeedle, true, 1, 0, 1 } } },
        { "a steady state leaves on a fall of 3 dB or more",
          { { 1320, Input::louder, tunerNeedle, true, 2 }, { 132, Input::steady, tunerNeedle, true, 0 } } },
        { "the needle holds 0.7 s after the last pitch, then lets go",
          { { 330, Input::steady, tunerNeedle, true, -1, -1, 1 },
            { 660, Input::silence, tunerNeedle, true, -1, -1, 1 },
            { 660, Input::silence, tunerNeedle, true, -1, -1, 0 } } },
        { "more than 1.5 s without readings empties the level history",
          { { 1320, Input::steady, tunerNeedle, true, 2 },
            { 1600, Input::gap },
            { 396, Input::steady, tunerNeedle, true, 0 },
            { 660, Input::steady, tunerNeedle, true, 2 } } },
        { "switching to the strobe starts it on the newest samples",
          { { 990, Input::steady, tunerNeedle, true, -1, -1, 1, 0 },
            { 33, Input::steady, tunerStrobe, true, -1, -1, 1, 0 },
            { 396, Input::steady, tunerStrobe, true, -1, -1, 1, 1 } } },
        { "a strobe shut behind a closed editor starts afresh when it opens",
          { { 990, Input::steady, tunerStrobe, true, -1, -1, 1, 1 },
            { 660, Input::steady, tunerStrobe, false },
            { 33, Input::steady, tunerStrobe, true, -1, -1, 1, 0 },
            { 396, Input::steady, tunerStrobe, true, -1, -1, 1, 1 } } },
        { "leaving the strobe for the needle stops it",
          { { 990, Input::steady, tunerStrobe, true, -1, -1, 1, 1 },
            { 33, Input::steady, tunerNeedle, true, -1, -1, 1, 0 } } },
    };

    for (const auto& timeline : timelines)
    {
        SCOPED_TRACE (timeline.name);
        TunerRig rig (tunerProduct (true));
        int at = 0;
        for (const auto& phase : timeline.phases)
        {
            at += phase.ms;
            SCOPED_TRACE (testing::Message() << "phase ending at " << at << " ms");
            if (phase.input == Input::gap)
            {
                rig.nowMs += (uint32_t) phase.ms;
                continue;
            }
            rig.setDisplay (phase.mode);
            if (phase.open != (rig.editor != nullptr))
            {
                if (phase.open)
                    rig.openEditor();
                else
                    rig.closeEditor();
            }
            rig.play (inputFor (phase.input, phase.ms, (size_t) (at - phase.ms) * 48));
            const auto v = rig.view();
            EXPECT_EQ (v.reading, phase.open);
            if (phase.steadiness >= 0)
            {
                EXPECT_EQ (v.steadiness, phase.steadiness);
            }
            if (phase.mainsHz >= 0)
            {
                EXPECT_EQ (v.mainsHz, phase.mainsHz);
            }
            if (phase.hasFrequency >= 0)
            {
                EXPECT_EQ (v.frequencyHz > 0.0f, phase.hasFrequency == 1) << v.frequencyHz;
            }
            if (phase.strobeSettled >= 0)
            {
                EXPECT_EQ (v.strobeActive && v.partials[0].settled, phase.strobeSettled == 1);
            }
        }
    }
}

TEST (TunerReading, TheNeedleJumpsToAFreshNoteAndGlidesAfterwards)
{
    // After more than 100 ms without a pitch the first reading is shown as it is; later
    // readings move 30 % of the way per tick from the shown offset towards the cents of the
    // pitch (the median of the recent ones); silence keeps the last offset.
    TunerRig rig (tunerProduct (true));
    const double flat = noteFrequencyHz (57, 440.0) * std::exp2 (-20.0 / 1200.0);
    const double sharp = noteFrequencyHz (57, 440.0) * std::exp2 (15.0 / 1200.0);
    std::vector<TunerView> views;
    std::vector<float> first (48 * 198, 0.0f);
    const auto tone = steadyTone (flat, 0.66);
    first.insert (first.end(), tone.begin(), tone.end());
    first.resize (first.size() + 48 * 1320, 0.0f);
    rig.play (first, [&] (const TunerView& v) { views.push_back (v); });
    std::vector<float> second = steadyTone (flat, 0.66);
    const auto up = steadyTone (sharp, 0.66);
    second.insert (second.end(), up.begin(), up.end());
    rig.play (second, [&] (const TunerView& v) { views.push_back (v); });

    int fresh = 0, glides = 0;
    for (size_t i = 1; i < views.size(); ++i)
    {
        const auto& v = views[i];
        if (v.frequencyHz <= 0.0f)
        {
            EXPECT_EQ (v.cents, views[i - 1].cents) << "tick " << i;
            continue;
        }
        const float target = frequencyToNote (v.frequencyHz, 440.0f).cents;
        if (views[i - 1].frequencyHz <= 0.0f)
        {
            ++fresh;
            EXPECT_NEAR (v.cents, target, 1e-4) << "tick " << i;
        }
        else
        {
            ++glides;
            EXPECT_NEAR (v.cents, views[i - 1].cents + 0.3f * (target - views[i - 1].cents), 1e-3) << "tick " << i;
        }
    }
    EXPECT_EQ (fresh, 2) << "the first tone and the one after the silence";
    EXPECT_GT (glides, 40);
    EXPECT_NEAR (views.back().cents, 15.0f, 1.0f);
}

TEST (TunerReading, PerStringAndAutomaticDisplays)
{
    // A strum of three strings, each detuned; the per-string face reads them, and the
    // automatic display picks the per-string face for a strum and the needle for one string.
    // A2, D3 and G3 of standard tuning: no string's partial covers another's fundamental.
    const double detunes[] = { -6.0, 4.0, 9.0 };
    const int places[] = { 1, 2, 3 };
    std::vector<float> strum;
    for (int i = 0; i < 3; ++i)
        strum = strum + pluck (noteFrequencyHz (tunerTunings[0].notes[(size_t) places[i]], 440.0) * std::exp2 (detunes[i] / 1200.0), 3.0, 0.12, 2.5, 10, (unsigned) (20 + i), 1e-4);

    TunerRig rig (tunerProduct (true));
    rig.setDisplay (tunerPoly);
    rig.rest (300);
    EXPECT_TRUE (rig.view().polyView);
    rig.play (strum);
    const auto v = rig.view();
    EXPECT_TRUE (v.polyView);
    for (int i = 0; i < 3; ++i)
    {
        const auto& s = v.strings.strings[(size_t) places[i]];
        EXPECT_EQ (s.state, 2) << "string " << places[i];
        EXPECT_NEAR (s.cents, detunes[i], 1.0) << "string " << places[i];
    }

    // The needle shows no per-string face; the engine starts afresh for the next strum.
    rig.setDisplay (tunerNeedle);
    rig.play (steadyTone (196.0, 0.1));
    EXPECT_FALSE (rig.view().polyView);
    EXPECT_EQ (rig.view().strings.strings[0].state, 0);

    rig.setDisplay (tunerAuto);
    rig.rest (600);
    rig.play (strum);
    EXPECT_TRUE (rig.view().polyView) << "a strum turns the automatic display to the strings";
    rig.rest (600);
    rig.play (pluck (noteFrequencyHz (45, 440.0), 3.0, 0.2, 2.5, 10, 5, 1e-4));
    EXPECT_FALSE (rig.view().polyView) << "a single string turns it back to the needle";

    // The choice starts afresh when the editor comes back: the first strum of a session
    // does not make the first single string after reopening show the per-string face,
    // though both are the first pluck the analysis counts.
    TunerRig again (tunerProduct (true));
    again.setDisplay (tunerAuto);
    again.rest (600);
    again.play (strum);
    ASSERT_TRUE (again.view().polyView);
    again.closeEditor();
    again.rest (300);
    again.openEditor();
    again.rest (600);
    EXPECT_FALSE (again.view().polyView) << "nothing read since the editor opened: the needle";
    again.play (pluck (noteFrequencyHz (45, 440.0), 3.0, 0.2, 2.5, 10, 5, 1e-4));
    EXPECT_FALSE (again.view().polyView) << "a single string after reopening shows the needle";
}

TEST (TunerReading, TheTuningAndReferenceComeFromTheSettings)
{
    TunerRig rig (tunerProduct (true), false);
    auto* reference = prefs::humtune::tunerReferenceHz (rig.amp.product());
    auto* tuning = prefs::humtune::tunerTuning (rig.amp.product());
    const int oldReference = *reference, oldTuning = *tuning;

    struct Case
    {
        int referenceHz;
        int row;
        float expectedReferenceHz;
        int expectedRow;
        float firstTargetHz;
    };
    const Case cases[] = {
        { 440, 0, 440.0f, 0, 82.4069f },
        { 442, 1, 442.0f, 1, 73.7499f },  // drop D at A 442
        { 0, 3, 440.0f, 3, 73.4162f },    // no reference: 440
        { 440, 42, 440.0f, 8, 38.8909f }, // a row past the table: the last
        { 440, -3, 440.0f, 0, 82.4069f },
    };
    for (const auto& c : cases)
    {
        *reference = c.referenceHz;
        *tuning = c.row;
        rig.amp.timerCallback();
        const auto v = rig.view();
        EXPECT_EQ (v.referenceHz, c.expectedReferenceHz);
        EXPECT_EQ (v.tuningRow, c.expectedRow);
        EXPECT_NEAR (rig.amp.tunerReading().engine().targetHz (0), c.firstTargetHz, 1e-3);
        EXPECT_FALSE (v.reading);
    }
    *reference = oldReference;
    *tuning = oldTuning;
}

TEST (TunerReading, TheProductsLowestFrequencyIsClampedTo20To400Hz)
{
    // The pitch search starts at the product's lowest tuner frequency, taken as 20 Hz at
    // least and 400 Hz at most: a product asking for 5 Hz still hears nothing under 20, one
    // asking for 450 or 1000 Hz still hears 410 Hz.
    struct Case
    {
        double floorHz;
        double toneHz;
        bool read;
    };
    const Case cases[] = {
        { 40.0, 130.0, true },
        { 200.0, 130.0, false },
        { 450.0, 410.0, true },
        { 1000.0, 410.0, true },
        { 400.0, 380.0, false },
        { 5.0, 25.0, true },
        { 5.0, 17.0, false },
        { 20.0, 17.0, false },
    };
    static std::vector<std::unique_ptr<Product>> products; // records outlive their processors
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "lowest " << c.floorHz << " Hz, tone " << c.toneHz << " Hz");
        auto product = std::make_unique<Product> (tunerProduct (true));
        product->tunerFloorHz = c.floorHz;
        TunerRig rig (*product);
        products.push_back (std::move (product));
        int readTicks = 0, ticks = 0;
        rig.play (steadyTone (c.toneHz, 1.0, 0.1), [&] (const TunerView& v) {
            if (++ticks > 10)
                readTicks += std::abs (v.frequencyHz - c.toneHz) < 0.01 * c.toneHz ? 1 : 0;
        });
        EXPECT_EQ (readTicks > 0, c.read) << readTicks << " of " << ticks - 10;
    }
}

TEST (TunerReading, AShutReadingCostsNothing)
{
    // Who may read: an open editor and a TUNER that is on. A console amp's TUNER follows
    // tuner_on; the flagship's runs whatever tuner_on says.
    struct Case
    {
        const char* name;
        bool console;
        bool editor;
        float tunerOn;
        bool reads;
    };
    const Case cases[] = {
        { "console amp, editor closed", true, false, 1.0f, false },
        { "console amp, TUNER off", true, true, 0.0f, false },
        { "console amp, editor open and TUNER on", true, true, 1.0f, true },
        { "flagship, editor closed", false, false, 1.0f, false },
        { "flagship, editor open, tuner_on off", false, true, 0.0f, true },
    };
    const auto tone = steadyTone (110.0, 1.0) + hum (50.0, 1.0, 0.01);
    for (const auto& c : cases)
        for (const int mode : { tunerNeedle, tunerStrobe, tunerPoly, tunerAuto })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", display " << mode);
            TunerRig rig (tunerProduct (c.console), c.editor);
            setPlain (rig.amp, "tuner_on", c.tunerOn);
            rig.setDisplay (mode);
            rig.play (tone);
            const auto& work = rig.amp.tunerReading().work();
            if (c.reads)
            {
                EXPECT_EQ (work.pitchReads, 31u);
                EXPECT_EQ (work.strobeReads, mode == tunerStrobe ? 31u : 0u);
                EXPECT_EQ (work.polyReads, mode >= tunerPoly ? 31u : 0u);
                EXPECT_TRUE (rig.view().reading);
            }
            else
            {
                EXPECT_EQ (work.pitchReads, 0u);
                EXPECT_EQ (work.strobeReads, 0u);
                EXPECT_EQ (work.polyReads, 0u);
                EXPECT_LE (work.publishes, 1u) << "one view saying it is shut, then nothing";
                EXPECT_FALSE (rig.view().reading);
                EXPECT_EQ (rig.view().note, -1);
            }
        }
}

TEST (TunerReading, ATickAllocatesNothingOnceWarm)
{
    // Each display, warmed up (the per-string analysis sizes its buffers on its first tick),
    // then a second of ticks under the guard.
    for (const int mode : { tunerNeedle, tunerStrobe, tunerPoly, tunerAuto })
    {
        SCOPED_TRACE (mode);
        TunerRig rig (tunerProduct (true), false);
        rig.setDisplay (mode);
        auto& ring = rig.amp.chain().tunerRing();
        auto& reading = rig.amp.tunerReading();
        const auto x = pluck (146.83, 3.0);
        size_t allocations = 0;
        for (size_t pos = 0, tick = 0; pos + 1584 <= x.size(); pos += 1584, ++tick)
        {
            ring.push (x.data() + pos, 1584);
            rig.nowMs += 33;
            if (tick < 45)
                reading.tick (ring, fs, true);
            else
            {
                qmtest::AllocationGuard guard;
                reading.tick (ring, fs, true);
                allocations += guard.allocations();
            }
        }
        EXPECT_EQ (allocations, 0u);
    }
}

TEST (TunerViewConcurrency, ReadersNeverSeeAHalfWrittenView)
{
    // One writer publishes views whose fields all derive from one count; readers on other
    // threads check that every view they get is whole.
    LatestRecord<TunerView> record;
    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 }, reads { 0 };
    auto reader = [&] {
        while (! stop.load())
        {
            const auto v = record.read();
            const auto k = v.serial;
            const bool whole = v.note == (int32_t) k && v.frequencyHz == (float) k && v.strobeTargetHz == (double) k
                               && v.strings.strings[5].cents == (float) k && v.strings.endSeconds == (double) k;
            torn += whole || k == 0 ? 0 : 1;
            ++reads;
        }
    };
    std::thread a (reader), b (reader);
    for (uint32_t k = 1; k <= 200000; ++k)
    {
        TunerView v;
        v.serial = k;
        v.note = (int32_t) k;
        v.frequencyHz = (float) k;
        v.strobeTargetHz = (double) k;
        v.strings.strings[5].cents = (float) k;
        v.strings.endSeconds = (double) k;
        record.publish (v);
    }
    stop = true;
    a.join();
    b.join();
    EXPECT_EQ (torn.load(), 0);
    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (record.read().serial, 200000u);
}
} // namespace

namespace
{
TEST (TunerViewConcurrency, TheAudioThreadFeedsWhileTheTimerReadsInEveryDisplay)
{
    // The host's audio thread plays a held A3 while the message thread runs the timer with an
    // editor open, through every display; the reading copies the feed without a lock and
    // still reads the note.
    TunerRig rig (tunerProduct (true));
    const auto tone = steadyTone (220.0, 1.0, 0.1);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (size_t pos = 0; ! stop.load(); pos = (pos + 256) % (tone.size() - 256))
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, tone.data() + pos, 256);
            rig.amp.processBlock (buffer, midi);
            ++blocks;
        }
    });
    // Four displays of sixty ticks each, then on until a note was read: a sanitized build plays
    // far slower than real time, and the reading needs a window of audio first.
    int read = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    for (int tick = 0; tick < 240 || (read == 0 && std::chrono::steady_clock::now() < deadline); ++tick)
    {
        rig.setDisplay (std::min (tick / 60, 3));
        rig.nowMs += 33;
        rig.amp.timerCallback();
        read += rig.view().note == 57 ? 1 : 0;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (read, 0);
}
} // namespace
