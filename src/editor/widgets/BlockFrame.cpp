/*
 * Draws a titled frame with a power switch and manages how its children look and react while the
 * block is off. The power state comes from a bound parameter or from setPower, and both routes end
 * in powerFollowed, which dims the children, shows or hides the shield and repaints. The shield
 * must stay the topmost child to catch presses, so changes to the children raise it again, with
 * raisingShield stopping the recursion. Layout and painting share the same rectangle helpers, so
 * what is drawn and what is clicked stay aligned.
 */
#include "editor/widgets/BlockFrame.h"

#include "face/Covering.h"
#include "face/Menus.h"
#include "face/Theme.h"
#include "face/Text.h"

#include <algorithm>

namespace
{
// The body gradients of the amp and effect looks; accents and titles come from the palette.
const juce::Colour ampTop { 0xff1b1620 }, ampBottom { 0xff120e17 };
const juce::Colour effectTop { 0xff181420 }, effectBottom { 0xff111019 };
// Contents of a switched-off block.
constexpr float offAlpha = 0.33f;
// Used for both measuring and drawing the title; with two values the gap in the outline would not
// fit the text.
constexpr float titleTracking = 0.15f;
} // namespace

BlockFrame::BlockFrame (juce::String titleText, int paletteStyle)
    : title (std::move (titleText)), style (paletteStyle)
{
    // Added hidden; powerFollowed decides when it shows.
    addChildComponent (shield);
}

BlockFrame::~BlockFrame()
{
    // The shield and the listener go first, while the frame is whole: removing a child
    // calls childrenChanged.
    raisingShield = true;
    if (catchingRightClicks)
        removeMouseListener (&rightClicks);
    removeChildComponent (&shield);
    // The attachments' callbacks capture this frame, so they are dropped here, before its members
    // are destroyed.
    idleAttachment.reset();
    powerAttachment.reset();
}

BlockFrame::Palette BlockFrame::palette() const
{
    Palette p = style == 0 ? Palette { ampTop, ampBottom, ui::theme::hot, ui::theme::hot, 0.85f }
                           : Palette { effectTop, effectBottom, ui::theme::accent, ui::theme::accentLight, 0.8f };
    // A custom accent also replaces the title colour, and the outline opacity of the style is
    // kept.
    if (accent)
        p.accent = p.title = *accent;
    p.outlineAlpha *= outlineStrength;
    return p;
}

void BlockFrame::attachPower (juce::RangedAudioParameter& parameter)
{
    power = &parameter;
    // Acts only on a real change. setPower updates on before it writes the parameter, so the echo
    // of that write stops here and powerFollowed runs once.
    powerAttachment = std::make_unique<juce::ParameterAttachment> (parameter, [this] (float plain) {
        if ((plain > 0.5f) != on)
        {
            on = plain > 0.5f;
            powerFollowed (on);
        }
    });
    // Takes over the parameter's present value. If it agrees with on, powerFollowed does not run.
    powerAttachment->sendInitialUpdate();
}

void BlockFrame::powerFollowed (bool nowOn)
{
    applyDim();
    powerChanged (nowOn);
    shield.setVisible (! nowOn && shieldWhenOff);
    keepShieldOnTop();
    repaint();
}

// Without notify only the frame changes: neither the parameter nor onPowerChanged hears of it.
void BlockFrame::setPower (bool shouldBeOn, bool notify)
{
    if (shouldBeOn == on)
        return;
    on = shouldBeOn;
    powerFollowed (on);
    if (! notify)
        return;
    if (powerAttachment != nullptr)
        powerAttachment->setValueAsCompleteGesture (on ? 1.0f : 0.0f);
    if (onPowerChanged)
        onPowerChanged (on);
}

// With a parameter bound, this writes the parameter alone and the frame follows through the
// attachment, so onPowerChanged is not called on this route. The direction comes from the
// parameter's own value, not from on.
void BlockFrame::flipPower()
{
    if (powerAttachment != nullptr)
        powerAttachment->setValueAsCompleteGesture (power->convertFrom0to1 (power->getValue()) > 0.5f ? 0.0f : 1.0f);
    else
        setPower (! on, true);
}

