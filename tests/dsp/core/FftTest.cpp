/*
 * Compares the single-precision transform and its double-precision counterpart with slow or
 * external references: a direct DFT sum, NumPy, a direct circular convolution and plain
 * multiply-add loops. Noise goes in, and the results are judged either within a tolerance that
 * grows with the length or, where two paths must agree, bit for bit. Scaling differs by call: the
 * complex transforms and the forward/inverse pair leave a factor of n in a round trip, while the
 * packed real pair removes it. The real-time tests build their plans and buffers first and count
 * allocations and locks only around the calls under test. The last test plans on several threads
 * while another one transforms.
 */
#include "dsp/core/AlignedBuffer.h"
#include "dsp/core/Fft.h"
#include "dsp/core/FftDouble.h"

#include "support/AllocationGuard.h"
#include "support/Measure.h"
#include "dsp/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
using cd = std::complex<double>;
using qmtest::noise;

// Plain O(n^2) DFT in double, the reference for every transform here.
std::vector<cd> naiveDft (const std::vector<cd>& x, bool inverse)
{
    const size_t n = x.size();
    std::vector<cd> y (n), w (n);
    // The direction changes only the sign of the exponent. There is no division by n, so a forward
    // pass followed by an inverse one would give n times the input.
    for (size_t i = 0; i < n; ++i)
        w[i] = std::polar (1.0, (inverse ? 2.0 : -2.0) * M_PI * (double) i / (double) n);
    for (size_t k = 0; k < n; ++k)
    {
        cd sum = 0.0;
        // The roots repeat with period n, so the table index is taken modulo n: for n = 8, j = 3,
        // k = 5 the product 15 picks w[7].
        for (size_t j = 0; j < n; ++j)
            sum += x[j] * w[(j * k) % n];
        y[k] = sum;
    }
    return y;
}

// The error bound of a float FFT grows like log2(n) ulps of the spectrum's scale.
double tolerance (int n, double scale) { return 2e-7 * std::log2 ((double) n + 1) * scale + 1e-6; }

TEST (Fft, ComplexTransformMatchesNaiveDft)
{
    for (int n : { 2, 4, 8, 16, 64, 256, 1024, 2048 })
    {
        dsp::Fft fft (n);
        // Stops here on a mismatch, because transform ignores a length other than the planned one
        // and the bins below would then be compared with untouched input.
        ASSERT_EQ (fft.size(), n);
        for (bool inverse : { false, true })
        {
            const auto re = noise (n, 1u + (unsigned) n), im = noise (n, 7u + (unsigned) n);
            std::vector<cd> x ((size_t) n);
            std::vector<float> data (2 * (size_t) n + 1); // +1: also run through an unaligned pointer
            // The forward run starts at the first float and the inverse run one float later; its
            // last write, p[2n - 1], then lands on the extra element at index 2n.
            float* p = data.data() + (inverse ? 1 : 0);
            for (int i = 0; i < n; ++i)
            {
                // The reference needs its own copy of the samples, since the transform overwrites
                // p with the result.
                x[(size_t) i] = { re[(size_t) i], im[(size_t) i] };
                p[2 * i] = re[(size_t) i];
                p[2 * i + 1] = im[(size_t) i];
            }
            fft.transform (p, n, inverse);
            const auto y = naiveDft (x, inverse);
            // A bin sums n samples, so for independent noise its size grows like sqrt(n). For n =
            // 1024 the scale is 32 and the tolerance about 6.5e-5.
            const double tol = tolerance (n, std::sqrt ((double) n));
            for (int k = 0; k < n; ++k)
            {
                ASSERT_NEAR (p[2 * k], y[(size_t) k].real(), tol) << n << " bin " << k << (inverse ? " inverse" : "");
                ASSERT_NEAR (p[2 * k + 1], y[(size_t) k].imag(), tol) << n << " bin " << k << (inverse ? " inverse" : "");
            }
        }
    }
}

