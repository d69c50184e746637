// The guard rail, lamp and block on a real VarnelAmp's gate and limiter parameters and meters:
// drags, clicks, typing and gestures; the lamp's polling and latch; the blocks' layout.

#include "editor/widgets/Guard.h"
#include "face/Text.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"

#include "support/ui/ParameterRecorder.h"
#include "support/ui/UiKit.h"
#include "ProcessorParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using qmtest::leftButton;
using qmtest::rightButton;
using widgettest::parameterOf;
using widgettest::plainOf;
using widgettest::setPlain;


// A press at one point, moves through the steps and a release at the last, as the pointer would.
void drag (juce::Component& c, juce::Point<float> from, const std::vector<juce::Point<float>>& through)
{
    // The press point goes into every event as the mouse-down position, so the component measures
    // the distance of a drag from there and not from the previous step.
    c.mouseDown (qmtest::mouseAt (c, from, leftButton, from));
    for (auto p : through)
        c.mouseDrag (qmtest::mouseAt (c, p, leftButton, from));
    // The release carries no button, since it is already up by then. With no steps it falls on the
    // press point, which makes the whole call a plain click.
    c.mouseUp (qmtest::mouseAt (c, through.empty() ? from : through.back(), {}, from));
}

// The members build on each other in this order: the parameters are references into the processor,
// and the rail holds on to the parameters. Being declared later, the rail is also destroyed before
// the processor.
struct GateRail
{
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor { products::varnel() };
    juce::RangedAudioParameter& threshold = parameterOf (processor, "gate_threshold");
    juce::RangedAudioParameter& on = parameterOf (processor, "gate_on");
    GuardRail rail { threshold, &on, -80.0f, -30.0f, true };
    std::vector<bool> gestures;
    std::vector<juce::Point<int>> clicks;
    GateRail()
    {
        setPlain (on, 1.0f);
        // On a rail from -80 to -30 dB, -50 lies at 30 / 50 = 0.6 of the travel, the share from
        // which the drag test works out its grip position.
        setPlain (threshold, -50.0f);
        rail.setCaption ({}, ui::theme::accentLight, false);
        rail.setSize (30, 150);
        rail.onGesture = [this] (bool starting) { gestures.push_back (starting); };
        rail.onClickAt = [this] (juce::Point<int> at) { clicks.push_back (at); };
    }
};

