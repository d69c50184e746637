// The cabinet panel over the channels of a real Vintry amp playing impulse-response files:
// its sections, the geometry of rows, columns, keys and viewport as numbers, the refresh that
// follows the channels (stepped by hand, and doing nothing when nothing changed), the mouse on
// the rows, and its picture.

#include "CabinetConsole.h"
#include "appkit/Folders.h"
#include "face/Fonts.h"
#include "face/Sheet.h"
#include "face/Theme.h"
#include "face/console/CabPanel.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace qmtest;
using face::CabPanel;

struct Expected
{
    juce::String title;
    int first, count;
    bool operator== (const Expected&) const = default;
};

std::vector<Expected> sectionsOf (const CabPanel& panel)
{
    std::vector<Expected> out;
    for (const auto& s : panel.sections())
        out.push_back ({ s.title, s.first, s.count });
    return out;
}

void PrintTo (const Expected& e, std::ostream* os) { *os << e.title << " " << e.first << "+" << e.count; }

/** The sections a list should give, worked out from the files' own folders. */
std::vector<Expected> byFolder (const juce::StringArray& list, int factory)
{
    const auto root = mirelka::appkit::factoryFolder().getChildFile ("IRs");
    std::vector<Expected> out;
    for (int i = 0; i < factory; ++i)
    {
        const auto parent = juce::File (list[i]).getParentDirectory();
        const auto title = parent == root ? juce::String ("Factory") : parent.getRelativePathFrom (root);
        if (out.empty() || out.back().title != title)
            out.push_back ({ title, i, 0 });
        ++out.back().count;
    }
    if (factory == 0)
        out.push_back ({ "Factory", 0, 0 });
    out.push_back ({ "Yours", factory, list.size() - factory });
    return out;
}

/** Replaces the factory's responses with short ones of these names below its "IRs" folder,
    listed by the product's set in this order. */
void ownFactory (FileConsole& c, std::initializer_list<const char*> names)
{
    const auto factory = mirelka::appkit::factoryFolder();
    ASSERT_TRUE (factory.getChildFile ("IRs").deleteRecursively());
    const auto wav = pallon::writeWav ({ 0.5f, 0.2f });
    juce::StringArray lines;
    for (const char* name : names)
    {
        const auto file = factory.getChildFile ("IRs").getChildFile (name);
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithData (wav.data(), wav.size()));
        lines.add (juce::String ("IRs/") + name);
    }
    ASSERT_TRUE (factory.getChildFile ("sets/VintryAmp.txt").replaceWithText (lines.joinIntoString ("\n")));
    c.reread();
}

