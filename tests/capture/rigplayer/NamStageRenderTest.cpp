#include "capture/CaptureTestUtil.h"

#include "capture/rigplayer/NamStage.h"
#include "capture/nam/Nam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
using mirelka::nam::NamStage;

/** Kaiser window (beta 10) over |r| < 1, tabulated finely enough for linear reading. */
double kaiser (double r)
{
    static const std::vector<double> table = [] {
        auto i0 = [] (double v) {
            double sum = 1.0, term = 1.0;
            for (int n = 1; n < 200 && term >= sum * 1e-17; ++n)
            {
                term *= (v / 2) * (v / 2) / ((double) n * n);
                sum += term;
            }
            return sum;
        };
        std::vector<double> t (8193);
        for (std::size_t i = 0; i < t.size(); ++i)
        {
            const double x = (double) i / 8192.0;
            t[i] = i0 (10.0 * std::sqrt (std::max (0.0, 1.0 - x * x))) / i0 (10.0);
        }
        return t;
    }();
    const double f = std::abs (r) * 8192.0;
    const auto i = (std::size_t) f;
    return i >= 8192 ? 0.0 : table[i] + (table[i + 1] - table[i]) * (f - (double) i);
}

/** Band-limited resampling by direct evaluation of a long Kaiser-windowed sinc (half-width
    160 input samples), cut off at cutoff x the lower Nyquist frequency, the output delayed
    by delay output samples: an independent reference for the stage's converters. */
std::vector<float> resample (const std::vector<float>& x, double fromRate, double toRate, double cutoff, double delay = 0.0)
{
    constexpr int half = 160;
    const double fc = cutoff * std::min (1.0, toRate / fromRate);
    const auto frames = (std::size_t) std::floor ((double) x.size() * toRate / fromRate);
    std::vector<float> y (frames);
    for (std::size_t m = 0; m < frames; ++m)
    {
        const double t = ((double) m - delay) * fromRate / toRate;
        const auto centre = (long) std::floor (t);
        double acc = 0.0;
        for (long k = std::max (0L, centre - half + 1); k <= std::min ((long) x.size() - 1, centre + half); ++k)
        {
            const double d = t - (double) k;
            const double s = std::abs (d) < 1e-12 ? fc : std::sin (M_PI * fc * d) / (M_PI * d);
            acc += x[(std::size_t) k] * s * kaiser (d / half);
        }
        y[m] = (float) acc;
    }
    return y;
}

/** RMS of (a delayed by lag) - b relative to the RMS of b, in dB, over [from, to). */
double errorDb (const std::vector<float>& a, const std::vector<float>& b, int lag, std::size_t from, std::size_t to)
{
    double e = 0.0, p = 0.0;
    for (std::size_t n = from; n < to; ++n)
    {
        const double d = a[n + (std::size_t) lag] - b[n];
        e += d * d;
        p += (double) b[n] * b[n];
    }
    return 10.0 * std::log10 (e / p);
}

std::vector<float> input48k()
{
    return capturetest::readAudio (qmtest::fixture ("reference/di_guitar_lead_4s__input.wav"), 36000);
}

std::vector<float> layerRender (const std::vector<float>& x)
{
    auto model = ::nam::loadModelFile (qmtest::fixture ("nam/ac10.nam"));
    model->Reset (48000.0, 512);
    return capturetest::renderModel (*model, x, 512);
}
} // namespace

// At the models' own rate a stage is the model: both channels reproduce the layer's
// direct render sample for sample.
TEST (NamStageRender, At48kHzTheStageIsTheModel)
{
    const auto x = input48k();
    const auto expected = layerRender (x);
    NamStage stage;
    ASSERT_TRUE (capturetest::loadStage (stage, capturetest::fixtureBytes ("nam/ac10.nam"), 48000.0, 512, 2));
    auto l = x, r = x;
    for (std::size_t pos = 0; pos < x.size(); pos += 512)
    {
        float* ch[] = { l.data() + pos, r.data() + pos };
        ASSERT_TRUE (stage.process (ch, 2, (int) std::min<std::size_t> (512, x.size() - pos), false));
    }
    EXPECT_EQ (capturetest::maxAbsDifference (l, expected), 0.0f);
    EXPECT_EQ (capturetest::maxAbsDifference (r, expected), 0.0f);
}

