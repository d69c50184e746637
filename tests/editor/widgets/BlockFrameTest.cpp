// The block frame: its geometry from the layout formulas, its power switch, dimming, shield
// and menus on a real VarnelAmp's parameters, and its picture.

#include "face/Theme.h"
#include "editor/widgets/BlockFrame.h"
#include "face/Text.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"

#include "support/ui/MenuHook.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"
#include "ProcessorParameters.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
using qmtest::leftButton;
using qmtest::rightButton;
using widgettest::parameterOf;
// A frame that reports what its layout operations were given.
struct Probe : BlockFrame
{
    // With the default of 0 there is no band between header and body, which is the plain frame's
    // layout.
    Probe (int extra = 0) : BlockFrame ("Comp", 1), extraHeight (extra) {}
    int extraHeight;
    // Both stay empty until the frame is laid out, which setSize brings about; after that they
    // hold the rectangles of the latest layout.
    juce::Rectangle<int> extraGiven, bodyGiven;
    int headerExtraHeight() const override { return extraHeight; }
    void layoutHeaderExtra (juce::Rectangle<int> r) override { extraGiven = r; }
    void layoutBody (juce::Rectangle<int> r) override { bodyGiven = r; }
};


// The value is in 0..1, not in the parameter's own units. Listeners are called before this
// returns, so a test can look at the frame on the very next line.
void setNormalised (juce::RangedAudioParameter& p, float v)
{
    p.setValueNotifyingHost (v);
}

// Finds the shield by its type among the direct children only, and gives nullptr when there is
// none, so callers assert on the result before using it.
BlockFrame::OffShield* shieldOf (BlockFrame& frame)
{
    for (auto* child : frame.getChildren())
        if (auto* shield = dynamic_cast<BlockFrame::OffShield*> (child))
            return shield;
    return nullptr;
}

// A JUCE component keeps its alpha in eight bits, so an alpha of 0.33 comes back as 84 / 255 =
// 0.3294. Comparing the byte is exact where comparing the float would need a tolerance.
int alphaByte (const juce::Component& c)
{
    return juce::roundToInt (c.getAlpha() * 255.0f);
}

using qmtest::MenuHook;

// Menus are answered asynchronously. Call this after a press and before reading the recorded menus
// or the effects of an answer, or the checks run too early.
void settle()
{
    qmtest::settleMenus();
}


