/*
 * Shows the cabinet list as clickable rows and keeps it in step with the channels. Everything
 * passes through refresh, which compares the channels' state with the cached copies and rebuilds
 * sections, columns and size only when the list or the factory count changed or the panel has no
 * height yet. Lists reads the panel's cached entries and sections directly, so they have to be
 * filled before layout measures them; painting and hit tests then share the same row rectangles.
 * The timer, a picked row and the Bypass key all end in refresh.
 */
#include "face/console/CabPanel.h"

#include "face/Fonts.h"
#include "face/Theme.h"
#include "processor/channels/Channels.h"
#include "processor/channels/UserIrList.h"

#include <algorithm>
#include <cmath>

namespace face
{
namespace
{
namespace theme = ui::theme;

const juce::Colour titleColour = theme::plateText.withAlpha ((juce::uint8) 0x73);
const juce::Colour dividerColour = theme::accent.withAlpha ((juce::uint8) 0x47);
const juce::Colour rowColour = theme::plateText.withAlpha ((juce::uint8) 0xd9);
const juce::Colour hoverColour = theme::accent.withAlpha ((juce::uint8) 0x24);
const juce::Colour thumbColour = theme::accent.withAlpha ((juce::uint8) 0x99);
// The mark of a row that is not the current one: the hot orange burnt almost to the ground.
const juce::Colour markOff = theme::markOff;

constexpr int keyWidth = 92, keyHeight = 28;

void drawListText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float px, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (CabPanel::listFont (px));
    g.drawText (text.toUpperCase(), area, juce::Justification::centredLeft, true);
}

// The folder of a factory entry below the factory folder, or "Factory" for one lying in it.
juce::String groupOf (const juce::String& relative)
{
    // Nested folders stay whole: "a/b/c.wav" gives "a/b", while "c.wav" gives "Factory".
    const auto folder = relative.containsChar ('/') ? relative.upToLastOccurrenceOf ("/", false, false) : juce::String();
    return folder.isEmpty() ? juce::String ("Factory") : folder;
}
} // namespace

juce::String CabPanel::rowText (const juce::String& path) { return channels::displayName (path).toUpperCase(); }

juce::Font CabPanel::listFont (float heightPx) { return font (heightPx).withExtraKerningFactor (0.08f); }

// ---- The lists

CabPanel::Lists::Lists (CabPanel& owner) : panel (owner) {}

int CabPanel::Lists::columnsOf (int s) const
{
    const auto& parts = panel.parts;
    if (s < 0 || s >= (int) parts.size())
        return 1;
    const int count = parts[(size_t) s].count;
    // Division rounded up: at 6 rows, 13 entries take (13 + 5) / 6 = 3 columns. An empty section
    // still keeps one column, which its title needs.
    return std::max (1, (count + rows - 1) / rows);
}

int CabPanel::Lists::sectionOffset (int s) const
{
    int x = 0;
    for (int t = 0; t < s && t < (int) widths.size(); ++t)
        x += columnsOf (t) * widths[(size_t) t] + sectionGap;
    return x;
}

juce::Rectangle<int> CabPanel::Lists::rowBounds (int entry) const
{
    const auto& parts = panel.parts;
    // Sections and widths match only once layout has run for them; until then a row has no place,
    // and the empty rectangle holds no point.
    if (parts.empty() || widths.size() != parts.size())
        return {};
    int s = (int) parts.size() - 1;
    // first + count is one past a section's last entry, so an empty section is passed over. An
    // entry beyond them all stays with the last section.
    for (int t = 0; t < (int) parts.size(); ++t)
        if (parts[(size_t) t].first + parts[(size_t) t].count > entry)
        {
            s = t;
            break;
        }
    // Entries run down a column before going right: at 6 rows, the section's entry 8 lies in
    // column 8 / 6 = 1, row 8 % 6 = 2, so its y is 2 * 28 + 34 = 90.
    const int k = entry - parts[(size_t) s].first;
    const int width = widths[(size_t) s];
    return { sectionOffset (s) + width * (k / rows), (k % rows) * rowHeight + top, width - 8, rowHeight };
}

int CabPanel::Lists::indexAt (juce::Point<int> point) const
{
    for (int i = 0; i < panel.cached.size(); ++i)
        if (rowBounds (i).contains (point))
            return i;
    return -1;
}