// One drag may change two parameters, the threshold and the on switch. The test checks that the
// host sees one gesture for each and that the owner's onGesture frames the drag once as a whole.
TEST (GuardRail, DragBelowTheBottomSwitchesOffAndBackUpOn)
{
    GateRail g;
    // The gate's fader: no caption, so travel from y 10, 150 − 8 − 12 = 130 px.
    const auto area = g.rail.railArea();
    EXPECT_EQ (area, juce::Rectangle<float> (0.0f, 10.0f, 30.0f, 130.0f));
    qmtest::ParameterRecorder heard { &g.threshold, &g.on };
    const float grip = g.rail.gripY();
    // The travel ends at y 10 + 130 = 140, so the grip starts at 140 - 78 = 62. The drag's later
    // points, 160 and 200, both lie below the bottom.
    EXPECT_FLOAT_EQ (grip, area.getBottom() - 0.6f * 130.0f);

    // Down past the bottom: only gate_on moves.
    drag (g.rail, { 15.0f, grip }, { { 15.0f, grip + 10.0f }, { 15.0f, 160.0f }, { 15.0f, 200.0f } });
    EXPECT_FLOAT_EQ (plainOf (g.on), 0.0f);
    EXPECT_EQ (g.rail.currentText(), "OFF");
    const auto first = heard.events;
    // Each parameter gets exactly one begin and one end although the pointer moved three times; a
    // begin for every move would split the drag into several host gestures.
    EXPECT_EQ (std::count (first.begin(), first.end(), "gate_threshold begin"), 1);
    EXPECT_EQ (std::count (first.begin(), first.end(), "gate_threshold end"), 1);
    EXPECT_EQ (std::count (first.begin(), first.end(), "gate_on begin"), 1);
    EXPECT_EQ (std::count (first.begin(), first.end(), "gate_on end"), 1);
    // The owner hears a single start and a single end, not one pair for each parameter.
    EXPECT_EQ (g.gestures, (std::vector<bool> { true, false }));

    // Back up from the bottom (the thumb sits there while off): the value and on 1.
    heard.clear();
    g.gestures.clear();
    // While the gate is off the thumb is drawn at the bottom, y 140, whatever the threshold holds,
    // so a drag back up has to start there.
    const float bottom = g.rail.gripY();
    EXPECT_FLOAT_EQ (bottom, area.getBottom());
    drag (g.rail, { 15.0f, bottom }, { { 15.0f, bottom - 20.0f }, { 15.0f, area.getBottom() - 0.8f * 130.0f } });
    // The last point is y 140 - 104 = 36, which is 0.8 of the travel: -80 + 0.8 × 50 = -40 dB.
    EXPECT_NEAR (plainOf (g.threshold), -40.0f, 0.5f);
    EXPECT_FLOAT_EQ (plainOf (g.on), 1.0f);
    // The recorder was cleared before this drag, so the two begins are one for the threshold and
    // one for the switch.
    EXPECT_EQ (heard.begins, 2);
    EXPECT_EQ (heard.ends, 2);
    EXPECT_EQ (g.gestures, (std::vector<bool> { true, false }));

    // Moves of 3 px or less are no drag.
    heard.clear();
    // The second point is 2 px off in both axes, about 2.83 px in a straight line, so it stays
    // under the limit by distance as well as on each axis.
    drag (g.rail, { 15.0f, 50.0f }, { { 15.0f, 52.0f }, { 17.0f, 52.0f } });
    EXPECT_EQ (heard.begins, 0);
    // Steps whatever click wait this short press has left, so that none outlives the check.
    g.rail.fireClickWait();
}

// A single click can't act at once, because it may be the first half of a double click. The rail
// therefore holds it back, and fireClickWait ends that wait without real time having to pass.
TEST (GuardRail, DoubleClickResetsAndSingleClickWaits)
{
    GateRail g;
    // Moves the threshold away from the fixture's -50 before the reset. The grip now sits at y 140
    // - 0.2 × 130 = 114, far below the click at y 20.
    setPlain (g.threshold, -70.0f);
    g.rail.decimals = 0;
    const auto at = juce::Point<float> (15.0f, 20.0f);
    // Press, release, press again, release, double click: the default, and the wait is cancelled.
    g.rail.mouseDown (qmtest::mouseAt (g.rail, at, leftButton, at));
    g.rail.mouseUp (qmtest::mouseAt (g.rail, at, {}, at));
    EXPECT_TRUE (g.rail.isClickWaiting());
    // JUCE calls mouseDoubleClick after the second mouseUp, so the calls are made in that order.
    // The second press and release carry a click count of 2, which tells them from a new single
    // click.
    g.rail.mouseDown (qmtest::mouseAt (g.rail, at, leftButton, at, 2));
    g.rail.mouseUp (qmtest::mouseAt (g.rail, at, {}, at, 2));
    g.rail.mouseDoubleClick (qmtest::mouseAt (g.rail, at, leftButton, at, 2));
    EXPECT_FALSE (g.rail.isClickWaiting());
    // getDefaultValue is normalised to 0..1, so it is converted to the parameter's own units
    // before the comparison.
    EXPECT_FLOAT_EQ (plainOf (g.threshold), g.threshold.convertFrom0to1 (g.threshold.getDefaultValue()));
    // Stepping the cancelled wait must do nothing: the first half of a double click may neither
    // open the typing field nor reach onClickAt.
    g.rail.fireClickWait();
    EXPECT_FALSE (g.rail.typingEditor().isOpen());
    EXPECT_TRUE (g.clicks.empty());

    // One click: nothing until the wait is stepped, then onClickAt once (the fader has no value band to type in).
    g.rail.mouseDown (qmtest::mouseAt (g.rail, at, leftButton, at));
    g.rail.mouseUp (qmtest::mouseAt (g.rail, at, {}, at));
    EXPECT_TRUE (g.clicks.empty());
    g.rail.fireClickWait();
    EXPECT_EQ (g.clicks.size(), 1u);
    g.rail.fireClickWait();
    EXPECT_EQ (g.clicks.size(), 1u) << "the wait fires once";

    // A right click goes to onClickAt at once.
    g.rail.mouseDown (qmtest::mouseAt (g.rail, at, rightButton, at));
    g.rail.mouseUp (qmtest::mouseAt (g.rail, at, {}, at));
    EXPECT_EQ (g.clicks.size(), 2u);
    EXPECT_FALSE (g.rail.isClickWaiting());
}

