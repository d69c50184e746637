// The polyphase Kaiser-windowed sinc up/down sampler of the drive and the limiter.

#include "dsp/effects/Oversampler.h"
#include "support/AllocationGuard.h"
#include "support/Measure.h"
#include "dsp/Signals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

using qmtest::sine;
using qmtest::toneAt;

// The parameter of the shape tests. A prototype filter has factor * taps coefficients. flatToHz
// needs to be a multiple of 10 Hz, since the tests measure over 4800 samples at 48 kHz and a tone
// must fill them with whole cycles.
struct Shape
{
    int factor;
    int taps;
    double flatToHz;    // pass band: unity gain within 0.01 dB up to here
    double rejectionDb; // images and aliases at least this far down
};

// Empty on purpose: it only carries the Shape, so each TEST_P below runs once for every shape in
// the instantiation.
class OversamplerShapes : public ::testing::TestWithParam<Shape>
{
};

TEST_P (OversamplerShapes, RoundTripPassesTheBandWithTheStatedDelay)
{
    // Each filter delays by (factor * taps - 1) / 2 oversampled samples and the way down
    // keeps the newest sample of each group of `factor`, so the round trip is a pure delay
    // of taps - 1 base samples in the pass band, with unity gain.
    const auto s = GetParam();
    const double fs = 48000.0;
    dsp::Oversampler os;
    ASSERT_TRUE (os.prepare ({ 48000.0, 64, 1 }, s.factor, s.taps));

    // For 8 x 64 each filter delays by 255.5 oversampled samples, 511 for both. Keeping the newest
    // of each 8 takes 7 off, and 504 / 8 gives 63 base samples. For 4 x 16 it is (63 - 3) / 4 =
    // 15.
    const double expectedDelay = s.taps - 1.0;
    for (double f : { 1000.0, 6000.0, s.flatToHz })
    {
        // Drops the previous tone's history, so every frequency starts from the same state.
        os.clear();
        // Together 6848 samples, exactly 107 blocks of 64. A total that is not a multiple of 64
        // would make the last block run past the end of x and y.
        const int settle = 2048, n = 4800; // 4800 samples hold whole cycles of each tone
        auto x = sine (settle + n, f, fs);
        // wide holds a single block and is overwritten on each pass; only y collects the whole
        // run.
        std::vector<float> wide ((size_t) (64 * s.factor)), y (x.size());
        for (int k = 0; k < settle + n; k += 64)
        {
            const float* in[] = { x.data() + k };
            float* up[] = { wide.data() };
            os.up (in, 1, 64, up);
            const float* w[] = { wide.data() };
            float* out[] = { y.data() + k };
            EXPECT_EQ (os.down (w, 1, 64, out), 1);
        }
        const std::vector<float> tail (y.begin() + settle, y.end());
        const std::vector<float> ref (x.begin() + settle, x.end());
        // Both tones are complex and taken over the same stretch of time, so their ratio holds the
        // gain and the phase shift of the round trip.
        const auto got = toneAt (tail, f, fs), want = toneAt (ref, f, fs);
        EXPECT_NEAR (20.0 * std::log10 (std::abs (got) / std::abs (want)), 0.0, 0.01) << f << " Hz";
        // The phase left after taking the expected delay out, as samples of delay.
        const double w = 2.0 * pi * f / fs;
        // std::arg wraps at half a turn, and 63 samples at 1 kHz are already 8.25 radians, so the
        // expected delay is rotated out before the angle is read. A delay wrong by a whole period
        // of the tone would not show: that is 3.2 samples at 15 kHz but 48 at 1 kHz, which is why
        // low tones are measured too.
        const double residual = std::arg (want / got * std::polar (1.0, -w * expectedDelay)) / w;
        EXPECT_NEAR (residual, 0.0, 0.01) << f << " Hz";
    }
}

