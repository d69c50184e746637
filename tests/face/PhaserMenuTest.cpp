// The phaser's menu and the place section, on the amps that have (CorvaneAmp) and lack
// (VarnelAmp) a phaser; the free rate row dragged with the pointer in a menu on screen.
// They live beside the block menus because they need real products.

#include "face/PhaserMenu.h"
#include "face/Text.h"
#include "products/Products.h"

#include "support/ui/MenuWalk.h"
#include "support/Fixtures.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/ScreenTest.h"

#include <gtest/gtest.h>

namespace
{
struct Amp
{
    explicit Amp (const Product& product) : processor (product) {}

    // ASSERT macros need a function that returns void, so the check here is an EXPECT; the id must
    // be one that the amp's product has.
    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor.parameters().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Members are built from top to bottom and destroyed in reverse, so JUCE is up and the home is
    // in place before the processor exists, and both outlive it. Keep the processor last.
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    AmpProcessor processor;
};

// One expected row of a menu. The text "-" stands for a separator, whose two flags are then not
// compared.
struct Entry
{
    const char* text;
    bool ticked, enabled;
};

void expectEntries (const std::vector<qmtest::WalkedItem>& items, const std::vector<Entry>& expected)
{
    // The sizes must agree before the loop, which indexes both lists by the same position. The
    // ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ (items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE (expected[i].text);
        if (juce::String (expected[i].text) == "-")
        {
            EXPECT_TRUE (items[i].separator);
            continue;
        }
        EXPECT_EQ (items[i].text, expected[i].text);
        EXPECT_EQ (items[i].ticked, expected[i].ticked);
        EXPECT_EQ (items[i].enabled, expected[i].enabled);
        EXPECT_EQ (items[i].id, -1) << "items carry their own action";
    }
}

/** The item's own action, found by submenu and text. */
std::function<void()> actionOf (const juce::PopupMenu& menu, const juce::String& path, const juce::String& text)
{
    // The search does not stop at a match, so the last match in walking order wins. An absent row
    // and a row without an action both give an empty function, which callers test as a bool.
    std::function<void()> found;
    std::function<void (const juce::PopupMenu&, const juce::String&)> look = [&] (const juce::PopupMenu& m, const juce::String& at) {
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        {
            const auto& item = it.getItem();
            if (at == path && item.text == text)
                found = item.action;
            // The top level has the empty path, a submenu of it has its bare text, and deeper ones
            // are joined with " / ": a menu B inside A is searched as "A / B".
            if (item.subMenu != nullptr)
                look (*item.subMenu, at.isEmpty() ? item.text : at + " / " + item.text);
        }
    };
    look (menu, {});
    return found;
}

TEST (PhaserMenu, RateListsSpeedsCustomAndFree)
{
    Amp amp (products::corvane());
    // A null ticked means that no speed is ticked; a null custom means that no custom row is
    // expected.
    struct Case
    {
        float rate;
        const char* ticked;
        const char* custom;
    };
    // The two values near 3 bound what counts as a match: 2.997 still ticks FAST, while 3.01 gets
    // a custom row although its text also rounds to "3 Hz". The match therefore goes by value, not
    // by the shown text.
    for (const auto& c : { Case { 0.8f, nullptr, "0.8 Hz (custom)" }, Case { 3.0f, "FAST, 3 Hz", nullptr },
                           Case { 2.997f, "FAST, 3 Hz", nullptr }, Case { 3.01f, nullptr, "3 Hz (custom)" },
                           Case { 0.2f, "SLOW, 0.2 Hz", nullptr } })
    {
        SCOPED_TRACE (c.rate);
        setPlainValue (amp.parameter ("phaser_rate"), c.rate);
        // The ticks reflect the rate at the time of the add call, so the menu is built anew after
        // each change.
        juce::PopupMenu menu;
        phasermenu::add (menu, amp.processor.parameters());
        std::vector<Entry> expected;
        for (const char* speed : { "SLOW, 0.2 Hz", "GENTLE, 0.5 Hz", "MEDIUM, 1 Hz", "FAST, 3 Hz", "WARP, 6 Hz" })
            expected.push_back ({ speed, c.ticked != nullptr && juce::String (speed) == c.ticked, true });
        // The custom row follows the speeds and comes before the separator; it is ticked but
        // disabled, since it shows the present value and offers no choice.
        if (c.custom != nullptr)
            expected.push_back ({ c.custom, true, false });
        expected.push_back ({ "-", false, false });
        expected.push_back ({ "FREE", false, true });
        expectEntries (qmtest::itemsAt (menu, "RATE"), expected);
    }
}

