#include "dsp/convolution/BandFilter.h"
#include "dsp/convolution/PartitionedConvolver.h"

#include "support/AllocationGuard.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using dsp::PartitionedConvolver;

std::vector<float> noise (int n, unsigned seed, double decayPerSample = 0.0)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = d (rng) * (float) std::exp (-decayPerSample * i);
    return v;
}

// Convolver set up and loaded with one response per channel, swapped in and reset so the
// test starts from silence with the response active.
void loadAndActivate (PartitionedConvolver& c, const std::vector<std::vector<float>>& responses, int length)
{
    const float* r[2] = { responses[0].data(), responses[responses.size() > 1 ? 1 : 0].data() };
    ASSERT_TRUE (c.loadIr (r, 2, length));
    // Run the swap to its end on silence.
    std::vector<float> l (4096, 0.0f), rr (4096, 0.0f);
    float* io[2] = { l.data(), rr.data() };
    while (c.swapState() != 0)
        c.processSwapping (io, io, 4096);
    c.reset();
}

// Output of the convolver for the whole input, fed in blocks of the given size.
std::vector<std::vector<float>> convolveInBlocks (PartitionedConvolver& c, const std::vector<std::vector<float>>& input, int block)
{
    auto out = input;
    const int n = (int) input[0].size();
    for (int i = 0; i < n; i += block)
    {
        const int len = std::min (block, n - i);
        const float* in[2] = { input[0].data() + i, input[input.size() > 1 ? 1 : 0].data() + i };
        float* o[2] = { out[0].data() + i, out[out.size() > 1 ? 1 : 0].data() + i };
        c.process (in, o, 0, len);
    }
    return out;
}

// Double-precision direct convolution at one output index.
double direct (const std::vector<float>& x, const std::vector<float>& h, int index)
{
    double sum = 0.0;
    const int taps = std::min ((int) h.size(), index + 1);
    for (int j = 0; j < taps; ++j)
        sum += (double) h[(size_t) j] * x[(size_t) (index - j)];
    return sum;
}

TEST (PartitionedConvolver, MatchesDirectConvolution)
{
    const int lengths[] = { 1, 128, 129, 5000, 48000, 240000 };
    const int blocks[] = { 1, 17, 64, 512, 4096 };
    for (int length : lengths)
        for (int channels : { 1, 2 })
        {
            std::vector<std::vector<float>> h;
            for (int c = 0; c < channels; ++c)
                h.push_back (noise (length, 10u + (unsigned) c, 3.0 / std::max (length, 1)));
            // Long enough to pass every partition's boundary and the whole response.
            const int inputLength = length + 6000;
            std::vector<std::vector<float>> x;
            for (int c = 0; c < channels; ++c)
                x.push_back (noise (inputLength, 20u + (unsigned) c));
            // Checked outputs: all for short responses, else a spread of indices that includes
            // every stage's first samples and the end.
            std::vector<int> indices;
            if ((long long) length * inputLength <= 40'000'000LL)
                for (int i = 0; i < inputLength; ++i)
                    indices.push_back (i);
            else
            {
                for (int i = 0; i < 300; ++i)
                    indices.push_back ((int) ((long long) i * (inputLength - 1) / 299));
                for (int edge : { 127, 128, 129, 255, 256, 511, 512, 1023, 1024, 2047, 2048, 2049, 4095, 4096, length - 1, length, inputLength - 1 })
                    if (edge >= 0 && edge < inputLength)
                        indices.push_back (edge);
            }
            std::vector<std::vector<double>> reference ((size_t) channels);
            for (int c = 0; c < channels; ++c)
                for (int i : indices)
                    reference[(size_t) c].push_back (direct (x[(size_t) c], h[(size_t) c], i));

            std::vector<std::vector<float>> firstOutput;
            for (int block : blocks)
            {
                PartitionedConvolver conv;
                ASSERT_TRUE (conv.setup (128, length, 2400, channels));
                loadAndActivate (conv, h, length);
                const auto y = convolveInBlocks (conv, x, block);
                // Every sample takes the same steps wherever the host's blocks start.
                if (firstOutput.empty())
                    firstOutput = y;
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < inputLength; ++i)
                        ASSERT_EQ (y[(size_t) c][(size_t) i], firstOutput[(size_t) c][(size_t) i])
                            << "length " << length << ", channel " << c << ", block " << block << " at " << i;
                for (int c = 0; c < channels; ++c)
                {
                    std::vector<float> got;
                    for (int i : indices)
                        got.push_back (y[(size_t) c][(size_t) i]);
                    EXPECT_LT (qmtest::relativeErrorDb (got, reference[(size_t) c]), -110.0)
                        << "length " << length << ", channels " << channels << ", channel " << c << ", block " << block;
                }
            }
        }
}

