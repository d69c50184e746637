/*
 * Draws the running compressor's levels and gain reduction and lets the threshold be dragged on
 * the picture. refresh() tells the processor whether the graph is showing, copies the trace ring
 * into a local array and drops entries that may have been overwritten during the copy; paint()
 * then reads only that array. CompGrColumn has no trace of its own: it takes the newest entries
 * from the graph's copy. A drag opens a history edit and two parameter gestures, which endDrag()
 * closes on release or on destruction.
 */
#include "editor/blocks/CompGraph.h"
#include "face/Showing.h"

#include "face/PlainValue.h"
#include "face/Text.h"
#include "face/Theme.h"
#include "editor/blocks/BlockParameters.h"
#include "processor/AmpProcessor.h"

#include <cmath>

using blockparams::parameterOf;

namespace
{
// The y of 0 dB. CompBlock::layoutBody places the transfer curve and the reduction column by the
// same 34, so they must change together.
constexpr float plotTop = 34.0f;
const juce::Colour background { 0xff121218 };
const juce::Colour violet { ui::theme::argb::accent };
const juce::Colour grey { 0xff8e8e9c };
const juce::Colour orange { ui::theme::argb::hot };
const juce::Colour lavender { ui::theme::argb::accentLight };
const juce::Colour gridLine = violet.withAlpha ((juce::uint8) 0x1f);
const juce::Colour areaFill = violet.withAlpha ((juce::uint8) 0x26);

/** Each channel moved toward white, as the lighter tones of the accent are made. */
juce::Colour lightened (juce::Colour c) { return c.brighter (0.3f); }

// The floor meets the formula at 1e-6, which is -120 dB, and keeps the logarithm away from zero
// and negative values.
float levelDb (float v) { return v > 1e-6f ? 20.0f * std::log10 (v) : -120.0f; }

juce::Font boxFont() { return ui::font (13.0f); }
} // namespace

// onAttachment has an empty callback because the picture does not depend on the switch; it is
// there for the gesture a threshold drag makes on it.
CompGraph::CompGraph (AmpProcessor& p)
    : processor (p), mix (parameterOf (p, "comp")), character (parameterOf (p, "comp_character")),
      threshold (parameterOf (p, "comp_threshold")), on (parameterOf (p, "comp_on")),
      mixAttachment (mix, [this] (float) { repaint(); }), onAttachment (on, [] (float) {}),
      thresholdAttachment (threshold, [this] (float) { repaint(); }), characterAttachment (character, [this] (float) { repaint(); })
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    startTimer (33);
}

CompGraph::~CompGraph()
{
    // Stopped first, so that no later tick can raise the request again after it is withdrawn
    // below.
    stopTimer();
    // A drag still open when the panel goes must not leave the host's or the history's gesture open.
    endDrag();
    processor.chain().compGraphRequest.store (false);
}

// Counts how many of the n oldest-first copied entries the writer may have reached since the count
// read before. New entries first fill the ringSize - n slots that were not copied, then overwrite
// the oldest copied ones. With n = ringSize there is no such room: a count that moved by 2 gives 3
// written and 3 dropped, and even an unmoved count drops 1. The unsigned subtraction stays right
// when the count wraps, as from 0xffffffff to 1, which is 2.
int CompGraph::tornEntries (std::uint32_t before, std::uint32_t after, int n)
{
    // One more than the count moved: the entry being written when the count was read.
    const std::int64_t written = (std::int64_t) (std::uint32_t) (after - before) + 1;
    const std::int64_t room = ringSize - n;
    return written > room ? (int) std::min<std::int64_t> (written - room, n) : 0;
}

// Copies the newest entries in order, oldest first. With before = ringSize + 3 the ring is full
// and slot 3 is next to be written, so i = 0 is dropped and copy[0] comes from slot 4. Entry
// number k then lies at copy[k - (total - count)], which paint relies on.
void CompGraph::copyTrace (const dsp::CompTrace& trace, std::uint32_t before, std::uint32_t after)
{
    const int n = (int) std::min<std::uint32_t> ((std::uint32_t) ringSize, before);
    const int dropped = tornEntries (before, after, n);
    for (int i = dropped; i < n; ++i)
    {
        const auto at = (size_t) ((i + before - (std::uint32_t) n) % (std::uint32_t) ringSize);
        auto& e = copy[(size_t) (i - dropped)];
        e.input = trace.input[at].load (std::memory_order_relaxed);
        e.mix = trace.mixed[at].load (std::memory_order_relaxed);
        e.reduction = trace.reduction[at].load (std::memory_order_relaxed);
        e.compressed = trace.wet[at].load (std::memory_order_relaxed);
        e.joined = trace.continues[at].load (std::memory_order_relaxed) != 0;
    }
    count = n - dropped;
    total = before;
}

