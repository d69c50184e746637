// The bass chain's own filters, checked against the analytic magnitude of a bilinear
// second-order Butterworth section: the input high-pass at each of its points, the output
// high-pass and low-pass after the cabinet, and their fades when switched.

#include "chain/ChainCore.h"
#include "ChainRender.h"
#include "support/Fixtures.h"
#include "support/JuceFixtures.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace
{
using chain::ChainCore;
using chain::Controls;
using chain::Layout;

constexpr double rate = 48000.0;
constexpr double pi = juce::MathConstants<double>::pi;

// |H|^2 of the bilinear Butterworth high-pass is 1 / (1 + (tan(pi fc/fs) / tan(pi f/fs))^4),
// of the low-pass the same with the ratio turned over.
double highPassDb (double f, double cornerHz, double sampleRate = rate)
{
    const double r = std::tan (pi * cornerHz / sampleRate) / std::tan (pi * f / sampleRate);
    return -10.0 * std::log10 (1.0 + std::pow (r, 4.0));
}

double lowPassDb (double f, double cornerHz)
{
    const double r = std::tan (pi * f / rate) / std::tan (pi * cornerHz / rate);
    return -10.0 * std::log10 (1.0 + std::pow (r, 4.0));
}

Layout bassLayout (bool comp, bool octave)
{
    Layout layout;
    layout.bass = true;
    layout.bassFilterParameters = true;
    layout.compParameters = comp;
    layout.octaveParameters = octave;
    return layout;
}

// Every block off but the amp, which plays no captures here; delay and reverb out of the
// chain, so only the bass filters and the limiter's latency act on the signal.
Controls filtersOnly (const Layout& layout)
{
    Controls c;
    for (int n = 0; n < blocks::count; ++n)
        c.enabled[(size_t) n] = layout.offers (n);
    c.enabled[blocks::delay] = c.enabled[blocks::reverb] = false;
    c.runs[blocks::amp] = true;
    c.delay.mixPercent = c.reverb.mixPercent = 0.0f;
    c.inputChannels = c.outputChannels = 2;
    c.bass.hpfOn = 1.0f;
    return c;
}

std::vector<float> render (ChainCore& chain, const Controls& controls, std::vector<float> signal, int chunk = 256)
{
    return qmtest::renderMono (chain, controls, std::move (signal), chunk);
}

std::vector<float> impulseResponse (ChainCore& chain, const Controls& controls)
{
    std::vector<float> impulse (1 << 16, 0.0f);
    impulse[0] = 1.0f;
    return render (chain, controls, impulse);
}
} // namespace