TEST (PartitionedConvolver, IdentityAndPureDelay)
{
    const auto x = noise (20000, 3);
    struct Case
    {
        int planned, delay;
    };
    for (const auto& c : { Case { 1, 0 }, { 240000, 0 }, { 6000, 5000 }, { 240000, 5000 }, { 240000, 130000 } })
    {
        PartitionedConvolver conv;
        ASSERT_TRUE (conv.setup (128, c.planned, 100, 1));
        std::vector<float> h ((size_t) c.delay + 1, 0.0f);
        h.back() = 1.0f;
        loadAndActivate (conv, { h }, (int) h.size());
        std::vector<float> in = x;
        in.resize (x.size() + (size_t) c.delay, 0.0f);
        const auto y = convolveInBlocks (conv, { in }, 64)[0];
        for (size_t i = 0; i < y.size(); ++i)
        {
            const float expected = i >= (size_t) c.delay ? in[i - (size_t) c.delay] : 0.0f;
            if (c.delay == 0)
                ASSERT_EQ (y[i], expected) << i; // the head alone: exact
            else
                ASSERT_NEAR (y[i], expected, 2e-6f) << c.planned << " delay " << c.delay << " at " << i;
        }
        if (c.delay > 0 && c.delay < 10000)
        {
            EXPECT_EQ (qmtest::latencyByCrossCorrelation (in, y, c.delay + 10), c.delay);
        }
    }
}

TEST (PartitionedConvolver, PartitionPlans)
{
    struct Case
    {
        int length, channels;
        std::vector<int> sizes; // partition size per stage
        int lastCount;
        int spreadStage;
    };
    const Case cases[] = {
        { 240000, 1, { 128, 256, 512, 1024, 2048 }, 117, 4 },
        { 240000, 2, { 128, 256, 512, 1024, 2048 }, 117, 4 },
        { 128, 1, {}, 0, -1 },
        { 129, 1, { 128 }, 1, -1 },
        { 48000, 1, { 128, 256, 512, 1024, 2048 }, 23, -1 },
        { 48000, 2, { 128, 256, 512, 1024, 2048 }, 23, 4 },
        { 2048, 1, { 128, 256, 512, 1024 }, 1, -1 },
        { 0, 2, {}, 0, -1 },
    };
    for (const auto& c : cases)
    {
        PartitionedConvolver conv;
        ASSERT_TRUE (conv.setup (128, c.length, 2400, c.channels)) << c.length;
        ASSERT_EQ (conv.stageCountInUse(), (int) c.sizes.size()) << c.length;
        int offset = 128;
        for (size_t k = 0; k < c.sizes.size(); ++k)
        {
            const auto& e = conv.planEntry ((int) k);
            EXPECT_EQ (e.partitionSize, c.sizes[k]) << c.length << " stage " << k;
            EXPECT_EQ (e.offset, offset) << c.length << " stage " << k;
            EXPECT_EQ (e.fftSize, 2 * c.sizes[k]);
            offset += e.partitionSize * e.count;
        }
        if (! c.sizes.empty())
        {
            ASSERT_EQ (conv.planEntry ((int) c.sizes.size() - 1).count, c.lastCount) << c.length;
        }
        EXPECT_EQ (conv.spreadStageIndex(), c.spreadStage) << c.length << " x" << c.channels;
    }
    PartitionedConvolver conv;
    EXPECT_FALSE (conv.setup (128, 100, 10, 3));
    EXPECT_FALSE (conv.setup (128, 100, 10, 0));
    EXPECT_FALSE (conv.setup (128, PartitionedConvolver::maxLength + 1, 10, 1));
    EXPECT_FALSE (conv.setup (64, 100, 10, 1));
    const float* none[2] = { nullptr, nullptr };
    EXPECT_FALSE (conv.loadIr (none, 2, 10));
}

