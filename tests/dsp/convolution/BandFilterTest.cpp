#include "dsp/convolution/BandFilter.h"
#include "dsp/convolution/Resample.h"

#include "support/AllocationGuard.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using mirelka::rigplayer::BandFilter;

// A response of the given length that is a single tap of the given gain at sample 0.
std::vector<float> gainResponse (float gain, int length)
{
    std::vector<float> h ((size_t) length, 0.0f);
    h[0] = gain;
    return h;
}

void setResponse (BandFilter& f, const std::vector<float>& h, double rate)
{
    const float* p[] = { h.data() };
    f.setResponse (p, (int) h.size(), rate);
}

// Runs n samples of a steady sine through the filter in blocks; returns the gain per sample
// (output / input where the input is not tiny, else NaN).
std::vector<double> runSine (BandFilter& f, int n, int block, long long& phase)
{
    std::vector<double> gains;
    std::vector<float> l ((size_t) block), r ((size_t) block);
    for (int done = 0; done < n; done += block)
    {
        const int len = std::min (block, n - done);
        std::vector<float> x ((size_t) len);
        for (int i = 0; i < len; ++i)
            x[(size_t) i] = (float) std::sin (0.05 * (double) (phase + i)) * 0.5f + 0.6f; // never near zero
        std::copy (x.begin(), x.end(), l.begin());
        std::copy (x.begin(), x.end(), r.begin());
        float* io[] = { l.data(), r.data() };
        EXPECT_TRUE (f.process (io, f.channelCount(), len));
        for (int i = 0; i < len; ++i)
        {
            gains.push_back ((double) l[(size_t) i] / x[(size_t) i]);
            if (f.channelCount() == 2)
            {
                EXPECT_FLOAT_EQ (r[(size_t) i], l[(size_t) i]);
            }
        }
        phase += len;
    }
    return gains;
}

// Plays until any swap has finished.
void settle (BandFilter& f, long long& phase)
{
    while (f.convolver().swapState() != 0)
        runSine (f, 512, 512, phase);
}

double smoothstep (int i, int length)
{
    const double t = (double) i / (double) (length - 1);
    return (3.0 - 2.0 * t) * t * t;
}

TEST (BandFilter, SwapFollowsSmoothstepOverFiftyMilliseconds)
{
    for (int block : { 1, 64, 500 })
    {
        BandFilter f;
        ASSERT_TRUE (f.prepare ({ 48000, 512, 1 }, 0.1));
        long long phase = 0;
        setResponse (f, gainResponse (1.0f, 4800), 48000);
        settle (f, phase);
        ASSERT_NEAR (runSine (f, 10, 10, phase).back(), 1.0, 1e-6);

        setResponse (f, gainResponse (0.25f, 4800), 48000);
        EXPECT_FALSE (f.hasPending());
        const auto g = runSine (f, 3000, block, phase);
        for (int i = 0; i < 2400; ++i)
            ASSERT_NEAR (g[(size_t) i], 1.0 - 0.75 * smoothstep (i, 2400), 1e-5) << "block " << block << " sample " << i;
        for (int i = 2400; i < 3000; ++i)
            ASSERT_NEAR (g[(size_t) i], 0.25, 1e-6) << i;
        EXPECT_EQ (f.convolver().swapState(), 0);
    }
}

