/*
 * Builds and runs the delay's panel: knobs, a division selector, a time field, a TAP key and a
 * drawn picture of the echoes. User edits go out through parameter attachments, and parameter
 * changes come back through their callbacks into refresh or a repaint of the field. A 33 ms timer
 * ends a finished tap sequence, fades the TAP flash and, while the picture shows, feeds the input
 * level into a ring. That ring and the current readings go through combOf, which both the timer
 * and the painter call, so the repaint test and the drawing share one geometry.
 */
#include "editor/blocks/DelayBlock.h"
#include "face/Showing.h"

#include "editor/widgets/OnFirst.h"
#include "face/PhaserMenu.h"
#include "face/Text.h"
#include "face/Theme.h"
#include "processor/ConstantTables.h"
#include "processor/Workspace.h"

#include <cmath>
#include <numeric>

namespace
{
namespace theme = ui::theme;

// The dark fill of the picture, the time field and the TAP key; the dry bar's blue; the
// colour the darkest repeats go towards.
const juce::Colour wellFill { 0xff101016 };
const juce::Colour dryBlue { 0xff7f93b5 };
const juce::Colour darkGround { 0xff3a3350 };

// Menu ids. The divisions take 1 to divisionCount() in the same menu and 0 means dismissed, so
// these three must stay above the number of divisions.
constexpr int freeId = 100, hostId = 101, ownId = 102;
// A tap more than this after the one before starts a new sequence; the first tick after it
// closes the sequence's undo step.
constexpr double tapPauseMs = 2000.0;
// Four intervals span five taps, so a changed tempo has fully replaced the old one after four more
// intervals.
constexpr size_t tapIntervalsKept = 4;

const char* const tapSyncedTip = "TAP: the block's own BPM, from the last few taps";
const char* const tapFreeTip = "TAP counts a BPM, and the time is FREE";

/** Nearest integer, halves to the even neighbour. */
int roundEven (double x)
{
    // nearbyint follows the current rounding mode, which is to-even by default: 2.5 gives 2 and
    // 3.5 gives 4.
    return (int) std::nearbyint (x);
}

int divisionCount()
{
    // Also the index of FREE in the selector, since that entry is added straight after the
    // divisions.
    return choices::delayDivisions.size();
}

/** A pill over the bounds with a 1 px outline half a pixel inside. */
void paintPill (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour fill, juce::Colour outline)
{
    // The outline starts at 0.5, 0.5 whatever the position of the bounds, so callers pass local
    // bounds, whose origin is 0, 0. A width or height of 0 gives an outline of size 0, not a
    // negative one.
    const float h = (float) bounds.getHeight();
    g.setColour (fill);
    g.fillRoundedRectangle (bounds.toFloat(), h / 2.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) std::max (bounds.getWidth() - 1, 0), (float) std::max (bounds.getHeight() - 1, 0),
                            h / 2.0f, 1.0f);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The picture, the time field and the TAP key

DelayBlock::CombView::~CombView() = default;

void DelayBlock::CombView::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() && onMenu)
        onMenu();
}

void DelayBlock::CombView::paint (juce::Graphics& g)
{
    if (onPaint)
        onPaint (g, getLocalBounds().toFloat());
}

DelayBlock::NumberField::~NumberField()
{
    // reset clears the pointer before it deletes the editor, so a focus callback fired during the
    // deletion no longer matches field->editor and does nothing.
    editor.reset();
}

void DelayBlock::NumberField::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void DelayBlock::NumberField::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void DelayBlock::NumberField::mouseDown (const juce::MouseEvent&)
{
    // The first argument is the phase that dragTime expects: 0 opens, 1 moves, 2 closes. The
    // distance counts in phase 1 alone.
    if (onDrag)
        onDrag (0, 0.0f);
}

void DelayBlock::NumberField::mouseDrag (const juce::MouseEvent& e)
{
    // Whole pixels from where the button went down, not from the last event. Screen y grows
    // downward, so the sign is turned to make an upward drag positive.
    if (onDrag)
        onDrag (1, (float) -std::round (e.position.y - e.mouseDownPosition.y));
}

void DelayBlock::NumberField::mouseUp (const juce::MouseEvent& e)
{
    // The drag's gesture is closed before a double click opens the editor, so the typed value gets
    // a gesture of its own.
    if (onDrag)
        onDrag (2, 0.0f);
    if (e.getNumberOfClicks() >= 2)
        beginEdit();
}

