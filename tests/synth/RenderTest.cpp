/*
 * Checks the cabinet synthesis against closed-form acoustics, SciPy and numpy results, and rules
 * that its output must keep. The first tests call the box, microphone, Bessel, FFT and filter
 * functions directly; the later ones go through the whole render or through its context, from
 * which spectrumOf takes the spectrum before it becomes a time signal. Many of them change one
 * field of a simple cabinet and compare two results, so that everything else cancels. The name
 * render stands for both a function and a struct, and the struct needs the word struct in front
 * wherever it is meant.
 */
#include "synth/CabSynth.h"
#include "synth/Render.h"

#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace
{
using namespace pallon::synth;
constexpr double pi = 3.14159265358979323846;

// A small sealed one-driver cabinet with nothing but the cone: no tails, horn or room.
Cab plainCab()
{
    // The keys are strings, in the form compileCab takes them from a document section. The fixed
    // seed makes the cone's modes the same on each call, which tests comparing two renders rely
    // on.
    Cab c = compileCab ({ { "driver_xy", "0/0" }, { "effective_radius_m", "0.125" }, { "baffle", "0.6, 0.5, 0.3" }, { "ts", "80, 0.5, 60" }, { "chamber", "40, 1, 1" }, { "mode_count", "8" }, { "seed", "5" } });
    // At 48000 Hz this is 4800 samples; several tests override the length and the fade.
    c.lengthMs = 100;
    c.tailFadeMs = 10;
    return c;
}

// Its spectrum, bins 0..n/2, straight from the render context.
std::vector<Complex> spectrumOf (const Cab& cab, int n)
{
    // Evaluates the bins directly, so length, fade and inverse transform play no part in what is
    // returned.
    struct render context (cab, n);
    forEachBin (
        n / 2, [&context] (int k) { context.binResponse (k); }, 0);
    return context.spectrum;
}

double maxAbs (const std::vector<double>& v)
{
    // Starting from 0 makes an empty vector give 0.
    double m = 0;
    for (double x : v)
        m = std::max (m, std::abs (x));
    return m;
}
} // namespace

TEST (CabRenderPhysics, BoxResponses)
{
    // Closed: the resonance rises by sqrt(1 + alpha) and peaks at the box's total Q.
    Cab closed;
    closed.fs = 50;
    closed.qts = 0.4;
    closed.vasLitres = 30;
    closed.boxLitres = 60;
    // alpha is Vas over the box volume, 30 / 60. It raises the resonance from 50 to about 61.2 Hz
    // and the Q from 0.4 to about 0.49.
    const double alpha = 0.5;
    const double fc = 50 * std::sqrt (1 + alpha);
    // A second-order high-pass has a magnitude equal to its Q at its own resonance, so one value
    // checks both frequency and Q.
    EXPECT_NEAR (std::abs (closed.boxResponse (fc).first), 0.4 * std::sqrt (1 + alpha), 1e-12);
    for (double f : { 10.0, 50.0, 61.2, 200.0, 5000.0 })
        EXPECT_EQ (closed.boxResponse (f).second, Complex {}) << f;

    // Vented: the cone and port shares add up to the fourth-order high-pass s^4 / D.
    Cab vented = closed;
    vented.ported = true;
    vented.portHz = 45;
    vented.portLossQ = 7;
    // h is the tuning over the driver's resonance, 0.9, and w0 belongs to their geometric mean,
    // about 47.4 Hz. The polynomial below is written in these terms.
    const double h = 45.0 / 50, w0 = 2 * pi * std::sqrt (50.0 * 45), q = 0.4, ql = 7;
    for (double f : { 5.0, 20.0, 45.0, 80.0, 300.0, 3000.0 })
    {
        const Complex s (0, 2 * pi * f);
        const Complex d = std::pow (s, 4) + (ql + h * q) / (std::sqrt (h) * ql * q) * w0 * std::pow (s, 3)
                          + (h + (alpha + 1 + h * h) * ql * q) / (h * ql * q) * w0 * w0 * s * s
                          + (h * ql + q) / (std::sqrt (h) * ql * q) * std::pow (w0, 3) * s + std::pow (w0, 4);
        const auto [hc, hp] = vented.boxResponse (f);
        // The sum is compared as a complex number, because cone and port differ in phase and
        // adding magnitudes would be wrong. The small constant keeps the bound from vanishing
        // where the high-pass is nearly zero.
        EXPECT_LT (std::abs (hc + hp - std::pow (s, 4) / d), 1e-12 * std::abs (std::pow (s, 4) / d) + 1e-15) << f;
    }
    const double atTuning = std::abs (vented.boxResponse (45).second);
    EXPECT_GT (atTuning, 0.5);
    // Above the tuning the port's share falls away (as 1/f once the cone takes over).
    EXPECT_LT (std::abs (vented.boxResponse (500).second), 0.05 * atTuning);
    // A fall as 1/f over this decade would give 0.1; 0.15 leaves some slack.
    EXPECT_LT (std::abs (vented.boxResponse (5000).second), 0.15 * std::abs (vented.boxResponse (500).second));
}

