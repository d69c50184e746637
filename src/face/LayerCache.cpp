#include "face/LayerCache.h"

#include <cmath>
#include <vector>

namespace face
{
namespace
{
// A run of one row's pixels that draws the same way.
struct Run
{
    int x = 0, width = 0;
    bool opaque = false;
    bool operator== (const Run&) const = default;
};

// Short runs cost more as clip rectangles than they save: empty pixels between inked ones
// blend to nothing and opaque ones blend to themselves, so both may join the blended run.
constexpr int shortestGap = 8, shortestCopy = 16;

void rowRuns (const juce::PixelARGB* row, int width, std::vector<Run>& runs)
{
    runs.clear();
    int x = 0;
    while (x < width)
    {
        const auto a = row[x].getAlpha();
        if (row[x].getNativeARGB() == 0)
        {
            ++x;
            continue;
        }
        int end = x + 1;
        if (a == 255)
            while (end < width && row[end].getAlpha() == 255)
                ++end;
        else
            while (end < width && row[end].getNativeARGB() != 0 && row[end].getAlpha() != 255)
                ++end;
        const bool opaque = a == 255 && end - x >= shortestCopy;
        if (! runs.empty() && ! runs.back().opaque && ! opaque && x - (runs.back().x + runs.back().width) < shortestGap)
            runs.back().width = end - runs.back().x;
        else
            runs.push_back ({ x, end - x, opaque });
        x = end;
    }
}
} // namespace

void LayerCache::split()
{
    opaque.clear();
    blended.clear();
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const int width = image.getWidth(), height = image.getHeight();
    std::vector<Run> runs, open;
    int openFrom = 0;
    const auto close = [&] (int y) {
        for (const auto& r : open)
            (r.opaque ? opaque : blended).addWithoutMerging ({ r.x, openFrom, r.width, y - openFrom });
    };
    // Rows that split alike (most rows of a panel) make one rectangle per run.
    for (int y = 0; y < height; ++y)
    {
        rowRuns (reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y)), width, runs);
        if (runs != open)
        {
            close (y);
            open.swap (runs);
            openFrom = y;
        }
    }
    close (height);

    solid = {};
    if (opaque.isEmpty())
        return;
    solid = juce::Image (juce::Image::RGB, width, height, false);
    const juce::Image::BitmapData out (solid, juce::Image::BitmapData::writeOnly);
    for (const auto& r : opaque)
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            const auto* from = reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (r.getX(), y));
            auto* to = reinterpret_cast<juce::PixelRGB*> (out.getPixelPointer (r.getX(), y));
            for (int x = 0; x < r.getWidth(); ++x)
                to[x].set (from[x]);
        }
}

void LayerCache::draw (juce::Graphics& g, int width, int height, const std::function<void (juce::Graphics&)>& paintLayer)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (width <= 0 || height <= 0 || s <= 0.0f)
        return;
    if (! image.isValid() || width != w || height != h || s != scale)
    {
        w = width;
        h = height;
        scale = s;
        image = juce::Image (juce::Image::ARGB, (int) std::ceil ((float) width * s), (int) std::ceil ((float) height * s), true);
        {
            juce::Graphics layer (image);
            layer.addTransform (juce::AffineTransform::scale (s));
            paintLayer (layer);
        }
        ++painted;
        split();
    }
    // Back at one image pixel per screen pixel: a plain copy, nothing resampled. Whole: an
    // image takes the opacity of the colour last set, which a trace drawn before may have left.
    juce::Graphics::ScopedSaveState keep (g);
    g.setOpacity (1.0f);
    const auto unscale = juce::AffineTransform::scale (1.0f / s);
    if (! copies (s))
    {
        g.drawImageTransformed (image, unscale);
        return;
    }
    g.addTransform (unscale);
    // Part by part, each cut to the clip first: JUCE clips a whole picture to a list of
    // rectangles through an edge table as tall as the picture, one cut per gap between them.
    const auto within = g.getClipBounds();
    const auto drawParts = [&g, within] (const juce::Image& from, const juce::RectangleList<int>& parts) {
        for (const auto& r : parts)
            if (const auto part = r.getIntersection (within); ! part.isEmpty())
                g.drawImageAt (from.getClippedImage (part), part.getX(), part.getY());
    };
    drawParts (solid, opaque);
    drawParts (image, blended);
}

bool LayerCache::copies (float s) noexcept
{
    // Clip edges fall between screen pixels only at a whole scale that undoes exactly.
    return s == std::round (s) && (1.0f / s) * s == 1.0f;
}

juce::RectangleList<int> LayerCache::coveredArea (int width, int height, float pixelScale) const
{
    juce::RectangleList<int> covered;
    if (! image.isValid() || width != w || height != h || pixelScale != scale || ! copies (scale))
        return covered;
    // Inward to whole units: a unit only partly copied is painted under as before.
    const auto inUnits = [this] (int v, bool up) { return (int) (up ? std::ceil ((float) v / scale) : std::floor ((float) v / scale)); };
    for (const auto& r : opaque)
    {
        const int x0 = inUnits (r.getX(), true), y0 = inUnits (r.getY(), true);
        const int x1 = inUnits (r.getRight(), false), y1 = inUnits (r.getBottom(), false);
        if (x1 > x0 && y1 > y0)
            covered.addWithoutMerging ({ x0, y0, x1 - x0, y1 - y0 });
    }
    return covered;
}
} // namespace face