void DelayBlock::NumberField::beginEdit()
{
    // An editor still open is retired first, so the field holds one at most.
    endEdit();
    editor = std::make_unique<juce::TextEditor>();
    auto& e = *editor;
    e.setFont (ui::font (13.0f));
    e.setJustification (juce::Justification::centred);
    e.setColour (juce::TextEditor::backgroundColourId, wellFill);
    e.setColour (juce::TextEditor::textColourId, theme::text);
    e.setColour (juce::TextEditor::outlineColourId, theme::accentLine);
    e.setColour (juce::TextEditor::focusedOutlineColourId, theme::accent);
    // Seven characters at most, digits and the point. A minus sign can't be typed.
    e.setInputRestrictions (7, "0123456789.");
    const auto shown = text ? text() : juce::String();
    // The unit is cut at the first space, so "120 BPM" is offered as "120". The false keeps
    // setText from sending a change message.
    e.setText (shown.upToFirstOccurrenceOf (" ", false, false), false);
    // The callbacks stay with their editor until it is deleted; one that answers late, for an
    // editor already taken away or a field already gone, does nothing.
    const auto mine = [field = juce::Component::SafePointer<NumberField> (this), ed = &e] {
        return field != nullptr && field->editor.get() == ed ? field.getComponent() : nullptr;
    };
    e.onReturnKey = [mine] {
        if (auto* field = mine())
        {
            // The text is read before endEdit, which takes the editor out of the field. onTyped
            // comes last, when the field is already back in its normal state.
            const auto typed = field->editor->getText();
            field->endEdit();
            if (field->onTyped)
                field->onTyped (typed);
        }
    };
    e.onEscapeKey = [mine] {
        if (auto* field = mine())
            field->endEdit();
    };
    // Clicking elsewhere therefore drops what was typed; Return is the one key that hands it on.
    e.onFocusLost = e.onEscapeKey;
    addAndMakeVisible (e);
    e.setBounds (getLocalBounds());
    e.selectAll();
    // JUCE expects a component to be on screen when it asks for keyboard focus.
    if (isShowing())
        e.grabKeyboardFocus();
    repaint();
}

void DelayBlock::NumberField::endEdit()
{
    if (editor == nullptr)
        return;
    // The editor may be inside its own callback: it goes on a later turn of the loop.
    std::shared_ptr<juce::TextEditor> leaving (editor.release());
    // The release above has already emptied field->editor. Removing the child can cost it the
    // focus, and onFocusLost then finds no match instead of ending the edit a second time.
    removeChildComponent (leaving.get());
    // The empty lambda exists for its capture: it holds the last reference once this function
    // returns, so the editor is deleted when the message has been handled.
    juce::MessageManager::callAsync ([leaving] {});
    repaint();
}

void DelayBlock::NumberField::paint (juce::Graphics& g)
{
    paintPill (g, getLocalBounds(), wellFill, theme::accentLine);
    // While the editor is open it covers the pill, so the text beneath is left out.
    if (editor != nullptr || ! text)
        return;
    g.setColour (hover ? theme::text : theme::textMuted);
    face::drawTrackedText (g, text(), getLocalBounds().toFloat(), ui::font (13.0f), 0.04f, juce::Justification::centred);
}

DelayBlock::TapButton::~TapButton() = default;

void DelayBlock::TapButton::mouseDown (const juce::MouseEvent& e)
{
    // Checked before ClickTarget sees the press, so a right click or a disabled key neither
    // flashes nor starts a click.
    if (e.mods.isRightButtonDown() || ! isEnabled())
        return;
    ClickTarget::mouseDown (e);
    // The block's timer fades this: times 0.8 a tick, then to 0 once under 0.05. From 1.0 that
    // takes 15 ticks, about half a second.
    flash = 1.0f;
    repaint();
}

void DelayBlock::TapButton::paint (juce::Graphics& g)
{
    paintPill (g, getLocalBounds(), wellFill.interpolatedWith (theme::accentLight, flash * 0.25f),
               theme::accentLine.interpolatedWith (theme::accentLight, flash));
    // isEnabled is false also while the parent is disabled.
    const auto ink = ! isEnabled() ? theme::textDim
                     : isHovered() ? theme::text
                                   : theme::textMuted.interpolatedWith (theme::accentLight, flash);
    g.setColour (ink);
    face::drawTrackedText (g, "TAP", getLocalBounds().toFloat(), ui::font (13.0f), 0.08f, juce::Justification::centred);
}