TEST (BlockFrameLayout, RectanglesFollowTheHeaderAndSizes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    {
        Probe frame;
        frame.setSize (240, 140);
        // With a 22 px header, half of it is 11: the body starts at 11 + 12 = 23, is 140 - 11 - 1
        // - 22 = 106 high and, inside 12 px margins, 240 - 24 = 216 wide.
        EXPECT_EQ (frame.bodyArea(), juce::Rectangle<int> (12, 23, 216, 106));
        EXPECT_EQ (frame.bodyGiven, frame.bodyArea());
        EXPECT_EQ (frame.switchRect(), juce::Rectangle<int> (180, 1, 42, 22));
    }

    struct Case
    {
        int w, h;
        float titleHeight;
        int headerHeight, switchWidth;
        bool title, sw;
    };
    // The first four cases run through title and switch shown or hidden at one size. Then come a
    // title taller than its header with an odd switch width, a low header, and a frame too small
    // for its contents, where the widths and heights have to stop at 0.
    for (const auto& c : { Case { 240, 140, 14.0f, 22, 42, true, true }, Case { 240, 140, 14.0f, 22, 42, false, true },
                           Case { 240, 140, 14.0f, 22, 42, true, false }, Case { 240, 140, 14.0f, 22, 42, false, false },
                           Case { 300, 90, 20.0f, 22, 43, true, true }, Case { 120, 30, 11.0f, 18, 36, true, true },
                           Case { 40, 20, 14.0f, 22, 42, true, true } })
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h) + (c.title ? " title" : "") + (c.sw ? " switch" : ""));
        Probe frame;
        // The sizes are set before setSize, so the layout it triggers already works with them.
        frame.titleHeight = c.titleHeight;
        frame.headerHeight = c.headerHeight;
        frame.switchWidth = c.switchWidth;
        frame.showTitle = c.title;
        frame.switchShown = c.sw;
        frame.setSize (c.w, c.h);

        // The title is drawn in capitals, so "Comp" is measured as "COMP", with its tracking,
        // rounded to whole pixels and given one more. Measuring here keeps the test free of a
        // width that depends on the font.
        const int measured = juce::roundToInt (face::trackedTextWidth ("COMP", ui::font (c.titleHeight), 0.15f)) + 1;
        // The band leaves 6 px beyond the letters even if the header is lower. A 20 px title in a
        // 22 px header gives max (22, 26) = 26, centred on y 12, so the band starts at y -1, above
        // the frame.
        const int th = std::max (c.headerHeight, (int) c.titleHeight + 6);
        const juce::Rectangle<int> title (18, c.headerHeight / 2 + 1 - th / 2, measured, th);
        EXPECT_EQ (frame.titleRect(), title);
        // titleRect() answers the same whether or not the title is shown; titleArea() is empty
        // when it is hidden.
        EXPECT_EQ (frame.titleArea(), c.title ? title : juce::Rectangle<int>());

        const int left = c.title ? title.getRight() : 18;
        // Halving and doubling drops an odd pixel: a 43 px switch counts as 42. In the 300 px
        // frame it starts at 300 - 42 - 18 = 240 and reaches one pixel into the right margin.
        const int right = c.w - 18 - (c.sw ? 2 * (c.switchWidth / 2) : 0);
        // The slot stays 9 px clear of its neighbours on either side. Without title and switch in
        // 240 px, left is 18 and right 222, so it is 186 wide and starts at 120 - 93 = 27.
        const int w = std::max (0, right - left - 18);
        EXPECT_EQ (frame.headerSlot(), juce::Rectangle<int> ((left + right) / 2 - w / 2, 1, w, c.headerHeight));

        const int hh2 = c.headerHeight / 2;
        const int inner = std::max (0, c.h - hh2 - 1);
        // Both sizes are clamped separately. The 40 x 20 frame has 20 - 11 - 1 = 8 px inside, less
        // than the 22 px of padding, so its body is 16 wide and 0 high.
        EXPECT_EQ (frame.bodyArea(), juce::Rectangle<int> (12, hh2 + 12, std::max (0, c.w - 24), std::max (0, inner - 22)));
        EXPECT_EQ (frame.switchRect(), juce::Rectangle<int> (c.w - 2 * (c.switchWidth / 2) - 18, 1, c.switchWidth, c.headerHeight));
    }

    // A header extra of height e pushes the body down; its bottom stays 11 px above the frame's.
    for (int e : { 10, 24, 40 })
    {
        SCOPED_TRACE (e);
        Probe frame (e);
        frame.setSize (240, 180);
        EXPECT_EQ (frame.extraGiven, juce::Rectangle<int> (12, 23, 216, e));
        // For e = 10 the extra ends at 23 + 10 = 33 and the body starts at 45, so 12 px stay free
        // between them. The body gives up height for this and its bottom does not move.
        EXPECT_EQ (frame.bodyGiven.getY(), 11 + 24 + e);
        EXPECT_EQ (frame.bodyGiven.getBottom(), 180 - 11);
        EXPECT_EQ (frame.bodyGiven.getX(), 12);
        EXPECT_EQ (frame.bodyGiven.getWidth(), 216);
    }
}