void CompGraph::refresh()
{
    const bool showing = face::showing (*this);
    // Stored on each call, so hiding the graph withdraws the request too; the last copy is then
    // kept as it was.
    processor.chain().compGraphRequest.store (showing);
    if (! showing)
        return;
    const auto& trace = processor.chain().compTrace();
    // The acquire load keeps the reads in copyTrace from being moved ahead of it.
    const auto before = trace.writeCount.load (std::memory_order_acquire);
    // Copy first, then read the count again: what it moved by meanwhile may be torn.
    copyTrace (trace, before, before);
    const auto after = trace.writeCount.load (std::memory_order_acquire);
    // After a copy of a full ring count is ringSize - 1, so an unmoved count drops nothing more,
    // while one that moved by 2 drops 2.
    const int torn = tornEntries (before, after, count);
    if (torn > 0)
    {
        // Moves the rest to the front; going upwards, each entry is read before its place is
        // overwritten. total stays, since only the oldest entries go.
        for (int i = torn; i < count; ++i)
            copy[(size_t) (i - torn)] = copy[(size_t) i];
        count -= torn;
    }
    // While the count stands still there is nothing new to draw, so no repaint is asked for.
    if (after != seen)
    {
        seen = after;
        ++repaints;
        repaint();
    }
}

// What remains under plotTop after the 1 px border and a 12 px bottom margin: a height of 200
// gives 153, and 47 or less gives 0.
float CompGraph::plotHeight() const
{
    const float h0 = (float) std::max (getHeight() - 2, 0);
    return std::max (std::max (h0 + 1.0f - plotTop, 0.0f) - 12.0f, 0.0f);
}

// 0 dB lies at plotTop and -48 dB at the bottom of the plot. Levels outside that range land
// outside the plot, so callers with live values limit the result.
float CompGraph::yOf (float db) const { return plotTop + (-db / 48.0f) * plotHeight(); }

float CompGraph::thresholdY() const { return juce::jlimit (plotTop, plotTop + plotHeight(), yOf (plainValue (threshold))); }

// Entries per pixel column, chosen so that the width holds roughly 500 of them: 100 columns take 5
// each, 214 take 2, and it never falls below 1.
int CompGraph::bucketSize (int width)
{
    const int columns = std::max (std::max (width - 2, 0), 1);
    return std::max (1, (int) std::nearbyint (500.0 / columns));
}

// Shows the newest entry in whole dB. Going through an integer means -0.3 reads "0 dB" rather than
// "-0 dB", while -2.6 reads "-3 dB".
juce::String CompGraph::reductionText() const
{
    const float r = count > 0 ? copy[(size_t) count - 1].reduction : 0.0f;
    const long long whole = r < -0.05f ? (long long) std::nearbyint ((double) r) : 0;
    return juce::String (whole) + " dB";
}

// Blends linearly down to -12 dB and stays orange beyond: -6 dB is halfway.
juce::Colour CompGraph::reductionColour (float reductionDb)
{
    return lightened (violet).interpolatedWith (orange, juce::jlimit (0.0f, 1.0f, -reductionDb / 12.0f));
}

