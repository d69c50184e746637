// The flagship's editor on a real, prepared VarnelAmp with the factory data installed in the
// test's own folder, on a private X server: the design size, the limits and every child's
// place from the layout formulas, the width following the blocks present, the first size and
// the fill-display toggle on a 1280 x 1024 screen, the keys, the menus through the test hook,
// and the developer switches' delayed work.

#include "editor/AmpEditor.h"
#include "editor/EditorOnAnAmp.h"
#include "editor/WebFaceplate.h"
#include "editor/amp/CapturedBlockPanel.h"
#include "editor/blocks/CabinetBlock.h"
#include "editor/widgets/Guard.h"

#include "chain/BlockTable.h"
#include "processor/AmpProcessor.h"
#include "processor/BassProduct.h"
#include "processor/ConstantTables.h"
#include "processor/ProductPrefs.h"

#include "support/Fixtures.h"
#include "support/JuceFixtures.h"
#include "support/LoopbackServer.h"
#include "support/PlayingAmp.h"
#include "support/ScopedEnv.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/ScopedDisplay.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using Rect = juce::Rectangle<int>;

/** Sets a parameter in its own units as a host would. */
void setPlain (AmpProcessor& processor, const char* id, float plain)
{
    auto* p = processor.parameters().getParameter (id);
    // A failed ASSERT leaves this helper only; the calling test carries on with the parameter
    // unset.
    ASSERT_NE (p, nullptr) << id;
    // The host's scale is 0 to 1, so the plain value is normalised first. The notifying setter is
    // what makes the editor and other listeners hear of the change.
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
}

// The inverse of setPlain. The id must name an existing parameter: an ASSERT cannot be used here,
// because the function returns a value.
float plainOf (AmpProcessor& processor, const char* id)
{
    auto* p = processor.parameters().getParameter (id);
    return p->convertFrom0to1 (p->getValue());
}

/** A riff file where the demo list looks for it, and the setting that shows the strip. */
void offerDemo (const Product& product)
{
    // Both the track and the setting are put in place before the tests open the editor, which then
    // has the strip from the start.
    qmtest::offerDemoTrack (product);
    prefs::writeBool (product, keys::showDemoPlayer, true);
}

using qmtest::EditorOnAnAmp;

TEST_F (EditorOnAnAmp, DesignSizeLimitsAndEveryChildsPlaceFollowTheLayoutFormulas)
{
    auto& e = open();
    EXPECT_EQ (e.minimumWidth(), 880);
    EXPECT_EQ (e.designHeight(), 540);
    EXPECT_EQ (e.widestContent(), 1184) << "trunc (2.2 x 540) - 4";
    auto& a = e.aspectRange();
    // The limits are the design size at scales 0.5 and 4, with the 4 pixels of border included:
    // 442 = (880 + 4) / 2 and 270 = 540 / 2, while 4752 = 4 x (1184 + 4) and 2160 = 4 x 540.
    EXPECT_EQ (a.getMinimumWidth(), 442);
    EXPECT_EQ (a.getMinimumHeight(), 270);
    EXPECT_EQ (a.getMaximumWidth(), 4752);
    EXPECT_EQ (a.getMaximumHeight(), 2160);
    // The narrowest and widest shapes are those of the minimum and the widest content, again with
    // 4 pixels of border.
    EXPECT_NEAR (a.minAspect, 884.0 / 540.0, 1e-12);
    EXPECT_NEAR (a.maxAspect, 1188.0 / 540.0, 1e-12);

    e.setSize (884, 540);
    EXPECT_FLOAT_EQ (e.scaleNow(), 1.0f);
    EXPECT_EQ (e.contentWidthNow(), 880);
    qmtest::snapshot (e, "design-size");

    // W = 996, R = 416, t = (996 - 34) / 2 = 481, f = round (1.86 x 68 + 20) = 146.
    e.setSize (1000, 540);
    EXPECT_EQ (e.contentWidthNow(), 996);
    // The entries are matched with expected[] by index, so a child added or moved here needs its
    // rectangle at the same place there.
    const std::pair<const char*, juce::Component*> children[] = {
        { "chrome", &e.chrome },
        { "layout strip", e.layoutStrip.get() },
        { "input column", &e.inputColumn },
        { "output column", &e.outputColumn },
        { "tuner", &e.tunerStrip },
        { "input ruler", &e.inputRuler },
        { "output ruler", &e.outputRuler },
        { "learn overlay", &e.learnOverlay },
        { "footer", &e.footer },
        { "setup panel", &e.setupPanel },
        { "disclaimer", &e.disclaimer },
    };
    // The content runs from x = 2 to 998, and the strip (146 + 852) and the output column (960 +
    // 38) both end there. Tuner and footer share the bottom row: margin 12, 481, gap 10, 481,
    // margin 12 add up to 996. The setup panel and the disclaimer cover the whole editor, border
    // included.
    const Rect expected[] = { { 2, 2, 996, 68 }, { 146, 36, 852, 34 }, { 2, 84, 38, 400 }, { 960, 84, 38, 400 }, { 14, 496, 481, 32 }, { 42, 84, 56, 400 }, { 902, 84, 56, 400 }, { 168, 130, 664, 330 }, { 505, 499, 481, 26 }, { 0, 0, 1000, 540 }, { 0, 0, 1000, 540 } };
    for (size_t i = 0; i < std::size (children); ++i)
        EXPECT_EQ (children[i].second->getBounds(), expected[i]) << children[i].first;
    EXPECT_FALSE (e.demoStrip.isVisible());

    // The checklist button sits under the gear: its centre 2 + gx + gw / 2 - f in the strip.
    const auto gear = e.chrome.gearButton.getBounds();
    ASSERT_NE (e.layoutStrip->checklistButton, nullptr);
    EXPECT_EQ (e.layoutStrip->checklistCentreX, 2 + gear.getX() + gear.getWidth() / 2 - 146);
    EXPECT_EQ (e.layoutStrip->rightLimit, e.layoutStrip->checklistCentreX - 18);

    // Twice the height at the same aspect: twice the scale, the same content, every child drawn
    // twice as large from the same design bounds.
    e.setSize (1768, 1080);
    // The scale comes from the height, 1080 / 540 = 2; the content width is then 1768 / 2 - 4 =
    // 880.
    EXPECT_FLOAT_EQ (e.scaleNow(), 2.0f);
    EXPECT_EQ (e.contentWidthNow(), 880);
    EXPECT_EQ (e.chrome.getBounds(), Rect (2, 2, 880, 68));
    // getBounds() stays in design units, whereas getBoundsInParent() applies the child's
    // transform. Scaling about the origin doubles the position as well as the size.
    EXPECT_EQ (e.chrome.getBoundsInParent(), Rect (4, 4, 1760, 136));
    // At 880 the tuner's width is (880 - 34) / 2 = 423, so the footer starts at 423 + 24 = 447 and
    // is 880 - 423 - 34 = 423 wide, all doubled.
    EXPECT_EQ (e.footer.getBoundsInParent(), Rect (2 * (423 + 24), 2 * 499, 2 * (880 - 423 - 34), 52));

    // A host hiding the editor at no height keeps the last scale (no division by zero).
    e.setSize (884, 0);
    // The width of 884 is still laid out with the old scale: 884 / 2 - 4 = 438, which is raised to
    // the minimum of 880.
    EXPECT_FLOAT_EQ (e.scaleNow(), 2.0f);
    EXPECT_EQ (e.contentWidthNow(), 880) << "fit (round (884 / 2) - 4) = minWidth";
    EXPECT_TRUE (e.chrome.getTransform() == juce::AffineTransform::scale (2.0f));
}

