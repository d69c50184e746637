// The layout strip's cells as numbers and pixels, its binding to real VarnelAmp and bass
// processors (shown blocks, order, clicks, the checklist menu), the editor's natural width and
// row heights, and the window's aspect rule.

#include "../processor/BassProduct.h"
#include "chain/BlockTable.h"
#include "editor/EditorStrip.h"
#include "editor/LayoutStrip.h"
#include "face/Menus.h"
#include "face/Fonts.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "support/Fixtures.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Entry = LayoutStrip::Entry;

// The list has 15 entries whatever the count, so a block's index is stable and only the first
// count of them are shown. The on flag is left at its default, and the toggle test below relies on
// that default being true.
std::vector<Entry> entriesShowing (int count)
{
    std::vector<Entry> entries (15);
    for (int i = 0; i < 15; ++i)
    {
        entries[(size_t) i].name = "B" + juce::String (i);
        entries[(size_t) i].colour = 0xff9778ff;
        entries[(size_t) i].shown = i < count;
    }
    return entries;
}

/** A press at a whole-pixel point, through the UI kit's hand-made event. */
juce::MouseEvent pressAt (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    return qmtest::mouseAt (c, p.toFloat(), mods, p.toFloat());
}

TEST (LayoutStripCells, ShareTheSpanInIntegerSteps)
{
    // Declared first so that it is destroyed last: components need the message manager for as long
    // as they exist.
    juce::ScopedJuceInitialiser_GUI gui;
    LayoutStrip strip (entriesShowing (8));
    strip.setSize (600, 34);
    // A = 600 - 14 - 14 = 572, S = 564, cell p from 14 + 564p/8.
    const int edges[] = { 14, 84, 155, 225, 296, 366, 437, 507, 578 };
    // Neighbouring cells share an edge, so they leave no gap and their widths differ by at most
    // one pixel. Edge 1 is 14 + 564 / 8 = 84.5, cut to 84, and edge 2 is exactly 155, so cell 0 is
    // 70 px wide and cell 1 is 71. The height of 22 centred in 34 gives y = 6.
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ (strip.cellOf (p), juce::Rectangle<int> (edges[p], 6, edges[p + 1] - edges[p], 22)) << p;
    EXPECT_TRUE (strip.cellOf (8).isEmpty()) << "hidden";

    // A right limit left of the inset starts the cells at the limit, with no span.
    strip.leftInset = 100;
    // With nothing between the inset and the limit, only the fixed 8 px deduction is left as the
    // span. Eight cells then share -8 px, one pixel backwards each, from 52 down to 44.
    strip.rightLimit = 50;
    EXPECT_EQ (strip.cellOf (0).getX(), 52);
    EXPECT_EQ (strip.cellOf (7).getRight(), 52 + (-8) * 8 / 8);

    // Less than 8 px available: a negative span, every cell empty-width or less.
    strip.leftInset = 14;
    // A limit of -1 means the strip's own width counts again, as the 600 px checks further down
    // show.
    strip.rightLimit = -1;
    strip.setSize (30, 34);
    // 30 - 14 - 14 leaves 2 px, so the span is 2 - 8 = -6. An edge at -6 / 8 is 0 when cut towards
    // zero and -1 when rounded down, and the check accepts both.
    EXPECT_LE (strip.cellOf (0).getWidth(), 0);

    // The display order counts only shown entries: block 3 shown first.
    strip.setSize (600, 34);
    // The order lists block indices by display position, while cellOf takes a block index. Block 3
    // therefore gets the first cell at 14 and block 0 the second at 84, the same edges as in the
    // first check.
    strip.order = { 3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 };
    EXPECT_EQ (strip.cellOf (3).getX(), 14);
    EXPECT_EQ (strip.cellOf (0).getX(), 84);
}