/** A text's width in the lists' lettering, measured by laying its glyphs out. */
float measured (const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (CabPanel::listFont (15.0f), text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getRight();
}

TEST (CabPanelSections, FactoryFoldersThenYoursAndAnEmptyFactorySectionWithoutFiles)
{
    FileConsole c;
    {
        CabPanel panel (c.memory(), { 1600, 869 });
        ASSERT_EQ (panel.factoryCount(), 31);
        EXPECT_EQ (sectionsOf (panel), byFolder (c.list(), 31));
        EXPECT_GE (panel.sections().size(), 3u);
        EXPECT_EQ (panel.sections().back().title, "Yours");
        // A factory entry is current: it may be saved, not renamed or removed.
        EXPECT_LT (panel.currentEntry(), 31);
        EXPECT_TRUE (panel.key (CabPanel::save).isEnabled());
        EXPECT_FALSE (panel.key (CabPanel::rename).isEnabled());
        EXPECT_FALSE (panel.key (CabPanel::remove).isEnabled());
        for (auto k : { CabPanel::add, CabPanel::bypass, CabPanel::ok })
            EXPECT_TRUE (panel.key (k).isEnabled());
    }

    // A factory of our own: two folders and one response lying in the folder itself.
    c.addUserIr ("mine.wav");
    ownFactory (c, { "Two/b.wav", "One/c.wav", "root.wav", "Two/a.wav" });
    {
        CabPanel panel (c.memory(), { 1600, 869 });
        ASSERT_EQ (panel.factoryCount(), 4);
        EXPECT_EQ (sectionsOf (panel), byFolder (c.list(), 4));
        std::vector<juce::String> titles;
        for (const auto& s : panel.sections())
            titles.push_back (s.title);
        EXPECT_EQ (std::count (titles.begin(), titles.end(), "Factory"), 1);
        EXPECT_EQ (std::count (titles.begin(), titles.end(), "One"), 1);
        EXPECT_EQ (std::count (titles.begin(), titles.end(), "Two"), 1);
        EXPECT_EQ (sectionsOf (panel).back(), (Expected { "Yours", 4, 1 }));
    }

    // No factory responses at all.
    ASSERT_TRUE (mirelka::appkit::factoryFolder().getChildFile ("IRs").deleteRecursively());
    c.reread();
    CabPanel panel (c.memory(), { 1600, 869 });
    EXPECT_EQ (sectionsOf (panel), (std::vector<Expected> { { "Factory", 0, 0 }, { "Yours", 0, 1 } }));
    // The user's own is current: every key may act on it.
    c.console->selectUserCabinet (0);
    panel.timerCallback();
    EXPECT_EQ (panel.currentEntry(), 0);
    EXPECT_TRUE (panel.key (CabPanel::rename).isEnabled());
    EXPECT_TRUE (panel.key (CabPanel::remove).isEnabled());
}

TEST (CabPanelGeometry, RowsColumnsWidthsKeysAndSizeFollowTheLayoutRules)
{
    FileConsole c;
    // Thirteen of the user's own, under names of three lengths.
    const juce::String longName = "a cabinet with a name far too long to fit any column at all";
    for (int i = 0; i < 13; ++i)
        c.addUserIr (juce::String (i + 10) + (i == 12 ? " " + longName : " box") + ".wav");
    c.reread();
    // (276 - 108) / 28 = 6 rows.
    CabPanel panel (c.memory(), { 4000, 276 });
    auto& lists = panel.lists();
    ASSERT_EQ (lists.rowsPerColumn(), 6);
    const auto& sections = panel.sections();
    const int yours = (int) sections.size() - 1;
    ASSERT_EQ (sections[(size_t) yours].count, 13);
    EXPECT_EQ (lists.columnsOf (yours), 3);

    // Widths: measured text + 48 within 176 … 320.
    const auto& widths = lists.columnWidths();
    ASSERT_EQ (widths.size(), sections.size());
    EXPECT_EQ (widths[(size_t) yours], 320);
    for (int s = 0; s < yours; ++s)
    {
        float widest = 0.0f;
        for (int i = sections[(size_t) s].first; i < sections[(size_t) s].first + sections[(size_t) s].count; ++i)
            widest = std::max (widest, measured (CabPanel::rowText (c.list()[i])));
        const int w = (int) std::ceil (widest);
        const int expected = w < 128 ? 176 : std::clamp (w + 48, 176, 320);
        EXPECT_NEAR (widths[(size_t) s], expected, 2) << sections[(size_t) s].title;
    }

    // Section offsets and the rows of the last section.
    int x = 0;
    for (int s = 0; s < (int) sections.size(); ++s)
    {
        EXPECT_EQ (lists.sectionOffset (s), x) << s;
        x += lists.columnsOf (s) * widths[(size_t) s] + 24;
    }
    const int lastX = lists.sectionOffset (yours);
    const int first = sections[(size_t) yours].first;
    struct Row
    {
        int k, x, y;
    } rows[] = { { 0, 0, 34 }, { 5, 0, 34 + 5 * 28 }, { 6, 320, 34 }, { 12, 640, 34 } };
    for (const auto& r : rows)
    {
        EXPECT_EQ (lists.rowBounds (first + r.k), juce::Rectangle<int> (lastX + r.x, r.y, 312, 28)) << r.k;
        EXPECT_EQ (lists.indexAt (lists.rowBounds (first + r.k).getCentre()), first + r.k) << r.k;
    }
    EXPECT_EQ (lists.indexAt ({ lastX + 640 + 315, 40 }), -1); // the 8 between columns
    EXPECT_EQ (lists.indexAt ({ lastX + 10, 20 }), -1);        // the title band
    EXPECT_EQ (lists.getWidth(), lastX + 3 * 320);
    EXPECT_EQ (lists.getHeight(), 6 * 28 + 34);

    // Wide enough room: the viewport shows the whole lists; the keys in their row.
    const int g = std::max (620, std::min (4000 - 32, lists.getWidth()));
    ASSERT_LE (lists.getWidth(), 4000 - 32);
    auto& view = panel.viewport();
    EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (16, 10, g, lists.getHeight()));
    const int y = view.getBottom() + 14;
    struct KeyPlace
    {
        CabPanel::Key key;
        int x;
    } places[] = { { CabPanel::add, 16 }, { CabPanel::bypass, 118 }, { CabPanel::ok, g - 76 }, { CabPanel::remove, g - 196 }, { CabPanel::rename, g - 298 }, { CabPanel::save, g - 400 } };
    for (const auto& p : places)
        EXPECT_EQ (panel.key (p.key).getBounds(), juce::Rectangle<int> (p.x, y, 92, 28)) << p.key;
    EXPECT_EQ (panel.getWidth(), g + 32);
    EXPECT_EQ (panel.getHeight(), view.getBottom() + 52);
}

