// The kept stroke outline: filling it gives strokePath's pixels for curved, mitred and rounded
// strokes at whole and fractional pixel scales and at an offset; it is worked out again when
// its key, the stroke or the scale changes and not otherwise.

#include "face/StrokeCache.h"

#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// An open curve, whose ends show the cap style, plus a closed rounded rectangle that it crosses.
// Amplitude is the only thing that varies the shape, so it is enough to identify the path.
void wave (juce::Path& p, float amplitude)
{
    p.startNewSubPath (2.0f, 30.0f);
    for (int x = 3; x < 118; ++x)
        p.lineTo ((float) x, 30.0f + amplitude * std::sin ((float) x * 0.17f));
    p.addRoundedRectangle (4.5f, 4.5f, 60.0f, 40.0f, 6.0f);
}

// Both routes share the image size, transform, colour and path, so a pixel that differs can only
// come from the cache. The direct route never touches the cache and leaves its build count alone.
juce::Image draw (float scale, bool cached, face::StrokeCache& cache, float amplitude, const juce::PathStrokeType& type)
{
    juce::Image image (juce::Image::ARGB, (int) std::ceil (130.0f * scale), (int) std::ceil (70.0f * scale), true);
    juce::Graphics g (image);
    // The offset is applied after the scale, so it stays 1.25 by 3 pixels at every scale: at scale
    // 2 the point (2, 30) lands on (5.25, 63).
    g.addTransform (juce::AffineTransform::scale (scale).translated (1.25f, 3.0f));
    // Partly transparent, so a pixel painted twice would differ from one painted once.
    g.setColour (juce::Colour (0xb0ff8a3d));
    if (cached)
        cache.stroke (g, face::DrawnKey().exact (amplitude), type, [amplitude] (juce::Path& p) { wave (p, amplitude); });
    else
    {
        juce::Path p;
        wave (p, amplitude);
        g.strokePath (p, type);
    }
    return image;
}

// One cache serves all 18 combinations, each differing from the one before it, so the expected
// count rises by one per combination. The second cached draw repeats the first exactly and must
// leave the count where it was.
TEST (StrokeCache, FillsStrokePathsOwnPixelsAndStrokesOnlyWhenAskedForAnother)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::PathStrokeType types[] { { 1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded },
                                         { 2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt },
                                         juce::PathStrokeType (1.0f) };
    face::StrokeCache cache;
    int builds = 0;
    for (float scale : { 1.0f, 2.0f, 1.5f })
        for (const auto& type : types)
            for (float amplitude : { 12.0f, 7.5f })
            {
                SCOPED_TRACE ("scale " + juce::String (scale) + ", width " + juce::String (type.getStrokeThickness())
                              + ", amplitude " + juce::String (amplitude));
                const auto reference = draw (scale, false, cache, amplitude, type);
                EXPECT_TRUE (qmtest::sameWithin (draw (scale, true, cache, amplitude, type), reference, { 0, 0.0 }));
                EXPECT_EQ (cache.builds(), ++builds) << "a new key, stroke or scale strokes again";
                EXPECT_TRUE (qmtest::sameWithin (draw (scale, true, cache, amplitude, type), reference, { 0, 0.0 }));
                EXPECT_EQ (cache.builds(), builds) << "the same ones stroke nothing";
            }
}
} // namespace