void CabPanel::Lists::layout (int rowsPerColumn)
{
    ++layouts;
    rows = std::max (1, rowsPerColumn);
    // Rows move in a new layout, so the old index could light a different entry.
    hovered = -1;
    const auto measure = listFont (15.0f);
    widths.clear();
    // Room for two rows at least: the two hint lines of an empty "Yours" section take exactly that
    // height.
    int largest = 2;
    for (const auto& part : panel.parts)
    {
        float longest = 0.0f;
        for (int i = part.first; i < part.first + part.count && i < panel.cached.size(); ++i)
            longest = std::max (longest, measure.getStringWidthFloat (rowText (panel.cached[i])));
        const int w = (int) std::ceil (longest);
        // The 48 covers the mark and margins around the text, which paint draws 32 in and 46
        // narrower than the column. A text of 150 gives 198, one of 100 the least width of 176,
        // one of 300 is held to 320 and cut with an ellipsis.
        widths.push_back (part.count == 0 || w < 128 ? narrowest : std::clamp (w + 48, narrowest, widest));
        largest = std::max (largest, part.count);
    }
    const int last = (int) panel.parts.size() - 1;
    const int width = last < 0 ? 0 : sectionOffset (last) + columnsOf (last) * widths[(size_t) last];
    setSize (width, std::min (largest, rows) * rowHeight + top);
    repaint();
}

void CabPanel::Lists::paint (juce::Graphics& g)
{
    const auto& parts = panel.parts;
    if (widths.size() != parts.size())
        return;
    for (int s = 0; s < (int) parts.size(); ++s)
    {
        const int x = sectionOffset (s), width = widths[(size_t) s];
        drawListText (g, parts[(size_t) s].title, { x + 8, 4, width - 16, 26 }, 13.0f, titleColour);
    }
    if (! parts.empty())
    {
        const int x = sectionOffset ((int) parts.size() - 1);
        g.setColour (dividerColour);
        g.fillRect (x - 12, 2, 1, getHeight() - 4);
        // With no entries beyond the factory ones, the last section is empty and the hints stand
        // where its first two rows would be.
        if (panel.cachedFactory == panel.cached.size())
        {
            const int width = widths.back();
            drawListText (g, "Drop IR files here", { x + 8, 34, width - 16, rowHeight }, 13.0f, rowColour);
            drawListText (g, "or press Add", { x + 8, 62, width - 16, rowHeight }, 13.0f, rowColour);
        }
    }
    for (int i = 0; i < panel.cached.size(); ++i)
    {
        const auto row = rowBounds (i);
        const bool current = i == panel.current;
        if (i == hovered)
        {
            g.setColour (hoverColour);
            g.fillRoundedRectangle (row.toFloat(), 5.0f);
        }
        g.setColour (current ? theme::hot : markOff);
        g.fillRoundedRectangle (juce::Rectangle<float> ((float) row.getX() + 10.0f, (float) row.getY() + 11.0f, 12.0f, 6.0f),
                                2.0f);
        // A row is its column less 8.
        const int column = row.getWidth() + 8;
        drawListText (g, rowText (panel.cached[i]), { row.getX() + 32, row.getY(), std::max (0, column - 46), rowHeight },
                      15.0f, current ? theme::text : rowColour);
    }
}

