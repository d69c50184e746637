// The delay engine: echo times to the sample (free and synced), the decay per repeat, the
// repeats' low-pass against the analytic one-pole, the offset, the glide, the tail and the
// edge cases of preparation and input.

#include "dsp/effects/DelayEngine.h"
#include "dsp/Signals.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <limits>
#include <thread>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr double pi = 3.141592653589793;

// Runs stereo signals through the engine in chunks, in place.
void run (dsp::DelayEngine& delay, std::vector<float>& left, std::vector<float>& right, bool feed = true,
          const std::vector<int>& chunks = { 64 })
{
    size_t p = 0, c = 0;
    while (p < left.size())
    {
        const int n = (int) std::min<size_t> ((size_t) chunks[c++ % chunks.size()], left.size() - p);
        float* ch[] = { left.data() + p, right.data() + p };
        delay.setFeed (feed);
        ASSERT_TRUE (delay.process ({ ch, 2, n }));
        p += (size_t) n;
    }
}

// The wet part of the left output for a small impulse at sample 0 (the dry impulse removed).
std::vector<float> echoOf (dsp::DelayEngine& delay, int length, float amplitude = 0.01f)
{
    std::vector<float> left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);
    left[0] = right[0] = amplitude;
    run (delay, left, right);
    left[0] -= amplitude;
    for (auto& x : left)
        x /= amplitude;
    return left;
}

// a / (1 - (1 - a) z^-1) with a = 1 - exp(-2 pi fc / fs): the repeats' low-pass, written out.
std::complex<double> onePole (double fc, double f, double rate)
{
    const double a = 1.0 - std::exp (-2.0 * pi * fc / rate);
    return a / (1.0 - (1.0 - a) * std::polar (1.0, -2.0 * pi * f / rate));
}

double centroid (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0, moment = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        sum += x[i];
        moment += x[i] * (double) i;
    }
    return moment / sum;
}

void prepareEcho (dsp::DelayEngine& delay, double timeMs, float repeats, float dark, double rate = fs)
{
    delay.setTimeMs (timeMs);
    delay.setRepeats (repeats);
    delay.setDark (dark);
    delay.setMixPercent (100.0f);
    ASSERT_TRUE (delay.prepare ({ rate, 512, 2 }));
}
} // namespace

TEST (DelayEngine, PrepareSizesTheLinesAndRefusesBadArguments)
{
    dsp::DelayEngine delay;
    ASSERT_TRUE (delay.prepare ({ 48000.0, 512, 2 }));
    EXPECT_EQ (delay.mainLineLength(), 292808);
    EXPECT_EQ (delay.spreadLineLength(), 1496);
    EXPECT_EQ (delay.inputRampLength(), 240);

    struct Case
    {
        double rate;
        int block, channels;
    };
    for (const Case k : { Case { 999.0, 512, 2 }, Case { 768001.0, 512, 2 }, Case { 48000.0, 0, 2 }, Case { 48000.0, 512, 0 },
                          Case { 48000.0, 512, 3 }, Case { std::numeric_limits<double>::quiet_NaN(), 512, 1 } })
    {
        dsp::DelayEngine bad;
        EXPECT_FALSE (bad.prepare ({ k.rate, k.block, k.channels })) << k.rate << " " << k.block << " " << k.channels;
        std::vector<float> x (64, 0.5f);
        float* ch[] = { x.data() };
        EXPECT_FALSE (bad.process ({ ch, 1, 64 }));
        EXPECT_EQ (x, std::vector<float> (64, 0.5f));
    }
    dsp::DelayEngine mono;
    ASSERT_TRUE (mono.prepare ({ 1000.0, 1, 1 }));
    std::vector<float> x (4, 0.0f);
    float* two[] = { x.data(), x.data() };
    EXPECT_FALSE (mono.process ({ two, 2, 4 }));
    EXPECT_FALSE (mono.process ({ nullptr, 1, 4 }));
    EXPECT_FALSE (mono.process ({ two, 1, -1 }));
    EXPECT_TRUE (mono.process ({ two, 1, 0 }));
}

