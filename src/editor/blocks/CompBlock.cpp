/*
 * Edits the compressor from a panel. The ratio box and the transfer curve each hold their own
 * CompParams, while the rails and the header selector work on the parameters directly. Both ratio
 * widgets go through beginRatioEdit, setRatio and endRatioEdit in that order. Whether an edit is
 * open is kept in each CompParams, so the two widgets share nothing but the parameter values
 * themselves. Parameter changes come back through attachments that repaint the widget, and
 * CompBlock lays its children out so that the transfer curve has the same level scale as the graph
 * beside it.
 */
#include "editor/blocks/CompBlock.h"

#include "face/Menus.h"
#include "editor/menus/BassMenus.h"
#include "editor/widgets/RailPaint.h"
#include "face/PlainValue.h"
#include "face/Text.h"
#include "face/Theme.h"
#include "editor/blocks/BlockParameters.h"
#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"

#include <cmath>

using blockparams::parameterOf;

namespace
{
const juce::Colour orange { ui::theme::argb::hot };

// Rounds before limiting, so 2.6 gives 3 and a value out of range still gives an index from 0 to
// 4.
int characterIndex (float value) { return juce::jlimit (0, 4, (int) std::nearbyint (value)); }
} // namespace

CompParams::CompParams (AmpProcessor& p)
    : processor (p), on (parameterOf (p, "comp_on")), mix (parameterOf (p, "comp")), character (parameterOf (p, "comp_character")),
      ratioParameter (parameterOf (p, "comp_ratio")), threshold (parameterOf (p, "comp_threshold"))
{
}

CompParams::~CompParams() { endRatioEdit(); }

float CompParams::thresholdDb() const { return plainValue (threshold); }

float CompParams::ratio() const { return plainValue (ratioParameter); }

// The history's edit opens before either parameter gesture, so switching on and changing the ratio
// fall inside the same step. A call while an edit is open does nothing, which keeps each begin
// paired with one end.
void CompParams::beginRatioEdit()
{
    if (editing)
        return;
    processor.workspace().beginEdit();
    on.beginChangeGesture();
    on.setValueNotifyingHost (1.0f);
    ratioParameter.beginChangeGesture();
    // Writes the current ratio back unchanged, so opening the edit does not move it.
    ratioParameter.setValueNotifyingHost (ratioParameter.getValue());
    editing = true;
}

void CompParams::setRatio (float x)
{
    if (! editing)
        return;
    const auto& range = ratioParameter.getNormalisableRange();
    // The limit applies to the plain ratio, before it is snapped to the parameter's steps and
    // normalised for the host: 12 becomes 10 first.
    ratioParameter.setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (juce::jlimit (1.5f, 10.0f, x))));
}

// Closes in the reverse order of beginRatioEdit, with the history last, so both gestures end
// inside the open edit. A plain click on the curve also ends here, and the flag then makes the
// call do nothing.
void CompParams::endRatioEdit()
{
    if (! editing)
        return;
    ratioParameter.endChangeGesture();
    on.endChangeGesture();
    processor.workspace().endEdit();
    editing = false;
}

juce::String ratioText (float ratio)
{
    // A ratio within 0.01 of a whole number loses its decimal: 4.004 reads "4:1", while 2.5 reads
    // "2.5:1".
    const float whole = std::nearbyint (ratio);
    return (std::abs (ratio - whole) < 0.01f ? juce::String ((int) whole) : juce::String (ratio, 1)) + ":1";
}

// The attachment binds to a parameter reference held in params, so params has to be declared
// before it.
CompRatioCombo::CompRatioCombo (AmpProcessor& processor)
    : params (processor), ratioAttachment (params.ratioParameter, [this] (float) { repaint(); })
{
}

juce::PopupMenu CompRatioCombo::ratioItems() const
{
    // Finds the first listed ratio within 0.005 of the current one. A ratio between the entries,
    // such as 2.5, leaves the index at -1 and nothing ticked.
    const float current = params.ratio();
    int at = -1;
    for (int i = 0; i < (int) std::size (compRatios) && at < 0; ++i)
        if (std::abs (compRatios[i] - current) <= 0.005f)
            at = i;
    juce::PopupMenu menu;
    // Ids start at 1 because a JUCE menu reports 0 when it is dismissed without a pick; openList
    // subtracts the 1 again.
    for (int i = 0; i < (int) std::size (compRatios); ++i)
        menu.addItem (i + 1, ratioText (compRatios[i]), true, i == at);
    return menu;
}