void CompGraph::paint (juce::Graphics& g)
{
    const float w = (float) std::max (getWidth() - 2, 0);
    const float h0 = (float) std::max (getHeight() - 2, 0);
    const float band = std::min (h0, 30.0f);
    const float p = plotHeight();

    g.setColour (background);
    g.fillRoundedRectangle ({ 1.0f, 1.0f, w, h0 }, 3.0f);
    g.setColour (gridLine);
    g.fillRect (juce::Rectangle<float> (1.0f, band + 2.0f, w, 1.0f));
    for (float d : { -12.0f, -24.0f, -36.0f })
        g.fillRect (juce::Rectangle<float> (1.0f, yOf (d), w, 1.0f));

    lastInput.clear();
    if (count > 0)
    {
        // Columns are tied to entry numbers, so the picture steps left instead of sliding.
        const int columns = std::max ((int) w, 1);
        const int o = bucketSize (getWidth());
        const std::int64_t newest = (std::int64_t) total - 1, oldest = (std::int64_t) total - count;
        // With 2 entries per bucket, entries 1000 and 1001 both fall in bucket 500; entry 1002
        // opens bucket 501 and moves the picture one column left.
        const std::int64_t lastBucket = newest / o;
        const auto clampY = [&] (float db) { return juce::jlimit (plotTop, plotTop + p, yOf (db)); };

        juce::Path area, fill, input, mixed, compressed, reduction;
        float startX = 0.0f, lastX = 0.0f;
        bool any = false;
        // Drops the current run to the plot's bottom and adds it to the fill. It uses startX and
        // lastX of the run that is ending, so it must be called before either is changed.
        const auto closeArea = [&] {
            if (area.isEmpty())
                return;
            area.lineTo (lastX, plotTop + p);
            area.lineTo (startX, plotTop + p);
            area.closeSubPath();
            fill.addPath (area);
            area.clear();
        };
        for (int i = 0; i < columns; ++i)
        {
            const std::int64_t bucket = lastBucket - (columns - 1 - i);
            // Cut to the entries held, so the buckets at both ends may be partly filled; columns
            // with none are skipped.
            const std::int64_t from = std::max (bucket * o, oldest), to = std::min (bucket * o + o - 1, newest);
            if (bucket < 0 || from > to)
                continue;
            // Levels keep their highest value and reduction its lowest, so a short peak survives
            // being squeezed into one column. One entry that does not continue its predecessor
            // marks the whole bucket as a break.
            Entry c { 0.0f, 0.0f, 0.0f, 0.0f, true };
            for (std::int64_t k = from; k <= to; ++k)
            {
                const auto& e = copy[(size_t) (k - oldest)];
                c.input = std::max (c.input, e.input);
                c.mix = std::max (c.mix, e.mix);
                c.compressed = std::max (c.compressed, e.compressed);
                c.reduction = std::min (c.reduction, e.reduction);
                c.joined = c.joined && e.joined;
            }
            const float x = (float) i + 1.5f;
            const float yIn = clampY (levelDb (c.input)), yMix = clampY (levelDb (c.mix)), yComp = clampY (levelDb (c.compressed));
            // Reduction hangs from the top of the band: with a band of 30, 0 dB is at 4, 12 dB at
            // 16, and 24 dB or more at 28.
            const float yGr = 4.0f + (band - 6.0f) * std::min (-c.reduction / 24.0f, 1.0f);
            // Starts all the paths afresh at a break, so no line is drawn across a gap in the
            // trace.
            if (! any || ! c.joined)
            {
                closeArea();
                area.startNewSubPath (x, yIn);
                input.startNewSubPath (x, yIn);
                mixed.startNewSubPath (x, yMix);
                compressed.startNewSubPath (x, yComp);
                reduction.startNewSubPath (x, yGr);
                startX = x;
            }
            else
            {
                area.lineTo (x, yIn);
                input.lineTo (x, yIn);
                mixed.lineTo (x, yMix);
                compressed.lineTo (x, yComp);
                reduction.lineTo (x, yGr);
            }
            lastX = x;
            any = true;
        }
        closeArea();
        if (any)
        {
            const juce::PathStrokeType line (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
            g.setColour (areaFill);
            g.fillPath (fill);
            g.setColour (violet);
            g.strokePath (input, line);
            g.setColour (grey);
            g.strokePath (compressed, line);
            g.setColour (orange);
            g.strokePath (mixed, line);
            // Ends halfway down the reduction's range, where 12 dB is drawn, so the colour at each
            // height agrees with reductionColour.
            g.setGradientFill (juce::ColourGradient (reductionColour (0.0f), 0.0f, 4.0f, reductionColour (-12.0f), 0.0f,
                                                     4.0f + (band - 6.0f) / 2.0f, false));
            g.strokePath (reduction, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
            lastInput = input;
        }
    }

    // Drawn after the curves so that they cannot hide it; the same goes for the box below, whose
    // background clears them from behind the text.
    g.setColour (lavender);
    g.fillRect (juce::Rectangle<float> (1.0f, thresholdY() - 0.75f, w, 1.5f));

    const auto text = reductionText();
    const auto font = boxFont();
    const float tw = face::trackedTextWidth (text, font, 0.02f);
    const juce::Rectangle<float> box (1.0f, band - 6.5f, tw + 12.0f, 18.0f);
    g.setColour (background);
    g.fillRoundedRectangle (box, 2.5f);
    g.setColour (lightened (reductionColour (count > 0 ? copy[(size_t) count - 1].reduction : 0.0f)));
    face::drawTrackedText (g, text, box, font, 0.02f, juce::Justification::centred);
}

void CompGraph::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        if (onRightClick)
            onRightClick (e.getScreenPosition());
        return;
    }
    grabbing = true;
    // Lets the line follow the pointer's travel. With the line at 80 and a press at 100 the offset
    // is -20, so dragging to 110 puts the line at 90.
    grabOffset = thresholdY() - e.position.y;
}