// The first repeat lands at the set time: its centroid is the delay in samples plus the
// centroid (1 - a) / a of the one-pole it passes, for free times and for every division at
// 120 and 97 BPM (beats: 4 for a whole note, x1.5 dotted, x2/3 triplet).
TEST (DelayEngine, RepeatsLandAtTheSetTimeToTheSample)
{
    std::vector<double> times { 1.0, 20.0, 350.0, 2000.0, 6100.0 };
    const double notes[] = { 4.0, 2.0, 1.0, 0.5, 0.25 };
    for (double bpm : { 120.0, 97.0 })
        for (double beats : notes)
            for (double kind : { 1.0, 1.5, 2.0 / 3.0 })
            {
                if (beats == 4.0 && kind != 1.0)
                    continue; // no dotted or triplet whole note
                times.push_back (beats * kind * 60000.0 / bpm);
            }
    ASSERT_EQ (times.size(), 5u + 2u * 13u);
    // Every table entry is among the musical values above.
    for (int i = 0; i < dsp::DelayEngine::divisionCount; ++i)
    {
        const double ms = dsp::DelayEngine::syncedTimeMs (120.0, (float) i);
        EXPECT_TRUE (std::any_of (times.begin(), times.end(), [ms] (double t) { return std::fabs (t - ms) < 1e-3; })) << i;
    }

    const double a = 1.0 - std::exp (-2.0 * pi * 16000.0 / fs);
    for (double ms : times)
    {
        dsp::DelayEngine delay;
        prepareEcho (delay, ms, 0.0f, 0.0f);
        const double d = (float) (ms * 0.001 * fs);
        const auto echo = echoOf (delay, (int) d + 400);
        const double expected = std::max (d, 1.0) + (1.0 - a) / a;
        EXPECT_NEAR (centroid (echo, 0, echo.size()), expected, 0.01) << ms;
        // Nothing arrives before it.
        for (size_t i = 1; i + 1 < (size_t) std::max (d, 1.0); ++i)
            ASSERT_EQ (echo[i], 0.0f) << ms << " " << i;
    }

    // Synced rounding: 5.5 rounds to 6 ("1/4T"), 4.5 to 4 ("1/4."); 40 BPM "1/1" is 6000 ms.
    EXPECT_NEAR (dsp::DelayEngine::syncedTimeMs (120.0, 5.5f), 1000.0 / 3.0, 1e-3);
    EXPECT_NEAR (dsp::DelayEngine::syncedTimeMs (120.0, 4.5f), 750.0, 1e-3);
    EXPECT_NEAR (dsp::DelayEngine::syncedTimeMs (120.0, 7.0f), 375.0, 1e-3);
    EXPECT_NEAR (dsp::DelayEngine::syncedTimeMs (40.0, 0.0f), 6000.0, 1e-3);
    EXPECT_NEAR (dsp::DelayEngine::syncedTimeMs (120.0, 30.0f), 125.0 / 1.5, 1e-3);
    dsp::DelayEngine clamped;
    clamped.setTimeMs (dsp::DelayEngine::syncedTimeMs (30.0, 0.0f));
    EXPECT_EQ (clamped.delayTimeMs(), 6100.0f);
    clamped.setTimeMs (0.2);
    EXPECT_EQ (clamped.delayTimeMs(), 1.0f);
    clamped.setTimeMs (std::numeric_limits<double>::infinity());
    EXPECT_EQ (clamped.delayTimeMs(), 1.0f);
}

// On an impulse, each repeat carries the feedback times the previous one (the loop's
// low-pass has unity gain at DC, so the sums of the repeats' samples compare directly).
TEST (DelayEngine, FeedbackDecaysBySetAmountPerRepeat)
{
    for (float repeats : { 20.0f, 35.0f, 70.0f, 95.0f })
    {
        dsp::DelayEngine delay;
        prepareEcho (delay, 100.0, repeats, 0.0f);
        const auto echo = echoOf (delay, 4800 * 6, 0.001f);
        double previous = 0.0;
        for (int k = 1; k < 6; ++k)
        {
            double sum = 0.0;
            for (int i = 4800 * k - 10; i < 4800 * (k + 1) - 10; ++i)
                sum += echo[(size_t) i];
            if (k == 1)
            {
                EXPECT_NEAR (sum, 1.0, 1e-3) << repeats;
            }
            else
            {
                EXPECT_NEAR (sum / previous, repeats / 100.0, 1e-3) << repeats << " " << k;
            }
            previous = sum;
        }
    }
}

// The first repeat's spectrum is the one-pole low-pass at 16000 * 0.05^(dark / 100) Hz.
TEST (DelayEngine, DarkLowPassesTheRepeats)
{
    for (float dark : { 0.0f, 45.0f, 100.0f })
    {
        dsp::DelayEngine delay;
        prepareEcho (delay, 50.0, 0.0f, dark);
        const auto echo = echoOf (delay, 2400 + 4096);
        const std::vector<float> first (echo.begin() + 2400, echo.end());
        const double fc = 16000.0 * std::pow (0.05, dark / 100.0);
        for (double f : { 200.0, 1000.0, 3000.0, 8000.0, 15000.0 })
        {
            const double measured = std::abs (qmtest::toneAt (first, f, fs)) * (double) first.size() / 2.0;
            EXPECT_NEAR (20.0 * std::log10 (measured), 20.0 * std::log10 (std::abs (onePole (fc, f, fs))), 0.05) << dark << " " << f;
        }
    }
}