// A long cabinet response in a stereo convolver whose longest stage spreads its work: the
// new side first catches up over one 2048-sample partition (only the old response sounds),
// then the crossfade runs.
TEST (BandFilter, SpreadSwapCatchesUpThenFades)
{
    BandFilter f;
    ASSERT_TRUE (f.prepare ({ 48000, 64, 2 }, 5.0));
    ASSERT_GE (f.convolver().spreadStageIndex(), 0);
    long long phase = 0;
    // Both responses reach to 4 s so that every partition is active.
    auto a = gainResponse (1.0f, 192000);
    auto b = gainResponse (0.5f, 192000);
    setResponse (f, a, 48000);
    runSine (f, 6000, 64, phase); // a spread-stage boundary passes
    settle (f, phase);
    runSine (f, 3000, 64, phase);
    setResponse (f, b, 48000);
    const auto g = runSine (f, 2048 + 2400 + 200, 64, phase);
    const int active = f.convolver().activeSide();
    EXPECT_EQ (f.convolver().activePartitions (active, f.convolver().spreadStageIndex()), 93);
    EXPECT_EQ (f.convolver().spreadTotal (active), 92);
    for (int i = 0; i < 2048; ++i)
        ASSERT_NEAR (g[(size_t) i], 1.0, 1e-5) << "catch-up sample " << i;
    for (int i = 0; i < 2400; ++i)
        ASSERT_NEAR (g[(size_t) (2048 + i)], 1.0 - 0.5 * smoothstep (i, 2400), 1e-5) << "fade sample " << i;
    for (int i = 4448; i < (int) g.size(); ++i)
        ASSERT_NEAR (g[(size_t) i], 0.5, 1e-5) << i;
}

TEST (BandFilter, ResponsesSetDuringASwapAreKeptAndOnlyTheLastPlays)
{
    BandFilter f;
    ASSERT_TRUE (f.prepare ({ 48000, 256, 2 }, 0.1));
    long long phase = 0;
    setResponse (f, gainResponse (1.0f, 100), 48000);
    settle (f, phase);
    setResponse (f, gainResponse (0.5f, 100), 48000);
    runSine (f, 256, 256, phase); // the swap to 0.5 is running
    ASSERT_EQ (f.convolver().swapState(), 2);

    setResponse (f, gainResponse (0.3f, 100), 48000);
    EXPECT_TRUE (f.hasPending());
    EXPECT_FALSE (f.commit());
    setResponse (f, gainResponse (0.2f, 100), 48000); // replaces 0.3
    EXPECT_FALSE (f.commit());
    settle (f, phase);
    EXPECT_NEAR (runSine (f, 10, 10, phase).back(), 0.5, 1e-6);
    EXPECT_TRUE (f.commit());
    EXPECT_FALSE (f.hasPending());
    settle (f, phase);
    EXPECT_NEAR (runSine (f, 10, 10, phase).back(), 0.2, 1e-6);
}

TEST (BandFilter, ConvertsResponsesToTheRunningRate)
{
    // A smooth response at 44.1 kHz played at 48 kHz: resampled length, DC gain kept (the
    // 0.91875 scale undoes the level gain of having more samples).
    std::vector<float> h (4410);
    double sum = 0.0;
    for (size_t i = 0; i < h.size(); ++i)
    {
        h[i] = (float) (0.01 * std::exp (-(double) i / 400.0));
        sum += h[i];
    }
    BandFilter f;
    ASSERT_TRUE (f.prepare ({ 48000, 512, 1 }, 0.2));
    const float* p[] = { h.data() };
    ASSERT_TRUE (f.convolver().swapState() == 0);
    f.setResponse (p, (int) h.size(), 44100);
    EXPECT_EQ (f.responseLength(), 4800);
    std::vector<float> dc (9600, 1.0f);
    float* io[] = { dc.data() };
    while (f.convolver().swapState() != 0)
    {
        std::fill (dc.begin(), dc.end(), 1.0f);
        f.process (io, 1, 9600);
    }
    std::fill (dc.begin(), dc.end(), 1.0f);
    f.process (io, 1, 9600);
    EXPECT_NEAR (dc.back(), sum, 1e-3 * sum);

    // A response at the running rate is copied without any gain.
    setResponse (f, gainResponse (0.7f, 10), 48000.0);
    EXPECT_EQ (f.responseLength(), 10);
    // Rates below 8 kHz or not finite are taken as they are.
    setResponse (f, gainResponse (0.7f, 10), 4000.0);
    EXPECT_EQ (f.responseLength(), 10);
}

