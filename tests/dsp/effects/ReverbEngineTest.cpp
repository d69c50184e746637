// The reverb engine: its comb and all-pass lengths at each rate, the RT60 of its impulse
// response (Schroeder integration) against the comb loop gain, the pre-delay, the output
// high-pass against the analytic second-order response, the controls' ranges and the
// edge cases of channels and input.

#include "dsp/effects/ReverbEngine.h"
#include "dsp/Signals.h"
#include "support/AllocationGuard.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>
#include <thread>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr double pi = 3.141592653589793;

void run (dsp::ReverbEngine& reverb, std::vector<float>& left, std::vector<float>& right, bool feed = true,
          const std::vector<int>& chunks = { 64 })
{
    size_t p = 0, c = 0;
    while (p < left.size())
    {
        const int n = (int) std::min<size_t> ((size_t) chunks[c++ % chunks.size()], left.size() - p);
        float* ch[] = { left.data() + p, right.data() + p };
        ASSERT_TRUE (reverb.process (ch, 2, n, feed));
        p += (size_t) n;
    }
}

struct Ir
{
    std::vector<float> left, right;
};

// The wet response to a unit impulse on both channels (the dry impulse removed).
Ir impulseResponse (dsp::ReverbEngine& reverb, int length)
{
    Ir ir { std::vector<float> ((size_t) length, 0.0f), std::vector<float> ((size_t) length, 0.0f) };
    ir.left[0] = ir.right[0] = 1.0f;
    run (reverb, ir.left, ir.right);
    ir.left[0] -= 1.0f;
    ir.right[0] -= 1.0f;
    return ir;
}

void prepareType (dsp::ReverbEngine& reverb, int type, float decay = 1.0f, double rate = fs)
{
    reverb.setType ((float) type);
    reverb.setDecay (decay);
    reverb.setMixPercent (100.0f);
    ASSERT_TRUE (reverb.prepare ({ rate, 512, 2 }));
}

size_t firstAbove (const std::vector<float>& x, float level)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs (x[i]) > level)
            return i;
    return x.size();
}

// |H| of the trapezoidal second-order high-pass (Q = 1/sqrt 2) at f for a cutoff fc.
double highpassMagnitude (double f, double fc, double rate)
{
    const double x = std::tan (pi * f / rate) / std::tan (pi * fc / rate);
    const double k = std::sqrt (2.0);
    return x * x / std::sqrt ((1.0 - x * x) * (1.0 - x * x) + k * k * x * x);
}

constexpr int combs44[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr int allpasses44[] = { 556, 441, 341, 225 };
} // namespace

// At 48 kHz the lengths of the table; at 44.1 kHz the tuning itself; at 96 kHz scaled.
TEST (ReverbEngine, CombAndAllpassLengthsFollowTheRate)
{
    dsp::ReverbEngine reverb;
    ASSERT_TRUE (reverb.prepare ({ 48000.0, 512, 2 }));
    const int left48[] = { 1214, 1293, 1389, 1475, 1547, 1622, 1694, 1760 };
    const int right48[] = { 1239, 1318, 1414, 1500, 1572, 1647, 1719, 1785 };
    const int allLeft48[] = { 605, 480, 371, 244 }, allRight48[] = { 630, 505, 396, 269 };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ ((int) reverb.core.combs[0][(size_t) i].buffer.size(), left48[i]);
        EXPECT_EQ ((int) reverb.core.combs[1][(size_t) i].buffer.size(), right48[i]);
    }
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ ((int) reverb.core.allpasses[0][(size_t) j].buffer.size(), allLeft48[j]);
        EXPECT_EQ ((int) reverb.core.allpasses[1][(size_t) j].buffer.size(), allRight48[j]);
    }
    EXPECT_EQ (reverb.preDelayLineLength(), 4808);
    EXPECT_EQ (reverb.modulationLineLength(), 968);
    EXPECT_EQ (reverb.inputRampLength(), 240);

    for (double rate : { 44100.0, 96000.0 })
    {
        ASSERT_TRUE (reverb.prepare ({ rate, 512, 2 }));
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ ((long) reverb.core.combs[0][(size_t) i].buffer.size(), (long) combs44[i] * (long) rate / 44100) << rate;
            EXPECT_EQ ((long) reverb.core.combs[1][(size_t) i].buffer.size(), (long) (combs44[i] + 23) * (long) rate / 44100) << rate;
        }
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ ((long) reverb.core.allpasses[0][(size_t) j].buffer.size(), (long) allpasses44[j] * (long) rate / 44100) << rate;
    }
}

