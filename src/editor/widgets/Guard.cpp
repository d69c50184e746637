/*
 * Mouse gestures on a rail become parameter changes, and parameter changes come back through
 * attachments that repaint it. Each change of value is bracketed by begin and end gestures, for
 * the on parameter too. A single click acts only after a timer has run out, so that a double click
 * can cancel it. The lamp works by polling instead: it copies level, latch, on state and text, and
 * paints from those copies. The block joins a rail and a lamp on the same on parameter, sends
 * their clicks to one menu callback and places its markers with the rail's own mapping.
 */
#include "editor/widgets/Guard.h"

#include "editor/widgets/RailPaint.h"
#include "face/Text.h"
#include "face/Theme.h"

#include <cmath>

namespace
{
// The lamp's unlit fill, lit towards the accent by the level.
const juce::Colour lampDark { 0xff1b1b22 };
// A single click waits this long for a second one (a double click resets instead).
constexpr int clickWaitMs = 300;
// Typing opens only this close to the grip.
constexpr float gripReach = 11.0f;
} // namespace

// An attachment must have a parameter, so without an on parameter the second one is bound to the
// value as well and merely asks for the same repaint again. Both parameters are held by reference
// or pointer and must outlive the rail.
GuardRail::GuardRail (juce::RangedAudioParameter& value, juce::RangedAudioParameter* on, float lowLimit, float highLimit, bool offShown)
    : parameter (value), onParameter (on), low (lowLimit), high (highLimit), showOff (offShown),
      valueAttachment (value, [this] (float) { repaint(); }),
      onAttachment (on != nullptr ? *on : value, [this] (float) { repaint(); })
{
    setRepaintsOnMouseActivity (true);
}

GuardRail::GuardRail (juce::RangedAudioParameter& value, float lowLimit, float highLimit)
    : GuardRail (value, nullptr, lowLimit, highLimit, false)
{
}

GuardRail::~GuardRail()
{
    // A rail taken away mid-drag still closes what it opened, or the host and the undo
    // history would wait for an end that never comes.
    if (dragging)
        endDrag();
    // Only openTypingIn() registers the rail as a listener, so a rail that never opened its field
    // has nothing to remove.
    if (listening)
        editor.textField().removeMouseListener (this);
}

// Nothing switches back from the fader look once this has run. The width is 46 when there is a
// caption or a value band to fit, else 30.
void GuardRail::setCaption (const juce::String& text, juce::Colour colour, bool valueBandShown)
{
    faderMode = true;
    caption = text;
    faderColour = colour;
    valueShown = valueBandShown;
    preferredWidth = (valueBandShown || text.isNotEmpty()) ? 46 : 30;
    repaint();
}

void GuardRail::configure (const juce::String& text, std::function<juce::String (float)> format, float scale, int typingDecimals)
{
    setCaption (text, ui::theme::accent, true);
    valueText = std::move (format);
    displayScale = scale;
    decimals = typingDecimals;
}

float GuardRail::plainValue() const
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

// The result lies where the rail's limits and the parameter's range overlap: a rail of -60 to 0 on
// a parameter of -48 to 12 allows -48 to 0. The two must overlap, as the lower bound may not
// exceed the upper.
float GuardRail::clampToRange (float plain) const
{
    const auto& range = parameter.getNormalisableRange();
    return juce::jlimit (std::max (low, range.start), std::min (high, range.end), plain);
}

bool GuardRail::isShownOff() const
{
    return showOff && onParameter != nullptr && onParameter->convertFrom0to1 (onParameter->getValue()) <= 0.5f;
}

juce::String GuardRail::currentText() const
{
    // Kept: the lamp asks for its text every tick.
    static const juce::String offText ("OFF");
    if (isShownOff())
        return offText;
    // The member valueText hides the free function of that name, hence the qualified call. Either
    // one receives the value already scaled.
    return valueText ? valueText (plainValue() * displayScale) : meterrail::valueText (plainValue() * displayScale);
}

// Opens no gesture of its own; callers bracket it with the on parameter's begin and end.
void GuardRail::setOn (float plain)
{
    if (onParameter != nullptr)
        onParameter->setValueNotifyingHost (onParameter->convertTo0to1 (plain));
}

// Typing and the double click both end here, so either also switches on a rail that was off. The
// owner's onGesture encloses both parameter gestures, which lets it treat the two changes as one
// step.
void GuardRail::setValue (float plain)
{
    if (onGesture)
        onGesture (true);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (clampToRange (plain)));
    parameter.endChangeGesture();
    if (onParameter != nullptr)
    {
        onParameter->beginChangeGesture();
        setOn (1.0f);
        onParameter->endChangeGesture();
    }
    if (onGesture)
        onGesture (false);
}