TEST (BandFilter, RefusalsLeaveAudioUntouched)
{
    BandFilter f;
    struct Prepare
    {
        double rate;
        int channels;
        double seconds;
        bool ok;
    };
    for (const auto& c : { Prepare { 48000, 3, 1, false }, { 48000, 0, 1, false }, { 0, 2, 1, false }, { 3000001, 1, 1, false }, { 48000, 1, -1, false }, { 48000, 1, std::nan (""), false }, { 3000000, 1, 0.001, true }, { 48000, 2, 0, true } })
        EXPECT_EQ (f.prepare ({ c.rate, 512, c.channels }, c.seconds), c.ok) << c.rate << " " << c.channels << " " << c.seconds;

    std::vector<float> x (64, 0.3f);
    float* io[] = { x.data(), x.data() };
    BandFilter unprepared;
    EXPECT_FALSE (unprepared.process (io, 2, 64));
    ASSERT_TRUE (f.prepare ({ 48000, 64, 2 }, 0.1));
    EXPECT_FALSE (f.process (io, 1, 64));
    EXPECT_FALSE (f.process (io, 2, -1));
    EXPECT_EQ (x, std::vector<float> (64, 0.3f));
    EXPECT_TRUE (f.process (io, 2, 0));
    // Empty or missing responses are ignored.
    f.setResponse (nullptr, 10, 48000);
    const float* none[] = { nullptr };
    f.setResponse (none, 10, 48000);
    const float* some[] = { x.data() };
    f.setResponse (some, 0, 48000);
    EXPECT_FALSE (f.hasPending());
    EXPECT_EQ (f.convolver().swapState(), 0);
}

// Swaps, fades and catch-ups on the audio thread never allocate or lock.
TEST (BandFilterRealTime, ProcessNeitherAllocatesNorLocks)
{
    BandFilter f;
    ASSERT_TRUE (f.prepare ({ 48000, 64, 2 }, 5.0));
    std::vector<float> l (64), r (64);
    float* io[] = { l.data(), r.data() };
    const auto a = gainResponse (0.9f, 200000), b = gainResponse (0.4f, 150000);
    for (int round = 0; round < 4; ++round)
    {
        setResponse (f, round % 2 == 0 ? a : b, 48000);
        qmtest::AllocationGuard guard;
        for (int i = 0; i < 200; ++i)
        {
            std::fill (l.begin(), l.end(), 0.1f);
            std::fill (r.begin(), r.end(), -0.1f);
            f.process (io, 2, i % 3 == 0 ? 17 : 64);
        }
        EXPECT_EQ (guard.allocations(), 0u);
        EXPECT_EQ (guard.frees(), 0u);
        EXPECT_EQ (guard.locks(), 0u);
    }
}

