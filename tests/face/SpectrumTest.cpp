// The live spectrum behind the plots: levels against NumPy's rfft on frames a script writes,
// the smoothed and held curves through frames and empty ticks, the order's clamp, and the
// points across a plot for widths, the rate's edge, the tilt and degenerate axes.

#include "face/Spectrum.h"

#include "support/AllocationGuard.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
using face::FreqAxis;
using face::SpectrumAnalyser;
using face::SpectrumSink;

// A full-scale sine on the centre of bin k of a frame of 2^order samples.
void writeSine (SpectrumAnalyser& a, int order, int bin)
{
    const int n = 1 << order;
    for (int i = 0; i < n; ++i)
        a.input[(size_t) i] = (float) std::sin (2.0 * std::numbers::pi * bin * i / n);
}

// Starts every curve fresh on the frame in `input`: an analysis at another order first.
void analyseFresh (SpectrumAnalyser& a, int order)
{
    const auto frame = a.input;
    a.setOrder (order == 10 ? 11 : 10);
    a.input = frame;
    a.setOrder (order);
}

TEST (SpectrumAnalyser, LevelsMatchNumpysRfftWithTheSymmetricHann)
{
    // The script writes the frames (a sine on bin 100 at order 11, then noise at three orders)
    // and their levels: |rfft(x * hann)| / (n / 4) in dB, the window symmetric, floored at -200.
    const auto numbers = qmtest::parseNumbers (qmtest::runPython (R"(
import numpy as np
rng = np.random.default_rng(85)
def frame(order, noise):
    n = 2**order
    if noise:
        x = rng.uniform(-1.0, 1.0, n).astype(np.float32)
    else:
        x = np.sin(2 * np.pi * 100 * np.arange(n) / n).astype(np.float32)
    w = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(n) / (n - 1))
    m = np.abs(np.fft.rfft(x.astype(np.float64) * w)) / (n * 0.25)
    db = np.where(m > 0, 20 * np.log10(np.maximum(m, 1e-300)), -200.0)
    db = np.maximum(db, -200.0)
    print(order, ' '.join('%.9g' % v for v in x), ' '.join('%.9g' % v for v in db))
for order, noise in ((11, False), (11, True), (10, True), (14, True)):
    frame(order, noise)
)"));
    auto a = std::make_unique<SpectrumAnalyser>();
    size_t at = 0;
    for (int frameNumber = 0; frameNumber < 4; ++frameNumber)
    {
        SCOPED_TRACE (frameNumber);
        ASSERT_LT (at, numbers.size());
        const int order = (int) numbers[at++];
        const int n = 1 << order, bins = n / 2 + 1;
        ASSERT_LE (at + (size_t) (n + bins), numbers.size());
        for (int i = 0; i < n; ++i)
            a->input[(size_t) i] = (float) numbers[at + (size_t) i];
        const double* expected = numbers.data() + at + n;
        at += (size_t) (n + bins);

        analyseFresh (*a, order);
        ASSERT_EQ (a->binCount, bins);
        if (frameNumber == 0)
        {
            EXPECT_NEAR (a->smoothedDb[100], 0.0, 0.01) << "a full-scale sine reads 0 dB";
            EXPECT_NEAR (expected[100], 0.0, 0.01);
        }
        if (frameNumber == 0)
        {
            // The sine's neighbours lie near the float transform's own noise: its bin and the
            // two beside it are what the frame shows.
            for (int k : { 99, 100, 101 })
                EXPECT_NEAR (a->smoothedDb[(size_t) k], expected[k], 0.01) << "bin " << k;
            continue;
        }
        int compared = 0;
        for (int k = 0; k < bins; ++k)
            if (expected[k] > -120.0)
            {
                ++compared;
                EXPECT_NEAR (a->smoothedDb[(size_t) k], expected[k], 0.01) << "bin " << k;
                EXPECT_EQ (a->heldDb[(size_t) k], a->smoothedDb[(size_t) k]) << "bin " << k;
            }
        EXPECT_GT (compared, bins - 4);
    }
}