void GuardRail::openTypingIn (juce::Component& parent, juce::Rectangle<int> area)
{
    // The field lives where it was last opened: over the grip, or over a block's lamp.
    auto& field = editor.textField();
    // GripEditor::open() adds the field to a parent only the first time, so a change of parent has
    // to happen here, before it.
    if (field.getParentComponent() != nullptr && field.getParentComponent() != &parent)
        parent.addChildComponent (field);
    editor.open (
        parent, area, plainValue() * displayScale, typingColour(),
        [self = juce::Component::SafePointer<GuardRail> (this)] (float typed) {
            // Undoes the scaling of the shown text: with a scale of 100, a value of 0.25 is
            // offered as 25, and typing 30 sets 0.3.
            if (self != nullptr)
                self->setValue (typed / self->displayScale);
        },
        decimals, 13.0f);
    // The field stays the same object wherever it is opened, so one registration is enough. Its
    // mouse events then reach this rail's handlers too, which tell them apart by eventComponent.
    if (! listening)
    {
        listening = true;
        editor.textField().addMouseListener (this, false);
    }
    repaint();
}

// Painting, dragging and hit tests all measure against this area. A fader 200 high with caption
// and value band gets 26 to 174, six pixels less at each end than the 20 to 180 that paint() hands
// to drawFader. A plain rail 100 high gets 13 to 87. The nested limits keep the height from going
// negative in a very small component.
juce::Rectangle<float> GuardRail::railArea() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    if (faderMode)
    {
        const float c = caption.isNotEmpty() ? std::min (h, 16.0f) : 0.0f;
        const float a = h - c;
        return { 0.0f, c + 10.0f, w, std::max (0.0f, std::max (0.0f, a - (valueShown ? std::min (a, 16.0f) : 0.0f) - 8.0f) - 12.0f) };
    }
    const float h4 = std::max (0.0f, h - 4.0f);
    const float m = std::min (h4, 11.0f);
    return { 2.0f, m + 2.0f, std::max (0.0f, w - 4.0f), h4 - m - std::min (h4 - m, 11.0f) };
}

// Values outside the limits land on the nearer end. A linear rail of -60 to 0 puts -15 at 0.75; a
// logarithmic one of 20 to 2000 puts 200 at 0.5. A log scale needs a positive low and a larger
// high, else the linear formula is used, and equal limits give 0 rather than a division by zero.
float GuardRail::positionOf (float plain) const
{
    const float v = juce::jlimit (std::min (low, high), std::max (low, high), plain);
    if (logScale && low > 0.0f && high > low)
        return std::log (v / low) / std::log (high / low);
    return high != low ? (v - low) / (high - low) : 0.0f;
}

float GuardRail::yOf (float plain) const
{
    const auto area = railArea();
    // Screen y grows downwards, so position 0 is the bottom edge and 1 the top.
    return area.getBottom() - positionOf (plain) * area.getHeight();
}

float GuardRail::gripY() const
{
    return isShownOff() ? railArea().getBottom() : yOf (plainValue());
}

juce::Rectangle<int> GuardRail::valueBand() const
{
    // The empty rectangle contains no point, so hit tests against it fail without a separate check
    // of the mode.
    if (! faderMode || ! valueShown)
        return {};
    const int band = std::min (getHeight(), 16);
    return { 0, getHeight() - band, getWidth(), band };
}