TEST_F (EditorOnAnAmp, TheDemoStripAddsItsRowAndTheWidthFollowsTheBlocksPresent)
{
    offerDemo (product());
    auto& e = open();
    EXPECT_TRUE (e.demoShownNow());
    EXPECT_EQ (e.designHeight(), 566);
    e.setSize (884, 566);
    EXPECT_TRUE (e.demoStrip.isVisible());
    // The strip takes the 26 rows added to the design: it starts at 538, where the content of the
    // 540 layout ended, and stops 2 pixels above the new bottom edge.
    EXPECT_EQ (e.demoStrip.getBounds(), Rect (2, 416 + 122, 880, 26));

    // Hiding it again through the settings: the window loses the strip's 26 rows at scale 1.
    prefs::writeBool (product(), keys::showDemoPlayer, false);
    // The open editor takes up the changed setting in this call, and its height is right at once,
    // without running the message loop.
    e.reloadViewSettings();
    EXPECT_EQ (e.getHeight(), 540);
    EXPECT_FALSE (e.demoStrip.isVisible());

    // COMP raises the natural width to 880 + 334: the window widens by that at scale 1 and
    // keeps its height; taking COMP out keeps the wider content, down to the widest D allows.
    e.setSize (884, 540);
    setPlain (processor(), "comp_present", 1.0f);
    // The editor follows the parameter through the message loop, so the test waits for the width,
    // 1214 + 4, instead of reading it straight away.
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return e.getWidth() == 1218; })) << e.getWidth();
    EXPECT_EQ (e.getHeight(), 540);
    EXPECT_EQ (e.minimumWidth(), 1214);
    EXPECT_TRUE (e.layoutStrip->entries[blocks::comp].shown);
    setPlain (processor(), "comp_present", 0.0f);
    // With COMP in, the minimum of 1214 lies above the usual widest content of 1184. Once it is
    // out, that limit holds again at height 540, so the window shrinks from 1218 to 1184 + 4 and
    // not back to 884.
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return e.getWidth() == 1188; })) << e.getWidth();
    EXPECT_EQ (e.getHeight(), 540);
    EXPECT_EQ (e.contentWidthNow(), 1184);
    EXPECT_FALSE (e.layoutStrip->entries[blocks::comp].shown);
}

TEST_F (EditorOnAnAmp, TheStripOrderFollowsThePlacesOfDelayAndReverb)
{
    auto& e = open();
    struct Case
    {
        bool delayAfter, reverbAfter;
        std::vector<int> order;
    };
    // Entries 10 and 11 are delay and reverb. Set to "after", either one moves to just behind
    // entry 12; when both move, delay stays ahead of reverb. The other entries keep their relative
    // order.
    const Case cases[] = {
        { false, false, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 } },
        { true, false, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 10, 13, 14 } },
        { false, true, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 11, 13, 14 } },
        { true, true, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 10, 11, 13, 14 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "delay after " << c.delayAfter << ", reverb after " << c.reverbAfter);
        // Both places are set in each case, so that no case depends on what the one before it left
        // behind.
        setPlain (processor(), "delay_place", c.delayAfter ? 1.0f : 0.0f);
        setPlain (processor(), "reverb_place", c.reverbAfter ? 1.0f : 0.0f);
        EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return e.layoutStrip->order == c.order; }));
    }
}