TEST (Fft, PackedRealLayoutAndRoundTrip)
{
    for (int n : { 2, 4, 32, 512, 4096 })
    {
        dsp::Fft fft (n);
        const auto x = noise (n, 99u + (unsigned) n);
        std::vector<cd> xc (x.begin(), x.end());
        const auto y = naiveDft (xc, false);
        std::vector<float> packed ((size_t) n), back ((size_t) n);
        fft.forwardReal (x.data(), packed.data());
        const double tol = tolerance (n, std::sqrt ((double) n));
        // Bins 0 and n/2 of a real signal have no imaginary part, so they share the first two
        // floats and the whole spectrum fits in n. For n = 4 the layout is Y0, Y2, Re Y1, Im Y1;
        // for n = 2 the loop below has nothing to check.
        EXPECT_NEAR (packed[0], y[0].real(), tol) << n;
        EXPECT_NEAR (packed[1], y[(size_t) n / 2].real(), tol) << n;
        for (int k = 1; k < n / 2; ++k)
        {
            ASSERT_NEAR (packed[2 * (size_t) k], y[(size_t) k].real(), tol) << n << " bin " << k;
            ASSERT_NEAR (packed[2 * (size_t) k + 1], y[(size_t) k].imag(), tol) << n << " bin " << k;
        }
        // This inverse includes the division by n: the samples come back at their original size.
        fft.inverseReal (packed.data(), back.data());
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (back[(size_t) i], x[(size_t) i], 1e-6) << n << " sample " << i;
    }
}

TEST (Fft, PackedLayoutMatchesNumpy)
{
    const int n = 1024;
    const auto x = noise (n, 5);
    std::ostringstream py;
    // Nine significant digits are enough to carry a float through text unchanged.
    py.precision (9);
    py << "import numpy as np\nx=np.array([";
    for (float v : x)
        py << v << ",";
    // rfft returns 513 bins for 1024 samples. The first and last give one real value each and the
    // 511 between them give two, which makes 1024 floats in the packed order.
    py << "],dtype=np.float64)\nX=np.fft.rfft(x)\n"
          "p=np.empty(len(x))\np[0]=X[0].real\np[1]=X[-1].real\np[2::2]=X[1:-1].real\np[3::2]=X[1:-1].imag\n"
          "print(' '.join('%.9g'%v for v in p))\n";
    const auto reference = qmtest::parseNumbers (qmtest::runPython (py.str()));
    // A Python run that printed too little must end the test before the reference is indexed.
    ASSERT_EQ ((int) reference.size(), n);
    dsp::Fft fft (n);
    std::vector<float> packed ((size_t) n);
    fft.forwardReal (x.data(), packed.data());
    // The scale 32 is sqrt(1024), as in the tests above.
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (packed[(size_t) i], reference[(size_t) i], tolerance (n, 32.0)) << i;
}