TEST (BlockFramePower, FollowsTheParameterDimsAndShields)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor (products::varnel());
    auto& comp = parameterOf (processor, "comp_on");
    // Switched off before the frame exists, so attachPower has to take over the present state by
    // itself rather than wait for a change.
    setNormalised (comp, 0.0f);

    BlockFrame frame ("Comp", 1);
    // Declared after the frame and so destroyed before it; a JUCE component leaves its parent as
    // it is destroyed, and the frame is not left with a dead child.
    juce::Component knob, label;
    frame.addAndMakeVisible (knob);
    frame.addAndMakeVisible (label);
    frame.setSize (240, 140);
    frame.attachPower (comp);

    auto* shield = shieldOf (frame);
    ASSERT_NE (shield, nullptr);
    EXPECT_FALSE (frame.isOn());
    EXPECT_EQ (alphaByte (knob), 84);
    EXPECT_EQ (alphaByte (label), 84);
    EXPECT_TRUE (shield->isVisible());
    // The last child is the frontmost one in JUCE, so from here the shield gets the presses meant
    // for the knob and the label.
    EXPECT_EQ (frame.getChildComponent (frame.getNumChildComponents() - 1), shield);

    // A child added while off goes behind the shield and is dimmed too.
    juce::Component later;
    frame.addAndMakeVisible (later);
    EXPECT_EQ (frame.getChildComponent (frame.getNumChildComponents() - 1), shield);
    EXPECT_EQ (alphaByte (later), 84);

    // Created after attachPower, so it hears only what the presses below cause.
    qmtest::ParameterRecorder heard (comp);
    // Presses anywhere but the switch reach the frame through the shield and change nothing.
    for (auto at : { juce::Point<float> (120.0f, 80.0f), juce::Point<float> (179.0f, 5.0f), juce::Point<float> (222.0f, 5.0f),
                     juce::Point<float> (200.0f, 0.0f), juce::Point<float> (200.0f, 23.0f) })
        shield->mouseDown (qmtest::mouseAt (*shield, at, leftButton));
    // The switch covers x 180 to 222 and y 1 to 23 with the right and bottom edges excluded, so
    // 222 and 23 miss it just as 179 and 0 do.
    EXPECT_TRUE (heard.events.empty());
    EXPECT_FALSE (frame.isOn());

    shield->mouseDown (qmtest::mouseAt (*shield, { 181.0f, 5.0f }, leftButton));
    // One complete gesture, with exactly one value between begin and end, is what lets a host
    // record the press as a single edit.
    EXPECT_EQ (heard.events, (std::vector<juce::String> { "begin", "value 1.0000", "end" }));
    EXPECT_TRUE (frame.isOn());
    EXPECT_FALSE (shield->isVisible());
    for (auto* c : { &knob, &label, &later })
        EXPECT_EQ (alphaByte (*c), 255);

    // The host switching it off again is followed at once.
    setNormalised (comp, 0.0f);
    EXPECT_FALSE (frame.isOn());
    EXPECT_EQ (alphaByte (knob), 84);
}

TEST (BlockFramePower, SetPowerWithoutParameterTellsItsCallback)
{
    juce::ScopedJuceInitialiser_GUI gui;
    BlockFrame frame ("Amp", 0);
    frame.setSize (240, 140);
    std::vector<bool> told;
    frame.onPowerChanged = [&] (bool on) { told.push_back (on); };
    // A new frame is on, so asking for on changes nothing, and nothing is told even though
    // notification is requested.
    frame.setPower (true, true);
    EXPECT_TRUE (told.empty()) << "unchanged state does nothing";
    frame.setPower (false, false);
    EXPECT_TRUE (told.empty()) << "no notification asked";
    // Two reports are expected in all: on from this call, then off from the press on the switch.
    // The silent change before it must not appear.
    frame.setPower (true, true);
    frame.mouseDown (qmtest::mouseAt (frame, { 190.0f, 10.0f }, leftButton));
    EXPECT_EQ (told, (std::vector<bool> { true, false }));

    // Without a switch, presses on its place do nothing.
    frame.switchShown = false;
    frame.mouseDown (qmtest::mouseAt (frame, { 190.0f, 10.0f }, leftButton));
    // The earlier press left the frame off; a press that still counted would have turned it on.
    EXPECT_FALSE (frame.isOn());
}

