// The single-note pitch tracker and its mains watch.

#include "dsp/tuner/PitchTracker.h"

#include "dsp/tuner/AnalysisRing.h"
#include "TunerSignals.h"
#include "../Signals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double fs = 48000.0;

double centsBetween (double a, double b)
{
    return 1200.0 * std::log2 (a / b);
}

PitchTracker configured (double rate = fs, double lowestHz = 40.0)
{
    PitchTracker t;
    t.configure (rate);
    // One tick on an empty ring takes the settings (lowest frequency, floor) over.
    AnalysisRing empty;
    t.update (empty, lowestHz, -60.0, 440.0, 1);
    return t;
}

TEST (PitchTracker, SinesFrom41HzTo1kHzReadWithinOneCent)
{
    for (double f : { 41.2, 55.0, 73.42, 82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 440.0, 523.25, 659.26, 880.0, 1000.0 })
        for (double phase : { 0.0, 1.3 })
        {
            auto t = configured();
            const auto x = qmtest::sine (AnalysisRing::capacity, f, fs, 0.3, phase);
            const double got = t.detectPitch (x.data(), (int) x.size());
            EXPECT_NEAR (centsBetween (got, f), 0.0, 1.0) << f << " Hz, phase " << phase;
        }
}

TEST (PitchTracker, PluckedStringsReadWithinOneCent)
{
    // Karplus-Strong plucks, exactly harmonic at fs / (delay + 0.5), read a while after the
    // pluck as the needle does.
    for (int delay : { 1164, 872, 582, 436, 290, 194, 145, 96, 72, 47 }) // 41 Hz .. 1 kHz
    {
        double truth = 0.0;
        const auto x = tunertest::karplusStrong (AnalysisRing::capacity + 9600, delay, fs, truth, (unsigned) delay);
        auto t = configured();
        const double got = t.detectPitch (x.data() + 9600, AnalysisRing::capacity);
        EXPECT_NEAR (centsBetween (got, truth), 0.0, 1.0) << truth << " Hz";
    }
}

TEST (PitchTracker, DiRecordingsReadWithinOneCentOfAnIndependentEstimate)
{
    // Single notes held in the fixtures' DI recordings. A plucked string's partials run sharp
    // of its harmonics, so a period has no one truth; the reference is the common period that
    // best fits the partials, computed with numpy over the same newest 12288 samples the
    // tracker decimates: each partial's peak from a Hann-windowed 2^21-point FFT
    // (log-parabolic), weighted by its power behind the tracker's 1500 Hz low-pass (scipy's
    // Butterworth) times h^2, f0 = sum (P h f_h) / sum (P h^2). On the jazz notes the bare
    // fundamental lies 0 to 5 cents lower.
    struct Case
    {
        const char* file;
        int endSample;
        double truthHz;
    };
    const Case cases[] = {
        { "di_guitar_jazz.wav", 29088, 138.6331 },
        { "di_guitar_jazz.wav", 233088, 155.6335 },
        { "di_guitar_jazz.wav", 557088, 130.2198 },
        { "di_bass.wav", 900288, 73.5793 },
        { "di_bass.wav", 962688, 73.5771 },
        { "di_bass.wav", 1020288, 73.6342 },
    };
    // The reading of the ring's view at a sample: the newest samples, silence before the
    // recording starts.
    const auto readAt = [] (const std::vector<float>& x, int endSample) {
        std::vector<float> block (AnalysisRing::capacity, 0.0f);
        for (int i = 0; i < AnalysisRing::capacity; ++i)
            if (const int j = endSample - AnalysisRing::capacity + i; j >= 0)
                block[(size_t) i] = x[(size_t) j];
        auto t = configured();
        return (double) t.detectPitch (block.data(), (int) block.size());
    };
    for (const auto& c : cases)
    {
        const auto x = tunertest::readFixtureAudio (c.file);
        ASSERT_LE ((size_t) c.endSample, x.size());
        const double got = readAt (x, c.endSample);
        EXPECT_NEAR (centsBetween (got, c.truthHz), 0.0, 1.0) << c.file << " at " << c.endSample;
    }

    // Windows that end just after a note starts: the string's pitch is still falling from its
    // attack, so the window holds no one pitch and the whole window's estimate above lies 1.2
    // to 3 cents from the reading. The same numpy estimate over the older and the newer half of
    // the window (6144 samples each) gives the pitch's travel: the reading lies within it.
    struct Glide
    {
        int endSample;
        double olderHz, newerHz;
    };
    const auto jazz = tunertest::readFixtureAudio ("di_guitar_jazz.wav");
    for (const auto& g : { Glide { 41088, 149.3774, 146.5788 }, Glide { 115488, 139.3762, 138.8303 },
                           Glide { 230688, 156.2332, 155.4979 }, Glide { 273888, 147.3064, 146.4141 } })
    {
        const double got = readAt (jazz, g.endSample);
        EXPECT_GT (centsBetween (g.olderHz, g.newerHz), 4.0) << "the pitch falls across the window";
        EXPECT_GE (got, g.newerHz) << "at " << g.endSample;
        EXPECT_LE (got, g.olderHz) << "at " << g.endSample;
    }
}