// The fast spectra multiply bin by bin: their product is a circular convolution.
TEST (Fft, SpectrumProductIsCircularConvolution)
{
    for (int n : { 32, 256, 4096 })
    {
        dsp::Fft fft (n, dsp::Fft::real);
        const auto a = noise (n, 11), b = noise (n, 12);
        // The spectrum's length comes from the transform, not from n. The accumulator must start
        // at zero because the multiply adds to what is there.
        dsp::AlignedFloats sa ((size_t) fft.spectrumFloats()), sb (sa.size()), acc (sa.size(), 0.0f);
        fft.forward (a.data(), sa.data());
        fft.forward (b.data(), sb.data());
        dsp::Fft::multiplyAccumulate (sa.data(), sb.data(), acc.data(), fft.spectrumFloats());
        dsp::Fft::multiplyAccumulate (sa.data(), sb.data(), acc.data(), fft.spectrumFloats()); // twice: accumulates
        const auto accCopy = acc;
        std::vector<float> out ((size_t) n + 1);
        fft.inverse (acc.data(), out.data() + 1); // unaligned destination
        EXPECT_EQ (acc, accCopy);                 // the spectrum is kept
        // The direct sum costs n products per output, so only each seventh output is checked: 586
        // of them for n = 4096.
        for (int i = 0; i < n; i += 7)
        {
            double sum = 0.0;
            // Adding n before the modulo keeps the index from going negative: with n = 32, i = 0
            // and j = 5 it is 27. The expected factor 2n below is n from the unscaled inverse
            // times the two accumulations.
            for (int j = 0; j < n; ++j)
                sum += (double) a[(size_t) j] * b[(size_t) ((i - j + n) % n)];
            ASSERT_NEAR (out[(size_t) i + 1], 2.0 * n * sum, 2e-5 * n * std::sqrt ((double) n)) << n << " " << i;
        }
        // forward then inverse gives n times the input.
        fft.forward (a.data(), sa.data());
        // The output starts at index 0 this time, so the comparison below has no offset of one.
        fft.inverse (sa.data(), out.data());
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (out[(size_t) i], n * a[(size_t) i], 1e-5 * n) << i;
    }
}

// Spectra of many pairs summed in one call: every bin holds the very float a plain loop gets
// adding the pairs' products one pair after the other, for every length the vector paths and
// their tails meet, at any alignment. The inverse that may overwrite its spectrum gives the
// bits of the one that keeps it.
TEST (Fft, ManyPairsAccumulateAsOnePairAfterAnother)
{
    struct Case
    {
        // Floats counts interleaved real and imaginary parts, so it is even: 66 floats are 33
        // bins. Offset is the number of floats skipped at the front of each input to shift its
        // alignment.
        int floats, pairs, offset;
    };
    for (const Case c : { Case { 2, 1, 0 }, Case { 6, 3, 1 }, Case { 10, 2, 0 }, Case { 66, 16, 0 }, Case { 66, 17, 3 },
                          Case { 4098, 5, 0 }, Case { 4098, 11, 2 } })
    {
        SCOPED_TRACE (testing::Message() << c.floats << " floats, " << c.pairs << " pairs");
        std::vector<std::vector<float>> a, b;
        std::vector<const float*> pa, pb;
        for (int j = 0; j < c.pairs; ++j)
        {
            // Each signal is longer by the offset, so that c.floats values remain readable behind
            // the shifted pointer.
            a.push_back (noise (c.floats + c.offset, 100u + (unsigned) j));
            b.push_back (noise (c.floats + c.offset, 200u + (unsigned) j));
        }
        for (int j = 0; j < c.pairs; ++j)
        {
            pa.push_back (a[(size_t) j].data() + c.offset);
            pb.push_back (b[(size_t) j].data() + c.offset);
        }
        // A start other than zero exposes a routine that overwrites the accumulator instead of
        // adding to it.
        const auto start = noise (c.floats, 7);
        auto expected = start;
        // Pairs form the outer loop because float addition depends on its order: another order
        // could round differently and fail the exact comparisons below.
        for (int j = 0; j < c.pairs; ++j)
            for (int i = 0; i + 1 < c.floats; i += 2)
            {
                const float ar = pa[(size_t) j][i], ai = pa[(size_t) j][i + 1], br = pb[(size_t) j][i], bi = pb[(size_t) j][i + 1];
                expected[(size_t) i] += ar * br - ai * bi;
                expected[(size_t) i + 1] += ar * bi + ai * br;
            }
        auto many = start;
        dsp::Fft::multiplyAccumulate (pa.data(), pb.data(), c.pairs, many.data(), c.floats);
        EXPECT_EQ (many, expected);
        auto single = start;
        for (int j = 0; j < c.pairs; ++j)
            dsp::Fft::multiplyAccumulate (pa[(size_t) j], pb[(size_t) j], single.data(), c.floats);
        EXPECT_EQ (single, expected);
    }
    for (int n : { 256, 4096 })
    {
        dsp::Fft fft (n, dsp::Fft::real);
        const auto x = noise (n, 5);
        dsp::AlignedFloats spectrum ((size_t) fft.spectrumFloats()), kept ((size_t) n), overwritten ((size_t) n);
        fft.forward (x.data(), spectrum.data());
        fft.inverse (spectrum.data(), kept.data());
        // The overwriting inverse may destroy its input, and the spectrum is needed again for the
        // unaligned run below.
        auto scratch = spectrum;
        fft.inverseOverwriting (scratch.data(), overwritten.data());
        EXPECT_EQ (overwritten, kept) << n;
        std::vector<float> unaligned ((size_t) fft.spectrumFloats() + 1), out ((size_t) n + 1);
        std::copy (spectrum.begin(), spectrum.end(), unaligned.begin() + 1);
        fft.inverseOverwriting (unaligned.data() + 1, out.data() + 1);
        EXPECT_TRUE (std::equal (kept.begin(), kept.end(), out.begin() + 1)) << n;
    }
}

