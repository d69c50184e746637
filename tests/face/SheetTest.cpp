// The sheet and the name tag: geometry from their rules, presses and keys, and pixels.

#include "face/Fonts.h"
#include "face/Sheet.h"
#include "face/Text.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
using namespace qmtest;

// Checks a sheet that centres its content over a dimmed area, a tag that places itself around a
// point, and the one shared look object with its colours and lettering. Geometry is compared with
// numbers worked out by hand. Input goes straight to the handlers, and painting is read back from
// snapshots, by single pixels and against golden images. The opaque green panel here serves as
// sheet content, so that a pixel of it can't be mistaken for the sheet's own colours.
struct Panel : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff2a6f4a));
        g.setColour (juce::Colours::white);
        g.drawText ("PANEL", getLocalBounds(), juce::Justification::centred);
    }
};

// The sheet takes ownership of a panel that already has its size, cw by ch. The callback keeps the
// raw `dismissals` pointer, so the counter must outlive the sheet; null leaves onDismiss unset.
std::unique_ptr<face::Sheet> sheetOn (int w, int h, int cw, int ch, int* dismissals)
{
    auto panel = std::make_unique<Panel>();
    panel->setSize (cw, ch);
    auto sheet = std::make_unique<face::Sheet> (std::move (panel));
    if (dismissals != nullptr)
        sheet->onDismiss = [dismissals] { ++*dismissals; };
    sheet->setSize (w, h);
    return sheet;
}

TEST (Sheet, CentresItsContentAndDismissesOutsideTheFrame)
{
    int dismissals = 0;
    auto sheet = sheetOn (600, 400, 200, 100, &dismissals);
    ASSERT_NE (sheet->content(), nullptr);
    EXPECT_TRUE (sheet->content()->isVisible());
    EXPECT_TRUE (sheet->getWantsKeyboardFocus());
    // Centred: (600 - 200) / 2 = 200 and (400 - 100) / 2 = 150. The frame below is the content
    // grown by 12 on each side.
    EXPECT_EQ (sheet->content()->getBounds(), juce::Rectangle<int> (200, 150, 200, 100));
    EXPECT_EQ (sheet->frame(), juce::Rectangle<int> (188, 138, 224, 124));

    struct Press
    {
        int x, y;
        bool dismisses;
    };
    // The frame's right and bottom edges are exclusive: 188 + 224 = 412 and 138 + 262 - 138 = 262
    // already lie outside, while 411, 261 and the left and top edges themselves lie inside.
    for (auto p : { Press { 412, 200, true }, Press { 300, 262, true }, Press { 188, 200, false }, Press { 300, 138, false },
                    Press { 187, 200, true }, Press { 300, 137, true }, Press { 411, 261, false }, Press { 5, 5, true } })
    {
        // Reset for each press, so that a press counted twice shows up as well as one not counted.
        dismissals = 0;
        sheet->mouseDown (mouseAt (*sheet, { (float) p.x, (float) p.y }, leftButton));
        EXPECT_EQ (dismissals, p.dismisses ? 1 : 0) << p.x << ", " << p.y;
    }

    // Moving or resizing the content puts it back in the middle.
    sheet->content()->setBounds (10, 10, 300, 60);
    // The new size is kept and the position 10, 10 is overruled: (600 - 300) / 2 = 150, (400 - 60)
    // / 2 = 170.
    EXPECT_EQ (sheet->content()->getBounds(), juce::Rectangle<int> (150, 170, 300, 60));
    // One pixel more leaves halves, 150.5 and 170.5, which round down to the same place.
    sheet->setSize (601, 401);
    EXPECT_EQ (sheet->content()->getBounds(), juce::Rectangle<int> (150, 170, 300, 60));
}