TEST (PitchTracker, NoiseSilenceAndTooLittleReadNoNote)
{
    auto t = configured();
    const auto noise = qmtest::noise (AnalysisRing::capacity, 7);
    EXPECT_EQ (t.detectPitch (noise.data(), (int) noise.size()), 0.0f);
    const std::vector<float> silence (AnalysisRing::capacity, 0.0f);
    EXPECT_EQ (t.detectPitch (silence.data(), (int) silence.size()), 0.0f);
    // Below the floor (-60 dB): a sine at -70 dB reads nothing.
    const auto quiet = qmtest::sine (AnalysisRing::capacity, 220.0, fs, std::pow (10.0, -70.0 / 20.0) * std::sqrt (2.0));
    EXPECT_EQ (t.detectPitch (quiet.data(), (int) quiet.size()), 0.0f);
    // Fewer than 256 decimated samples.
    const auto tone = qmtest::sine (AnalysisRing::capacity, 220.0, fs, 0.5);
    EXPECT_EQ (t.detectPitch (tone.data(), 256 * 4 - 1), 0.0f);
    EXPECT_GT (t.detectPitch (tone.data(), 256 * 4 * 4), 0.0f);
    EXPECT_EQ (t.detectPitch (nullptr, 5000), 0.0f);
}

TEST (PitchTracker, DecimationAndLagLimitsFollowTheRate)
{
    // At 48 kHz the decimation is 4; 44.1 kHz gives 4 as well, 96 kHz 8 and 8 kHz (the
    // lowest rate computed) 1. Each reads a 110 Hz tone.
    for (const auto& [rate, decimation] : { std::pair { 48000.0, 4 }, { 44100.0, 4 }, { 96000.0, 8 }, { 8000.0, 1 } })
    {
        auto t = configured (rate);
        EXPECT_EQ (t.decimation(), decimation) << rate;
        const auto x = qmtest::sine (AnalysisRing::capacity, 110.0, rate, 0.4);
        EXPECT_NEAR (centsBetween (t.detectPitch (x.data(), (int) x.size()), 110.0), 0.0, 1.0) << rate;
    }
    // The lowest frequency bounds the longest lag: 35 Hz is out of reach at 40 Hz and read at 30.
    const auto low = qmtest::sine (AnalysisRing::capacity, 35.0, fs, 0.4);
    auto at40 = configured (fs, 40.0);
    EXPECT_EQ (at40.detectPitch (low.data(), (int) low.size()), 0.0f);
    auto at30 = configured (fs, 30.0);
    EXPECT_NEAR (centsBetween (at30.detectPitch (low.data(), (int) low.size()), 35.0), 0.0, 1.0);
}

TEST (PitchTracker, HelpersFollowTheirDefinitions)
{
    EXPECT_DOUBLE_EQ (parabolicVertex (1.0, 2.0, 1.0), 0.0);
    // y = -(x - 1/6)^2 * 1.5 + k passes through (-1, 0), (0, 1), (1, 0.5).
    EXPECT_DOUBLE_EQ (parabolicVertex (0.0, 1.0, 0.5), 1.0 / 6.0);
    EXPECT_DOUBLE_EQ (parabolicVertex (1.0, 1.0, 1.0), 0.0) << "flat";
    EXPECT_DOUBLE_EQ (parabolicVertex (5.0, 0.0, -5.0), 0.0) << "a straight line has no vertex";
    EXPECT_DOUBLE_EQ (parabolicVertex (1.0, 0.5, -0.05), -1.0) << "clamped";

    struct Case
    {
        double hz;
        int mains;
    };
    const Case cases[] = {
        { 50.0, 50 },
        { 100.0, 50 },
        { 150.1, 50 },
        { 200.0, 50 },
        { 250.0, 0 },
        { 60.0, 60 },
        { 120.0, 60 },
        { 180.0, 60 },
        { 240.0, 60 },
        { 100.4, 0 },
        { 100.2, 50 },
        { 0.0, 0 },
        { -50.0, 0 },
        { 300.0, 50 } /* 6 x 50 is out of reach, 5 x 60 too, but 300 = ... */,
    };
    for (const auto& c : cases)
    {
        if (c.hz == 300.0)
        {
            EXPECT_EQ (detectMains (c.hz), 0) << "only the first four harmonics count";
            continue;
        }
        EXPECT_EQ (detectMains (c.hz), c.mains) << c.hz;
    }
}