TEST (CabRenderPhysics, CavityModeAtTheDepthByBack)
{
    // With the rear wave damped away (a huge loss), the body is the only difference a cavity
    // mode makes: the spectrum's ratio is 1 + gain sigma bandpass.
    const int n = 4096;
    struct Case
    {
        const char* alignment;
        // The share of the mode that should be heard: all of it with a closed back, the closed
        // fraction with a half back, none with an open one.
        double sigma;
    };
    for (const Case& c : { Case { "sealed", 1.0 }, Case { "half", 0.4 }, Case { "open", 0.0 } })
    {
        SCOPED_TRACE (c.alignment);
        Cab base = plainCab();
        // -400 dB is a factor of 1e-20, which removes edge diffraction for practical purposes.
        base.diffractionDb = -400;
        // A half back counts as open too, with halfBack set in addition.
        base.openBack = std::string (c.alignment) != "sealed";
        base.halfBack = std::string (c.alignment) == "half";
        // Must agree with the sigma of 0.4 in the "half" case; the other two cases do not depend
        // on it.
        base.halfBackClosedFraction = 0.4;
        base.openBackLoss = 60;
        base.baffleStepDb = 0;
        // The frequency at which half a wavelength fits the cabinet's depth. The mode is placed 2%
        // above it, close enough to be treated as the depth mode.
        const double depthHz = 343.0 / (2 * base.baffleDepth);
        Cab withMode = base;
        withMode.cavityModes = { { depthHz * 1.02, 4.0, 0.3 } };
        const auto a = spectrumOf (base, n), b = spectrumOf (withMode, n);
        for (int k : { 20, 60, 100, 200 })
        {
            const double f = k * base.sampleRate / n;
            // Dividing the two spectra cancels driver, path and microphone. With sigma 0 the
            // expected ratio is exactly 1, so an open back must silence the mode entirely.
            const Complex expected = 1.0 + 0.3 * c.sigma * bandpass2 (f, depthHz * 1.02, 4.0);
            EXPECT_LT (std::abs (b[(std::size_t) k] / a[(std::size_t) k] - expected), 1e-9) << f;
        }
    }
}