// At other host rates the stage plays the 48 kHz render, resampled, delayed by exactly
// the latency it reports.
TEST (NamStageRender, OtherHostRatesPlayTheResampledRender)
{
    const auto x48 = input48k();
    const auto y48 = layerRender (x48);
    for (double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        // The two converters delay by 32 samples each at the rate they read.
        const double delay = 32.0 + 32.0 * rate / 48000.0;
        const auto x = resample (x48, 48000.0, rate, 0.95);
        const auto expected = resample (y48, 48000.0, rate, 0.95, delay);
        NamStage stage;
        ASSERT_TRUE (capturetest::loadStage (stage, capturetest::fixtureBytes ("nam/ac10.nam"), rate, 512, 1));
        EXPECT_EQ (namz::latencyOf (stage), (int) std::lround (delay));
        const auto got = capturetest::renderStage (stage, x, 512);
        const std::size_t from = (std::size_t) rate / 20, to = expected.size() - (std::size_t) rate / 20;
        const double err = errorDb (got, expected, 0, from, to);
        EXPECT_LT (err, -60.0); // measured about -72 dB at 44.1 kHz and -74 dB at 96 kHz
    }
}

namespace
{
/** The amplitude of the tone at hz in the signal over [from, to), by a least-squares fit of
    a sine and a cosine. */
double toneAmplitude (const std::vector<float>& y, double hz, double rate, std::size_t from, std::size_t to)
{
    double ss = 0.0, cc = 0.0, sc = 0.0, ys = 0.0, yc = 0.0;
    for (std::size_t n = from; n < to; ++n)
    {
        const double w = 2.0 * M_PI * hz * (double) n / rate;
        const double s = std::sin (w), c = std::cos (w);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += y[n] * s;
        yc += y[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    return std::hypot (a, b);
}
} // namespace

// A capture trained at 44.1 kHz plays at a 48 kHz host at its own rate behind the converters:
// a Linear capture is an FIR filter, so what it must sound like is its response at 44.1 kHz,
// which every tone below 20 kHz meets.
TEST (NamStageRender, ACaptureOf44kHzPlaysItsOwnResponseAtA48kHzHost)
{
    const std::vector<float> taps { 0.45f, 0.3f, -0.2f, 0.12f, 0.05f, -0.03f };
    const auto bytes = capturetest::textBytes (capturetest::linearDocument (taps, { { "sample_rate", 44100 } }).dump());
    constexpr double rate = 48000.0;
    for (double hz : { 60.0, 250.0, 1000.0, 3000.0, 6000.0, 10000.0, 14000.0, 17000.0, 19000.0, 19900.0 })
    {
        SCOPED_TRACE (hz);
        std::vector<float> x (24000);
        for (std::size_t n = 0; n < x.size(); ++n)
            x[n] = (float) (0.5 * std::sin (2.0 * M_PI * hz * (double) n / rate));
        NamStage stage;
        ASSERT_TRUE (capturetest::loadStage (stage, bytes, rate, 512, 1));
        EXPECT_EQ (namz::latencyOf (stage), (int) std::lround (32.0 + 32.0 * rate / 44100.0));
        const auto y = capturetest::renderStage (stage, x, 512);
        std::complex<double> h = 0.0;
        for (std::size_t k = 0; k < taps.size(); ++k)
            h += (double) taps[k] * std::polar (1.0, -2.0 * M_PI * hz * (double) k / 44100.0);
        const double expectedDb = 20.0 * std::log10 (std::abs (h));
        const double gotDb = 20.0 * std::log10 (toneAmplitude (y, hz, rate, 4800, y.size()) / 0.5);
        EXPECT_NEAR (gotDb, expectedDb, 0.1);
    }
}