void GuardRail::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const bool over = isMouseOverOrDragging (true);
    if (faderMode)
    {
        const float c = caption.isNotEmpty() ? std::min (h, 16.0f) : 0.0f;
        const float rest = h - c;
        const float v = valueShown ? std::min (rest, 16.0f) : 0.0f;
        if (caption.isNotEmpty())
        {
            g.setColour (ui::theme::textMuted);
            ui::drawFittedText (g, caption, { 0.0f, 0.0f, w, c }, 0.06f);
        }
        ui::drawFader (g, { 0.0f, c + 4.0f, w, std::max (0.0f, h - c - v - 8.0f) }, isShownOff() ? 0.0f : positionOf (plainValue()),
                       faderColour, dragging || over);
        // While the typing field is open the band's text is left out, as the field shows the
        // value.
        if (valueShown && ! editor.isOpen())
        {
            const auto band = valueBand();
            g.setColour (overBand ? ui::theme::text : ui::theme::textMuted);
            ui::drawFittedText (g, currentText(), band.toFloat(), 0.04f);
        }
        return;
    }
    g.setColour (ui::theme::well);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);
    g.setColour (ui::theme::accentLight.withAlpha ((juce::uint8) 46));
    g.fillRect (w / 2.0f - 1.0f, 2.0f, 2.0f, h - 4.0f);
    const bool on = onParameter == nullptr || onParameter->convertFrom0to1 (onParameter->getValue()) > 0.5f;
    // Being switched off dims the grip only without show-off; with it, the grip moves to the
    // bottom and reads "OFF" instead. The factors multiply: off and not hovered gives 0.33 times
    // 0.55, about 0.18 of the colour's alpha.
    const auto colour = gripColour.withMultipliedAlpha ((on || showOff ? 1.0f : 0.33f) * (over || dragging ? 1.0f : 0.55f));
    meterrail::paintGrip (g, railArea(), gripY(), currentText(), colour, dragging, gripFont);
}

void GuardRail::mouseDown (const juce::MouseEvent& e)
{
    // Both flags are stored before any return because mouseDrag() and mouseUp() use them to ignore
    // the rest of the same press.
    pressFromChild = e.eventComponent != this;
    rightPress = e.mods.isPopupMenu();
    if (pressFromChild)
        return;
    if (rightPress)
    {
        if (onClickAt)
            onClickAt (e.getScreenPosition());
        return;
    }
    // Hiding the field hands nothing on, since commit() ignores a hidden field.
    if (editor.isOpen())
        editor.textField().setVisible (false);
    dragging = false;
    pressAt = e.position;
    // A fader's thumb keeps its distance from the pointer: pressed at 90 with the thumb at 100,
    // the offset is 10 and the value does not jump. A plain rail's grip goes to the pointer.
    grabOffset = faderMode ? gripY() - e.position.y : 0.0f;
}

void GuardRail::mouseDrag (const juce::MouseEvent& e)
{
    if (pressFromChild || rightPress)
        return;
    if (! dragging)
    {
        // Movement of up to three rounded pixels still counts as a click, and no gesture has been
        // opened yet.
        if (juce::roundToInt (e.position.getDistanceFrom (pressAt)) <= 3)
            return;
        if (editor.isOpen())
            editor.textField().setVisible (false);
        dragging = true;
        // Opened once per drag, for both parameters even if only one changes; endDrag() closes
        // exactly these.
        parameter.beginChangeGesture();
        if (onParameter != nullptr)
            onParameter->beginChangeGesture();
        if (onGesture)
            onGesture (true);
    }
    const float y = e.position.y + grabOffset;
    const auto area = railArea();
    // Only the on parameter changes here, so the value keeps its last setting. Dragging back up
    // sets it again and switches on below.
    if (showOff && onParameter != nullptr && y >= area.getBottom())
    {
        setOn (0.0f);
        return;
    }
    // The lower limit of 1 avoids dividing by zero on a rail with no height.
    const float d = (area.getBottom() - y) / std::max (area.getHeight(), 1.0f);
    // The inverse of positionOf(): halfway up a logarithmic rail of 20 to 2000 gives 200. The
    // linear result may overshoot when the pointer leaves the rail, and clampToRange() then brings
    // it back.
    const float value = (logScale && low > 0.0f && high > low) ? low * std::pow (high / low, juce::jlimit (0.0f, 1.0f, d))
                                                               : low + (high - low) * d;
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (clampToRange (value)));
    setOn (1.0f);
}

// Shared by mouseUp() and the destructor. Call it only while dragging, or it would end gestures
// that were never begun.
void GuardRail::endDrag()
{
    dragging = false;
    parameter.endChangeGesture();
    if (onParameter != nullptr)
        onParameter->endChangeGesture();
    if (onGesture)
        onGesture (false);
}

void GuardRail::mouseUp (const juce::MouseEvent& e)
{
    if (dragging)
    {
        endDrag();
        repaint();
        return;
    }
    if (rightPress || pressFromChild)
        return;
    // The release that completes a double click starts no new wait.
    if (e.getNumberOfClicks() < 2)
    {
        // The number ties the wait to this click: mouseDoubleClick() raises clickCount, after
        // which the two no longer match. The positions are stored because the event is gone when
        // the timer fires.
        waitingFor = ++clickCount;
        clickScreen = e.getScreenPosition();
        clickLocal = e.getPosition();
        startTimer (clickWaitMs);
    }
}