// Eight cells over 600 px again, so cell 1 covers x from 84 to 155, cell 2 from 155 to 225, and
// the last cell ends at 578.
TEST (LayoutStripCells, APressTogglesTheCellsBlockOnly)
{
    juce::ScopedJuceInitialiser_GUI gui;
    LayoutStrip strip (entriesShowing (8));
    strip.setSize (600, 34);
    // One block starts off, so that the callback can be seen to pass the opposite of the current
    // state and not a fixed value.
    strip.entries[2].on = false;
    std::vector<std::pair<int, bool>> toggles;
    strip.onToggle = [&] (int block, bool state) { toggles.push_back ({ block, state }); };

    strip.mouseDown (pressAt (strip, { 120, 17 }));
    strip.mouseDown (pressAt (strip, { 160, 17 }));
    // The point of chevron 1 reaches 6 px into cell 2: a press there is cell 2's.
    strip.mouseDown (pressAt (strip, { 158, 17 }));
    // Past the last cell (the last point), a right press, above the cells: nothing.
    strip.mouseDown (pressAt (strip, { 582, 17 }));
    // The same point as the first press, which did toggle, so only the mouse button can make the
    // difference.
    strip.mouseDown (pressAt (strip, { 120, 17 }, juce::ModifierKeys::rightButtonModifier));
    // The cells start at y = 6, so y = 2 misses them although x lies within cell 1.
    strip.mouseDown (pressAt (strip, { 120, 2 }));
    // Block 2 is reported as true twice: its entry stays off after the first report, because the
    // owner of the callback has to write the new state back.
    EXPECT_EQ (toggles, (std::vector<std::pair<int, bool>> { { 1, false }, { 2, true }, { 2, true } }));
    EXPECT_FALSE (strip.entries[2].on) << "the strip changes nothing itself";
}

TEST (LayoutStripCells, FillOutlineAndLabelPixels)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Set before the snapshot, since the stored reference picture depends on the fonts and colours
    // that are in force while painting.
    face::useLookAndFeel();
    LayoutStrip strip (entriesShowing (2));
    strip.entries[0].name = "GATE";
    strip.entries[1].name = "COMP";
    strip.entries[1].on = false;
    strip.setSize (300, 34);
    const auto image = qmtest::snapshot (strip, "two");
    const auto a = strip.cellOf (0), b = strip.cellOf (1);
    // Fill inside, clear of the label; outline along the top edge at alpha 0.8 on, 0.264 off.
    EXPECT_TRUE (qmtest::colourNear (image, a.getX() + 14, a.getY() + 3, juce::Colour (0xff1b1b22), 3));
    // The expected outline is the entry's colour blended over the cell fill. 204 / 255 is 0.8 for
    // a block that is on, and 67 / 255 is about 0.263 for one that is off.
    const juce::Colour violet (0xff9778ff);
    const auto onOutline = juce::Colour (0xff1b1b22).interpolatedWith (violet, 204.0f / 255.0f);
    const auto offOutline = juce::Colour (0xff1b1b22).interpolatedWith (violet, 67.0f / 255.0f);
    // The top edge's 1.5 px stroke is centred on the edge row: sample just inside.
    const auto topInk = [&] (juce::Rectangle<int> cell) { return image.getPixelAt (cell.getCentreX(), cell.getY()); };
    // Blue separates the two states best: the fill has 34 and the violet 255, so the full outline
    // comes to about 211 when on and 92 when off.
    EXPECT_GT (topInk (a).getBlue(), topInk (b).getBlue() + 40);
    EXPECT_NEAR (topInk (a).getBlue(), onOutline.getBlue(), 60);
    // Half of the off outline and half of the fill give about 63. With the tolerances, on accepts
    // 151 and above and off accepts 113 and below, so one state can't pass for the other.
    EXPECT_NEAR (topInk (b).getBlue(), offOutline.getBlue() * 0.5 + 0x22 * 0.5, 50);
    // Label ink centred in (x + 10, y, c - 12, 22); measured clear of the notch and the point.
    const auto ink = qmtest::inkBounds (image, juce::Colour (0xff1b1b22), 40, { a.getX() + 16, a.getY() + 5, a.getWidth() - 24, 12 });
    // Stops here if no label was drawn, because the centre of an empty rectangle would say nothing
    // about placement.
    ASSERT_FALSE (ink.isEmpty());
    // Two cells share 264 px, so cell 0 is 132 wide from x = 14. The label box is centred at 14 +
    // 10 + 60 = 84 and the cell itself at 80, so a tolerance of 2 still tells the two apart.
    EXPECT_NEAR (ink.getCentreX(), a.getX() + 10 + (a.getWidth() - 12) / 2, 2);
    EXPECT_NEAR (ink.getCentreY(), a.getCentreY(), 2);
    expectMatchesGolden (image, "editor", "layout-strip");
}

