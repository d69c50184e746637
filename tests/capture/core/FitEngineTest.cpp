// The clean-match fit: the phase fit against synthetic responses built here from the all-pass
// difference equation's own transfer function, and the whole fit of Linear captures (pure
// delays, inverted or not) written by the test.

#include "capture/core/FitEngine.h"

#include "capture/CaptureTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
using capturetest::delayCapture;
using mirelka::rigplayer::CleanMatch;
using mirelka::rigplayer::LagTable;

constexpr double pi = 3.14159265358979323846;
constexpr double rate = 48000.0;

// H(z) = (u + z^-1) / (1 + u z^-1) with u = (t - 1) / (t + 1), t = tan(pi c / fs): the
// first-order all-pass as the blend path runs it, at frequency f.
std::complex<double> allpass (double f, double c)
{
    const double t = std::tan (pi * c / rate);
    const double u = (t - 1.0) / (t + 1.0);
    const auto z1 = std::polar (1.0, -2.0 * pi * f / rate);
    return (u + z1) / (1.0 + u * z1);
}

std::vector<std::complex<double>> synthetic (int lag, bool inverted, std::vector<double> corners, double gain = 0.3)
{
    std::vector<std::complex<double>> h;
    for (const double f : core::fitFrequencies)
    {
        auto v = gain * (inverted ? -1.0 : 1.0) * std::polar (1.0, -2.0 * pi * f * lag / rate);
        for (const double c : corners)
            v *= allpass (f, c);
        h.push_back (v);
    }
    return h;
}

// The coarse corner grid at 48 kHz: 10 Hz times g^m, g = (2000 / 10)^(1/39), and its fine step.
const double gridStep = std::pow (200.0, 1.0 / 39.0);
const double fineStep = std::pow (gridStep, 1.0 / 8.0);
double gridCorner (int m) { return 10.0 * std::pow (gridStep, m); }

// The largest phase difference between a fitted match and responses, over the test frequencies.
double phaseError (const CleanMatch& m, const std::vector<std::complex<double>>& h)
{
    std::vector<double> corners;
    for (const double c : { m.allpassA, m.allpassB })
        if (c > 0.0)
            corners.push_back (c);
    const auto fitted = synthetic (m.lag, m.invert, corners, 1.0);
    double worst = 0.0;
    for (size_t k = 0; k < h.size(); ++k)
        worst = std::max (worst, std::abs (std::arg (fitted[k] * std::conj (h[k]))));
    return worst;
}

TEST (FitEngine, PhaseFitOfSyntheticResponses)
{
    // Corners on the coarse grid, or a fine step or less beside it: the lag and the corners
    // come back.
    struct Case
    {
        const char* name;
        int lag;
        bool inverted;
        std::vector<double> corners;
    };
    const Case cases[] = {
        { "delay", 17, false, {} },
        { "inversion", 40, true, {} },
        { "long delay", 233, false, {} },
        { "inversion, no delay", 0, true, {} },
        { "one all-pass", 9, false, { gridCorner (13) } },
        { "one all-pass inverted", 30, true, { gridCorner (5) } },
        { "one all-pass beside the grid", 0, false, { gridCorner (10) * std::pow (fineStep, 3.0) } },
        { "two all-passes", 3, false, { gridCorner (30), gridCorner (8) } },
        { "two all-passes, delayed", 21, false, { gridCorner (2), gridCorner (20) } },
    };
    for (const auto& c : cases)
    {
        const auto h = synthetic (c.lag, c.inverted, c.corners);
        const auto match = core::fitPhase (core::fitFrequencies, h, 0, false, rate);
        ASSERT_TRUE (match.has_value()) << c.name;
        EXPECT_EQ (match->lag, c.lag) << c.name;
        EXPECT_EQ (match->invert, c.inverted) << c.name;
        EXPECT_EQ (match->rate, rate);
        auto corners = c.corners;
        std::sort (corners.begin(), corners.end());
        const double found[2] { match->allpassA, match->allpassB };
        for (size_t i = 0; i < 2; ++i)
        {
            if (i >= corners.size())
            {
                EXPECT_EQ (found[i], 0.0) << c.name;
                continue;
            }
            EXPECT_LE (std::abs (std::log (found[i] / corners[i])), std::log (fineStep) * (1.0 + 1e-9))
                << c.name << ": " << found[i] << " for " << corners[i];
        }
    }

    // Corners between the grid's points: the search may trade a few samples of lag for a
    // high all-pass, or the polarity for a low one, which have nearly the same phase over the
    // test band. The phase still matches within 0.1 rad (a blend loss below 0.01 dB).
    for (const int lag : { 0, 9, 30 })
        for (double corner = 12.0; corner < 1500.0; corner *= 1.15)
            for (const bool inverted : { false, true })
            {
                const auto h = synthetic (lag, inverted, { corner });
                const auto match = core::fitPhase (core::fitFrequencies, h, 0, false, rate);
                ASSERT_TRUE (match.has_value()) << lag << " " << corner;
                EXPECT_LT (phaseError (*match, h), 0.1) << lag << " " << corner;
            }
}

