/*
 * Shows the trademark text and, under it, a table of the devices found in the installed packs, on
 * a card over a dimmed backdrop. Table::rebuild scans the library, folds packs of the same device
 * into one row, then disambiguates, sorts and lays out. layout gives each row its place in
 * rowHits, which paint, rowAt and mouseDown work from; openRow and hoverRow are indexes into it,
 * counted across both groups. rowHits points at the rows themselves, so a change to the row lists
 * must be followed by layout before the next paint or click. Resizing the panel only lays out
 * again, without a scan.
 */
#include "editor/DisclaimerPanel.h"

#include "editor/widgets/DevicePhoto.h"
#include "face/Text.h"
#include "synth/Resources.h"

#include <algorithm>

namespace
{
constexpr int scrollBarPx = 8;
constexpr int rowPx = 20;
constexpr int detailPx = 180;

// Reads the text as UTF-8 and trims it, so that a field holding only blanks counts as empty in the
// checks below.
juce::String trimmedOf (const std::string& s) { return juce::String::fromUTF8 (s.c_str(), (int) s.size()).trim(); }

juce::Font plainFont() { return juce::Font (13.0f); }

juce::String joined (const juce::Array<int>& years)
{
    juce::StringArray texts;
    for (int y : years)
        texts.add (juce::String (y));
    return texts.joinIntoString (", ");
}

juce::String originOf (const DisclaimerPanel::DeviceRow& r)
{
    // Two different places give both with an arrow, design first; otherwise the place of making
    // wins, and the place of design stands in when that is empty.
    if (r.designedIn.isNotEmpty() && r.madeIn.isNotEmpty() && r.designedIn != r.madeIn)
        return r.designedIn + juce::String::fromUTF8 (" \xe2\x86\x92 ") + r.madeIn;
    return r.madeIn.isNotEmpty() ? r.madeIn : r.designedIn;
}
} // namespace

juce::String DisclaimerPanel::disclaimerText()
{
    // resized measures this text and Prose::paint draws it, so both have to take it from here for
    // the height to fit.
    const auto text = mainData::resource ("disclaimer_txt");
    return juce::String::fromUTF8 (text.data, text.size).trim();
}

void DisclaimerPanel::Prose::paint (juce::Graphics& g)
{
    g.setColour (ui::theme::textMuted);
    g.setFont (plainFont());
    g.drawFittedText (disclaimerText(), getLocalBounds(), juce::Justification::topLeft, 200);
}

void DisclaimerPanel::DeviceRow::merge (const DeviceRow& other)
{
    // A plain sum: a file named by two packs counts twice, as only names within one pack were
    // compared. Packs of 8 and 4 files give 12.
    captureCount += other.captureCount;
    for (int y : other.years)
        years.addIfNotAlreadyThere (y);
    years.sort();
    packs.insert (packs.end(), other.packs.begin(), other.packs.end());
    for (const auto& c : other.controls)
        controls.addIfNotAlreadyThere (c);
    // The first pack with a picture keeps the place. The serial, the capturer and the pack name
    // likewise stay those of the row merged into.
    if (photoPack == nullptr)
        photoPack = other.photoPack;
}

DisclaimerPanel::Table::Table (const juce::String& name) : productName (name) {}