// ---------------------------------------------------------------------------------------------
// The panel

DelayBlock::DelayBlock (EditorView processor)
    : BlockFrame ("Delay", 1), view (processor), mix ("Mix", theme::accent, 0), reps ("Reps", theme::accent, 0),
      dark ("Dark", theme::accent, 0), offset ("Offset", theme::accent, 0)
{
    // Both tap and timerCallback read the time through tapClock, so the pause between taps is
    // measured on one clock.
    tapClock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    field.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    tapKey.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    startTimer (33);

    addAndMakeVisible (comb);
    addAndMakeVisible (selector);
    reachWhenOff (selector);
    for (auto* knob : { &mix, &reps, &dark, &offset })
        addAndMakeVisible (*knob);
    addAndMakeVisible (field);
    addChildComponent (tapKey);
    // TAP shows in the standalone program alone. layoutBody checks the visibility and otherwise
    // gives the field the whole row.
    tapKey.setVisible (view.isStandalone());
    tapKey.onClick = [this] { tap(); };
    if (auto* switchParameter = parameter ("delay_on"))
        attachPower (*switchParameter);

    std::vector<VoicingSelector::Entry> entries;
    for (const auto& division : choices::delayDivisions)
        entries.push_back ({ division, 0, false });
    // FREE must stay last: refresh selects it by the index divisionCount().
    entries.push_back ({ "FREE", 0, true });
    selector.setItems (std::move (entries));
    selector.fontHeight = 12.0f;
    selector.tracking = 0.1f;
    selector.boxed = false;
    selector.colourOverride = theme::accentLight;

    mix.formatValue = [] (double v) { return juce::String (roundEven (v)) + "%"; };
    reps.formatValue = [] (double v) { return juce::String (roundEven (v)); };
    dark.formatValue = reps.formatValue;
    offset.formatValue = [] (double v) {
        const int n = roundEven (v);
        // A minus sign comes with the number itself, and 0 stays bare: 12 gives "+12", -12 gives
        // "-12".
        return (n > 0 ? "+" : "") + juce::String (n);
    };
    const std::pair<Knob*, const char*> help[] {
        { &mix, "MIX:   how loud the echoes ride over the dry, which stays untouched" },
        { &reps, "REPS:   how much of every echo comes back for another, in percent" },
        { &dark, "DARK:   how much darker every repeat comes back, in percent" },
        { &offset, "OFFSET:   one side's repeats held back against the other's, in ms: the delay's stereo" },
    };
    for (const auto& [knob, text] : help)
    {
        knob->setTooltip (text);
        knob->getValueField().setTooltip (text);
    }
    mix.faderLook = true;
    mix.setSliderStyle (juce::Slider::LinearVertical);
    mix.setRepaintsOnMouseActivity (true);
    for (auto* knob : { &mix, &reps, &dark, &offset })
    {
        knob->captionFont = 10.0f;
        knob->captionTracking = 0.06f;
        knob->captionHeight = 13;
        knob->valueInDial = false;
        knob->setValueShown (true);
    }

    auto& tree = view.parameters();
    const std::pair<Knob*, const char*> bound[] { { &mix, "delay_mix" }, { &reps, "delay_repeats" }, { &dark, "delay_dark" }, { &offset, "delay_offset" } };
    // Same order as bound, since the loop pairs the two arrays by index. A new knob needs its
    // place in both.
    std::unique_ptr<juce::SliderParameterAttachment>* sliders[] { &mixAttachment, &repsAttachment, &darkAttachment, &offsetAttachment };
    for (size_t i = 0; i < std::size (bound); ++i)
        if (auto* p = parameter (bound[i].second))
        {
            *sliders[i] = std::make_unique<juce::SliderParameterAttachment> (*p, *bound[i].first, tree.undoManager);
            bound[i].first->hostParameter = p;
        }

    // Gives null for a parameter the tree doesn't have, which is why the handlers test an
    // attachment before they use it.
    const auto attach = [this] (const char* id, std::function<void (float)> changed) -> std::unique_ptr<juce::ParameterAttachment> {
        if (auto* p = parameter (id))
            return std::make_unique<juce::ParameterAttachment> (*p, std::move (changed), view.parameters().undoManager);
        return nullptr;
    };
    // Sync, division and host tempo can change the selector, the TAP key and the field together.
    // The BPM and the time alter the field's text alone, so they get the lighter callback.
    const auto refreshed = [this] (float) { refresh(); };
    const auto fieldRepainted = [this] (float) { field.repaint(); };
    syncAttachment = attach ("delay_sync", refreshed);
    divisionAttachment = attach ("delay_div", refreshed);
    bpmAttachment = attach ("delay_bpm", fieldRepainted);
    timeAttachment = attach ("delay_time_ms", fieldRepainted);
    hostTempoAttachment = attach ("delay_host_tempo", refreshed);

    selector.onSelectorClick = [this] { showTimeMenu(); };
    field.text = [this] { return timeText(); };
    field.onDrag = [this] (int phase, float distance) { dragTime (phase, distance); };
    field.onTyped = [this] (const juce::String& text) { typedTime (text); };
    comb.onPaint = [this] (juce::Graphics& g, juce::Rectangle<float> area) { paintComb (g, area); };
    comb.onMenu = [this] { showPlaceMenu(); };

    // Nothing has pushed the present parameter values into the controls yet, so the first state is
    // fetched here.
    refresh();
}

