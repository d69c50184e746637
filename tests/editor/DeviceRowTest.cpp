// One row of the devices page: its columns as numbers, its ink where the columns say, the
// alias for a pack without a name, the hover wash, and the rows as a golden.

#include "editor/DeviceRow.h"

#include "editor/widgets/ToneColours.h"
#include "face/Theme.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
using Pack = device::DeviceLibrary::Pack;
// The ink checks count whatever differs from this colour, so the sheet must be filled with exactly
// the same one.
const juce::Colour background (0xff050509);

Pack packOf (const char* name, const char* alias, bool model, int tone, device::DeviceLibrary::Slot slot)
{
    // Fields not set here keep Pack's defaults. The tone is the number the dot's colour is looked
    // up by, and the slot is stored as a plain integer, hence the cast.
    Pack p;
    p.name = name;
    p.alias = alias;
    p.isModel = model;
    p.toneType = tone;
    p.slot = (std::int32_t) slot;
    return p;
}

// Rows stacked on the list's dark well, as the list shows them.
class Sheet : public juce::Component
{
public:
    void paint (juce::Graphics& g) override { g.fillAll (background); }
};

TEST (DeviceRow, ColumnsAsNumbers)
{
    const auto wide = DeviceRow::layoutOf (300, 26, true);
    // The columns join without gaps when read from the right: the kind spans 212 to 268, ANY 168
    // to 212 and the name 26 to 168. The remove button stands apart, from 278 to 298.
    EXPECT_EQ (wide.kind, juce::Rectangle<int> (212, 0, 56, 26));
    EXPECT_EQ (wide.any, juce::Rectangle<int> (168, 0, 44, 26));
    EXPECT_EQ (wide.dotCentre, juce::Point<float> (15.0f, 13.0f));
    EXPECT_EQ (wide.name, juce::Rectangle<int> (26, 0, 142, 26));
    EXPECT_EQ (wide.remove, juce::Rectangle<int> (278, 4, 20, 18));
    // The name takes over the space of the missing column and runs up to the kind: 212 - 26 = 186.
    EXPECT_EQ (DeviceRow::layoutOf (300, 26, false).name, juce::Rectangle<int> (26, 0, 186, 26)) << "no ANY column";

    // Narrow rows: the columns shrink to nothing, never below.
    struct Case
    {
        int width;
        juce::Rectangle<int> kind, name, remove;
    };
    // The button sits 22 px from the right edge but never left of x 2. At width 40 it starts at 18
    // with its full 20 px; at 20 it would start at -2, so it is held at 2 and cut to 16; at 0
    // nothing is left of it.
    for (const auto& c : { Case { 40, { 8, 0, 0, 26 }, { 12, 0, 0, 26 }, { 18, 4, 20, 18 } },
                           Case { 20, { 8, 0, 0, 26 }, { 12, 0, 0, 26 }, { 2, 4, 16, 18 } },
                           Case { 0, { 8, 0, 0, 26 }, { 12, 0, 0, 26 }, { 2, 4, 0, 18 } } })
    {
        const auto layout = DeviceRow::layoutOf (c.width, 26, true);
        EXPECT_EQ (layout.kind, c.kind) << c.width;
        EXPECT_EQ (layout.any.getWidth(), 0) << c.width;
        EXPECT_EQ (layout.name, c.name) << c.width;
        EXPECT_EQ (layout.remove, c.remove) << c.width;
    }
    // The button leaves 4 px free above and below, 26 - 8 = 18 in a normal row, so a row 8 px high
    // leaves it no height.
    EXPECT_EQ (DeviceRow::layoutOf (300, 8, false).remove.getHeight(), 0);

    DeviceRow row (packOf ("Clean", "", false, 0, device::DeviceLibrary::Slot::any));
    row.setSize (300, 26);
    // The real component must place its button where layoutOf says, not just compute it.
    EXPECT_EQ (row.removeButton.getBounds(), juce::Rectangle<int> (278, 4, 20, 18));
    EXPECT_EQ (row.removeButton.colour, juce::Colour (0xffe06a6a));
}

