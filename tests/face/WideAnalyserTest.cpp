// The wide spectrum analyser at 48 kHz: where each resolution serves and where they blend,
// band powers of full-scale sines, the first windows and the empty ticks, the frames per gap,
// non-finite samples, and when the point mapping is rebuilt.

#include "face/WideAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace
{
using scope::WideAnalyser;
constexpr double rate = 48000.0;

void writeSine (WideAnalyser& a, double hz, float amplitude = 1.0f)
{
    for (int i = 0; i < WideAnalyser::maxSize; ++i)
        a.input[(size_t) i] = amplitude * (float) std::sin (2.0 * std::numbers::pi * hz * i / rate + 0.4);
}

TEST (WideAnalyser, ResolutionsServeFromWhereTheirBandsSpanTwoBins)
{
    auto a = std::make_unique<WideAnalyser>();
    ASSERT_EQ (a->resolutionCount(), 3);
    EXPECT_EQ (a->resolution (0).size, 16384);
    EXPECT_EQ (a->resolution (1).size, 4096);
    EXPECT_EQ (a->resolution (2).size, 1024);
    EXPECT_EQ (a->resolution (2).binOffset, 8193 + 2049);
    // r - 1/r with r = 2^(1/48): a 1/24 octave band spans two bins of fs / N from here.
    const double r = std::pow (2.0, 1.0 / 48.0), span = r - 1.0 / r;
    EXPECT_NEAR (a->lowestFrequency (1, rate), 2.0 * rate / 4096.0 / span, 1e-9);
    EXPECT_NEAR (a->lowestFrequency (1, rate), 811.5, 0.1);
    EXPECT_NEAR (a->lowestFrequency (2, rate), 3246.0, 0.2);
    EXPECT_EQ (a->lowestFrequency (0, rate), 0.0);
    EXPECT_EQ (a->lowestFrequency (3, rate), 0.0);
    EXPECT_EQ (a->lowestFrequency (1, 0.0), 0.0);

    // With every resolution holding data, points crossfade over a third of an octave above
    // each resolution's start: 811.5 .. 1022 Hz and 3246 .. 4090 Hz.
    writeSine (*a, 1000.0);
    a->analyse (14, 16384);
    scope::SpectrumPaths paths;
    paths.fill.startNewSubPath (0.0f, 100.0f);
    a->plot ({ { 0.0f, 0.0f, 900.0f, 100.0f } }, rate, 4.5, 1000.0, paths);
    const auto hzAt = [] (int i) { return 20.0 * std::pow (1000.0, i / 900.0); };
    for (int i = 0; i <= 900; ++i)
    {
        const double f = hzAt (i);
        const auto& p = a->mappedPoint (i);
        const bool inFirst = f >= 811.5 && f < 811.5 * std::cbrt (2.0);
        const bool inSecond = f >= 3246.0 && f < 3246.0 * std::cbrt (2.0);
        if (std::abs (f - 811.5) < 2.0 || std::abs (f - 1022.4) < 2.0 || std::abs (f - 3246.0) < 5.0 || std::abs (f - 4089.7) < 5.0)
            continue;
        EXPECT_EQ (p.blending, inFirst || inSecond) << f;
        if (p.blending)
        {
            EXPECT_NEAR (p.blend, std::log2 (f / (inFirst ? 811.5 : 3246.0)) * 3.0, 0.01) << f;
        }
    }
    EXPECT_NEAR (811.5 * std::cbrt (2.0), 1022.4, 0.1);
    EXPECT_NEAR (3246.0 * std::cbrt (2.0), 4089.7, 0.2);
}

TEST (WideAnalyser, FullScaleSinesReadZeroDecibelsInTheirBand)
{
    for (double hz : { 700.0, 2000.0, 8000.0 })
    {
        SCOPED_TRACE (hz);
        auto a = std::make_unique<WideAnalyser>();
        writeSine (*a, hz);
        a->analyse (14, 16384);
        // The resolution that serves the frequency.
        int k = 0;
        for (int j = 1; j < a->resolutionCount(); ++j)
            if (hz >= a->lowestFrequency (j, rate))
                k = j;
        EXPECT_EQ (k, hz < 811.5 ? 0 : (hz < 3246.0 ? 1 : 2));
        const auto band = a->bandOf (hz, k, rate);
        EXPECT_GE (band.width, 2.0);
        EXPECT_NEAR (10.0 * std::log10 (a->bandPower (band, a->averageSums())), 0.0, 0.2);
        EXPECT_NEAR (10.0 * std::log10 (a->bandPower (band, a->heldSums())), 0.0, 0.2);
        // An octave away there is next to nothing.
        EXPECT_LT (10.0 * std::log10 (std::max (a->bandPower (a->bandOf (hz * 2.0, k, rate), a->averageSums()), 1e-30)), -60.0);
    }

    // Bands above half the rate, at no frequency or at a rate of 0 are empty.
    auto a = std::make_unique<WideAnalyser>();
    for (const auto& [hz, fs] : { std::pair { 24001.0, rate }, std::pair { 0.0, rate }, std::pair { 1000.0, 0.0 }, std::pair { std::nan (""), rate } })
        EXPECT_EQ (a->bandOf (hz, 0, fs).width, 0.0) << hz << " at " << fs;
}

TEST (WideAnalyser, TheFirstWindowSetsTheSecondSmoothsEmptyTicksFade)
{
    auto a = std::make_unique<WideAnalyser>();
    writeSine (*a, 1000.0, 1.0f);
    a->analyse (14, 16384);
    const int bin = (int) std::lround (1000.0 * 16384 / rate);
    const float first = a->averages()[bin];
    EXPECT_GT (first, 0.1f);
    EXPECT_EQ (a->holds()[bin], first);
    writeSine (*a, 1000.0, 0.5f);
    a->analyse (14, 16384);
    const float second = a->averages()[bin];
    EXPECT_NEAR (second, first + (first * 0.25f - first) * 0.25f, first * 1e-3f);
    EXPECT_FLOAT_EQ (a->holds()[bin], std::max (second, first * std::pow (10.0f, -0.08f)));

    // Fifteen empty ticks leave the average; the sixteenth halves it, each further one again;
    // the hold falls 0.8 dB every tick.
    const float held = a->holds()[bin];
    for (int tick = 1; tick <= 15; ++tick)
        a->age();
    EXPECT_EQ (a->averages()[bin], second);
    EXPECT_NEAR (a->holds()[bin], held * std::pow (10.0f, -0.08f * 15.0f), held * 1e-4f);
    a->age();
    EXPECT_FLOAT_EQ (a->averages()[bin], second * 0.5f);
    a->age();
    EXPECT_FLOAT_EQ (a->averages()[bin], second * 0.25f);
    EXPECT_EQ (a->ticksWithoutData(), 16);
    for (int tick = 0; tick < 400; ++tick)
        a->age();
    EXPECT_EQ (a->averages()[bin], 0.0f);
    EXPECT_EQ (a->holds()[bin], 1e-20f);

    // Non-finite samples are silence.
    a->reset();
    a->input.fill (std::numeric_limits<float>::quiet_NaN());
    a->input[100] = std::numeric_limits<float>::infinity();
    a->analyse (14, 16384);
    for (int k = 0; k < 8193 + 2049 + 513; ++k)
        ASSERT_EQ (a->averages()[k], 0.0f) << k;
}

TEST (WideAnalyser, FramesCoverTheNewSamplesOnly)
{
    struct Case
    {
        int gap, at16384, at4096, at1024;
    };
    // s = min((L - N) / hop + 1, (hop + max(gap - N, 0) - 1) / hop + 1).
    const Case cases[] { { 0, 1, 1, 1 }, { 768, 1, 1, 1 }, { 4096, 1, 1, 7 }, { 16384, 1, 7, 31 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (WideAnalyser::framesFor (16384, 16384, c.gap), c.at16384) << c.gap;
        EXPECT_EQ (WideAnalyser::framesFor (4096, 16384, c.gap), c.at4096) << c.gap;
        EXPECT_EQ (WideAnalyser::framesFor (1024, 16384, c.gap), c.at1024) << c.gap;
    }
    // A window shorter than a resolution leaves it without data.
    auto a = std::make_unique<WideAnalyser>();
    a->analyse (12, 4096);
    EXPECT_FALSE (a->resolution (0).hasData);
    EXPECT_TRUE (a->resolution (1).hasData);
    EXPECT_TRUE (a->resolution (2).hasData);
}

TEST (WideAnalyser, TheMappingIsRebuiltOnlyWhenItsInputsChange)
{
    auto a = std::make_unique<WideAnalyser>();
    const auto plotAt = [&] (float w, double fs = rate, double tilt = 4.5) {
        scope::SpectrumPaths paths;
        paths.fill.startNewSubPath (0.0f, 90.0f);
        a->plot ({ { 0.0f, 0.0f, w, 90.0f } }, fs, tilt, 1000.0, paths);
        return paths;
    };
    plotAt (600.0f);
    EXPECT_EQ (a->mappingBuilds(), 1);
    plotAt (600.0f);
    EXPECT_EQ (a->mappingBuilds(), 1) << "same parameters, same data mask";
    writeSine (*a, 500.0);
    a->analyse (14, 16384);
    plotAt (600.0f);
    EXPECT_EQ (a->mappingBuilds(), 2) << "resolutions gained data";
    a->analyse (14, 16384);
    plotAt (600.0f);
    EXPECT_EQ (a->mappingBuilds(), 2) << "new levels, same mask";
    plotAt (601.0f);
    plotAt (601.0f, 44100.0);
    plotAt (601.0f, 44100.0, 3.0);
    EXPECT_EQ (a->mappingBuilds(), 5);

    // Points: 257 for narrow plots, 901 at most; silence and frequencies above half the rate at the bottom.
    auto paths = plotAt (100.0f);
    int points = 0;
    for (juce::Path::Iterator it (paths.held); it.next();)
        ++points;
    EXPECT_EQ (points, 257);
    a->reset();
    paths = plotAt (1200.0f, 8000.0);
    points = 0;
    for (juce::Path::Iterator it (paths.average); it.next();)
    {
        ++points;
        EXPECT_FLOAT_EQ (it.y1, 90.0f);
    }
    EXPECT_EQ (points, 901);
}
} // namespace