TEST (Sheet, EscapeWithoutModifiersOnly)
{
    int dismissals = 0;
    auto sheet = sheetOn (600, 400, 200, 100, &dismissals);
    struct Key
    {
        juce::KeyPress key;
        bool consumed;
    };
    const Key keys[] = {
        { juce::KeyPress (juce::KeyPress::escapeKey), true },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), false },
        { juce::KeyPress ('a'), false },
    };
    for (const auto& k : keys)
    {
        dismissals = 0;
        EXPECT_EQ (sheet->keyPressed (k.key), k.consumed) << k.key.getTextDescription();
        EXPECT_EQ (dismissals, k.consumed ? 1 : 0) << k.key.getTextDescription();
    }
    // Without a callback Escape is still consumed, and a press outside the frame must get by with
    // nothing to call.
    auto silent = sheetOn (600, 400, 200, 100, nullptr);
    EXPECT_TRUE (silent->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    silent->mouseDown (mouseAt (*silent, { 1, 1 }, leftButton));
}

TEST (Sheet, PaintsDimmingFrameAndOutline)
{
    auto sheet = sheetOn (600, 400, 200, 100, nullptr);
    const auto image = snapshot (*sheet, "sheet");
    // Far outside the frame only the translucent dimming is painted, so the snapshot keeps its
    // alpha of 0x38.
    EXPECT_TRUE (colourNear (image, 3, 3, juce::Colour (0x38000000), 2));
    // x = 194 lies in the 12-pixel margin between the frame's edge at 188 and the content's at
    // 200.
    EXPECT_TRUE (colourNear (image, 194, 200, juce::Colour (0xff0b0a12), 2));
    // On the outline, 0.6 inside the frame's left edge; the outline's colour over the dimming.
    const auto ring = juce::Colour (0xff0b0a12).overlaidWith (juce::Colour (0xb29778ff));
    EXPECT_TRUE (colourNear (image, 300, 138, ring, 12));
    EXPECT_TRUE (colourNear (image, 402, 200, juce::Colour (0xff0b0a12), 2)) << "inside the outline";
    EXPECT_TRUE (colourNear (image, 210, 160, juce::Colour (0xff2a6f4a), 2)) << "the content on top";
    expectMatchesGolden (image, "face", "sheet");
}

TEST (NameTag, SizedToItsTextAndKeptInsideItsParent)
{
    juce::Component parent;
    parent.setSize (400, 200);
    // getComponentAt finds nothing in a hidden component, so the click check further down needs
    // the parent visible.
    parent.setVisible (true);
    face::NameTag tag;
    // Added hidden, so the visibility checked below comes from setText.
    parent.addChildComponent (tag);
    // Both start true, so the check fails unless the tag turns them off.
    bool self = true, children = true;
    tag.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);

    const juce::String text = "Drive 7.5";
    // The tag is measured in capitals, with the extra kerning included; measuring the text as
    // passed would give another width.
    const float measured = face::font (21.2265625f).withExtraKerningFactor (0.06f).getStringWidthFloat (text.toUpperCase());
    tag.setText ({ 150.0f, 100.0f }, text);
    EXPECT_TRUE (tag.isVisible());
    // The text gets 15 of padding on each side and a further 2 around that, hence measured + 34.
    // The height of 36 centred on y = 100 starts at 82, and fractions round outwards to whole
    // pixels.
    const auto expected = juce::Rectangle<float> (150.0f - (measured + 30.0f) / 2.0f - 2.0f, 82.0f, measured + 34.0f, 36.0f)
                              .getSmallestIntegerContainer();
    EXPECT_EQ (tag.getBounds(), expected);

    // Centred on y = 5 the tag would start at -13, and its right half would pass x = 400; it is
    // shifted on both axes with its width unchanged.
    tag.setText ({ 395.0f, 5.0f }, text);
    EXPECT_EQ (tag.getRight(), 400) << "moved left to stay whole";
    EXPECT_EQ (tag.getY(), 0);
    EXPECT_EQ (tag.getWidth(), expected.getWidth());

    // Shifting can't make this one fit, so its width is cut to the parent's 400.
    tag.setText ({ 200.0f, 100.0f }, "a text much wider than the parent it is shown in");
    EXPECT_EQ (tag.getX(), 0);
    EXPECT_EQ (tag.getWidth(), 400);

    EXPECT_EQ (parent.getComponentAt (200, 100), &parent) << "clicks pass through";
    tag.setText ({ 200.0f, 100.0f }, {});
    EXPECT_FALSE (tag.isVisible());

    // The empty text hid the tag; setting it again brings it back for the snapshot.
    tag.setText ({ 150.0f, 100.0f }, text);
    const auto image = snapshot (tag, "tag");
    EXPECT_TRUE (colourNear (image, tag.getWidth() / 2, 4, juce::Colour (0xe8050509), 30));
    // Looks for lettering that stands out from the background, within an inset that leaves out the
    // tag's edges.
    EXPECT_FALSE (inkBounds (image, juce::Colour (0xe8050509), 80, { 10, 8, tag.getWidth() - 20, 20 }).isEmpty());
    expectMatchesGolden (image, "face", "name-tag");
}
} // namespace