TEST (DeviceRow, InkWhereTheColumnsSay)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Sheet sheet;
    DeviceRow any (packOf ("", "Lead Alias", false, 4, device::DeviceLibrary::Slot::any));
    DeviceRow model (packOf ("Clean Model", "ignored alias", true, 0, device::DeviceLibrary::Slot::preamp));
    for (auto* row : { &any, &model })
        sheet.addAndMakeVisible (row);
    any.setBounds (0, 0, 300, 26);
    model.setBounds (0, 26, 300, 26);
    sheet.setSize (300, 52);
    const auto image = qmtest::snapshot (sheet, "rows");

    // The dot in the tone's colour, centred on (15, 13).
    EXPECT_TRUE (qmtest::colourNear (image, 15, 13, ui::levelColour (4), 8));
    EXPECT_TRUE (qmtest::colourNear (image, 15, 26 + 13, ui::levelColour (0), 8));
    // A dot 6 px across reaches 3 px from its centre, so 5 px below it the well must show again.
    EXPECT_TRUE (qmtest::colourNear (image, 15, 13 + 5, background, 2)) << "6 px across only";

    // Each text inside its own column: the name from x 26, the tags right-aligned.
    const auto ink = [&] (juce::Rectangle<int> area) { return qmtest::inkBounds (image, background, 40, area); };
    // The area starts 6 px left of the name column, so a name drawn too early would be seen too.
    const auto name = ink ({ 20, 0, 150, 26 });
    ASSERT_FALSE (name.isEmpty()) << "the alias stands in for the empty name";
    EXPECT_NEAR (name.getX(), 27, 2);
    const auto anyTag = ink ({ 168, 0, 44, 26 });
    const auto kindTag = ink ({ 212, 0, 56, 26 });
    ASSERT_FALSE (anyTag.isEmpty());
    ASSERT_FALSE (kindTag.isEmpty());
    // Right-aligned text ends at its column's edge, 168 + 44 = 212 here and 212 + 56 = 268 below;
    // the 2 px allow for the space around a glyph.
    EXPECT_NEAR (anyTag.getRight(), 212, 2);
    EXPECT_NEAR (kindTag.getRight(), 268, 2);
    EXPECT_TRUE (ink ({ 168, 26, 44, 26 }).isEmpty()) << "a preamp pack has no ANY";
    const auto modelTag = ink ({ 212, 26, 56, 26 });
    EXPECT_LT (modelTag.getWidth(), kindTag.getWidth()) << "NAM is shorter than PACK";
}

TEST (DeviceRow, HoverWashAndGolden)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Sheet sheet;
    // Components cannot be copied or moved, so the vector holds pointers. It is declared after the
    // sheet and so destroyed first, each row leaving its parent while that still exists.
    std::vector<std::unique_ptr<DeviceRow>> rows;
    rows.push_back (std::make_unique<DeviceRow> (packOf ("Clean Amp", "", false, 0, device::DeviceLibrary::Slot::preamp)));
    rows.push_back (std::make_unique<DeviceRow> (packOf ("Edge Pedal", "", true, 1, device::DeviceLibrary::Slot::pedal)));
    rows.push_back (std::make_unique<DeviceRow> (packOf ("", "Crunch Alias", false, 2, device::DeviceLibrary::Slot::any)));
    // The overlong name is here so that the golden shows how a row fits text wider than its
    // column.
    rows.push_back (std::make_unique<DeviceRow> (
        packOf ("A High Gain Capture With A Name Far Too Long For Its Row", "", true, 3, device::DeviceLibrary::Slot::any)));
    rows.push_back (std::make_unique<DeviceRow> (packOf ("Modern", "", false, 4, device::DeviceLibrary::Slot::preamp)));
    for (size_t i = 0; i < rows.size(); ++i)
    {
        sheet.addAndMakeVisible (*rows[i]);
        rows[i]->setBounds (0, (int) i * DeviceRow::height, 300, DeviceRow::height);
    }
    sheet.setSize (300, (int) rows.size() * DeviceRow::height);

    const auto still = qmtest::snapshot (sheet, "still");
    // The handler is called directly, with no real pointer involved; the snapshot after it draws
    // the row in its new state.
    rows[1]->mouseEnter (qmtest::mouseAt (*rows[1], { 100.0f, 13.0f }));
    EXPECT_TRUE (rows[1]->hovered);
    const auto hovered = qmtest::snapshot (sheet, "hovered");
    // White at alpha 0x10 over the well, where the row has no text.
    const auto washed = background.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x10));
    // The wash lifts the red channel from 5 to about 21, so a tolerance of 1 clearly tells a
    // washed row from a plain one.
    EXPECT_TRUE (qmtest::colourNear (hovered, 190, 26 + 3, washed, 1));
    EXPECT_TRUE (qmtest::colourNear (still, 190, 26 + 3, background, 1));
    EXPECT_TRUE (qmtest::colourNear (hovered, 190, 3, background, 1)) << "only the row under the pointer";
    rows[1]->mouseExit (qmtest::mouseAt (*rows[1], { 100.0f, 13.0f }));
    EXPECT_FALSE (rows[1]->hovered);

    // This image was taken before the pointer left, so the golden includes the wash on the second
    // row.
    expectMatchesGolden (hovered, "editor", "device-rows");
}
} // namespace
