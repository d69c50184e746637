/*
 * Maps between pixels and lever positions along evenly spaced detents, and paints the slot, lamps,
 * labels and handle from that same mapping. A press in the grip column starts a drag in the base
 * class, and a press elsewhere picks a detent directly. The base holds the handle position, the
 * chosen detent and the drag state, which the mouse handlers and paint ask it for.
 */
#include "amps/vintry/Lever.h"

#include "face/Fonts.h"
#include "face/Theme.h"
#include "processor/ConstantTables.h"

#include <algorithm>
#include <cmath>

namespace vintry
{
namespace
{
constexpr float grabReach = 30.0f;
const juce::Colour unlitLamp { 0xff3a2a22 };
const juce::Colour unlitLabel = ui::theme::accentLight.withAlpha ((juce::uint8) 0xbf);
} // namespace

Lever::Lever (const CockpitArt& artSet) : face::DetentLever (4, stiffness, damping), art (artSet) {}

Lever::~Lever() = default;

float Lever::positionToY (float position) noexcept { return position * detentStep + firstY; }

float Lever::yToPosition (float y) noexcept { return std::clamp ((y - firstY) / detentStep, 0.0f, 3.0f); }

float Lever::pixelFor (float position) const { return positionToY (position); }

float Lever::positionAt (float pixel) const { return yToPosition (pixel); }

// The y becomes detent units before it is rounded: y 100 gives (100 - 50) / 43 = 1.16, so detent
// 1. The halves at y 71.5 (0.5) and 114.5 (1.5) go to detents 0 and 2.
int Lever::detentAt (juce::Point<float> point) const noexcept
{
    if (point.x < gripColumn)
        return -1;
    // nearbyint follows the default rounding mode: halves go to the even detent.
    return std::min ((int) std::nearbyint (yToPosition (point.y)), count - 1);
}

void Lever::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    if (p.x < gripColumn)
    {
        // The flag says whether the press fell within 30 of the handle's centre: with the handle
        // at detent 1 (y 93), y 120 does and y 125 does not.
        beginDrag (std::abs (p.y - positionToY (handlePosition())) < grabReach, p.y);
        dragTo (p.y);
        return;
    }
    // The column test has already failed here, so detentAt cannot return -1.
    setDetent (detentAt (p), true, true);
}

void Lever::mouseDrag (const juce::MouseEvent& e)
{
    if (isDragging())
        dragTo (e.position.y);
}

void Lever::mouseUp (const juce::MouseEvent&)
{
    if (isDragging())
        release (handlePosition());
}

void Lever::paint (juce::Graphics& g)
{
    const auto orange = ui::theme::hot;

    // The slot and its detent ticks.
    const juce::Rectangle<float> slot (67.0f, 28.0f, 18.0f, 173.0f);
    g.setColour (juce::Colour (0xff030306));
    g.fillRoundedRectangle (slot, 9.0f);
    g.setColour (ui::theme::accent.withAlpha ((juce::uint8) 0x8c));
    g.drawRoundedRectangle (slot, 9.0f, 1.4f);
    g.setColour (juce::Colour (0xff2a2836));
    for (int d = 0; d < count; ++d)
        g.fillRect (juce::Rectangle<float> (56.0f, positionToY ((float) d) - 1.0f, 40.0f, 2.0f));

    // A lamp and a label per detent, the chosen one lit.
    g.setFont (face::font (26.125f));
    for (int d = 0; d < count; ++d)
    {
        const float y = positionToY ((float) d);
        const bool chosen = d == getDetent();
        juce::Path lamp;
        lamp.addRoundedRectangle (lampX - 6.0f, y - 3.0f, 12.0f, 6.0f, 2.0f);
        if (chosen)
            juce::DropShadow (orange, 6, {}).drawForPath (g, lamp);
        g.setColour (chosen ? orange : unlitLamp);
        g.fillPath (lamp);
        g.setColour (chosen ? orange : unlitLabel);
        g.drawText (choices::vintryLever[d], juce::Rectangle<float> (namesX, y - 14.0f, (float) getWidth() - 142.0f, 28.0f),
                    juce::Justification::centredLeft, false);
    }

    // The handle, growing 5 % a detent as it comes nearer.
    const float p = handlePosition();
    // At detent 3 the grip is 1.15 * 92 = 105.8 long. Height follows the picture's proportions, so
    // the grip grows both ways.
    const float grip = (p * gripGrowth + 1.0f) * gripLength, centre = positionToY (p);
    if (art.throttleGrip.isValid())
    {
        const float h = (float) art.throttleGrip.getHeight() * grip / (float) art.throttleGrip.getWidth();
        // drawImage uses the current opacity, which the label loop can leave at 0xbf; without the
        // reset the grip would be translucent.
        g.setOpacity (1.0f);
        g.drawImage (art.throttleGrip, { slotX - grip * gripAxis, centre - h / 2.0f, grip, h },
                     juce::RectanglePlacement::stretchToFit);
    }
    else
    {
        g.setColour (juce::Colour (0xff555555));
        g.fillRoundedRectangle ({ slotX - grip * 0.63f, centre - 13.0f, grip, 26.0f }, 10.0f);
    }
}
} // namespace vintry