// Dimming is applied per component and multiplies down the tree, so a target must not be dimmed
// again inside a holder that is already dim.
TEST (BlockFramePower, IdleTargetsDimByWhereTheySit)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor (products::varnel());
    auto& comp = parameterOf (processor, "comp_on");
    auto& amount = parameterOf (processor, "drive_gain");

    struct Case
    {
        bool nested, on, idle;
        int alpha;
    };
    // A direct child is dimmed when idle, when the block is off, or both, and in each case only
    // once. A nested target goes back to 255 while the block is off, since its holder already has
    // 84; dimming both would leave about 84 * 84 / 255 = 28.
    for (const auto& c : { Case { false, true, false, 255 }, Case { false, true, true, 84 }, Case { false, false, false, 84 },
                           Case { false, false, true, 84 }, Case { true, true, false, 255 }, Case { true, true, true, 84 },
                           Case { true, false, false, 255 }, Case { true, false, true, 255 } })
    {
        SCOPED_TRACE (juce::String (c.nested ? "nested" : "direct") + (c.on ? " on" : " off") + (c.idle ? " idle" : ""));
        // Both parameters get their state before the frame is made, so the first check covers what
        // attachPower and dimWhenIdle find at the moment of the call.
        setNormalised (comp, c.on ? 1.0f : 0.0f);
        setNormalised (amount, c.idle ? 0.0f : 0.5f);
        BlockFrame frame ("Comp", 1);
        juce::Component holder, target;
        frame.addAndMakeVisible (holder);
        (c.nested ? static_cast<juce::Component&> (holder) : frame).addAndMakeVisible (target);
        frame.attachPower (comp);
        frame.dimWhenIdle (target, amount);
        EXPECT_EQ (alphaByte (target), c.alpha);
        // The state flips back and forth through the parameters.
        setNormalised (amount, c.idle ? 0.5f : 0.0f);
        // Back to the case's own amount. An amount of 0 is what makes the target idle, so the pair
        // of writes crosses that border once each way.
        setNormalised (amount, c.idle ? 0.0f : 0.5f);
        EXPECT_EQ (alphaByte (target), c.alpha);
    }

    // A target deleted before the frame is skipped.
    setNormalised (comp, 1.0f);
    BlockFrame frame ("Comp", 1);
    // Held by pointer so that it can be deleted while the frame still lists it for dimming.
    auto target = std::make_unique<juce::Component>();
    frame.addAndMakeVisible (*target);
    frame.dimWhenIdle (*target, amount);
    target.reset();
    // From here on each step can make the frame go over its dimmed targets: the amount changes,
    // the power is attached while off, and applyDim is called outright. None of them may touch the
    // deleted one.
    setNormalised (amount, 0.0f);
    setNormalised (comp, 0.0f);
    frame.attachPower (comp);
    frame.applyDim();
    EXPECT_FALSE (frame.isOn());
}

TEST (BlockFrameMenus, RightClickOpensThePowerMenuOrTheBlocksOwn)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor (products::varnel());
    auto& comp = parameterOf (processor, "comp_on");
    setNormalised (comp, 1.0f);
    BlockFrame frame ("Comp", 1);
    frame.setSize (240, 140);
    frame.attachPower (comp);
    qmtest::ParameterRecorder heard (comp);

    {
        // The hook takes the place of the popup: it records the entries of each menu asked for and
        // answers with the given id, here the ON item's.
        MenuHook hook (onfirst::onItemId);
        int calls = 0;
        // A handler of the block's own replaces the power menu entirely. Setting an empty function
        // further down brings the power menu back.
        frame.setRightClick ([&] { ++calls; });
        frame.mouseDown (qmtest::mouseAt (frame, { 60.0f, 60.0f }, rightButton));
        settle();
        EXPECT_EQ (calls, 1);
        EXPECT_TRUE (hook.menus.empty());
        EXPECT_TRUE (heard.events.empty());
        frame.setRightClick ({});
    }

    MenuHook hook (onfirst::onItemId);
    frame.mouseDown (qmtest::mouseAt (frame, { 60.0f, 60.0f }, rightButton));
    settle();
    ASSERT_EQ (hook.menus.size(), 1u);
    const auto& items = hook.menus[0];
    // The count is asserted first because the entries are indexed below: the ON item, a separator,
    // and the title in capitals as a header.
    ASSERT_EQ (items.size(), 3u);
    // Written out as a number, so changing onfirst::onItemId alone makes this line fail.
    EXPECT_EQ (items[0].id, 0x3f000001);
    EXPECT_EQ (items[0].text, "ON");
    // The entries were recorded when the menu opened, before the answer was carried out, so the
    // tick shows the old state although the parameter is off by now.
    EXPECT_TRUE (items[0].ticked);
    EXPECT_TRUE (items[1].separator);
    EXPECT_TRUE (items[2].header);
    EXPECT_EQ (items[2].text, "COMP");
    EXPECT_EQ (heard.events, (std::vector<juce::String> { "begin", "value 0.0000", "end" }));
    EXPECT_FALSE (frame.isOn());

    // Off now: the item is unticked and turns it back on.
    heard.clear();
    frame.mouseDown (qmtest::mouseAt (frame, { 60.0f, 60.0f }, rightButton));
    settle();
    // The same hook is still in place, so its list grows: the second menu is at index 1, and the
    // last check of this test expects the count to stay at 2.
    ASSERT_EQ (hook.menus.size(), 2u);
    EXPECT_FALSE (hook.menus[1][0].ticked);
    EXPECT_EQ (heard.events, (std::vector<juce::String> { "begin", "value 1.0000", "end" }));

    // Without a switch there is no power menu.
    frame.switchShown = false;
    frame.mouseDown (qmtest::mouseAt (frame, { 60.0f, 60.0f }, rightButton));
    settle();
    EXPECT_EQ (hook.menus.size(), 2u);
}