TEST (PhaserMenu, SubmenusStepsAndChoices)
{
    Amp amp (products::corvane());
    // 0.6 falls between the steps 50 % and 70 % and so brings a custom row, while 0.3 is itself a
    // step and gets the tick. Stages and place keep their defaults, the first choice of each.
    setPlainValue (amp.parameter ("phaser_depth"), 0.6f);
    setPlainValue (amp.parameter ("phaser_feedback"), 0.3f);
    juce::PopupMenu menu;
    phasermenu::add (menu, amp.processor.parameters());

    std::vector<juce::String> top;
    for (auto& item : qmtest::itemsAt (menu, {}))
        top.push_back (item.text);
    EXPECT_EQ (top, (std::vector<juce::String> { "RATE", "DEPTH", "FEEDBACK", "STAGES", "PLACE" }));

    expectEntries (qmtest::itemsAt (menu, "DEPTH"), { { "25 %", false, true }, { "50 %", false, true }, { "60 % (custom)", true, false }, { "70 %", false, true }, { "85 %", false, true }, { "100 %", false, true } });
    expectEntries (qmtest::itemsAt (menu, "FEEDBACK"), { { "0 %", false, true }, { "10 %", false, true }, { "20 %", false, true }, { "30 %", true, true }, { "40 %", false, true }, { "50 %", false, true } });
    expectEntries (qmtest::itemsAt (menu, "STAGES"), { { "4 STAGES", true, true }, { "6 STAGES", false, true } });
    expectEntries (qmtest::itemsAt (menu, "PLACE"), { { "PRE, before the cabinet", true, true }, { "POST, after the cabinet", false, true } });

    // Each pick sets its own parameter in one gesture.
    struct Pick
    {
        // The path and text find the row, the id names the parameter it must set, and plain is the
        // value expected afterwards. For the two choice parameters that value is an index, so the
        // second row gives 1.
        const char* path;
        const char* text;
        const char* id;
        float plain;
    };
    // All picks run from the one menu built above, so an action has to work after earlier picks
    // have changed other parameters.
    for (const auto& pick : { Pick { "RATE", "WARP, 6 Hz", "phaser_rate", 6.0f }, Pick { "DEPTH", "85 %", "phaser_depth", 0.85f },
                              Pick { "FEEDBACK", "0 %", "phaser_feedback", 0.0f }, Pick { "STAGES", "6 STAGES", "phaser_stages", 1.0f },
                              Pick { "PLACE", "POST, after the cabinet", "phaser_place", 1.0f } })
    {
        SCOPED_TRACE (pick.text);
        auto action = actionOf (menu, pick.path, pick.text);
        ASSERT_TRUE (action);
        // A new recorder for each pick, attached just before the action, keeps the counts at one
        // begin and one end instead of adding up over the loop.
        auto heard = qmtest::recordAll (amp.processor);
        action();
        EXPECT_NEAR (plainValue (amp.parameter (pick.id)), pick.plain, 1e-4);
        EXPECT_EQ (heard->begins, 1);
        EXPECT_EQ (heard->ends, 1);
        // The recorder listens to the whole processor, so the id at the front of the first event
        // shows which parameter the gesture opened on.
        EXPECT_TRUE (heard->events.front().startsWith (pick.id));
    }
    // A row that is not found would give an empty function too; that this row exists is shown by
    // the DEPTH list above.
    EXPECT_FALSE (actionOf (menu, "DEPTH", "60 % (custom)")) << "the custom entry does nothing";
}