// The offset delays one side's wet signal: -10 ms the left by 480 samples, +40 ms (clamped
// to +31) the right by 1488; the dry signal and the other side stay.
TEST (DelayEngine, OffsetDelaysOneSide)
{
    struct Case
    {
        float offsetMs;
        int leftExtra, rightExtra;
    };
    for (const Case k : { Case { -10.0f, 480, 0 }, Case { 40.0f, 0, 1488 }, Case { 0.0f, 0, 0 } })
    {
        dsp::DelayEngine delay;
        delay.setOffsetMs (k.offsetMs);
        prepareEcho (delay, 100.0, 0.0f, 100.0f);
        std::vector<float> left (8000, 0.0f), right (8000, 0.0f);
        left[0] = right[0] = 1.0f;
        run (delay, left, right);
        auto peakAt = [] (const std::vector<float>& x) {
            return (int) (std::max_element (x.begin() + 1, x.end()) - x.begin());
        };
        EXPECT_EQ (peakAt (left), 4800 + k.leftExtra) << k.offsetMs;
        EXPECT_EQ (peakAt (right), 4800 + k.rightExtra) << k.offsetMs;
        EXPECT_NEAR (delay.ringOutSeconds(), 0.1 + std::min (std::fabs (k.offsetMs), 31.0f) / 1000.0, 1e-6);
    }
}

// The tail: the time for the repeats to fall by 60 dB plus the offset.
TEST (DelayEngine, TailFollowsTimeFeedbackAndOffset)
{
    dsp::DelayEngine delay;
    EXPECT_NEAR (delay.ringOutSeconds(), 0.35 * (std::log (0.001) / std::log (0.35) + 1.0), 1e-5);
    EXPECT_NEAR (delay.ringOutSeconds(), 2.653, 5e-4);
    delay.setRepeats (100.0f);
    EXPECT_EQ (delay.ringOutSeconds(), 1000000.0f);
    delay.setRepeats (0.0f);
    delay.setOffsetMs (-12.0f);
    EXPECT_NEAR (delay.ringOutSeconds(), 0.362, 1e-6);
}

// A time change glides with a 0.15 s time constant; the first block after preparation
// starts at the target.
TEST (DelayEngine, TimeGlidesLikeTape)
{
    dsp::DelayEngine delay;
    prepareEcho (delay, 350.0, 35.0f, 45.0f);
    std::vector<float> left (64, 0.0f), right (64, 0.0f);
    run (delay, left, right);
    EXPECT_NEAR (delay.glidedTimeMs(), 350.0, 1e-3);
    delay.setTimeMs (700.0);
    std::vector<float> l2 (7200, 0.0f), r2 (7200, 0.0f);
    run (delay, l2, r2);
    EXPECT_NEAR (delay.glidedTimeMs(), 700.0 - 350.0 * std::exp (-1.0), 0.5);
}

// Mix 0, or no feeding from preparation on, leaves the input exactly as it was.
TEST (DelayEngine, MixZeroAndNoFeedLeaveTheInput)
{
    const auto in = qmtest::noise (20000, 3);
    for (bool feed : { true, false })
    {
        dsp::DelayEngine delay;
        delay.setTimeMs (20.0);
        delay.setMixPercent (feed ? 0.0f : 100.0f);
        ASSERT_TRUE (delay.prepare ({ fs, 256, 2 }));
        auto left = in, right = in;
        run (delay, left, right, feed);
        EXPECT_EQ (left, in);
        EXPECT_EQ (right, in);
    }
}

// Whole blocks, single samples and uneven chunks give the same output, through a time glide.
TEST (DelayEngine, ChunkingDoesNotChangeTheOutput)
{
    const auto in = qmtest::noise (30000, 5);
    std::vector<std::vector<float>> outs;
    for (const std::vector<int>& chunks : { std::vector<int> { 512 }, std::vector<int> { 1 },
                                            std::vector<int> (std::begin (qmtest::chunkPattern), std::end (qmtest::chunkPattern)) })
    {
        dsp::DelayEngine delay;
        delay.setOffsetMs (7.0f);
        prepareEcho (delay, 30.0, 60.0f, 30.0f);
        auto left = in, right = in;
        std::vector<float> l1 (left.begin(), left.begin() + 10000), r1 (right.begin(), right.begin() + 10000);
        run (delay, l1, r1, true, chunks);
        delay.setTimeMs (55.0);
        std::vector<float> l2 (left.begin() + 10000, left.end()), r2 (right.begin() + 10000, right.end());
        run (delay, l2, r2, true, chunks);
        l1.insert (l1.end(), l2.begin(), l2.end());
        l1.insert (l1.end(), r2.begin(), r2.end());
        outs.push_back (l1);
    }
    EXPECT_EQ (outs[0], outs[1]);
    EXPECT_EQ (outs[0], outs[2]);
}