// With no parameter to switch, the menu has a header followed by an item with id 1, and no ON item
// from onfirst. The tick shows that the frame started on, and the answer turns it off.
TEST (BlockFrameMenus, FrameWithoutParameterOffersItsOwnItem)
{
    juce::ScopedJuceInitialiser_GUI gui;
    BlockFrame frame ("Amp", 0);
    frame.setSize (240, 140);
    MenuHook hook (1);
    frame.mouseDown (qmtest::mouseAt (frame, { 60.0f, 60.0f }, rightButton));
    settle();
    ASSERT_EQ (hook.menus.size(), 1u);
    ASSERT_EQ (hook.menus[0].size(), 2u);
    EXPECT_TRUE (hook.menus[0][0].header);
    EXPECT_EQ (hook.menus[0][1].id, 1);
    EXPECT_TRUE (hook.menus[0][1].ticked);
    EXPECT_FALSE (frame.isOn());
}

TEST (BlockFrameMenus, ShowOutsideAnOwnerKeepsTheMenu)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::PopupMenu menu;
    menu.addSectionHeader ("RATE");
    menu.addItem (5, "Slow", true, true);
    menu.addSeparator();
    menu.addItem (6, "Fast");
    // Taken before any showing, as the reference that each recorded menu is compared with entry by
    // entry.
    const auto given = qmtest::entriesOf (menu);

    juce::Component loose;
    BlockFrame unpowered ("Amp", 0);
    juce::Component inside;
    unpowered.addAndMakeVisible (inside);
    // Three targets without a powered block around them: none at all, a component outside any
    // frame, and a child of a frame that has no parameter. For each the menu has to come through
    // with nothing added.
    for (auto* target : { (juce::Component*) nullptr, &loose, &inside })
    {
        MenuHook hook (6);
        std::vector<int> answers;
        onfirst::show (menu, target, {}, [&] (int id) { answers.push_back (id); });
        settle();
        ASSERT_EQ (hook.menus.size(), 1u);
        ASSERT_EQ (hook.menus[0].size(), given.size());
        for (size_t i = 0; i < given.size(); ++i)
        {
            EXPECT_EQ (hook.menus[0][i].id, given[i].id);
            EXPECT_EQ (hook.menus[0][i].text, given[i].text);
            EXPECT_EQ (hook.menus[0][i].ticked, given[i].ticked);
            EXPECT_EQ (hook.menus[0][i].separator, given[i].separator);
        }
        // Comparing the whole list also shows that the callback ran exactly once.
        EXPECT_EQ (answers, std::vector<int> { 6 });
    }

    // Inside a powered block the block's own answers still reach the callback, dismissal too.
    AmpProcessor processor (products::varnel());
    BlockFrame frame ("Comp", 1);
    frame.attachPower (parameterOf (processor, "comp_on"));
    // A JUCE component has one parent, so adding it here takes it out of the unpowered frame, and
    // its owner is now the powered one.
    frame.addAndMakeVisible (inside);
    // JUCE reports a menu dismissed without a choice as 0, and that has to reach the callback like
    // any other answer.
    for (int answer : { 6, 0 })
    {
        MenuHook hook (answer);
        std::vector<int> answers;
        onfirst::show (menu, &inside, {}, [&] (int id) { answers.push_back (id); });
        settle();
        ASSERT_EQ (hook.menus.size(), 1u);
        // The ON item and a separator are put in front, which moves the menu's own entries down by
        // two: "Slow", at index 1 after its header, is found at index 3.
        EXPECT_EQ (hook.menus[0].size(), given.size() + 2);
        EXPECT_EQ (hook.menus[0][0].id, onfirst::onItemId);
        EXPECT_EQ (hook.menus[0][3].text, "Slow");
        EXPECT_EQ (answers, std::vector<int> { answer });
    }
}

