/*
 * Runs and draws a round button whose looks follow two springs, one for the press and one for the
 * light. Mouse events and setOn change the on and pressed flags, the springs' targets are set from
 * them, and a timer steps the springs and repaints until both rest. Clicks from the mouse and from
 * assistive technology meet in click, which either flips the state through setOn or calls onClick.
 * Owner callbacks may delete the button, so setOn and mouseUp check a SafePointer before touching
 * members again.
 */
#include "face/PushButton.h"

#include "face/Draw.h"
#include "face/Theme.h"
#include "face/Gestures.h"

#include <algorithm>
#include <cmath>

namespace face
{
namespace
{
constexpr int tickMs = 16;
// Each tick advances the springs by this fixed step, whatever time really passed, so late ticks
// slow the animation and do not make it jump.
constexpr float tickSeconds = 1.0f / 60.0f;
/** The press glow's resting level while the button is on. */
constexpr float onGlow = 0.45f;

const juce::Colour bezelLight { 0xff8f8c9c };
const juce::Colour bezelDark { 0xff1e1d25 };
const juce::Colour wellFill { 0xff07060a };
const juce::Colour ringUnlit { 0xff2a2140 };
const juce::Colour capLight { 0xffb9b5c6 };
const juce::Colour capPressed { 0xff6c6878 };
const juce::Colour capDark { 0xff24222c };
const juce::Colour capEdge { 0xff0b0a10 };

juce::Path disc (juce::Rectangle<float> r)
{
    juce::Path p;
    p.addEllipse (r);
    return p;
}
} // namespace

PushButtonGeometry pushButtonGeometry (juce::Rectangle<float> area, float press)
{
    const float p = std::clamp (press, 0.0f, 1.2f);
    PushButtonGeometry at;
    at.unit = std::min (area.getWidth(), area.getHeight()) / 40.0f;
    const float u = at.unit;
    const auto c = area.getCentre();
    const auto centred = [c] (float diameter) { return juce::Rectangle<float> (diameter, diameter).withCentre (c); };
    at.bezel = centred (34.0f * u);
    at.well = centred (28.0f * u);
    at.ring = centred (25.0f * u);
    at.ringThickness = 1.8f * u;
    const float d = (1.0f - 0.1f * p) * 20.0f * u;
    at.cap = juce::Rectangle<float> (d, d).withCentre (c.translated (0.0f, 0.8f * u * p));
    return at;
}

void drawPushButton (juce::Graphics& g, juce::Rectangle<float> area, float press, float lit)
{
    const float p = std::clamp (press, 0.0f, 1.2f);
    const float l = std::clamp (lit, 0.0f, 1.0f);
    const auto at = pushButtonGeometry (area, p);
    const float u = at.unit;
    const auto c = area.getCentre();

    g.setGradientFill (juce::ColourGradient (bezelLight, c.translated (-6.0f * u, -9.0f * u), bezelDark,
                                             c.translated (8.0f * u, 12.0f * u), true));
    g.fillEllipse (at.bezel);
    g.setColour (wellFill);
    g.fillEllipse (at.well);

    // Skips the glow when the light has all but faded; it is painted before the ring so that the
    // ring stays crisp on top.
    if (l > 0.01f)
        glowPath (g, disc (at.ring), withAlphaOf (ui::theme::accent, 0.9f * l), 7.0f * u);
    g.setColour (ui::theme::accent.interpolatedWith (ringUnlit, 1.0f - l));
    g.drawEllipse (at.ring, at.ringThickness);

    const auto cap = at.cap.getCentre();
    // Halving the press makes a full press of 1 blend the highlight half way to capPressed, and
    // 1.2 reach 0.6.
    g.setGradientFill (juce::ColourGradient (capLight.interpolatedWith (capPressed, p / 2.0f),
                                             cap.translated (-3.0f * u, -4.0f * u), capDark,
                                             cap.translated (5.0f * u, 6.0f * u), true));
    g.fillEllipse (at.cap);
    if (l > 0.01f)
    {
        g.setGradientFill (juce::ColourGradient (withAlphaOf (ui::theme::accentLight, 0.75f * l), cap, ui::theme::accent.withAlpha ((juce::uint8) 0),
                                                 cap.translated (at.cap.getWidth() / 2.0f, 0.0f), true));
        g.fillEllipse (at.cap);
    }
    g.setColour (capEdge);
    g.drawEllipse (at.cap, 1.0f);
}

PushButton::PushButton (juce::String captionText) : caption (std::move (captionText))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

PushButton::~PushButton()
{
    stopTimer();
}

// The new state and glow targets are in place before onToggle runs, so a callback that reads isOn
// sees the new value. An unchanged state returns early, which also ends a loop of an owner setting
// the button back to the same value.
void PushButton::setOn (bool shouldBeOn, bool notify)
{
    if (shouldBeOn == on)
        return;
    on = shouldBeOn;
    updateGlow();
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    // The owner may drop the button from inside a callback.
    const SafePointer<PushButton> self (this);
    if (notify && onToggle)
        onToggle (on);
    if (self != nullptr)
        hoverChanged();
}

// Repeats the hover callback after a state or enablement change, so an owner's hover display can
// refresh without the pointer leaving and returning.
void PushButton::hoverChanged()
{
    if (onHover && isMouseOver())
        onHover (true);
}

void PushButton::updateGlow()
{
    // Holding wins over the on state: 1 while held, otherwise 0.45 when on and 0 when off.
    press.target = pressed ? 1.0f : (on ? onGlow : 0.0f);
    lit.target = on ? 1.0f : 0.0f;
    startTimer (tickMs);
}

void PushButton::mouseEnter (const juce::MouseEvent&)
{
    repaint();
    if (onHover)
        onHover (true);
}

void PushButton::mouseExit (const juce::MouseEvent&)
{
    repaint();
    if (onHover)
        onHover (false);
}

void PushButton::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    // Returns before pressed is set, so the matching mouseUp does nothing. Without a handler, a
    // right press goes on as an ordinary one.
    if (e.mods.isRightButtonDown() && onRightClick)
    {
        onRightClick();
        return;
    }
    pressed = true;
    press.target = 1.0f;
    lit.target = on ? 1.0f : 0.0f;
    startTimer (tickMs);
}

