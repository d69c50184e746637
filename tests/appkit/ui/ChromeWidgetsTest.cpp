// Flat items, the preset cell and the register buttons: their pictures by pixel, and the
// registers' clicks, menus and drags with mouse events through a real window.

#include "Widgets.h"
#include "appkit/ui/Chrome.h"
#include "support/ui/ScreenTest.h"

#include <gtest/gtest.h>

namespace
{
using namespace mirelka::appkit::chrome;
using namespace chrometest;

// The theme colour's own alpha must not reach the ink: 0x99, 0xff and 0x20 all have to peak at 255
// when enabled and at 0.4 * 255 = 102 when disabled.
TEST (FlatItem, TextInkAlphaIsFullEnabledAndFourTenthsDisabledWhateverTheColour)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (bool enabled : { true, false })
        for (juce::uint8 colourAlpha : { (juce::uint8) 0x99, (juce::uint8) 0xff, (juce::uint8) 0x20 })
        {
            SCOPED_TRACE (juce::String (enabled ? "enabled" : "disabled") + " alpha " + juce::String (colourAlpha));
            juce::Component parent;
            FlatItem item ("PRESET");
            parent.setSize (200, 40);
            parent.addAndMakeVisible (item);
            item.setBounds (parent.getLocalBounds());
            // Large letters have strokes wide enough to cover whole pixels, so the peak shows the
            // ink's alpha and not just a softened edge.
            item.fontHeight = 28.0f;
            item.mutedText = juce::Colours::white.withAlpha (colourAlpha);
            // Disabled through its parent counts as disabled.
            parent.setEnabled (enabled);
            face::useLookAndFeel();
            // The item is captured by itself, without a backdrop, because the check reads the
            // alpha channel.
            const auto image = item.createComponentSnapshot (item.getLocalBounds(), true, 1.0f);
            EXPECT_NEAR (qmtest::peakAlpha (image), enabled ? 255 : 102, 1);
        }
}

TEST (FlatItem, HoveredTextTakesTheTextColourAndEmptyTextDrawsNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FlatItem item ("HOVER");
    item.setSize (200, 40);
    item.fontHeight = 28.0f;
    item.text = juce::Colours::red;
    item.mutedText = juce::Colours::blue;
    const auto rest = onBackdrop (item, "rest");
    // Sets the hover state directly, so no pointer is needed.
    item.setState (juce::Button::buttonOver);
    const auto hovered = onBackdrop (item, "hover");
    EXPECT_GT (qmtest::shareNear (rest, rest.getBounds(), juce::Colours::blue, 8), 0.02);
    // The wide tolerance makes this check stricter: not one pixel at rest may come even roughly
    // near red.
    EXPECT_EQ (qmtest::shareNear (rest, rest.getBounds(), juce::Colours::red, 60), 0.0);
    EXPECT_GT (qmtest::shareNear (hovered, hovered.getBounds(), juce::Colours::red, 8), 0.02);

    FlatItem empty;
    empty.setSize (100, 30);
    // With a threshold of 0 the slightest difference from the backdrop would count as ink.
    EXPECT_TRUE (qmtest::inkBounds (onBackdrop (empty, "empty"), backdrop, 0).isEmpty());
}

