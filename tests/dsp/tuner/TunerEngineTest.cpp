// The poly tuner engine on synthetic strums and the DI recordings.

#include "dsp/tuner/TunerEngine.h"

#include "dsp/tuner/AnalysisRing.h"
#include "dsp/tuner/Notes.h"
#include "TunerSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace
{
constexpr double fs = 48000.0;

double centsBetween (double a, double b)
{
    return 1200.0 * std::log2 (a / b);
}

struct EngineRun
{
    AnalysisRing ring;
    TunerEngine engine;
    uint32_t now = 0;
    int publications = 0;
    double lastEnd = -1.0;

    void feed (const std::vector<float>& x, const std::function<void()>& afterTick = {})
    {
        tunertest::feedByTicks (ring, x, fs, now, [&] (uint32_t) {
            engine.analyse (ring, fs, -60.0);
            if (engine.published().endSeconds != lastEnd)
            {
                lastEnd = engine.published().endSeconds;
                ++publications;
            }
            if (afterTick)
                afterTick();
        });
    }
};

std::vector<tunertest::SynthString> guitarStrum (const double (&detuneCents)[6], const double (&decays)[6])
{
    std::vector<tunertest::SynthString> strings;
    for (int s = 0; s < 6; ++s)
    {
        tunertest::SynthString str;
        const double target = noteFrequencyHz (tunerTunings[0].notes[(size_t) s], 440.0);
        // F0 such that the fundamental (F0 sqrt (1 + B)) lies the given cents from the target.
        str.f0Hz = target * std::exp2 (detuneCents[s] / 1200.0) / std::sqrt (1.0 + 1e-4);
        str.amplitude = 0.08;
        str.decaySeconds = decays[s];
        strings.push_back (str);
    }
    return strings;
}

// The strums below keep every fundamental clear of the other strings' partials: a string
// whose fundamental another string's partial covers is heard but given no reading, by design.
void expectFundamentalsClear (const std::vector<tunertest::SynthString>& strings)
{
    for (size_t s = 0; s < strings.size(); ++s)
        for (size_t o = 0; o < strings.size(); ++o)
            for (int h = 1; h <= 12 && o != s; ++h)
            {
                const double f = h * strings[o].f0Hz * std::sqrt (1.0 + strings[o].inharmonicity * h * h);
                ASSERT_GT (std::abs (f - tunertest::fundamentalHz (strings[s])), 2.5) << "string " << s << " meets " << o << " h " << h;
            }
}

TEST (TunerEngine, ASixStringStrumPublishesEveryStringWithinHalfACent)
{
    const double detune[6] = { -30.0, 12.5, -7.0, 21.0, 30.0, -5.0 };
    const double decays[6] = { 3.0, 2.6, 2.2, 1.8, 1.4, 1.0 };
    const auto strings = guitarStrum (detune, decays);
    expectFundamentalsClear (strings);
    const double noiseRms = std::pow (10.0, -70.0 / 20.0);
    const auto x = tunertest::strum (strings, 2.2, fs, noiseRms);

    EngineRun run;
    run.feed (x);
    const auto& r = run.engine.published();
    ASSERT_GT (r.windowMs, 0.0f);
    for (int s = 0; s < 6; ++s)
    {
        const auto& reading = r.strings[(size_t) s];
        EXPECT_EQ (reading.state, 2) << "string " << s;
        EXPECT_NEAR (reading.cents, detune[s], 0.5) << "string " << s;
    }
}

TEST (TunerEngine, TwoStringsWhoseHarmonicsLieHalfAHertzApartAreEachWithinOneCent)
{
    // In standard tuning the low E's 4th harmonic and the A's 3rd lie 0.4 Hz apart; here the
    // A is tuned so that they lie 0.5 Hz apart, and both are fitted jointly in one band.
    const double detune[6] = { 4.0, 0.0, -12.0, 16.0, -22.0, 28.0 };
    const double decays[6] = { 3.0, 2.6, 2.2, 1.8, 1.4, 1.2 };
    auto strings = guitarStrum (detune, decays);
    const double eFourth = 4.0 * strings[0].f0Hz * std::sqrt (1.0 + 16e-4);
    strings[1].f0Hz = (eFourth + 0.5) / 3.0 / std::sqrt (1.0 + 9e-4);
    const double aCents = centsBetween (tunertest::fundamentalHz (strings[1]), noteFrequencyHz (45, 440.0));
    expectFundamentalsClear (strings);
    const auto x = tunertest::strum (strings, 2.2, fs, std::pow (10.0, -70.0 / 20.0));

    EngineRun run;
    run.feed (x);
    const auto& r = run.engine.published();
    EXPECT_NEAR (r.strings[0].cents, detune[0], 1.0);
    EXPECT_NEAR (r.strings[1].cents, aCents, 1.0);
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ (r.strings[(size_t) s].state, 2) << "string " << s;
}

TEST (TunerEngine, AStringFortyFiveDecibelsBelowTheLoudestIsAbsent)
{
    const double detune[6] = { -10.0, 5.0, 14.0, -3.0, 25.0, -27.0 };
    const double decays[6] = { 3.0, 2.6, 2.2, 1.8, 1.4, 1.2 };
    auto strings = guitarStrum (detune, decays);
    expectFundamentalsClear (strings);
    strings[3].amplitude *= std::pow (10.0, -45.0 / 20.0);
    const auto x = tunertest::strum (strings, 2.2, fs, std::pow (10.0, -70.0 / 20.0));
    EngineRun run;
    run.feed (x);
    const auto& r = run.engine.published();
    ASSERT_GT (r.windowMs, 0.0f);
    EXPECT_EQ (r.strings[3].state, 0);
    for (int s : { 0, 1, 2, 4, 5 })
    {
        EXPECT_EQ (r.strings[(size_t) s].state, 2) << s;
        EXPECT_NEAR (r.strings[(size_t) s].cents, detune[s], 0.5) << s;
    }
}

TEST (TunerEngine, MainsHumIsFoundWithinASecondAndNeverReadAsAString)
{
    // 60 Hz hum with harmonics (60, 120, ... 300 Hz) alone, then a strum over it. The hum's
    // start from silence counts as a pluck; the finder runs again one second after it.
    const double humAmplitude = 0.01;
    const auto hum = tunertest::strum ({}, 1.3, fs, std::pow (10.0, -70.0 / 20.0), 60.0, humAmplitude, 5);
    EngineRun run;
    double foundAt = -1.0;
    int tick = 0;
    run.feed (hum, [&] {
        ++tick;
        if (foundAt < 0.0 && std::abs (run.engine.humF0() - 60.0) <= 0.05)
            foundAt = tick * 0.033;
    });
    ASSERT_GT (foundAt, 0.0) << "hum at " << run.engine.humF0();
    EXPECT_LE (foundAt, 1.1);
    EXPECT_NEAR (run.engine.humF0(), 60.0, 0.05);
    for (int h = 1; h <= 5; ++h)
        EXPECT_TRUE ((run.engine.humMask() >> h) & 1u) << "harmonic " << h;
    // Hum alone reads as no string (120 Hz lies in the A string's range, 180 and 240 near D, G, B).
    for (int s = 0; s < 6; ++s)
        EXPECT_LT (run.engine.published().strings[(size_t) s].state, 2) << s;

    const double detune[6] = { 11.0, -14.0, 6.0, -20.0, -9.0, 27.0 };
    const double decays[6] = { 3.0, 2.6, 2.2, 1.8, 1.4, 1.2 };
    expectFundamentalsClear (guitarStrum (detune, decays));
    auto strum = tunertest::strum (guitarStrum (detune, decays), 2.2, fs, std::pow (10.0, -70.0 / 20.0), 60.0, humAmplitude, 6);
    run.feed (strum);
    const auto& r = run.engine.published();
    for (int s = 0; s < 6; ++s)
    {
        EXPECT_EQ (r.strings[(size_t) s].state, 2) << s;
        EXPECT_NEAR (r.strings[(size_t) s].cents, detune[s], 0.5) << s;
    }
    EXPECT_NEAR (run.engine.humF0(), 60.0, 0.05) << "the hum outlasts the strum";

    // Digital silence clears it.
    run.feed (std::vector<float> ((size_t) (fs * 1.2), 0.0f));
    EXPECT_EQ (run.engine.humF0(), 0.0);
    EXPECT_EQ (run.engine.humMask(), 0u);
}

TEST (TunerEngine, HumThatSwellsIsNotTakenForMains)
{
    // 60 Hz hum rising by 1 dB per second: each half of a 0.6 s stretch differs by 0.3 dB,
    // more than the 0.25 dB a steady stretch may.
    auto hum = tunertest::strum ({}, 3.0, fs, 0.0, 60.0, 0.01, 8);
    for (size_t i = 0; i < hum.size(); ++i)
        hum[i] *= (float) std::pow (10.0, (double) i / fs / 20.0);
    EngineRun run;
    run.feed (hum);
    EXPECT_EQ (run.engine.humF0(), 0.0);
}

} // namespace