void PushButton::mouseUp (const juce::MouseEvent& e)
{
    if (! pressed)
        return;
    // Cleared before click, so that the updateGlow inside setOn aims at the resting level and not
    // the held one.
    pressed = false;
    // A release off the button cancels the click: dragging away is how a player changes mind.
    const SafePointer<PushButton> self (this);
    if (liesOn (*this, e.position))
        click();
    if (self != nullptr)
        updateGlow();
}

void PushButton::click()
{
    if (togglesOnClick)
        setOn (! on, true);
    else if (onClick)
        onClick();
}

// A disabled button gives up the pointing hand; the hover callback runs again if the pointer is
// still over it.
void PushButton::enablementChanged()
{
    setMouseCursor (isEnabled() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    hoverChanged();
    repaint();
}

void PushButton::paint (juce::Graphics& g)
{
    const bool enabled = isEnabled();
    // The layer fades the finished drawing as a whole, so overlapping discs do not show through
    // each other. It must be closed by the matching call below.
    if (! enabled)
        g.beginTransparencyLayer (0.3f);
    const auto bounds = getLocalBounds().toFloat();
    // A custom painter gets the held-or-on flag and the light level, but not the press spring.
    if (painter)
        painter (g, bounds, pressed || on, std::clamp (lit.position, 0.0f, 1.0f));
    else
        drawPushButton (g, bounds, std::clamp (press.position, 0.0f, 1.2f), std::clamp (lit.position, 0.0f, 1.0f));
    if (! enabled)
        g.endTransparencyLayer();
}

void PushButton::timerCallback()
{
    // Both steps are stored first, because joining the calls with a logical operator could skip
    // the second and freeze the light. The repaint still follows the stop, so the resting frame is
    // drawn.
    const bool pressMoving = press.step (tickSeconds);
    const bool litMoving = lit.step (tickSeconds);
    if (! pressMoving && ! litMoving)
        stopTimer();
    repaint();
}

/** A button to assistive technology: a toggle that says whether it is on, or a plain button;
    its press action is a click. */
class PushButtonAccessibility : public juce::AccessibilityHandler
{
public:
    // The role is chosen once here, so togglesOnClick should be settled before the handler is
    // created. The press action does not pass through mouseDown and so makes its own enabled
    // check.
    explicit PushButtonAccessibility (PushButton& b)
        : AccessibilityHandler (b, b.togglesOnClick ? juce::AccessibilityRole::toggleButton : juce::AccessibilityRole::button,
                                juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                        [&b] {
                                                                            if (b.isEnabled())
                                                                                b.click();
                                                                        })),
          button (b)
    {
    }

    juce::String getTitle() const override { return button.caption; }

    // Checkable and checked are added only for a toggle; a command button keeps the base state.
    juce::AccessibleState getCurrentState() const override
    {
        auto state = AccessibilityHandler::getCurrentState();
        if (button.togglesOnClick)
        {
            state = state.withCheckable();
            if (button.isOn())
                state = state.withChecked();
        }
        return state;
    }

private:
    PushButton& button;
};

std::unique_ptr<juce::AccessibilityHandler> PushButton::createAccessibilityHandler()
{
    return std::make_unique<PushButtonAccessibility> (*this);
}
} // namespace face