void CompRatioCombo::openList()
{
    // The pick arrives in a callback that may run after the box has been deleted, so the callback
    // checks this pointer before it touches params.
    juce::Component::SafePointer<CompRatioCombo> self (this);
    ui::showListAt (ratioItems(), juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth()), [self] (int id) {
        if (self == nullptr || id < 1 || id > (int) std::size (compRatios))
            return;
        // Picking the ratio that is already set still runs the whole edit, and so switches the
        // compressor on.
        self->params.beginRatioEdit();
        self->params.setRatio (compRatios[id - 1]);
        self->params.endRatioEdit();
    });
}

void CompRatioCombo::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (0xff0d0d14));
    g.fillRoundedRectangle ({ 0.0f, 1.0f, w, std::max (h - 2.0f, 0.0f) }, 5.0f);
    g.setColour (hover ? orange : orange.withAlpha ((juce::uint8) 0x73));
    g.drawRoundedRectangle ({ 0.5f, 1.5f, std::max (w - 1.0f, 0.0f), std::max (h - 3.0f, 0.0f) }, 5.0f, 1.0f);
    g.setColour (orange);
    face::drawTrackedText (g, ratioText (params.ratio()), { 0.0f, 0.0f, std::max (0.0f, w - 16.0f), h }, ui::font (13.0f), 0.02f,
                           juce::Justification::centred);
    // The chevron is centred in the 16 px the text leaves free: in a box of 70 by 26 px its middle
    // is at x = 62 and its arms start at y = 12.
    const int m = std::min (getWidth(), 16);
    const float cx = (float) (getWidth() - m + m / 2), cy = std::max (h - 2.0f, 0.0f) / 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 3.0f, cy);
    chevron.lineTo (cx, cy + 3.0f);
    chevron.lineTo (cx + 3.0f, cy);
    g.strokePath (chevron, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void CompRatioCombo::mouseMove (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    if (! hover)
    {
        hover = true;
        repaint();
    }
}

void CompRatioCombo::mouseExit (const juce::MouseEvent&)
{
    if (hover)
    {
        hover = false;
        repaint();
    }
}

void CompRatioCombo::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        if (onRightClick)
            onRightClick (e.getScreenPosition());
        return;
    }
    openList();
}

// The attachments are declared after params: they bind to its references and are destroyed before
// it, so an edit that params closes in its destructor reaches no callback here.
CompTransfer::CompTransfer (AmpProcessor& processor)
    : params (processor), mixAttachment (params.mix, [this] (float) { ++repaints, repaint(); }),
      characterAttachment (params.character, [this] (float) { ++repaints, repaint(); }),
      ratioAttachment (params.ratioParameter, [this] (float) { ++repaints, repaint(); }),
      thresholdAttachment (params.threshold, [this] (float) { ++repaints, repaint(); })
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

// Works from o, the level over the threshold, and finds the gain to add to the input. With a
// threshold of -20 dB, ratio 4 and 0 dB in, o is 20 and both knees give -15 dB out. At the
// threshold itself they differ: the narrow knee takes off 0.75 dB, the wide one about 1.33 dB. A
// ratio below 1 counts as 1, which reduces nothing.
double CompTransfer::outputDbFor (int k, double x, double t, double ratio)
{
    const double o = x - t, r = std::max (ratio, 1.0);
    double gain = 0.0;
    if (k < 0 || k == 0 || k == 1 || k == 3)
    {
        // An 8 dB quadratic knee around the threshold.
        const double q = o <= -4.0 ? 0.0 : (o < 4.0 ? (o + 4.0) * (o + 4.0) / 16.0 : o);
        // q is o with its corner rounded: the quadratic gives 0 at -4 and 4 at 4, so it joins the
        // straight pieces without a step.
        gain = -(1.0 - 1.0 / r) * q;
    }
    else if (o >= 4.0 * r)
        gain = o / r - o;
    else if (o > -4.0)
    {
        // The wide knee: from 4 dB under the threshold to 4R over it, meeting the 1/R line smoothly.
        const double a = (r - 1.0) / 16.0;
        // m is the positive root of a * m * m + m = o + 4. At o = 4R it is 8, so the gain is 4 -
        // 4R, just what the straight line gives there. At ratio 1 a is 0 and the division is
        // avoided by taking o + 4, which leaves no gain change.
        const double m = a > 0.0 ? (std::sqrt (1.0 + 4.0 * a * (o + 4.0)) - 1.0) / (2.0 * a) : o + 4.0;
        gain = m - 4.0 - o;
    }
    // A gain that is not finite becomes 0; the limit below then keeps the curve from lifting the
    // level or cutting more than 60 dB.
    if (! std::isfinite (gain))
        gain = 0.0;
    return x + juce::jlimit (-60.0, 0.0, gain);
}