// The input high-pass sits at a third of the chosen string at each of its points (the input,
// after COMP and OCTAVE where the chain has them, after the amp), the output high-pass at the
// string and the low-pass at the playing style's corner: the impulse response's magnitude is
// their analytic product within 0.05 dB.
TEST (ChainBassFilters, TheResponseIsTheAnalyticProductOfEveryFilterPoint)
{
    struct Case
    {
        const char* name;
        bool comp, octave;
        int inputPoints;
        float strings, lpfOn, lpfStyle;
        double stringHz, lowPassHz; ///< 0: the low-pass is off
    };
    const Case cases[] = {
        { "four strings, no COMP or OCTAVE", false, false, 2, 1.0f, 0.0f, 0.0f, 30.0, 0.0 },
        { "four strings with COMP", true, false, 3, 1.0f, 0.0f, 0.0f, 30.0, 0.0 },
        { "four strings with COMP and OCTAVE", true, true, 4, 1.0f, 0.0f, 0.0f, 30.0, 0.0 },
        { "five strings, fingers", true, true, 4, 0.0f, 1.0f, 0.0f, 20.0, 4500.0 },
        { "four strings, slap", true, true, 4, 1.0f, 1.0f, 1.0f, 30.0, 9500.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto layout = bassLayout (c.comp, c.octave);
        ChainCore chain (layout);
        auto controls = filtersOnly (layout);
        controls.bass.hpfStrings = c.strings;
        controls.bass.lpfOn = c.lpfOn;
        controls.bass.lpfStyle = c.lpfStyle;
        chain.prepare ({ rate, 256, 2 }, controls);
        const auto ir = impulseResponse (chain, controls);

        for (double f : { 5.0, 10.0, 20.0, 30.0, 60.0, 200.0, 1000.0, 4500.0, 9500.0, 15000.0 })
        {
            double expected = c.inputPoints * highPassDb (f, c.stringHz / 3.0) + highPassDb (f, c.stringHz);
            if (c.lowPassHz > 0.0)
                expected += lowPassDb (f, c.lowPassHz);
            EXPECT_NEAR (qmtest::magnitudeDbAt (ir, f, rate), expected, 0.05) << f << " Hz";
        }
    }

    // Switched off, every point passes the signal untouched.
    const auto layout = bassLayout (true, true);
    ChainCore chain (layout);
    auto controls = filtersOnly (layout);
    controls.bass.hpfOn = 0.0f;
    chain.prepare ({ rate, 256, 2 }, controls);
    const auto ir = impulseResponse (chain, controls);
    for (double f : { 5.0, 30.0, 1000.0, 15000.0 })
        EXPECT_NEAR (qmtest::magnitudeDbAt (ir, f, rate), 0.0, 0.01) << f << " Hz";
}

// Switching the low-pass on fades it in over 15 ms and retuning it glides, so an 8 kHz tone
// falls smoothly to the analytic level of its new corner instead of stepping there.
TEST (ChainBassFilters, SwitchingAndRetuningFadeAndGlide)
{
    const auto layout = bassLayout (false, false);
    ChainCore chain (layout);
    auto controls = filtersOnly (layout);
    chain.prepare ({ rate, 256, 2 }, controls);
    const double toneHz = 8000.0;
    std::vector<float> tone (48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * (float) std::sin (2.0 * pi * toneHz * (double) i / rate);
    // The amplitude over one 6-sample period of the tone ending at sample i: the squares of
    // six equally spaced samples of a sine sum to 3 A^2 whatever its phase.
    const auto amplitudeAt = [] (const std::vector<float>& v, size_t i) {
        double sum = 0.0;
        for (size_t k = i - 5; k <= i; ++k)
            sum += (double) v[k] * v[k];
        return std::sqrt (sum / 3.0);
    };

    const auto before = render (chain, controls, std::vector<float> (tone.begin(), tone.begin() + 12000));
    const double open = amplitudeAt (before, before.size() - 1);
    EXPECT_NEAR (20.0 * std::log10 (open / 0.5), 0.0, 0.1);

    controls.bass.lpfOn = 1.0f; // fingers, 4500 Hz
    const auto switched = render (chain, controls, std::vector<float> (tone.begin() + 12000, tone.begin() + 24000));
    const double closedDb = lowPassDb (toneHz, 4500.0);
    const int latency = chain.limiterLatency();
    const size_t fade = (size_t) std::lround (0.015 * rate);
    // A third into the fade the tone lies between the open and the closed level.
    const double early = 20.0 * std::log10 (amplitudeAt (switched, (size_t) latency + fade / 3) / 0.5);
    EXPECT_LT (early, -1.0);
    EXPECT_GT (early, closedDb + 1.0);
    EXPECT_NEAR (20.0 * std::log10 (amplitudeAt (switched, switched.size() - 1) / 0.5), closedDb, 0.1);
    double largestStep = 0.0;
    for (size_t i = 1; i < switched.size(); ++i)
        largestStep = std::max (largestStep, (double) std::abs (switched[i] - switched[i - 1]));
    EXPECT_LT (largestStep, 0.5 * 2.0 * std::sin (pi * toneHz / rate) * 1.01) << "no step beyond the tone's own slope";

    // Slap moves the corner to 9500 Hz by a glide: between the two levels shortly after.
    controls.bass.lpfStyle = 1.0f;
    const auto retuned = render (chain, controls, std::vector<float> (tone.begin() + 24000, tone.end()));
    const double slapDb = lowPassDb (toneHz, 9500.0);
    const double gliding = 20.0 * std::log10 (amplitudeAt (retuned, (size_t) latency + 240) / 0.5);
    EXPECT_GT (gliding, closedDb + 0.5);
    EXPECT_LT (gliding, slapDb - 0.5);
    EXPECT_NEAR (20.0 * std::log10 (amplitudeAt (retuned, retuned.size() - 1) / 0.5), slapDb, 0.1);
}

// The bass DELAY and REVERB high-pass their wet part at 300 Hz: against the same engine run
// alone on the same impulse, the chain's wet part has the analytic high-pass magnitude, and
// the block's view tap holds the peak of that wet part over both channels for every 10 ms.
TEST (ChainBassTails, TheWetPartIsHighPassedAndItsPeaksReachTheViewTap)
{
    // At 7000 Hz the corner stays at 300 Hz, inside 0.45 of the rate.
    for (const auto& [reverb, sampleRate] : { std::pair { false, rate }, { true, rate }, { false, 7000.0 }, { true, 7000.0 } })
    {
        SCOPED_TRACE (reverb ? "REVERB" : "DELAY");
        SCOPED_TRACE (sampleRate);
        const auto layout = bassLayout (false, false);
        ChainCore chain (layout);
        auto controls = filtersOnly (layout);
        controls.bass.hpfOn = 0.0f;
        const int block = reverb ? blocks::reverb : blocks::delay;
        controls.enabled[(size_t) block] = controls.runs[(size_t) block] = true;
        controls.delay.sync = false;
        controls.delay.timeMs = 100.0;
        controls.delay.repeatsPercent = 0.0f;
        controls.delay.dark = 0.0f;
        controls.delay.mixPercent = 100.0f;
        controls.reverb = { 1.0f, 100.0f, 0.5f, 0.0f, 120.0f, false };
        chain.prepare ({ sampleRate, 256, 2 }, controls);
        // Long enough for the room to fall silent, short enough for the view's ring.
        std::vector<float> impulse (sampleRate > 10000.0 ? 1 << 16 : 1 << 14, 0.0f);
        impulse[0] = 1.0f;
        std::array<std::vector<float>, 2> out { impulse, impulse };
        for (size_t pos = 0; pos < impulse.size(); pos += 256)
        {
            float* channels[2] = { out[0].data() + pos, out[1].data() + pos };
            juce::AudioBuffer<float> view (channels, 2, 256);
            chain.process (view, controls);
        }

        // The engine alone, handed the settings as the chain hands them.
        dsp::DelayEngine delay;
        dsp::ReverbEngine room;
        ASSERT_TRUE (reverb ? room.prepare ({ sampleRate, 256, 2 }) : delay.prepare ({ sampleRate, 256, 2 }));
        std::array<std::vector<float>, 2> alone { impulse, impulse };
        for (size_t pos = 0; pos < impulse.size(); pos += 256)
        {
            float* channels[2] = { alone[0].data() + pos, alone[1].data() + pos };
            if (reverb)
            {
                room.setType (controls.reverb.type);
                room.setMixPercent (controls.reverb.mixPercent);
                room.setDecay (controls.reverb.decay);
                room.setPreDelayMs (controls.reverb.preDelayMs);
                room.setHighpassHz (controls.reverb.highpassHz);
                room.process ({ channels, 2, 256 });
            }
            else
            {
                delay.setTimeMs (controls.delay.timeMs);
                delay.setRepeats (controls.delay.repeatsPercent);
                delay.setDark (controls.delay.dark);
                delay.setOffsetMs (controls.delay.offsetMs);
                delay.setMixPercent (controls.delay.mixPercent);
                delay.process ({ channels, 2, 256 });
            }
        }
        const size_t late = (size_t) chain.limiterLatency();
        std::array<std::vector<float>, 2> wet, wetAlone;
        for (int c : { 0, 1 })
        {
            SCOPED_TRACE (c);
            wet[c].resize (impulse.size() - late);
            wetAlone[c].resize (impulse.size() - late);
            for (size_t i = 0; i < wet[c].size(); ++i)
            {
                wet[c][i] = out[c][i + late] - impulse[i];
                wetAlone[c][i] = alone[c][i] - impulse[i];
            }
            for (double f : { 40.0, 100.0, 200.0, 300.0, 600.0, 2000.0 })
                EXPECT_NEAR (qmtest::magnitudeDbAt (wet[c], f, sampleRate) - qmtest::magnitudeDbAt (wetAlone[c], f, sampleRate),
                             highPassDb (f, 300.0, sampleRate), 0.1)
                    << f << " Hz";
        }

        const auto& tap = chain.tailView (reverb);
        const int step = (int) std::lround (0.01 * sampleRate);
        ASSERT_EQ (tap.step, step);
        float loudest = 0.0f;
        // The newest entries the ring still holds.
        const int first = std::max (1, tap.written.load() - dsp::BlockTap::ringSize + 1);
        for (int entry = first; entry * step <= (int) wet[0].size(); ++entry)
        {
            float expected = 0.0f;
            for (size_t i = (size_t) (entry - 1) * (size_t) step; i < (size_t) entry * (size_t) step; ++i)
                expected = std::max ({ expected, std::abs (wet[0][i]), std::abs (wet[1][i]) });
            dsp::BlockTap::Reading reading;
            ASSERT_TRUE (tap.read (entry, reading)) << entry;
            EXPECT_NEAR (reading.peak, expected, 1e-6) << entry;
            loudest = std::max (loudest, reading.peak);
        }
        EXPECT_GT (loudest, 0.01f);
    }
}

// Taking the bass DELAY out of the chain fades its repeats out over 15 ms: a moment after the
// switch they are still heard, after the fade the output is the dry signal exactly.
TEST (ChainBassTails, LeavingTheChainFadesTheRepeatsOut)
{
    const auto layout = bassLayout (false, false);
    ChainCore chain (layout);
    auto controls = filtersOnly (layout);
    controls.bass.hpfOn = 0.0f;
    controls.enabled[blocks::delay] = controls.runs[blocks::delay] = true;
    controls.delay.sync = false;
    controls.delay.timeMs = 20.0;
    controls.delay.repeatsPercent = 50.0f;
    controls.delay.mixPercent = 100.0f;
    chain.prepare ({ rate, 256, 2 }, controls);
    std::vector<float> tone (48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * (float) std::sin (2.0 * pi * 1000.0 * (double) i / rate);
    const size_t half = 24064; // a whole number of chunks
    auto out = render (chain, controls, std::vector<float> (tone.begin(), tone.begin() + (long) half));
    controls.enabled[blocks::delay] = false;
    const auto after = render (chain, controls, std::vector<float> (tone.begin() + (long) half, tone.end()));
    out.insert (out.end(), after.begin(), after.end());

    const size_t late = (size_t) chain.limiterLatency();
    const size_t fade = (size_t) std::ceil (0.015 * rate);
    const auto largestWet = [&] (size_t from, size_t to) {
        double wet = 0.0;
        for (size_t i = from; i < to; ++i)
            wet = std::max (wet, (double) std::abs (out[i + late] - tone[i]));
        return wet;
    };
    EXPECT_GT (largestWet (half - 2400, half), 0.1) << "the repeats play while in the chain";
    EXPECT_GT (largestWet (half, half + fade / 3), 0.05) << "and fade rather than stop";
    EXPECT_LT (largestWet (half + fade, tone.size() - late), 1e-6);
}

// The delay and reverb before or after the cabinet, heard as an order. The cabinet and both
// engines are linear and time-invariant for a quiet signal, so an impulse cannot tell the
// places apart: the delay's loop saturates a loud signal, and the modulated reverb varies in
// time. Each placement equals its stages chained by hand (one chain running only the first,
// its output fed, realigned by the limiter's delay, to a chain running only the second), and
// differs from the other order by far more than the two renders of one order do. Measured: the
// orders differ by 20 % of the output's level for the delay, 1 % for the reverb.
TEST (ChainBassTails, DelayAndReverbBeforeAndAfterTheCabinetPlayInThatOrder)
{
    juce::MemoryBlock response;
    ASSERT_TRUE (juce::File (qmtest::fixture ("ir/cab_celestion_48k.wav").string()).loadFileAsData (response));
    const auto layout = bassLayout (false, false);
    constexpr size_t warm = 24064; // the cabinet's response faded in
    // Two loud 50 ms bursts of a 220 Hz tone, then their repeats dying away.
    std::vector<float> burst (48128, 0.0f);
    for (size_t i = 0; i < burst.size(); ++i)
        if (i < 2400 || (i >= 9600 && i < 12000))
            burst[i] = (float) (0.9 * std::sin (2.0 * pi * 220.0 * (double) i / rate));

    enum Stages
    {
        tail,
        cabinet,
        tailThenCabinet,
        cabinetThenTail
    };
    const auto play = [&] (bool reverb, Stages stages, const std::vector<float>& signal) {
        ChainCore chain (layout);
        auto controls = filtersOnly (layout);
        controls.bass.hpfOn = 0.0f;
        const int block = reverb ? blocks::reverb : blocks::delay;
        const bool tailRuns = stages != cabinet;
        controls.enabled[(size_t) block] = controls.runs[(size_t) block] = tailRuns;
        controls.runs[blocks::cabinet] = stages != tail;
        controls.delay.sync = false;
        controls.delay.timeMs = 60.0;
        controls.delay.repeatsPercent = 80.0f;
        controls.delay.dark = 20.0f;
        controls.delay.mixPercent = 100.0f;
        controls.delay.afterCabinet = stages == cabinetThenTail;
        controls.reverb = { 5.0f, 100.0f, 1.5f, 0.0f, 120.0f, stages == cabinetThenTail };
        chain.prepare ({ rate, 256, 2 }, controls);
        EXPECT_TRUE (chain.cabinet().loadFromMemory (response.getData(), response.getSize()));
        render (chain, controls, std::vector<float> (warm, 0.0f));
        auto out = render (chain, controls, signal);
        // Realigned: the output lags by the limiter's delay whether the limiter runs or not.
        const auto late = (long) chain.limiterLatency();
        out.erase (out.begin(), out.begin() + late);
        out.resize (signal.size(), 0.0f);
        return out;
    };
    const auto rmsDifference = [] (const std::vector<float>& a, const std::vector<float>& b, size_t to) {
        double sum = 0.0;
        for (size_t i = 0; i < to; ++i)
            sum += ((double) a[i] - b[i]) * ((double) a[i] - b[i]);
        return std::sqrt (sum / (double) to);
    };

    for (const bool reverb : { false, true })
    {
        SCOPED_TRACE (reverb ? "REVERB" : "DELAY");
        const auto before = play (reverb, tailThenCabinet, burst);
        const auto after = play (reverb, cabinetThenTail, burst);
        const auto tailFirst = play (reverb, cabinet, play (reverb, tail, burst));
        const auto cabinetFirst = play (reverb, tail, play (reverb, cabinet, burst));
        // The last samples of a hand-chained render lack what the first stage's realignment cut off.
        const size_t to = burst.size() - 512;
        const double level = rmsDifference (before, std::vector<float> (to, 0.0f), to);
        ASSERT_GT (level, 0.01);
        const double orders = rmsDifference (tailFirst, cabinetFirst, to);
        EXPECT_GT (orders, 0.001 * level) << "the two orders sound apart";
        EXPECT_LT (rmsDifference (before, tailFirst, to), 0.001 * orders);
        EXPECT_LT (rmsDifference (after, cabinetFirst, to), 0.001 * orders);
    }
}

// The bass cabinet's dry share: cab_mix 100 is the pure cabinet, 0 the uncabineted signal, 30
// 30 % cabinet and 70 % uncabineted; a move from 100 to 0 crossfades linearly over 20 ms.
TEST (ChainBassCabinet, TheDryShareMixesTheUncabinetedSignalIn)
{
    const auto di = qmtest::readWavFixture ("audio/di_bass.wav", 24064, 2 * 48000);
    ASSERT_EQ (di.size(), 24064u);
    juce::MemoryBlock response;
    ASSERT_TRUE (juce::File (qmtest::fixture ("ir/cab_celestion_48k.wav").string()).loadFileAsData (response));
    auto layout = bassLayout (false, false);
    layout.cabMixParameter = true;
    auto controls = filtersOnly (layout);
    controls.bass.hpfOn = 0.0f;
    controls.runs[blocks::cabinet] = true;
    // A prepared chain with the cabinet's response faded in, playing the recording at mix,
    // then at then from the given sample on.
    const auto play = [&] (float mix, float then, size_t switchAt) {
        ChainCore chain (layout);
        controls.cabMixPercent = mix;
        chain.prepare ({ rate, 256, 2 }, controls);
        EXPECT_TRUE (chain.cabinet().loadFromMemory (response.getData(), response.getSize()));
        render (chain, controls, std::vector<float> (24064, 0.0f));
        auto out = render (chain, controls, std::vector<float> (di.begin(), di.begin() + (long) switchAt));
        controls.cabMixPercent = then;
        const auto rest = render (chain, controls, std::vector<float> (di.begin() + (long) switchAt, di.end()));
        out.insert (out.end(), rest.begin(), rest.end());
        return out;
    };
    const auto cabinet = play (100.0f, 100.0f, di.size());
    const auto dry = play (0.0f, 0.0f, di.size());
    const auto mixed = play (30.0f, 30.0f, di.size());
    const size_t switchAt = 12032;
    const auto moved = play (100.0f, 0.0f, switchAt);

    ChainCore probe (layout);
    probe.prepare ({ rate, 256, 2 }, controls);
    const size_t late = (size_t) probe.limiterLatency();
    double worstDry = 0.0, worstMix = 0.0, cabinetChange = 0.0;
    for (size_t i = late; i < di.size(); ++i)
    {
        worstDry = std::max (worstDry, (double) std::abs (dry[i] - di[i - late]));
        worstMix = std::max (worstMix, std::abs ((double) mixed[i] - (0.3 * cabinet[i] + 0.7 * dry[i])));
        cabinetChange = std::max (cabinetChange, (double) std::abs (cabinet[i] - di[i - late]));
    }
    EXPECT_LT (worstDry, 1e-6);
    EXPECT_LT (worstMix, 1e-5);
    EXPECT_GT (cabinetChange, 0.01);

    // The share steps by 1/960 per sample from the switch on (the output lags by the limiter).
    double worstMove = 0.0;
    for (size_t i = 0; i < 2000; ++i)
    {
        const double share = std::min (1.0, (double) (i + 1) / 960.0);
        const size_t at = switchAt + i + late;
        worstMove = std::max (worstMove, std::abs ((double) moved[at] - ((1.0 - share) * cabinet[at] + share * dry[at])));
    }
    EXPECT_LT (worstMove, 1e-5);
}

namespace
{
// A bass chain with only the given bass block's family, everything else off.
struct ViewRig
{
    ViewRig (int block, double sampleRate, int chunk)
        : layout ([block] {
              auto l = bassLayout (false, block == blocks::octave);
              l.filterParameters = block == blocks::envelope;
              l.chorusParameters = block == blocks::chorus;
              return l;
          }()),
          chain (layout)
    {
        controls = filtersOnly (layout);
        controls.bass.hpfOn = 0.0f;
        controls.runs[(size_t) block] = true;
        controls.bass.octave = 1.0f;
        controls.bass.filter = 0.8f;
        controls.bass.chorus = 0.6f;
        controls.bass.chorusRateHz = 2.0f;
        chain.prepare ({ sampleRate, chunk, 2 }, controls);
    }

    Layout layout;
    ChainCore chain;
    Controls controls;
};

// A plucked 110 Hz note: a sine falling by 40 dB a second.
std::vector<float> pluck (double sampleRate, double seconds)
{
    std::vector<float> note ((size_t) (seconds * sampleRate));
    for (size_t i = 0; i < note.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        note[i] = (float) (0.5 * std::pow (10.0, -2.0 * t) * std::sin (2.0 * pi * 110.0 * t));
    }
    return note;
}
} // namespace

// The octave scope's ring holds the octave's input and the octave it adds (its output minus
// its input), averaged over two samples at 96 kHz; filling it leaves the sound untouched; a
// quarter second of silence stops the writing, and a shown scope costs nothing while hidden.
TEST (ChainBassViews, TheOctaveScopeHoldsTheInputAndTheOctaveItAdds)
{
    for (const double sampleRate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const int d = sampleRate > 48000.0 ? 2 : 1;
        ViewRig shown (blocks::octave, sampleRate, 512), hidden (blocks::octave, sampleRate, 512);
        shown.chain.octaveScopeWanted = true;
        const auto note = pluck (sampleRate, 0.25);
        const auto out = render (shown.chain, shown.controls, note, 512);
        const auto alone = render (hidden.chain, hidden.controls, note, 512);
        ASSERT_EQ (out, alone) << "the scope does not change the sound";
        EXPECT_TRUE (hidden.chain.meters().octaveRunning.load());
        EXPECT_EQ (hidden.chain.octaveScope().running.load(), 0u);

        const auto& ring = shown.chain.octaveScope();
        EXPECT_EQ (ring.rateHz.load(), (float) (sampleRate / d));
        const auto entries = ring.running.load();
        ASSERT_EQ (entries, (std::uint32_t) (note.size() / (size_t) d));
        ASSERT_LE (entries, (std::uint32_t) dsp::OctaveScopeRing::ringSize);
        const size_t late = (size_t) shown.chain.limiterLatency();
        double worstDry = 0.0, worstOctave = 0.0, octavePeak = 0.0;
        for (size_t k = 0; (k + 1) * (size_t) d + late <= note.size(); ++k)
        {
            double dry = 0.0, octave = 0.0;
            for (size_t j = k * (size_t) d; j < (k + 1) * (size_t) d; ++j)
            {
                dry += note[j] / d;
                octave += (out[j + late] - note[j]) / d;
            }
            worstDry = std::max (worstDry, std::abs (ring.dry[k].load() - dry));
            worstOctave = std::max (worstOctave, std::abs (ring.octave[k].load() - octave));
            octavePeak = std::max (octavePeak, std::abs (octave));
        }
        EXPECT_LT (worstDry, 1e-6);
        EXPECT_LT (worstOctave, 1e-6);
        EXPECT_GT (octavePeak, 0.01) << "the octave played";

        // Silence: the octave dies away, a quarter second of quiet entries is written, then
        // nothing until the next note.
        render (shown.chain, shown.controls, std::vector<float> ((size_t) sampleRate, 0.0f), 512);
        const auto stopped = ring.running.load();
        EXPECT_GE (stopped, entries + (std::uint32_t) (0.25 * sampleRate / d));
        EXPECT_LT (stopped, entries + (std::uint32_t) (0.75 * sampleRate / d));
        render (shown.chain, shown.controls, std::vector<float> ((size_t) sampleRate / 2, 0.0f), 512);
        EXPECT_EQ (ring.running.load(), stopped);
        // The next note is written from its first entry above the quiet level on.
        const auto next = pluck (sampleRate, 0.1);
        render (shown.chain, shown.controls, next, 512);
        std::uint32_t quiet = 0;
        while (std::abs (std::accumulate (next.begin() + quiet * d, next.begin() + (quiet + 1) * d, 0.0f) / (float) d) < 1e-4f)
            ++quiet;
        EXPECT_EQ (ring.running.load(), stopped + (std::uint32_t) (next.size() / (size_t) d) - quiet);
        EXPECT_GE (ring.reserve.load(), ring.running.load());
    }
}

// The envelope filter's trail takes the filter's frequency at every 5 ms step however the
// chunks fall: each entry is one of the frequencies a chain run in whole steps reads at the
// end of its steps, in order; a hidden curve gets no entries, and the sound is the same.
TEST (ChainBassViews, TheFilterTrailTakesTheFrequencyAtEachStep)
{
    ViewRig shown (blocks::envelope, rate, 512), hidden (blocks::envelope, rate, 512), stepped (blocks::envelope, rate, 240);
    shown.chain.filterTrailWanted = true;
    const auto note = pluck (rate, 0.5);
    const auto out = render (shown.chain, shown.controls, note, 100);
    const auto alone = render (hidden.chain, hidden.controls, note, 100);
    double worst = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
        worst = std::max (worst, (double) std::abs (out[i] - alone[i]));
    EXPECT_LT (worst, 1e-6) << "the trail does not change the sound";
    EXPECT_EQ (hidden.chain.filterTrail().count.load(), 0u);

    std::vector<float> atSteps;
    for (size_t pos = 0; pos + 240 <= note.size(); pos += 240)
    {
        render (stepped.chain, stepped.controls, std::vector<float> (note.begin() + (long) pos, note.begin() + (long) pos + 240), 240);
        atSteps.push_back (stepped.chain.meters().filterHz.load());
    }
    const auto& trail = shown.chain.filterTrail();
    const auto count = trail.count.load();
    ASSERT_GT (count, 20u);
    ASSERT_LE (count, (std::uint32_t) atSteps.size());
    size_t at = 0;
    for (std::uint32_t k = 0; k < count; ++k)
    {
        float hz = 0.0f;
        ASSERT_TRUE (trail.read (k, hz)) << k;
        while (at < atSteps.size() && std::abs (atSteps[at] - hz) > 1e-3f * hz)
            ++at;
        ASSERT_LT (at, atSteps.size()) << "entry " << k << " at " << hz << " Hz is no step's frequency";
        ++at;
    }
    EXPECT_GT (trail.values[0].load(), 150.0f) << "the note opened the filter";
}

// The chorus picture's trail follows the chorus LFO: one entry per 5 ms, its phase the LFO's
// at the entry's step (the chain's 2 Hz from phase 0 where the chorus starts); hidden, it
// takes no entries.
TEST (ChainBassViews, TheChorusTrailFollowsTheChorusPhase)
{
    ViewRig shown (blocks::chorus, rate, 240), hidden (blocks::chorus, rate, 240);
    shown.chain.chorusTrailWanted = true;
    const auto note = pluck (rate, 1.0);
    render (hidden.chain, hidden.controls, note, 240);
    EXPECT_EQ (hidden.chain.chorusTrail().count.load(), 0);
    for (size_t pos = 0; pos < note.size(); pos += 240)
        render (shown.chain, shown.controls, std::vector<float> (note.begin() + (long) pos, note.begin() + (long) pos + 240), 240);
    const auto& trail = shown.chain.chorusTrail();
    const int count = trail.count.load();
    EXPECT_EQ (count, 200);
    ASSERT_LE (count, dsp::ChorusTrace::ringSize);
    double phase = 0.0;
    for (int k = 0; k < count; ++k)
    {
        for (int i = 0; i < 240; ++i)
        {
            phase += 2.0 / rate;
            phase -= std::floor (phase);
        }
        const auto& entry = trail.entries[(size_t) k];
        ASSERT_EQ (entry.sequence.load(), k + 1);
        const double apart = std::abs (entry.phase.load() - phase);
        EXPECT_LT (std::min (apart, 1.0 - apart), 1e-3) << "entry " << k;
    }
}