TEST (PartitionedConvolver, RefusesLoadingDuringASwap)
{
    PartitionedConvolver conv;
    ASSERT_TRUE (conv.setup (128, 1000, 500, 1));
    std::vector<float> a (1000, 0.0f), b (1000, 0.0f);
    a[0] = 1.0f;
    b[0] = 0.5f;
    const float* ra[] = { a.data() };
    const float* rb[] = { b.data() };
    ASSERT_TRUE (conv.loadIr (ra, 1, 1000));
    EXPECT_EQ (conv.swapState(), 1);
    EXPECT_FALSE (conv.loadIr (rb, 1, 1000)); // waiting
    std::vector<float> x (100, 1.0f);
    float* io[] = { x.data() };
    conv.processSwapping (io, io, 100);
    EXPECT_EQ (conv.swapState(), 2);
    EXPECT_FALSE (conv.loadIr (rb, 1, 1000)); // fading
    x.assign (1000, 1.0f);
    io[0] = x.data();
    conv.processSwapping (io, io, 1000);
    EXPECT_EQ (conv.swapState(), 0);
    // The refused loads changed nothing: the first response plays.
    x.assign (10, 0.25f);
    io[0] = x.data();
    conv.processSwapping (io, io, 10);
    EXPECT_FLOAT_EQ (x[9], 0.25f);
    EXPECT_TRUE (conv.loadIr (rb, 1, 1000));
}
// Any 64 samples hold the block boundary of at most one stage, so the transforms of the
// stages never pile up on one block; also when the host's blocks do not start on a multiple
// of 64 and after a reset.
TEST (PartitionedConvolver, StageBoundariesNeverShareSixtyFourSamples)
{
    for (int length : { 5000, 240000 })
        for (int lead : { 0, 1, 17, 100 })
        {
            PartitionedConvolver conv;
            ASSERT_TRUE (conv.setup (128, length, 2400, 2));
            const auto h = noise (length, 5);
            loadAndActivate (conv, { h, h }, length);
            std::vector<float> l (128, 0.1f), r (128, 0.1f);
            const float* in[2] = { l.data(), r.data() };
            float* out[2] = { l.data(), r.data() };
            for (int pass = 0; pass < 2; ++pass)
            {
                conv.process (in, out, 0, lead);
                int boundaries = 0;
                // Three cycles of the longest stage.
                for (int b = 0; b < 3 * 2048 / 64; ++b)
                {
                    std::vector<int> before;
                    for (int k = 0; k < conv.stageCountInUse(); ++k)
                        before.push_back (conv.stagePosition (k));
                    conv.process (in, out, 0, 64);
                    int passed = 0;
                    for (int k = 0; k < conv.stageCountInUse(); ++k)
                        passed += before[(size_t) k] + 64 >= conv.planEntry (k).partitionSize ? 1 : 0;
                    EXPECT_LE (passed, 1) << "length " << length << ", lead " << lead << ", pass " << pass << ", block " << b;
                    boundaries += passed;
                }
                // 128 + 256 + 512 + 1024 + 2048 stages: 16 + 8 + 4 + 2 + 1 boundaries per cycle.
                EXPECT_EQ (boundaries, 3 * 31) << "length " << length << ", lead " << lead;
                conv.reset();
            }
        }
}