double CompTransfer::outputDb (double x, double t, double ratio) const
{
    return outputDbFor ((int) std::nearbyint (plainValue (params.character)), x, t, ratio);
}

// Uses the same mapping as paint: 0 dB out is y = 1 and -48 dB is y = c + 1. At 102 px high with a
// narrow knee, threshold -20 dB and ratio 4, the output is -15 dB and y = 101 - 33 / 48 * 100 =
// 32.25.
float CompTransfer::endY (float ratio) const
{
    const double c = std::max (getHeight() - 2, 0);
    return (float) (c + 1.0 - ((outputDb (0.0, params.thresholdDb(), ratio) + 48.0) / 48.0) * c);
}

void CompTransfer::paint (juce::Graphics& g)
{
    const float w = (float) std::max (getWidth() - 2, 0), c = (float) std::max (getHeight() - 2, 0);
    g.setColour (juce::Colour (0xff121218));
    g.fillRoundedRectangle ({ 1.0f, 1.0f, w, c }, 3.0f);
    g.setColour (ui::theme::accentFaint);
    g.drawLine (1.0f, c + 1.0f, w + 1.0f, 1.0f, 1.0f);
    const double t = params.thresholdDb(), r = params.ratio();
    juce::Path curve;
    // 97 points, half a dB apart; the last is 0 dB in, the point endY computes and a drag takes
    // hold of.
    for (int i = 0; i <= 96; ++i)
    {
        const double in = i * 0.5 - 48.0;
        const float x = (float) ((in + 48.0) / 48.0) * w + 1.0f;
        const float y = (c + 1.0f) - (float) ((outputDb (in, t, r) + 48.0) / 48.0) * c;
        if (i == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }
    ui::strokeAccentCurve (g, curve);
}

void CompTransfer::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        if (onRightClick)
            onRightClick (e.getScreenPosition());
        return;
    }
    // Keeps the distance from the pointer to the curve's end, so a drag moves the end by the
    // pointer's travel instead of making it jump.
    grabOffset = endY (params.ratio()) - e.position.y;
}

void CompTransfer::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    // The edit opens only after more than 3 px of travel, so a plain click neither switches the
    // compressor on nor adds an undo step.
    if (! params.isEditing() && juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) > 3)
        params.beginRatioEdit();
    // At a threshold of about 0 dB every ratio ends in the same place: nothing to pick.
    if (! params.isEditing() || params.thresholdDb() > -0.5f)
        return;
    const double target = (double) e.position.y + grabOffset;
    // Compares the ratios by where their curves would end on screen. With c = 100, a narrow knee
    // and a threshold of -24 dB, ratios 3 and 4 end at about 34.3 and 38.5, so a target of 37
    // picks 4. A tie keeps the lower ratio, which is tried first.
    float best = compRatios[0];
    double nearest = std::abs (endY (best) - target);
    for (float r : compRatios)
        if (const double d = std::abs (endY (r) - target); d < nearest)
        {
            nearest = d;
            best = r;
        }
    params.setRatio (best);
}

void CompTransfer::mouseUp (const juce::MouseEvent&) { params.endRatioEdit(); }