TEST (CabPanelGeometry, ListsWiderThanTheRoomScrollSidewaysWithTheCurrentRowInView)
{
    FileConsole c;
    for (int i = 0; i < 40; ++i)
        c.addUserIr ("a long enough cabinet name number " + juce::String (i + 10) + ".wav");
    c.reread();
    c.console->selectUserCabinet (c.list().size() - 1);
    CabPanel panel (c.memory(), { 900, 276 });
    auto& lists = panel.lists();
    auto& view = panel.viewport();
    const int available = 900 - 32;
    ASSERT_GT (lists.getWidth(), available);
    EXPECT_EQ (view.getWidth(), available);
    EXPECT_EQ (view.getHeight(), lists.getHeight() + 8 + 4);
    EXPECT_EQ (view.getScrollBarThickness(), 8);
    EXPECT_TRUE (view.getHorizontalScrollBar().isVisible());
    EXPECT_EQ (panel.getWidth(), available + 32);
    // The current row's right edge 8 inside the view.
    const auto row = lists.rowBounds (panel.currentEntry());
    EXPECT_EQ (view.getViewPositionX(), row.getRight() - view.getWidth() + 8);

    // A narrow list takes the least width of 620.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE (c.userFolder().getChildFile ("a long enough cabinet name number " + juce::String (i + 10) + ".wav").deleteFile());
    ASSERT_TRUE (mirelka::appkit::factoryFolder().getChildFile ("IRs").deleteRecursively());
    c.reread();
    CabPanel small (c.memory(), { 900, 276 });
    EXPECT_EQ (small.lists().getWidth(), 176 + 24 + 176);
    EXPECT_EQ (small.viewport().getWidth(), 620);
    EXPECT_EQ (small.getWidth(), 652);
}

TEST (CabPanelRefresh, FollowsTheChannelsWithinATickAndLaysOutOnlyWhenTheListChanged)
{
    FileConsole c;
    CabPanel panel (c.memory(), { 1600, 869 });
    auto& lists = panel.lists();
    const int layouts = lists.layoutCount();
    EXPECT_FALSE (panel.bypassLit());
    EXPECT_FLOAT_EQ (lists.getAlpha(), 1.0f);

    // Nothing changed: no layout.
    for (int i = 0; i < 3; ++i)
        panel.timerCallback();
    EXPECT_EQ (lists.layoutCount(), layouts);

    // Switched off elsewhere: lit and dimmed at the next tick, still without a layout.
    c.setCabOn (false);
    panel.timerCallback();
    EXPECT_TRUE (panel.bypassLit());
    EXPECT_TRUE (panel.isBypassed());
    EXPECT_FLOAT_EQ (lists.getAlpha(), 0.4f);
    c.setCabOn (true);
    panel.timerCallback();
    EXPECT_FALSE (panel.bypassLit());
    EXPECT_FLOAT_EQ (lists.getAlpha(), 1.0f);

    // Another entry chosen elsewhere: the keys follow, still no layout.
    c.console->selectUserCabinet (12);
    panel.timerCallback();
    EXPECT_EQ (panel.currentEntry(), 12);
    EXPECT_EQ (lists.layoutCount(), layouts);

    // A file added: one layout, and the new one is a row of "Yours".
    c.addUserIr ("new one.wav");
    c.reread();
    panel.timerCallback();
    EXPECT_EQ (lists.layoutCount(), layouts + 1);
    EXPECT_EQ (panel.sections().back().count, 1);
    panel.timerCallback();
    EXPECT_EQ (lists.layoutCount(), layouts + 1);
}