TEST_P (OversamplerShapes, ImagesAndAliasesAreRejected)
{
    const auto s = GetParam();
    // The oversampled signal is measured at its own rate. Even at factor 2 that is 96 kHz, so the
    // 43 kHz image and the 30 kHz tone both lie below its Nyquist frequency.
    const double fs = 48000.0, wideFs = fs * s.factor;
    dsp::Oversampler os;
    ASSERT_TRUE (os.prepare ({ 48000.0, 64, 1 }, s.factor, s.taps));
    const int n = 4800, settle = 1024;

    // Upsampling a 5 kHz tone: its first image sits at fs - 5 kHz.
    const auto x = sine (settle + n, 5000.0, fs);
    std::vector<float> wide ((size_t) (settle + n) * (size_t) s.factor);
    const float* in[] = { x.data() };
    float* up[] = { wide.data() };
    os.up (in, 1, settle + n, up);
    // The settling time is counted in base samples, hence the factor when skipping it in the wide
    // buffer.
    const std::vector<float> tail (wide.begin() + settle * s.factor, wide.end());
    const double tone = std::abs (toneAt (tail, 5000.0, wideFs));
    const double image = std::abs (toneAt (tail, fs - 5000.0, wideFs));
    EXPECT_LT (20.0 * std::log10 (image / tone), s.rejectionDb);

    // Downsampling a tone above the band: 30 kHz would fold onto 18 kHz.
    os.clear();
    // Generated directly at the high rate, so down() is tested without up() in front of it.
    const auto high = sine ((settle + n) * s.factor, 30000.0, wideFs);
    std::vector<float> y ((size_t) (settle + n));
    const float* hi[] = { high.data() };
    float* out[] = { y.data() };
    os.down (hi, 1, settle + n, out);
    const std::vector<float> folded (y.begin() + settle, y.end());
    // Unlike the image above, the alias is not divided by the level of the tone that caused it, so
    // the limit applies to its absolute level.
    EXPECT_LT (20.0 * std::log10 (std::abs (toneAt (folded, 18000.0, fs))), s.rejectionDb);
}

INSTANTIATE_TEST_SUITE_P (DriveAndLimiter, OversamplerShapes,
                          // The drive's shapes, then the limiter's short filter with its wider transition.
                          ::testing::Values (Shape { 8, 64, 15000.0, -80.0 }, Shape { 4, 64, 15000.0, -80.0 },
                                             Shape { 2, 64, 15000.0, -80.0 }, Shape { 4, 16, 6000.0, -70.0 }));

