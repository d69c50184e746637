/*
 * Maps the lever's position in detents to a height on the gate and back, and uses that mapping to
 * draw the handle and answer the mouse. Presses and drags go to the base class, which holds the
 * handle's position, while this class adds the hover light. Both animations share one timer, so
 * starting or stopping it for one affects the other.
 */
#include "amps/ostrel/GearLever.h"

#include "amps/ostrel/ArtSet.h"
#include "face/Theme.h"

#include <algorithm>
#include <cmath>

namespace ostrel
{
namespace
{
std::vector<float> firstNotches (const Layout& layout, int detents)
{
    // The inner max keeps the clamp's upper bound at 1 or more when the layout has no notches; the
    // min below then copies none and a single 0 is added, so front() is valid for callers. Asking
    // for 5 of three notches gives 3.
    const auto n = (size_t) std::clamp (detents, 1, std::max (1, (int) layout.notches.size()));
    std::vector<float> notches (layout.notches.begin(), layout.notches.begin() + (std::ptrdiff_t) std::min (n, layout.notches.size()));
    if (notches.empty())
        notches.push_back (0.0f);
    return notches;
}
} // namespace

// The notches are built from the parameter s because that member is declared, and so initialised,
// before skin.
GearLever::GearLever (const Skin& s, int detents)
    : face::DetentLever (detents, 900.0f, 42.0f), notches (firstNotches (*s.layout, detents)), skin (s)
{
}

float GearLever::positionToY (float position) const
{
    const float top = skin.layout->leverBox.y;
    const int n = (int) notches.size();
    if (n < 2)
        return notches.front() - top;
    const float p = std::clamp (position, 0.0f, (float) (n - 1));
    // Capping at n - 2 keeps i + 1 in range at the last detent. With notches 587.5, 646.1 and
    // 704.7 and a box top of 440, position 1.5 gives 675.4 - 440 = 235.4, and position 2 uses i =
    // 1, t = 1.
    const int i = std::min ((int) std::floor (p), n - 2);
    const float t = p - (float) i;
    return notches[(size_t) i] + (notches[(size_t) i + 1] - notches[(size_t) i]) * t - top;
}

float GearLever::yToPosition (float y) const
{
    const float a = y + skin.layout->leverBox.y;
    const int n = (int) notches.size();
    if (a <= notches.front())
        return 0.0f;
    // Relies on notches that ascend. Reaching interval i means a is above notches[i], so the
    // divisor is positive even if two notches are equal. Component y 235.4 gives a = 675.4 and
    // returns 1.5, undoing positionToY.
    for (int i = 0; i + 1 < n; ++i)
        if (a <= notches[(size_t) i + 1])
            return (float) i + (a - notches[(size_t) i]) / (notches[(size_t) i + 1] - notches[(size_t) i]);
    return (float) (n - 1);
}

juce::Rectangle<float> GearLever::handleBounds() const
{
    const auto& l = *skin.layout;
    const float p = handlePosition();
    // The sideways share of the move: 1 on a detent, 0 from 0.2 of a detent away. At p = 1.1 it is
    // 0.5, which puts the handle halfway between slot and notch.
    const float e = std::clamp (1.0f - std::abs (p - std::nearbyint (p)) / 0.2f, 0.0f, 1.0f);
    const auto& image = artSetFor (skin).lever;
    const float w = l.leverWidth;
    const float h = image.isValid() ? w * (float) image.getHeight() / (float) image.getWidth() : w / 3.0f;
    const float x = (l.notchX - l.slotX) * e + (l.slotX - l.leverBox.x) - w / 2.0f;
    const float y = positionToY (p) + l.collarSink - h;
    return { x, y, w, h };
}

void GearLever::aimHover (float target)
{
    hover.target = target;
    startTimer (16);
}

void GearLever::mouseEnter (const juce::MouseEvent&) { aimHover (1.0f); }

void GearLever::mouseExit (const juce::MouseEvent&)
{
    // The light stays on while a drag strays off the lever; mouseUp dims it if the pointer is
    // still outside.
    if (! isDragging())
        aimHover (0.0f);
}

void GearLever::mouseDown (const juce::MouseEvent& e)
{
    const auto r = handleBounds();
    const bool hit = e.position.x >= r.getX() && e.position.x <= r.getRight() && e.position.y >= r.getY()
                     && e.position.y <= r.getY() + 0.85f * r.getHeight();
    // The distance from the pointer to the handle's foot, so a still click on the handle resolves
    // in mouseUp to the position it already has. Off the handle it is 0 and the clicked height
    // counts.
    pressOffset = hit ? positionToY (handlePosition()) - e.position.y : 0.0f;
    beginDrag (hit, e.position.y);
}

void GearLever::mouseDrag (const juce::MouseEvent& e)
{
    if (isDragging() && e.mouseWasDraggedSinceMouseDown())
        dragTo (e.position.y);
}

void GearLever::mouseUp (const juce::MouseEvent& e)
{
    if (! isDragging())
        return;
    if (! isMouseOver())
        aimHover (0.0f);
    // A click on the gate moves the lever to the height clicked.
    release (e.mouseWasDraggedSinceMouseDown() ? handlePosition() : yToPosition (pressOffset + e.position.y));
}

void GearLever::timerCallback()
{
    const bool hoverMoves = hover.step (1.0f / 60.0f);
    // Steps the handle and repaints; stops the timer once the handle has settled.
    face::DetentLever::timerCallback();
    // The base may have stopped the timer for a settled handle; restarting it lets the hover light
    // finish its fade.
    if (hoverMoves && ! isTimerRunning())
        startTimer (16);
}

void GearLever::paint (juce::Graphics& g)
{
    const auto r = handleBounds();
    const float hh = 0.85f * r.getHeight();
    const juce::Colour shadow (ui::theme::argb::backdrop);
    // Three stacked layers, widest and faintest first, make a soft edge; where all overlap the
    // opacity reaches about 0.46.
    for (const auto& [s, a] : { std::pair { 3.0f, 0.12f }, { 1.5f, 0.18f }, { 0.0f, 0.25f } })
    {
        g.setColour (shadow.withAlpha (a));
        g.fillRoundedRectangle ({ r.getX() + 3.0f - s, r.getY() + 5.0f - s, r.getWidth() + 2.0f * s, hh + 2.0f * s }, hh / 2.0f + s);
    }
    const auto& art = artSetFor (skin);
    if (art.leverGlow.isValid() && art.lever.isValid())
    {
        const float t = std::clamp (hover.position, 0.0f, 1.0f);
        g.setColour (juce::Colour (skin.ringLight).interpolatedWith (ui::theme::hot, t).withAlpha (0.6f + 0.4f * t));
        // The pad is in art pixels, so it is scaled by the same ratio as the handle to keep the
        // glow aligned with it.
        const float grow = (float) glowPad * r.getWidth() / (float) art.lever.getWidth();
        g.drawImage (art.leverGlow, r.expanded (grow), juce::RectanglePlacement::stretchToFit, true);
    }
    // An image is drawn at the colour's opacity: the glow's, unless the handle is made opaque
    // again (at rest the handle would be drawn at 0.6 over its own halo, a blur).
    g.setOpacity (1.0f);
    if (art.lever.isValid())
        g.drawImage (art.lever, r, juce::RectanglePlacement::stretchToFit);
    else
    {
        g.setColour (juce::Colour (0xff2a2a30));
        g.fillRoundedRectangle (r.withHeight (hh), hh / 2.0f);
    }
}
} // namespace ostrel