DelayBlock::~DelayBlock()
{
    // The timer stops first, then a tap sequence still running gets its undo step closed. Without
    // that the workspace would be left with a gesture open.
    stopTimer();
    endTapGroup();
}

juce::RangedAudioParameter* DelayBlock::parameter (const char* id) const
{
    return view.parameters().getParameter (id);
}

float DelayBlock::plain (const char* id, float otherwise) const
{
    // Gives the value in the parameter's own units, not 0 to 1, snapped to a legal step. The
    // fallback is returned as it is when the id is unknown.
    const auto* p = parameter (id);
    return p != nullptr ? p->getNormalisableRange().snapToLegalValue (p->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p->getValue())))
                        : otherwise;
}

bool DelayBlock::synced() const
{
    return plain ("delay_sync", 0.0f) > 0.5f;
}

bool DelayBlock::followingHost() const
{
    // All three are needed: sync on, host tempo chosen, and a tempo above 0 from the host. If the
    // host gives none, the block's own BPM is shown and can be edited, though the host choice
    // stays set.
    return synced() && plain ("delay_host_tempo", 0.0f) > 0.5f && view.hostTempo() > 0.0f;
}

juce::String DelayBlock::timeText() const
{
    if (followingHost())
        return "HOST " + juce::String (roundEven (view.hostTempo()));
    if (synced())
        return juce::String (roundEven (plain ("delay_bpm", 120.0f))) + " BPM";
    return juce::String (roundEven (plain ("delay_time_ms", 350.0f))) + " MS";
}

void DelayBlock::refresh()
{
    const bool s = synced();
    // The stored division is clamped to the list, so the selector gets a valid index even for a
    // value out of range. FREE sits one past the last division.
    selector.setSelected (s ? juce::jlimit (0, divisionCount() - 1, roundEven (plain ("delay_div", 5.0f))) : divisionCount());
    selector.repaint();
    field.repaint();
    // Tapping sets the BPM, which has no part in a free time, so the key is dead while sync is
    // off.
    tapKey.setEnabled (s);
    tapKey.setTooltip (s ? tapSyncedTip : tapFreeTip);
    tapKey.repaint();
    resized();
}