TEST (PitchTracker, TheMedianFollowsTheTimerAndAgesOut)
{
    AnalysisRing ring;
    PitchTracker t;
    t.configure (fs);
    uint32_t now = 1000;
    const auto tone = qmtest::sine ((int) fs, 196.0, fs, 0.3);
    tunertest::feedByTicks (ring, tone, fs, now, [&] (uint32_t ms) { t.update (ring, 40.0, -60.0, 440.0, ms); });
    EXPECT_NEAR (centsBetween (t.medianHz(), 196.0), 0.0, 1.0);
    EXPECT_NEAR (t.smoothedCents(), centsBetween (196.0, 440.0 * std::exp2 ((55 - 69) / 12.0)), 0.5);

    // With the reference at 432 Hz, the same tone is sharp of its note.
    tunertest::feedByTicks (ring, tone, fs, now, [&] (uint32_t ms) { t.update (ring, 40.0, -60.0, 432.0, ms); });
    EXPECT_NEAR (t.smoothedCents(), centsBetween (196.0, 432.0 * std::exp2 ((55 - 69) / 12.0)), 0.5);

    // Silence: the reading stays for up to 700 ms, then goes.
    const std::vector<float> silence ((size_t) (fs * 0.6), 0.0f);
    tunertest::feedByTicks (ring, silence, fs, now, [&] (uint32_t ms) { t.update (ring, 40.0, -60.0, 432.0, ms); });
    EXPECT_GT (t.medianHz(), 0.0f);
    tunertest::feedByTicks (ring, silence, fs, now, [&] (uint32_t ms) { t.update (ring, 40.0, -60.0, 432.0, ms); });
    EXPECT_EQ (t.medianHz(), 0.0f);
}

TEST (PitchTracker, TheMedianIsTheUpperMiddleOfTheLastFive)
{
    // Feeds detections straight through ticks: each tick's block is one steady tone.
    AnalysisRing ring;
    PitchTracker t;
    t.configure (fs);
    uint32_t now = 100;
    for (double f : { 110.0, 111.0, 109.0, 110.5, 300.0 })
    {
        const auto x = qmtest::sine (AnalysisRing::capacity, f, fs, 0.3);
        ring.push (x.data(), (int) x.size());
        now += 33;
        t.update (ring, 40.0, -60.0, 440.0, now);
    }
    EXPECT_NEAR (t.medianHz(), 110.5f, 0.05f);
}

// Mains watch: a steady tone at a mains harmonic, held long enough, is hum.
int mainsAfter (const std::vector<float>& x)
{
    AnalysisRing ring;
    PitchTracker t;
    t.configure (fs);
    uint32_t now = 5000;
    tunertest::feedByTicks (ring, x, fs, now, [&] (uint32_t ms) { t.update (ring, 40.0, -60.0, 440.0, ms); });
    return t.mainsHz();
}