// Every type sounds, and its first echo arrives after the shortest comb of each side.
TEST (ReverbEngine, EveryTypeSoundsFromItsShortestComb)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int type = 0; type < 6; ++type)
        {
            dsp::ReverbEngine reverb;
            prepareType (reverb, type, 1.0f, rate);
            const auto ir = impulseResponse (reverb, (int) (0.5 * rate));
            const double energy = std::inner_product (ir.left.begin(), ir.left.end(), ir.left.begin(), 0.0);
            EXPECT_GT (energy, 1e-4) << type;
            if (type == 5)
                continue;   // the chorus delays the wet signal by 9 to 15 ms
            EXPECT_EQ ((long) firstAbove (ir.left, 1e-7f), (long) combs44[0] * (long) rate / 44100) << type << " " << rate;
            if (type == 2 || type == 3)   // full width: the right side hears only its own combs
            {
                EXPECT_EQ ((long) firstAbove (ir.right, 1e-7f), (long) (combs44[0] + 23) * (long) rate / 44100) << type;
            }
        }
}

// The measured RT60 (Schroeder integral, -5 to -35 dB) grows with the decay for every type,
// and for the lightly damped types stays near the combs' own: a loop of mean length L and
// gain g falls 60 dB in 3 L / -log10 g samples.
TEST (ReverbEngine, Rt60FollowsTheDecay)
{
    for (int type = 0; type < 6; ++type)
    {
        double previous = 0.0;
        for (float decay : { 0.5f, 1.0f, 2.0f })
        {
            dsp::ReverbEngine reverb;
            prepareType (reverb, type, decay);
            const auto ir = impulseResponse (reverb, (int) (9.0 * fs));
            const double rt = qmtest::rt60 (ir.left, fs);
            EXPECT_GT (rt, previous * 1.1) << type << " " << decay;
            previous = rt;
            const double meanLength = std::accumulate (std::begin (combs44), std::end (combs44), 0.0) / 8.0 * fs / 44100.0;
            const double g = reverb.roomSize() * 0.28 + 0.7;
            const double analytic = 3.0 * meanLength / -std::log10 (g) / fs;
            if (type == 2 || type == 3)
            {
                EXPECT_NEAR (rt / analytic, 1.0, 0.3) << type << " " << decay << " " << rt << " " << analytic;
            }
            EXPECT_LT (rt, analytic * 1.15) << type << " " << decay;
        }
    }
}

// A pre-delay of 10 ms shifts the whole wet signal by 480 samples; 150 ms behaves as 100.
TEST (ReverbEngine, PreDelayShiftsTheWetSignal)
{
    dsp::ReverbEngine plain, delayed, capped, hundred;
    prepareType (plain, 2);
    delayed.setPreDelayMs (10.0f);
    prepareType (delayed, 2);
    capped.setPreDelayMs (150.0f);
    prepareType (capped, 2);
    hundred.setPreDelayMs (100.0f);
    prepareType (hundred, 2);
    const auto a = impulseResponse (plain, 12000);
    const auto b = impulseResponse (delayed, 12480);
    for (size_t i = 0; i < a.left.size(); ++i)
        ASSERT_EQ (b.left[i + 480], a.left[i]) << i;
    for (size_t i = 0; i < 480; ++i)
        ASSERT_EQ (b.left[i], 0.0f);
    EXPECT_EQ (impulseResponse (capped, 9000).left, impulseResponse (hundred, 9000).left);
    EXPECT_NEAR (hundred.tailSeconds - plain.tailSeconds, 0.1, 1e-6);
}