// The scale is a static function of the display area and the design size, so this needs neither an
// editor nor a display.
TEST (AmpEditorFirstSize, TheMainDisplaysUserAreaChoosesAScaleUpToOne)
{
    struct Case
    {
        const char* label;
        std::optional<Rect> area;
        double scale;
    };
    // s = min ((h - 60) / 540, w / 884), within 0.5 .. 1.
    const Case cases[] = {
        { "roomy", Rect (0, 0, 1280, 1024), 1.0 },
        { "small", Rect (0, 0, 400, 300), 0.5 },
        { "none", std::nullopt, 1.0 },
        { "narrow", Rect (0, 0, 700, 1000), 700.0 / 884.0 },
        { "low", Rect (0, 0, 1920, 492), 432.0 / 540.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_NEAR (AmpEditor::firstScale (c.area, 884, 540), c.scale, 1e-9);
    }
}

TEST_F (EditorOnAnAmp, OpensAtItsDesignSizeAndFillsTheDisplayAndBackOnTheFullScreenIcon)
{
    // The sizes below are worked out for this one screen, so on another display the test is
    // skipped rather than failed.
    if (! screenIs1280By1024())
        GTEST_SKIP() << "the display is not the private 1280 x 1024 server";
    auto& e = open();
    EXPECT_EQ (e.getWidth(), 884);
    EXPECT_EQ (e.getHeight(), 540);
    // Filling the display acts on the editor's own window, so it is put on the desktop here and
    // taken off again at the end.
    e.addToDesktop (0);

    // u = min (964 / 540, 1280 / 884); height round (540 u) = 782, width the display's.
    e.chrome.onFullScreen();
    EXPECT_EQ (e.getWidth(), 1280);
    EXPECT_EQ (e.getHeight(), 782);
    // The same callback goes both ways: on a filled window it brings back the size held before the
    // fill.
    e.chrome.onFullScreen();
    EXPECT_EQ (e.getWidth(), 884);
    EXPECT_EQ (e.getHeight(), 540);

    // A filled window the user then resized by more than a pixel fills again, and a resize of
    // one pixel still counts as filled.
    e.chrome.onFullScreen();
    e.setSize (1279, 781);
    e.chrome.onFullScreen();
    EXPECT_EQ (e.getWidth(), 884) << "within a pixel of the filled height: restored";
    e.chrome.onFullScreen();
    // A height of 733 is 49 pixels off the filled 782, far beyond the one pixel allowed.
    e.setSize (1200, 733);
    e.chrome.onFullScreen();
    EXPECT_EQ (e.getWidth(), 1280) << "resized away: filled again";
    EXPECT_EQ (e.getHeight(), 782);
    e.removeFromDesktop();
}

// The framework's tooltip window polls the pointer eight times a second for as long as it
// lives: the editor makes it as the pointer comes over it, keeps it from part to part and
// ends it once the pointer has left the window; made again, it has the editor's colours.
TEST_F (EditorOnAnAmp, TheTooltipWindowLivesOnlyWhileThePointerIsOverTheEditor)
{
    // Pointer events enter through the window's peer, which a component has only while it is in a
    // window.
    auto& e = openInAWindow();
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);
    auto time = juce::Time::currentTimeMillis();
    const auto moveTo = [&] (juce::Point<float> inPeer) {
        // The event goes in as the platform would deliver it, in the peer's coordinates. The time
        // moves on by 50 ms for each one, so that no two events carry the same stamp.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, juce::ModifierKeys(), 0.0f, 0.0f, time += 50);
    };
    // The centre of a part is converted to the editor's coordinates, so the layout's offsets and
    // scale are taken into account.
    const auto over = [&e] (juce::Component& part) { return e.getLocalPoint (&part, part.getLocalBounds().getCentre()).toFloat(); };
    const juce::Point<float> outside { -40.0f, -40.0f };

    // The second round shows that the tooltip window is ended on leaving and made again on return,
    // with its colours set anew.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        moveTo (outside);
        EXPECT_EQ (e.tooltips(), nullptr) << "the pointer is elsewhere";
        moveTo (over (e.chrome.gearButton));
        auto* tips = e.tooltips();
        ASSERT_NE (tips, nullptr) << "the pointer came over the chrome";
        EXPECT_EQ (tips->findColour (juce::TooltipWindow::backgroundColourId), juce::Colour (0xff15151f));
        moveTo (over (e.tunerStrip));
        moveTo (over (e.faceplate));
        // Comparing the pointers shows that the window was kept, not ended and replaced by an
        // equal one.
        EXPECT_EQ (e.tooltips(), tips) << "from part to part the pointer never left the editor";
    }
    moveTo (outside);
    EXPECT_EQ (e.tooltips(), nullptr);
}