TEST (PitchTracker, TheMainsWatchHearsSteadyHumOnly)
{
    const int n = (int) (fs * 2.0);
    EXPECT_EQ (mainsAfter (qmtest::sine (n, 100.0, fs, 0.05)), 50) << "a flat 100 Hz tone is 50 Hz mains";
    EXPECT_EQ (mainsAfter (qmtest::sine (n, 60.0, fs, 0.05)), 60);
    EXPECT_EQ (mainsAfter (qmtest::sine (n, 120.0, fs, 0.05)), 60);
    EXPECT_EQ (mainsAfter (qmtest::sine (n, 100.4, fs, 0.05)), 0) << "6.9 cents sharp of 100 Hz";
    EXPECT_EQ (mainsAfter (qmtest::sine (n, 110.0, fs, 0.05)), 0) << "not a mains harmonic";

    // Hum with harmonics (60 Hz mains, buzz at 120 and 180 Hz) reads as 60.
    auto hum = qmtest::sine (n, 60.0, fs, 0.05);
    const auto h2 = qmtest::sine (n, 120.0, fs, 0.02), h3 = qmtest::sine (n, 180.0, fs, 0.01);
    for (size_t i = 0; i < hum.size(); ++i)
        hum[i] += h2[i] + h3[i];
    EXPECT_EQ (mainsAfter (hum), 60);

    // A plucked string at 100 Hz decays: it is not hum, though its pitch is a mains harmonic.
    double truth = 0.0;
    auto pluck = tunertest::karplusStrong (n, 479, fs, truth, 3, 0.9995); // 48000 / 479.5 = 100.1 Hz
    EXPECT_EQ (mainsAfter (pluck), 0) << truth;
    // The same tone steady is hum (100.1 Hz lies within 3.5 cents of 100).
    EXPECT_EQ (mainsAfter (qmtest::sine (n, truth, fs, 0.05)), 50);
}

TEST (PitchTracker, TheMainsWatchWaitsForAFlatSecondAndLeavesOnAJump)
{
    AnalysisRing ring;
    PitchTracker t;
    t.configure (fs);
    uint32_t now = 5000;
    auto tick = [&] (uint32_t ms) { t.update (ring, 40.0, -60.0, 440.0, ms); };
    tunertest::feedByTicks (ring, qmtest::sine ((int) (fs * 0.5), 100.0, fs, 0.05), fs, now, tick);
    EXPECT_EQ (t.mainsHz(), 0) << "half a second is not yet steady";
    tunertest::feedByTicks (ring, qmtest::sine ((int) (fs * 1.0), 100.0, fs, 0.05), fs, now, tick);
    EXPECT_EQ (t.mainsHz(), 50);
    // A 10 dB jump (a pluck on top) ends the steady state.
    tunertest::feedByTicks (ring, qmtest::sine ((int) (fs * 0.3), 100.0, fs, 0.16), fs, now, tick);
    EXPECT_EQ (t.mainsHz(), 0);

    // A ring never written: no pitch, no level; the watch keeps its state.
    AnalysisRing empty;
    PitchTracker idle;
    idle.configure (fs);
    idle.update (empty, 40.0, -60.0, 440.0, 10);
    EXPECT_EQ (idle.medianHz(), 0.0f);
    EXPECT_EQ (idle.mainsHz(), 0);
    EXPECT_EQ (idle.watchState(), 0);
}
} // namespace

// A ring that had no samples since the last tick is not analysed again at the same settings;
// a new sample, another floor, another lowest frequency or a new rate are.
TEST (PitchTracker, AStillRingIsAnalysedOnce)
{
    AnalysisRing ring;
    PitchTracker t;
    t.configure (fs);
    uint32_t now = 1000;
    const auto tone = qmtest::sine ((int) (fs / 2), 196.0, fs, 0.3);
    tunertest::feedByTicks (ring, tone, fs, now, [&] (uint32_t ms) { t.update (ring, 40.0, -60.0, 440.0, ms); });
    EXPECT_NEAR (centsBetween (t.medianHz(), 196.0), 0.0, 1.0);

    const auto tick = [&] (double lowestHz, double floorDb) {
        now += 33;
        const int before = t.analyses();
        t.update (ring, lowestHz, floorDb, 440.0, now);
        return t.analyses() - before;
    };
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ (tick (40.0, -60.0), 0) << "still ring, tick " << i;
    // As an analysis of the still ring by another tracker reads it.
    std::vector<float> window (AnalysisRing::capacity);
    ring.copyAll (window.data());
    auto other = configured();
    EXPECT_EQ (t.medianHz(), other.detectPitch (window.data(), (int) window.size())) << "the reused pitch is the ring's";
    EXPECT_EQ (tick (40.0, -50.0), 1) << "another floor";
    EXPECT_EQ (tick (40.0, -50.0), 0);
    EXPECT_EQ (tick (60.0, -50.0), 1) << "another lowest frequency";
    const float one = 0.0f;
    ring.push (&one, 1);
    EXPECT_EQ (tick (60.0, -50.0), 1) << "a new sample";
    t.configure (fs * 2.0);
    EXPECT_EQ (tick (60.0, -50.0), 1) << "a new rate";
}
