/*
 * Turns the command text into placed rows once, at construction, and then draws them beside an
 * optional column of MIDI inputs. A timer polls the inputs through refresh, which calls layOut
 * only when the list differs from the one shown; layOut sizes the panel, places the two keys and
 * clears the hover. The mouse handlers ask the supplied rowAt function which device is meant and
 * index the last list read, the same one paint draws. Copy hands out the text as it stands, while
 * save strips the carriage returns on the way to disk.
 */
#include "face/MidiPanel.h"

#include "face/Dialogs.h"
#include "face/Draw.h"
#include "face/Fonts.h"
#include "face/Theme.h"

#include <algorithm>
#include <cmath>

namespace face
{
namespace
{
namespace theme = ui::theme;

const juce::Colour bright = theme::plateText.withAlpha ((juce::uint8) 0xd9);
const juce::Colour faint = theme::plateText.withAlpha ((juce::uint8) 0x73);
const juce::Colour hoverFill = theme::accent.withAlpha ((juce::uint8) 0x24);
const juce::Colour rule = theme::accent.withAlpha ((juce::uint8) 0x47);
constexpr float textSize = 13.0f, deviceTextSize = 15.0f;
constexpr int gapHeight = 10, headingHeight = 22, commandHeight = 20;
constexpr int rowLeft = 16, rowTop = 6, nameWidth = 44, detailWidth = 140;
constexpr int deviceTop = 34, deviceRow = 30;

juce::Font textFont() { return font (textSize).withExtraKerningFactor (0.08f); }

void drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box, juce::Colour colour,
               float size = textSize)
{
    fillKeyShape (g, text, box, size, colour, juce::Justification::centredLeft);
}
} // namespace

MidiPanel::MidiPanel (juce::String product, juce::String text, MidiInputs midiInputs)
    : inputs (std::move (midiInputs)), productName (std::move (product)), commandText (std::move (text))
{
    // Rows come first: the refresh below sizes the panel from contentHeight, which is set here.
    layoutCommands();
    addAndMakeVisible (copyKey);
    addAndMakeVisible (saveKey);
    copyKey.onClick = [this] { copyCommands(); };
    saveKey.onClick = [this] { saveCommands(); };
    refresh();
    startTimer (500);
}

MidiPanel::~MidiPanel() { stopTimer(); }

// Sorts each line by its form: a tab makes a command, nothing at all a gap, a final full stop a
// paragraph and anything else a heading. Command rows are stored without a position, since the
// split into two columns needs the length of the whole run.
void MidiPanel::layoutCommands()
{
    rows.clear();
    contentHeight = 0;
    juce::StringArray lines;
    // Trimming the end keeps the last line break from adding an empty line, which would become a
    // gap row.
    lines.addLines (commandText.trimEnd());
    for (auto line : lines)
    {
        line = line.trimEnd();
        if (line.containsChar ('\t'))
        {
            Row r;
            r.kind = Row::command;
            r.text = line.upToFirstOccurrenceOf ("\t", false, false).trim();
            r.detail = line.fromFirstOccurrenceOf ("\t", false, false).trim();
            r.height = commandHeight;
            rows.push_back (std::move (r));
            continue;
        }
        // A line of another kind ends the run. It must be placed before this row takes its y,
        // because placing it raises contentHeight.
        if (! rows.empty() && rows.back().kind == Row::command)
            placeCommandRun();
        Row r;
        r.y = contentHeight;
        if (line.isEmpty())
        {
            r.kind = Row::gap;
            r.height = gapHeight;
        }
        else if (line.endsWithChar ('.'))
        {
            r.kind = Row::paragraph;
            r.text = line;
            juce::AttributedString a;
            a.append (line.toUpperCase(), textFont(), bright);
            a.setJustification (juce::Justification::left);
            a.setWordWrap (juce::AttributedString::byWord);
            a.setLineSpacing (4.0f);
            // The wrapped height is known only after layout at the text width; rounding it up
            // keeps the next row clear of the last line.
            r.layout.createLayout (a, (float) textWidth);
            r.height = (int) std::ceil (r.layout.getHeight()) + 2;
        }
        else
        {
            r.kind = Row::heading;
            r.text = line;
            r.height = headingHeight;
        }
        contentHeight += r.height;
        rows.push_back (std::move (r));
    }
    // A run that ends the text has no following line to place it.
    if (! rows.empty() && rows.back().kind == Row::command)
        placeCommandRun();
}