// In rail mode a single click has two outcomes: close to the grip it opens the typing field,
// elsewhere it goes to onClickAt. The click count is checked beside the field each time, so that
// one click can't do both.
TEST (GuardRail, RailModeTypesOnlyNearTheGrip)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor (products::varnel());
    auto& ceiling = parameterOf (processor, "limiter_ceiling");
    // The rail stays at the parent's origin, so the field's bounds checked below read the same in
    // the coordinates of either component.
    juce::Component parent;
    GuardRail rail (ceiling, -3.0f, -0.1f);
    parent.addAndMakeVisible (rail);
    parent.setSize (100, 200);
    rail.setSize (40, 160);
    std::vector<juce::Point<int>> clicks;
    rail.onClickAt = [&] (juce::Point<int> at) { clicks.push_back (at); };
    setPlain (ceiling, -1.5f);
    // Rail mode: x 2, y 13, height 160 − 4 − 11 − 11 = 134.
    EXPECT_EQ (rail.railArea(), juce::Rectangle<float> (2.0f, 13.0f, 36.0f, 134.0f));
    const float y = rail.gripY();
    // The travel ends at 13 + 134 = 147. The value -1.5 is 1.5 dB above the rail's -3 in a range
    // of 2.9 dB, which puts the grip at about y 77.7.
    EXPECT_NEAR (y, 147.0f - (1.5f / 2.9f) * 134.0f, 1e-3f);

    // Ends the click wait itself, so the outcome of each click can be checked right after the
    // call.
    const auto clickAt = [&] (float atY) {
        const juce::Point<float> p (20.0f, atY);
        rail.mouseDown (qmtest::mouseAt (rail, p, leftButton, p));
        rail.mouseUp (qmtest::mouseAt (rail, p, {}, p));
        rail.fireClickWait();
    };
    // A click exactly on the grip is the case most likely to type, so it shows that a negative
    // decimals setting turns typing off altogether.
    rail.decimals = -1;
    clickAt (y);
    EXPECT_FALSE (rail.typingEditor().isOpen()) << "decimals −1 never types";
    EXPECT_EQ (clicks.size(), 1u);

    rail.decimals = 1;
    // 12 px from the grip is too far and 10.5 px is near enough, so the edge of the typing zone
    // lies between the two.
    clickAt (y + 12.0f);
    EXPECT_FALSE (rail.typingEditor().isOpen());
    EXPECT_EQ (clicks.size(), 2u);
    clickAt (y + 10.5f);
    ASSERT_TRUE (rail.typingEditor().isOpen());
    EXPECT_EQ (clicks.size(), 2u);
    // The field is 22 px high and centred on the grip, 77.7 - 11 rounded to y 67, with 1 px left
    // free on each side of the 40 px rail.
    EXPECT_EQ (rail.typingEditor().textField().getBounds(), juce::Rectangle<int> (1, juce::roundToInt (y - 11.0f), 38, 22));
    EXPECT_EQ (rail.typingEditor().textField().getText(), "-1.5");
    // A typed number is set, and values beyond the rail are held to it.
    rail.typingEditor().textField().setText ("-0.01", false);
    rail.typingEditor().commit();
    EXPECT_NEAR (plainOf (ceiling), -0.1f, 1e-4f);
}