void BlockFrame::dimWhenIdle (juce::Component& target, juce::RangedAudioParameter& parameter)
{
    // Set before the initial update, because the callback calls applyDim, which reads it.
    idleTarget = &target;
    idleAttachment = std::make_unique<juce::ParameterAttachment> (parameter, [this] (float plain) {
        idle = ! (plain > 0.0f);
        applyDim();
    });
    idleAttachment->sendInitialUpdate();
}

void BlockFrame::keepLit (juce::Component& control)
{
    // applyDim looks for lit controls among the frame's direct children, so a nested one still
    // fades with its parent.
    litControls.emplace_back (&control);
    control.setAlpha (1.0f);
}

void BlockFrame::applyDim()
{
    const auto lit = [this] (juce::Component* c) {
        // Entries are weak: a deleted control reads as null and matches no child.
        return std::any_of (litControls.begin(), litControls.end(), [c] (const auto& p) { return p.getComponent() == c; });
    };
    for (auto* child : getChildren())
        if (child != &shield)
            child->setAlpha (on || lit (child) ? 1.0f : offAlpha);
    // Comes after the loop and overrides it for a direct child, so an idle target is dimmed even
    // when it is also kept lit.
    if (auto* target = idleTarget.getComponent())
    {
        // A nested target's parent already carries the off-dimming.
        const bool direct = target->getParentComponent() == this;
        // Opacities multiply down the tree: 0.33 on both parent and nested target would leave
        // about 0.11.
        const bool dim = direct ? (! on || idle) : (on && idle);
        target->setAlpha (dim ? offAlpha : 1.0f);
    }
}

void BlockFrame::reachWhenOff (juce::Component& control)
{
    uncovered.emplace_back (&control);
}

bool BlockFrame::reachableWhileOff (juce::Point<int> point) const
{
    // getLocalArea brings the control's bounds into the frame's coordinates, so nested controls
    // count too. A deleted or hidden control leaves no opening.
    return std::any_of (uncovered.begin(), uncovered.end(), [this, point] (const auto& c) {
        return c != nullptr && c->isVisible() && getLocalArea (c.getComponent(), c->getLocalBounds()).contains (point);
    });
}

void BlockFrame::keepShieldOnTop()
{
    // The last child is the topmost. Stopping when the shield is already there avoids a needless
    // reorder, and the test for zero keeps the index from becoming -1.
    if (raisingShield || getNumChildComponents() == 0 || getChildComponent (getNumChildComponents() - 1) == &shield)
        return;
    // toFront reorders the children and so calls childrenChanged, which would come back here
    // without this flag.
    const juce::ScopedValueSetter<bool> guard (raisingShield, true);
    shield.toFront (false);
}

void BlockFrame::childrenChanged()
{
    if (raisingShield)
        return;
    // A child added while the block is off takes the dimming at once and ends up below the shield.
    applyDim();
    keepShieldOnTop();
}

juce::Rectangle<int> BlockFrame::titleRect() const
{
    const float width = face::trackedTextWidth (title.toUpperCase(), ui::font (titleHeight), titleTracking);
    const int h = std::max (headerHeight, (int) titleHeight + 6);
    // Centred on the outline: a header of 20 and a title of 12 give h = 20 and y = 10 + 1 - 10 =
    // 1.
    return { 18, headerHeight / 2 + 1 - h / 2, juce::roundToInt (width) + 1, h };
}

juce::Rectangle<int> BlockFrame::titleArea() const
{
    return showTitle ? titleRect() : juce::Rectangle<int>();
}

juce::Rectangle<int> BlockFrame::headerSlot() const
{
    const int left = showTitle ? titleRect().getRight() : 18;
    const int right = getWidth() - 18 - (switchShown ? 2 * (switchWidth / 2) : 0);
    // The 18 px are shared by both sides. In a frame 400 wide, with the title ending at 100 and a
    // switch of 40, right is 342 and w is 224, so the slot starts at 109 and leaves 9 px at either
    // end.
    const int w = std::max (0, right - left - 18);
    return { (left + right) / 2 - w / 2, 1, w, headerHeight };
}