void DisclaimerPanel::Table::rebuild()
{
    shippedRows.clear();
    userRows.clear();
    openRow = -1;
    hoverRow = -1;
    const auto packs = device::DeviceLibrary::scan (productName, device::DeviceLibrary::Slot::any, true);
    for (const auto& pack : packs)
    {
        DeviceRow row;
        const auto& rig = pack.rig;
        // Only the first nam stage describes the device. A pack without one can still get a row,
        // under its pack name and with no captures counted.
        const auto nam = std::find_if (rig.chain.begin(), rig.chain.end(),
                                       [] (const device::RigStage& s) { return s.kind == device::RigStage::Kind::nam; });
        if (nam != rig.chain.end())
        {
            row.make = trimmedOf (nam->make);
            row.model = trimmedOf (nam->model);
            row.serial = trimmedOf (nam->serial_number);
            row.designedIn = trimmedOf (nam->designed_in);
            row.madeIn = trimmedOf (nam->made_in);
            if (nam->year > 0)
                row.years.add (nam->year);
            // A file listed more than once counts once: 6 entries naming 4 files make a count of
            // 4.
            juce::StringArray files;
            for (const auto& f : nam->captures.files)
                files.addIfNotAlreadyThere (trimmedOf (f.file));
            row.captureCount = files.size();
            for (const auto& c : nam->captures.controls)
                if (trimmedOf (c.name).isNotEmpty())
                    row.controls.addIfNotAlreadyThere (trimmedOf (c.name));
        }
        row.packName = pack.name.trim().isNotEmpty() ? pack.name.trim() : pack.alias.trim();
        // Without a model the pack's name stands in; with neither there is nothing to show and the
        // pack is left out.
        if (row.model.isEmpty())
            row.model = row.packName;
        if (row.model.isEmpty())
            continue;
        const auto family = pack.familyId.trim();
        // Tells units of the same make and model apart: by serial, else by family, else by pack
        // name. Two packs of one unit with the same serial thus share a row, while two without
        // serial or family share one only if their pack names agree.
        row.key = row.serial.isNotEmpty() ? row.serial : (family.isNotEmpty() ? family : row.packName);
        row.capturedBy = trimmedOf (rig.modeled_by);
        row.packs.push_back ({ (int) pack.toneType, pack.alias.trim().isNotEmpty() ? pack.alias.trim() : row.packName });
        // Kept as a copy because packs ends with this method, while the picture is read only when
        // the row is opened.
        if (trimmedOf (rig.picture).isNotEmpty())
            row.photoPack = std::make_shared<const device::DeviceLibrary::Pack> (pack);

        // The two groups are searched separately, so a device found in both a factory and a user
        // pack has a row in each.
        auto& group = pack.isFactory ? shippedRows : userRows;
        const auto same = std::find_if (group.begin(), group.end(), [&] (const DeviceRow& r) { return r.make == row.make && r.model == row.model && r.key == row.key; });
        if (same != group.end())
            same->merge (row);
        else
            group.push_back (std::move (row));
    }
    for (auto* group : { &shippedRows, &userRows })
    {
        // Has to come before the sort, which orders by displayModel.
        disambiguate (*group);
        std::stable_sort (group->begin(), group->end(), [] (const DeviceRow& a, const DeviceRow& b) {
            if (const int c = a.make.compareIgnoreCase (b.make); c != 0)
                return c < 0;
            if (const int c = a.displayModel.compareIgnoreCase (b.displayModel); c != 0)
                return c < 0;
            return a.serial.compareIgnoreCase (b.serial) < 0;
        });
        // Orders the channels by tone type; the stable sort leaves those of equal type in the
        // order of the scan, in which merge appended them.
        for (auto& r : *group)
            std::stable_sort (r.packs.begin(), r.packs.end(),
                              [] (const DeviceRow::PackEntry& a, const DeviceRow::PackEntry& b) { return a.toneType < b.toneType; });
    }
    // The sort has moved the rows, and rowHits is out of date until layout fills it again.
    layout();
}

void DisclaimerPanel::Table::disambiguate (std::vector<DeviceRow>& group)
{
    for (auto& row : group)
    {
        row.displayModel = row.model;
        // Counts the row itself, so below 2 means the name is unique. It compares model and not
        // displayModel, which earlier turns of the loop may already have changed.
        const auto namesakes = std::count_if (group.begin(), group.end(), [&] (const DeviceRow& r) { return r.make == row.make && r.model == row.model; });
        if (namesakes < 2)
            continue;
        // Tries the pack name without the maker and a closing bracket: make "Maker", model "Lead"
        // and pack name "Maker Lead 50 (Bright)" give "Lead 50".
        auto candidate = row.packName;
        if (row.make.isNotEmpty() && candidate.startsWithIgnoreCase (row.make + " "))
            candidate = candidate.substring (row.make.length() + 1).trim();
        if (candidate.endsWith (")") && candidate.contains ("("))
            candidate = candidate.upToLastOccurrenceOf ("(", false, false).trim();
        // "Maker Lead (Bright)" comes down to the model itself and tells nothing apart, so a
        // serial of 1234 makes it "Lead 1234". Without a serial the plain model stays.
        if (candidate.isNotEmpty() && ! candidate.equalsIgnoreCase (row.model))
            row.displayModel = candidate;
        else if (row.serial.isNotEmpty())
            row.displayModel = row.model + " " + row.serial;
    }
}