TEST (FitEngine, PhaseFitRefusals)
{
    const std::vector<std::complex<double>> silent (15, 0.0);
    EXPECT_FALSE (core::fitPhase (core::fitFrequencies, silent, 0, false, rate).has_value());
    EXPECT_FALSE (core::fitPhase (core::fitFrequencies, {}, 0, false, rate).has_value());
    // What the rig states already, lag and polarity, is not beaten.
    EXPECT_FALSE (core::fitPhase (core::fitFrequencies, synthetic (25, false, {}), 25, false, rate).has_value());
    EXPECT_FALSE (core::fitPhase (core::fitFrequencies, synthetic (25, true, {}), 25, true, rate).has_value());
    // The right lag with the wrong polarity is.
    const auto flipped = core::fitPhase (core::fitFrequencies, synthetic (25, true, {}), 25, false, rate);
    ASSERT_TRUE (flipped.has_value());
    EXPECT_EQ (flipped->lag, 25);
    EXPECT_TRUE (flipped->invert);
    // A stated lag beyond the default range widens the search past it.
    const auto far = core::fitPhase (core::fitFrequencies, synthetic (300, false, {}), 290, false, rate);
    ASSERT_TRUE (far.has_value());
    EXPECT_EQ (far->lag, 300);
    // A rate of 0 counts as 48 kHz.
    const auto defaulted = core::fitPhase (core::fitFrequencies, synthetic (8, false, {}), 0, false, 0.0);
    ASSERT_TRUE (defaulted.has_value());
    EXPECT_EQ (defaulted->rate, rate);
}

device::RigFile fileNamed (const std::string& name, std::optional<int> lag = {}, double inputDb = 0.0)
{
    device::RigFile f;
    f.file = name;
    f.lag_samples = lag;
    f.input_db = inputDb;
    return f;
}