TEST_F (EditorOnAnAmp, KeysSwitchTheGateSelectRegistersAndPlayTheDemoOnlyWhenItShows)
{
    auto& e = open();
    auto& gate = *processor().parameters().getParameter ("gate_on");
    auto& workspace = processor().workspace();
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);

    // `consumed` is what keyPressed returns; false leaves the key to the host.
    struct Case
    {
        const char* label;
        juce::KeyPress key;
        bool consumed;
        bool togglesGate;
        int selects; // the register made active, -1 none
    };
    // The Cyrillic cases go by the place of the key, not the sound of the letter: on the Russian
    // layout Pe sits on G, Ef on A and Ve on D. The letters A to D select registers 0 to 3, and
    // digits count from one, so "3" gives register 2.
    const Case cases[] = {
        { "g", juce::KeyPress ('g', {}, 'g'), true, true, -1 },
        { "G", juce::KeyPress ('G', {}, 'G'), true, true, -1 },
        { "Cyrillic Pe", juce::KeyPress (0x043F, {}, 0x043F), true, true, -1 },
        { "ctrl+g", juce::KeyPress ('g', ctrl, 'g'), false, false, -1 },
        { "b", juce::KeyPress ('b', {}, 'b'), true, false, 1 },
        { "3", juce::KeyPress ('3', {}, '3'), true, false, 2 },
        { "Cyrillic Ef", juce::KeyPress (0x0444, {}, 0x0444), true, false, 0 },
        { "Cyrillic Ve", juce::KeyPress (0x0412, {}, 0x0412), true, false, 3 },
        { "shift+b", juce::KeyPress ('b', shift, 'B'), false, false, -1 },
        { "e", juce::KeyPress ('e', {}, 'e'), false, false, -1 },
        { "space without the demo strip", juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '), false, false, -1 },
        { "escape", juce::KeyPress (juce::KeyPress::escapeKey), false, false, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Gate and register carry over from case to case, so each case is compared with what it
        // found and not with a fixed state.
        const auto gateBefore = gate.getValue() > 0.5f;
        const auto registerBefore = workspace.active();
        // A new recorder for each case starts its counts at zero. A begin and an end for each
        // toggle let the host record the key press as a single gesture.
        qmtest::ParameterRecorder heard (gate);
        EXPECT_EQ (e.keyPressed (c.key), c.consumed);
        EXPECT_EQ (gate.getValue() > 0.5f, c.togglesGate ? ! gateBefore : gateBefore);
        EXPECT_EQ (heard.begins, c.togglesGate ? 1 : 0) << "one host gesture";
        EXPECT_EQ (heard.ends, c.togglesGate ? 1 : 0);
        EXPECT_EQ (workspace.active(), c.selects >= 0 ? c.selects : registerBefore);
    }
}

TEST_F (EditorOnAnAmp, SpaceStartsTheRiffAndStopsItRewoundWhileTheDemoStripShows)
{
    // The strip has to be offered before the editor opens; without it the space key is refused.
    offerDemo (product());
    auto& e = open();
    auto& demo = processor().chain().demo();
    ASSERT_FALSE (demo.isPlaying());
    const juce::KeyPress space (juce::KeyPress::spaceKey, {}, ' ');
    EXPECT_TRUE (e.keyPressed (space));
    EXPECT_TRUE (demo.isPlaying());
    EXPECT_TRUE (e.keyPressed (space));
    EXPECT_FALSE (demo.isPlaying());
    // With a modifier held the key is not taken, even while the strip shows.
    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, ' ')));
}