// An answer that comes after the frame went does nothing, with or without a parameter.
TEST (BlockFrameMenus, AnswerAfterTheFrameIsGoneIsDropped)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor (products::varnel());
    auto& comp = parameterOf (processor, "comp_on");
    setNormalised (comp, 1.0f);
    for (bool withParameter : { true, false })
    {
        SCOPED_TRACE (withParameter ? "parameter" : "own item");
        // The answer has to be the id that would switch the power in that kind of menu; with
        // another id, silence afterwards would prove nothing.
        MenuHook hook (withParameter ? onfirst::onItemId : 1);
        int told = 0;
        auto frame = std::make_unique<BlockFrame> ("Comp", 1);
        frame->setSize (240, 140);
        if (withParameter)
            frame->attachPower (comp);
        frame->onPowerChanged = [&told] (bool) { ++told; };
        qmtest::ParameterRecorder heard (comp);
        frame->mouseDown (qmtest::mouseAt (*frame, { 60.0f, 60.0f }, rightButton));
        // The order matters: the press has asked for the menu, the frame is deleted, and only then
        // does settle() let the answer arrive.
        frame.reset();
        settle();
        EXPECT_EQ (hook.menus.size(), 1u);
        EXPECT_TRUE (heard.events.empty());
        EXPECT_EQ (told, 0);
    }
}

// A real menu on a private display, its frame deleted while it is open.
TEST (BlockFrameMenus, FrameDeletedWithItsMenuOpen)
{
    // Declared before the JUCE initialiser, so the display is there when JUCE starts and goes only
    // after JUCE has shut down.
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    juce::ScopedJuceInitialiser_GUI gui;
    auto* mm = juce::MessageManager::getInstance();
    AmpProcessor processor (products::varnel());
    auto& comp = parameterOf (processor, "comp_on");
    setNormalised (comp, 1.0f);

    juce::Component window;
    window.setBounds (100, 100, 300, 200);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    // Menus close at once while no window of the program has the focus.
    window.toFront (true);
    mm->runDispatchLoopUntil (200);
    // Each open menu is a desktop component of its own; the one subtracted is the window.
    const auto menusOpen = [] { return juce::Desktop::getInstance().getNumComponents() - 1; };

    for (bool withParameter : { true, false })
    {
        SCOPED_TRACE (withParameter ? "parameter" : "own item");
        auto frame = std::make_unique<BlockFrame> ("Comp", 1);
        window.addAndMakeVisible (*frame);
        frame->setBounds (10, 10, 240, 140);
        if (withParameter)
            frame->attachPower (comp);
        int told = 0;
        frame->onPowerChanged = [&told] (bool) { ++told; };
        qmtest::ParameterRecorder heard (comp);
        frame->mouseDown (qmtest::mouseAt (*frame, { 60.0f, 60.0f }, rightButton));
        mm->runDispatchLoopUntil (200);
        // Without a menu really open, deleting the frame would test nothing, so the test ends here
        // if it is missing.
        ASSERT_EQ (menusOpen(), 1);
        frame.reset();
        // Lets whatever is already queued run with the frame gone, before the menu is dismissed
        // and gives its own answer.
        mm->runDispatchLoopUntil (100);
        juce::PopupMenu::dismissAllActiveMenus();
        // Menus close asynchronously, so the loop is run in steps of 50 ms until they are gone,
        // for at most 20 * 50 = 1000 ms.
        for (int i = 0; i < 20 && menusOpen() > 0; ++i)
            mm->runDispatchLoopUntil (50);
        EXPECT_EQ (menusOpen(), 0);
        EXPECT_TRUE (heard.events.empty());
        EXPECT_EQ (told, 0);
    }
    window.removeFromDesktop();
}

// Right clicks on a control inside the block, pressed on screen.
class BlockFrameScreen : public qmtest::ScreenTest
{
};