juce::String DisclaimerPanel::Table::groupTitle (const std::vector<DeviceRow>& group, bool shipped)
{
    juce::String title (shipped ? "SHIPPED WITH VARNELAMP" : "ADDED BY YOU");
    int n = 0;
    for (const auto& r : group)
        n += r.captureCount;
    if (n > 0)
        title << juce::String::fromUTF8 (" \xe2\x80\x94 ") << n << (n == 1 ? " NAM CAPTURE" : " NAM CAPTURES");
    return title;
}

void DisclaimerPanel::Table::layout()
{
    rowHits.clear();
    groupHeaders.clear();
    detailBox = {};
    // 18 for the column titles and 1 for the rule that paint draws below them. With one group of
    // three rows and row 1 open, the group title sits at 25, the rows at 43 and 63, the detail box
    // at 83 and the last row at 263; the height becomes 291.
    int y = 19;
    for (bool shipped : { true, false })
    {
        auto& group = shipped ? shippedRows : userRows;
        if (group.empty())
            continue;
        y += 6;
        groupHeaders.push_back ({ groupTitle (group, shipped), { 0, y, tableWidth, 18 } });
        y += 18;
        for (auto& row : group)
        {
            rowHits.push_back ({ &row, { 0, y, tableWidth, rowPx } });
            y += rowPx;
            if ((int) rowHits.size() - 1 == openRow)
            {
                detailBox = { 0, y, tableWidth, detailPx };
                y += detailPx;
            }
        }
    }
    // Makes room for the message that paint draws from 29 to 69 when there are no rows.
    if (rowHits.empty())
        y += 50;
    setSize (tableWidth, y + 8);
    // setSize alone repaints nothing when the height stays the same, as when another row is opened
    // in place of the open one.
    repaint();
}

juce::Image DisclaimerPanel::Table::readPhoto (const device::DeviceLibrary::Pack& pack)
{
    return devicephoto::read (pack);
}

namespace
{
// The six columns from the left, the last taking what remains before the 16-pixel marker.
std::array<juce::Rectangle<int>, 6> columnsOf (juce::Rectangle<int> band)
{
    // The fixed widths add up to 592, so a band of 694 leaves 86 for the last column. In a band of
    // 320 the first two are whole, the third gets 34 and the others nothing.
    band.removeFromRight (16);
    std::array<juce::Rectangle<int>, 6> columns;
    const int widths[] = { 120, 150, 96, 56, 170 };
    for (int i = 0; i < 5; ++i)
        columns[(size_t) i] = band.removeFromLeft (juce::jmin (widths[i], band.getWidth()));
    columns[5] = band;
    return columns;
}
} // namespace