TEST (SpectrumAnalyser, CurvesRiseFallAndFreezeByTheirRates)
{
    auto a = std::make_unique<SpectrumAnalyser>();
    EXPECT_EQ (a->order, 11);
    EXPECT_EQ (a->fftSize, 2048);
    EXPECT_EQ (a->binCount, 1025);
    EXPECT_FLOAT_EQ (a->window[0], 0.0f);
    EXPECT_FLOAT_EQ (a->window[2047], 0.0f);
    EXPECT_EQ (a->smoothedDb[8192], -200.0f);

    // The first frame at the constructed order is not fresh: a quarter of the way up, twice.
    writeSine (*a, 11, 100);
    a->setOrder (11);
    EXPECT_NEAR (a->smoothedDb[100], -150.0, 0.01);
    EXPECT_NEAR (a->heldDb[100], -150.0, 0.01) << "the held curve follows the smoothed one up";
    writeSine (*a, 11, 100);
    a->setOrder (11);
    EXPECT_NEAR (a->smoothedDb[100], -112.5, 0.01);

    // Fresh at 0 dB, then empty ticks: the held curve falls 0.8 dB each, down to the floor;
    // the smoothed curve stands for 15 ticks and sinks 5 % of the way on the 16th.
    writeSine (*a, 11, 100);
    analyseFresh (*a, 11);
    const float level = a->smoothedDb[100];
    EXPECT_NEAR (level, 0.0, 0.01);
    for (int tick = 1; tick <= 15; ++tick)
    {
        a->age();
        EXPECT_EQ (a->smoothedDb[100], level) << tick;
        EXPECT_NEAR (a->heldDb[100], level - 0.8 * tick, 1e-3) << tick;
    }
    a->age();
    EXPECT_NEAR (a->smoothedDb[100], level + 0.05 * (-200.0 - level), 1e-3);
    a->age();
    EXPECT_NEAR (a->smoothedDb[100], level + (1.0 - 0.95 * 0.95) * (-200.0 - level), 1e-3);
    EXPECT_EQ (a->frameAge, 16);
    for (int tick = 0; tick < 300; ++tick)
        a->age();
    EXPECT_EQ (a->heldDb[100], -200.0f);
    EXPECT_GE (a->smoothedDb[100], -200.0f);

    // A frame resets the age and takes the smoothed curve up again from where it sank.
    const float sunk = a->smoothedDb[100];
    writeSine (*a, 11, 100);
    a->setOrder (11);
    EXPECT_EQ (a->frameAge, 0);
    EXPECT_NEAR (a->smoothedDb[100], sunk + 0.25 * (level - sunk), 0.01);
}

TEST (SpectrumAnalyser, RestsOnceNoCurveMovesWhereAPlotShowsIt)
{
    auto a = std::make_unique<SpectrumAnalyser>();
    a->age();
    EXPECT_TRUE (a->resting()) << "curves on the floor stay there";
    writeSine (*a, 11, 100);
    analyseFresh (*a, 11);
    EXPECT_FALSE (a->resting()) << "a new frame";
    // The held peak at 0 dB falls 0.8 dB a tick: it moves on screen down to -110 dB (138
    // ticks), where it lies under the bottom edge of every plot even at 20 kHz, lifted 19.5 dB
    // by the tilt; the smoothed curve sinks under it long before.
    int firstRest = -1;
    for (int tick = 1; tick <= 400; ++tick)
    {
        a->age();
        if (a->resting() && firstRest < 0)
            firstRest = tick;
        if (firstRest > 0)
        {
            EXPECT_TRUE (a->resting()) << tick << ": once resting, it stays so";
        }
    }
    EXPECT_EQ (firstRest, 139);
    // After 400 ticks the curves lie on the floor: a first frame of the sine lifts them a
    // quarter of the way, to -150 dB, a second to -112.5 dB, both under every plot; the third
    // shows.
    for (const double level : { -150.0, -112.5 })
    {
        writeSine (*a, 11, 100);
        a->setOrder (11);
        EXPECT_NEAR (a->smoothedDb[100], level, 0.01);
        EXPECT_TRUE (a->resting()) << level << " dB lies under every plot's bottom edge";
    }
    writeSine (*a, 11, 100);
    a->setOrder (11);
    EXPECT_FALSE (a->resting());
}