void DelayBlock::layoutBody (juce::Rectangle<int> body)
{
    const auto slot = headerSlot();
    selector.setBounds (slot.getX(), slot.getY(), std::max (0, std::min (selector.preferredWidth(), slot.getWidth())),
                        slot.getHeight());
    headerGap = selector.getBounds();

    const int x = body.getX(), y = body.getY(), w = body.getWidth(), h = body.getHeight();
    // Each size below is capped by the room left, so a small body shrinks parts to 0 rather than
    // below it. For a body of 236 by 150 at 0, 0: mix is 46 wide, the gap 10, and r is 180.
    const int w1 = std::min (46, w);
    mix.setBounds (x, y, w1, h);
    const int gap = std::min (10, w - w1);
    const int x2 = x + w1 + gap, r = w - w1 - gap;

    for (auto* knob : { &reps, &dark, &offset })
        knob->valueBandTrim = 6;
    const int k = std::min (59, h);
    const int third = r / 3;
    const int repsWidth = std::min (third, r);
    const int darkWidth = std::min (third, r - repsWidth);
    reps.setBounds (x2, y, repsWidth, k);
    dark.setBounds (x2 + repsWidth, y, darkWidth, k);
    // Offset takes what the division by three leaves over: r = 200 gives 66, 66 and 68.
    offset.setBounds (x2 + repsWidth + darkWidth, y, r - repsWidth - darkWidth, k);

    const int g1 = std::min (3, h - k);
    const int y2 = y + k + g1;
    // Continuing with h = 150: the knobs take 59 and the gap 3, so 88 remain. The row takes 22 and
    // the next gap 6, which leaves the comb at y 90 with a height of 60.
    int rest = h - k - g1;
    const int row = std::min (22, rest);
    rest -= row;
    int fieldWidth = r;
    if (tapKey.isVisible())
    {
        const int t = std::min (r, roundEven (face::trackedTextWidth ("TAP", ui::font (13.0f), 0.08f) + 20.0f));
        tapKey.setBounds (x2 + r - t, y2, t, row);
        // The 4 px gap is also capped, so a key as wide as the row leaves the field a width of 0.
        fieldWidth = r - t - std::min (4, r - t);
    }
    field.setBounds (x2, y2, fieldWidth, row);
    const int g2 = std::min (6, rest);
    comb.setBounds (x2, y2 + row + g2, r, rest - g2);

    for (juce::Component* c : { (juce::Component*) &reps, (juce::Component*) &dark, (juce::Component*) &offset,
                                (juce::Component*) &field, (juce::Component*) &tapKey })
        c->toFront (false);
}

// ---------------------------------------------------------------------------------------------
// Time menu, time field and taps

void DelayBlock::showTimeMenu()
{
    const bool s = synced();
    const int d = juce::jlimit (0, divisionCount() - 1, roundEven (plain ("delay_div", 5.0f)));
    juce::PopupMenu menu;
    for (int i = 0; i < divisionCount(); ++i)
    {
        juce::PopupMenu::Item item (choices::delayDivisions[i]);
        // Id 0 is what a dismissed menu returns, so the divisions start at 1 and chooseTime takes
        // the 1 off again.
        item.setID (i + 1).setColour (theme::accentLight).setTicked (s && i == d);
        menu.addItem (std::move (item));
    }
    menu.addSeparator();
    juce::PopupMenu::Item free ("FREE");
    free.setID (freeId).setColour (theme::accentLight).setTicked (! s);
    menu.addItem (std::move (free));
    if (! view.isStandalone())
    {
        menu.addSectionHeader ("TEMPO");
        const float host = view.hostTempo();
        const bool followHost = plain ("delay_host_tempo", 0.0f) > 0.5f;
        juce::PopupMenu::Item hostItem (host > 0.0f ? "HOST  " + juce::String (host, 1) + " BPM" : juce::String ("HOST  (no tempo)"));
        // The tick follows the stored choice, not followingHost, so HOST stays ticked while the
        // host gives no tempo.
        hostItem.setID (hostId).setColour (theme::accentLight).setTicked (followHost);
        menu.addItem (std::move (hostItem));
        juce::PopupMenu::Item own ("OWN  " + juce::String (roundEven (plain ("delay_bpm", 120.0f))) + " BPM");
        own.setID (ownId).setColour (theme::accentLight).setTicked (! followHost);
        menu.addItem (std::move (own));
    }
    onfirst::show (menu, &selector, juce::PopupMenu::Options().withTargetComponent (&selector),
                   [self = juce::Component::SafePointer<DelayBlock> (this)] (int result) {
                       // The answer comes after this function has returned, and the block may be
                       // gone by then.
                       if (self != nullptr)
                           self->chooseTime (result);
                   });
}

void DelayBlock::chooseTime (int result)
{
    const auto set = [] (juce::ParameterAttachment* attachment, float value) {
        if (attachment != nullptr)
            attachment->setValueAsCompleteGesture (value);
    };
    if (result <= 0)
        return;
    if (result == freeId)
        set (syncAttachment.get(), 0.0f);
    else if (result == hostId)
        set (hostTempoAttachment.get(), 1.0f);
    else if (result == ownId)
        set (hostTempoAttachment.get(), 0.0f);
    else if (result <= divisionCount())
    {
        const bool wasSynced = synced();
        set (divisionAttachment.get(), (float) (result - 1));
        // Picking a division while FREE also turns sync on. The division is set first, so sync
        // starts on the chosen one.
        if (! wasSynced)
            set (syncAttachment.get(), 1.0f);
    }
}

