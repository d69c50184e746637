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

TEST (TunerEngine, ASixStringStrumPublishesEveryStringWithinHalfACent)
{
    const double detune[6] = { -30.0, 12.5, -7.0, 21.0, 30.0, -5.0 };
    const double decays[6] = { 3.0, 2.6, 2.2, 1.8, 1.4, 1.0 };
    const auto strings = guitarStrum (detune, decays);
    const double noiseRms = std::pow (10.0, -70.0 / 20.0);
    const auto x = tunertest::strum (strings, 2.2, fs, noiseRms);

    EngineRun run;
    run.feed (x);
    const auto& r = run.engine.published();
    ASSERT_GT (r.windowMs, 0.0f);
    for (int s = 0; s < 6; ++s)
    {
        const auto& reading = r.strings[(size_t) s];
        std::printf ("string %d state %d cents %.3f sigma %.3f level %.1f truth %.3f\n", s, reading.state, reading.cents,
                     reading.sigmaCents, reading.levelDb, detune[s]);
        EXPECT_EQ (reading.state, 2) << "string " << s;
        EXPECT_NEAR (reading.cents, detune[s], 0.5) << "string " << s;
    }
}
} // namespace