// The loading thread replaces responses while the audio thread plays (ThreadSanitizer checks
// the hand-over); the audio keeps its level, and the last response set is what plays.
TEST (BandFilterConcurrency, LoadsWhileAudioPlays)
{
    BandFilter f;
    ASSERT_TRUE (f.prepare ({ 48000, 64, 2 }, 0.5));
    std::mutex ownerLock;
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::thread audio ([&] {
        std::vector<float> l (64), r (64);
        float* io[] = { l.data(), r.data() };
        while (! stop.load())
        {
            std::fill (l.begin(), l.end(), 1.0f);
            std::fill (r.begin(), r.end(), 1.0f);
            ASSERT_TRUE (f.process (io, 2, 64));
            for (float v : l)
                ASSERT_TRUE (v >= -1e-3f && v <= 1.0f + 1e-3f);
            blocks.fetch_add (1);
        }
    });
    for (int i = 1; i <= 30; ++i)
    {
        const auto h = gainResponse ((float) i / 30.0f, 1000 + 500 * i);
        {
            const std::lock_guard<std::mutex> lock (ownerLock);
            setResponse (f, h, 48000);
        }
        for (int tries = 0; tries < 1000; ++tries)
        {
            {
                const std::lock_guard<std::mutex> lock (ownerLock);
                if (f.commit())
                    break;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }
    // Let the last swap finish.
    const long seen = blocks.load();
    while (blocks.load() < seen + 200)
        std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_FALSE (f.hasPending());
    std::vector<float> l (64, 1.0f), r (64, 1.0f);
    float* io[] = { l.data(), r.data() };
    f.process (io, 2, 64);
    EXPECT_NEAR (l.back(), 1.0f, 1e-5f);
}

TEST (ResampleKaiser, BesselAndEdgeCases)
{
    EXPECT_EQ (dsp::besselI0 (0.0), 1.0);
    EXPECT_NEAR (dsp::besselI0 (8.0), 427.56411572180474, 1e-9);
    EXPECT_NEAR (dsp::besselI0 (1.0), 1.2660658777520082, 1e-15);

    const float one[] = { 1.0f };
    EXPECT_EQ (dsp::resampleKaiser (one, 1, 24000, 48000).size(), 2u);
    EXPECT_EQ (dsp::resampleKaiser (one, 1, 48000, 8000).size(), 1u); // rounds to 0, still one
    const float ramp[] = { 1, 2, 3, 4 };
    struct Refused
    {
        const float* samples;
        int count;
        double from, to;
        dsp::ResampleOptions options;
    };
    const Refused refused[] = {
        { nullptr, 4, 44100, 48000, {} },
        { ramp, 0, 44100, 48000, {} },
        { ramp, 4, 0, 48000, {} },
        { ramp, 4, 44100, -1, {} },
        { ramp, 4, std::nan (""), 48000, {} },
        { ramp, 4, 44100, INFINITY, {} },
        { ramp, 4, 44100, 48000, { 4097, 8, 0.95 } },
        { ramp, 4, 44100, 48000, { 32, 54, 0.95 } },
        { ramp, 4, 1, 1e8, {} }, // more than 2^24 outputs
    };
    for (const auto& r : refused)
        EXPECT_TRUE (dsp::resampleKaiser (r.samples, r.count, r.from, r.to, r.options).empty()) << r.count << " " << r.from << " " << r.to;
    // Odd options are taken back to their defaults rather than refused.
    EXPECT_EQ (dsp::resampleKaiser (ramp, 4, 44100, 48000, { 0, -1, 7 }).size(), 4u);
}

TEST (ResampleKaiser, SinesKeepTheirShapeAndLevel)
{
    struct Case
    {
        double from, to, hz;
    };
    // 44.1k <-> 48k repeat their fractional positions (the cache serves them); 48000 -> 47999.3
    // never repeats (the cache gives up) and must give the same quality.
    for (const auto& c : { Case { 44100, 48000, 1000 }, { 48000, 44100, 3000 }, { 48000, 96000, 10000 }, { 96000, 48000, 5000 }, { 48000, 47999.3, 2000 }, { 22050, 48000, 7000 } })
    {
        const int n = (int) c.from; // one second
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = (float) std::sin (2 * M_PI * c.hz * i / c.from);
        const auto y = dsp::resampleKaiser (x.data(), n, c.from, c.to);
        ASSERT_EQ ((long) y.size(), std::lround (n * c.to / c.from));
        double worst = 0.0;
        // Output sample i sits at input position (i + 0.5) q^-1 - 0.5; skip the kernel's edges.
        for (size_t i = 200; i + 200 < y.size(); ++i)
        {
            const double t = ((double) i + 0.5) / c.to - 0.5 / c.from;
            worst = std::max (worst, std::fabs (y[i] - std::sin (2 * M_PI * c.hz * t)));
        }
        EXPECT_LT (20 * std::log10 (worst), -70.0) << c.from << " -> " << c.to;
    }
    // Above the new Nyquist frequency nothing passes.
    std::vector<float> high (48000);
    for (size_t i = 0; i < high.size(); ++i)
        high[i] = (float) std::sin (2 * M_PI * 20000.0 * (double) i / 48000.0);
    const auto down = dsp::resampleKaiser (high.data(), 48000, 48000, 22050);
    double peak = 0.0;
    for (size_t i = 200; i + 200 < down.size(); ++i)
        peak = std::max (peak, (double) std::fabs (down[i]));
    EXPECT_LT (20 * std::log10 (peak), -60.0);
}
} // namespace