void CompGraph::mouseDrag (const juce::MouseEvent& e)
{
    const float p = plotHeight();
    // Below a pixel of plot a position names no threshold: the drag is ignored.
    if (p < 1.0f)
        return;
    // A press becomes a drag only past 3 px, so a click changes nothing. grabbing is not set by a
    // right press, so that cannot start one.
    if (grabbing && ! dragging && juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) > 3)
    {
        // The history's edit encloses both gestures, so the threshold and the switch are undone
        // together.
        processor.workspace().beginEdit();
        thresholdAttachment.beginGesture();
        onAttachment.beginGesture();
        dragging = true;
        repaint();
    }
    if (! dragging)
        return;
    // The inverse of yOf: with p = 153, a line position of 90 gives -(56 / 153) * 48, about -17.6
    // dB. Positions beyond the plot stop at -48 or 0.
    const float t = juce::jlimit (-48.0f, 0.0f, -((e.position.y + grabOffset - plotTop) / p) * 48.0f);
    thresholdAttachment.setValueAsPartOfGesture (t);
    onAttachment.setValueAsPartOfGesture (1.0f);
}

// Can be called at any time: without an open drag it only clears grabbing, so the release and the
// destructor share it.
void CompGraph::endDrag()
{
    if (dragging)
    {
        thresholdAttachment.endGesture();
        onAttachment.endGesture();
        processor.workspace().endEdit();
        dragging = false;
        repaint();
    }
    grabbing = false;
}

void CompGraph::mouseUp (const juce::MouseEvent&) { endDrag(); }

// Puts the threshold back to its default and switches the compressor on, inside one history edit.
void CompGraph::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    auto& workspace = processor.workspace();
    workspace.beginEdit();
    threshold.beginChangeGesture();
    threshold.setValueNotifyingHost (threshold.getDefaultValue());
    threshold.endChangeGesture();
    setPlainValue (on, 1.0f);
    workspace.endEdit();
}

// Refreshing here updates the request as soon as visibility changes, without waiting for a tick.
void CompGraph::visibilityChanged() { refresh(); }

void CompGraph::parentHierarchyChanged() { refresh(); }

// The graph is not owned and may be null, in which case the column stays as it is.
CompGrColumn::CompGrColumn (CompGraph* g) : graph (g)
{
    setInterceptsMouseClicks (false, false);
    startTimer (33);
}

CompGrColumn::~CompGrColumn() { stopTimer(); }

void CompGrColumn::timerCallback()
{
    if (graph == nullptr || ! face::showing (*graph))
        return;
    float m = 0.0f;
    // Takes the deepest reduction of the last 7 entries at most, so one that passes between two
    // ticks can still show. With 100 copied these are 93 to 99; with none the value is 0.
    for (int i = std::max (0, graph->copied() - 7); i < graph->copied(); ++i)
        m = std::min (m, graph->entry (i).reduction);
    // Compared with the value last drawn, not the last one read, so a slow drift still adds up to
    // a repaint.
    if (std::abs (m - shown) > 0.05f)
    {
        shown = m;
        ++repaints;
        repaint();
    }
}

void CompGrColumn::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (background);
    g.fillRoundedRectangle ({ 0.0f, 0.0f, w, h }, 2.0f);
    g.setColour (gridLine);
    for (float share : { 6.0f / 24.0f, 12.0f / 24.0f, 18.0f / 24.0f })
        g.fillRect (juce::Rectangle<float> (0.0f, share * h, w, 1.0f));
    // The full height stands for 24 dB: 6 dB fills a quarter and reaches the first grid line, and
    // anything deeper than 24 stays full.
    const float e = juce::jlimit (0.0f, 24.0f, -shown);
    if (e > 0.05f)
    {
        g.setGradientFill (
            juce::ColourGradient (CompGraph::reductionColour (0.0f), 0.0f, 0.0f, CompGraph::reductionColour (-12.0f), 0.0f, h / 2.0f, false));
        g.fillRoundedRectangle ({ 0.0f, 0.0f, w, e / 24.0f * h }, 2.0f);
    }
}