// A frame repaints a plot only where a curve moves by more than a pixel can show: frames of
// silence (a tap fed by a muted block) and the curves' last approach to a steady level leave
// it resting; a frame at a new order always moves.
TEST (SpectrumAnalyser, FramesThatMoveNoCurveVisiblyLeaveItResting)
{
    auto a = std::make_unique<SpectrumAnalyser>();
    const auto frame = [&] (float amplitude, int order = 11) {
        writeSine (*a, order, 100);
        for (int i = 0; i < (1 << order); ++i)
            a->input[(size_t) i] *= amplitude;
        a->setOrder (order);
        return ! a->resting();
    };
    EXPECT_FALSE (frame (0.0f)) << "silence at the order it has: the floor stays";
    for (int i = 0; i < 30; ++i)
        EXPECT_FALSE (frame (0.0f)) << i;
    EXPECT_TRUE (frame (0.0f, 12)) << "a new order starts the curves afresh";
    EXPECT_FALSE (frame (0.0f, 12));

    // A steady sine: from the floor the smoothed curve's first two frames rise unseen (to
    // -151.5 and -115.1 dB); it then closes on its level by a quarter of the gap a frame, so it
    // moves visibly until it is within 0.2 dB, then rests; a level 1 dB up moves it again.
    a = std::make_unique<SpectrumAnalyser>();
    int unseen = 0;
    while (! frame (0.5f) && unseen < 10)
        ++unseen;
    EXPECT_EQ (unseen, 2);
    int moving = 0;
    while (frame (0.5f) && moving < 100)
        ++moving;
    EXPECT_LT (moving, 100) << "a steady level comes to rest";
    const float level = 20.0f * std::log10 (0.5f);
    EXPECT_NEAR (a->smoothedDb[100], level, 0.2);
    EXPECT_FALSE (frame (0.5f)) << "the same frame again";
    EXPECT_TRUE (frame (0.5f * std::pow (10.0f, 1.0f / 20.0f))) << "a dB";
}

TEST (SpectrumAnalyser, OrdersOutsideTheRangeAreClampedAndStartFresh)
{
    struct Case
    {
        int asked, order, size, bin;
    };
    const Case cases[] { { 15, 14, 16384, 800 }, { 3, 10, 1024, 50 }, { 12, 12, 4096, 200 } };
    auto a = std::make_unique<SpectrumAnalyser>();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        writeSine (*a, c.order, c.bin);
        a->setOrder (c.asked);
        EXPECT_EQ (a->order, c.order);
        EXPECT_EQ (a->fftSize, c.size);
        EXPECT_EQ (a->binCount, c.size / 2 + 1);
        EXPECT_NEAR (a->smoothedDb[(size_t) c.bin], 0.0, 0.01) << "fresh: the frame's own level";
        EXPECT_EQ (a->heldDb[(size_t) c.bin], a->smoothedDb[(size_t) c.bin]);
        EXPECT_FLOAT_EQ (a->window[(size_t) c.size - 1], 0.0f);
        // Symmetric: its peak lies between the two middle samples.
        EXPECT_NEAR (a->window[(size_t) c.size / 2], 0.5 - 0.5 * std::cos (std::numbers::pi * c.size / (c.size - 1)), 1e-6);
        EXPECT_EQ (a->window[(size_t) c.size / 2], a->window[(size_t) c.size / 2 - 1]);
        // The same order again is no longer fresh.
        const float before = a->smoothedDb[(size_t) c.bin + 3];
        writeSine (*a, c.order, c.bin);
        a->setOrder (c.asked);
        EXPECT_NEAR (a->smoothedDb[(size_t) c.bin], 0.0, 0.01);
        EXPECT_EQ (a->smoothedDb[(size_t) c.bin + 3], before) << "a steady frame leaves the smoothed curve where it is";
    }
}

TEST (SpectrumAnalyser, AnalysingAndAgeingAllocateNothing)
{
    auto a = std::make_unique<SpectrumAnalyser>();
    struct Tap
    {
        std::atomic<bool> ready { true };
        std::array<float, 16384> window {};
        int windowSize = 4096, windowOrder = 12;
    } tap;
    qmtest::AllocationGuard guard;
    for (int order : { 11, 14, 10, 12, 15, 3 })
    {
        writeSine (*a, std::clamp (order, 10, 14), 40);
        a->setOrder (order);
        a->age();
    }
    EXPECT_TRUE (face::feed (*a, tap, 12));
    EXPECT_FALSE (face::feed (*a, tap, 12));
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.frees(), 0u);
}