// With letter spacing the ink is wider than without it, and still centred in the item.
TEST (FlatItem, TrackedTextIsCentred)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // An even and an odd width, since the middle of 301 falls on half a pixel.
    for (int width : { 240, 301 })
    {
        SCOPED_TRACE (width);
        FlatItem item ("LIBRARY");
        item.setSize (width, 36);
        item.fontHeight = 16.0f;
        item.mutedText = juce::Colours::white;
        // Measured before tracking is set, so the same item supplies the width to compare with.
        const auto plain = qmtest::inkBounds (onBackdrop (item, "plain"), backdrop, 30);
        item.tracking = 0.3f;
        const auto tracked = qmtest::inkBounds (onBackdrop (item, "tracked"), backdrop, 30);
        ASSERT_FALSE (tracked.isEmpty());
        // Six gaps of 0.3 em at 16 px: 28.8 px wider.
        EXPECT_NEAR (tracked.getWidth() - plain.getWidth(), 28.8, 2.0);
        // A gap is 4.8 px. If one were also counted after the last letter, the ink would sit 2.4
        // px left of the middle and fail the 1 px tolerance.
        EXPECT_NEAR (tracked.getCentreX(), width / 2.0, 1.0);
        // getCentreX works in whole pixels, so this repeats the check without losing the half
        // pixel of an odd ink width.
        EXPECT_NEAR (tracked.getX() + tracked.getWidth() / 2.0, width / 2.0, 1.0);
    }
}

TEST (PresetCell, ShowsDefaultThenTheSetNameAndPassesClicksOn)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The theme is filled in before the cell is built from it; the checks below expect its colour
    // and tracking on the inner item.
    ChromeTheme theme;
    theme.mutedText = juce::Colours::white;
    theme.tracking = 0.1f;
    PresetCell cell (theme);
    cell.setSize (180, 30);
    // The item is 22 px high and centred in the cell: (30 - 22) / 2 = 4.
    EXPECT_EQ (cell.item.getBounds(), juce::Rectangle<int> (0, 4, 180, 22));
    EXPECT_EQ (cell.item.getButtonText(), "Default");
    EXPECT_EQ (cell.item.mutedText, juce::Colours::white);
    EXPECT_FLOAT_EQ (cell.item.tracking, 0.1f);
    EXPECT_TRUE (cell.item.isVisible());
    const auto before = onBackdrop (cell, "default");
    EXPECT_TRUE (juce::Rectangle<int> (0, 4, 180, 22).contains (qmtest::inkBounds (before, backdrop, 20)));

    cell.setText ("Clean Sparkle");
    EXPECT_EQ (cell.name, "Clean Sparkle");
    EXPECT_EQ (cell.item.getButtonText(), "Clean Sparkle");
    const auto after = onBackdrop (cell, "named");
    EXPECT_GT (qmtest::inkBounds (after, backdrop, 20).getWidth(), qmtest::inkBounds (before, backdrop, 20).getWidth());

    // A click before the owner sets onClick does nothing; after, it reaches the owner.
    cell.item.triggerClick();
    // triggerClick only posts a message. Without running the loop here, the first click would
    // still be waiting when onClick is set, and the count would end at 2.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    int clicks = 0;
    cell.onClick = [&] { ++clicks; };
    cell.item.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (clicks, 1);
}