TEST_F (EditorOnAnAmp, TheLimiterMenuTicksTheNearestPresetAndAChoiceIsOneOrTwoGestures)
{
    auto& e = open();
    const auto entries = [&] { return qmtest::entriesOf (e.limiterMenu()); };
    struct Case
    {
        bool on;
        float ceiling;
        const char* header;
        int ticked; // item id, 0 none
    };
    // The ceiling moves in 0.1 dB steps: -1.04 is -1.0 and -1.06 is -1.1.
    const Case cases[] = {
        { true, -1.04f, "LIMITER  -1.0 DB", 3 },
        { true, -1.06f, "LIMITER  -1.1 DB", 0 },
        { true, -0.3f, "LIMITER  -0.3 DB", 2 },
        { true, -3.0f, "LIMITER  -3.0 DB", 4 },
        { false, -1.0f, "LIMITER  OFF", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.header);
        setPlain (processor(), "limiter_on", c.on ? 1.0f : 0.0f);
        setPlain (processor(), "limiter_ceiling", c.ceiling);
        const auto items = entries();
        // The entries are read by index below, so a shorter menu has to end the test here.
        ASSERT_GE (items.size(), 6u);
        EXPECT_EQ (items[0].id, 20);
        EXPECT_EQ (items[0].ticked, c.on);
        EXPECT_TRUE (items[1].separator);
        EXPECT_TRUE (items[2].header);
        EXPECT_EQ (items[2].text, juce::String (c.header));
        EXPECT_EQ (items[3].text, juce::String ("SAFETY  -0.3"));
        EXPECT_EQ (items[4].text, juce::String ("NORMAL  -1.0"));
        EXPECT_EQ (items[5].text, juce::String ("TIGHT   -3.0"));
        for (size_t i = 3; i < 6; ++i)
            EXPECT_EQ (items[i].ticked, items[i].id == c.ticked) << items[i].text;
        EXPECT_EQ (items.size(), 6u) << "RESET is the bass amps' only";
    }

    // SAFETY while off: on, then the ceiling, each its own host gesture.
    setPlain (processor(), "limiter_on", 0.0f);
    setPlain (processor(), "limiter_ceiling", -3.0f);
    auto& on = *processor().parameters().getParameter ("limiter_on");
    auto& ceiling = *processor().parameters().getParameter ("limiter_ceiling");
    // One recorder listens to both parameters, which puts their events in one list and makes the
    // order between them visible.
    qmtest::ParameterRecorder heard ({ &on, &ceiling });
    // The hook answers menus with the given item id in place of a user: 2 is SAFETY.
    qmtest::MenuHook hook (2);
    e.showLimiterMenu ({ 300, 400 });
    // The choice is applied on a later turn of the message loop; two finished gestures mean that
    // both parameters have been written.
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return heard.ends == 2; }));
    ASSERT_EQ (hook.menus.size(), 1u);
    EXPECT_EQ (heard.begins, 2);
    EXPECT_EQ (heard.ends, 2);
    EXPECT_GT (on.getValue(), 0.5f);
    EXPECT_NEAR (plainOf (processor(), "limiter_ceiling"), -0.3f, 1e-4);
    ASSERT_FALSE (heard.events.empty());
    // The order of the two writes is part of the contract: the limiter is on before its ceiling
    // moves.
    EXPECT_TRUE (heard.events.front().startsWith ("limiter_on")) << "the switch first";

    // ON flips the switch alone.
    heard.clear();
    // The same hook serves the next menu with a new answer. The recorder was cleared just before,
    // so one finished gesture is all that is waited for.
    hook.answer = 20;
    e.showLimiterMenu ({ 300, 400 });
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return heard.ends == 1; }));
    EXPECT_LT (on.getValue(), 0.5f);
    EXPECT_EQ (heard.begins, 1);
}

// The fixture builds its amp from product(), so overriding this is enough to run the same helpers
// on a bass amp.
class BassEditor : public EditorOnAnAmp
{
protected:
    const Product& product() const override { return qmtest::bassProduct(); }
};

TEST_F (BassEditor, OffersResetInTheLimiterMenuWhichLeavesTheSwitchAlone)
{
    auto& e = open();
    const auto items = qmtest::entriesOf (e.limiterMenu());
    // The six entries of the guitar amps come first, followed by a separator and RESET with id 30.
    ASSERT_EQ (items.size(), 8u);
    EXPECT_TRUE (items[6].separator);
    EXPECT_EQ (items[7].id, 30);
    EXPECT_EQ (items[7].text, juce::String ("RESET"));

    // The limiter starts off because a preset picked in that state switches it on; RESET must not.
    setPlain (processor(), "limiter_on", 0.0f);
    setPlain (processor(), "limiter_ceiling", -2.5f);
    qmtest::MenuHook hook (30);
    auto& ceiling = *processor().parameters().getParameter ("limiter_ceiling");
    e.showLimiterMenu ({ 10, 10 });
    // Only the ceiling is watched, in normalised units, until it reaches its default; the start
    // value of -2.5 dB has to change for this to show anything.
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return std::abs (ceiling.getValue() - ceiling.getDefaultValue()) < 1e-6f; }));
    EXPECT_NEAR (ceiling.getValue(), ceiling.getDefaultValue(), 1e-6);
    EXPECT_LT (processor().parameters().getParameter ("limiter_on")->getValue(), 0.5f);
}

TEST_F (EditorOnAnAmp, TheTunerMenuNamesTheStoredDisplayAndItsMuteIsOneUndoStep)
{
    auto& e = open();
    struct Case
    {
        int display;
        const char* title;
        int ticked; // 0 none
    };
    // The submenu's ids are 100 for Needle and 101 for Strobe. Poly and Auto are named in the
    // title when they are stored, but as they have no item, neither entry is ticked.
    const Case cases[] = { { 0, "Display  Needle", 100 }, { 1, "Display  Strobe", 101 }, { 2, "Display  Poly", 0 }, { 3, "Display  Auto", 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        // The display is a stored preference of the product, not a parameter, and the menu is
        // built anew in each case to read it.
        prefs::humtune::setTunerDisplay (processor().product(), c.display);
        const auto menu = e.tunerMenu();
        juce::PopupMenu::MenuItemIterator it (menu);
        ASSERT_TRUE (it.next());
        EXPECT_EQ (it.getItem().itemID, 1);
        EXPECT_EQ (it.getItem().text, juce::String ("MUTE"));
        ASSERT_TRUE (it.next());
        const auto& sub = it.getItem();
        EXPECT_EQ (sub.text, juce::String (c.title));
        ASSERT_NE (sub.subMenu, nullptr);
        const auto inner = qmtest::entriesOf (*sub.subMenu);
        ASSERT_EQ (inner.size(), 2u) << "Poly and Auto are not offered here";
        EXPECT_EQ (inner[0].text, juce::String ("Needle"));
        EXPECT_EQ (inner[1].text, juce::String ("Strobe"));
        for (const auto& item : inner)
            EXPECT_EQ (item.ticked, item.id == c.ticked) << item.text;
    }

    qmtest::MenuHook hook (101);
    e.showTunerMenu ({ 5, 5 });
    // The answer 101 is written to the preferences as display 1, on a later turn of the message
    // loop.
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return *prefs::humtune::tunerDisplay (processor().product()) == 1; }));

    auto& workspace = processor().workspace();
    // Edits still pending are committed first; otherwise they could add a step of their own and
    // spoil the count below.
    workspace.commit();
    const auto steps = workspace.slot (workspace.active()).history.size();
    // The mute is read rather than assumed, since the menu item flips whatever state it finds.
    const auto muted = plainOf (processor(), "tuner_mute") > 0.5f;
    hook.answer = 1;
    e.showTunerMenu ({ 5, 5 });
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return (plainOf (processor(), "tuner_mute") > 0.5f) != muted; }));
    EXPECT_EQ (workspace.slot (workspace.active()).history.size(), steps + 1) << "one undo step";
}