// Preparing again at 96 kHz keeps the time in ms: 350 ms is 33600 samples.
TEST (DelayEngine, PreparingAgainAtAnotherRateKeepsTheTime)
{
    dsp::DelayEngine delay;
    prepareEcho (delay, 350.0, 0.0f, 0.0f);
    echoOf (delay, 1000);
    ASSERT_TRUE (delay.prepare ({ 96000.0, 512, 2 }));
    const double a = 1.0 - std::exp (-2.0 * pi * 16000.0 / 96000.0);
    const auto echo = echoOf (delay, 33600 + 400);
    EXPECT_NEAR (centroid (echo, 0, echo.size()), 33600.0 + (1.0 - a) / a, 0.01);
}

// A channel that stops being fed is cleared: back in stereo, the right side is silent.
TEST (DelayEngine, AChannelLeftOutStartsSilentWhenItReturns)
{
    dsp::DelayEngine delay;
    prepareEcho (delay, 100.0, 80.0f, 20.0f);
    auto left = qmtest::noise (2400, 1), right = qmtest::noise (2400, 2);
    run (delay, left, right);
    std::vector<float> mono (256, 0.0f);
    float* one[] = { mono.data() };
    ASSERT_TRUE (delay.process ({ one, 1, 256 }));
    std::vector<float> l (20000, 0.0f), r (20000, 0.0f);
    run (delay, l, r);
    EXPECT_EQ (r, std::vector<float> (20000, 0.0f));
    EXPECT_GT (*std::max_element (l.begin(), l.end()), 0.01f);
}

// A NaN or infinite input sample stays in the dry path at its place but never enters the
// repeats.
TEST (DelayEngine, NonFiniteInputStaysOutOfTheRepeats)
{
    dsp::DelayEngine delay;
    prepareEcho (delay, 10.0, 90.0f, 10.0f);
    auto left = qmtest::sine (48000, 300.0, fs, 0.5), right = left;
    left[100] = std::numeric_limits<float>::quiet_NaN();
    right[200] = std::numeric_limits<float>::infinity();
    run (delay, left, right);
    EXPECT_TRUE (std::isnan (left[100]));
    EXPECT_TRUE (std::isinf (right[200]));
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_TRUE (i == 100 || std::isfinite (left[i])) << i;
        ASSERT_TRUE (i == 200 || std::isfinite (right[i])) << i;
    }
}

TEST (DelayEngineConcurrency, ControlsChangeWhilePlaying)
{
    dsp::DelayEngine delay;
    ASSERT_TRUE (delay.prepare ({ fs, 128, 2 }));
    std::atomic<float> time { 350.0f }, repeats { 35.0f }, dark { 45.0f }, offset { 0.0f }, mix { 25.0f };
    std::atomic<bool> done { false };
    std::thread host ([&] {
        for (int i = 0; ! done.load(); ++i)
        {
            time = (float) (20 + i % 500);
            repeats = (float) (i % 101);
            dark = (float) (i % 97);
            offset = (float) (i % 61 - 30);
            mix = (float) (i % 100);
        }
    });
    auto left = qmtest::noise (128, 1), right = qmtest::noise (128, 2);
    for (int i = 0; i < 3000; ++i)
    {
        // The parameter pull, as the chain does it once per chunk on the audio thread.
        delay.setTimeMs (time.load());
        delay.setRepeats (repeats.load());
        delay.setDark (dark.load());
        delay.setOffsetMs (offset.load());
        delay.setMixPercent (mix.load());
        float* ch[] = { left.data(), right.data() };
        ASSERT_TRUE (delay.process ({ ch, 2, 128 }));
        for (auto* c : ch)
            for (int j = 0; j < 128; ++j)
                c[j] = std::clamp (c[j], -1.0f, 1.0f) * 0.5f;
    }
    done = true;
    host.join();
}

TEST (DelayEngineRealTime, ProcessAndControlsNeitherAllocateNorLock)
{
    dsp::DelayEngine delay;
    ASSERT_TRUE (delay.prepare ({ fs, 256, 2 }));
    auto left = qmtest::noise (256, 1), right = qmtest::noise (256, 2);
    qmtest::AllocationGuard guard;
    for (int i = 0; i < 200; ++i)
    {
        delay.setTimeMs (100.0 + i);
        delay.setRepeats ((float) (i % 100));
        delay.setDark ((float) (i % 100));
        delay.setOffsetMs ((float) (i % 40 - 20));
        float* ch[] = { left.data(), right.data() };
        delay.setFeed (i % 50 < 40);
        delay.process ({ ch, i % 7 == 0 ? 1 : 2, 256 });
        delay.setFeed (true);
        delay.process ({ ch, 0, 256 });
        if (i == 150)
            delay.reset();
    }
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}