TEST (RegisterButton, PaintStatesByPixel)
{
    juce::ScopedJuceInitialiser_GUI gui;
    RegisterButton button;
    button.setButtonText ("A");
    button.setSize (40, 30);
    const auto rest = onBackdrop (button, "rest");
    // Pixel (1, 15) lies on the left side of the outline, so the same point serves for the rest,
    // active and drop-over states.
    EXPECT_TRUE (qmtest::colourNear (rest, 1, 15, backdrop, 0));
    EXPECT_TRUE (qmtest::colourNear (rest, 33, 5, backdrop, 0)) << "no stored dot";

    button.setToggleState (true, juce::dontSendNotification);
    const auto active = onBackdrop (button, "active");
    EXPECT_TRUE (qmtest::colourNear (active, 1, 15, button.accent, 3));
    EXPECT_TRUE (qmtest::colourNear (active, 20, 1, button.accent, 3));
    EXPECT_TRUE (qmtest::colourNear (active, 4, 26, backdrop, 0)) << "inside the outline stays clear";
    // The active letter is bright, not muted.
    EXPECT_GT (qmtest::shareNear (active, { 10, 5, 20, 20 }, juce::Colours::white, 10), 0.01);

    // The toggle goes off first, so that the hover wash is seen without the active outline.
    button.setToggleState (false, juce::dontSendNotification);
    button.setState (juce::Button::buttonOver);
    const auto hover = onBackdrop (button, "hover");
    EXPECT_TRUE (qmtest::colourNear (hover, 4, 25, over (button.text.withAlpha (0.08f)), 2));
    EXPECT_TRUE (qmtest::colourNear (hover, 0, 15, backdrop, 0)) << "the wash starts 1 px in";
    button.setState (juce::Button::buttonDown);
    EXPECT_TRUE (qmtest::colourNear (onBackdrop (button, "pressed"), 4, 25, over (button.text.withAlpha (0.16f)), 2));

    // A state set by setState stays until it is changed, so the pressed wash has to be removed
    // before the dot is compared with the bare backdrop.
    button.setState (juce::Button::buttonNormal);
    button.stored = true;
    const auto stored = onBackdrop (button, "stored");
    // The dot (w - 7, 3, 4, 4): its middle pixels full, outside it clear.
    EXPECT_TRUE (qmtest::colourNear (stored, 34, 4, over (button.hot.withAlpha (0.95f)), 3));
    EXPECT_TRUE (qmtest::colourNear (stored, 35, 5, over (button.hot.withAlpha (0.95f)), 3));
    // In a 40 px button the dot covers columns 33 to 36 and rows 3 to 6, so column 31 is left of
    // it and row 8 below it.
    EXPECT_TRUE (qmtest::colourNear (stored, 31, 5, backdrop, 0));
    EXPECT_TRUE (qmtest::colourNear (stored, 34, 8, backdrop, 0));
    button.setEnabled (false);
    // Disabling fades the dot from 0.95 to 0.4 but does not hide it.
    EXPECT_TRUE (qmtest::colourNear (onBackdrop (button, "stored-disabled"), 34, 4, over (button.hot.withAlpha (0.4f)), 3));
    button.setEnabled (true);

    button.stored = false;
    button.dragOver = true;
    const auto dropping = onBackdrop (button, "drop-over");
    EXPECT_TRUE (qmtest::colourNear (dropping, 1, 15, over (button.hot.withAlpha ((juce::uint8) 0xe6)), 3));
    // Columns 1 and 38 mirror each other in a width of 40, so both sides of the drop outline are
    // checked.
    EXPECT_TRUE (qmtest::colourNear (dropping, 38, 15, over (button.hot.withAlpha ((juce::uint8) 0xe6)), 3));
    EXPECT_TRUE (qmtest::colourNear (dropping, 4, 25, backdrop, 0));
}

TEST (RegisterButton, OnlyOtherRegistersDragsInterestIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component source;
    RegisterButton c;
    c.index = 2;
    const auto details = [&] (const char* description) { return juce::DragAndDropTarget::SourceDetails (juce::var (description), &source, {}); };
    struct Case
    {
        const char* description;
        bool interested;
    };
    // The button has index 2 and refuses its own number. Negative numbers are accepted as sources.
    // A missing number, one too large for an int and a foreign prefix are refused.
    const Case cases[] = {
        { "mirelka.appkit.chrome/register:0", true },
        { "mirelka.appkit.chrome/register:3", true },
        { "mirelka.appkit.chrome/register:2", false },
        { "mirelka.appkit.chrome/register:-1", true },
        { "mirelka.appkit.chrome/register:-2", true },
        { "mirelka.appkit.chrome/register:", false },
        { "mirelka.appkit.chrome/register:99999999999", false },
        { "varnelamp-ir:/tmp/a.wav", false },
        { "other/register:0", false },
    };
    for (const auto& k : cases)
        EXPECT_EQ (c.isInterestedInDragSource (details (k.description)), k.interested) << k.description;

    std::vector<std::pair<int, int>> drops;
    c.onDrop = [&] (int from, int to) { drops.emplace_back (from, to); };
    c.itemDragEnter (details ("mirelka.appkit.chrome/register:-1"));
    EXPECT_TRUE (c.dragOver);
    c.itemDragExit (details ("mirelka.appkit.chrome/register:-1"));
    EXPECT_FALSE (c.dragOver);
    // Entered a second time because a drop arrives with no exit before it: itemDropped has to
    // clear dragOver itself.
    c.itemDragEnter (details ("mirelka.appkit.chrome/register:-1"));
    c.itemDropped (details ("mirelka.appkit.chrome/register:-1"));
    EXPECT_FALSE (c.dragOver);
    // The source number comes from the description, the target is the button's own index.
    EXPECT_EQ (drops, (std::vector<std::pair<int, int>> { { -1, 2 } }));
}

