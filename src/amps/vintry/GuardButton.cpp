/*
 * Keeps two booleans, guard open and switch on, that change at once on a click or setOn, while two
 * springs follow them for the eye. Each change sets a spring's target and starts the timer; the
 * timer steps both springs and repaints until they rest. Painting reads only the spring positions,
 * so callers of isOn and isOpen never wait for the animation.
 */
#include "amps/vintry/GuardButton.h"

#include "face/Draw.h"

#include <algorithm>

namespace vintry
{
namespace
{
constexpr int tickMs = 16;
// The springs advance by this fixed step whatever time really passed, so a late timer slows the
// motion and does not make it jump.
constexpr float tickSeconds = 1.0f / 60.0f;
} // namespace

GuardButton::GuardButton (const CockpitArt& artSet) : art (artSet)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

GuardButton::~GuardButton()
{
    stopTimer();
}

juce::Rectangle<float> GuardButton::artArea() const
{
    return { 10.0f, 6.0f, std::max (0.0f, (float) getWidth() - 20.0f), std::max (0.0f, (float) getHeight() - 12.0f) };
}

void GuardButton::setOn (bool shouldBeOn, bool notify)
{
    // Also ends an echo: an onToggle handler that calls setOn with the state it was just given
    // returns here.
    if (shouldBeOn == on)
        return;
    on = shouldBeOn;
    light.target = on ? 1.0f : 0.0f;
    if (! notify)
    {
        open = on;
        lid.target = open ? 1.0f : 0.0f;
    }
    else if (on && ! open)
    {
        open = true;
        lid.target = 1.0f;
    }
    startTimer (tickMs);
    if (notify && onToggle)
        onToggle (on);
}

void GuardButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() && onMenu)
    {
        onMenu();
        return;
    }
    // The framework's enablement counts the parents too.
    if (! isEnabled())
        return;
    if (! open)
    {
        open = true;
        lid.target = 1.0f;
        startTimer (tickMs);
        return;
    }
    // The upper 36 % of the art area is the raised guard; below it, the switch.
    if (e.position.y < std::max ((float) getHeight() - 12.0f, 0.0f) * 0.36f + 6.0f)
    {
        // At a height of 180 the border lies at 168 * 0.36 + 6 = 66.48, so a press at y 66 closes
        // the guard and one at 67 reaches the switch.
        open = false;
        lid.target = 0.0f;
        // Closing takes the switch off with it; onToggle hears of it only if it was on.
        if (on)
        {
            on = false;
            light.target = 0.0f;
            startTimer (tickMs);
            if (onToggle)
                onToggle (false);
        }
        startTimer (tickMs);
        return;
    }
    on = ! on;
    light.target = on ? 1.0f : 0.0f;
    startTimer (tickMs);
    if (onToggle)
        onToggle (on);
}

void GuardButton::timerCallback()
{
    // Both springs step before the test; joined in one || expression, the light would stand still
    // while the lid moves.
    const bool lidMoved = lid.step (tickSeconds);
    const bool lightMoved = light.step (tickSeconds);
    if (! lidMoved && ! lightMoved)
        stopTimer();
    // Repaints after stopping as well, so the resting position is drawn.
    repaint();
}

void GuardButton::paintLayer (juce::Graphics& g, const juce::Image& picture, float opacity) const
{
    if (! picture.isValid() || opacity <= 0.001f)
        return;
    // One placement for all three pictures, by the opaque part of the open guard.
    const auto opaque = face::cachedImageBounds (art.guardOpen);
    if (opaque.isEmpty())
        return;
    const auto area = artArea();
    const float scale = std::min (area.getWidth() / opaque.getWidth(), area.getHeight() / opaque.getHeight());
    const auto placed = (opaque * scale).withCentre (area.getCentre());
    g.setOpacity (opacity);
    // The shift takes out the opaque part's own offset: with it at x 40, scale 0.5 and a place at
    // x 30, the shift is 30 - 20 = 10, and 40 * 0.5 + 10 = 30.
    g.drawImageTransformed (picture, juce::AffineTransform::scale (scale).translated (placed.getX() - opaque.getX() * scale,
                                                                                      placed.getY() - opaque.getY() * scale));
    g.setOpacity (1.0f);
}

void GuardButton::paint (juce::Graphics& g)
{
    // Clamped because a spring may overshoot. The three opacities below add up to 1: with e = 1
    // and s = 0.25 they are 0, 0.75 and 0.25.
    const float e = std::clamp (lid.position, 0.0f, 1.0f), s = std::clamp (light.position, 0.0f, 1.0f);
    paintLayer (g, art.guardClosed, 1.0f - e);
    paintLayer (g, art.guardOpen, (1.0f - s) * e);
    paintLayer (g, art.guardOn, s * e);
}

void GuardButton::enablementChanged()
{
    setMouseCursor (isEnabled() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}
} // namespace vintry