TEST (Fft, RefusesBadSizesAndDoesNothingUnprepared)
{
    // Being a power of two is not enough: 1 is refused as too short and 1 << 27 as too long.
    for (int n : { -4, 0, 1, 3, 12, 1000, (1 << 26) + 1, 1 << 27 })
    {
        dsp::Fft fft;
        EXPECT_FALSE (fft.prepare (n)) << n;
        EXPECT_EQ (fft.size(), 0);
    }
    dsp::Fft empty;
    // The fills differ so that a copy from x to y would show. A real four-point run on x would
    // show too: its bins would become 4 + 4i, 0, 0, 0.
    std::vector<float> x (8, 1.0f), y (8, 5.0f);
    empty.forwardReal (x.data(), y.data());
    empty.transform (x.data(), 4, false);
    EXPECT_EQ (y, std::vector<float> (8, 5.0f));
    EXPECT_EQ (x, std::vector<float> (8, 1.0f));
    // A length other than the planned one is ignored rather than overrun.
    dsp::Fft four (4);
    // The eight floats hold four complex values, while a transform of length 8 would touch sixteen
    // floats.
    four.transform (x.data(), 8, false);
    EXPECT_EQ (x, std::vector<float> (8, 1.0f));
    // Moving hands the plans over.
    dsp::Fft moved = std::move (four);
    EXPECT_EQ (moved.size(), 4);
    // The source is left reporting size 0, the same as after a refused prepare.
    EXPECT_EQ (four.size(), 0);
}