// The output high-pass: responses with two cutoffs differ by the ratio of the analytic
// trapezoidal high-passes; the reverb before it is the same linear system. The shortest room
// has died away (below -120 dB) long before the end of the measured response.
TEST (ReverbEngine, HighPassMeasuresAsDesigned)
{
    dsp::ReverbEngine low, high;
    low.setHighpassHz (40.0f);
    high.setHighpassHz (500.0f);
    prepareType (low, 0, 0.5f);
    prepareType (high, 0, 0.5f);
    const auto a = impulseResponse (low, 65536);
    const auto b = impulseResponse (high, 65536);
    for (double f : { 60.0, 150.0, 400.0, 1000.0, 3000.0 })
    {
        const double measured = qmtest::magnitudeDbAt (b.left, f, fs) - qmtest::magnitudeDbAt (a.left, f, fs);
        const double expected = 20.0 * std::log10 (highpassMagnitude (f, 500.0, fs) / highpassMagnitude (f, 40.0, fs));
        EXPECT_NEAR (measured, expected, 0.05) << f;
    }
}

// The controls' ranges: mix 0 leaves the input exactly and 150 behaves as 100; the type is
// rounded and clamped; the decay is clamped to 0.5..2 and scales the room size.
TEST (ReverbEngine, ControlsClampToTheirRanges)
{
    const auto in = qmtest::noise (12000, 8);
    {
        dsp::ReverbEngine reverb;
        reverb.setMixPercent (0.0f);
        ASSERT_TRUE (reverb.prepare ({ fs, 256, 2 }));
        auto l = in, r = in;
        run (reverb, l, r);
        EXPECT_EQ (l, in);
        EXPECT_EQ (r, in);
    }
    {
        dsp::ReverbEngine reverb;
        reverb.setMixPercent (100.0f);
        ASSERT_TRUE (reverb.prepare ({ fs, 256, 2 }));
        auto l = in, r = in;
        run (reverb, l, r, false);   // not fed from preparation on
        EXPECT_EQ (l, in);
        EXPECT_EQ (r, in);
    }
    auto wetOf = [&] (float mix, float type, float decay) {
        dsp::ReverbEngine reverb;
        reverb.setMixPercent (mix);
        reverb.setType (type);
        reverb.setDecay (decay);
        EXPECT_TRUE (reverb.prepare ({ fs, 256, 2 }));
        auto l = in, r = in;
        run (reverb, l, r);
        return l;
    };
    EXPECT_EQ (wetOf (150.0f, 2.0f, 1.0f), wetOf (100.0f, 2.0f, 1.0f));
    EXPECT_EQ (wetOf (50.0f, 7.4f, 1.0f), wetOf (50.0f, 5.0f, 1.0f));
    EXPECT_EQ (wetOf (50.0f, -3.0f, 1.0f), wetOf (50.0f, 0.0f, 1.0f));
    EXPECT_EQ (wetOf (50.0f, 2.5f, 1.0f), wetOf (50.0f, 2.0f, 1.0f));   // ties to even
    EXPECT_EQ (wetOf (50.0f, 1.0f, 0.2f), wetOf (50.0f, 1.0f, 0.5f));
    EXPECT_EQ (wetOf (50.0f, 1.0f, std::numeric_limits<float>::quiet_NaN()), wetOf (50.0f, 1.0f, 1.0f));

    dsp::ReverbEngine hall;
    hall.setType (2.0f);
    hall.setDecay (2.0f);
    EXPECT_FLOAT_EQ (hall.roomSize(), 0.98f);
    hall.setDecay (0.5f);
    EXPECT_FLOAT_EQ (hall.roomSize(), 0.6f);
}