void DisclaimerPanel::Table::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const auto header = columnsOf ({ 0, 0, width, juce::jmin (getHeight(), 18) });
    const char* titles[] = { "MAKER", "MODEL", "CAPTURES", "YEAR", "SERIAL", "ORIGIN" };
    g.setColour (ui::theme::textDim);
    for (int i = 0; i < 6; ++i)
    {
        auto area = header[(size_t) i];
        if (i == 2 || i == 5)
            area = area.withTrimmedRight (10);
        face::drawTrackedText (g, titles[i], area.toFloat(), ui::font (11.0f), 0.08f, juce::Justification::centredLeft);
    }
    g.setColour (ui::theme::accentLine);
    g.fillRect (0, 18, width, 1);

    g.setColour (ui::theme::accent);
    for (const auto& h : groupHeaders)
        face::drawTrackedText (g, h.text, h.area.toFloat(), ui::font (11.0f), 0.1f, juce::Justification::centredLeft);

    g.setFont (plainFont());
    for (int i = 0; i < (int) rowHits.size(); ++i)
    {
        const auto& hit = rowHits[(size_t) i];
        const auto& r = *hit.row;
        if (i == openRow || i == hoverRow)
        {
            g.setColour (ui::theme::accent.withAlpha (i == openRow ? 0.16f : 0.08f));
            g.fillRoundedRectangle (hit.area.toFloat(), 3.0f);
        }
        // The centre of the 16-pixel strip that columnsOf leaves free; the triangle points down on
        // the open row and right on the others.
        const float cx = (float) hit.area.getRight() - 8.0f;
        const float cy = (float) hit.area.getCentreY();
        juce::Path marker;
        if (i == openRow)
            marker.addTriangle (cx - 4, cy - 2, cx + 4, cy - 2, cx, cy + 3);
        else
            marker.addTriangle (cx - 2, cy - 4, cx - 2, cy + 4, cx + 3, cy);
        g.setColour (i == openRow ? ui::theme::accent : ui::theme::textDim);
        g.fillPath (marker);

        const auto columns = columnsOf (hit.area);
        const juce::String texts[] = { r.make.isEmpty() ? juce::String ("-") : r.make, r.displayModel,
                                       r.captureCount >= 1 ? juce::String (r.captureCount) : juce::String(),
                                       joined (r.years), r.serial, originOf (r) };
        for (int c = 0; c < 6; ++c)
        {
            if (texts[c].isEmpty())
                continue;
            g.setColour (c < 2 ? ui::theme::text : ui::theme::textDim);
            g.drawText (texts[c], columns[(size_t) c].withTrimmedRight (10), juce::Justification::centredLeft, true);
        }
    }

    if (openRow >= 0 && openRow < (int) rowHits.size() && ! detailBox.isEmpty())
    {
        const auto& r = *rowHits[(size_t) openRow].row;
        const auto box = detailBox;
        const juce::Rectangle<float> cardArea ((float) box.getX(), (float) box.getY() + 6.0f, (float) box.getWidth(), 168.0f);
        g.setColour (ui::theme::well.withAlpha (0.55f));
        g.fillRoundedRectangle (cardArea, 5.0f);
        g.setColour (ui::theme::accentLine);
        g.drawRoundedRectangle (cardArea.reduced (0.5f), 5.0f, 1.0f);

        const int s = juce::jmax (0, juce::jmin (box.getWidth() - 24, 148));
        const juce::Rectangle<int> frame (box.getX() + 12, box.getY() + 16, s, 148);
        g.setColour (ui::theme::well);
        g.fillRoundedRectangle (frame.toFloat(), 5.0f);
        if (r.photo.isValid())
        {
            g.setOpacity (1.0f);
            g.drawImage (r.photo, frame.reduced (6).toFloat(), juce::RectanglePlacement::centred);
        }
        else
        {
            g.setColour (ui::theme::textDim);
            g.setFont (plainFont());
            g.drawFittedText ("No photograph\nin this pack", frame, juce::Justification::centred, 2);
        }

        const int left = box.getX() + 12 + s + 18;
        const int columnWidth = juce::jmax (0, box.getRight() - 12 - left);
        int y = box.getY() + 16;
        g.setColour (ui::theme::text);
        const auto title = r.make.isEmpty() ? r.displayModel : r.make + " " + r.displayModel;
        face::drawTrackedText (g, title, juce::Rectangle<int> (left, y, columnWidth, 22).toFloat(), ui::font (14.0f), 0.08f,
                               juce::Justification::centredLeft);
        // Counted from the top of the box, the lines start at 42. Seven lines of 17 end at 161,
        // inside the card, which ends at 174; an eighth would reach 178 and run out of it.
        y += 22 + 4;

        juce::String origin;
        if (r.madeIn.isNotEmpty() && (r.designedIn.isEmpty() || r.designedIn == r.madeIn))
            origin = "Made in " + r.madeIn;
        else if (r.designedIn.isNotEmpty() && r.madeIn.isNotEmpty())
            origin = "Designed in " + r.designedIn + juce::String::fromUTF8 (" \xc2\xb7 ") + "made in " + r.madeIn;
        else if (r.designedIn.isNotEmpty())
            origin = "Designed in " + r.designedIn;
        juce::StringArray channels;
        for (const auto& p : r.packs)
            channels.add (p.name);
        const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
        const std::pair<juce::String, juce::String> lines[] = {
            { "Serial", r.serial },
            { "Recorded", joined (r.years) },
            { "Origin", origin },
            { "Captures", r.captureCount == 1 ? "1 NAM capture" : (r.captureCount > 1 ? juce::String (r.captureCount) + " NAM captures" : juce::String()) },
            { r.packs.size() == 1 ? "Channel" : "Channels", channels.joinIntoString (dot) },
            { "Controls", r.controls.joinIntoString (dot) },
            { "Captured by", r.capturedBy },
        };
        g.setFont (plainFont());
        for (const auto& [label, value] : lines)
        {
            if (value.isEmpty())
                continue;
            juce::Rectangle<int> line (left, y, columnWidth, 17);
            const auto labelArea = line.removeFromLeft (juce::jmin (columnWidth, 96));
            g.setColour (ui::theme::textDim);
            g.drawText (label, labelArea, juce::Justification::centredLeft, true);
            g.setColour (ui::theme::text);
            g.drawText (value, line, juce::Justification::centredLeft, true);
            y += 17;
        }
    }

    if (rowHits.empty())
    {
        g.setColour (ui::theme::textDim);
        g.setFont (plainFont());
        g.drawFittedText ("No packs installed. Drop an .varnelrig pack into the Devices folder and every device it names appears here.",
                          { 0, 29, width, 40 }, juce::Justification::topLeft, 2);
    }
}