void CabPanel::Lists::mouseMove (const juce::MouseEvent& event)
{
    const int now = indexAt (event.getPosition());
    if (now == hovered)
        return;
    hovered = now;
    setMouseCursor (now >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void CabPanel::Lists::mouseExit (const juce::MouseEvent&)
{
    if (hovered < 0)
        return;
    hovered = -1;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void CabPanel::Lists::mouseDown (const juce::MouseEvent& event)
{
    if (const int entry = indexAt (event.getPosition()); entry >= 0)
        panel.pick (entry);
}

// ---- The panel

CabPanel::CabPanel (channels::Channels& channels, juce::Point<int> maxSize) : source (channels), maximum (maxSize)
{
    // The words stand in the order of the Key enum, which is the index into keys from here on.
    const char* words[] = { "Add", "Bypass", "Save", "Rename", "Remove", "OK" };
    for (size_t k = 0; k < keys.size(); ++k)
    {
        keys[k] = std::make_unique<panel::WordKey> (words[k]);
        addAndMakeVisible (*keys[k]);
    }
    const auto call = [] (const std::function<void()>& action) {
        if (action)
            action();
    };
    keys[add]->onClick = [this, call] { call (onAdd); };
    keys[bypass]->onClick = [this, call] {
        call (onBypass);
        // Read back at once, so the key's light and the dimmed rows need not wait for the next
        // tick.
        refresh();
    };
    keys[save]->onClick = [this, call] { call (onSave); };
    keys[rename]->onClick = [this, call] { call (onRename); };
    keys[remove]->onClick = [this, call] { call (onRemove); };
    keys[ok]->onClick = [this, call] { call (onClose); };

    view.setScrollBarsShown (false, true, false, true);
    view.setScrollBarThickness (8);
    view.getHorizontalScrollBar().setColour (juce::ScrollBar::thumbColourId, thumbColour);
    // The false keeps ownership here: rowsView is a member, and the viewport must not delete it.
    view.setViewedComponent (&rowsView, false);
    addAndMakeVisible (view);

    refresh();
    if (current >= 0)
    {
        const auto row = rowsView.rowBounds (current);
        // Scrolls just far enough to show the row with 8 to spare: a right edge at 900 in a view
        // 620 wide gives a shift of 288.
        if (const int shift = row.getRight() - view.getWidth() + 8; shift > 0)
            view.setViewPosition (shift, 0);
    }
    startTimer (250);
}

CabPanel::~CabPanel()
{
    stopTimer();
    view.setViewedComponent (nullptr, false);
}

void CabPanel::timerCallback() { refresh(); }

void CabPanel::pick (int entry)
{
    // The callback goes first, so the refresh after it already finds the new current entry and
    // moves the mark within the same click.
    if (onPick)
        onPick (entry);
    refresh();
}

void CabPanel::rebuildSections()
{
    parts.clear();
    for (int i = 0; i < cachedFactory; ++i)
    {
        const auto group = groupOf (source.factoryIrName (i));
        // Sections are runs of neighbours: a folder that turns up again after another one opens a
        // second section of the same title.
        if (parts.empty() || parts.back().title != group)
            parts.push_back ({ group, i, 0 });
        ++parts.back().count;
    }
    if (cachedFactory == 0)
        parts.push_back ({ "Factory", 0, 0 });
    // Pushed even when empty and kept last: paint draws the divider and the drop hints at the last
    // section.
    parts.push_back ({ "Yours", cachedFactory, cached.size() - cachedFactory });
}

void CabPanel::refresh()
{
    const int now = source.userIrIndex();
    const bool off = ! source.cabOn();
    const auto& list = source.userIrPaths();
    const int factory = source.factoryIrEntries();
    // The height test covers the first call, when an empty list would equal the empty cache and
    // the panel would stay without sections or size.
    const bool rebuild = list != cached || factory != cachedFactory || getHeight() == 0;

    // Handled ahead of the early return, since the bypass can change while list and current entry
    // stay the same.
    if (off != bypassed || rebuild)
    {
        bypassed = off;
        if (bypassShownLit != off)
        {
            bypassShownLit = off;
            keys[bypass]->setLit (off);
        }
        rowsView.setAlpha (off ? 0.4f : 1.0f);
    }
    if (! rebuild && now == current)
        return;

    cached = list;
    cachedFactory = factory;
    current = now;
    keys[save]->setEnabled (current >= 0);
    keys[rename]->setEnabled (current >= 0 && current >= cachedFactory);
    keys[remove]->setEnabled (current >= 0 && current >= cachedFactory);

    if (rebuild)
    {
        rebuildSections();
        // A height limit of 500 gives (500 - 108) / 28 = 14 rows per column.
        rowsView.layout (std::max (6, (maximum.y - 108) / Lists::rowHeight));
        const int available = std::max (620, maximum.x - 32);
        const int g = std::max (620, std::min (available, rowsView.getWidth()));
        const bool scrolls = rowsView.getWidth() > available;
        view.setBounds (16, 10, g, rowsView.getHeight() + (scrolls ? view.getScrollBarThickness() + 4 : 0));
        const int y = view.getBottom() + 14;
        // Counted back from the right edge: for g = 620 the keys lie at 544, 424, 322 and 220,
        // clear of Bypass, which ends at 210. OK ends at 636, level with the view.
        const int okX = g - 76, removeX = okX - 120, renameX = removeX - 102, saveX = renameX - 102;
        const int xs[] = { 16, 16 + keyWidth + 10, saveX, renameX, removeX, okX };
        for (size_t k = 0; k < keys.size(); ++k)
            keys[k]->setBounds (xs[k], y, keyWidth, keyHeight);
        setSize (g + 32, view.getBottom() + 52);
    }
    rowsView.repaint();
}
} // namespace face