// A type or decay change glides: the core's feedback reaches its new value after 10 ms.
TEST (ReverbEngine, TypeChangesGlideOverTenMilliseconds)
{
    dsp::ReverbEngine reverb;
    prepareType (reverb, 0);
    auto l = qmtest::noise (480, 1), r = qmtest::noise (480, 2);
    run (reverb, l, r);
    const float before = reverb.core.feedback.current;
    reverb.setType (2.0f);
    std::vector<float> a (240, 0.0f), b (240, 0.0f);
    run (reverb, a, b);
    const float after = 0.85f * 0.28f + 0.7f;
    EXPECT_NEAR (reverb.core.feedback.current, before + (after - before) * 0.5f, 1e-4f);
    run (reverb, a, b);
    EXPECT_FLOAT_EQ (reverb.core.feedback.current, after);
}

// A call longer than the block size limit runs as sub-blocks; chunking does not change the
// output.
TEST (ReverbEngine, SubBlocksAndChunkingGiveTheSameOutput)
{
    dsp::ReverbEngine big;
    big.setType (5.0f);
    big.setMixPercent (60.0f);
    ASSERT_TRUE (big.prepare ({ fs, 20000, 2 }));
    EXPECT_EQ (big.blockLimit(), 8192);
    const auto in = qmtest::noise (20000, 6);
    auto bl = in, br = in;
    float* ch[] = { bl.data(), br.data() };
    ASSERT_TRUE (big.process (ch, 2, 20000, true));
    EXPECT_EQ (big.lastLength, 3616);

    for (const std::vector<int>& chunks : { std::vector<int> { 1 }, std::vector<int> (std::begin (qmtest::chunkPattern), std::end (qmtest::chunkPattern)) })
    {
        dsp::ReverbEngine small;
        small.setType (5.0f);
        small.setMixPercent (60.0f);
        ASSERT_TRUE (small.prepare ({ fs, 512, 2 }));
        auto l = in, r = in;
        run (small, l, r, true, chunks);
        EXPECT_EQ (l, bl);
        EXPECT_EQ (r, br);
    }
}

// Mono processing clears the right channel's reverb, so back in stereo it starts silent.
TEST (ReverbEngine, StereoToMonoClearsTheRightChannel)
{
    dsp::ReverbEngine reverb;
    prepareType (reverb, 2);   // full width: the right output is the right combs alone
    auto l = qmtest::noise (9600, 1), r = qmtest::noise (9600, 2);
    run (reverb, l, r);
    std::vector<float> mono (256, 0.0f);
    float* one[] = { mono.data() };
    ASSERT_TRUE (reverb.process (one, 1, 256, true));
    std::vector<float> a (9600, 0.0f), b (9600, 0.0f);
    run (reverb, a, b);
    EXPECT_EQ (b, std::vector<float> (9600, 0.0f));
    EXPECT_GT (*std::max_element (a.begin(), a.end()), 1e-4f);
}

// Refusals of preparation and calls that do not fit.
TEST (ReverbEngine, RefusesBadPreparationAndCalls)
{
    struct Case
    {
        double rate;
        int block, channels;
    };
    for (const Case k : { Case { 999.0, 512, 2 }, Case { 768001.0, 512, 2 }, Case { 48000.0, 0, 2 }, Case { 48000.0, 512, 0 },
                          Case { 48000.0, 512, 3 } })
    {
        dsp::ReverbEngine bad;
        EXPECT_FALSE (bad.prepare ({ k.rate, k.block, k.channels }));
        std::vector<float> x (64, 0.5f);
        float* ch[] = { x.data() };
        EXPECT_FALSE (bad.process (ch, 1, 64, true));
        EXPECT_EQ (x, std::vector<float> (64, 0.5f));
    }
    dsp::ReverbEngine mono;
    ASSERT_TRUE (mono.prepare ({ fs, 64, 1 }));
    std::vector<float> x (64, 0.0f);
    float* two[] = { x.data(), x.data() };
    EXPECT_FALSE (mono.process (two, 2, 64, true));
    EXPECT_FALSE (mono.process (nullptr, 1, 64, true));
    EXPECT_TRUE (mono.process (nullptr, 0, 64, true));
}