int DisclaimerPanel::Table::rowAt (juce::Point<int> p) const
{
    for (int i = 0; i < (int) rowHits.size(); ++i)
        if (rowHits[(size_t) i].area.contains (p))
            return i;
    // A group title or the detail box is no row, so a click there leaves the open row as it is.
    return -1;
}

void DisclaimerPanel::Table::setHover (int row)
{
    // Mouse moves come in great numbers; only a change of row needs a new cursor and a repaint.
    if (row == hoverRow)
        return;
    hoverRow = row;
    setMouseCursor (row >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void DisclaimerPanel::Table::mouseMove (const juce::MouseEvent& e) { setHover (rowAt (e.getPosition())); }

void DisclaimerPanel::Table::mouseExit (const juce::MouseEvent&) { setHover (-1); }

void DisclaimerPanel::Table::mouseDown (const juce::MouseEvent& e)
{
    const int row = rowAt (e.getPosition());
    if (row < 0)
        return;
    openRow = row == openRow ? -1 : row;
    if (openRow >= 0)
    {
        auto& r = *rowHits[(size_t) openRow].row;
        // Read on the first opening and not again, even when no picture came of it; the rows of
        // the next rebuild start afresh.
        if (r.photoPack != nullptr && ! r.photoTried)
        {
            r.photoTried = true;
            r.photo = readPhoto (*r.photoPack);
        }
    }
    // Must come before the scrolling below, which needs the new detailBox.
    layout();
    if (openRow < 0)
        return;
    if (auto* view = findParentComponentOfClass<juce::Viewport>())
    {
        const int t = detailBox.getY();
        const int h = detailBox.getHeight();
        const int v = view->getViewPositionY();
        const int H = view->getViewHeight();
        // Brings the whole box into view, its top winning when it is taller than the view. With t
        // = 300, h = 180, v = 0 and H = 250 the bottom at 480 is out of view and the position
        // becomes 230; with H = 150 the sum gives 330 and the minimum holds it at 300.
        view->setViewPosition (view->getViewPositionX(), juce::jmin (t, v + H < t + h ? t + h - H : v));
    }
}

DisclaimerPanel::DisclaimerPanel (const juce::String& productName) : table (productName)
{
    for (auto* view : { &proseView, &tableView })
    {
        view->setScrollBarsShown (true, false);
        view->setScrollBarThickness (scrollBarPx);
        addAndMakeVisible (*view);
    }
    proseView.setViewedComponent (&prose, false);
    tableView.setViewedComponent (&table, false);
    addAndMakeVisible (close);
    close.onClick = [this] { setVisible (false); };
    setWantsKeyboardFocus (true);
    setVisible (false);
}

DisclaimerPanel::~DisclaimerPanel()
{
    // The views do not own prose and table, which are members, so both are detached while
    // everything still exists.
    proseView.setViewedComponent (nullptr, false);
    tableView.setViewedComponent (nullptr, false);
}

void DisclaimerPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int cw = juce::jmin (w - 40, 760);
    const int ch = juce::jmin (h - 40, 620);
    card = { (w - cw) / 2, (h - ch) / 2, cw, ch };
    const int innerW = juce::jmax (cw - 52, 0);
    const int innerH = juce::jmax (ch - 40, 0);
    const int x = card.getX() + 26;
    int y = card.getY() + 20;
    int rest = innerH;
    // Cuts a strip off the top of what is left, no more than remains, and returns its position and
    // height. For a card 620 high innerH is 580: the title leaves 560, the gap 546, the prose
    // takes 273, and two gaps and the rule leave 254 for the table.
    const auto take = [&] (int size) { const int got = juce::jmin (size, rest); rest -= got; const int at = y; y += got; return std::pair { at, got }; };

    const auto [titleY, titleH] = take (20);
    const int side = juce::jmin (innerW, 20);
    close.setBounds (x + innerW - side, titleY, side, titleH);

    prose.textWidth = juce::jmax (innerW - 6 - proseView.getScrollBarThickness(), 160);
    juce::AttributedString text;
    text.append (disclaimerText(), plainFont());
    text.setJustification (juce::Justification::topLeft);
    juce::TextLayout laid;
    laid.createLayout (text, (float) prose.textWidth);
    // One line height more than measured, as drawFittedText breaks the lines itself and need not
    // break them where TextLayout did.
    prose.setSize (prose.textWidth, (int) std::ceil (laid.getHeight() + plainFont().getHeight()));
    prose.repaint();

    take (14);
    const auto [proseY, proseH] = take (rest / 2);
    proseView.setBounds (x, proseY, innerW, proseH);
    take (9);
    const auto [ruleY, ruleH] = take (1);
    divider = { x, ruleY, innerW, ruleH };
    take (9);
    table.tableWidth = juce::jmax (innerW - 6 - tableView.getScrollBarThickness(), 320);
    table.layout();
    tableView.setBounds (x, y, innerW, rest);
}

void DisclaimerPanel::paint (juce::Graphics& g)
{
    // 0xc7 is 199 of 255, about 78 percent, so what lies behind the panel still shows through.
    g.fillAll (ui::theme::backdrop.withAlpha ((juce::uint8) 0xc7));
    g.setColour (ui::theme::buttonFill);
    g.fillRoundedRectangle (card.toFloat(), 15.0f);
    g.setColour (ui::theme::accentLine);
    g.drawRoundedRectangle (card.toFloat().reduced (0.75f), 15.0f, 1.5f);
    g.setColour (ui::theme::text);
    // Repeats the place that resized gives the title strip beside the close button; both have to
    // change together.
    const juce::Rectangle<int> title (card.getX() + 26, card.getY() + 20, juce::jmax (card.getWidth() - 52, 0),
                                      juce::jmin (juce::jmax (card.getHeight() - 40, 0), 20));
    face::drawTrackedText (g, "DEVICES & TRADEMARKS", title.toFloat(), ui::font (13.0f), 0.1f, juce::Justification::centredLeft);
    g.setColour (ui::theme::accentLine);
    g.fillRect (divider);
}

void DisclaimerPanel::mouseDown (const juce::MouseEvent& e)
{
    if (! card.contains (e.getPosition()))
        setVisible (false);
}

bool DisclaimerPanel::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // With Shift, Ctrl or Alt held the key is not taken, and false lets it go on to the parent.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        setVisible (false);
        return true;
    }
    return false;
}