// Fills the left column first and gives it the odd command. Seven commands make perColumn 4: rows
// 0 to 3 stand at x 0, rows 4 to 6 at x 184, and contentHeight grows by 4 * 20 = 80.
void MidiPanel::placeCommandRun()
{
    // Walks back from the end to the nearest row that is no command, so runs placed earlier keep
    // their positions.
    auto first = rows.end();
    while (first != rows.begin() && std::prev (first)->kind == Row::command)
        --first;
    const int n = (int) std::distance (first, rows.end());
    if (n == 0)
        return;
    const int perColumn = (n + 1) / 2;
    for (int i = 0; i < n; ++i)
    {
        auto& r = *(first + i);
        r.x = (i / perColumn) * commandColumn;
        r.y = contentHeight + (i % perColumn) * commandHeight;
    }
    contentHeight += perColumn * commandHeight;
}

void MidiPanel::refresh()
{
    // Without a device column nothing can change after the first layout, so later ticks end here.
    if (! inputs.shown())
    {
        if (! sized)
            layOut();
        return;
    }
    auto now = inputs.list();
    // The comparison goes by position, so the same inputs in a new order count as a change.
    // Testing sized makes the first call lay out even when the list is empty.
    const bool same = sized && now.size() == devices.size()
                      && std::equal (now.begin(), now.end(), devices.begin(), [] (const auto& a, const auto& b) {
                             return a.identifier == b.identifier && a.name == b.name && a.enabled == b.enabled;
                         });
    if (same)
        return;
    devices = std::move (now);
    layOut();
}

// Takes the taller of text and device column as the height. The keys hang from the bottom edge, 10
// pixels above it, and saveKey ends at 298 + 86 = 384, which leaves the 16 pixel margin of the 400
// pixel text side.
void MidiPanel::layOut()
{
    sized = true;
    ++layouts;
    int h = std::max (0, contentHeight + keysHeight);
    if (inputs.shown() && inputs.columnHeight)
        h = std::max (h, inputs.columnHeight ((int) devices.size()));
    setSize (inputs.shown() ? programWidth : width, h);
    const int left = textLeft();
    saveKey.setBounds (left + 298, h - 38, 86, 28);
    copyKey.setBounds (left + 202, h - 38, 86, 28);
    // The device list may have changed, so the old index could light a different input.
    hoverRow = -1;
    repaint();
}

void MidiPanel::copyCommands()
{
    juce::SystemClipboard::copyTextToClipboard (commandText);
    copyKey.flash ("Copied");
}

juce::File MidiPanel::defaultFile() const
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (productName + " MIDI commands.txt");
}

void MidiPanel::saveCommands()
{
    dialogs::FileAsk ask { "Save the MIDI commands", defaultFile(), "*.txt", true };
    // The answer can arrive after the panel is gone, so the callback holds a pointer that turns
    // null instead of this.
    juce::Component::SafePointer<MidiPanel> safe (this);
    dialogs::chooseFile (std::move (ask), this, [safe] (juce::File target) {
        if (safe == nullptr)
            return;
        safe->saveKey.flash (writeWithoutReturns (safe->commandText, target) ? "Saved" : "Not saved");
    });
}