void DelayBlock::dragTime (int phase, float distance)
{
    if (phase == 0)
    {
        // A drag keeps the target it began on, so its gesture always closes where it opened.
        dragTarget = followingHost() ? nullptr : synced() ? bpmAttachment.get()
                                                          : timeAttachment.get();
        // With the host in charge, or without an attachment, no gesture is opened, and phases 1
        // and 2 find a null target and do nothing.
        if (dragTarget == nullptr)
            return;
        dragStart = plain (synced() ? "delay_bpm" : "delay_time_ms", 0.0f);
        // Steps per pixel: 40 px upward takes 120 BPM to 130, or 350 ms to 430. Start and step are
        // fixed here along with the target, so a sync change during the drag can't mix the units.
        dragStep = synced() ? 0.25f : 2.0f;
        dragTarget->beginGesture();
    }
    else if (phase == 1)
    {
        // Computed from the start value each time, so going back to the starting point restores
        // it. If the host takes over during the drag the value stops moving, but phase 2 still
        // closes the gesture.
        if (dragTarget != nullptr && ! followingHost())
            dragTarget->setValueAsPartOfGesture (dragStart + distance * dragStep);
    }
    else if (dragTarget != nullptr)
    {
        dragTarget->endGesture();
        dragTarget = nullptr;
    }
}

void DelayBlock::typedTime (const juce::String& text)
{
    if (followingHost())
        return;
    const double x = text.getDoubleValue();
    auto* target = synced() ? bpmAttachment.get() : timeAttachment.get();
    // Text without a number reads as 0, so an empty field leaves the value alone.
    if (x > 0.0 && target != nullptr)
        target->setValueAsCompleteGesture ((float) x);
}

void DelayBlock::tap()
{
    if (! synced() || followingHost())
        return;
    const double now = tapClock();
    if (! tapping || now - lastTapMs > tapPauseMs)
    {
        // The timer may not have ticked since the pause ran out, so the old sequence's step is
        // closed here before a new one opens.
        endTapGroup();
        // A busy workspace opens nothing, and then there is nothing to close.
        auto& workspace = view.workspace();
        const int open = workspace.gestures();
        workspace.beginGesture ("Tap tempo");
        tapGroupOpen = workspace.gestures() > open;
    }
    double bpm = 0.0;
    if (tapping && now - lastTapMs <= tapPauseMs)
    {
        intervals.push_back (now - lastTapMs);
        if (intervals.size() > tapIntervalsKept)
            intervals.erase (intervals.begin());
        // 60000 ms over the mean interval. Taps at 0, 500 and 1010 ms give intervals of 500 and
        // 510, a mean of 505 and so 118.8, which is set as 119.
        bpm = 60000.0 / (std::accumulate (intervals.begin(), intervals.end(), 0.0) / (double) intervals.size());
    }
    else
    {
        // The first tap of a sequence has no interval, so bpm stays 0 and the parameter is not
        // touched.
        intervals.clear();
    }
    tapping = true;
    lastTapMs = now;
    // The slowest pair that still counts, 2000 ms apart, works out at 30 BPM and is set as 40.
    if (bpm > 0.0 && bpmAttachment != nullptr)
        bpmAttachment->setValueAsCompleteGesture ((float) juce::jlimit (40.0, 240.0, std::round (bpm)));
}

void DelayBlock::endTapGroup()
{
    if (! tapGroupOpen)
        return;
    // Cleared before the call, so the step is closed once however often this runs: from a new tap,
    // the timer or the destructor.
    tapGroupOpen = false;
    view.workspace().endGesture();
}

// ---------------------------------------------------------------------------------------------
// Ticks, levels and the picture