void GuardRail::timerCallback()
{
    stopTimer();
    if (waitingFor != clickCount)
        return;
    // clickCount only counts up from 0, so -1 cannot match and a repeated call does nothing.
    waitingFor = -1;
    if (typingAllowed())
    {
        // Only the vertical distance counts, across the rail's whole width. With the grip at y 50,
        // clicks from 39 to 61 open a field 22 high over that same span; other clicks go on to
        // onClickAt.
        if (! faderMode && std::abs ((float) clickLocal.y - gripY()) <= gripReach)
        {
            openTypingIn (*this, { 1, juce::roundToInt (gripY() - gripReach), juce::roundToInt ((float) getWidth() - 2.0f), 22 });
            return;
        }
        if (faderMode && valueBand().contains (clickLocal))
        {
            openTypingIn (*this, valueBand());
            return;
        }
    }
    if (onClickAt)
        onClickAt (clickScreen);
}

// Cancels the first click's wait both ways, by stopping the timer and by outdating its number. The
// default is stored normalised, so it is converted first, and setValue() then limits it to the
// rail.
void GuardRail::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.eventComponent != this || e.mods.isPopupMenu())
        return;
    stopTimer();
    ++clickCount;
    setValue (parameter.convertFrom0to1 (parameter.getDefaultValue()));
}