TEST (CabRenderPhysics, Capsules)
{
    Cab cab;
    cab.proximityStrength = 1;
    cab.proximityCornerHz = 0;
    // Position first, then the axis, which points along -z. The vectors passed to micResponse are
    // offsets from the capsule towards the sound, so the position does not alter the distances
    // below.
    const Capsule mic { { 0, 0, 0.1 }, { 0, 0, -1 } };
    // Figure-of-eight side on: nothing.
    Cab eight = cab;
    eight.figure8 = true;
    EXPECT_LT (std::abs (micResponse (eight, mic, { 0.3, 0, 0 }, 2000)), 1e-15);
    EXPECT_GT (std::abs (micResponse (eight, mic, { 0, 0, -0.3 }, 2000)), 0.9);
    // Cardioid from behind, above the off-axis top: (0.5 - 0.5 P) with the whole loss (6 dB at 180).
    for (double f : { 9000.0, 15000.0 })
    {
        const Vec3 behind { 0, 0, 0.3 };
        // Uses the offset's length, 0.3, plus 0.02. At 9000 Hz kd is about 52.8.
        const double kd = 2 * pi * f / 343 * (0.3 + 0.02);
        const Complex p = 1.0 + 0.55 / Complex (0, kd);
        // From behind, the two halves cancel except for the proximity term, 0.55 / kd or about
        // 0.01. The result is tiny, so an error in that term or in the loss stands out.
        const Complex expected = (0.5 - 0.5 * p) * std::pow (10.0, -6.0 / 20);
        EXPECT_LT (std::abs (micResponse (cab, mic, behind, f) - expected), 1e-12) << f;
    }
}

TEST (CabRenderPhysics, BesselJ1MatchesSciPy)
{
    // Includes zero, J1's first root near 3.8317, points on both sides of 8 where a jump would
    // show, and negative arguments, since J1 is odd.
    const std::vector<double> xs = { 0.0, 1e-7, 0.3, 1.0, 2.5, 3.8317, 5.0, 7.9, 8.0, 8.1, 12.0, 25.0, 60.0, -1.5, -9.0 };
    std::ostringstream script;
    script.precision (17);
    script << "from scipy.special import j1\nfor x in [";
    for (double x : xs)
        script << x << ",";
    script << "]:\n    print(repr(float(j1(x))))\n";
    const auto expected = qmtest::parseNumbers (qmtest::runPython (script.str()));
    ASSERT_EQ (expected.size(), xs.size());
    // The tolerance is absolute because a relative one would be useless near the roots.
    for (std::size_t i = 0; i < xs.size(); ++i)
        EXPECT_NEAR (besselJ1 (xs[i]), expected[i], 1e-7) << xs[i];
}

TEST (CabRenderMaths, FftMatchesNumpy)
{
    // Python prints the random input along with its two transforms, so both sides work on
    // identical numbers without sharing a generator.
    const std::string out = qmtest::runPython ("import numpy as np\n"
                                               "rng = np.random.default_rng(7)\n"
                                               "x = rng.standard_normal(64) + 1j * rng.standard_normal(64)\n"
                                               "for v in (x, np.fft.fft(x), np.fft.ifft(x)):\n"
                                               "    print(' '.join(repr(float(c)) for z in v for c in (z.real, z.imag)))\n");
    const auto numbers = qmtest::parseNumbers (out);
    // Three lines of 64 complex values, each as real then imaginary part: 128 numbers a line.
    ASSERT_EQ (numbers.size(), 3u * 128u);
    auto take = [&] (int which) {
        std::vector<Complex> v (64);
        for (int i = 0; i < 64; ++i)
            v[(std::size_t) i] = { numbers[(std::size_t) (which * 128 + 2 * i)], numbers[(std::size_t) (which * 128 + 2 * i + 1)] };
        return v;
    };
    const auto x = take (0), forward = take (1), inverse = take (2);
    // Errors are measured against the largest expected value, because single bins may lie close to
    // zero.
    auto expectClose = [] (const std::vector<Complex>& got, const std::vector<Complex>& want) {
        double scale = 0;
        for (const auto& z : want)
            scale = std::max (scale, std::abs (z));
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_LT (std::abs (got[i] - want[i]), 1e-12 * scale) << i;
    };
    auto a = x;
    fft (a, false);
    expectClose (a, forward);
    auto b = x;
    // numpy's inverse divides by the length, so fft with true has to include the factor 1/64
    // itself.
    fft (b, true);
    expectClose (b, inverse);
    std::vector<Complex> odd (6, Complex (1, 0));
    fft (odd, false); // not a power of two: left alone
    EXPECT_EQ (odd, std::vector<Complex> (6, Complex (1, 0)));
}