// A NaN input stays in the dry signal at its place but enters the reverb as 0; a wet path
// that overflows makes its block dry and clears the reverb, which then runs on finite.
TEST (ReverbEngine, NonFiniteValuesNeverStay)
{
    dsp::ReverbEngine reverb;
    prepareType (reverb, 3);
    auto l = qmtest::sine (24000, 440.0, fs, 0.3), r = l;
    l[50] = std::numeric_limits<float>::quiet_NaN();
    r[70] = -std::numeric_limits<float>::infinity();
    run (reverb, l, r);
    EXPECT_TRUE (std::isnan (l[50]));
    for (size_t i = 100; i < l.size(); ++i)
        ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << i;

    std::vector<float> huge (512, 3e38f), hugeR (512, -3e38f);
    for (size_t i = 0; i < huge.size(); i += 2)
        huge[i] = hugeR[i] = 3e38f;
    auto hl = huge, hr = hugeR;
    run (reverb, hl, hr, true, { 512 });
    EXPECT_EQ (hl, huge);   // the overflowing block passes dry
    auto after = qmtest::noise (4800, 3), afterR = after;
    run (reverb, after, afterR);
    for (float v : after)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (ReverbEngineConcurrency, ControlsChangeWhilePlaying)
{
    dsp::ReverbEngine reverb;
    ASSERT_TRUE (reverb.prepare ({ fs, 128, 2 }));
    std::atomic<float> type { 1.0f }, mix { 20.0f }, decay { 1.0f }, preDelay { 0.0f }, cutoff { 120.0f };
    std::atomic<bool> done { false };
    std::thread host ([&] {
        for (int i = 0; ! done.load(); ++i)
        {
            type = (float) (i % 6);
            mix = (float) (i % 100);
            decay = 0.5f + (float) (i % 150) * 0.01f;
            preDelay = (float) (i % 100);
            cutoff = 40.0f + (float) (i % 460);
        }
    });
    auto left = qmtest::noise (128, 1), right = qmtest::noise (128, 2);
    for (int i = 0; i < 2000; ++i)
    {
        reverb.setType (type.load());
        reverb.setMixPercent (mix.load());
        reverb.setDecay (decay.load());
        reverb.setPreDelayMs (preDelay.load());
        reverb.setHighpassHz (cutoff.load());
        float* ch[] = { left.data(), right.data() };
        ASSERT_TRUE (reverb.process (ch, 2, 128, true));
        for (auto* c : ch)
            for (int j = 0; j < 128; ++j)
                c[j] = std::clamp (c[j], -1.0f, 1.0f) * 0.5f;
    }
    done = true;
    host.join();
}

TEST (ReverbEngineRealTime, ProcessAndControlsNeitherAllocateNorLock)
{
    dsp::ReverbEngine reverb;
    ASSERT_TRUE (reverb.prepare ({ fs, 256, 2 }));
    auto left = qmtest::noise (256, 1), right = qmtest::noise (256, 2);
    qmtest::AllocationGuard guard;
    for (int i = 0; i < 200; ++i)
    {
        reverb.setType ((float) (i % 6));
        reverb.setDecay (0.5f + (float) (i % 150) * 0.01f);
        reverb.setPreDelayMs ((float) (i % 100));
        reverb.setHighpassHz (40.0f + (float) i);
        float* ch[] = { left.data(), right.data() };
        reverb.process (ch, i % 7 == 0 ? 1 : 2, 256, i % 50 < 40);
        reverb.process (ch, 0, 256, true);
        if (i == 150)
            reverb.reset();
    }
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}