TEST (SpectrumAnalyser, FeedingTakesTheWindowAndAnalysesOnlyTheWantedOrder)
{
    auto a = std::make_unique<SpectrumAnalyser>();
    struct Tap
    {
        std::atomic<bool> ready { false };
        std::array<float, 16384> window {};
        int windowSize = 0, windowOrder = 0;
    } tap;
    for (int i = 0; i < 4096; ++i)
        tap.window[(size_t) i] = (float) std::sin (2.0 * std::numbers::pi * 300 * i / 4096);

    // Nothing published: an empty tick.
    EXPECT_FALSE (face::feed (*a, tap, 12));
    EXPECT_EQ (a->frameAge, 1);
    // A window of another order is taken and handed back, but the analyser only ages.
    tap.windowSize = 4096;
    tap.windowOrder = 12;
    tap.ready = true;
    EXPECT_FALSE (face::feed (*a, tap, 11));
    EXPECT_FALSE (tap.ready.load());
    EXPECT_EQ (a->frameAge, 2);
    EXPECT_EQ (a->order, 11);
    EXPECT_EQ (a->input[4095], tap.window[4095]);
    // The wanted order is analysed, fresh since the order changed.
    tap.ready = true;
    EXPECT_TRUE (face::feed (*a, tap, 12));
    EXPECT_FALSE (tap.ready.load());
    EXPECT_EQ (a->order, 12);
    EXPECT_EQ (a->frameAge, 0);
    EXPECT_NEAR (a->smoothedDb[300], 0.0, 0.01);
    // A short window is padded with silence up to its order's length.
    tap.windowSize = 100;
    tap.ready = true;
    a->input.fill (1.0f);
    face::feed (*a, tap, 12);
    EXPECT_EQ (a->input[100], 0.0f);
}

// Every point of both paths, in order.
struct Points
{
    std::vector<juce::Point<float>> fill, peak;
};

Points pointsOf (const SpectrumAnalyser& a, FreqAxis axis, double rate, double tilt = 0.0, juce::Point<float> origin = {})
{
    juce::Path fill, peak;
    fill.startNewSubPath (origin);
    bool first = true;
    SpectrumSink sink { fill, { origin.x, origin.y, axis.width, axis.height }, first, peak };
    FreqAxis::spectrumPoints (a, axis, rate, tilt, 1000.0, sink);
    Points p;
    for (juce::Path::Iterator it (fill); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo)
            p.fill.emplace_back (it.x1, it.y1);
    for (juce::Path::Iterator it (peak); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo || it.elementType == juce::Path::Iterator::startNewSubPath)
            p.peak.emplace_back (it.x1, it.y1);
    EXPECT_FALSE (first);
    return p;
}

// An analyser whose both curves read the level in every bin.
std::unique_ptr<SpectrumAnalyser> flatAt (float db)
{
    auto a = std::make_unique<SpectrumAnalyser>();
    a->smoothedDb.fill (db);
    a->heldDb.fill (db);
    return a;
}

TEST (SpectrumPoints, CountsFollowTheWidthWithinTheirLimits)
{
    const auto a = flatAt (-45.0f);
    struct Case
    {
        float width;
        size_t points;
    };
    for (const auto& c : { Case { 1000.0f, 901 }, Case { 900.0f, 901 }, Case { 400.0f, 401 }, Case { 100.0f, 257 }, Case { 0.0f, 257 } })
    {
        SCOPED_TRACE (c.width);
        const auto p = pointsOf (*a, { c.width, 90.0f }, 48000.0, 0.0, { 10.0f, 5.0f });
        EXPECT_EQ (p.fill.size(), c.points);
        EXPECT_EQ (p.peak.size(), c.points);
        // The first on the left edge, the last on the right, every one at -45 dB: half way down.
        EXPECT_FLOAT_EQ (p.fill.front().x, 10.0f);
        EXPECT_FLOAT_EQ (p.fill.back().x, 10.0f + c.width);
        for (const auto& pt : p.fill)
            EXPECT_NEAR (pt.y, 5.0f + 45.0f, 1e-3f);
    }
}

