/*
 * Draws an upright lever and turns pointer gestures into a choice of position. A press on a name
 * row goes straight to setDetent, while a press anywhere else starts a drag that mouseDrag follows
 * and mouseUp ends through release. The handlers installed in the constructor pass the resulting
 * detent to commit, which tells the owner and then looks at selected again: the owner has to call
 * setChannels before onChange returns, or the handle goes back. Rows, ticks, lamps and handle all
 * rest on the same spacing, height divided by count, so resized, paint and the pixel conversions
 * must change together.
 */
#include "editor/amp/ChannelLever.h"

#include "face/Fonts.h"
#include "face/Text.h"
#include "face/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace theme = ui::theme;

const juce::Colour handleTop { 0xff2c2a38 }, handleBottom { 0xff111018 };
constexpr float labelTracking = 0.1f;
constexpr float labelLeft = 56.0f; // slot, handle and lamp lie left of the names
constexpr float rowLeft = 38.0f;   // a row takes clicks from the lamp on

juce::Font labelFont()
{
    return ui::fontOf (face::typeface(), 13.0f);
}

const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

/** Each channel brightened as the handle's grip is when lit: 255 − (255 − c) / 1.3. */
juce::Colour brightened (juce::Colour c)
{
    // A channel at 0 becomes 58 (255 − 196.15, cut to a whole number), and one at 255 stays 255,
    // so nothing overflows.
    const auto lift = [] (juce::uint8 v) { return (juce::uint8) (255.0 - (255 - v) / 1.3); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}
} // namespace

// Layout and painting divide by count, so a request for zero or fewer positions is raised to one.
ChannelLever::ChannelLever (int positions) : face::DetentLever (std::max (1, positions), 260.0f, 22.0f)
{
    setRepaintsOnMouseActivity (true);
    // A detent reached while dragging is only a preview: the release reports it.
    onDetent = [this] (int d) {
        if (! isDragging())
            commit (d);
    };
    onRelease = [this] { commit (getDetent()); };
}

ChannelLever::~ChannelLever() = default;

float ChannelLever::preferredWidth (const juce::StringArray& names)
{
    float widest = 0.0f;
    for (const auto& name : names)
        widest = std::max (widest, face::trackedTextWidth (name.toUpperCase(), labelFont(), labelTracking));
    // The names start at 56, so 60 leaves 4 pixels to the right of the widest one.
    return widest + 60.0f;
}

void ChannelLever::setChannels (const juce::StringArray& names, int current)
{
    labels = names;
    selected = current;
    hover = -1;
    // A handle being dragged is left in the user's hand; the new confirmation still counts,
    // because commit compares with selected on release.
    if (current >= 0 && current < count && ! isDragging())
        setDetent (current, isShowing(), false);
    resized();
    repaint();
}

void ChannelLever::commit (int k)
{
    // With selected at 1 and k at 2, the owner hears 2. If it answers with setChannels (names, 2),
    // the second test sees equal values and the handle stays; otherwise it glides back to 1.
    if (k != selected && onChange)
        onChange (k);
    // Unconfirmed: back to the owner's position, if it has one on this lever.
    if (k != selected && selected >= 0 && selected < count)
    {
        setDetent (selected, true, false);
    }
}

float ChannelLever::pixelFor (float position) const
{
    // The centre of a position's share: at height 120 with 3 detents, position 1 lies at pixel 60.
    return (float) getHeight() / (float) count * (position + 0.5f);
}

float ChannelLever::positionAt (float pixel) const
{
    const float share = (float) getHeight() / (float) count;
    // A lever without height has no share to divide by, and a single detent has only position 0.
    if (count <= 1 || share <= 0.0f)
        return 0.0f;
    return std::clamp (pixel / share - 0.5f, 0.0f, (float) (count - 1));
}

void ChannelLever::resized()
{
    rows.clear();
    const float h = (float) getHeight(), w = (float) getWidth();
    const float share = h / (float) count;
    // Rows are at most 24 high, so a tall lever has gaps between them. At height 120 with 3
    // detents the first row covers 8 to 32, and a press at 36 counts as the slot.
    const float rh = count >= 2 ? std::min (share, 24.0f) : 24.0f;
    for (int i = 0; i < count; ++i)
        rows.emplace_back (rowLeft, share * ((float) i + 0.5f) - rh / 2.0f, std::max (w - rowLeft, 0.0f), rh);
}

int ChannelLever::rowAt (juce::Point<float> p) const
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& r = rows[i];
        // Right and bottom edges are excluded, so rows that touch never both claim a point.
        if (r.getX() <= p.x && p.x < r.getRight() && r.getY() <= p.y && p.y < r.getBottom())
            return (int) i;
    }
    return -1;
}

