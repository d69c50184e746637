/*
 * A 33 ms tick reads the level, applies the fall and peak hold, and asks for repaints of just the
 * rows that moved; painting then draws from those held values and the live parameters. The layout
 * maps dB to y for both the level and the trim, so painting, dragging and row tracking agree.
 * Pointer input writes the trim through its attachment, and one flag marks a press already spent
 * on something else so that it can't become a drag.
 */
#include "editor/widgets/VolumeColumn.h"

#include "editor/widgets/RailPaint.h"
#include "face/Theme.h"

#include <algorithm>
#include <cmath>

float VolumeColumn::Layout::levelY (float db) const noexcept
{
    // 0 dB lies at y 2 and -80 dB at the bottom, with anything beyond clamped. In a column 204 px
    // high e is 200, so -40 dB lands at y 102.
    return 2.0f + e - (std::clamp (db, -80.0f, 0.0f) + 80.0f) * e / 80.0f;
}

float VolumeColumn::Layout::trimY (float db) const noexcept
{
    // The trim has its own scale, centred on 0 dB and ending 6 px short of either end: with half
    // at 100, +24 dB is y 8 and -24 dB is y 196. The input is not clamped here.
    return 2.0f + half - (half - 6.0f) * db / 24.0f;
}

float VolumeColumn::Layout::trimAt (float y) const noexcept
{
    // The inverse of trimY, clamped to the trim's range: with half at 100, y 55 gives 47 / 94 * 24
    // = 12 dB. The max keeps a very short column from dividing by zero or flipping the sign.
    return std::clamp ((half + 2.0f - y) / std::max (half - 6.0f, 1.0f) * 24.0f, -24.0f, 24.0f);
}

VolumeColumn::VolumeColumn (Side s, const std::atomic<float>& levelDb, std::atomic<bool>& clip, juce::RangedAudioParameter& t)
    : side (s), level (levelDb), clipFlag (clip), trim (t), trimAttachment (t, [this] (float) { repaint(); })
{
    setRepaintsOnMouseActivity (true);
    startTimer (33);
}

VolumeColumn::~VolumeColumn()
{
    stopTimer();
    onDrag = nullptr;
    onRightClick = nullptr;
}

// Keeps plain pointers, so both parameters must outlive the column. The attachments only ask for a
// repaint; the values themselves are read while painting.
void VolumeColumn::showGuard (juce::RangedAudioParameter& levelParameter, juce::RangedAudioParameter& onParameter)
{
    guardLevel = &levelParameter;
    guardOn = &onParameter;
    guardLevelAttachment = std::make_unique<juce::ParameterAttachment> (levelParameter, [this] (float) { repaint(); });
    guardOnAttachment = std::make_unique<juce::ParameterAttachment> (onParameter, [this] (float) { repaint(); });
}

VolumeColumn::Layout VolumeColumn::layout (Side side, int width, int height) noexcept
{
    Layout l;
    const float W = (float) width;
    l.e = (float) std::max (height - 4, 0);
    l.half = l.e / 2.0f;
    // The sides mirror each other: at 44 px wide the input's meter runs from 12 to 38 and the
    // output's from 6 to 32, leaving the wider gap on the side away from the scale ticks for the
    // input and beside the far edge for the output.
    if (side == Side::in)
        l.meter = { 12.0f, 2.0f, std::max (std::max (W - 4.0f + 2.0f - 12.0f, 0.0f) - 4.0f, 0.0f), l.e };
    else
        l.meter = { 6.0f, 2.0f, std::max (std::max (W - 4.0f - 10.0f, 0.0f) + 2.0f - 6.0f, 0.0f), l.e };
    return l;
}

void VolumeColumn::showLevels (float levelDb, float peakDb)
{
    shown = levelDb;
    held = peakDb;
    // Emptying this makes the next tick that sees a change repaint the whole column, since the
    // rows recorded by earlier ticks no longer describe what is on screen.
    paintedIn = {};
    repaint();
}

float VolumeColumn::trimDb() const
{
    return trim.convertFrom0to1 (trim.getValue());
}

juce::Rectangle<float> VolumeColumn::gripArea() const
{
    const auto l = layout (side, getWidth(), getHeight());
    return { 0.0f, l.trimY (trimDb()) - 11.0f, (float) getWidth(), 22.0f };
}