TEST (LayoutStripChecklist, OneButtonPlacedAndWashed)
{
    juce::ScopedJuceInitialiser_GUI gui;
    LayoutStrip strip (entriesShowing (3));
    strip.setSize (400, 34);
    int calls = 0;
    // The two callbacks add different amounts, so the total shows which of them ran: 1 for the
    // first, 10 for the second, 11 for both.
    strip.setChecklist ([&] (juce::Component&) { ++calls; });
    strip.setChecklist ([&] (juce::Component&) { calls += 10; });
    EXPECT_EQ (strip.getNumChildComponents(), 1);
    ASSERT_NE (strip.checklistButton, nullptr);
    // By default the button's right edge lies 14 px from the strip's, 400 - 14 - 20 = 366, and 20
    // px centred in a height of 34 gives y = 7.
    EXPECT_EQ (strip.checklistButton->getBounds(), juce::Rectangle<int> (366, 7, 20, 20));
    // A plain field, so setting it moves nothing until resized() lays the button out again. A
    // centre of 200 puts the left edge at 190.
    strip.checklistCentreX = 200;
    strip.resized();
    EXPECT_EQ (strip.checklistButton->getBounds(), juce::Rectangle<int> (190, 7, 20, 20));
    strip.checklistButton->triggerClick();
    // triggerClick() only posts a message, so the callback runs once the message loop is turned.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (calls, 10) << "the second callback replaced the first";
    EXPECT_EQ (strip.checklistButton->getName(), juce::String ("chain"));
    EXPECT_EQ (strip.checklistButton->getTooltip(), juce::String ("In the strip"));

    // The wash: white at 0x1e highlighted, 0x14 down only, nothing at rest; a corner pixel.
    for (const auto& [highlighted, down, alpha] : { std::tuple { true, false, 0x1e }, std::tuple { false, true, 0x14 }, std::tuple { false, false, 0 } })
    {
        // A fresh transparent image for each state, so the alpha read back is that of the wash
        // alone. The expected values of 30, 20 and 0 lie further apart than the tolerance of 3.
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        juce::Graphics g (image);
        strip.checklistButton->paintButton (g, highlighted, down);
        EXPECT_NEAR (image.getPixelAt (10, 1).getAlpha(), alpha, 3) << highlighted << down;
    }
}

/** A bass amp with presence switches for its optional blocks. */
const Product& bassWithPresence()
{
    // Built once, on the first call, and kept until the program ends, so processors can be given a
    // reference to it.
    static const Product p = [] {
        Product b = qmtest::bassProduct();
        b.name = "TestBassPresent";
        // Replaces the product's own parameter hook, so it has to add the standard bass parameters
        // itself before the five switches. They default to true, which means that all the optional
        // blocks are present at the start.
        b.addParameters = [] (const Product& product, juce::AudioProcessorValueTreeState::ParameterLayout& layout) {
            qmtest::addBassParameters (product, layout);
            for (const auto* id : { "octave_present", "filter_present", "chorus_present", "delay_present", "reverb_present" })
                layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, id, true));
        };
        return b;
    }();
    return p;
}