TEST_F (BlockFrameScreen, ChildRightClicksReachTheBlockOnlyWhenCaught)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    window = std::make_unique<juce::Component>();
    window->setBounds (50, 50, 300, 200);
    auto frame = std::make_unique<BlockFrame> ("Delay", 1);
    // JUCE delivers a press to the component under the pointer and not to its parents, so this
    // control takes the click and the frame hears of it only by listening.
    struct Control : juce::Component
    {
        int presses = 0;
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
    } control;
    window->addAndMakeVisible (*frame);
    frame->setBounds (0, 0, 240, 140);
    frame->addAndMakeVisible (control);
    control.setBounds (40, 40, 60, 60);
    int reached = 0;
    frame->setRightClick ([&] { ++reached; });
    showWindow();
    // A fatal failure inside a helper returns from that helper only, so the test has to look for
    // it and stop itself.
    if (HasFatalFailure())
        return;

    const auto rightClickOn = [&] (juce::Component& c) {
        // The pointer is placed in screen coordinates, hence the conversion from the component's
        // own centre.
        movePointer (c.localPointToGlobal (c.getLocalBounds().getCentre()), 60);
        pressButton (3, true, 60);
        pressButton (3, false, 60);
    };
    rightClickOn (control);
    EXPECT_EQ (control.presses, 1);
    EXPECT_EQ (reached, 0) << "the control handles its own clicks";

    // Called twice on purpose: a second registration must not make one right click count double,
    // which the count of 1 below would reveal.
    frame->catchChildRightClicks();
    frame->catchChildRightClicks();
    rightClickOn (control);
    EXPECT_EQ (control.presses, 2);
    EXPECT_EQ (reached, 1);

    // On the frame itself, once.
    movePointer (frame->localPointToGlobal (juce::Point<int> (150, 100)), 60);
    // The control covers x and y from 40 to 99, so (150, 100) is on the bare frame. Listening to
    // the children as well must not report the frame's own press a second time.
    pressButton (3, true, 60);
    pressButton (3, false, 60);
    EXPECT_EQ (reached, 2);
    // The window belongs to the fixture and outlives this body, so the frame is taken out of it
    // before being deleted.
    window->removeChildComponent (frame.get());
    frame.reset();
}

// The frame over the editor's background, as the faceplate shows it.
juce::Image framePicture (int style, bool on, const juce::String& name)
{
    BlockFrame frame (style == 0 ? "Cabinet" : "Comp", style);
    frame.setSize (240, 140);
    // There is no parameter here, so the state is set directly and without notification.
    frame.setPower (on, false);
    return qmtest::snapshot (frame, name);
}

TEST (BlockFramePaint, OutlineTitleSwitchAndDimming)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        int style;
        juce::uint32 accent;
        float alpha;
        juce::uint32 top;
    };
    for (const auto& c : { Case { 1, 0xff9778ff, 0.8f, 0xff181420 }, Case { 0, 0xffff8a3d, 0.85f, 0xff1b1620 } })
    {
        SCOPED_TRACE (c.style);
        const auto on = framePicture (c.style, true, c.style == 0 ? "amp-on" : "effect-on");
        const auto off = framePicture (c.style, false, c.style == 0 ? "amp-off" : "effect-off");
        const juce::Colour accent (c.accent), top (c.top);
        // The top edge (y 12..13.5) over a quarter of the body's top row.
        const auto edge = top.withMultipliedAlpha (0.25f).overlaidWith (accent.withMultipliedAlpha (c.alpha));
        // At x 150 the outline is bare: the title lies to the left and the switch starts at 180.
        EXPECT_TRUE (qmtest::colourNear (on, 150, 12, edge, 3));
        // Behind the title band, 6 px beyond the title's left end: erased to the body's top colour.
        EXPECT_TRUE (qmtest::colourNear (on, 14, 12, top, 3));
        // Switch knob: white at x 203.. when on, grey at x 182.. when off, never dimmed.
        EXPECT_TRUE (qmtest::colourNear (on, 211, 12, juce::Colours::white, 3));
        EXPECT_TRUE (qmtest::colourNear (off, 190, 12, juce::Colour (0xff8a8a96), 3));
        // Where the knob sits when on, the off picture shows the switch's track.
        EXPECT_TRUE (qmtest::colourNear (off, 211, 12, juce::Colour (0xff26262f), 3));
        // The body at a third while off.
        EXPECT_EQ (on.getPixelAt (120, 80).getAlpha(), 255);
        // The picture has a transparent ground, so dimming appears as a lower alpha and not as a
        // darker colour. The tolerance of 2 takes up rounding.
        EXPECT_NEAR (off.getPixelAt (120, 80).getAlpha(), 84, 2);
        const auto bodyOn = on.getPixelAt (120, 80);
        EXPECT_TRUE (qmtest::colourNear (off, 120, 80, bodyOn.withAlpha ((juce::uint8) 84), 3));
    }

    // A header gap erases the outline behind it; a custom accent takes the outline.
    BlockFrame frame ("Delay", 1);
    frame.setSize (240, 140);
    frame.headerGap = { 100, 1, 40, 22 };
    frame.setAccent (juce::Colour (0xff4fae6a));
    const auto gap = qmtest::snapshot (frame, "header-gap");
    // The gap covers x 100 to 139, so 120 shows the plain body colour, while 160, past the gap and
    // before the switch, still shows the outline.
    EXPECT_TRUE (qmtest::colourNear (gap, 120, 12, juce::Colour (0xff181420), 3));
    EXPECT_TRUE (qmtest::colourNear (gap, 160, 12, juce::Colour (0xff181420).withMultipliedAlpha (0.25f).overlaidWith (juce::Colour (0xff4fae6a).withMultipliedAlpha (0.8f)), 3));
}