// A long stereo response swapped in while noise plays (the spread stage catches up with the
// history unless no boundary has passed yet): once the swap is over, the output is the
// convolution of the whole input with the new response.
TEST (PartitionedConvolver, SwappedInResponseMatchesDirectConvolution)
{
    constexpr int length = 100000;
    const std::vector<std::vector<float>> first = { noise (length, 30, 3e-5), noise (length, 31, 3e-5) };
    const std::vector<std::vector<float>> second = { noise (length, 40, 3e-5), noise (length, 41, 3e-5) };
    struct Case
    {
        int block, before; // block size, samples played before the new response is loaded
    };
    for (const auto& c : { Case { 64, 500 }, { 64, 10000 }, { 64, 110000 }, { 17, 7777 }, { 1, 3000 }, { 4096, 12288 } })
    {
        PartitionedConvolver conv;
        ASSERT_TRUE (conv.setup (128, 240000, 300, 2));
        ASSERT_GE (conv.spreadStageIndex(), 0);
        loadAndActivate (conv, first, length);
        const int total = c.before + 2048 + 300 + 6000 + 4096;
        const std::vector<std::vector<float>> x = { noise (total, 50), noise (total, 51) };
        std::vector<std::vector<float>> y = { std::vector<float> ((size_t) total), std::vector<float> ((size_t) total) };
        int done = 0, swapEnd = -1;
        while (done < total)
        {
            const int len = std::min (c.block, (done < c.before ? c.before : total) - done);
            const float* in[2] = { x[0].data() + done, x[1].data() + done };
            float* out[2] = { y[0].data() + done, y[1].data() + done };
            conv.processSwapping (in, out, len);
            done += len;
            if (done == c.before)
            {
                const float* r[2] = { second[0].data(), second[1].data() };
                ASSERT_TRUE (conv.loadIr (r, 2, length));
            }
            if (done > c.before && swapEnd < 0 && conv.swapState() == 0)
                swapEnd = done;
        }
        ASSERT_GT (swapEnd, 0) << "block " << c.block;
        ASSERT_LE (swapEnd, total - 6000) << "block " << c.block;
        EXPECT_GT (conv.spreadTotal (conv.activeSide()), 0);
        std::vector<int> indices;
        for (int i = swapEnd; i < swapEnd + 64; ++i)
            indices.push_back (i);
        for (int i = 0; i < 200; ++i)
            indices.push_back (swapEnd + 64 + (int) ((long long) i * (total - 1 - swapEnd - 64) / 199));
        for (int ch = 0; ch < 2; ++ch)
        {
            std::vector<float> got;
            std::vector<double> reference;
            for (int i : indices)
            {
                got.push_back (y[(size_t) ch][(size_t) i]);
                reference.push_back (direct (x[(size_t) ch], second[(size_t) ch], i));
            }
            EXPECT_LT (qmtest::relativeErrorDb (got, reference), -110.0) << "block " << c.block << ", before " << c.before << ", channel " << ch;
        }
    }
}
// A channel left silent (the second channel of a stereo engine in a mono chain) skips the
// work its silence makes zero. Checked where that could go wrong: its own tail after the
// silence starts, its return after seconds of silence, a longer response swapped in while it
// is silent (whose tail still reaches the sound before the silence), and the other channel,
// which must give the very bits of an engine whose second channel never falls silent.
TEST (PartitionedConvolver, SilentChannelStaysExact)
{
    constexpr int first = 100000, second = 200000, played = 24000;
    const auto h1 = noise (first, 60, 3e-5), h2 = noise (second, 61, 2e-5);
    struct Case
    {
        int block, silence;
        bool swap; // the second response comes in during the silence
    };
    for (const auto& c : { Case { 64, 150000, false }, { 64, 150000, true }, { 17, 130000, true }, { 512, 60000, false } })
    {
        PartitionedConvolver stereo, busy;
        ASSERT_TRUE (stereo.setup (128, 240000, 300, 2));
        ASSERT_TRUE (busy.setup (128, 240000, 300, 2));
        loadAndActivate (stereo, { h1, h1 }, first);
        loadAndActivate (busy, { h1, h1 }, first);
        const int total = played + c.silence + played;
        const auto left = noise (total, 70);
        auto right = noise (total, 71);
        const auto unbroken = right;
        std::fill (right.begin() + played, right.begin() + played + c.silence, 0.0f);
        std::vector<float> yl ((size_t) total), yr ((size_t) total), ybl ((size_t) total), ybr ((size_t) total);
        const int loadAt = played + c.silence - 20000;
        int swapEnd = c.swap ? -1 : 0;
        for (int done = 0; done < total;)
        {
            const int len = std::min (c.block, total - done);
            const float* in[2] = { left.data() + done, right.data() + done };
            float* out[2] = { yl.data() + done, yr.data() + done };
            stereo.processSwapping (in, out, len);
            const float* inBusy[2] = { left.data() + done, unbroken.data() + done };
            float* outBusy[2] = { ybl.data() + done, ybr.data() + done };
            busy.processSwapping (inBusy, outBusy, len);
            const bool loadNow = c.swap && done < loadAt && done + len >= loadAt;
            done += len;
            if (loadNow)
            {
                const float* r[2] = { h2.data(), h2.data() };
                ASSERT_TRUE (stereo.loadIr (r, 2, second));
                ASSERT_TRUE (busy.loadIr (r, 2, second));
            }
            if (swapEnd < 0 && done > loadAt && stereo.swapState() == 0)
                swapEnd = done;
        }
        ASSERT_GE (swapEnd, 0);
        ASSERT_LT (swapEnd, played + c.silence) << "the swap ends inside the silence";
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (yl[(size_t) i], ybl[(size_t) i]) << "block " << c.block << " at " << i;

        // The right channel against the direct convolution with the response that plays.
        std::vector<int> indices;
        for (int i = 0; i < 150; ++i)
            indices.push_back (played + (int) ((long long) i * (c.silence - 1) / 149)); // the tail in the silence
        for (int i = 0; i < 64; ++i)
            indices.push_back (played + c.silence + i); // the return
        for (int i = 0; i < 100; ++i)
            indices.push_back (played + c.silence + 64 + (int) ((long long) i * (played - 65) / 99));
        std::vector<float> got;
        std::vector<double> reference;
        for (int i : indices)
            if (i >= swapEnd || ! c.swap)
            {
                got.push_back (yr[(size_t) i]);
                reference.push_back (direct (right, c.swap && i >= swapEnd ? h2 : h1, i));
            }
        ASSERT_GT (got.size(), 150u);
        EXPECT_LT (qmtest::relativeErrorDb (got, reference), -110.0) << "block " << c.block << ", silence " << c.silence;
    }
}
} // namespace