TEST_F (EditorOnAnAmp, TheGateMenuClearsTheLatchBeforeItOpens)
{
    auto& e = open();
    auto& hint = processor().chain().meters().gateHint;
    hint.store (true);
    // Starting from true means that the check below also fails if the menu is never shown.
    bool latchWhenShown = true;
    std::vector<qmtest::MenuEntry> items;
    ui::setListAnswerForTests ([&] (const juce::PopupMenu& menu, const juce::PopupMenu::Options&) {
        latchWhenShown = hint.load();
        items = qmtest::entriesOf (menu);
        // Zero is the answer of a menu closed without a choice.
        return 0;
    });
    e.showGateMenu ({ 40, 200 });
    qmtest::settleMenus();
    // The answer function holds references to this test's locals, so it has to be removed before
    // they go out of scope.
    ui::setListAnswerForTests ({});
    EXPECT_FALSE (latchWhenShown);
    EXPECT_FALSE (hint.load());
    const auto learn = std::find_if (items.begin(), items.end(), [] (const auto& i) { return i.text == "LEARN"; });
    EXPECT_NE (learn, items.end()) << "the gate console's menu";
}

TEST_F (EditorOnAnAmp, TheChecklistOffersCompAndDriveAndAPickIsOneUndoStepThatWidensTheEditor)
{
    auto& e = open();
    e.setSize (884, 540);
    std::vector<qmtest::MenuEntry> items;
    // The COMP item is looked up by its text, so the test does not depend on how the menu numbers
    // its blocks.
    ui::setListAnswerForTests ([&] (const juce::PopupMenu& menu, const juce::PopupMenu::Options&) {
        items = qmtest::entriesOf (menu);
        for (const auto& i : items)
            if (i.text == "COMP")
                return i.id;
        return 0;
    });
    auto& workspace = processor().workspace();
    workspace.commit();
    const auto steps = workspace.slot (workspace.active()).history.size();
    ASSERT_NE (e.layoutStrip->checklistButton, nullptr);
    // triggerClick() posts the click, so the menu and the change it makes come while the loop
    // below runs.
    e.layoutStrip->checklistButton->triggerClick();
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return e.getWidth() == 1218; })) << e.getWidth();
    ui::setListAnswerForTests ({});

    ASSERT_EQ (items.size(), 3u);
    EXPECT_TRUE (items[0].header);
    EXPECT_EQ (items[0].text, juce::String ("IN THE STRIP"));
    EXPECT_EQ (items[1].text, juce::String ("COMP"));
    EXPECT_EQ (items[2].text, juce::String ("DRIVE"));
    // The entries were copied before the pick took effect, so COMP still has no tick here although
    // the block is present by now.
    EXPECT_FALSE (items[1].ticked);
    EXPECT_TRUE (processor().blockPresent (blocks::comp));
    EXPECT_EQ (workspace.slot (workspace.active()).history.size(), steps + 1) << "one undo step";

    // A block without a presence switch, or one the product lacks, is left alone.
    e.setPresent (blocks::delay, false);
    e.setPresent (blocks::octave, true);
    EXPECT_EQ (workspace.slot (workspace.active()).history.size(), steps + 1);
}

class InputMenu : public EditorOnAnAmp
{
protected:
    // A cabinet job finishing also tells the host that state changed: this amp starts none.
    const Product& product() const override { return qmtest::plainGuitar(); }

    /** The amp with an input bus of the given width, prepared again. */
    void reprepare (const juce::AudioChannelSet& input)
    {
        // Resources are released before the buses change and the processor is prepared again
        // afterwards, the order a host has to keep. The output takes the same channel set as the
        // input.
        auto& p = processor();
        p.releaseResources();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (input);
        ASSERT_TRUE (p.setBusesLayout (layout));
        p.prepareToPlay (48000.0, 256);
    }
};

// Counts the state changes the host is told of and notes the dirty flag at that very moment, so a
// flag raised after the notification would be caught.
struct HostHears : juce::AudioProcessorListener
{
    int stateChanges = 0;
    /** Whether the processor's state-changed flag was up when the host was told. */
    bool dirtyWhenTold = false;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        // Other kinds of change, such as a new latency, arrive through the same callback and must
        // not be counted.
        if (! details.nonParameterStateChanged)
            return;
        ++stateChanges;
        // The cast holds because the listener is added to this fixture's AmpProcessor alone.
        dirtyWhenTold = static_cast<AmpProcessor*> (processor)->stateDirty().load();
    }
};