TEST (SpectrumPoints, AboveHalfTheRateThePointsLieOnTheBottomOnceTheBinsRunOut)
{
    // At 8 kHz the last bin is 4 kHz: points beyond the first that reaches it lie at -200 dB,
    // on the bottom edge; the ones below it read the curves (0 dB: the top edge).
    const auto a = flatAt (0.0f);
    const FreqAxis axis { 900.0f, 120.0f };
    const auto p = pointsOf (*a, axis, 8000.0);
    ASSERT_EQ (p.fill.size(), 901u);
    int reached = -1;
    for (int i = 0; i <= 900; ++i)
    {
        const double f = axis.frequencyAt ((float) i);
        if (f <= 4000.0 || reached < 0)
        {
            EXPECT_NEAR (p.fill[(size_t) i].y, 0.0f, 1e-3f) << i;
            EXPECT_NEAR (p.peak[(size_t) i].y, 0.0f, 1e-3f) << i;
            if (f > 4000.0)
                reached = i;
        }
        else
        {
            EXPECT_FLOAT_EQ (p.fill[(size_t) i].y, 120.0f) << i;
            EXPECT_FLOAT_EQ (p.peak[(size_t) i].y, 120.0f) << i;
        }
    }
    EXPECT_GT (reached, 0);
    EXPECT_LT (reached, 900);
}

TEST (SpectrumPoints, TheTiltLiftsByItsSlopeAboutItsReference)
{
    // With 900 steps, point 600 is 2 kHz and point 300 is 200 Hz; 90 px span 90 dB.
    const auto a = flatAt (-45.0f);
    const FreqAxis axis { 900.0f, 90.0f };
    const auto flat = pointsOf (*a, axis, 48000.0);
    const auto tilted = pointsOf (*a, axis, 48000.0, 4.5);
    EXPECT_NEAR (axis.frequencyAt (600.0f), 2000.0, 1e-6);
    EXPECT_NEAR (flat.fill[600].y - tilted.fill[600].y, 4.5f, 1e-3f);
    EXPECT_NEAR (flat.peak[600].y - tilted.peak[600].y, 4.5f, 1e-3f);
    EXPECT_NEAR (flat.fill[300].y - tilted.fill[300].y, 4.5 * std::log2 (0.2), 1e-3);
}

TEST (SpectrumPoints, SparseBinsGiveTheirPeakAndDenseOnesInterpolate)
{
    // One loud bin at 10 kHz (bin 427 at 2048 points and 48 kHz), where points lie several
    // bins apart: exactly one point sees it.
    auto a = flatAt (-90.0f);
    a->smoothedDb[427] = a->heldDb[427] = 0.0f;
    const FreqAxis axis { 900.0f, 90.0f };
    int loud = 0;
    for (const auto& pt : pointsOf (*a, axis, 48000.0).fill)
        loud += pt.y < 1.0f ? 1 : 0;
    EXPECT_EQ (loud, 1);

    // At 20 Hz the first point lies 0.853 of the way from bin 0 to bin 1: with bin 1 at 0 dB
    // it reads -90 + 0.853 * 90 dB, 13.2 px from the top.
    a->smoothedDb[1] = a->heldDb[1] = 0.0f;
    const double share = 20.0 * 2048.0 / 48000.0;
    const auto p = pointsOf (*a, axis, 48000.0);
    EXPECT_NEAR (p.fill[0].y, 90.0 * (1.0 - share), 1e-3);
    EXPECT_NEAR (p.peak[0].y, 90.0 * (1.0 - share), 1e-3);
}