juce::Rectangle<int> BlockFrame::switchRect() const
{
    return { getWidth() - 2 * (switchWidth / 2) - 18, 1, switchWidth, headerHeight };
}

juce::Rectangle<int> BlockFrame::bodyArea() const
{
    const int hh2 = headerHeight / 2;
    const int inner = std::max (0, getHeight() - hh2 - 1);
    const int width = std::max (0, getWidth() - 24);
    // With a height of 200 and a header of 20, inner is 189. No extra gives y = 22 and height 167;
    // an extra of 30 gives y = 64 and height 125. Both end at 189.
    const int extra = headerExtraHeight();
    if (extra <= 0)
        return { 12, hh2 + 12, width, std::max (0, inner - 22) };
    // The body's bottom stays 11 px above the frame's either way.
    return { 12, hh2 + 24 + extra, width, std::max (0, (inner > 22 ? inner - 10 : 12) - 24 - extra) };
}

void BlockFrame::resized()
{
    shield.setBounds (getLocalBounds());
    const int hh2 = headerHeight / 2;
    const int inner = std::max (0, getHeight() - hh2 - 1);
    // Clipped to the space inside the frame. Unclipped, it ends 12 px above the body.
    layoutHeaderExtra ({ 12, hh2 + 12, std::max (0, getWidth() - 24), std::min (std::max (0, inner - 22), headerExtraHeight()) });
    layoutBody (bodyArea());
}

void BlockFrame::setRightClick (std::function<void()> callback)
{
    // An empty callback brings back the power menu on a right click.
    onRightClick = std::move (callback);
}

void BlockFrame::catchChildRightClicks()
{
    if (catchingRightClicks)
        return;
    catchingRightClicks = true;
    // true also delivers events from nested children, not just from the frame.
    addMouseListener (&rightClicks, true);
}

void BlockFrame::setAccent (juce::Colour colour)
{
    // The new outline colour makes bodyLook differ at the next paint, which clears the kept layer.
    accent = colour;
    repaint();
}

void BlockFrame::eraseOutlineBehind (juce::Graphics& g, juce::Rectangle<int> area, float top, juce::Colour fill) const
{
    const float width = (float) area.getWidth() + 12.0f;
    g.setColour (fill);
    // The strip is 3.5 px high around the 1.5 px outline and reaches 6 px past the area on both
    // sides.
    g.fillRect (area.toFloat().getCentreX() - width / 2.0f, top - 1.75f, width, 3.5f);
}

