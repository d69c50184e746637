/*
 * Paints the cabin on the CPU from a light set that the source supplies, along two paths. In the
 * split one, paintArt gives the dashboard, whose changes artRevision counts, and paintLive draws
 * the moving drums over it; both draw nothing while the sky check holds. paintPicture instead
 * draws background, drums, dashboard and cabin art in one go, whatever the sky check says, and
 * render runs it into a fresh image. The state is only read here, and a missing light set leaves
 * its layers out.
 */
#include "amps/halvor/Cabin.h"

#include "amps/halvor/sky/Cockpit.h"

#include <algorithm>
#include <cmath>

namespace halvor
{
namespace
{
const juce::Rectangle<float> stageArea (0.0f, 0.0f, (float) stageWidth, (float) stageHeight);

// The wheel's picture square with a margin of 2 for its turned corners' smoothing.
const juce::Rectangle<float> wheelSquare ((float) wheelArea.x - 2, (float) wheelArea.y - 2, (float) wheelArea.w + 4,
                                          (float) wheelArea.h + 4);

// Divides by the image's size, so drawTurned and drawStretched test isEmpty before they call it.
juce::AffineTransform stretchOf (const Placed& placed)
{
    const auto& a = placed.area;
    return juce::AffineTransform::scale (a.getWidth() / (float) placed.image.getWidth(),
                                         a.getHeight() / (float) placed.image.getHeight())
        .translated (a.getX(), a.getY());
}

// A full turn is 2π × 128 / π = 256 texture units, the strip's whole height, and 2π × 4 / π = 8
// faces of 32 units.
constexpr double cylinderRadius = 40.743664; // 128 / π texture units
constexpr double facesPerRadian = 1.2732395; // 4 / π
constexpr int drumWindowHeight = 34;
} // namespace

float toSixtyFourths (float value) { return (float) std::nearbyint ((double) value * 64.0) / 64.0f; }

void drawTurned (juce::Graphics& g, const Placed& placed, float degrees, float pivotX, float pivotY)
{
    if (placed.isEmpty())
        return;
    // The stretch comes first, so the pivot is in stage units and not in the picture's pixels.
    g.drawImageTransformed (placed.image, stretchOf (placed).rotated (degrees * juce::MathConstants<float>::pi / 180.0f, pivotX, pivotY));
}

void drawStretched (juce::Graphics& g, const Placed& placed)
{
    if (placed.isEmpty() || g.getClipBounds().isEmpty())
        return;
    g.drawImageTransformed (placed.image, stretchOf (placed));
}

void drawCabinArt (juce::Graphics& g, const CabinState& state, const CabinLight& light, juce::Rectangle<float> clip)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    if (! light.wheel.isEmpty() && clip.intersects (wheelSquare))
        drawTurned (g, light.wheel, state.steerAngle, (float) wheelPivot.x, (float) wheelPivot.y);
    if (! light.front.isEmpty() && clip.intersects (light.front.area))
        drawStretched (g, light.front);
    for (int i = 0; i < (int) instruments.size(); ++i)
    {
        const auto& needle = light.needles[(std::size_t) i];
        const auto& at = instruments[(std::size_t) i];
        const float half = (float) at.radius + 2.0f;
        const juce::Rectangle<float> square ((float) at.centreX - half, (float) at.centreY - half, 2 * half, 2 * half);
        if (! needle.isEmpty() && clip.intersects (square))
            drawTurned (g, needle, gaugeAngle (state.readings, i), (float) at.centreX, (float) at.centreY);
    }
    if (! light.glass.isEmpty() && clip.intersects (light.glass.area))
        drawStretched (g, light.glass);
}