// positionOf turns a value into a share of the range handed to the rail, here 50 to 500, and not
// of the parameter's own range. The second half follows the value text, first through the scale
// and then through a formatter.
TEST (GuardRail, LogScaleAndTexts)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor (products::varnel());
    auto& threshold = parameterOf (processor, "gate_threshold");
    GuardRail rail (threshold, 50.0f, 500.0f);
    rail.logScale = true;
    // The middle of a logarithmic scale is the geometric mean: the square root of 50 × 500 is
    // about 158.1. On the linear scale further down the middle is the plain mean, 275.
    EXPECT_NEAR (rail.positionOf (158.1f), 0.5f, 0.001f);
    EXPECT_NEAR (rail.positionOf (50.0f), 0.0f, 1e-6f);
    // A value beyond the range is held at the end of the scale: 5000 would otherwise land at 2.
    EXPECT_NEAR (rail.positionOf (5000.0f), 1.0f, 1e-6f);
    rail.logScale = false;
    EXPECT_NEAR (rail.positionOf (275.0f), 0.5f, 1e-6f);

    GuardRail plain (threshold, -80.0f, -10.0f);
    setPlain (threshold, -42.0f);
    EXPECT_EQ (plain.currentText(), "-42");
    // The scale applies to the shown text: -42 × 0.5 reads "-21", while the parameter keeps its
    // -42.
    plain.displayScale = 0.5f;
    EXPECT_EQ (plain.currentText(), "-21");
    // The formatter receives the value after scaling, so it gets -21 and not -42.
    plain.valueText = [] (float v) { return juce::String (v, 2) + " dB"; };
    EXPECT_EQ (plain.currentText(), "-21.00 dB");
    // This rail was built as a plain rail; configure switches it to a fader and gives it its
    // preferred width.
    plain.configure ("Gate", {}, 1.0f, 0);
    EXPECT_TRUE (plain.isFaderMode());
    EXPECT_EQ (plain.preferredWidth, 46);
    // Captioned fader with a value band: travel from 16 + 10, height h − 16 − 16 − 8 − 12.
    plain.setSize (46, 150);
    // 150 - 52 leaves 98 px of travel, against the 130 px of the uncaptioned fader of the same
    // height.
    EXPECT_EQ (plain.railArea(), juce::Rectangle<float> (0.0f, 26.0f, 46.0f, 98.0f));
}

// The rail is taken away mid-drag: the drag still ends for the host and for the history.
TEST (GuardRail, DestroyedMidDragEndsItsGestures)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor (products::varnel());
    auto& threshold = parameterOf (processor, "gate_threshold");
    auto& on = parameterOf (processor, "gate_on");
    auto& workspace = processor.workspace();
    // The recorder is declared outside the scope below, so it outlives the rail and still hears
    // the ends sent during its destruction.
    qmtest::ParameterRecorder heard { &threshold, &on };
    {
        auto rail = std::make_unique<GuardRail> (threshold, &on, -80.0f, -30.0f, true);
        rail->setSize (30, 150);
        // Ties the drag to the workspace's count of open gestures, which has to come back to zero.
        rail->onGesture = [&workspace] (bool starting) {
            if (starting)
                workspace.beginGesture ("Gate");
            else
                workspace.endGesture();
        };
        const juce::Point<float> from (15.0f, 60.0f);
        rail->mouseDown (qmtest::mouseAt (*rail, from, leftButton, from));
        // A move of 20 px is well past the 3 px limit, so the drag and its gestures are open when
        // the scope ends. No mouseUp follows.
        rail->mouseDrag (qmtest::mouseAt (*rail, { 15.0f, 80.0f }, leftButton, from));
        EXPECT_TRUE (rail->isDragging());
        EXPECT_EQ (workspace.gestures(), 1);
    }
    // The destructor has to send the missing ends. Without them the workspace would keep counting
    // one open gesture, and the host would see both parameters as still being held.
    EXPECT_EQ (workspace.gestures(), 0);
    EXPECT_EQ (heard.begins, 2);
    EXPECT_EQ (heard.ends, 2);
}

