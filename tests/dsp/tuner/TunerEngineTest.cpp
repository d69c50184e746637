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
}
} // namespace