TEST (PhaserMenu, StepsPlaceTheCustomEntryInOrder)
{
    Amp amp (products::corvane());
    constexpr float steps[] = { 0.25f, 0.5f, 0.7f, 0.85f, 1.0f };
    struct Case
    {
        float value;
        std::vector<juce::String> texts;
    };
    // The depth reaches 1 at most, so the value above every step comes from a wider parameter.
    auto& depth = amp.parameter ("phaser_depth");
    // The three cases are a value between two steps, a value on a step and a value below them all.
    // On a step the list keeps its five rows; otherwise it grows to six, with the custom row at
    // its place by size.
    for (const auto& c : { Case { 0.6f, { "25 %", "50 %", "60 % (custom)", "70 %", "85 %", "100 %" } },
                           Case { 0.7f, { "25 %", "50 %", "70 %", "85 %", "100 %" } },
                           Case { 0.1f, { "10 % (custom)", "25 %", "50 %", "70 %", "85 %", "100 %" } } })
    {
        SCOPED_TRACE (c.value);
        setPlainValue (depth, c.value);
        juce::PopupMenu menu;
        phasermenu::addSteps (menu, depth, steps, face::percentText);
        std::vector<juce::String> texts;
        for (auto& item : qmtest::walk (menu))
            texts.push_back (item.text);
        EXPECT_EQ (texts, c.texts);
    }
    auto& rate = amp.parameter ("phaser_rate");
    // 1.2 lies above the last step, 1.0, so the custom row has to close the list. The text
    // function formats the plain value whatever the parameter means, hence "120 %" for a rate.
    setPlainValue (rate, 1.2f);
    juce::PopupMenu above;
    phasermenu::addSteps (above, rate, steps, face::percentText);
    const auto items = qmtest::walk (above);
    // Five steps and the custom row. The ASSERT also protects the calls of back() below from an
    // empty list.
    ASSERT_EQ (items.size(), 6u);
    EXPECT_EQ (items.back().text, "120 % (custom)");
    EXPECT_FALSE (items.back().enabled);
}

TEST (PhaserMenu, PlaceSection)
{
    Amp amp (products::corvane());
    auto& place = amp.parameter ("delay_place");
    juce::PopupMenu menu;
    phasermenu::addPlace (menu, place);
    const auto items = qmtest::walk (menu);
    ASSERT_EQ (items.size(), 3u);
    EXPECT_TRUE (items[0].header);
    EXPECT_EQ (items[0].text, "PLACE");
    // Unlike the phaser's own rows, these carry ids: the menu's result goes back through
    // applyPlace, where 9001 selects the first choice and 9002 the second.
    EXPECT_EQ (items[1].id, 9001);
    EXPECT_TRUE (items[1].ticked);
    EXPECT_EQ (items[2].id, 9002);
    EXPECT_FALSE (items[2].ticked);

    qmtest::ParameterRecorder heard (place);
    // A result outside the section returns false and opens no gesture, so a caller can tell that
    // the result was not for the place. 0 is what a JUCE menu gives when it is dismissed without a
    // pick.
    EXPECT_FALSE (phasermenu::applyPlace (5, place));
    EXPECT_FALSE (phasermenu::applyPlace (0, place));
    EXPECT_TRUE (heard.events.empty());
    EXPECT_TRUE (phasermenu::applyPlace (9002, place));
    // The recorded value is normalised: index 1 of two choices is 1 / (2 - 1) = 1.
    EXPECT_EQ (heard.events, (std::vector<juce::String> { "begin", "value 1.0000", "end" }));
    EXPECT_EQ (place.getCurrentValueAsText(), "POST");
    // The first menu keeps the ticks it was built with, so the new choice is looked for in a
    // second one.
    juce::PopupMenu again;
    phasermenu::addPlace (again, place);
    EXPECT_TRUE (qmtest::walk (again)[2].ticked);
    EXPECT_TRUE (phasermenu::applyPlace (9001, place));
    EXPECT_EQ (place.getCurrentValueAsText(), "PRE");
}

TEST (PhaserMenu, NothingWithoutEveryPhaserParameter)
{
    Amp amp (products::varnel());
    juce::PopupMenu menu;
    phasermenu::add (menu, amp.processor.parameters());
    // Without the parameters the menu stays untouched: not even empty submenus are added.
    EXPECT_EQ (menu.getNumItems(), 0);
}