TEST_F (InputMenu, ANewChoiceTellsTheHostOnceAndAMonoInputShowsNoMenu)
{
    reprepare (juce::AudioChannelSet::mono());
    auto& e = open();
    // The one hook stays installed for the whole test, and its answer 1001 picks the input choice
    // 1, Right.
    qmtest::MenuHook hook (1001);
    e.showInputMenu ({ 20, 300 });
    qmtest::settleMenus();
    EXPECT_TRUE (hook.menus.empty()) << "one input channel: nothing to choose";
    // The editor is closed before the processor behind it gets a new bus layout.
    editor.reset();

    // A stereo input played as stereo: the choice does not apply, shown but offered for nothing.
    reprepare (juce::AudioChannelSet::stereo());
    setPlain (processor(), "stereo_mode", 1.0f);
    open();
    editor->showInputMenu ({ 20, 300 });
    qmtest::settleMenus();
    ASSERT_EQ (hook.menus.size(), 1u);
    ASSERT_EQ (hook.menus[0].size(), 4u);
    EXPECT_EQ (hook.menus[0][0].text, juce::String ("IN  BOTH, IN STEREO"));
    for (size_t i = 1; i < 4; ++i)
        EXPECT_FALSE (hook.menus[0][i].enabled || hook.menus[0][i].ticked) << hook.menus[0][i].text;
    hook.menus.clear();

    // Folded to one channel: the choice applies.
    setPlain (processor(), "stereo_mode", 0.0f);
    ASSERT_TRUE (processor().hasStereoInput());
    HostHears host;
    processor().addListener (&host);
    // A known start: Left is chosen, then the flag and the counter are cleared, so whatever the
    // host hears from here on comes from the menu.
    processor().setInputChoice (0);
    processor().stateDirty().store (false);
    host.stateChanges = 0;
    editor->showInputMenu ({ 20, 300 });
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return processor().inputChoice() == 1; }));
    // The same pick again changes nothing; its answer comes on a later turn of the loop.
    editor->showInputMenu ({ 20, 300 });
    // That nothing happens cannot be waited for as a condition, so the loop runs for a fixed 300
    // ms.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    processor().removeListener (&host);
    ASSERT_EQ (hook.menus.size(), 2u);
    const auto& items = hook.menus[0];
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[0].text, juce::String ("IN"));
    EXPECT_EQ (items[1].text, juce::String ("Left"));
    EXPECT_EQ (items[3].text, juce::String ("L+R, combs a DI with a mic"));
    // The first menu was recorded when it opened, before its own answer applied, and so it still
    // ticks the old choice.
    EXPECT_TRUE (items[1].ticked);
    EXPECT_EQ (processor().inputChoice(), 1);
    EXPECT_TRUE (host.dirtyWhenTold) << "the state cache is written again";
    EXPECT_EQ (host.stateChanges, 1) << "the second pick changed nothing";
    EXPECT_TRUE (hook.menus[1][2].ticked) << "Right, as chosen";
}

TEST_F (EditorOnAnAmp, AnEditorClosedBeforeTheDelayExportsNothingAndOneLeftOpenDoes)
{
    qmtest::TempDir out;
    const juce::File folder ((out.path() / "export").string());
    {
        // The variable is set for this block alone and names the folder to export to.
        qmtest::ScopedEnv exportTo ("VARNELAMP_WEB_EXPORT", folder.getFullPathName().toStdString());
        open();
        editor.reset();
        // The editor is already gone; running well past the delay gives a leftover timer the
        // chance to fire and be noticed.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (WebFaceplate::delayMs + 1000);
        EXPECT_FALSE (folder.exists()) << "nothing written, not even the folder";

        // The block, and the variable with it, ends right after this, so the editor has to take
        // the folder while it opens and not when the delayed export runs.
        open();
    }
    // The export is finished when done.txt exists, so the other file is looked for only after
    // that.
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return folder.getChildFile ("done.txt").existsAsFile(); }, 20000));
    EXPECT_TRUE (folder.getChildFile ("places.json").existsAsFile());
    editor.reset();

    // The recording alone names nothing to write.
    const juce::File shotFolder ((out.path() / "shots").string());
    // The folder is made beforehand, so an empty result cannot be put down to a folder that was
    // missing.
    ASSERT_TRUE (shotFolder.createDirectory());
    {
        qmtest::ScopedEnv di ("VARNELAMP_LIVE_SHOT_DI", shotFolder.getChildFile ("di.wav").getFullPathName().toStdString());
        open();
        // The loop runs inside the block this time, so the variable is still set when the delayed
        // work is due.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (WebFaceplate::delayMs + 1000);
    }
    EXPECT_EQ (shotFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
TEST_F (EditorOnAnAmp, TwoEditorsOpenedAskTheReleaseServiceOnceADay)
{
    // A server on the loopback address answers in place of the release service and counts the
    // requests.
    qmtest::LoopbackServer server;
    server.setRoutes (R"({"/repos/quillmoor/varnel-amp/releases/latest": {"status": 200, "body":
        "{\"tag_name\": \"v0.1.0\", \"html_url\": \"https://example.invalid/v0.1.0\", \"name\": \"Release\", \"draft\": false, \"prerelease\": false}"}})");
    qmtest::ScopedEnv api (mirelka::appkit::UpdateChecker::apiBaseVariable, server.base());
    // The amps read the service's address when they are made.
    amp = std::make_unique<qmtest::PlayingAmp> (product());
    auto* store = processor().updateChecker().config().store();
    ASSERT_NE (store, nullptr);
    // Automatic checking is switched on in the store before the editor opens, as opening is what
    // sets off the check.
    store->setValue ("updateAutoCheck", "1");

    open();
    // Both conditions are needed: the request shows that the check went out, and the stored time
    // is what holds back the later ones. Going on before it is written could let a second request
    // through.
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return server.requests().size() == 1 && store->containsKey ("updateLastCheckEpoch"); }, 20000));
    editor.reset();

    // A second instance of the amp in the same home, and the first amp's editor again.
    AmpProcessor second (products::varnel());
    AmpEditor another (second);
    open();
    // A second request would come in the background, so the loop is given half a second before the
    // count is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    EXPECT_EQ (server.requests().size(), 1u) << "the check ran today already";
}