// The lamp reads its level, switch, latch and label on a timer and repaints when the picture would
// differ. The test calls timerCallback itself and compares the repaint counter before and after
// each call.
TEST (GuardLamp, RepaintsOnlyOnAChangeWorthSeeing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor (products::varnel());
    auto& on = parameterOf (processor, "gate_on");
    setPlain (on, 1.0f);
    float level = 0.5f;
    juce::String text = "-50";
    auto& latch = processor.chain().meters().gateHint;
    latch.store (false);
    GuardLamp lamp (
        {}, &on, [&] { return level; }, latch);
    lamp.label = [&] { return text; };
    lamp.setSize (60, 30);
    // The first poll takes in the starting state, so that the steps below count just their own
    // changes.
    lamp.timerCallback();
    const int start = lamp.repaints;
    struct Step
    {
        float level;
        bool latch;
        bool on;
        const char* text;
        bool repaint;
    };
    // Each step builds on the state the previous one left. A level of 0.51 after 0.5 is too small
    // a change to draw, 0.53 is enough; a new latch, label or switch state draws once, and
    // repeating the same state draws nothing. The last step raises the level to 0.9 with the
    // switch off, where the lamp shows 0 anyway, so nothing is drawn.
    for (const auto& s : { Step { 0.51f, false, true, "-50", false }, Step { 0.53f, false, true, "-50", true },
                           Step { 0.53f, true, true, "-50", true }, Step { 0.53f, true, true, "-50", false },
                           Step { 0.53f, true, true, "-49", true }, Step { 0.53f, true, false, "-49", true },
                           Step { 0.9f, true, false, "-49", false } })
    {
        level = s.level;
        latch.store (s.latch);
        setPlain (on, s.on ? 1.0f : 0.0f);
        text = s.text;
        const int before = lamp.repaints;
        lamp.timerCallback();
        EXPECT_EQ (lamp.repaints - before, s.repaint ? 1 : 0) << s.level << " " << s.latch << " " << s.on << " " << s.text;
    }
    EXPECT_GT (lamp.repaints, start);
    // Off: level 0, the outline at a third (row 1 holds half of its 1.5 px line over the fill).
    EXPECT_FALSE (lamp.shownOn());
    // The level function still returns 0.9 here; the lamp replaces it with 0 because its switch is
    // off.
    EXPECT_EQ (lamp.shownLevel(), 0.0f);
    const auto off = qmtest::snapshot (lamp, "off");
    // The expected outline has an opacity of 0.33 × 0.8 × 0.5 = 0.132 over the dark fill. The last
    // factor is the half of the row that the line covers.
    EXPECT_TRUE (qmtest::colourNear (off, 30, 1, juce::Colour (0xff1b1b22).overlaidWith (ui::theme::accent.withAlpha (0.33f * 0.8f * 0.5f)), 6));

    // The latch dot: centred for narrow lamps, near the right end for wide ones; gone at the next press.
    setPlain (on, 1.0f);
    // On 20 px the dot starts at 9.25 + 0.75 - 2.25 = 7.75, and on 60 px at 51.25, which is 8.75
    // px from the right edge.
    for (const auto& [width, x] : std::vector<std::pair<int, float>> { { 20, (20 - 1.5f) / 2.0f + 0.75f - 2.25f }, { 60, 60 - 1.5f + 0.75f - 8.0f } })
    {
        lamp.setSize (width, 30);
        // The latch is set again for each width, because the press at the end of the previous turn
        // cleared it.
        latch.store (true);
        lamp.timerCallback();
        EXPECT_FLOAT_EQ (lamp.dotArea().getX(), x);
        const auto lit = qmtest::snapshot (lamp, "latch-" + juce::String (width));
        const auto centre = lamp.dotArea().getCentre().roundToInt();
        EXPECT_TRUE (qmtest::colourNear (lit, centre.x, centre.y, ui::theme::hot, 40)) << width;
        // The press falls in the bottom left corner, away from the dot: it need not hit the dot to
        // clear it. Both the shared flag and the lamp's own copy are cleared at once, with no poll
        // in between.
        lamp.mouseDown (qmtest::mouseAt (lamp, { 2.0f, 28.0f }, leftButton));
        EXPECT_FALSE (latch.load());
        EXPECT_FALSE (lamp.shownLatch());
    }

    // The label: a press on it calls onLabelClick, elsewhere onClick.
    int labels = 0, clicks = 0;
    lamp.setSize (120, 30);
    lamp.onLabelClick = [&] { ++labels; };
    lamp.onClick = [&] (juce::Point<int>) { ++clicks; };
    // The label sits in the middle of the lamp, so x 60 of 120 hits it and x 4 misses it. Each
    // press reaches one callback and not the other.
    lamp.mouseDown (qmtest::mouseAt (lamp, { 60.0f, 15.0f }, leftButton));
    lamp.mouseDown (qmtest::mouseAt (lamp, { 4.0f, 15.0f }, leftButton));
    EXPECT_EQ (labels, 1);
    EXPECT_EQ (clicks, 1);
}