TEST (PhaserMenu, FreeRowGeometry)
{
    Amp amp (products::corvane());
    phasermenu::FreeValue row (amp.parameter ("phaser_rate"));
    int w = 0, h = 0;
    row.getIdealSize (w, h);
    EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (240, 30));
    // The slider is inset by 8 at the sides and 3 above and below: 240 - 16 = 224 and 30 - 6 = 24.
    // A row of 10 by 4 is smaller than its insets, and the size must stop at 0 instead of going
    // negative.
    for (const auto& [size, slider] : { std::pair { juce::Rectangle<int> (240, 30), juce::Rectangle<int> (8, 3, 224, 24) },
                                        std::pair { juce::Rectangle<int> (10, 4), juce::Rectangle<int> (8, 3, 0, 0) } })
    {
        row.setSize (size.getWidth(), size.getHeight());
        EXPECT_EQ (row.slider().getBounds(), slider);
    }
    EXPECT_EQ (row.slider().getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (row.slider().getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_TRUE (row.slider().isTextBoxEditable());
}

/** Finds the first component of type T on the desktop. */
template <typename T>
T* findOnDesktop()
{
    // Depth first, each component before its children, so an outer match wins over one nested in
    // it. Visibility is not checked, and the result is null when no desktop window holds a T.
    std::function<T*(juce::Component&)> look = [&] (juce::Component& c) -> T* {
        if (auto* t = dynamic_cast<T*> (&c))
            return t;
        for (auto* child : c.getChildren())
            if (auto* t = look (*child))
                return t;
        return nullptr;
    };
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* t = look (*desktop.getComponent (i)))
            return t;
    return nullptr;
}

// Adds nothing to its base, which supplies the window, the pumping and the pointer; it gives the
// test a suite name of its own.
class PhaserFreeRow : public qmtest::ScreenTest
{
};

TEST_F (PhaserFreeRow, DraggingKeepsTheMenuOpenInOneGesture)
{
    qmtest::ScopedHome home;
    AmpProcessor processor (products::corvane());
    auto& rate = *processor.parameters().getParameter ("phaser_rate");
    setPlainValue (rate, 0.5f);

    window = std::make_unique<juce::Component>();
    window->setBounds (100, 100, 400, 400);
    window->setWantsKeyboardFocus (true);
    showWindow();
    // A menu closes itself while none of the program's windows has the focus.
    window->grabKeyboardFocus();
    pump (100);
    juce::PopupMenu menu;
    phasermenu::add (menu, processor.parameters());
    juce::PopupMenu rateMenu;
    // The submenu is copied out and shown by itself, so the free row is on screen without first
    // hovering over RATE.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "RATE")
            rateMenu = *it.getItem().subMenu;
    int result = 0;
    // Inside the window, as the editors show their menus.
    rateMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (window.get()).withParentComponent (window.get()),
                            [&] (int r) { result = r; });
    pump (300);
    auto* row = findOnDesktop<phasermenu::FreeValue>();
    ASSERT_NE (row, nullptr) << "the menu is on screen";
    // The safe pointer turns null if the menu deletes its row, so after the drag the row is
    // reached through it and not through the raw pointer.
    juce::Component::SafePointer<juce::Component> watch (row);
    auto& slider = row->slider();
    // Screen coordinates, since the pointer moves over the screen. The drag covers 90 px from near
    // the left end, while the slider's text box is at the right.
    const auto track = slider.getScreenBounds();
    const juce::Point<int> from (track.getX() + 20, track.getCentreY());
    const juce::Point<int> to (track.getX() + 110, track.getCentreY());

    qmtest::ParameterRecorder heard (rate);
    const float before = plainValue (rate);
    movePointer (from, 100);
    pressButton (1, true, 100);
    // Six moves of 90 / 6 = 15 px each, the last landing exactly on the target. Several moves are
    // needed to see the rate change during the drag and not just at its end.
    for (int step = 1; step <= 6; ++step)
        movePointer (from + (to - from) * step / 6, 60);
    pressButton (1, false, 200);

    EXPECT_NE (watch.getComponent(), nullptr) << "the menu stays open";
    EXPECT_TRUE (watch != nullptr && watch->isShowing());
    // 0 is also the result of a dismissed menu, so this check alone would not prove that the menu
    // is open; the two before it do.
    EXPECT_EQ (result, 0) << "no result yet";
    EXPECT_GT (plainValue (rate), before + 0.2f);
    EXPECT_EQ (heard.begins, 1);
    EXPECT_EQ (heard.ends, 1);
    EXPECT_GT (heard.values.size(), 1u) << "the rate moves while dragging";
    // The menu's callback holds a reference to the local result, so the menu is closed and the
    // messages are pumped before the test's locals go away.
    juce::PopupMenu::dismissAllActiveMenus();
    pump (200);
}
} // namespace