TEST (FftRealTime, TransformsNeitherAllocateNorLock)
{
    dsp::Fft fft (2048);
    // One sample longer than a frame, so the unaligned forward transform below stays inside it.
    const auto x = noise (2049, 3);
    dsp::AlignedFloats spectrum ((size_t) fft.spectrumFloats()), acc (spectrum.size()), out (2048);
    // The unaligned transform below covers 4096 floats from index 1, so it ends at index 4096,
    // inside the 4100.
    std::vector<float> unaligned (4100), packed (2048);
    // Buffers and plans exist by now; whatever is counted from here on comes from the calls below.
    qmtest::AllocationGuard guard;
    fft.forward (x.data(), spectrum.data());
    fft.forward (x.data() + 1, spectrum.data());
    dsp::Fft::multiplyAccumulate (spectrum.data(), spectrum.data(), acc.data(), fft.spectrumFloats());
    const float* pairs[] = { spectrum.data(), spectrum.data() };
    dsp::Fft::multiplyAccumulate (pairs, pairs, 2, acc.data(), fft.spectrumFloats());
    // The inverses that keep the spectrum run before those that may overwrite it. Only the counts
    // matter here, not the values.
    fft.inverse (acc.data(), out.data());
    fft.inverse (acc.data(), unaligned.data() + 1);
    fft.inverseOverwriting (acc.data(), out.data());
    fft.inverseOverwriting (acc.data(), unaligned.data() + 1);
    fft.forwardReal (x.data(), packed.data());
    fft.inverseReal (packed.data(), unaligned.data() + 3);
    fft.transform (unaligned.data() + 1, 2048, false);
    fft.transform (fft.buffer(), 2048, true);
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.frees(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}

TEST (FftRealTime, DoubleTransformsMatchANaiveDftWithoutAllocating)
{
    // Every power of two the poly tuner uses, and larger: some sizes of an in-place FFTW plan
    // take scratch memory when they run, which the audio and timer paths may not.
    for (int n = 2; n <= 16384; n *= 2)
    {
        dsp::FftDouble fft (n);
        std::vector<std::complex<double>> data ((size_t) n);
        for (int i = 0; i < n; ++i)
            data[(size_t) i] = { std::sin (0.37 * i) + 0.1 * i / n, std::cos (1.3 * i) };
        // The transform works in place, so the sums below need the input kept apart.
        const auto input = data;
        {
            // The inner scope ends the guard before the reference sums and their checks.
            qmtest::AllocationGuard guard;
            fft.transform (data.data(), n, false);
            EXPECT_EQ (guard.allocations(), 0u) << n;
            EXPECT_EQ (guard.locks(), 0u) << n;
        }
        // Four bins keep the direct sum affordable: 0, 1, 5461 and 16383 for n = 16384. For n = 2
        // they collapse to bins 0 and 1, each checked twice.
        for (int k : { 0, 1, n / 3, n - 1 })
        {
            std::complex<double> expected;
            for (int i = 0; i < n; ++i)
                expected += input[(size_t) i] * std::polar (1.0, -2.0 * 3.141592653589793 * k * i / n);
            EXPECT_NEAR (std::abs (data[(size_t) k] - expected), 0.0, 1e-9 * n) << n << " bin " << k;
        }
        // The inverse is unscaled, hence the division by n. Element 1 exists even for n = 2.
        fft.transform (data.data(), n, true);
        EXPECT_NEAR (std::abs (data[1] / (double) n - input[1]), 0.0, 1e-12) << n;
    }
}

// Plans are made on several threads at once while another thread transforms: the planner's
// shared state must be guarded (ThreadSanitizer reports any race).
TEST (FftConcurrency, PlanningOnManyThreadsWhileTransforming)
{
    dsp::Fft running (1024);
    const auto x = noise (1024, 4);
    std::vector<float> reference (1024), packed (1024);
    // The reference is taken before any other thread starts, so planning cannot have disturbed it.
    running.forwardReal (x.data(), reference.data());
    std::atomic<bool> stop { false };
    std::thread player ([&] {
        std::vector<float> p (1024);
        while (! stop.load())
        {
            running.forwardReal (x.data(), p.data());
            // The same plan and input must repeat their bits exactly. A failed assertion returns
            // from this lambda only, so the thread ends and can still be joined.
            ASSERT_EQ (p, reference);
        }
    });
    std::vector<std::thread> planners;
    // The thread number is captured by value, because the loop variable moves on while the thread
    // runs.
    for (int t = 0; t < 4; ++t)
        planners.emplace_back ([t] {
            for (int i = 0; i < 8; ++i)
            {
                // Sizes cycle from 64 to 2048, shifted by one step per thread: thread 1 plans 2048
                // at i = 4 and 64 again at i = 5. The threads thus ask for different sizes at the
                // same step and for equal ones at other times.
                dsp::Fft f (64 << ((t + i) % 6));
                EXPECT_GT (f.size(), 0);
            }
        });
    for (auto& t : planners)
        t.join();
    // Set only after the planners have been joined, so the player is not told to stop while plans
    // are still being made. It must be joined in turn, since destroying a joinable std::thread
    // terminates the program.
    stop = true;
    player.join();
}
} // namespace