namespace
{
TEST (TunerEngine, ADiStrumPublishesStableReadingsForTheStringsItHolds)
{
    // Two single notes from the fixtures played together on a six-string bass (B E A D G C):
    // the bass's held D (its last note) and the jazz guitar's last C3, which lies on the
    // bass's C string. Each starts with its own pluck.
    const auto bass = tunertest::readFixtureAudio ("di_bass.wav");
    const auto jazz = tunertest::readFixtureAudio ("di_guitar_jazz.wav");
    const size_t bassFrom = (size_t) (17.9 * fs), jazzFrom = (size_t) (8.0 * fs), n = (size_t) (3.5 * fs);
    ASSERT_LE (bassFrom + n, bass.size());
    ASSERT_LE (jazzFrom + n, jazz.size());
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = bass[bassFrom + i] + jazz[jazzFrom + i];

    EngineRun run;
    run.engine.setTuning (tunerTunings[6], 440.0);
    std::vector<std::array<TunerEngine::StringReading, 6>> readings;
    double lastEnd = -1.0;
    run.feed (x, [&] {
        const auto& r = run.engine.published();
        if (r.endSeconds != lastEnd && r.windowMs > 0.0f)
        {
            lastEnd = r.endSeconds;
            readings.push_back (r.strings);
        }
    });

    // The truth from numpy (Hann-windowed 2^21-point FFT peaks over 0.25 s windows): the D
    // runs 73.52 to 73.58 Hz over the analysed stretch (+2.5 to +3.9 cents from 73.42 Hz), the
    // C 130.19 to 130.23 Hz (-8.2 to -7.7 cents from 130.81 Hz).
    int dReadings = 0, cReadings = 0;
    float lastD = 0.0f, lastC = 0.0f;
    for (const auto& strings : readings)
    {
        for (int s : { 0, 1, 2, 4 })
            EXPECT_LT (strings[(size_t) s].state, 2) << "string " << s << " is not played";
        if (strings[3].state == 2)
        {
            EXPECT_GE (strings[3].cents, 2.5f - 1.0f);
            EXPECT_LE (strings[3].cents, 3.9f + 1.0f);
            if (dReadings++ > 0)
            {
                EXPECT_NEAR (strings[3].cents, lastD, 0.5f) << "stable from one reading to the next";
            }
            lastD = strings[3].cents;
        }
        if (strings[5].state == 2)
        {
            EXPECT_GE (strings[5].cents, -8.2f - 1.0f);
            EXPECT_LE (strings[5].cents, -7.7f + 1.0f);
            if (cReadings++ > 0)
            {
                EXPECT_NEAR (strings[5].cents, lastC, 0.5f);
            }
            lastC = strings[5].cents;
        }
    }
    EXPECT_GE (dReadings, 3);
    EXPECT_GE (cReadings, 2);
}
} // namespace