// The gate and limiter as the faceplate builds them, 80 × 200.
struct Guards
{
    // The order of the members matters: the blocks take references to parameters and meters inside
    // the processor, so the processor has to be built first and destroyed last.
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor { products::varnel() };
    chain::Meters& meters = processor.chain().meters();
    // The lamp's level is the gate's gain reduction over 40 dB, so -20 dB of gain shows as 0.5. At
    // an input of -89.5 dB or less it is 0, otherwise a gate closed on silence would light the
    // lamp.
    GuardBlock gate { "Gate", parameterOf (processor, "gate_threshold"), parameterOf (processor, "gate_on"), -80.0f, -30.0f, true,
                      [this] { return meters.inputLevelDb.load() <= -89.5f ? 0.0f : -meters.gateGainDb.load() / 40.0f; },
                      meters.gateHint };
    // The limiter's lamp is scaled to 6 dB: a reduction of -2 dB shows as a third.
    GuardBlock limit { "Limit", parameterOf (processor, "limiter_ceiling"), parameterOf (processor, "limiter_on"), -3.0f, -0.1f,
                       false, [this] { return -meters.limiterReductionDb.load() / 6.0f; }, meters.limiterActed };
    Guards()
    {
        gate.setNumberDecimals (0);
        // Marks every 5 dB, with the multiples of 10 as majors, which are the ones that get a
        // label.
        for (int v = -80; v <= -30; v += 5)
            gate.markers.push_back ({ (float) v, v % 10 == 0 });
        limit.setNumberDecimals (1);
        limit.labelDecimals = 1;
        // Mirrors the block: the rail goes to the right and the scale to the left.
        limit.railLeft = false;
        // Six marks from -3 to -0.5 in steps of 0.5 dB, all majors. The rail's top of -0.1 has no
        // mark.
        for (int i = 0; i <= 5; ++i)
            limit.markers.push_back ({ -3.0f + 0.5f * (float) i, true });
        gate.setSize (80, 200);
        limit.setSize (80, 200);
    }
};

