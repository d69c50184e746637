// The riff selector: its areas as numbers, its arrows and menu through the test hook, its
// hover and empty look, and a menu answered after the selector went.

#include "editor/widgets/Selector.h"
#include "face/Text.h"

#include "support/ui/MenuHook.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using qmtest::leftButton;

struct Fixture
{
    Selector selector;
    std::vector<int> told;
    Fixture (int width = 160)
    {
        selector.setSize (width, 20);
        selector.items = { "Blues shuffle", "Drop D chug", "Clean arpeggio", "Funk" };
        selector.onChange = [this] (int i) { told.push_back (i); };
    }
    void press (float x) { selector.mouseDown (qmtest::mouseAt (selector, { x, 10.0f }, leftButton)); }
};

TEST (Selector, Areas)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (auto [width, box] : { std::pair { 160, juce::Rectangle<int> (24, 0, 112, 20) }, { 60, { 24, 0, 12, 20 } }, { 48, { 24, 0, 0, 20 } }, { 30, { 24, 0, 0, 20 } }, { 10, { 10, 0, 0, 20 } } })
    {
        Fixture f (width);
        EXPECT_EQ (f.selector.boxArea(), box) << width;
        EXPECT_EQ (f.selector.leftArrow(), juce::Rectangle<int> (0, 0, std::min (width, 19), 20)) << width;
        EXPECT_EQ (f.selector.rightArrow().getRight(), width);
    }
    Fixture f;
    f.selector.arrows = false;
    EXPECT_EQ (f.selector.boxArea(), juce::Rectangle<int> (0, 0, 160, 20));
}

TEST (Selector, ArrowsStepAndStopAtTheEnds)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::MenuHook hook (0);
    Fixture f;
    // At the first item the left arrow does nothing; the 5 px gaps (19 … 23, 136 … 140) neither.
    for (float x : { 2.0f, 18.9f, 19.0f, 23.9f, 136.0f, 140.9f })
        f.press (x);
    EXPECT_TRUE (f.told.empty());
    for (int i = 0; i < 5; ++i)
        f.press (150.0f);
    EXPECT_EQ (f.told, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (f.selector.selected, 3);
    f.press (10.0f);
    EXPECT_EQ (f.told.back(), 2);
    qmtest::settleMenus();
    EXPECT_TRUE (hook.menus.empty());

    // select clamps and calls only for a change.
    f.told.clear();
    f.selector.select (99);
    f.selector.select (3, false);
    f.selector.select (-5);
    EXPECT_EQ (f.told, (std::vector<int> { 3, 0 }));

    // Empty: arrows and box change nothing and call nothing.
    f.selector.items.clear();
    f.told.clear();
    for (float x : { 5.0f, 80.0f, 150.0f })
        f.press (x);
    f.selector.select (1);
    qmtest::settleMenus();
    EXPECT_TRUE (f.told.empty());
    EXPECT_TRUE (hook.menus.empty());
}

TEST (Selector, MenuThroughTheHook)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Fixture f;
    f.selector.selected = 1;
    {
        qmtest::MenuHook hook (3);
        f.press (80.0f);
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u);
        const auto& items = hook.menus[0];
        ASSERT_EQ (items.size(), 4u);
        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ (items[i].id, (int) i + 1);
            EXPECT_EQ (items[i].text, f.selector.items[(int) i]); // as stored, not upper-cased
            EXPECT_EQ (items[i].ticked, i == 1);
        }
        EXPECT_EQ (f.told, std::vector<int> { 2 });
        EXPECT_EQ (f.selector.selected, 2);
    }
    // Dismissed, or answered with the shown item: nothing.
    for (int answer : { 0, 3 })
    {
        qmtest::MenuHook hook (answer);
        f.press (80.0f);
        qmtest::settleMenus();
        EXPECT_EQ (hook.menus.size(), 1u);
    }
    EXPECT_EQ (f.told.size(), 1u);
}

TEST (Selector, MenuAnsweredAfterTheSelectorWent)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::MenuHook hook (2);
    int told = 0;
    {
        auto selector = std::make_unique<Selector>();
        selector->setSize (160, 20);
        selector->items = { "A", "B", "C" };
        selector->onChange = [&] (int) { ++told; };
        selector->mouseDown (qmtest::mouseAt (*selector, { 80.0f, 10.0f }, leftButton));
    }
    qmtest::settleMenus();
    EXPECT_EQ (hook.menus.size(), 1u);
    EXPECT_EQ (told, 0);
}

TEST (Selector, HoverAndTheEmptyLook)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Fixture f;
    const juce::Colour lilac { 0xffb9a6ff }, hair2 { 0x3d9778ff }, ground { 0xff0d0d14 };
    f.selector.hoverColour = lilac;
    // The box's top edge at x 80, and the arrow's at x 9.
    auto rest = qmtest::snapshot (f.selector, "rest");
    EXPECT_TRUE (qmtest::colourNear (rest, 80, 0, ground.overlaidWith (hair2), 6));
    EXPECT_TRUE (qmtest::colourNear (rest, 9, 0, ground.overlaidWith (hair2), 6));
    for (auto [x, over] : { std::pair { 80.0f, true }, { 20.0f, false }, { 24.0f, true }, { 135.9f, true }, { 136.0f, false } })
    {
        f.selector.mouseMove (qmtest::mouseAt (f.selector, { x, 10.0f }));
        EXPECT_EQ (f.selector.hover, over) << x;
    }
    f.selector.mouseMove (qmtest::mouseAt (f.selector, { 80.0f, 10.0f }));
    auto hovered = qmtest::snapshot (f.selector, "hovered");
    EXPECT_TRUE (qmtest::colourNear (hovered, 80, 0, lilac, 6));
    EXPECT_TRUE (qmtest::colourNear (hovered, 9, 0, ground.overlaidWith (hair2), 6)); // arrows keep hair2
    f.selector.mouseExit (qmtest::mouseAt (f.selector, { 200.0f, 10.0f }));
    EXPECT_FALSE (f.selector.hover);

    // The text in tx, or "—" in txFaint for an empty list, centred in the box.
    const auto box = f.selector.boxArea().reduced (5, 3);
    EXPECT_GT (qmtest::shareNear (rest, box, juce::Colour (0xffece9f6), 40), 0.01);
    f.selector.items.clear();
    const auto empty = qmtest::snapshot (f.selector, "empty");
    EXPECT_EQ (qmtest::shareNear (empty, box, juce::Colour (0xffece9f6), 40), 0.0);
    const auto dash = qmtest::inkBounds (empty, ground, 30, box);
    ASSERT_FALSE (dash.isEmpty());
    EXPECT_NEAR (dash.getCentreX(), 80, 2);
    // The dash is thin: its strongest pixel, not a share, tells its colour (txFaint, not tx).
    juce::Colour strongest = ground;
    for (int y = dash.getY(); y < dash.getBottom(); ++y)
        for (int x = dash.getX(); x < dash.getRight(); ++x)
            if (empty.getPixelAt (x, y).getBrightness() > strongest.getBrightness())
                strongest = empty.getPixelAt (x, y);
    EXPECT_LE (strongest.getRed(), 0x6f + 6) << strongest.toDisplayString (true);
    EXPECT_GT (strongest.getBlue(), ground.getBlue() + 40) << strongest.toDisplayString (true);
    expectMatchesGolden (rest, "editor/widgets", "selector");
}
} // namespace