/** Four registers in a drag-and-drop container on a window of its own, with counters. */
class Registers : public qmtest::ScreenTest
{
protected:
    // The window must be both a component and a drag container for registers to drag. The opaque
    // fill gives screenshots a known ground.
    struct Bar : public juce::Component, public juce::DragAndDropContainer
    {
        void paint (juce::Graphics& g) override { g.fillAll (backdrop); }
    };

    // The window does not own the buttons. As members of the derived class they are destroyed
    // before the base class, and each one removes itself from its parent.
    RegisterButton buttons[4];
    int clicks[4] {}, toggles[4] {}, menus[4] {};
    std::vector<std::pair<int, int>> drops;

    void open (bool container)
    {
        // Without a container the window is a bare component, which is the case the last test
        // needs.
        window = container ? std::unique_ptr<juce::Component> (new Bar()) : std::make_unique<juce::Component>();
        window->setBounds (200, 200, 260, 60);
        for (int i = 0; i < 4; ++i)
        {
            auto& b = buttons[i];
            b.index = i;
            b.setButtonText (juce::String::charToString ((juce::juce_wchar) ('A' + i)));
            // Each click also flips the toggle state, so a test can notice a click by the counter
            // and by toggled().
            b.setClickingTogglesState (true);
            b.onClick = [this, i] { ++clicks[i]; };
            b.onStateChange = [] {};
            b.onMenu = [this, i] { ++menus[i]; };
            b.onDrop = [this] (int from, int to) { drops.emplace_back (from, to); };
            // Buttons are 50 px wide with 10 px between them: A spans x = 10 to 60 and D spans 190
            // to 240, all within the 260 px window.
            b.setBounds (10 + i * 60, 10, 50, 40);
            b.fontHeight = 14.5f;
            b.stored = i == 3;
            window->addAndMakeVisible (b);
        }
        showWindow();
    }

    // The buttons are direct children of the window, so their bounds are already in window
    // coordinates. A's centre is (35, 30) and C's is (155, 30).
    juce::Point<float> centreOf (int i) const { return buttons[i].getBounds().getCentre().toFloat(); }

    /** Moves the display's pointer to the point of the window, as a mouse would. */
    void moveTo (juce::Point<float> at)
    {
        movePointer (window->localPointToGlobal (at).roundToInt(), 15);
    }

    void button (unsigned int which, bool down) { pressButton (which, down, 15); }

    /** Press at one point, move through the steps, release at the last; X button 1 is the
        left one, 3 the right. */
    void gesture (juce::Point<float> from, std::vector<juce::Point<float>> path, unsigned int which = 1)
    {
        // The pointer has to be in place before the press, since the press lands wherever the
        // pointer is.
        moveTo (from);
        button (which, true);
        for (auto p : path)
            moveTo (p);
        button (which, false);
        // Gives the events of the release time to be handled before a test reads the counters.
        pump (50);
    }

    int toggled (int i) const { return buttons[i].getToggleState() ? 1 : 0; }
};