TEST (CabRenderMaths, DesignedSections)
{
    for (double f : { 80.0, 1000.0, 6300.0, 16000.0 })
        for (double q : { 0.5, 1.2, 4.0 })
            for (double db : { -10.5, -1.0, 0.0, 3.0, 12.0 })
            {
                const Biquad mine = Biquad::design ("peak", f, q, db, 48000);
                // The two functions take their arguments in different orders: design wants q
                // before gain, cookbook gain before q.
                const dsp::Biquad ref = dsp::Biquad::cookbook (dsp::Biquad::bell, f, db, q, 48000, 0);
                EXPECT_NEAR (mine.b0, ref.b0, 1e-12);
                EXPECT_NEAR (mine.b1, ref.b1, 1e-12);
                EXPECT_NEAR (mine.b2, ref.b2, 1e-12);
                EXPECT_NEAR (mine.a1, ref.a1, 1e-12);
                EXPECT_NEAR (mine.a2, ref.a2, 1e-12);
            }
    // The section's response at its centre is its gain; high- and low-pass are -3 dB at q 0.707.
    EXPECT_NEAR (std::abs (Biquad::design ("peak", 1000, 2, 6, 48000).at (1000, 48000)), std::pow (10.0, 6.0 / 20), 1e-9);
    EXPECT_NEAR (std::abs (Biquad::design ("hp", 1000, M_SQRT1_2, 0, 48000).at (1000, 48000)), M_SQRT1_2, 1e-9);
    EXPECT_NEAR (std::abs (Biquad::design ("lp", 1000, M_SQRT1_2, 0, 48000).at (1000, 48000)), M_SQRT1_2, 1e-9);
    // A shelf only approaches its full gain, so it is measured far from the corner and with a
    // wider tolerance than the peak's centre.
    EXPECT_NEAR (std::abs (Biquad::design ("lowshelf", 200, 0.707, 6, 48000).at (10, 48000)), std::pow (10.0, 6.0 / 20), 1e-3);
    EXPECT_NEAR (std::abs (Biquad::design ("highshelf", 2000, 0.707, -6, 48000).at (20000, 48000)), std::pow (10.0, -6.0 / 20), 2e-2);
    // Unclamped: a corner above the cookbook clamp is designed where it is asked for.
    EXPECT_NE (Biquad::design ("peak", 30000, 1, 6, 96000).b1, dsp::Biquad::cookbook (dsp::Biquad::bell, 30000, 6, 1, 48000, 0).b1);
    // Type words must match exactly, including case and spaces. Any of these yields a section that
    // passes the signal unchanged instead of an error.
    for (const char* word : { "bell", "Peak", "hp ", "", "notch" })
    {
        const Biquad identity = Biquad::design (word, 1000, 1, 6, 48000);
        EXPECT_EQ (identity.b0, 1.0) << word;
        EXPECT_EQ (identity.b1, 0.0);
        EXPECT_EQ (identity.b2, 0.0);
        EXPECT_EQ (identity.a1, 0.0);
        EXPECT_EQ (identity.a2, 0.0);
    }
}