TEST (SpectrumPoints, AnySampleRateAndAxisGivesFinitePointsOnThePlot)
{
    const auto a = flatAt (-30.0f);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        FreqAxis axis;
        double rate;
    };
    const Case cases[] {
        { "rate 0 (before preparation)", { 400.0f, 90.0f }, 0.0 },
        { "rate 8000", { 400.0f, 90.0f }, 8000.0 },
        { "negative rate", { 400.0f, 90.0f }, -48000.0 },
        { "NaN rate", { 400.0f, 90.0f }, nan },
        { "low edge 0 Hz", { 400.0f, 90.0f, 0.0, 20000.0 }, 48000.0 },
        { "low edge 0 Hz at rate 0", { 400.0f, 90.0f, 0.0, 20000.0 }, 0.0 },
        { "negative edges", { 400.0f, 90.0f, -20.0, -5.0 }, 48000.0 },
        { "edges reversed", { 400.0f, 90.0f, 20000.0, 20.0 }, 48000.0 },
        { "infinite high edge", { 400.0f, 90.0f, 20.0, inf }, 48000.0 },
        { "no level span", { 400.0f, 90.0f, 20.0, 20000.0, -30.0, -30.0 }, 48000.0 },
        { "NaN levels", { 400.0f, 90.0f, 20.0, 20000.0, nan, nan }, 48000.0 },
        { "NaN width", { std::numeric_limits<float>::quiet_NaN(), 90.0f }, 48000.0 },
        { "negative width", { -50.0f, 90.0f }, 48000.0 },
        { "huge width", { 1.0e30f, 90.0f }, 48000.0 },
        { "no height", { 400.0f, 0.0f }, 48000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto p = pointsOf (*a, c.axis, c.rate, 4.5);
        EXPECT_GE (p.fill.size(), 257u);
        EXPECT_LE (p.fill.size(), 901u);
        for (const auto* points : { &p.fill, &p.peak })
            for (const auto& pt : *points)
            {
                ASSERT_TRUE (std::isfinite (pt.x));
                ASSERT_TRUE (std::isfinite (pt.y));
                ASSERT_GE (pt.y, std::min (0.0f, c.axis.height));
                ASSERT_LE (pt.y, std::max (0.0f, c.axis.height));
            }
    }
}

// A plot's walk across its axis is worked out once while the axis, the rate, the analyser's
// size and the tilt stay: a repaint of both curves reuses it, and each change of one of them
// works it out once more, with the points the log axis gives (a flat spectrum, tilted).
TEST (FreqAxis, TheWalkAcrossAnAxisIsWorkedOutOncePerAxisRateSizeAndTilt)
{
    auto a = flatAt (-45.0f);
    struct Case
    {
        const char* change;
        float width;
        double rate, tilt;
        int order;
    };
    const Case cases[] { { "first", 500.0f, 48000.0, 4.5, 11 }, { "width", 300.0f, 48000.0, 4.5, 11 }, { "rate", 300.0f, 96000.0, 4.5, 11 }, { "tilt", 300.0f, 96000.0, 3.0, 11 }, { "size", 300.0f, 96000.0, 3.0, 12 }, { "back to the first", 500.0f, 48000.0, 4.5, 11 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        a->fftSize = 1 << c.order;
        a->binCount = a->fftSize / 2 + 1;
        const FreqAxis axis { c.width, 90.0f };
        const int before = FreqAxis::walksBuiltOnThisThread();
        const auto p = pointsOf (*a, axis, c.rate, c.tilt);
        const auto again = pointsOf (*a, axis, c.rate, c.tilt);
        // The last case's axis is still kept from the first.
        EXPECT_EQ (FreqAxis::walksBuiltOnThisThread() - before, c.change == cases[5].change ? 0 : 1);
        EXPECT_EQ (p.fill, again.fill);
        EXPECT_EQ (p.peak, again.peak);
        for (const auto& pt : p.fill)
        {
            const double hz = 20.0 * std::pow (1000.0, (double) pt.x / c.width);
            const double db = -45.0 + std::log2 (hz / 1000.0) * c.tilt;
            ASSERT_NEAR (pt.y, 90.0 * std::clamp (-db / 90.0, 0.0, 1.0), 1e-3) << pt.x;
        }
    }
}

TEST (FreqAxis, FrequencyAtMapsTheWidthLogarithmically)
{
    const FreqAxis axis { 600.0f, 100.0f };
    const std::pair<float, double> cases[] { { 0.0f, 20.0 }, { 200.0f, 200.0 }, { 400.0f, 2000.0 }, { 600.0f, 20000.0 }, { -50.0f, 20.0 }, { 9000.0f, 20000.0 } };
    for (const auto& [x, hz] : cases)
        EXPECT_NEAR (axis.frequencyAt (x), hz, hz * 1e-9) << x;
    // No width: every x is the left edge.
    EXPECT_NEAR ((FreqAxis { 0.0f, 10.0f }.frequencyAt (0.5f)), 20.0 * std::pow (1000.0, 0.5), 1e-6);
}
} // namespace