// Distances count from the press point. Moving 3 and then 6 px is still a click; reaching 7 px
// makes the second gesture a drag, so the count and the toggle stay at 1.
TEST_F (Registers, SixPixelsIsAClickSevenStartsADragThatClicksNothing)
{
    open (true);
    const auto a = centreOf (0);
    gesture (a, { a + juce::Point<float> (3, 0), a + juce::Point<float> (6, 0) });
    EXPECT_EQ (clicks[0], 1);
    EXPECT_EQ (toggled (0), 1);
    EXPECT_TRUE (drops.empty());

    gesture (a, { a + juce::Point<float> (4, 0), a + juce::Point<float> (7, 0) });
    EXPECT_EQ (clicks[0], 1) << "the release that ends a drag clicks nothing";
    EXPECT_EQ (toggled (0), 1);
    EXPECT_FALSE (buttons[0].dragging);
    // The release is at x = 42, still over A, which refuses a description with its own index.
    EXPECT_TRUE (drops.empty()) << "dropped on itself: refused";
}

TEST_F (Registers, CDroppedOntoACopiesTwoToZero)
{
    open (true);
    const auto c = centreOf (2), a = centreOf (0);
    std::vector<juce::Point<float>> path;
    // The way from x = 155 to 35 is cut into steps of 10 px. The first already passes the drag
    // threshold, and later ones cross B, which has to clear its dragOver again.
    for (int step = 1; step <= 12; ++step)
        path.push_back (c + (a - c) * ((float) step / 12.0f));
    path.push_back (a);
    gesture (c, path);
    EXPECT_EQ (drops, (std::vector<std::pair<int, int>> { { 2, 0 } }));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (clicks[i], 0) << i;
        EXPECT_FALSE (buttons[i].dragOver) << i;
    }
}

TEST_F (Registers, ADescriptionOfMinusOneDropsAsMinusOne)
{
    open (true);
    auto* bar = dynamic_cast<juce::DragAndDropContainer*> (window.get());
    const auto b = centreOf (1);
    // A drag that some other source of the bar starts, under a held button.
    moveTo (b + juce::Point<float> (0, 14));
    // The press is 14 px below B's centre and still on B. startDragging needs a held mouse button
    // to follow.
    button (1, true);
    bar->startDragging ("mirelka.appkit.chrome/register:-1", &buttons[3], juce::ScaledImage(), false);
    moveTo (b + juce::Point<float> (0, 6));
    moveTo (b);
    // Checked while the button is still held, because the drop clears dragOver.
    EXPECT_TRUE (buttons[1].dragOver);
    qmtest::saveShot (window->createComponentSnapshot (window->getLocalBounds()), "drag-over-b");
    button (1, false);
    pump (50);
    // The description decides the source number: D is passed as the source component, yet its
    // index 3 does not appear.
    EXPECT_EQ (drops, (std::vector<std::pair<int, int>> { { -1, 1 } }));
}

TEST_F (Registers, RightPressCallsTheMenuOnly)
{
    open (true);
    const auto d = centreOf (3);
    // The 12 px move would start a drag with the left button. With the right one it must cause
    // neither a drag nor a click.
    gesture (d, { d + juce::Point<float> (12, 0), d }, 3);
    EXPECT_EQ (menus[3], 1);
    EXPECT_EQ (clicks[3], 0);
    EXPECT_EQ (toggled (3), 0);
    EXPECT_TRUE (drops.empty());
}

TEST_F (Registers, WithoutAContainerARegisterIsAPlainButton)
{
    open (false);
    const auto b = centreOf (1);
    // Both moves pass the drag threshold, but no drag can begin. The release at x = 115 is still
    // over B, which ends at 120.
    gesture (b, { b + juce::Point<float> (10, 0), b + juce::Point<float> (20, 0) });
    EXPECT_FALSE (buttons[1].dragging);
    EXPECT_EQ (clicks[1], 1) << "released over the button: a click";
    // This release is at y = 90, below both B, which ends at 50, and the 60 px high window.
    gesture (b, { b + juce::Point<float> (0, 60) });
    EXPECT_EQ (clicks[1], 1) << "released off the button: none";
}
} // namespace