TEST (CabRender, LengthsFadesAndThreads)
{
    Cab cab = plainCab();
    cab.lengthMs = 100;
    cab.tailFadeMs = 0;
    const auto unfaded = render (cab, 16384, 1);
    cab.tailFadeMs = 15;
    const auto faded = render (cab, 16384, 1);
    // 100 ms at 48000 Hz is 4800 samples, although the transform has 16384.
    ASSERT_EQ (faded.size(), 4800u);
    EXPECT_EQ (render (cab, 16384, 0), faded); // threads change the split, never the numbers
    EXPECT_EQ (render (cab, 16384, 3), faded);
    // The 15 ms fade is 720 samples long and starts at 4800 - 720 = 4080. Its first factor is
    // exactly 1, so sample 4080 still belongs to the untouched part.
    for (int i = 0; i <= 4080; ++i)
        ASSERT_EQ (faded[(std::size_t) i], unfaded[(std::size_t) i]) << i;
    for (int i = 4081; i < 4800; ++i)
        ASSERT_DOUBLE_EQ (faded[(std::size_t) i], unfaded[(std::size_t) i] * (0.5 + 0.5 * std::cos ((i - 4080) * pi / 720))) << i;

    // A fade longer than the output fades all of it, starting part-way down the half cosine.
    cab.tailFadeMs = 200;
    const auto long_ = render (cab, 16384, 1);
    // 200 ms is 9600 samples, twice the output, so sample 0 is already 4800 samples into the fade,
    // where the factor is 0.5.
    EXPECT_DOUBLE_EQ (long_[0], unfaded[0] * (0.5 + 0.5 * std::cos ((0 + 9600 - 4800) * pi / 9600)));

    // The output never exceeds n; no drivers give n zeros.
    cab.lengthMs = 1000;
    EXPECT_EQ (render (cab, 8192, 1).size(), 8192u);
    Cab empty;
    EXPECT_EQ (render (empty, 4096, 0), std::vector<double> (4096, 0.0));
}

TEST (CabRender, RoomsGrowTheTransform)
{
    Cab cab = plainCab();
    cab.roomWidth = 4;
    cab.roomLength = 5;
    cab.roomHeight = 2.6;
    // 400 ms is 19200 samples, and the 21120 needed are that plus a tenth. 16384 is too short for
    // it, and the next power of two is 32768.
    cab.lengthMs = 400;
    cab.tailFadeMs = 30;
    const auto big = render (cab, 16384, 0);
    EXPECT_EQ (big.size(), 19200u); // n grew to 32768 for the 21120 samples needed
    for (double v : big)
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_EQ (render (cab, 8192, 0).size(), 8192u); // short transforms keep their size
}

TEST (CabRender, TimeZeroAndDc)
{
    Cab cab = plainCab();
    const int n = 8192;
    // The extra millisecond asks for more than n samples, so the cap at n applies whatever the
    // rounding. The circular shift and the sum below hold only for a complete, unfaded transform.
    cab.lengthMs = 1000.0 * n / cab.sampleRate + 1; // the whole transform, unfaded
    cab.tailFadeMs = 0;
    cab.referenceDelay = 0;
    const auto atZero = render (cab, n, 0);
    cab.referenceDelay = 0.001;
    const auto later = render (cab, n, 0);
    ASSERT_EQ (atZero.size(), (std::size_t) n);
    const double peak = maxAbs (atZero);
    // A reference delay of 1 ms moves the sound 48 samples earlier. The shift is circular, so the
    // first samples reappear at the end, hence the modulo.
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (later[(std::size_t) i], atZero[(std::size_t) ((i + 48) % n)], 1e-9 * peak) << i;
    double sum = 0;
    for (double v : atZero)
        sum += v;
    // The sum of all samples is the transform's bin 0, which must be zero: a cabinet radiates no
    // constant pressure. The bound grows with n for accumulated rounding.
    EXPECT_LT (std::abs (sum), 1e-9 * peak * n);

    // With time zero at the departure, the sound arrives at the first arrival: the peak follows
    // it closely, and what comes before is only the ringing of the zero-phase capsule losses.
    const double arrival = cab.firstArrival() * cab.sampleRate;
    int peakAt = 0;
    // Searches the first half only, because anything ringing before time zero wraps round to the
    // end.
    for (int i = 0; i < n / 2; ++i)
        if (std::abs (atZero[(std::size_t) i]) > std::abs (atZero[(std::size_t) peakAt]))
            peakAt = i;
    EXPECT_GE (peakAt, arrival - 1.0);
    EXPECT_LE (peakAt, arrival + 12.0);
    for (int i = 0; i < (int) arrival - 4; ++i)
        EXPECT_LT (std::abs (atZero[(std::size_t) i]), 0.2 * peak) << i;
}