void DelayBlock::timerCallback()
{
    // Stands ahead of the visibility test below, so the undo step is closed even when the picture
    // is hidden.
    if (tapGroupOpen && tapping && tapClock() - lastTapMs > tapPauseMs)
    {
        tapping = false;
        intervals.clear();
        endTapGroup();
    }
    if (tapKey.flash > 0.0f)
    {
        tapKey.flash = tapKey.flash < 0.05f ? 0.0f : tapKey.flash * 0.8f;
        tapKey.repaint();
    }
    // The level ring stands still while the picture is hidden, so its history covers shown time,
    // not clock time.
    if (! face::showing (comb))
        return;
    // Taken, not read: a host that stops calling blocks leaves its last block's peak behind,
    // and the held level would swing between it and 0.72 of it, redrawing the comb every tick.
    const float level = isOn() ? view.meters().delayInputPeak.exchange (0.0f, std::memory_order_relaxed) : 0.0f;
    const float hb = followingHost() ? view.hostTempo() : 0.0f;
    // The mouse cursor changes together with the text, since dragTime ignores a drag while the
    // host sets the tempo.
    if (! juce::approximatelyEqual (hb, shownHostBpm))
    {
        shownHostBpm = hb;
        field.setMouseCursor (hb > 0.0f ? juce::MouseCursor::NormalCursor : juce::MouseCursor::UpDownResizeCursor);
        field.repaint();
    }
    // Must come before combOf, which reads the dry bar and the echoes back from levelIndex.
    noteLevel (level);
    // The comb scrolls every tick, but is drawn again only when a bar or its shade would move.
    const auto now = combOf (comb.getLocalBounds().toFloat(), readings(), levels, levelIndex);
    // Starts as zeros, so the slots past the last echo compare equal from one tick to the next.
    CombShown shown {};
    size_t n = 0;
    const auto put = [&shown, &n] (std::uint32_t v) { shown[n++] = v; };
    put ((std::uint32_t) now.count);
    put ((std::uint32_t) juce::roundToInt (now.dry.getY()));
    put (now.dryColour.getARGB());
    for (int i = 0; i < now.count; ++i)
    {
        const auto& echo = now.echoes[(size_t) i];
        put ((std::uint32_t) juce::roundToInt (echo.bar.getY()));
        put (echo.colour.getARGB());
        put (now.ghosts ? (std::uint32_t) juce::roundToInt (echo.ghost.getX()) : 0u);
        put (now.ghosts ? echo.ghostColour.getARGB() : 0u);
    }
    if (shown != combShown)
    {
        combShown = shown;
        comb.repaint();
    }
}

void DelayBlock::noteLevel (float level) noexcept
{
    // Rises at once and falls by a factor of 0.72 a tick: after a peak of 1.0, silence gives 0.72,
    // 0.52, 0.37. That keeps a short hit visible as it passes the later echoes.
    heldLevel = level > heldLevel ? level : heldLevel * 0.72f;
    levelIndex = (levelIndex + 1) % levelCount;
    levels[(size_t) levelIndex] = heldLevel;
}

int DelayBlock::ringIndex (int i, int p) noexcept
{
    // C++'s % keeps the sign of i - p; the ring wants 0..255.
    return ((i - p) % levelCount + levelCount) % levelCount;
}

DelayBlock::Readings DelayBlock::readings() const
{
    const auto& meters = view.meters();
    // Time and offset come from the meters, not from the parameters. Relaxed loads are enough, as
    // each number is used by itself and guards no other data.
    return { meters.delayTimeMs.load (std::memory_order_relaxed), meters.delayOffsetMs.load (std::memory_order_relaxed),
             plain ("delay_repeats", 0.0f), plain ("delay_dark", 0.0f), plain ("delay_mix", 0.0f) };
}