// The column keeps a pointer to graphC, so graphC must be declared before it and outlive it.
CompBlock::CompBlock (AmpProcessor& p)
    : BlockFrame ("COMP", 1), processor (p),
      thresholdRailC (parameterOf (p, "comp_threshold"), &parameterOf (p, "comp_on"), -48.0f, 0.0f, false),
      mixRailC (parameterOf (p, "comp"), &parameterOf (p, "comp_on"), 0.0f, 1.0f, false), graphC (p), column (&graphC), ratio (p),
      transfer (p)
{
    bass::asBassRail (thresholdRailC);
    thresholdRailC.valueText = [] (float db) { return juce::String ((long long) std::nearbyint ((double) db)); };
    thresholdRailC.displayScale = 1.0f;
    thresholdRailC.setTooltip ("THRESHOLD");
    bass::asBassAmount (mixRailC, "MIX");
    mixRailC.setTooltip ("MIX: WET/DRY");
    // A rail drag is one undo step.
    for (auto* rail : { &thresholdRailC, &mixRailC })
        rail->onGesture = blockparams::undoStepPerDrag (processor);
    ratio.setTooltip ("RATIO");

    unit.setText ("dB", juce::dontSendNotification);
    unit.setFont (ui::font (13.0f));
    unit.setColour (juce::Label::textColourId, juce::Colour (0xffa6a2bd));
    unit.setJustificationType (juce::Justification::centred);
    unit.setBorderSize ({});
    // The label lets presses through, so a right press on it reaches the block's mouseDown.
    unit.setInterceptsMouseClicks (false, false);

    for (auto* child : std::initializer_list<juce::Component*> { &unit, &thresholdRailC, &graphC, &column, &ratio, &transfer, &mixRailC, &selector })
        addAndMakeVisible (child);

    // An entry's position is the parameter's value, the same number outputDbFor takes to choose
    // its knee.
    std::vector<VoicingSelector::Entry> characters;
    for (const auto& name : choices::compCharacter)
        characters.push_back ({ name, 0, false });
    selector.setItems (std::move (characters));
    reachWhenOff (selector);
    selector.fontHeight = 16.0f;
    selector.tracking = 0.15f;
    selector.boxed = false;
    selector.colourOverride = ui::theme::accentLight;

    auto& character = parameterOf (p, "comp_character");
    // The block is laid out again after a change because layoutBody takes the selector's width
    // from its preferredWidth.
    characterAttachment = std::make_unique<juce::ParameterAttachment> (character, [this] (float value) {
        selector.setSelected (characterIndex (value));
        selector.repaint();
        resized();
    });
    // The capture refers to the parameter itself, not to the local name, so it stays valid after
    // the constructor returns.
    selector.onChange = [&character] (int index) { setPlainValue (character, (float) index); };
    // Runs the callback once with the current value; the selector must have its items by then.
    characterAttachment->sendInitialUpdate();

    const auto menuAt = [this] (juce::Point<int>) { openMenu(); };
    transfer.onRightClick = menuAt;
    ratio.onRightClick = menuAt;
    graphC.onRightClick = menuAt;
    thresholdRailC.onClickAt = menuAt;
    mixRailC.onClickAt = menuAt;

    attachPower (parameterOf (p, "comp_on"));
    dimWhenIdle (graphC, parameterOf (p, "comp"));
}

CompBlock::~CompBlock() = default;

void CompBlock::openMenu() { bass::openBlockMenu (processor.parameters(), this, "COMP"); }

void CompBlock::mouseDown (const juce::MouseEvent& e)
{
    // The frame's own power click and menu never open here: the block menu has the switch.
    if (e.mods.isPopupMenu())
        openMenu();
}

// Widths are taken off from the outside in, each limited to what is left, so a narrow body shrinks
// parts to 0 and never below. With W = 400 and a mix rail of 40, h ends at 310, the ratio column
// takes 70, l is 230 and the graph gets 216.
void CompBlock::layoutBody (juce::Rectangle<int> body)
{
    const auto slot = headerSlot();
    const int sw = std::min (selector.preferredWidth(), slot.getWidth());
    selector.setBounds (slot.withSizeKeepingCentre (sw, slot.getHeight()));
    headerGap = selector.getBounds();

    const int x = body.getX(), y = body.getY(), W = body.getWidth(), H = body.getHeight();
    const int a = std::min (W, 30), b = std::min (W - a, 10);
    int h = W - a - b;
    const int g = std::min (mixRailC.preferredWidth, h);
    mixRailC.setBounds (x + W - g, y, g, H);
    h = h - g - std::min (h - g, 10);
    const int r = std::min (h, 70);
    const int l = h - r - std::min (h - r, 10);
    const int k = std::min (l, 8);
    graphC.setBounds (x + a + b, y, l - k - std::min (l - k, 6), H);
    // plotHeight reads the graph's own height, so the graph needs its bounds first.
    const float p = graphC.plotHeight();
    const int gx = graphC.getX(), gy = graphC.getY();
    // Starts 1 px down and ends at the bottom of the graph's plot: a graph 200 px high has p =
    // 153, so the column runs from 1 to 187.
    column.setBounds (gx + l - k, gy + 1, k, juce::roundToInt (p + 33.0f));
    const int labelHeight = std::min (H, 21);
    unit.setBounds (x, y, a, labelHeight);
    thresholdRailC.setBounds (x, y + labelHeight, a, H - labelHeight);
    ratio.setBounds (gx + h - r, y, r, std::max (0, std::min (gy + 34 - y - 4, 26)));
    // The curve's inner area starts 1 px in, at the graph's 0 dB line, and is p high, so equal
    // levels lie at equal heights in both.
    transfer.setBounds (gx + h - r, gy + 33, r, juce::roundToInt (p + 34.0f) - 34 + 2);
}