void VolumeColumn::timerCallback()
{
    const float now = level.load();
    // Rises at once but falls at most 1.4 dB a tick, never below the real level: from -10 with a
    // level of -30 the next value is -11.4.
    shown = now > shown ? now : std::max (shown - 1.4f, now);
    // A level equal to the peak also restarts the hold. After 60 lower ticks, about two seconds,
    // the peak sinks 0.8 dB a tick.
    if (now >= held)
    {
        held = now;
        holdTicks = 0;
    }
    else if (++holdTicks > 60)
        held = std::max (held - 0.8f, -80.0f);
    // Only a move of the column or the peak line by a whole pixel, or the clip flag, shows.
    const auto l = layout (side, getWidth(), getHeight());
    // A peak at or below -79.5 dB has no line, and -1 stands for that; a real line's y is at least
    // 2.
    const float levelY = l.levelY (shown), peakY = held > -79.5f ? l.levelY (held) : -1.0f;
    const Painted rows { juce::roundToInt (levelY), peakY >= 0.0f ? juce::roundToInt (peakY) : -1, clipFlag.load() };
    if (rows != painted)
    {
        // Must come before the stored rows are overwritten, because it compares the new ones with
        // them.
        const auto band = changedRows (rows, levelY, peakY);
        painted = rows;
        paintedLevelY = levelY;
        paintedPeakY = peakY;
        ++repaints;
        // The column is a tall picture of text and gradients: a level's move repaints the
        // rows it crosses, not the whole of it 30 times a second.
        if (paintedIn == getLocalBounds())
            for (const auto& part : band)
                repaint (part);
        else
            repaint();
        paintedIn = getLocalBounds();
    }
}

juce::RectangleList<int> VolumeColumn::changedRows (const Painted& now, float levelY, float peakY) const
{
    juce::RectangleList<int> band;
    // Two rows beyond each edge: the lit part's clip starts at the level's whole row, a mark's
    // figures split at its exact y, and a sub-pixel move that no tick repainted may lie there.
    // Bands apart stay apart (the lamp at the top, the level far below).
    const auto add = [this, &band] (float fromY, float toY) {
        const int top = (int) std::floor (std::min (fromY, toY)) - 2, bottom = (int) std::ceil (std::max (fromY, toY)) + 2;
        band.add (juce::Rectangle<int> (0, top, getWidth(), bottom - top).getIntersection (getLocalBounds()));
    };
    if (now.levelRow != painted.levelRow)
        add (paintedLevelY, levelY);
    if (now.peakRow != painted.peakRow)
    {
        // The line is 1.5 px high about its y.
        if (paintedPeakY >= 0.0f)
            add (paintedPeakY - 0.75f, paintedPeakY + 0.75f);
        if (peakY >= 0.0f)
            add (peakY - 0.75f, peakY + 0.75f);
    }
    if (now.clip != painted.clip)
        add (2.0f, 5.0f);
    return band;
}

void VolumeColumn::paint (juce::Graphics& g)
{
    using namespace ui::theme;
    const auto l = layout (side, getWidth(), getHeight());
    const float W = (float) getWidth();
    const auto& m = l.meter;
    const float shownY = l.levelY (shown);

    g.setColour (well);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);
    meterrail::paintLevel (g, m, shownY, 0.0f, true);

    if (held > -79.5f)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xd9));
        g.fillRect (m.getX(), l.levelY (held) - 0.75f, m.getWidth(), 1.5f);
    }
    g.setColour (clipFlag.load() ? clip : juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
    g.fillRect (m.getX(), 2.0f, m.getWidth(), 3.0f);

    if (guardLevel != nullptr && guardOn != nullptr && guardOn->getValue() > 0.5f)
    {
        g.setColour (accentLight);
        g.fillRect (m.getX(), l.levelY (guardLevel->convertFrom0to1 (guardLevel->getValue())) - 0.75f, m.getWidth(), 1.5f);
    }

    const float trimNow = trimDb();
    // While dragging, a dashed line shows the peak held at the start shifted by the trim's change:
    // a -12 dB peak with the trim raised 3 dB gives -9 dB. It waits for a change above 0.05 dB.
    if (isDragging && peakAtDragStart > -79.5f && std::abs (trimNow - trimAtDragStart) > 0.05f)
    {
        const float y = l.levelY (peakAtDragStart + trimNow - trimAtDragStart);
        const float dashes[] { 4.0f, 3.0f };
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x8c));
        g.drawDashedLine ({ m.getX(), y, m.getRight(), y }, dashes, 2, 1.4f);
    }

    // A mark whose figures the grip's frame would cross is left out: the grip's value is read there.
    const auto numberFont = ui::font (10.0f).withExtraKerningFactor (0.04f);
    const auto grip = gripArea();
    for (int db = -6; db >= -78; db -= 6)
    {
        const float yv = l.levelY ((float) db);
        // Also drops marks close to the top and those down where the name goes. With e at 200 and
        // the trim at 0 the grip spans y 91 to 113, so -36 (y 92) and -42 (y 107) go while -30 and
        // -48 stay.
        if (yv < 8.0f || yv > l.e - 22.0f || (yv + 3.5f > grip.getY() && yv - 3.5f < grip.getBottom()))
            continue;
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (side == Side::out ? 0.0f : W - 4.5f, yv - 1.0f, 4.5f, 2.0f);
        const juce::Rectangle<float> box (0.0f, yv - 5.5f, W, 11.0f);
        g.setFont (numberFont);
        // Draws the figure twice in the same box, clipped at the level's y: pale above it, dark
        // over the lit part. A figure the level crosses is therefore two-toned, and the saved
        // state undoes the first clip before the second.
        for (const bool lit : { false, true })
        {
            juce::Graphics::ScopedSaveState saved (g);
            const auto part = lit ? box.withTop (std::max (box.getY(), shownY)) : box.withBottom (std::min (box.getBottom(), shownY));
            if (part.isEmpty())
                continue;
            g.reduceClipRegion (part.getSmallestIntegerContainer());
            g.setColour (lit ? juce::Colour (0xd9101014) : juce::Colours::white.withAlpha ((juce::uint8) 0x61));
            g.drawText (juce::String (-db), box, juce::Justification::centred, false);
        }
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.fillRect (side == Side::out ? 0.0f : W - 7.0f, 2.0f + l.e / 2.0f - 1.0f, 7.0f, 2.0f);

    const auto gripColour = isMouseOver (true) ? hot : hot.withMultipliedAlpha (0.3f);
    meterrail::paintGrip (g, getLocalBounds().toFloat(), l.trimY (trimNow), meterrail::valueText (trimNow), gripColour,
                          isDragging, 11.0f);

    // The name gives way to the grip as the marks do, while the grip stands over it.
    const juce::Rectangle<float> nameBox (m.getX(), l.e - 16.0f, m.getWidth(), 18.0f);
    if (nameBox.getY() + 5.0f >= grip.getBottom() || nameBox.getBottom() - 5.0f <= grip.getY())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x8c));
        g.setFont (ui::font (9.0f).withExtraKerningFactor (0.06f));
        g.drawText (side == Side::in ? "IN" : "OUT", nameBox, juce::Justification::centred, false);
    }
}