// The direct taps' wide kernel: each output the 128-tap sum of a double reference, and the very
// float of the same output computed alone, whatever the length of the call and the outputs
// that share its vectors (blocks of 32 and 8 and the single tail).
TEST (PartitionedConvolver, DirectTapsKernelSumsEachOutputAlone)
{
    if (! dsp::directhead::available())
        GTEST_SKIP() << "no AVX2 and FMA here";
    const auto x = noise (300 + 127, 41);
    const auto h = noise (128, 42, 0.01);
    std::vector<float> all (300), alone (1);
    dsp::directhead::runAvx2 (x.data(), h.data(), all.data(), 300);
    for (int length : { 1, 7, 8, 9, 31, 32, 45, 64, 300 })
    {
        std::vector<float> part ((size_t) length);
        const int offset = 300 - length;
        dsp::directhead::runAvx2 (x.data() + offset, h.data(), part.data(), length);
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (part[(size_t) i], all[(size_t) (offset + i)]) << length << " " << i;
    }
    for (int i = 0; i < 300; ++i)
    {
        double reference = 0.0;
        for (int t = 0; t < 128; ++t)
            reference += (double) x[(size_t) (i + t)] * h[(size_t) t];
        ASSERT_NEAR (all[(size_t) i], reference, 1e-5) << i;
        dsp::directhead::runAvx2 (x.data() + i, h.data(), alone.data(), 1);
        ASSERT_EQ (alone[0], all[(size_t) i]) << i;
    }
}