TEST_F (EditorOnAnAmp, TheFaceplateSitsBetweenTheColumnsItsGuardBlocksOpenTheEditorsMenusAndArrowsStepTheCabinet)
{
    auto& e = open();
    e.setSize (1000, 540);
    // The columns end at x = 40 and begin again at 960; with 10 pixels on either side the
    // faceplate takes 50 to 950. It starts below the chrome at 70 and ends at 486.
    EXPECT_EQ (e.faceplate.getBounds(), Rect (50, 70, 900, 416));
    EXPECT_EQ (e.rowsHeight(), e.faceplate.preferredHeight());

    // Each guard block's menu clears its latch before the menu shows.
    auto& meters = processor().chain().meters();
    // Block and latch are held as references, so each case works on the live editor and on the
    // meters the audio chain writes to.
    struct Case
    {
        const char* label;
        GuardBlock& block;
        std::atomic<bool>& latch;
        const char* anItem; // one the block's own menu holds
    };
    const Case cases[] = { { "GATE", e.faceplate.gateBlock(), meters.gateHint, "LEARN" },
                           { "LIMIT", e.faceplate.limiterBlock(), meters.limiterActed, "SAFETY  -0.3" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // The latch is raised by hand, as no audio runs here, and `latchWhenShown` starts as true
        // so that a menu that never opens fails the check.
        c.latch.store (true);
        bool latchWhenShown = true;
        std::vector<qmtest::MenuEntry> items;
        ui::setListAnswerForTests ([&] (const juce::PopupMenu& menu, const juce::PopupMenu::Options&) {
            latchWhenShown = c.latch.load();
            items = qmtest::entriesOf (menu);
            return 0;
        });
        ASSERT_TRUE (c.block.onMenu != nullptr);
        c.block.onMenu ({ 200, 200 });
        qmtest::settleMenus();
        ui::setListAnswerForTests ({});
        EXPECT_FALSE (latchWhenShown);
        // The entry is one that tells the two menus apart, so a block wired to the wrong menu is
        // found out.
        EXPECT_TRUE (std::any_of (items.begin(), items.end(), [&] (const auto& i) { return i.text == c.anItem; }));
    }

    // The arrows step through the cabinet list the current choice is in, and back.
    auto& cabinet = e.faceplate.cabinetBlock();
    // The cabinet list is filled in the background and the index is negative until the current
    // choice is found in it; stepping makes sense only from then on.
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return cabinet.currentIndex() >= 0; }, 20000));
    const auto first = cabinet.currentIndex();
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    // A step is waited for until the index moves. Coming back with the left arrow has to end on
    // the very index it started from, whatever the direction of the list.
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return cabinet.currentIndex() != first; }, 20000));
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return cabinet.currentIndex() == first; }, 20000));
}

TEST_F (EditorOnAnAmp, TheAmpPanelTakesItsEqRowPlaceFromTheSettingsAndEscapeClosesItsTheater)
{
    // The place is read once while the editor is built and again in reloadViewSettings(); the two
    // halves of this test cover one path each.
    prefs::writeBool (product(), keys::eqRowOnTop, true);
    auto& e = open();
    auto& panel = e.faceplate.ampBlock();
    EXPECT_TRUE (panel.eqRowOnTop);
    prefs::writeBool (product(), keys::eqRowOnTop, false);
    e.reloadViewSettings();
    EXPECT_FALSE (panel.eqRowOnTop);

    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    // Escape is taken only while the theater is open, so the same key press gives false here and
    // true further down.
    EXPECT_FALSE (e.keyPressed (escape)) << "nothing open: the host keeps the key";
    panel.openTheater();
    ASSERT_NE (panel.theater, nullptr);
    EXPECT_TRUE (e.keyPressed (escape));
    EXPECT_EQ (panel.theater, nullptr);
    // Closing must also end the desktop's full-screen mode, not just delete the theater component.
    EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), nullptr);
    // A short run of the loop lets messages still queued be handled while the editor and its panel
    // exist.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
} // namespace