void BlockFrame::paint (juce::Graphics& g)
{
    const auto p = palette();
    // A live view's still picture (the EQ curve's grid, the reverb's ground) replaces what
    // lies under it: the body under it is not drawn 30 times a second for nothing.
    face::skipCoveredChildren (g, *this);
    // The layer fades the body, title and paintBody as one picture, so overlaps do not show
    // through. Children are painted later and get their dimming from applyDim.
    if (! on)
        g.beginTransparencyLayer (offAlpha);

    const float hh2 = (float) (headerHeight / 2);
    const float top = hh2 + 1.75f;
    const juce::Rectangle<float> body (0.75f, top, std::max (0.0f, (float) getWidth() - 1.5f),
                                       std::max (0.0f, std::max (0.0f, (float) getHeight() - hh2 - 1.0f) - 1.5f));
    const auto outline = p.accent.withMultipliedAlpha (p.outlineAlpha);
    // Whatever the layer's drawing depends on must be part of BodyLook, or a change to it would
    // not clear the old picture.
    if (const BodyLook look { body, p.top.getARGB(), p.bottom.getARGB(), outline.getARGB() }; ! (look == bodyLook))
    {
        bodyLook = look;
        bodyLayer.clear();
    }
    bodyLayer.draw (g, getWidth(), getHeight(), [&] (juce::Graphics& layer) {
        layer.setGradientFill (juce::ColourGradient (p.top, 0.0f, body.getY(), p.bottom, 0.0f, body.getBottom(), false));
        layer.fillRoundedRectangle (body, 9.0f);
        layer.setColour (outline);
        layer.drawRoundedRectangle (body, 9.0f, 1.5f);
    });

    if (showTitle)
    {
        const auto area = titleRect();
        eraseOutlineBehind (g, area, top, p.top);
        g.setColour (p.title);
        face::drawTrackedText (g, title.toUpperCase(), area.toFloat(), ui::font (titleHeight), titleTracking,
                               juce::Justification::centredLeft);
    }
    if (headerGap.getWidth() > 0 && headerGap.getHeight() > 0)
        eraseOutlineBehind (g, headerGap, top, p.top);

    paintBody (g);
    if (! on)
        g.endTransparencyLayer();

    // Drawn after the layer has ended, so the switch keeps its full strength while the block is
    // off.
    if (! switchShown)
        return;
    const auto knob = switchRect().toFloat();
    const float corner = (float) (headerHeight / 2);
    g.setColour (ui::theme::switchTrack);
    g.fillRoundedRectangle (knob, corner);
    if (on)
    {
        g.setColour (p.accent.withAlpha (0.5f));
        g.fillRoundedRectangle (knob, corner);
    }
    g.setColour (p.accent.withMultipliedAlpha (p.outlineAlpha));
    g.drawRoundedRectangle (knob.getX() + 0.5f, 1.5f, (float) switchWidth - 1.0f, (float) headerHeight - 1.0f, corner, 1.5f);
    const float d = (float) headerHeight - 5.0f;
    const float y = (float) (headerHeight / 2) + 1.0f - d / 2.0f;
    g.setColour (on ? juce::Colours::white : ui::theme::switchKnobOff);
    // The knob keeps 2 px from the end of the track. With a switch of 40 and a header of 20, d is
    // 15 and the knob moves from 2 to 23.
    g.fillEllipse (on ? knob.getX() + (float) switchWidth - d - 2.0f : knob.getX() + 2.0f, y, d, d);
}

void BlockFrame::mouseDown (const juce::MouseEvent& e)
{
    // Popup presses are dealt with first and return, so a right click on the switch does not flip
    // it.
    if (e.mods.isPopupMenu())
    {
        if (onRightClick)
            onRightClick();
        else if (switchShown)
            openPowerMenu (e.getScreenPosition());
        return;
    }
    if (! switchShown)
        return;
    const auto sw = switchRect();
    if (e.x >= sw.getX() && e.x < sw.getX() + switchWidth && e.y > 0 && e.y < headerHeight + 1)
        flipPower();
}

void BlockFrame::openPowerMenu (juce::Point<int> screenPosition)
{
    const auto options = juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 });
    juce::PopupMenu menu;
    if (power != nullptr)
    {
        menu.addSectionHeader (title.toUpperCase());
        onfirst::show (menu, this, options, {});
        return;
    }
    menu.addSectionHeader (title);
    menu.addItem (1, "ON", true, on);
    // The menu can outlive the frame, hence the weak pointer. No parameter is bound on this route,
    // so flipPower ends in setPower and onPowerChanged is called.
    ui::showListAt (menu, options, [self = juce::Component::SafePointer<BlockFrame> (this)] (int id) {
        if (id == 1 && self != nullptr)
            self->flipPower();
    });
}

void BlockFrame::OffShield::mouseDown (const juce::MouseEvent& e)
{
    // Positions are made relative to the frame, so the switch can still be clicked while the
    // shield covers it.
    frame.mouseDown (e.getEventRelativeTo (&frame));
}

// Returning false lets a press through to the control below, which keeps those given to
// reachWhenOff usable.
bool BlockFrame::OffShield::hitTest (int x, int y)
{
    // The shield has the frame's bounds, so its points are the frame's.
    return ! frame.reachableWhileOff (getPosition() + juce::Point<int> (x, y));
}

// A listener runs beside the child's own handler and does not replace it, so the child still gets
// its right press.
void BlockFrame::RightClicks::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the frame, or on the shield that hands them to it, go through its mouseDown.
    if (e.mods.isPopupMenu() && e.eventComponent != &frame && e.eventComponent != &frame.shield
        && frame.onRightClick)
        frame.onRightClick();
}