TEST (FitEngine, FitsLinearCaptures)
{
    std::map<std::string, capturetest::Bytes> files {
        { "late.nam", delayCapture (37) },
        { "flipped.nam", delayCapture (12, -1.0f) },
        { "quiet.nam", delayCapture (5, 0.01f) },
        { "silent.nam", delayCapture (4, 0.0f) },
        { "rate44.nam", delayCapture (20, 1.0f, { { "sample_rate", 44100 } }) },
        { "rate48.nam", delayCapture (9, 1.0f, { { "sample_rate", 48000.3 } }) },
        { "broken.nam", capturetest::textBytes ("{\"architecture\":\"Linear\"}") },
    };
    auto reads = std::make_shared<std::map<std::string, int>>();
    const core::PackReader reader = [&files, reads] (const std::string& name) {
        ++(*reads)[name];
        const auto it = files.find (name);
        return it == files.end() ? capturetest::Bytes {} : it->second;
    };
    device::CaptureSet captures;
    for (const char* name : { "late.nam", "flipped.nam", "quiet.nam", "silent.nam", "rate44.nam", "rate48.nam", "broken.nam",
                              "missing.nam", "", "late.nam" })
        captures.files.push_back (fileNamed (name, {}, std::string (name) == "quiet.nam" ? 20.0 : 0.0));

    const auto found = core::fitModels (captures, reader, LagTable {}, -6.0, rate);
    struct Expect
    {
        const char* name;
        int lag;
        bool invert;
        double rate;
    };
    for (const auto& e : { Expect { "late.nam", 37, false, 48000.0 }, Expect { "flipped.nam", 12, true, 48000.0 },
                           Expect { "quiet.nam", 5, false, 48000.0 },
                           Expect { "rate48.nam", 9, false, 48000.3 }, Expect { "rate44.nam", 20, false, 44100.0 } })
    {
        ASSERT_EQ (found.count (e.name), 1u) << e.name;
        const auto& m = found.at (e.name);
        EXPECT_EQ (m.lag, e.lag) << e.name;
        EXPECT_EQ (m.invert, e.invert) << e.name;
        EXPECT_EQ (m.allpassA, 0.0) << e.name;
        EXPECT_EQ (m.allpassB, 0.0) << e.name;
        EXPECT_EQ (m.rate, e.rate) << e.name;
    }
    for (const char* none : { "silent.nam", "broken.nam", "missing.nam", "" })
        EXPECT_EQ (found.count (none), 0u) << none;
    EXPECT_EQ ((*reads)["late.nam"], 1) << "a name is fitted once per call";

    // The rig's own lag (and polarity) already right: nothing is stored; its clean matches
    // do not count as stated.
    device::CaptureSet stated;
    stated.files = { fileNamed ("late.nam", 37), fileNamed ("flipped.nam", 12) };
    stated.files[1].polarity = -1;
    auto lags = LagTable::build (stated);
    lags.cleanMatches["late.nam"] = CleanMatch { 5, true, 0.0, 0.0, 0.0 };
    EXPECT_TRUE (core::fitModels (stated, reader, lags, 0.0, rate).empty());
    // A wrong stated lag is fitted over.
    stated.files[0].lag_samples = 30;
    stated.files[1].lag_samples = 30;
    const auto refit = core::fitModels (stated, reader, LagTable::build (stated), 0.0, rate);
    ASSERT_EQ (refit.size(), 2u);
    EXPECT_EQ (refit.at ("late.nam").lag, 37);
    EXPECT_EQ (refit.at ("flipped.nam").lag, 12);

    EXPECT_TRUE (core::fitModels (captures, {}, LagTable {}, 0.0, rate).empty()) << "no reader";
}

TEST (FitEngine, MeasuredResponseOfADelay)
{
    mirelka::nam::NamStage stage;
    const auto bytes = delayCapture (10, 0.5f);
    ASSERT_TRUE (capturetest::loadStage (stage, bytes, rate, 512, 2));
    const auto h = core::measureResponse (stage, core::fitFrequencies, 0.1, rate);
    ASSERT_EQ (h.size(), core::fitFrequencies.size());
    for (size_t k = 0; k < h.size(); ++k)
    {
        const auto expected = 0.5 * std::polar (1.0, -2.0 * pi * core::fitFrequencies[k] * 10.0 / rate);
        EXPECT_NEAR (std::abs (h[k] - expected), 0.0, 1e-4) << core::fitFrequencies[k];
    }
    mirelka::nam::NamStage empty;
    empty.prepareStereo (rate, 512);
    const auto flat = core::measureResponse (empty, { core::fitFrequencies.data(), 2 }, 0.1, rate);
    ASSERT_EQ (flat.size(), 2u);
    EXPECT_NEAR (std::abs (flat[0] - 1.0), 0.0, 1e-9) << "nothing live passes the signal";
}
} // namespace