// Needs a Python with SciPy. One script prints a line of coefficients per shape, and the second
// loop must walk the shapes in the same order to pair each line with its filter.
TEST (Oversampler, PrototypeMatchesScipysKaiserWindowedDesign)
{
    // Only factor and taps are used here. 3 x 5 adds an odd length, 15, where the other prototypes
    // are all even.
    const Shape shapes[] = { { 8, 64, 0, 0 }, { 4, 64, 0, 0 }, { 2, 64, 0, 0 }, { 4, 16, 0, 0 }, { 3, 5, 0, 0 } };
    std::ostringstream script;
    script << "import scipy.signal as s\n";
    // firwin takes the cutoff relative to the Nyquist frequency of the oversampled rate, so 0.9 /
    // factor is 21.6 kHz at a 48 kHz base rate whatever the factor. scale=True sets the gain at DC
    // to one.
    for (const auto& shape : shapes)
        script << "print(' '.join(repr(float(v)) for v in s.firwin(" << shape.factor * shape.taps << ", "
               << 0.9 / shape.factor << ", window=('kaiser', 9.0), scale=True)))\n";
    const auto output = qmtest::runPython (script.str());
    std::istringstream lines (output);

    for (const auto& shape : shapes)
    {
        std::string line;
        ASSERT_TRUE (std::getline (lines, line));
        const auto reference = qmtest::parseNumbers (line);
        dsp::Oversampler os;
        ASSERT_TRUE (os.prepare ({ 48000.0, 64, 1 }, shape.factor, shape.taps));
        const int n = shape.factor * shape.taps;
        // Must stop the test on a mismatch, because the loop below indexes reference up to n.
        ASSERT_EQ ((int) reference.size(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (os.prototype()[i], reference[(size_t) i], 2e-7) << shape.factor << "x" << shape.taps << " tap " << i;
    }
}

TEST (Oversampler, RefusesShapesOutsideItsRange)
{
    struct Case
    {
        int factor, taps;
        bool ok;
    };
    // Both sides of each bound: factors from 2 to 64 and taps from 4 to 1024 are accepted. plan()
    // and prepare() have to agree on every case.
    const Case cases[] = { { 1, 16, false }, { 2, 16, true }, { 64, 16, true }, { 65, 16, false }, { 4, 3, false }, { 4, 4, true }, { 4, 1024, true }, { 4, 1025, false } };
    for (const auto& c : cases)
    {
        dsp::Oversampler os;
        dsp::Oversampler::Plan plan;
        EXPECT_EQ (dsp::Oversampler::plan (plan, 48000.0, c.factor, 2, c.taps), c.ok) << c.factor << "x" << c.taps;
        EXPECT_EQ (os.prepare ({ 48000.0, 64, 2 }, c.factor, c.taps), c.ok) << c.factor << "x" << c.taps;
        EXPECT_EQ (os.isPrepared(), c.ok);
    }

    // Channel counts are clamped to 1..16, not refused. The 15 taps are padded to 16, yet
    // paddedTotal is 4 * 15 = 60, not 4 * 16 = 64.
    dsp::Oversampler::Plan plan;
    ASSERT_TRUE (dsp::Oversampler::plan (plan, 48000.0, 4, 40, 15));
    EXPECT_EQ (plan.channels, 16);
    EXPECT_EQ (plan.paddedTaps, 16);
    EXPECT_EQ (plan.paddedTotal, 60);
    ASSERT_TRUE (dsp::Oversampler::plan (plan, 48000.0, 4, 0, 16));
    EXPECT_EQ (plan.channels, 1);
}

// The vectors are compared for exact equality, so neither the block split nor the number of
// channels processed together may change even the rounding of a sample.
TEST (Oversampler, ChannelsAreIndependentAndUnevenCallsMatchOneCall)
{
    // The limiter's short filter and the drive's eight phases (two channels at a time on the
    // way up where the processor has AVX2).
    for (const auto& [factor, taps] : { std::pair { 4, 16 }, std::pair { 8, 64 } })
    {
        dsp::Oversampler whole, pieces;
        ASSERT_TRUE (whole.prepare ({ 48000.0, 64, 2 }, factor, taps));
        ASSERT_TRUE (pieces.prepare ({ 48000.0, 64, 2 }, factor, taps));
        const int n = 300;
        // Different pitches and levels, so swapped or mixed channels would show.
        const auto a = sine (n, 700.0, 48000.0), b = sine (n, 3100.0, 48000.0, 0.3);
        const size_t wideN = (size_t) n * (size_t) factor;

        std::vector<float> wa (wideN), wb (wideN), ya ((size_t) n), yb ((size_t) n);
        const float* in[] = { a.data(), b.data() };
        float* up[] = { wa.data(), wb.data() };
        whole.up (in, 2, n, up);
        const float* w[] = { wa.data(), wb.data() };
        float* out[] = { ya.data(), yb.data() };
        whole.down (w, 2, n, out);

        std::vector<float> pa (wideN), pb (wideN), qa ((size_t) n), qb ((size_t) n);
        // Block lengths run 1, 6, 11 and so on up to 41, then 9, 14, 19, 24, 29, and the last is
        // cut from 34 to the 16 samples left. Most are no multiple of a power-of-two vector width,
        // and history must carry over between calls.
        for (int k = 0, step = 1; k < n; k += step, step = step % 37 + 5)
        {
            const int len = std::min (step, n - k);
            const float* pin[] = { a.data() + k, b.data() + k };
            float* pup[] = { pa.data() + k * factor, pb.data() + k * factor };
            pieces.up (pin, 2, len, pup);
            const float* pw[] = { pa.data() + k * factor, pb.data() + k * factor };
            float* pout[] = { qa.data() + k, qb.data() + k };
            pieces.down (pw, 2, len, pout);
        }
        EXPECT_EQ (qa, ya) << factor << "x" << taps;
        EXPECT_EQ (qb, yb) << factor << "x" << taps;

        // Channel 1 alone gives what it gave beside channel 0.
        dsp::Oversampler single;
        ASSERT_TRUE (single.prepare ({ 48000.0, 64, 1 }, factor, taps));
        std::vector<float> sw (wideN), sy ((size_t) n);
        const float* sin1[] = { b.data() };
        float* sup[] = { sw.data() };
        single.up (sin1, 1, n, sup);
        EXPECT_EQ (sw, wb) << factor << "x" << taps;
        const float* sww[] = { sw.data() };
        float* sout[] = { sy.data() };
        single.down (sww, 1, n, sout);
        EXPECT_EQ (sy, yb) << factor << "x" << taps;
    }
}

TEST (OversamplerRealTime, UpAndDownNeitherAllocateNorLock)
{
    dsp::Oversampler os;
    ASSERT_TRUE (os.prepare ({ 48000.0, 64, 2 }, 8, 64));
    // Everything that allocates is built before the guard; 512 is 64 samples times the factor 8.
    std::vector<float> x (64, 0.25f), wa (512), wb (512), y (64);
    const float* in[] = { x.data(), x.data() };
    float* up[] = { wa.data(), wb.data() };
    // Two channels go up but only the first comes down, so down() also runs with fewer channels
    // than were prepared.
    const float* w[] = { wa.data() };
    float* out[] = { y.data() };

    qmtest::AllocationGuard guard;
    for (int i = 0; i < 100; ++i)
    {
        os.up (in, 2, 64, up);
        os.down (w, 1, 64, out);
    }
    // Still under the guard, so clear() is held to the same rule as up() and down().
    os.clear();
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.frees(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}
} // namespace