// Both blocks have the same size and go through the same checks; just the side of the rail and the
// title differ. The expected numbers follow from a body 56 px wide and 166 px high with its corner
// at (12, 23).
TEST (GuardBlock, GateAndLimitLayOutTheirRailLampAndScale)
{
    Guards g;
    for (auto* block : { &g.gate, &g.limit })
    {
        const bool gate = block == &g.gate;
        SCOPED_TRACE (gate ? "GATE" : "LIMIT");
        const auto title = gate ? juce::String ("GATE") : juce::String ("LIMIT");
        const int tw = juce::roundToInt (face::trackedTextWidth (title, ui::font (14.0f), 0.15f)) + 1;
        // The title is 20 px high and centred on x 40, the middle of the 80 px block. Its width
        // comes from the measured text, so it follows the font.
        EXPECT_EQ (block->titleArea(), juce::Rectangle<int> (40 - tw / 2, 12 - 10, tw, 20));
        EXPECT_EQ (block->headerGap, block->titleArea());
        // Body (12, 23, 56, 166): the lamp 30 px at its bottom, 8 px gap, the rail 30 wide.
        EXPECT_EQ (block->getLamp().getBounds(), juce::Rectangle<int> (12, 159, 56, 30));
        // The height is 166 - 30 - 8 = 128. On the right the rail starts at 12 + 56 - 30 = 38, so
        // it ends flush with the body.
        EXPECT_EQ (block->getRail().getBounds(), juce::Rectangle<int> (gate ? 12 : 38, 23, 30, 128));
        // The scale fills the 26 px of the body's width that the rail leaves free, on the opposite
        // side.
        EXPECT_EQ (block->scaleArea(), juce::Rectangle<int> (gate ? 42 : 12, 23, 26, 128));
        // The rail gives positions in its own coordinates, so its top of 23 is added to get the
        // block's. If the two drifted apart, the marks would no longer stand level with the grip.
        for (const auto& m : block->markers)
            EXPECT_FLOAT_EQ (block->markerY (m.value), 23.0f + block->getRail().yOf (m.value));
    }
    // Marker texts leave out the minus sign; labelDecimals gives the limiter its ".5".
    EXPECT_EQ (g.gate.markerText (-60.0f), "60");
    EXPECT_EQ (g.limit.markerText (-2.5f), "2.5");

    // Labels on majors only: the gate's −75 has none, its −70 has one.
    const auto picture = qmtest::snapshot (g.gate, "gate");
    const auto labelAt = [&] (float value) {
        // Looks for ink in a strip 18 px wide and 8 px high around the mark, starting 8 px in from
        // the scale's left edge. The background colour is read at (60, 150), in the scale's bottom
        // row.
        const int y = juce::roundToInt (g.gate.markerY (value));
        return qmtest::inkBounds (picture, picture.getPixelAt (60, 150), 40, { 50, y - 4, 18, 8 });
    };
    EXPECT_FALSE (labelAt (-70.0f).isEmpty());
    EXPECT_TRUE (labelAt (-75.0f).isEmpty());
}

// The block connects its parts: a click on the lamp's label opens the rail's typing field, and
// clicks on the block, lamp and rail all end in the block's one onMenu.
TEST (GuardBlock, LampShowsTheRailsTextAndOpensTyping)
{
    Guards g;
    setPlain (parameterOf (g.processor, "limiter_ceiling"), -1.2f);
    g.limit.getLamp().timerCallback();
    EXPECT_EQ (g.limit.getRail().currentText(), "-1.2");
    // Calls the callback the block has set on the lamp, the same one a press on the label reaches.
    g.limit.getLamp().onLabelClick();
    ASSERT_TRUE (g.limit.getRail().typingEditor().isOpen());
    const auto lamp = g.limit.getLamp().getBounds();
    // The field covers the lamp, whose number it edits, and not the grip: 56 x 30 less 6 and 4 px
    // on each side is 44 x 22.
    EXPECT_EQ (g.limit.getRail().typingEditor().textField().getBounds(), lamp.reduced (6, 4));
    // JUCE clips a child to its parent, and the lamp lies outside the rail, so the field has to be
    // a child of the block to be seen there.
    EXPECT_EQ (g.limit.getRail().typingEditor().textField().getParentComponent(), &g.limit);

    std::vector<juce::Point<int>> menus;
    g.gate.onMenu = [&] (juce::Point<int> at) { menus.push_back (at); };
    // Three ways to the same menu: a right click on the block's header, a left press on the lamp
    // beside its label, and a right click on the rail.
    g.gate.mouseDown (qmtest::mouseAt (g.gate, { 40.0f, 5.0f }, rightButton));
    g.gate.getLamp().mouseDown (qmtest::mouseAt (g.gate.getLamp(), { 2.0f, 2.0f }, leftButton));
    g.gate.getRail().mouseDown (qmtest::mouseAt (g.gate.getRail(), { 10.0f, 10.0f }, rightButton));
    EXPECT_EQ (menus.size(), 3u);
}