namespace
{
TEST (TunerEngine, ASteadyExactlyHarmonicToneIsNoString)
{
    // A synthetic 104 Hz tone with exact harmonics and no decay (a test oscillator) in the A
    // string's range is not read as a string; the same note plucked on a stiff string is.
    struct Case
    {
        double decaySeconds, inharmonicity;
        bool read;
    };
    for (const auto& c : { Case { 1e9, 0.0, false }, Case { 2.0, 1e-4, true } })
    {
        tunertest::SynthString tone;
        tone.f0Hz = 104.0;
        tone.amplitude = 0.05;
        tone.decaySeconds = c.decaySeconds;
        tone.inharmonicity = c.inharmonicity;
        tone.harmonics = 6;
        tone.startSeconds = 0.2;
        const auto x = tunertest::strum ({ tone }, 2.5, fs, std::pow (10.0, -70.0 / 20.0));
        EngineRun run;
        run.feed (x);
        ASSERT_GT (run.engine.published().windowMs, 0.0f);
        const auto& a = run.engine.published().strings[1];
        EXPECT_EQ (a.state >= 2, c.read) << c.decaySeconds;
        if (c.read)
        {
            EXPECT_EQ (a.state, 2) << "97 cents flat of A";
            EXPECT_NEAR (a.cents, centsBetween (104.0 * std::sqrt (1.0001), 110.0), 0.5);
        }
        for (int s : { 0, 2, 3, 4, 5 })
            EXPECT_LT (run.engine.published().strings[(size_t) s].state, 2) << s;
    }
}

TEST (TunerEngine, TheAutoDisplayShowsThePolyViewForAStrumOnly)
{
    // One plucked string: Auto keeps the single-note view.
    tunertest::SynthString one;
    one.f0Hz = noteFrequencyHz (50, 440.0) * std::exp2 (9.0 / 1200.0);
    one.amplitude = 0.08;
    one.startSeconds = 0.1;
    const auto x = tunertest::strum ({ one }, 2.2, fs, std::pow (10.0, -70.0 / 20.0));
    AnalysisRing ring;
    TunerEngine engine;
    uint32_t now = 0;
    tunertest::feedByTicks (ring, x, fs, now, [&] (uint32_t) { engine.tick (ring, 3, true, fs, -60.0); });
    const auto& r = engine.published();
    ASSERT_EQ (r.strings[2].state, 2);
    EXPECT_NEAR (r.strings[2].cents, 9.0, 0.5);
    EXPECT_TRUE (r.single);
    EXPECT_FALSE (engine.polyView());
}
} // namespace