juce::String ChannelLever::fittedLabel (const juce::String& name, float room)
{
    const auto whole = name.toUpperCase();
    const auto font = labelFont();
    // "CRUNCH" is tried as "CRUNC…", "CRUN…" and "CRU…", where the loop ends even if that is still
    // too wide.
    auto text = whole;
    // Cut a letter at a time; the first three always stay, so the name can still be told.
    for (int keep = whole.length(); keep > 3 && face::trackedTextWidth (text, font, labelTracking) > room;)
        text = whole.substring (0, --keep).trimEnd() + ellipsis;
    return text;
}

void ChannelLever::mouseMove (const juce::MouseEvent& e)
{
    pointerInside = true;
    const int r = rowAt (e.position);
    setMouseCursor (r >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::UpDownResizeCursor);
    if (r != hover)
    {
        hover = r;
        repaint();
    }
}

void ChannelLever::mouseExit (const juce::MouseEvent&)
{
    pointerInside = false;
    if (hover != -1)
        hover = -1;
    repaint();
}

void ChannelLever::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    const int r = rowAt (e.position);
    if (r < 0)
    {
        // On the handle it keeps its grip; elsewhere on the slot it jumps to the pointer.
        beginDrag (std::abs (e.position.y - pixelFor (getGlide().position)) < 12.0f, e.position.y);
        dragTo (e.position.y);
        return;
    }
    // No drag begins here, so the later mouseDrag and mouseUp of this press do nothing.
    setDetent (std::min (r, count - 1), true, true);
}

void ChannelLever::mouseDrag (const juce::MouseEvent& e)
{
    if (isDragging())
        dragTo (e.position.y);
}

void ChannelLever::mouseUp (const juce::MouseEvent&)
{
    if (isDragging())
        release (getGlide().position);
}

void ChannelLever::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float share = h / (float) count;

    g.setColour (theme::well);
    g.fillRoundedRectangle (12.0f, 2.0f, 12.0f, std::max (h - 4.0f, 0.0f), 6.0f);
    g.setColour (theme::accent.withAlpha ((juce::uint8) 0x73));
    g.drawRoundedRectangle (12.5f, 2.5f, 11.0f, std::max (h - 5.0f, 0.0f), 6.0f, 1.2f);

    g.setColour (theme::accentLine);
    for (int i = 0; i < count; ++i)
        g.fillRect (7.0f, share * ((float) i + 0.5f) - 0.5f, 22.0f, 1.0f);

    const float room = std::max (w - labelLeft, 0.0f);
    // Surplus names are ignored, and a detent without a name gets a tick but no lamp.
    for (int i = 0; i < labels.size() && i < count; ++i)
    {
        const float yc = share * ((float) i + 0.5f);
        // The lamp follows the detent and not selected, so it can move ahead of the owner's
        // confirmation.
        if (i == getDetent())
        {
            g.setColour (theme::hot);
            g.fillEllipse (43.0f, yc - 3.0f, 6.0f, 6.0f);
        }
        else
        {
            g.setColour (theme::textDim);
            g.drawEllipse (43.5f, yc - 2.5f, 5.0f, 5.0f, 1.0f);
            g.setColour (i == hover ? theme::text : theme::textMuted);
        }
        face::drawTrackedText (g, fittedLabel (labels[i], room), { labelLeft, yc - 10.0f, room, 20.0f }, labelFont(),
                               labelTracking, juce::Justification::centredLeft);
    }

    const float y0 = share * (getGlide().position + 0.5f) - 6.0f;
    g.setColour (juce::Colour (0x73000000));
    g.fillRoundedRectangle (0.0f, y0 + 1.0f, 36.0f, 14.0f, 7.0f);
    g.setGradientFill (juce::ColourGradient (handleTop, 0.0f, y0, handleBottom, 0.0f, y0 + 12.0f, false));
    g.fillRoundedRectangle (1.0f, y0, 34.0f, 12.0f, 6.0f);
    // Over a name row hover is 0 or more, so the handle stays unlit there unless it is being
    // dragged.
    const bool hot = isDragging() || (pointerInside && hover == -1);
    g.setColour (hot ? theme::hot.withAlpha ((juce::uint8) 0xcc) : theme::accentLine);
    g.drawRoundedRectangle (1.5f, y0 + 0.5f, 33.0f, 11.0f, 6.0f, 1.0f);
    g.setColour (hot ? brightened (theme::hot) : theme::hot);
    g.fillRect (6.0f, y0 + 5.25f, 24.0f, 1.5f);
}