TEST (CabPanelMouse, APressPicksTheRowAndTheHoverShowsAHand)
{
    FileConsole c;
    CabPanel panel (c.memory(), { 1600, 869 });
    std::vector<int> picked;
    panel.onPick = [&] (int k) {
        picked.push_back (k);
        c.console->selectUserCabinet (k);
    };
    auto& lists = panel.lists();
    const auto row = lists.rowBounds (9).getCentre().toFloat();
    lists.mouseMove (mouseAt (lists, row));
    EXPECT_EQ (lists.hoveredEntry(), 9);
    EXPECT_EQ (lists.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    lists.mouseMove (mouseAt (lists, { row.x, 10.0f }));
    EXPECT_EQ (lists.hoveredEntry(), -1);
    EXPECT_EQ (lists.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    lists.mouseMove (mouseAt (lists, row));
    lists.mouseExit (mouseAt (lists, row));
    EXPECT_EQ (lists.hoveredEntry(), -1);

    lists.mouseDown (mouseAt (lists, row, leftButton));
    lists.mouseDown (mouseAt (lists, { row.x, 10.0f }, leftButton));
    EXPECT_EQ (picked, std::vector<int> { 9 });
    // The press refreshed the panel at once.
    EXPECT_EQ (panel.currentEntry(), 9);
}

TEST (CabPanelPicture, RowsMarksAndTextsWhereTheyBelong)
{
    FileConsole c;
    c.console->selectUserCabinet (2);
    CabPanel panel (c.memory(), { 1024 - 72, 576 - 72 });
    auto& lists = panel.lists();
    lists.mouseMove (mouseAt (lists, lists.rowBounds (4).getCentre().toFloat()));
    const auto image = snapshot (lists, "cab-panel-lists");
    const auto mark = [&] (int entry) {
        const auto r = lists.rowBounds (entry);
        return juce::Point<int> (r.getX() + 16, r.getY() + 14);
    };
    EXPECT_TRUE (colourNear (image, mark (2).x, mark (2).y, ui::theme::hot, 8));
    EXPECT_TRUE (colourNear (image, mark (3).x, mark (3).y, juce::Colour (0xff3a2a22), 8));
    // The hovered row's ground, between its mark and its text.
    const auto hover = lists.rowBounds (4);
    EXPECT_TRUE (colourNear (image, hover.getX() + 27, hover.getY() + 3,
                             ui::theme::accent.withAlpha ((juce::uint8) 0x24), 8));
    // Every row writes its name right of its mark; the empty "Yours" says where files go.
    for (int entry : { 0, 2, 30 })
    {
        const auto r = lists.rowBounds (entry);
        EXPECT_FALSE (inkBounds (image, juce::Colours::transparentBlack, 40, { r.getX() + 32, r.getY(), 100, 28 }).isEmpty())
            << entry;
    }
    const int yoursX = lists.sectionOffset ((int) panel.sections().size() - 1);
    EXPECT_FALSE (inkBounds (image, juce::Colours::transparentBlack, 40, { yoursX + 8, 34, 120, 56 }).isEmpty());

    // The whole panel on its sheet, as the console shows it over the factory's responses.
    {
        face::Sheet sheet (std::make_unique<CabPanel> (c.memory(), juce::Point<int> (1024 - 72, 576 - 72)));
        sheet.setBounds (0, 0, 1024, 576);
        snapshot (sheet, "cab-panel");
    }
    // Its golden over a short list of our own: two sections, a user's row current.
    c.addUserIr ("07 Warm Box.wav");
    ownFactory (c, { "Open/1 Wide.wav", "Open/2 Narrow.wav", "Closed/3 Deep.wav" });
    c.console->selectUserCabinet (3);
    auto owned = std::make_unique<CabPanel> (c.memory(), juce::Point<int> (700, 300));
    const auto size = owned->getBounds().expanded (20).withZeroOrigin();
    face::Sheet sheet (std::move (owned));
    sheet.setBounds (size);
    expectMatchesGolden (snapshot (sheet, "cab-panel-small"), "face/console", "cab-panel");
}
} // namespace