DelayBlock::Comb DelayBlock::combOf (juce::Rectangle<float> area, const Readings& r, const LevelRing& levels, int newest) noexcept
{
    Comb c;
    // At least 1 ms, which keeps the echoes apart on the axis even if the meter still reads 0.
    const float t = std::max (r.timeMs, 1.0f);
    const float rep = r.repeats * 0.01f, dk = r.dark * 0.01f;
    // The axis covers 2 s or three and a half repeats, whichever is longer. At 350 ms it stays
    // 2000 ms and the first echo sits at 17.5 % of the width; at 1000 ms it becomes 3500.
    c.spanMs = std::max (3.5f * t, 2000.0f);
    c.left = area.getX() + 6.0f;
    c.width = std::max (area.getWidth() - 12.0f, 0.0f);
    const float h = std::max (area.getHeight() - 16.0f, 0.0f);
    c.base = area.getY() + 8.0f + h;
    // The 0.4 power lifts quiet levels so they still show: 0.1 becomes about 0.4.
    const auto loudness = [] (float level) { return std::pow (juce::jlimit (0.0f, 1.0f, level), 0.4f); };

    const float e = loudness (levels[(size_t) ringIndex (newest, 0)]);
    // The dry bar is a quarter of the height in silence and 45 % at full level.
    const float b = (0.2f * e + 0.25f) * h;
    c.dry = { c.left, c.base - b, 2.0f, b };
    c.dryColour = dryBlue.withAlpha (0.6f * e + 0.25f);

    // Mix scales the bars from 0.3 to 0.95, so the echoes keep some height even at a mix of 0.
    const float k = r.mix * 0.01f * 0.65f + 0.3f;
    const auto darkTarget = theme::accent.interpolatedWith (darkGround, 0.85f);
    c.ghosts = std::abs (r.offsetMs) > 0.05f;
    for (int i = 1; i <= maxEchoes; ++i)
    {
        // The first echo has full strength whatever the repeats, since a power of 0 gives 1, even
        // for 0. With repeats at 0 the second is 0 and the loop ends there.
        const float l = std::pow (std::max (rep, 0.0f), (float) (i - 1));
        // Later echoes are weaker still or further right, so both tests can end the loop, and the
        // filled entries stay packed from 0. At 50 % repeats and full mix the seventh echo falls
        // below the limit.
        if (l * k < 0.02f)
            break;
        const float x = c.left + (float) i * t / c.spanMs * c.width;
        if (x > c.left + c.width)
            break;
        auto& echo = c.echoes[(size_t) c.count++];
        // The timer runs about 30 times a second, so an echo 500 ms late shows the level from 15
        // ticks ago.
        echo.ticksBack = roundEven ((double) i * t / 1000.0 * 30.0);
        // A level older than the ring would wrap round to a newer one, so it counts as silence.
        echo.sentLevel = echo.ticksBack <= levelCount - 1 ? levels[(size_t) ringIndex (newest, echo.ticksBack)] : 0.0f;
        const float rv = l * loudness (echo.sentLevel);
        // The level that was sent adds up to 18 % to the bar's height, so a loud hit is seen
        // travelling from echo to echo.
        const float s = h * l * k * (0.18f * rv + 1.0f);
        // With dark at 100 % the first echo goes 30 % of the way to the dark colour, the second 60
        // %, the third 90 % and later ones all the way.
        echo.colour = theme::accent.interpolatedWith (darkTarget, juce::jlimit (0.0f, 1.0f, 0.3f * (float) i * dk)).withAlpha (0.45f * rv + 0.55f);
        echo.bar = { x - 1.25f, c.base - s, 2.5f, s };
        if (c.ghosts)
        {
            // The ghost marks the offset side on the same time axis. With a 2000 ms span and 200
            // px, an offset of 20 ms moves it 2 px to the right, a negative one to the left.
            echo.ghost = { x + r.offsetMs / c.spanMs * c.width - 1.0f, c.base - s, 2.0f, s };
            echo.ghostColour = theme::accentLight.withAlpha (0.45f * rv + 0.3f);
        }
    }
    return c;
}

void DelayBlock::paintComb (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (wellFill);
    g.fillRoundedRectangle (area, 5.0f);
    const auto c = combOf (area, readings(), levels, levelIndex);
    g.setColour (c.dryColour);
    g.fillRoundedRectangle (c.dry, 1.0f);
    for (int i = 0; i < c.count; ++i)
    {
        const auto& echo = c.echoes[(size_t) i];
        if (c.ghosts)
        {
            // Ghosts go under their bars, so a small offset leaves the main echo readable.
            g.setColour (echo.ghostColour);
            g.fillRoundedRectangle (echo.ghost, 1.0f);
        }
        g.setColour (echo.colour);
        g.fillRoundedRectangle (echo.bar, 1.25f);
    }
    g.setColour (theme::accentLine);
    g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, std::max (area.getWidth() - 1.0f, 0.0f),
                            std::max (area.getHeight() - 1.0f, 0.0f), 5.0f, 1.0f);
}

void DelayBlock::showPlaceMenu()
{
    // A handler set from outside replaces the block's own menu altogether.
    if (onRightClick)
    {
        onRightClick();
        return;
    }
    auto* place = parameter ("delay_place");
    if (place == nullptr)
        return;
    juce::PopupMenu menu;
    phasermenu::addPlace (menu, *place);
    const auto at = juce::Desktop::getMousePosition();
    // An area of no size at the pointer makes the menu open there and not at the block's edge.
    onfirst::show (menu, this, juce::PopupMenu::Options().withTargetScreenArea ({ at.x, at.y, 0, 0 }),
                   [self = juce::Component::SafePointer<DelayBlock> (this), place] (int result) {
                       if (self != nullptr)
                           phasermenu::applyPlace (result, *place);
                   });
}