TEST (BlockFramePaint, BothStylesOnAndOffMatchTheirGoldens)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Two by two frames of 240 x 140: effect above amp, on at the left and off at the right.
    juce::Image sheet (juce::Image::ARGB, 480, 280, true);
    {
        juce::Graphics g (sheet);
        // Filled first, so the dimmed frames blend with the editor's background as they do on the
        // faceplate.
        g.fillAll (ui::theme::backdrop);
        g.drawImageAt (framePicture (1, true, "effect-on"), 0, 0);
        g.drawImageAt (framePicture (1, false, "effect-off"), 240, 0);
        g.drawImageAt (framePicture (0, true, "amp-on"), 0, 140);
        g.drawImageAt (framePicture (0, false, "amp-off"), 240, 140);
    }
    // Saved before the comparison, so the picture is there to look at when the golden does not
    // match.
    qmtest::saveShot (sheet, "frames");
    expectMatchesGolden (sheet, "editor/widgets", "block-frames");
}
// The body is kept as a picture under what repaints inside it; the fault such a picture
// brings is a frame still showing its old size or colours. After each change the frame
// equals a fresh one given the same changes.
TEST (BlockFramePaint, TheKeptBodyFollowsEachChangeOfSizeAndColours)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The last two entries write plain members, with no setter that could announce the change, so
    // the frame has to notice the new values itself when it paints.
    const struct
    {
        const char* what;
        std::function<void (BlockFrame&)> change;
    } changes[] = {
        { "accent", [] (BlockFrame& f) { f.setAccent (juce::Colour (0xff4fae6a)); } },
        { "size", [] (BlockFrame& f) { f.setSize (300, 180); } },
        { "outline strength", [] (BlockFrame& f) { f.outlineStrength = 0.4f; } },
        { "header height", [] (BlockFrame& f) { f.headerHeight = 30; } },
    };
    BlockFrame frame ("Delay", 1);
    frame.setSize (240, 140);
    qmtest::snapshot (frame, "kept-first");
    EXPECT_EQ (frame.bodyPaints(), 1);
    for (int i = 0; i < 4; ++i)
        qmtest::snapshot (frame, "kept-again");
    EXPECT_EQ (frame.bodyPaints(), 1) << "repaints of a still frame draw no body again";

    // The pointers lead into the array above, which outlives this list.
    std::vector<const std::function<void (BlockFrame&)>*> applied;
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        const int before = frame.bodyPaints();
        c.change (frame);
        applied.push_back (&c.change);
        const auto kept = qmtest::snapshot (frame, "kept-changed");
        // Exactly one more body: none would mean an outdated picture, several would mean the
        // picture is not being kept.
        EXPECT_EQ (frame.bodyPaints(), before + 1);
        BlockFrame fresh ("Delay", 1);
        fresh.setSize (240, 140);
        // The changes pile up on the one frame, so the fresh frame gets all of them so far in the
        // same order: by the third round that is accent, size and outline strength.
        for (const auto* change : applied)
            (*change) (fresh);
        EXPECT_TRUE (qmtest::sameWithin (kept, qmtest::snapshot (fresh, "kept-fresh"), { 2, 0.0 }));
    }
}
} // namespace