TEST (CabRender, SeedsMoveTheModesNotTheTails)
{
    Cab a = plainCab();
    // The tails are set directly on the compiled cabinet, so they are the same in both copies.
    a.tailTop = { 0.05, 4000, 9 };
    a.boxTail = { 0.02, 0.01, 400, 2000, 11 };
    Keys keys = { { "driver_xy", "0/0" }, { "seed", "6" }, { "mode_count", "8" } };
    Cab b = a;
    const Cab reseeded = compileCab (keys);
    // Takes just the modes and gains from the reseeded cabinet. Its keys leave out the baffle, the
    // radius and more, so using it whole would change far more than the seed.
    b.driverModes = reseeded.driverModes;
    b.driverGains = reseeded.driverGains;
    struct render ra (a, 4096), rb (b, 4096);
    EXPECT_EQ (ra.topTail, rb.topTail);
    EXPECT_EQ (ra.boxTail, rb.boxTail);
    EXPECT_NE (ra.shapes, rb.shapes);
    EXPECT_NE (render (a, 4096, 0), render (b, 4096, 0));
}

TEST (CabRender, FloorNotchesWhereTheImagePathSays)
{
    Cab cab = plainCab();
    cab.drivers = { { 0, 0 } };
    cab.mic.distance = 0.5;    // far enough that the cone acts like a point
    cab.proximityStrength = 0; // no proximity phase between the two paths
    cab.floorGap = 0.3;
    cab.diffractionDb = -400;
    const int n = 16384;
    const auto dry = spectrumOf (cab, n);
    cab.floorReflection = 0.9;
    const auto wet = spectrumOf (cab, n);
    // Direct 0.5 m; the image's path from (0, 2 floorY, 0).
    const double floorY = -cab.baffleHeight / 2 - cab.floorGap;
    const double direct = 0.5, image = std::hypot (2 * floorY, 0.5);
    const double delta = image - direct;
    for (int m = 0; m < 3; ++m)
    {
        // The two paths cancel where they differ by an odd number of half wavelengths: 0.5, 1.5
        // and 2.5 for the three notches.
        const double predicted = (2 * m + 1) * 343.0 / (2 * delta);
        // Searching 15% either side stays clear of the neighbours: around the third notch it
        // covers 4.25 to 5.75 half wavelengths, and the nearest others lie at 3 and 7.
        const int k0 = (int) std::lround (predicted * 0.85 * n / cab.sampleRate), k1 = (int) std::lround (predicted * 1.15 * n / cab.sampleRate);
        int best = k0;
        for (int k = k0; k <= k1; ++k)
            if (std::abs (wet[(std::size_t) k] / dry[(std::size_t) k]) < std::abs (wet[(std::size_t) best] / dry[(std::size_t) best]))
                best = k;
        const double found = best * cab.sampleRate / n;
        EXPECT_NEAR (found, predicted, 0.03 * predicted) << "notch " << m;
        // Between notches the image adds: the ratio peaks well above the notch.
        const int peakBin = (int) std::lround ((m + 1) * 343.0 / delta * n / cab.sampleRate);
        EXPECT_GT (std::abs (wet[(std::size_t) peakBin] / dry[(std::size_t) peakBin]), std::abs (wet[(std::size_t) best] / dry[(std::size_t) best]) + 0.2)
            << "notch " << m;
    }
}

TEST (CabRender, ProximityBassFallsWithDistance)
{
    // The bass a microphone's proximity adds, against the same place without it.
    const pallon::Doc& doc = pallon::builtInDocument (2);
    // Larger than any real lift, so the first distance passes the comparison with its predecessor.
    double previous = 1e9;
    for (double distance : { 0.05, 0.10, 0.25 })
    {
        MicSetup m;
        m.distance = distance;
        Cab cab = cabFor (doc, "4x12-closed", m, 48000);
        const auto with = spectrumOf (cab, 8192);
        cab.proximityStrength = 0;
        const auto without = spectrumOf (cab, 8192);
        // 120 Hz falls at bin 20.48 and is rounded to 20, about 117 Hz.
        const std::size_t bin = (std::size_t) std::lround (120.0 * 8192 / 48000);
        // Both spectra come from the same cabinet and place, so their ratio contains the proximity
        // effect alone.
        const double lift = std::abs (with[bin]) / std::abs (without[bin]);
        EXPECT_GT (lift, 1.05) << distance;
        EXPECT_LT (lift, previous) << distance;
        previous = lift;
    }
}