// The test parameter is a function that returns a product, not the product itself, so the product
// is first built when a test runs and not while the tests are being registered.
class StripOnAProcessor : public ::testing::TestWithParam<const Product* (*) ()>
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;

    // Takes a value in the parameter's own units and converts it to the 0 to 1 range the host call
    // expects. An id the product doesn't have is passed over, which lets the same steps run for
    // both products.
    static void set (AmpProcessor& processor, const char* id, float plain)
    {
        if (auto* p = processor.parameters().getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    // Reads the order from the cells' x positions and not from the strip's order list, so it
    // checks what is laid out. It needs a strip wide enough for every shown cell to have an x of
    // its own, because equal positions would sort by name.
    static std::vector<juce::String> shownInOrder (const LayoutStrip& strip)
    {
        std::vector<std::pair<int, juce::String>> cells;
        for (int n = 0; n < (int) strip.entries.size(); ++n)
            if (strip.entries[(size_t) n].shown)
                cells.push_back ({ strip.cellOf (n).getX(), strip.entries[(size_t) n].name });
        std::sort (cells.begin(), cells.end());
        std::vector<juce::String> names;
        for (const auto& c : cells)
            names.push_back (c.second);
        return names;
    }
};

TEST_P (StripOnAProcessor, ShowsTheChainInOrderAndFollowsPresenceAndPlace)
{
    AmpProcessor processor (*GetParam()());
    processor.prepareToPlay (48000.0, 256);
    LayoutStrip strip (ampeditor::stripEntries (processor));
    strip.setSize (900, 34);
    // Declared after the processor and the strip it connects, so it is destroyed before either of
    // them.
    ampeditor::StripBinding binding (processor, strip);
    int presenceCalls = 0;
    binding.onPresenceChanged = [&] { ++presenceCalls; };
    {
        // The chain as the product starts, for a look by eye.
        face::useLookAndFeel();
        const auto picture = qmtest::snapshot (strip, "start");
        // The snapshot is drawn over the theme's backdrop so that any transparent parts look as
        // they would in the window. The file carries the product's name, which keeps the two runs'
        // pictures apart.
        juce::Image shot (juce::Image::ARGB, picture.getWidth(), picture.getHeight(), true);
        juce::Graphics g (shot);
        g.fillAll (ui::theme::backdrop);
        g.drawImageAt (picture, 0, 0);
        qmtest::saveShot (shot, juce::String (processor.product().name) + "-strip");
    }

    for (int n = 0; n < blocks::count; ++n)
        if (const auto* id = blockTable[(size_t) n].presentParameter)
            set (processor, id, 0.0f);
    // The strip follows parameter changes through the message loop, so each group of changes is
    // followed by a short run of it before the strip is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // Left: the offered blocks with a switch and no presence switch in this product, which
    // are GATE, AMP, PHASER where offered, CAB IR and LIMIT, and a block this product keeps
    // in the chain for good (the flagship's delay and reverb, the test bass amp's compressor).
    std::vector<juce::String> left;
    // Collected in table order and compared as a list, so the check below covers the display order
    // as well as which blocks are shown.
    for (int n = 0; n < blocks::count; ++n)
        if (blockTable[(size_t) n].onParameter != nullptr && n != blocks::tuner && processor.hasBlock (n) && ! processor.hasPresenceSwitch (n))
            left.push_back (blockTable[(size_t) n].label);
    for (const auto* always : { "GATE", "AMP", "CAB IR", "LIMIT" })
        EXPECT_NE (std::find (left.begin(), left.end(), always), left.end()) << always;
    // Checked both ways: the phaser must be listed where the product offers it and must be missing
    // where it doesn't.
    EXPECT_EQ (std::find (left.begin(), left.end(), "PHASER") != left.end(), processor.hasBlock (blocks::phaser));
    EXPECT_EQ (shownInOrder (strip), left);
    EXPECT_GT (presenceCalls, 0);

    set (processor, "delay_present", 1.0f);
    set (processor, "reverb_present", 1.0f);
    // Switched off before it is moved, so that the later check can tell a kept state from one
    // reset to on.
    set (processor, "delay_on", 0.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    auto before = shownInOrder (strip);
    // A missing DELAY would give the end iterator, which is not less than any position, so this
    // also fails when the block did not come back.
    EXPECT_LT (std::find (before.begin(), before.end(), "DELAY"), std::find (before.begin(), before.end(), "CAB IR"));
    const auto delayColour = strip.entries[blocks::delay].colour;

    // A place of 1 puts the block behind the cabinet. Only the position may change, so the state
    // and the colour are compared with those from before the move.
    set (processor, "delay_place", 1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    auto moved = shownInOrder (strip);
    auto cab = std::find (moved.begin(), moved.end(), "CAB IR");
    ASSERT_NE (cab, moved.end());
    EXPECT_EQ (*(cab + 1), juce::String ("DELAY"));
    EXPECT_FALSE (strip.entries[blocks::delay].on) << "its state kept";
    EXPECT_EQ (strip.entries[blocks::delay].colour, delayColour);

    set (processor, "reverb_place", 1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    moved = shownInOrder (strip);
    cab = std::find (moved.begin(), moved.end(), "CAB IR");
    // Makes sure that two cells follow the cabinet before they are read.
    ASSERT_LT (cab + 2, moved.end());
    EXPECT_EQ (*(cab + 1), juce::String ("DELAY"));
    // With both blocks behind the cabinet, the delay still comes before the reverb.
    EXPECT_EQ (*(cab + 2), juce::String ("REVERB"));
}

// The unary plus turns each lambda into a plain function pointer, the type the fixture takes as
// its parameter.
INSTANTIATE_TEST_SUITE_P (Products, StripOnAProcessor,
                          ::testing::Values (
                              +[] { return &products::varnel(); }, +[] { return &bassWithPresence(); }));

/** Counts the host gestures and values of one parameter. */
struct Gestures : juce::AudioProcessorParameter::Listener
{
    // Listens from construction to destruction, so it must not outlive the parameter. In the test
    // below it is declared after the processor and therefore goes first.
    explicit Gestures (juce::AudioProcessorParameter& p) : parameter (p) { p.addListener (this); }
    ~Gestures() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
    juce::AudioProcessorParameter& parameter;
    std::vector<float> values;
    int begins = 0, ends = 0;
};

TEST (StripClicks, AClickSwitchesTheBlockInOneGesture)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    AmpProcessor processor (products::varnel());
    LayoutStrip strip (ampeditor::stripEntries (processor));
    strip.setSize (900, 34);
    ampeditor::StripBinding binding (processor, strip);
    auto* reverb = processor.parameters().getParameter ("reverb_on");
    ASSERT_NE (reverb, nullptr);
    // Read before the click, because the product decides whether the reverb starts on.
    const auto wasOn = reverb->getValue() > 0.5f;
    Gestures heard (*reverb);
    if (! strip.entries[blocks::reverb].shown)
    {
        // Only the pointer moves to the presence switch. The listener stays on reverb_on, so
        // making the block visible isn't counted as part of the click.
        reverb = processor.parameters().getParameter ("reverb_present");
        reverb->setValueNotifyingHost (1.0f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
    ASSERT_TRUE (strip.entries[blocks::reverb].shown);
    strip.mouseDown (pressAt (strip, strip.cellOf (blocks::reverb).getCentre()));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // Exactly one begin, one value and one end: a host then records the click as a single change.
    EXPECT_EQ (heard.begins, 1);
    EXPECT_EQ (heard.ends, 1);
    ASSERT_EQ (heard.values.size(), 1u);
    EXPECT_EQ (heard.values[0] > 0.5f, ! wasOn);
    EXPECT_EQ (strip.entries[blocks::reverb].on, ! wasOn) << "the strip follows the parameter";
}

TEST (StripChecklist, TheMenuListsOfferedSwitchesAndAChoiceIsOneUndoStep)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    AmpProcessor processor (products::varnel());
    LayoutStrip strip (ampeditor::stripEntries (processor));
    strip.setSize (900, 34);
    ampeditor::StripBinding binding (processor, strip);
    ASSERT_NE (strip.checklistButton, nullptr);

    std::vector<std::tuple<int, juce::String, bool>> items;
    juce::String header;
    int answer = 0;
    // Answers in place of the user: it receives the menu that would be shown, notes its contents
    // and returns the id of the chosen item.
    ui::setListAnswerForTests ([&] (const juce::PopupMenu& m, const juce::PopupMenu::Options&) {
        items.clear();
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSectionHeader)
                header = item.text;
            else if (item.itemID != 0)
                items.push_back ({ item.itemID, item.text, item.isTicked });
        }
        // The id is looked up by its label, so the test doesn't depend on how the menu numbers its
        // items. Without a COMP item the answer stays 0, which for a popup menu means that nothing
        // was chosen.
        for (const auto& [id, text, ticked] : items)
            if (text == "COMP")
                answer = id;
        return answer;
    });

    // Taken before the click, since the ticks must show the state at the moment the menu opened
    // and the choice then changes one of them.
    std::vector<std::pair<juce::String, bool>> expected;
    for (int n = 0; n < blocks::count; ++n)
        if (processor.hasPresenceSwitch (n))
            expected.push_back ({ blockTable[(size_t) n].label, processor.blockPresent (n) });
    ASSERT_FALSE (expected.empty());

    auto& workspace = processor.workspace();
    // Committed before the history is counted, so that the one step expected below comes from the
    // menu choice.
    workspace.commit();
    const auto stepsBefore = workspace.slot (0).history.size();
    const auto compBefore = processor.blockPresent (blocks::comp);
    strip.checklistButton->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // The answer function refers to local variables of this test, so it is removed before they go
    // out of scope.
    ui::setListAnswerForTests ({});

    EXPECT_EQ (header, juce::String ("IN THE STRIP"));
    ASSERT_EQ (items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (std::get<1> (items[i]), expected[i].first);
        EXPECT_EQ (std::get<2> (items[i]), expected[i].second) << expected[i].first;
    }
    EXPECT_NE (processor.blockPresent (blocks::comp), compBefore);
    EXPECT_EQ (workspace.slot (0).history.size(), stepsBefore + 1) << "one undo step";
    workspace.undo();
    EXPECT_EQ (processor.blockPresent (blocks::comp), compBefore);
}

TEST (EditorWidth, FromTheBlocksPresent)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    AmpProcessor varnel (products::varnel());
    // ASSERT_NE needs a function that returns void, and when it fails it leaves only this lambda,
    // not the test.
    const auto set = [&] (const char* id, bool on) {
        auto* p = varnel.parameters().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (on ? 1.0f : 0.0f);
    };
    struct Case
    {
        bool comp, drive;
        int width;
    };
    // Each block adds its own width to the floor of 880: the compressor 334 and the drive 264, so
    // both together give 880 + 334 + 264 = 1478.
    for (const auto& c : { Case { true, true, 1478 }, Case { true, false, 1214 }, Case { false, true, 1144 }, Case { false, false, 880 } })
    {
        set ("comp_present", c.comp);
        set ("drive_present", c.drive);
        EXPECT_EQ (varnel.editorWidth(), c.width) << c.comp << c.drive;
    }

    // A bass amp without presence parameters has every block.
    AmpProcessor bassAmp (qmtest::bassProduct());
    // Text width depends on the fonts installed, so the expected width is worked out from the
    // measured line and not written as a number.
    const auto line = juce::Font (13.0f).getStringWidthFloat ("5000ms  |  192.0kHz  |  32-bit  |  stereo");
    EXPECT_EQ (bassAmp.editorWidth(), AmpProcessor::bassEditorWidth (2, 3, line));
    AmpProcessor present (bassWithPresence());
    EXPECT_EQ (present.editorWidth(), bassAmp.editorWidth());
    for (const auto* id : { "octave_present", "filter_present", "chorus_present", "delay_present", "reverb_present" })
        present.parameters().getParameter (id)->setValueNotifyingHost (0.0f);
    // With all five switches off both rows fall below the minimum, which leaves the floor of 880.
    EXPECT_EQ (present.editorWidth(), 880);
}

TEST (EditorWidth, TheBassRowsRule)
{
    // I = max(226, ceil(line) + 94); the lower row is I + 94 + 270 per block.
    struct Case
    {
        int upper, lower;
        float line;
        int width;
    };
    // The result is the larger of the two rows plus 96, but at least 880. In the last case the
    // upper row needs 414 + 516 + 96 = 1026 and the lower 226 + 94 + 810 + 96 = 1226, so the lower
    // one decides. In the case before it, 140.2 rounds up to 141 and makes the total 1235.
    const Case cases[] = {
        { 0, 0, 50.0f, 880 },                       // both rows narrow: the floor
        { 2, 0, 50.0f, 414 + 516 + 96 },            // the upper row wins
        { 0, 3, 100.0f, 226 + 94 + 810 + 96 },      // a short line: I is 226
        { 0, 3, 140.2f, 141 + 94 + 94 + 810 + 96 }, // a long line, rounded up
        { 2, 3, 131.9f, 226 + 94 + 810 + 96 },      // 132 + 94 = 226 exactly
    };
    for (const auto& c : cases)
        EXPECT_EQ (AmpProcessor::bassEditorWidth (c.upper, c.lower, c.line), c.width) << c.upper << " " << c.lower << " " << c.line;
}

TEST (EditorRows, HeightOverTheSixFlags)
{
    using ampeditor::RowFlags;
    const auto rows = [] (bool first, bool m0, bool m1, bool m2, bool fifth, bool all) {
        RowFlags f;
        f.first = first;
        f.middle[0] = m0;
        f.middle[1] = m1;
        f.middle[2] = m2;
        f.fifth = fifth;
        f.allExpanded = all;
        return ampeditor::rowsHeight (f);
    };
    // The expanded flag decides alone: it gives 588 with every other flag off.
    EXPECT_EQ (rows (false, false, false, false, false, true), 588);
    EXPECT_EQ (rows (false, false, false, false, false, false), 4);
    EXPECT_EQ (rows (false, false, false, false, true, false), 4) << "the fifth alone is not open without a first or middle row";
    EXPECT_EQ (rows (true, false, false, false, true, false), 416);
    EXPECT_EQ (rows (true, false, true, false, false, false), 416);
    EXPECT_EQ (rows (true, false, false, false, false, false), 204);
    // Two open middle flags count as one open row, so the height is the same 204 as for the first
    // row alone. A second open row brings it to 416.
    EXPECT_EQ (rows (false, true, true, false, false, false), 204);
    EXPECT_EQ (rows (false, false, true, false, true, false), 416);
}

TEST (EditorAspect, CheckBoundsKeepsTheProportions)
{
    ampeditor::AspectRange range;
    // Limits far outside the cases, so that only the proportion rule can change a size.
    range.setSizeLimits (0, 0, 100000, 100000);
    struct Case
    {
        const char* what;
        juce::Rectangle<int> proposed, previous;
        bool top, left, bottom, right;
        juce::Rectangle<int> expected;
    };
    const juce::Rectangle<int> was (100, 100, 1000, 700);
    // The height must stay between half the width and the full width. Dragging the top or bottom
    // corrects the height, so 1000 px wide allows 500 to 1000. Dragging a side or a corner
    // corrects the width, so 700 px high allows 700 to 1400, and 900 px high at most 1800. The
    // edge opposite the dragged one stays put: in the left case it remains at 700 + 400 = 1100.
    const Case cases[] = {
        { "bottom too short", { 100, 100, 1000, 300 }, was, false, false, true, false, { 100, 100, 1000, 500 } },
        { "bottom too tall", { 100, 100, 1000, 1400 }, was, false, false, true, false, { 100, 100, 1000, 1000 } },
        { "bottom inside", { 100, 100, 1000, 800 }, was, false, false, true, false, { 100, 100, 1000, 800 } },
        { "top keeps the bottom", { 100, 500, 1000, 300 }, was, true, false, false, false, { 100, 300, 1000, 500 } },
        { "right too narrow", { 100, 100, 500, 700 }, was, false, false, false, true, { 100, 100, 700, 700 } },
        { "right too wide", { 100, 100, 2000, 700 }, was, false, false, false, true, { 100, 100, 1400, 700 } },
        { "left keeps the right", { 700, 100, 400, 700 }, was, false, true, false, false, { 400, 100, 700, 700 } },
        { "corner works on the width", { 100, 100, 2000, 900 }, was, false, false, true, true, { 100, 100, 1800, 900 } },
    };
    for (const auto& c : cases)
    {
        auto bounds = c.proposed;
        range.checkBounds (bounds, c.previous, { 0, 0, 100000, 100000 }, c.top, c.left, c.bottom, c.right);
        EXPECT_EQ (bounds, c.expected) << c.what;
    }

    // Halves to even: 1001 / 2 is 500.5, rounded to 500; 1003 / 2 to 502.
    for (const auto& [width, height] : { std::pair { 1001, 500 }, std::pair { 1003, 502 } })
    {
        // A height of 10 is far too short, so the result is the rounded minimum. The two widths
        // belong together: rounding halves up would give 501 for the first, and cutting them off
        // would give 501 for the second.
        juce::Rectangle<int> bounds (0, 0, width, 10);
        range.checkBounds (bounds, bounds, { 0, 0, 100000, 100000 }, false, false, true, false);
        EXPECT_EQ (bounds.getHeight(), height) << width;
    }
}
} // namespace