void GuardRail::mouseMove (const juce::MouseEvent& e)
{
    if (! faderMode || ! valueShown || ! typingAllowed() || e.eventComponent != this)
        return;
    const bool nowOver = valueBand().contains (e.getPosition());
    // Cursor and repaint change only when the pointer crosses the band's edge, not at each move.
    if (nowOver != overBand)
    {
        overBand = nowOver;
        setMouseCursor (nowOver ? juce::MouseCursor::IBeamCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void GuardRail::mouseExit (const juce::MouseEvent&)
{
    if (overBand)
    {
        overBand = false;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        repaint();
    }
}

// The latch is kept by reference and must outlive the lamp. A null onSwitch means the lamp counts
// as on.
GuardLamp::GuardLamp (juce::String lampName, juce::RangedAudioParameter* onSwitch, std::function<float()> levelSource, std::atomic<bool>& latchFlag)
    : name (std::move (lampName)), onParameter (onSwitch), levelOf (std::move (levelSource)), latch (latchFlag)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    startTimer (50);
}

GuardLamp::~GuardLamp()
{
    stopTimer();
}

void GuardLamp::timerCallback()
{
    const bool nowOn = onParameter == nullptr || onParameter->convertFrom0to1 (onParameter->getValue()) > 0.5f;
    // While off, the level source is not asked and the lamp stays dark.
    const float nowLevel = nowOn && levelOf ? juce::jlimit (0.0f, 1.0f, levelOf()) : 0.0f;
    const bool nowLatched = latch.load();
    const auto nowText = label ? label() : juce::String();
    // The level is compared with the one last shown, not last polled, so a slow rise still gets
    // through: from 0.50, a poll of 0.515 is skipped and one of 0.53 repaints. The first poll gets
    // through in any case.
    if (! first && std::abs (nowLevel - level) <= 0.02f && nowLatched == latched && nowOn == on && nowText == text)
        return;
    first = false;
    level = nowLevel;
    latched = nowLatched;
    on = nowOn;
    text = nowText;
    ++repaints;
    repaint();
}

// Asks for the label afresh instead of using the polled text, so the area fits the current value.
// The text gets five pixels of margin on each side, up to the lamp's full width.
juce::Rectangle<float> GuardLamp::labelArea() const
{
    const auto shown = label ? label() : juce::String();
    const float w = std::min ((float) getWidth(), face::trackedTextWidth (shown, ui::font (13.0f), 0.02f) + 10.0f);
    return juce::Rectangle<float> (w, (float) getHeight()).withCentre (getLocalBounds().toFloat().getCentre());
}

// The dot sits near the right edge, or in the middle of a narrow lamp: a width of 100 puts it at
// 91.25 to 95.75, while 21.5 centres it at 10.75.
juce::Rectangle<float> GuardLamp::dotArea() const
{
    const float w = (float) getWidth() - 1.5f;
    const float x = w < 30.0f ? w / 2.0f + 0.75f - 2.25f : w + 0.75f - 8.0f;
    return { x, 3.75f, 4.5f, 4.5f };
}

void GuardLamp::paint (juce::Graphics& g)
{
    // Inset by half the 1.5 pixel outline, so that the stroke stays inside the component.
    const juce::Rectangle<float> r (0.75f, 0.75f, (float) getWidth() - 1.5f, (float) getHeight() - 1.5f);
    g.setColour (lampDark.interpolatedWith (ui::theme::accent, level));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (ui::theme::accent.withAlpha ((on ? 1.0f : 0.33f) * 0.8f));
    g.drawRoundedRectangle (r, 3.0f, 1.5f);
    const auto ink = (on ? ui::theme::text : ui::theme::textMuted).interpolatedWith (juce::Colours::white, level);
    if (name.isNotEmpty())
    {
        g.setColour (ink.withMultipliedAlpha (on ? 1.0f : 0.33f));
        face::drawTrackedText (g, name, r, ui::font (10.0f), 0.12f, juce::Justification::centred);
    }
    g.setColour (ink);
    face::drawTrackedText (g, text, r, ui::font (13.0f), 0.02f, juce::Justification::centred);
    if (latched)
    {
        g.setColour (ui::theme::hot);
        g.fillEllipse (dotArea());
    }
}

void GuardLamp::mouseDown (const juce::MouseEvent& e)
{
    // Any press clears the shared flag, even an event that no poll has shown yet. The lamp's own
    // copy is cleared as well, so a visible dot goes at once instead of at the next poll.
    latch.exchange (false);
    if (latched)
    {
        latched = false;
        repaint();
    }
    // A right press on the label skips this and reaches onClick, so the menu can be opened from
    // anywhere on the lamp.
    if (! e.mods.isPopupMenu() && label && onLabelClick && labelArea().contains (e.position))
    {
        onLabelClick();
        return;
    }
    if (onClick)
        onClick (e.getScreenPosition());
}

void GuardLamp::mouseMove (const juce::MouseEvent& e)
{
    const bool overLabel = label && onLabelClick && labelArea().contains (e.position);
    setMouseCursor (overLabel ? juce::MouseCursor::IBeamCursor : juce::MouseCursor::PointingHandCursor);
}

// Rail and lamp share the on parameter, so the lamp dims with the switch that the rail sets. The
// lamp's label reads the rail, which is declared before the lamp and therefore outlives it.
GuardBlock::GuardBlock (const juce::String& blockTitle, juce::RangedAudioParameter& value, juce::RangedAudioParameter& onParameter,
                        float low, float high, bool showOff, std::function<float()> level, std::atomic<bool>& latch)
    : BlockFrame (blockTitle, 1), upperTitle (blockTitle.toUpperCase()), rail (value, &onParameter, low, high, showOff),
      lamp ({}, &onParameter, std::move (level), latch)
{
    showTitle = false;
    shieldWhenOff = false;
    // Every press on the block opens its menu (which leads with ON): a switch would only hide
    // the centred title.
    switchShown = false;
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    rail.setCaption ({}, ui::theme::accentLight, false);
    // onMenu is looked up at each click, so the owner may set or replace it after construction.
    const auto menu = [this] (juce::Point<int> at) {
        if (onMenu)
            onMenu (at);
    };
    rail.onClickAt = menu;
    lamp.onClick = menu;
    lamp.label = [this] { return rail.currentText(); };
    lamp.onLabelClick = [this] {
        // Typing from the lamp edits the rail's value in a field laid over the lamp: a lamp 30
        // high gets a field 22 high. It is the rail's own editor, moved to the block as its
        // parent.
        if (rail.decimals >= 0)
        {
            const auto b = lamp.getBounds();
            rail.openTypingIn (*this, { b.getX() + 6, b.getY() + 4, b.getWidth() - 12, b.getHeight() - 8 });
        }
    };
    addAndMakeVisible (rail);
    addAndMakeVisible (lamp);
    attachPower (onParameter);
}

GuardBlock::~GuardBlock()
{
    sideRail.reset();
    side.reset();
}

// Zero allows typing of whole numbers; a negative n also shows whole numbers but turns typing off.
// A side rail is not affected.
void GuardBlock::setNumberDecimals (int n)
{
    rail.decimals = n;
    rail.valueText = [n] (float v) { return n <= 0 ? juce::String (juce::roundToInt (v)) : juce::String (v, n); };
}

// The side rail starts with typing off, so its plain clicks open the menu too, after the click
// wait. A second call destroys the earlier side rail, and references to it become invalid.
GuardRail& GuardBlock::addSideRail (juce::RangedAudioParameter& parameter, float low, float high)
{
    sideRail = std::make_unique<GuardRail> (parameter, low, high);
    sideRail->onClickAt = [this] (juce::Point<int> at) {
        if (onMenu)
            onMenu (at);
    };
    addAndMakeVisible (*sideRail);
    resized();
    return *sideRail;
}

// Null removes the present component and gives its room back to the scale.
void GuardBlock::setSideComponent (std::unique_ptr<juce::Component> component)
{
    side = std::move (component);
    if (side != nullptr)
        addAndMakeVisible (*side);
    resized();
}

// Each part cuts its share from r, so the order decides who gives way when space is short: lamp,
// rail, side rail, then scale and side component. With a body 200 by 150, the lamp and its gap
// leave a height of 112. Two rails of 30 and a gap of 8 leave a width of 132, which a side
// component splits into 10 for the scale and 122 for itself.
void GuardBlock::layoutBody (juce::Rectangle<int> r)
{
    const int tw = juce::roundToInt (face::trackedTextWidth (upperTitle, ui::font (titleHeight), 0.15f)) + 1;
    const int th = (int) titleHeight + 6;
    centredTitle = { getWidth() / 2 - tw / 2, headerHeight / 2 + 1 - th / 2, tw, th };
    headerGap = centredTitle;

    lamp.setVisible (lampShown);
    if (lampShown)
    {
        lamp.setBounds (r.removeFromBottom (std::min (r.getHeight(), 30)));
        r.removeFromBottom (std::min (r.getHeight(), 8));
    }
    const int railWidth = std::min (r.getWidth(), rail.preferredWidth);
    rail.setBounds (railLeft ? r.removeFromLeft (railWidth) : r.removeFromRight (railWidth));
    if (sideRail != nullptr)
    {
        const int w = std::min (r.getWidth(), sideRail->preferredWidth);
        sideRail->setBounds (railLeft ? r.removeFromRight (w) : r.removeFromLeft (w));
        const int gap = std::min (r.getWidth(), 8);
        railLeft ? r.removeFromRight (gap) : r.removeFromLeft (gap);
    }
    if (side != nullptr)
    {
        const int strip = std::min (r.getWidth(), 10);
        scale = railLeft ? r.removeFromLeft (strip) : r.removeFromRight (strip);
        side->setBounds (r);
    }
    else
    {
        scale = r;
    }
}

// Uses the rail's mapping, so markers follow its log scale, and one beyond its limits sits at the
// nearer end.
float GuardBlock::markerY (float value) const
{
    return (float) rail.getY() + rail.yOf (value);
}

juce::String GuardBlock::markerText (float value) const
{
    // Labels drop the sign: -24 reads "24".
    const float v = std::abs (value);
    return labelDecimals <= 0 ? juce::String (juce::roundToInt (v)) : juce::String (v, labelDecimals);
}

void GuardBlock::paintBody (juce::Graphics& g)
{
    g.setColour (ui::theme::accentLight);
    face::drawTrackedText (g, upperTitle, centredTitle.toFloat(), ui::font (titleHeight), 0.15f, juce::Justification::centred);
    const auto area = scale.toFloat();
    for (const auto& m : markers)
    {
        const float y = markerY (m.value);
        const float length = m.major ? 5.0f : 3.0f;
        g.setColour (juce::Colours::white.withAlpha (m.major ? 0.45f : 0.28f));
        // Ticks stand one pixel in from the scale's edge next to the rail, and labels start eight
        // pixels in, clear of the longest tick. With the rail on the left and the scale at x 40, a
        // major tick covers 41 to 46 and its label begins at 48.
        g.fillRect (railLeft ? area.getX() + 1.0f : area.getRight() - 1.0f - length, y - 0.5f, length, 1.0f);
        if (! m.major || ! markerLabels)
            continue;
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        const juce::Rectangle<float> box = railLeft ? juce::Rectangle<float> (area.getX() + 8.0f, y - 6.0f, area.getWidth() - 8.0f, 12.0f)
                                                    : juce::Rectangle<float> (area.getX(), y - 6.0f, area.getWidth() - 8.0f, 12.0f);
        face::drawTrackedText (g, markerText (m.value), box, ui::font (9.5f), 0.02f,
                               railLeft ? juce::Justification::centredLeft : juce::Justification::centredRight);
    }
}

// Reached by presses on the block's own surface, with either button. Rail and lamp receive their
// own presses and pass menu requests on through their callbacks.
void GuardBlock::mouseDown (const juce::MouseEvent& e)
{
    if (onMenu)
        onMenu (e.getScreenPosition());
}