namespace
{
TEST (AccentColours, HouseColoursAndTheKitsLettering)
{
    const auto& look = face::accentColours();
    const juce::uint32 colours[] = { 0xffff8a3d, 0xff9778ff, 0xffb9a6ff, 0xff111119, 0xff15151f, 0xff050509,
                                     0x1f9778ff, 0x3d9778ff, 0xffece9f6, 0xffa6a2bd, 0xff6f6b86 };
    // Must stop the test on a mismatch, since the loop indexes `colours` by the look's own size.
    ASSERT_EQ (look.colours.size(), std::size (colours));
    for (size_t i = 0; i < look.colours.size(); ++i)
        EXPECT_EQ (look.colours[i], colours[i]) << "colour " << i;
    // Repeated calls return the same object, not an equal copy.
    EXPECT_EQ (&face::accentColours(), &look);

    // These are called right below, so an empty one has to end the test here.
    ASSERT_TRUE (look.font && look.drawText && look.measure);
    EXPECT_FLOAT_EQ (look.font (14.0f).getHeight(), 14.0f);
    EXPECT_FALSE (look.font (14.0f).isBold());
    const auto font = face::font (20.0f);
    EXPECT_FLOAT_EQ (look.measure ("LOW CUT", font, 0.1f), face::trackedTextWidth ("LOW CUT", font, 0.1f));
    // The look's lettering is the kit's: the same pixels.
    juce::Image a (juce::Image::ARGB, 200, 40, true), b (juce::Image::ARGB, 200, 40, true);
    {
        // The inner scope ends both graphics contexts before the images are read.
        juce::Graphics ga (a), gb (b);
        ga.setColour (juce::Colours::white);
        gb.setColour (juce::Colours::white);
        look.drawText (ga, "LOW CUT", { 0, 0, 200, 40 }, font, 0.1f, juce::Justification::centred);
        face::drawTrackedText (gb, "LOW CUT", { 0, 0, 200, 40 }, font, 0.1f, juce::Justification::centred);
    }
    EXPECT_TRUE (sameWithin (a, b, { 0, 0.0 }));
    // Two blank images would also match, so this makes sure something was drawn.
    EXPECT_GT (peakAlpha (a), 200);
}

TEST (AccentColoursConcurrency, FirstCallsOnEightThreadsMakeOne)
{
    std::array<pallon::Look*, 8> seen {};
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while the threads run.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&, i] {
            ++ready;
            // Each thread waits until all eight have counted themselves in, so that their calls
            // overlap as closely as possible.
            while (ready.load() < (int) seen.size())
                std::this_thread::yield();
            // Each thread writes only its own slot, so the array needs no lock; the joins come
            // before the slots are read.
            seen[i] = &face::accentColours();
        });
    for (auto& t : threads)
        t.join();
    for (auto* p : seen)
        EXPECT_EQ (p, seen[0]);
    EXPECT_EQ (seen[0]->colours[1], 0xff9778ffu);
}
} // namespace