bool MidiPanel::writeWithoutReturns (const juce::String& text, const juce::File& target)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        // The enclosing block closes the stream before the temporary file replaces the target;
        // Windows does not replace a file that is still open for writing.
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (! out.openedOk())
            return false;
        const auto utf8 = text.toRawUTF8();
        const size_t n = text.getNumBytesAsUTF8();
        // Filtering single bytes keeps characters whole, because UTF-8 never uses the carriage
        // return byte inside a longer sequence.
        for (size_t i = 0; i < n; ++i)
            if (utf8[i] != '\r' && ! out.writeByte (utf8[i]))
                return false;
        // Bytes may still wait in the buffer, so a full disk can show only now; the status is read
        // after the flush and before the old file is replaced.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

void MidiPanel::mouseMove (const juce::MouseEvent& e)
{
    const int row = inputs.rowAt ? inputs.rowAt (e.getPosition(), (int) devices.size()) : -1;
    // Repaints only when the pointer crosses into another row, not on every move.
    if (row == hoverRow)
        return;
    hoverRow = row;
    repaint();
}

void MidiPanel::mouseExit (const juce::MouseEvent&)
{
    if (hoverRow < 0)
        return;
    hoverRow = -1;
    repaint();
}

void MidiPanel::mouseDown (const juce::MouseEvent& e)
{
    if (! inputs.shown() || ! inputs.rowAt || ! inputs.toggle)
        return;
    const int row = inputs.rowAt (e.getPosition(), (int) devices.size());
    // The row comes from a supplied function, so it is checked against the list before it is used
    // as an index.
    if (row < 0 || row >= (int) devices.size())
        return;
    inputs.toggle (devices[(size_t) row].identifier);
    // Shows the new state at once rather than at the next tick. If the list changed, this also
    // clears hoverRow, which is why it is set again afterwards.
    refresh();
    // The pointer is still over the row it pressed.
    hoverRow = row < (int) devices.size() ? row : -1;
    repaint();
}

void MidiPanel::paint (juce::Graphics& g)
{
    const int left = textLeft();
    for (const auto& r : rows)
    {
        const juce::Rectangle<int> box (left + r.x + rowLeft, r.y + rowTop, textWidth, r.height);
        switch (r.kind)
        {
            case Row::heading:
                drawLine (g, r.text, box, faint);
                break;
            case Row::paragraph:
                r.layout.draw (g, box.toFloat());
                break;
            case Row::command:
                // Name and description take 44 + 140 = 184 pixels, exactly one command column, so
                // the left description ends where the right name begins.
                drawLine (g, r.text, box.withWidth (nameWidth), bright);
                drawLine (g, r.detail, box.withX (box.getX() + nameWidth).withWidth (detailWidth), theme::text);
                break;
            default:
                break;
        }
    }
    if (! inputs.shown())
        return;

    drawLine (g, "MIDI inputs", { rowLeft, 4, deviceColumn - 2 * rowLeft, 26 }, faint);
    if (devices.empty())
        drawLine (g, "None found", { rowLeft, deviceTop, 296, deviceRow }, bright, deviceTextSize);
    for (size_t i = 0; i < devices.size(); ++i)
    {
        // Row i starts at 34 + 30 * i, so the third input begins at 94. The rowAt function has to
        // use the same geometry, or the highlight and the presses miss the drawn row.
        const int y = deviceTop + deviceRow * (int) i;
        if ((int) i == hoverRow)
        {
            g.setColour (hoverFill);
            g.fillRoundedRectangle (juce::Rectangle<float> (8.0f, (float) y, 304.0f, (float) deviceRow), 5.0f);
        }
        // The state mark: a lit bar for an input that is on, an unlit one for one that is off.
        g.setColour (devices[i].enabled ? theme::hot : theme::markOff);
        g.fillRoundedRectangle (juce::Rectangle<float> (18.0f, (float) y + 12.0f, 12.0f, 6.0f), 2.0f);
        drawLine (g, devices[i].name, { 40, y, 264, deviceRow }, devices[i].enabled ? theme::text : bright, deviceTextSize);
    }
    g.setColour (rule);
    g.fillRect (deviceColumn, 10, 1, getHeight() - 20);
}
} // namespace face
