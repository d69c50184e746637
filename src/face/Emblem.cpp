/*
 * Turns the brightness of a logo drawing into an alpha mask, then lights the logo by tinting that
 * mask with a halo or by filling it with a flat sheen. Pointer events only set the spring's
 * target; the timer steps the spring and asks for repaints until it settles, and paint reads its
 * position as opacity. Images are made on demand and kept in two layers: one mask shared by the
 * emblems and one tinted image in each emblem. The polygon and the logo rectangle are in the
 * parent's coordinates, so painting and hit testing both shift by the component's position.
 */
#include "face/Emblem.h"

#include "face/Draw.h"
#include "face/MakerLogo.h"

#include <algorithm>
#include <cmath>

namespace face
{
namespace
{
constexpr int tickMs = 16;
constexpr float tickSeconds = 1.0f / 60.0f;
/** The sheen shown over the logo when the emblem has no colour of its own. */
const juce::Colour sheen { 0xff4a36a2 };

struct MaskSlot
{
    float scale = 0.0f;
    juce::Rectangle<float> area;
    juce::Image mask;
};
} // namespace

juce::Image logoMask (float scale, juce::Rectangle<float> area)
{
    // The returned image shares its pixels with this slot, so callers must only read it.
    static MaskSlot slot;
    if (std::abs (scale - slot.scale) < 0.001f && area == slot.area && slot.mask.isValid())
        return slot.mask;
    // The new key goes in with an empty mask, so a failed attempt leaves nothing the test above
    // accepts and the next call tries again.
    slot = { scale, area, {} };
    const auto* logo = mirelka::appkit::makerLogo();
    const int w = (int) std::lround (scale * area.getWidth());
    const int h = (int) std::lround (scale * area.getHeight());
    if (logo == nullptr || w <= 0 || h <= 0)
        return {};
    juce::Image drawn (juce::Image::ARGB, w, h, false);
    {
        juce::Graphics g (drawn);
        // The image was created uncleared; the black fill initialises it and makes the ground
        // count as no light.
        g.fillAll (juce::Colours::black);
        g.addTransform (juce::AffineTransform::scale (scale));
        logo->drawWithin (g, { 0.0f, 0.0f, area.getWidth(), area.getHeight() }, juce::RectanglePlacement::centred, 1.0f);
    }
    juce::Image mask (juce::Image::SingleChannel, w, h, true);
    {
        const juce::Image::BitmapData from (drawn, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (mask, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // The strongest channel becomes the opacity: (200, 40, 90) gives 200, the black
                // ground 0.
                const auto c = from.getPixelColour (x, y);
                *to.getPixelPointer (x, y) = std::max ({ c.getRed(), c.getGreen(), c.getBlue() });
            }
    }
    slot.mask = mask;
    return mask;
}

Emblem::Emblem (const std::vector<juce::Point<float>>& outline, juce::Rectangle<float> logoArea)
    : shape (pathFromPoints (outline)), artBounds (logoArea)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

Emblem::~Emblem()
{
    stopTimer();
}

void Emblem::setColour (juce::Colour lightColour)
{
    colour = lightColour;
    // The kept image is looked up by scale alone, so a new colour has to drop it; the shared mask
    // holds no colour and stays.
    cachedImage = {};
    cachedScale = 0.0f;
    repaint();
}

void Emblem::setGlow (float level)
{
    glide.target = level;
    startTimer (tickMs);
}

float Emblem::settleTime (Glide spring)
{
    // The spring is a copy, so measuring it from rest leaves the emblem's own light alone.
    spring.position = 0.0f;
    spring.velocity = 0.0f;
    spring.target = 1.0f;
    float seconds = 0.0f;
    while (spring.position < 0.95f && seconds < 5.0f)
    {
        spring.step (tickSeconds);
        seconds += tickSeconds;
    }
    return seconds;
}

juce::Image Emblem::imageAt (float scale)
{
    if (colour.getAlpha() == 0)
        return {};
    if (cachedImage.isValid() && std::abs (scale - cachedScale) < 0.001f)
        return cachedImage;
    const auto mask = logoMask (scale, artBounds);
    if (! mask.isValid())
        return {};
    // Room for the halo, whose radius is 4 units. It must match the 5 units by which paint expands
    // the logo's box: at scale 2 a 200 px wide mask gives a 220 px image, drawn into a box 110
    // units wide.
    const int pad = (int) std::lround (5.0f * scale);
    const int w = mask.getWidth() + 2 * pad, h = mask.getHeight() + 2 * pad;
    juce::Image lit (juce::Image::ARGB, w, h, true);
    juce::Image white (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (white);
        g.setColour (juce::Colours::white);
        g.drawImageAt (mask, pad, pad, true);
    }
    {
        juce::Graphics g (lit);
        juce::DropShadow (colour.withAlpha ((juce::uint8) 140), std::max (1, (int) std::lround (4.0f * scale)), {}).drawForImage (g, white);
        const juce::Point<float> centre ((float) pad + (float) mask.getWidth() / 2.0f, (float) pad + (float) mask.getHeight() / 2.0f);
        // Radial, from a whitened centre to the plain colour at 0.6 of the mask's height: for a
        // mask 100 px high the second point lies 60 px above the centre.
        g.setGradientFill (juce::ColourGradient (colour.interpolatedWith (juce::Colours::white, 0.45f).withAlpha ((juce::uint8) 235), centre,
                                                 colour.withAlpha ((juce::uint8) 140),
                                                 { centre.x, (float) pad - 0.1f * (float) mask.getHeight() }, true));
        g.drawImageAt (mask, pad, pad, true);
    }
    cachedImage = lit;
    cachedScale = scale;
    return lit;
}

bool Emblem::insideShape (juce::Point<float> local) const
{
    return shape.contains (local + getPosition().toFloat(), 1.0f);
}

void Emblem::mouseEnter (const juce::MouseEvent&)
{
    setGlow (1.0f);
}

void Emblem::mouseExit (const juce::MouseEvent&)
{
    setGlow (0.0f);
}

void Emblem::mouseUp (const juce::MouseEvent& e)
{
    // A press can be dragged off before its release, so the polygon is tested again here.
    if (onClick && insideShape (e.position))
        onClick();
}

bool Emblem::hitTest (int x, int y)
{
    return insideShape ({ (float) x, (float) y });
}

void Emblem::timerCallback()
{
    // The repaint below also follows the last step, so the settled level is shown.
    if (! glide.step (tickSeconds))
        stopTimer();
    repaint();
}

void Emblem::paint (juce::Graphics& g)
{
    const float level = std::clamp (glide.position, 0.0f, 1.0f);
    // Returning here also puts off making any image until the light is first seen.
    if (level < 0.004f)
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto offset = -getPosition().toFloat();
    if (colour.getAlpha() > 0)
    {
        const auto image = imageAt (scale);
        if (! image.isValid())
            return;
        const auto box = artBounds.expanded (5.0f).translated (offset.x, offset.y);
        g.setOpacity (level);
        g.drawImage (image, box, juce::RectanglePlacement::stretchToFit);
        return;
    }
    const auto mask = logoMask (scale, artBounds);
    if (! mask.isValid())
        return;
    g.setColour (withAlphaOf (sheen, level * 0.5f));
    g.drawImage (mask, artBounds.translated (offset.x, offset.y), juce::RectanglePlacement::stretchToFit, true);
}
} // namespace face