TEST (CabRender, EveryBuiltInCabinetRenders)
{
    const int n = 8192;
    for (int kind : { 1, 2 })
        for (const auto& [name, keys] : pallon::builtInDocument (kind))
        {
            // Only sections whose name ends in " cap" are rendered. The size test has to come
            // first, because size() - 4 would wrap round for shorter names and substr would throw.
            if (name.size() < 4 || name.substr (name.size() - 4) != " cap")
                continue;
            SCOPED_TRACE (name);
            Cab cab = compileCab (resolveSection (pallon::builtInDocument (kind), name));
            // As above, the whole transform is kept without a fade so that the samples add up to
            // bin 0.
            cab.lengthMs = 1000.0 * n / cab.sampleRate + 1;
            cab.tailFadeMs = 0;
            const auto ir = render (cab, n, 0);
            ASSERT_EQ (ir.size(), (std::size_t) n);
            double sum = 0;
            for (double v : ir)
            {
                ASSERT_TRUE (std::isfinite (v));
                sum += v;
            }
            const double peak = maxAbs (ir);
            EXPECT_GT (peak, 1e-3);
            EXPECT_LT (std::abs (sum), 1e-9 * peak * n);
        }
}

TEST (CabRender, RoomImages)
{
    Cab cab = plainCab();
    cab.roomWidth = 4;
    cab.roomLength = 6;
    cab.roomHeight = 3;
    cab.roomBack = 1;
    cab.roomSide = 0.5;
    struct render context (cab, 4096);
    const double zb = -cab.baffleDepth - 1.0; // the back wall
    // The arguments are the source's x, y and z and the way it faces, 1 for forwards.
    const auto images = context.imagesOf (0.1, 0.2, 0.0, 1.0);
    // Per axis one place without a reflection, two with one and two with two: 5 single
    // reflections (the floor's own is the render's floor image) and 18 double ones.
    ASSERT_EQ (images.size(), 23u);
    int singles = 0;
    bool sawBackWall = false, sawFloorAndCeiling = false;
    for (const Image& im : images)
    {
        const int hits = im.wallHits + im.floorHits;
        EXPECT_TRUE (hits == 1 || hits == 2);
        singles += hits == 1;
        EXPECT_FALSE (hits == 1 && im.floorHits == 1) << "the floor alone";
        // Mirroring z in a wall at zb gives 2 zb - z; the source's own z is 0 here.
        if (hits == 1 && std::abs (im.z - (2 * zb - 0.0)) < 1e-12)
        {
            sawBackWall = true;
            EXPECT_EQ (im.facing, -1.0); // one end-wall reflection turns it round
            EXPECT_DOUBLE_EQ (im.x, 0.1);
        }
        // Reflecting in both floor and ceiling moves the source by twice the height, 6 m, without
        // mirroring it, and leaves its facing alone.
        if (hits == 2 && im.floorHits == 1 && im.wallHits == 1 && std::abs (im.y - (0.2 - 2 * 3.0)) < 1e-12)
        {
            sawFloorAndCeiling = true;
            EXPECT_EQ (im.facing, 1.0);
        }
        // Facing flips once for each end-wall reflection. Zero or two of them leave z at 0 or at
        // plus or minus twice the room's length, 12 m, and facing at 1; other z values mean a
        // single one.
        EXPECT_EQ (im.facing, std::abs (im.z) < 1e-12 || std::abs (im.z - 2 * 6.0) < 1e-12 || std::abs (im.z + 2 * 6.0) < 1e-12 ? 1.0 : -1.0)
            << im.z;
    }
    EXPECT_EQ (singles, 5);
    EXPECT_TRUE (sawBackWall);
    EXPECT_TRUE (sawFloorAndCeiling);
}