// A passage the gate closes on, played through the processor, lights the GATE lamp's dot.
TEST (GuardBlock, GateLampLatchesWhatTheGateDid)
{
    Guards g;
    setPlain (parameterOf (g.processor, "gate_on"), 1.0f);
    setPlain (parameterOf (g.processor, "gate_threshold"), -40.0f);
    g.processor.prepareToPlay (48000.0, 256);
    // Starts from a cleared latch, so that whatever sets it later comes from the audio played
    // below.
    g.meters.gateHint.store (false);
    auto& lamp = g.gate.getLamp();
    lamp.timerCallback();
    EXPECT_FALSE (lamp.shownLatch());

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // The sample count runs on from one play call to the next, so the sine keeps its phase and no
    // step in it adds a click at the changes of level.
    long long n = 0;
    // A quiet note, its peaks 0.8 dB over the threshold, after near silence: the gate opens on it while the
    // input is already above the threshold, which is what the lamp's dot tells.
    const auto play = [&] (float amplitude, int blocks) {
        // At 48 kHz, 50 blocks of 256 samples last about 267 ms and 20 blocks about 107 ms.
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 256; ++i, ++n)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, amplitude * (float) std::sin (6.283185307179586 * 220.0 * (double) n / 48000.0));
            g.processor.processBlock (buffer, midi);
        }
    };
    // An amplitude of 1e-6 is -120 dB, far below the threshold. The gate holding back near silence
    // is not worth a hint, so the latch has to stay off here.
    play (1e-6f, 50);
    EXPECT_FALSE (g.meters.gateHint.load());
    // 0.011 is about -39.2 dB against the threshold of -40.
    play (0.011f, 20);
    play (1e-6f, 50);
    EXPECT_TRUE (g.meters.gateHint.load()) << "the gate held the gain down while the input was above its threshold";
    // No message loop runs in this test, so the lamp's timer is called by hand before the dot is
    // checked.
    lamp.timerCallback();
    EXPECT_TRUE (lamp.shownLatch());
    // A press on the lamp clears the processor's latch and the dot.
    lamp.mouseDown (qmtest::mouseAt (lamp, { 2.0f, 2.0f }, leftButton));
    EXPECT_FALSE (g.meters.gateHint.load());
    // Polls once more after the press: had just the lamp's copy been cleared, the dot would come
    // back here.
    lamp.timerCallback();
    EXPECT_FALSE (lamp.shownLatch());
    g.processor.releaseResources();
}

TEST (GuardBlock, LooksMatchTheirGolden)
{
    Guards g;
    setPlain (parameterOf (g.processor, "gate_on"), 1.0f);
    setPlain (parameterOf (g.processor, "gate_threshold"), -55.0f);
    setPlain (parameterOf (g.processor, "limiter_ceiling"), -1.0f);
    // Meter values are written directly, with no audio played, so the picture does not depend on
    // signal processing. A reduction of -2 dB fills the limiter's lamp to a third.
    g.meters.limiterReductionDb.store (-2.0f);
    g.meters.gateHint.store (true);
    // The lamps draw what they last polled, so both have to be polled after the values are set and
    // before the snapshots are taken.
    g.gate.getLamp().timerCallback();
    g.limit.getLamp().timerCallback();
    // Holds the two 80 x 200 blocks side by side with a 5 px margin and a 10 px gap: 5 + 80 + 10 +
    // 80 + 5 = 180.
    juce::Image sheet (juce::Image::ARGB, 180, 210, true);
    {
        // The graphics context ends with this scope, so drawing is finished before the image is
        // saved and compared.
        juce::Graphics gr (sheet);
        gr.fillAll (ui::theme::backdrop);
        gr.drawImageAt (g.gate.createComponentSnapshot (g.gate.getLocalBounds()), 5, 5);
        gr.drawImageAt (g.limit.createComponentSnapshot (g.limit.getLocalBounds()), 95, 5);
    }
    // The picture is saved before the comparison, so it can be looked at when the golden does not
    // match.
    qmtest::saveShot (sheet, "guards");
    expectMatchesGolden (sheet, "editor/widgets", "guards");
}
} // namespace