void VolumeColumn::mouseDown (const juce::MouseEvent& e)
{
    // The order decides what a press means: closing an open editor comes first, then the
    // right-click handler, then clearing the clip lamp. Only a press none of these takes can start
    // a drag.
    if (editor.isOpen())
    {
        editor.commit();
        pressUsed = true;
    }
    else if (e.mods.isRightButtonDown() && onRightClick)
    {
        pressUsed = true;
        onRightClick (e.getScreenPosition());
    }
    else if (clipFlag.load() && e.y <= 7)
    {
        clipFlag.exchange (false);
        pressUsed = true;
        repaint();
    }
    else
    {
        isDragging = false;
        pressUsed = false;
    }
}

void VolumeColumn::mouseDrag (const juce::MouseEvent& e)
{
    if (pressUsed)
        return;
    if (! isDragging)
    {
        // Up to 4 px of travel still counts as a click and leaves the trim alone.
        if (e.getDistanceFromDragStart() <= 4)
            return;
        isDragging = true;
        trimAttachment.beginGesture();
        // Both starting values are taken before the first write below, or the dashed line would
        // measure from an already moved trim.
        trimAtDragStart = trimDb();
        peakAtDragStart = held;
        if (onDrag)
            onDrag (true);
    }
    // The trim follows the pointer's absolute y, so a drag begun away from the grip brings the
    // grip to the pointer.
    trimAttachment.setValueAsPartOfGesture (layout (side, getWidth(), getHeight()).trimAt ((float) e.y));
    repaint();
}

void VolumeColumn::mouseUp (const juce::MouseEvent&)
{
    if (pressUsed)
    {
        pressUsed = false;
        return;
    }
    if (isDragging)
    {
        // Closes the gesture opened when the drag began; a press that never became a drag has none
        // to close.
        trimAttachment.endGesture();
        isDragging = false;
        if (onDrag)
            onDrag (false);
        repaint();
    }
}

void VolumeColumn::mouseDoubleClick (const juce::MouseEvent& e)
{
    pressUsed = true;
    // On the grip a double click opens a text editor over it; elsewhere it resets the trim to 0
    // dB. Either way the write is a complete gesture of its own, as no drag is there to wrap it.
    if (gripArea().contains (e.position))
        editor.open (
            *this, gripArea().toNearestInt(), trimDb(), ui::theme::hot,
            [this] (float v) { trimAttachment.setValueAsCompleteGesture (v); }, 0, 12.0f);
    else
        trimAttachment.setValueAsCompleteGesture (0.0f);
}
