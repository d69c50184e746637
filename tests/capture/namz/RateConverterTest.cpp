/*
 * These tests check a streaming sample-rate converter through its public calls: setup chooses
 * rates and capacity, push adds input, and pull returns as much output as the held input allows.
 * They cover the filter table against an independent calculation, the delay of 32 input samples,
 * the quality of a round trip, and independence from block sizes. Further tests cover what happens
 * when more is pushed than fits and that the streaming calls neither allocate nor lock. Many
 * expected counts follow from two facts: the buffer starts with 64 silent samples, and an output
 * at position p uses the samples from p - 31 to p + 32.
 */
#include "capture/namz/ModelTraits.h"
#include "capture/namz/RateConverter.h"
#include "support/AllocationGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace
{
using namz::RateConverter;
using testing::FloatEq;
using testing::Pointwise;

constexpr double kPi = 3.14159265358979323846;

// Gives every sample its own value, so a wrong output directly shows which input sample was read.
// With the default start, input index i holds i + 1.
std::vector<float> ramp (int n, float start = 1.0f)
{
    std::vector<float> v (static_cast<std::size_t> (n));
    std::iota (v.begin(), v.end(), start);
    return v;
}

/** Pushes the input in the given chunk sizes (cycled), pulling everything after each push. */
std::vector<float> convert (RateConverter& converter, const std::vector<float>& input, const std::vector<int>& chunks)
{
    std::vector<float> output, scratch (4096);
    std::size_t done = 0;
    for (std::size_t i = 0; done < input.size(); ++i)
    {
        const int n = std::min<int> (chunks[i % chunks.size()], static_cast<int> (input.size() - done));
        converter.push (input.data() + done, n);
        done += static_cast<std::size_t> (n);
        // Pulls until nothing is left, so that unread output does not pile up in the buffer and
        // push later input out of it.
        for (int got; (got = converter.pull (scratch.data(), static_cast<int> (scratch.size()))) > 0;)
            output.insert (output.end(), scratch.begin(), scratch.begin() + got);
    }
    return output;
}

// The step is the number of input samples per output sample, from / to: 44100 / 48000 = 0.91875.
// Rates that are zero, negative, NaN or infinite fall back to passthrough with step 1 and still
// leave the converter ready.
TEST (NamzRateConverter, SetupFiguresAndInvalidRates)
{
    struct Row
    {
        double from, to;
        double step;
        bool passthrough;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Row rows[] {
        { 44100, 48000, 0.91875, false },
        { 48000, 44100, 48000.0 / 44100.0, false },
        { 48000, 48000, 1.0, true },
        { 96000, 48000, 2.0, false },
        { 0, 48000, 1.0, true },
        { -44100, 48000, 1.0, true },
        { 44100, nan, 1.0, true },
        { inf, 48000, 1.0, true },
        { 2e9, 1, 1.0, false }, // a ratio beyond 10^6 steps by 1 but keeps its (odd) filter
        { 1, 2e9, 1.0, false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.from << " Hz to " << row.to << " Hz");
        RateConverter converter;
        converter.setup (row.from, row.to, 100);
        EXPECT_TRUE (converter.isReady());
        EXPECT_DOUBLE_EQ (converter.step(), row.step);
        EXPECT_EQ (converter.isPassthrough(), row.passthrough);
        // The table has 513 rows, one for each fractional position from 0/512 to 512/512, with 64
        // coefficients each. Passthrough needs none.
        EXPECT_EQ (converter.coefficients().size(), row.passthrough ? 0u : 513u * 64u);
        // The buffer holds the requested capacity plus 72, here 100 + 72, in passthrough as well.
        // Right after setup, 64 silent samples are already in it as history for the filter.
        EXPECT_EQ (converter.bufferLength(), 172);
        EXPECT_EQ (converter.bufferedSamples(), 64);
    }

    // A negative capacity counts as zero, which leaves the 72 additional samples.
    RateConverter negative;
    negative.setup (44100, 48000, -5);
    EXPECT_EQ (negative.bufferLength(), 72);

    // Passthrough releases the table that an earlier setup built.
    RateConverter again;
    again.setup (44100, 48000, 16);
    again.setup (48000, 48000, 16);
    EXPECT_EQ (again.coefficients().capacity(), 0u);
}

TEST (NamzRateConverter, CoefficientsAreKaiserWindowedSincRowsOfUnitSum)
{
    // Reference design in double precision with the standard library's Bessel function.
    for (const auto& [from, to] : { std::pair { 44100.0, 48000.0 }, std::pair { 48000.0, 44100.0 }, std::pair { 48000.0, 96000.0 } })
    {
        SCOPED_TRACE (testing::Message() << from << " Hz to " << to << " Hz");
        RateConverter converter;
        converter.setup (from, to, 16);
        const auto& table = converter.coefficients();
        ASSERT_EQ (table.size(), 513u * 64u);

        // When the output rate is lower, the cutoff falls with it to keep out tones the new rate
        // cannot carry: 0.99 * 44100 / 48000 is about 0.91. When the rate rises, it stays at 0.99
        // of the input band.
        const double cutoff = 0.99 * std::min (to / from, 1.0);
        double worst = 0.0;
        for (int row = 0; row <= 512; ++row)
        {
            double k[64], sum = 0.0;
            for (int j = 0; j < 64; ++j)
            {
                // Distance of tap j from the output position, in input samples. Row 0 runs from
                // -31 to 32 and row 512 from -32 to 31, so the last row is the first one moved by
                // a whole sample.
                const double x = (j - 31) - row / 512.0;
                // The quotient is 0/0 at x = 0; its limit there is the cutoff.
                const double sinc = x == 0.0 ? cutoff : std::sin (kPi * cutoff * x) / (kPi * x);
                const double r = x / 32.0;
                // The Kaiser window reaches 32 samples to either side and is cut to zero at its
                // ends, which tap 63 of row 0 and tap 0 of row 512 hit exactly.
                k[j] = std::abs (r) >= 1.0 ? 0.0 : sinc * std::cyl_bessel_i (0.0, 8.6 * std::sqrt (1.0 - r * r)) / std::cyl_bessel_i (0.0, 8.6);
                sum += k[j];
            }
            double rowSum = 0.0;
            for (int j = 0; j < 64; ++j)
            {
                const float got = table[static_cast<std::size_t> (row * 64 + j)];
                // Within one float step of the reference coefficient.
                const double reference = k[j] / sum;
                // The small constant keeps the division defined where the reference is zero, and
                // in effect demands a zero from the table there too.
                worst = std::max (worst, std::abs (got - reference) / (std::abs (reference) * 0x1p-23 + 1e-30));
                rowSum += got;
            }
            EXPECT_NEAR (rowSum, 1.0, 1e-6) << "row " << row;
        }
        EXPECT_LE (worst, 1.0);
    }
}

TEST (NamzRateConverter, EqualRatesDelayBy32Samples)
{
    RateConverter converter;
    converter.setup (48000, 48000, 2 * 64 + 16);
    const auto input = ramp (1000);
    const auto output = convert (converter, input, { 64 });
    // Reading starts at index 32 of a buffer with 64 silent samples, so 32 of them come out before
    // the first input sample. At the end, the last 32 inputs are still held back as look-ahead,
    // which makes the output exactly as long as the input.
    std::vector<float> expected (32, 0.0f);
    expected.insert (expected.end(), input.begin(), input.end() - 32);
    EXPECT_THAT (output, Pointwise (FloatEq(), expected));
}

TEST (NamzRateConverter, OutputStartsWithTheFirstPushedSample)
{
    struct Row
    {
        double from, to;
        int outputs;
    };
    // Reading starts at position 32 and needs the sample at index 64, which is the first one
    // pushed. From 44100 to 48000 the second position is 32.92 and still uses the same samples, so
    // two outputs are ready; the third, at 33.84, needs index 65. The other steps are 1 or more
    // and already move past it after one output.
    const Row rows[] { { 48000, 48000, 1 }, { 96000, 48000, 1 }, { 48000, 44100, 1 }, { 44100, 48000, 2 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.from << " Hz to " << row.to << " Hz");
        RateConverter converter;
        converter.setup (row.from, row.to, 16);
        float out[8];
        EXPECT_EQ (converter.pull (out, 8), 0);
        const float one = 1.0f;
        converter.push (&one, 1);
        EXPECT_EQ (converter.pull (out, 8), row.outputs);
        EXPECT_EQ (converter.pull (out, 8), 0);
    }
}

TEST (NamzRateConverter, AConstantStaysConstant)
{
    for (const auto& [from, to] : { std::pair { 44100.0, 48000.0 }, std::pair { 48000.0, 44100.0 }, std::pair { 48000.0, 96000.0 },
                                    std::pair { 192000.0, 48000.0 }, std::pair { 47999.5, 48000.0 } })
    {
        SCOPED_TRACE (testing::Message() << from << " Hz to " << to << " Hz");
        RateConverter converter;
        converter.setup (from, to, 2 * 512 + 16);
        const auto output = convert (converter, std::vector<float> (20000, 0.75f), { 512 });
        // Makes sure that the loop below has something to check. The largest reduction, 192000 to
        // 48000, still yields about 5000 samples.
        ASSERT_GT (output.size(), 1000u);
        // The first outputs still see the silent history; 64 input samples later they see only the constant.
        const auto settled = static_cast<std::size_t> (std::ceil (96.0 * to / from));
        float worst = 0.0f;
        for (std::size_t i = settled; i < output.size(); ++i)
            worst = std::max (worst, std::abs (output[i] - 0.75f));
        EXPECT_LT (worst, 2e-6f);
    }
}

/** The residual of y against a sine of frequency f delayed by delay samples, in dB of the
    sine's power, over [first, last). */
double residualDb (const std::vector<float>& y, double f, double rate, double delay, std::size_t first, std::size_t last)
{
    double error = 0.0, signal = 0.0;
    for (std::size_t n = first; n < last; ++n)
    {
        const double expected = 0.5 * std::sin (2.0 * kPi * f * (static_cast<double> (n) - delay) / rate);
        error += (y[n] - expected) * (y[n] - expected);
        signal += expected * expected;
    }
    return 10.0 * std::log10 (error / signal);
}

// Goes from the host rate to the model rate and back, as a model running at its own rate needs.
// The result must be the input, delayed by the amount that rateMatch reports.
TEST (NamzRateConverter, SineRoundTripEqualsTheDelayedInput)
{
    struct Row
    {
        double hostRate;
        double toneHz;
    };
    const Row rows[] { { 44100, 1000 }, { 96000, 1000 }, { 44100, 10000 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.hostRate << " Hz, " << row.toneHz << " Hz tone");
        const double modelRate = 48000;
        const int block = 256;
        RateConverter up, down;
        up.setup (row.hostRate, modelRate, 2 * block + 16);
        // The second converter receives what the first one produced from a block, and that can be
        // more than the block itself: 256 samples at 44100 Hz become about 279 at 48000 Hz. Its
        // capacity allows for twice the block and a little more.
        down.setup (modelRate, row.hostRate, 2 * (block * 2 + 16) + 16);

        const int length = static_cast<int> (row.hostRate);
        std::vector<float> input (static_cast<std::size_t> (length));
        for (int n = 0; n < length; ++n)
            input[static_cast<std::size_t> (n)] = static_cast<float> (0.5 * std::sin (2.0 * kPi * row.toneHz * n / row.hostRate));

        std::vector<float> output, middle (4096), back (4096);
        for (int start = 0; start < length; start += block)
        {
            up.push (input.data() + start, std::min (block, length - start));
            const int m = up.pull (middle.data(), static_cast<int> (middle.size()));
            down.push (middle.data(), m);
            const int k = down.pull (back.data(), static_cast<int> (back.size()));
            output.insert (output.end(), back.begin(), back.begin() + k);
        }

        // 32 samples in each converter, at the rate each one reads.
        const double delay = 32.0 + 32.0 * row.hostRate / modelRate;
        EXPECT_EQ (namz::rateMatch (row.hostRate, modelRate).conversionLatency, std::lround (delay));
        ASSERT_GT (output.size(), static_cast<std::size_t> (length) - 400);
        // The first 400 outputs are left out because they still contain the silent history of both
        // converters.
        EXPECT_LT (residualDb (output, row.toneHz, row.hostRate, delay, 400, output.size()), -80.0);
        // Off by one sample the residual is far above that.
        EXPECT_GT (residualDb (output, row.toneHz, row.hostRate, delay + 1.0, 400, output.size()), -40.0);
    }
}

// A host may deliver blocks of any size, so the output must depend on the stream alone. Pointwise
// also compares the lengths, so lost or additional samples at a chunk border fail as well.
TEST (NamzRateConverter, ChunkingDoesNotChangeTheOutput)
{
    std::vector<float> input (5000);
    for (std::size_t n = 0; n < input.size(); ++n)
        input[n] = static_cast<float> (std::sin (0.05 * static_cast<double> (n)) + 0.3 * std::cos (0.71 * static_cast<double> (n)));

    for (const auto& [from, to] : { std::pair { 44100.0, 48000.0 }, std::pair { 48000.0, 44100.0 }, std::pair { 48000.0, 48000.0 } })
    {
        SCOPED_TRACE (testing::Message() << from << " Hz to " << to << " Hz");
        RateConverter whole;
        whole.setup (from, to, 2 * 512 + 16);
        const auto reference = convert (whole, input, { 512 });

        for (const auto& chunks : { std::vector<int> { 1 }, std::vector<int> { 7, 130, 1, 512, 64 }, std::vector<int> { 333 } })
        {
            RateConverter converter;
            converter.setup (from, to, 2 * 512 + 16);
            const auto output = convert (converter, input, chunks);
            EXPECT_THAT (output, Pointwise (FloatEq(), reference));
        }

        // Reset and a second setup both start the stream afresh over silence.
        RateConverter used;
        used.setup (from, to, 2 * 512 + 16);
        // Fills the history with a loud constant and leaves the read position at some fraction, so
        // that anything reset failed to clear would show in the comparison.
        convert (used, std::vector<float> (777, 0.9f), { 100 });
        used.reset();
        EXPECT_THAT (convert (used, input, { 512 }), Pointwise (FloatEq(), reference));

        RateConverter reused;
        // Starts at other rates, so that the second setup has to replace the filter table and the
        // step as well as the history.
        reused.setup (96000, 48000, 2 * 512 + 16);
        convert (reused, std::vector<float> (777, 0.9f), { 100 });
        reused.setup (from, to, 2 * 512 + 16);
        EXPECT_THAT (convert (reused, input, { 512 }), Pointwise (FloatEq(), reference));
    }
}

TEST (NamzRateConverter, OverfullBuffersKeepTheNewestSamples)
{
    // Larger than the whole buffer (capacity + 72 = 100): the newest 100 are kept and
    // reading restarts at index 31.
    RateConverter converter;
    converter.setup (48000, 48000, 28);
    const auto input = ramp (250);
    converter.push (input.data(), 250);
    std::vector<float> out (200);
    const int got = converter.pull (out.data(), 200);
    // The buffer now holds input samples 150 to 249. Positions 31 to 67 have all the samples they
    // need, since 67 + 32 = 99 is the last index held, which makes 37 outputs. The first is input
    // sample 150 + 31.
    ASSERT_EQ (got, 100 - 32 - 31);
    for (int i = 0; i < got; ++i)
        EXPECT_EQ (out[static_cast<std::size_t> (i)], input[static_cast<std::size_t> (150 + 31 + i)]);

    // Filling a buffer without pulling drops its oldest samples but never reads before the
    // filter's history.
    RateConverter full;
    full.setup (48000, 48000, 28);
    const auto first = ramp (30);
    full.push (first.data(), 30);      // 94 held
    // The ramp continues at 31, so both pushes together form one unbroken run from 1 to 70 and a
    // gap would be visible in the output.
    const auto second = ramp (40, 31); // 134 would be held: 34 oldest dropped
    full.push (second.data(), 40);
    EXPECT_EQ (full.bufferedSamples(), 100);
    const int more = full.pull (out.data(), 200);
    ASSERT_EQ (more, 100 - 32 - 31);
    // Position 32 - 34 is raised to 31: buffer index 31 now holds input sample 31 + 34 - 64 = 1.
    for (int i = 0; i < more; ++i)
        EXPECT_EQ (out[static_cast<std::size_t> (i)], static_cast<float> (2 + i));
}

TEST (NamzRateConverterRealTime, PushPullAndResetNeitherAllocateNorLock)
{
    for (const auto& [from, to] : { std::pair { 44100.0, 48000.0 }, std::pair { 48000.0, 44100.0 }, std::pair { 48000.0, 48000.0 } })
    {
        RateConverter converter;
        // Everything that needs memory is done before the guard starts: the filter table, the
        // buffer and the vectors of the test.
        converter.setup (from, to, 2 * 512 + 16);
        std::vector<float> input (5000, 0.25f), output (2048);
        std::size_t produced = 0;
        {
            qmtest::AllocationGuard guard;
            for (int block = 0; block < 50; ++block)
            {
                // The capacity of 1040 gives a buffer of 1112 samples, so a push of 5000 takes the
                // path that discards old input. That path must be as free of allocations as the
                // usual one.
                converter.push (input.data(), block % 5 == 4 ? 5000 : 512); // some pushes overfill
                produced += static_cast<std::size_t> (converter.pull (output.data(), 700));
                if (block == 25)
                    converter.reset();
            }
            // Empty calls must be accepted too, a push with a null pointer and no samples
            // included.
            converter.push (nullptr, 0);
            converter.pull (output.data(), 0);
            EXPECT_EQ (guard.allocations(), 0u);
            EXPECT_EQ (guard.frees(), 0u);
            EXPECT_EQ (guard.locks(), 0u);
        }
        // Without any output the checks above would say little about pull.
        EXPECT_GT (produced, 0u);
    }
}
} // namespace