// Treats each output row as a line across a cylinder seen from the front: finds the strip row at
// that angle, blends it with the next one and darkens it towards the window's edges. The pixels
// are read as PixelARGB, so the strip must be an ARGB image.
juce::Image drumImage (const juce::Image& strip, float position)
{
    const int W = strip.getWidth(), H = strip.getHeight();
    const double k = H / 256.0;
    const double c = drumWindowHeight;
    const int n = std::max (1, (int) std::lround (c * k));
    juce::Image out (juce::Image::ARGB, W, n, false);
    const juce::Image::BitmapData from (strip, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (out, juce::Image::BitmapData::writeOnly);
    for (int j = 0; j < n; ++j)
    {
        // The row's distance from the window's middle over the radius is the sine of its angle.
        // With 34 rows the first lies 16.5 units off, so t is -0.405 and the angle -0.417 radians,
        // which is about 17 units along the strip: the picture is squeezed towards the edges.
        const double t = std::clamp (((j + 0.5) / n * c - c / 2) / cylinderRadius, -1.0, 1.0);
        const double a = std::asin (t);
        const double v = std::cos (a);
        // Position 0 puts the middle of face 0 in the middle of the window: with H = 256 and a =
        // 0, p is 0.5 × 32 − 0.5 = 15.5, halfway between rows 15 and 16 of the face's rows 0 to
        // 31.
        const double p = (a * facesPerRadian + (double) position + 0.5) * 32.0 * k - 0.5;
        const double base = std::floor (p);
        int r0 = (int) std::fmod (base, (double) H);
        // fmod keeps the sign, so a negative row must be brought back. With H = 256, base -2 gives
        // r0 = 254, and base -1 gives r0 = 255 with r1 = 0, which closes the strip into a loop.
        if (r0 < 0)
            r0 += H;
        const int r1 = (r0 + 1) % H;
        const double f = p - base;
        // Full brightness in the middle, where v = 1, and about 0.84 in the outermost of 34 rows,
        // where v is 0.914.
        const double s = 0.7 * v * v * v + 0.3;
        for (int x = 0; x < W; ++x)
        {
            // Straight colours: a transparent strip pixel still shows its colour.
            auto p0 = *(const juce::PixelARGB*) from.getPixelPointer (x, r0);
            auto p1 = *(const juce::PixelARGB*) from.getPixelPointer (x, r1);
            p0.unpremultiply();
            p1.unpremultiply();
            const auto mix = [&] (int c0, int c1) {
                return (juce::uint8) std::clamp ((int) std::lround ((c0 + (c1 - c0) * f) * s), 0, 255);
            };
            auto* dest = (juce::PixelARGB*) to.getPixelPointer (x, j);
            dest->setARGB (255, mix (p0.getRed(), p1.getRed()), mix (p0.getGreen(), p1.getGreen()),
                           mix (p0.getBlue(), p1.getBlue()));
        }
    }
    return out;
}

void drawDrums (juce::Graphics& g, const CabinState& state, const CabinLight& light)
{
    const Placed* strips[2] = { &light.drumNote, &light.drumSharp };
    const float positions[2] = { state.notePosition, state.sharpPosition };
    for (int d = 0; d < 2; ++d)
    {
        if (strips[d]->isEmpty())
            continue;
        const auto& drum = drums[(std::size_t) d];
        Placed shown { drumImage (strips[d]->image, positions[d]),
                       { (float) (drum.centreX - drum.width / 2), (float) (drum.centreY - drumWindowHeight / 2.0),
                         (float) drum.width, (float) drumWindowHeight } };
        drawStretched (g, shown);
    }
}

void paintStandInSky (juce::Graphics& g, float level)
{
    const auto top = juce::Colour (0xff3a1d10).interpolatedWith (juce::Colour (0xff1c0f0b), level);
    const auto horizon = juce::Colour (0xff8a4a22).interpolatedWith (juce::Colour (0xff4a2618), level);
    const auto middle = juce::Colour (0xff6b3519).interpolatedWith (juce::Colour (0xff2e1811), level);
    juce::ColourGradient sunset (top, 0.0f, 0.0f, horizon, 0.0f, 583.42f, false);
    sunset.addColour (0.55, middle);
    g.setGradientFill (sunset);
    g.fillRect (stageArea);
}

juce::Image standInSkyImage (float level, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (stageWidth * scale), juce::roundToInt (stageHeight * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paintStandInSky (g, level);
    return image;
}

Cabin::Cabin (const CabinState& s, CabinSource& from) : state (s), source (from) {}

// Lights in 0 … 1 give 0 … 64, which fits the 8 bits each has. Revision 1, glow 0.5, shown 1 and
// no sky pack to ((1 × 256 + 32) × 256 + 64) × 2 = 147584.
std::int64_t Cabin::cacheKey() const
{
    const std::int64_t glow = (std::int64_t) std::nearbyint ((double) state.glowLight * 64.0);
    const std::int64_t shown = (std::int64_t) std::nearbyint ((double) state.shownLight * 64.0);
    return ((((((std::int64_t) source.revision << 8) | glow) << 8) | shown) * 2) | (skyShowing() ? 1 : 0);
}

// Counts changes instead of returning the key, so going back to an earlier light still gives a new
// number. lastKey starts at -1, which no key made of non-negative parts equals, so the first call
// returns 1.
int Cabin::artRevision() const
{
    const auto key = cacheKey();
    if (key != lastKey)
    {
        lastKey = key;
        ++revisionCount;
    }
    return revisionCount;
}

void Cabin::paintArt (juce::Graphics& g, float)
{
    if (skyShowing())
        return;
    const auto* light = source.cabinLight();
    if (light == nullptr || light->dashboard.isEmpty())
        return;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    drawStretched (g, light->dashboard);
}

void Cabin::paintLive (juce::Graphics& g)
{
    // Told before the returns below, so the source learns the scale even while no light set is
    // ready.
    source.drawnAtScale (g.getInternalContext().getPhysicalPixelScaleFactor());
    if (skyShowing())
        return;
    const auto* light = source.cabinLight();
    if (light == nullptr || light->dashboard.isEmpty())
        return;
    // The drums lie inside the dashboard's clear windows, so drawn over the cached dashboard
    // they give the same pixels as drawn under it.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    drawDrums (g, state, *light);
}

juce::Rectangle<int> Cabin::historyArea() const { return { 1188, 685, 434, 44 }; }

void Cabin::paintPicture (juce::Graphics& g, float)
{
    if (still.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (still, stageArea);
    }
    else
    {
        paintStandInSky (g, toSixtyFourths (state.shownLight));
    }
    const auto* light = source.cabinLight();
    if (light == nullptr)
        return;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    drawDrums (g, state, *light);
    drawStretched (g, light->dashboard);
    drawCabinArt (g, state, *light, stageArea);
}

juce::Image Cabin::render (float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (stageWidth * scale), juce::roundToInt (stageHeight * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paintingArt = false;
    paintPicture (g, scale);
    return image;
}

// The same 64ths as in paintPicture, so both skies match for one shown light.
void StandInSky::paint (juce::Graphics& g) { paintStandInSky (g, toSixtyFourths (state.shownLight)); }
} // namespace halvor
