/*
 * Draws an equaliser's response over a logarithmic frequency grid and turns mouse actions on its
 * handles into callbacks. Painting, hit testing and dragging share four conversions between pixels
 * and hertz or decibels, so a handle is caught where it is drawn. The mouse code never writes to
 * the handles; it only reports the wanted values. Painting goes from the still grid to the sampled
 * curve, the border and the handles, keeping the slower layers as pictures. A click on empty space
 * waits on a timer until a double click is ruled out.
 */
#include "editor/widgets/EqCurve.h"

#include "face/Fonts.h"
#include "face/Text.h"
#include "face/Theme.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
namespace theme = ui::theme;

const juce::Colour violet { theme::argb::accent };
const juce::Colour background { theme::argb::well };
const juce::Colour labelInk { theme::argb::textDim };
const juce::Colour accentInk { theme::argb::hot };
constexpr float corner = 9.0f;
constexpr float tracking = 0.08f;
constexpr double rangeDb = 15.0;
// The nearest a handle may be to count, squared: 11 pixels.
constexpr float reachSquared = 121.0f;

struct FrequencyLabel
{
    const char* text;
    double hz;
};
// "20" and "20K" first, so they always stand; the others only where they do not touch.
constexpr FrequencyLabel frequencyLabels[] { { "20", 20.0 }, { "20K", 20000.0 }, { "50", 50.0 }, { "100", 100.0 }, { "200", 200.0 }, { "500", 500.0 }, { "1K", 1000.0 }, { "2K", 2000.0 }, { "5K", 5000.0 }, { "10K", 10000.0 } };
} // namespace

EqCurve::EqCurve() = default;

EqCurve::~EqCurve()
{
    stopTimer();
}

void EqCurve::setPoints (std::vector<CurvePoint> newPoints)
{
    points = std::move (newPoints);
    repaint();
}

// Spreads three decades, 20 Hz to 20 kHz, evenly over the width: at width 600, 200 Hz lands at
// 200. The logarithm needs hz above zero.
float EqCurve::xOf (double hz) const
{
    return (float) (std::log (hz / 20.0) / std::log (1000.0) * (double) getWidth());
}

// The inverse of xOf, with x held to the panel, so a drag past either side still yields 20 to
// 20000 Hz.
double EqCurve::hzAt (float x) const
{
    const float t = juce::jlimit (0.0f, 1.0f, x / (float) std::max (getWidth(), 1));
    return 20.0 * std::pow (1000.0, (double) t);
}

// Puts 0 dB at mid height and 15 dB 6 pixels from the edge: at height 212, +15 gives 6 and +6
// gives 66. Larger values run off the panel.
float EqCurve::yOf (double db) const
{
    const double half = (double) getHeight() / 2.0;
    return (float) (half - (half - 6.0) * db / rangeDb);
}

// The inverse of yOf, not limited to 15 dB: at height 212, y = 0 gives 15.9. The divisor stays at
// least 1 for very low panels.
double EqCurve::dbAt (float y) const
{
    const double half = (double) getHeight() / 2.0;
    return (half - (double) y) / std::max (half - 6.0, 1.0) * rangeDb;
}

// Returns the nearest visible handle in reach, or -1; the strict comparison lets the earlier one
// win a tie.
int EqCurve::bandAt (juce::Point<float> position) const
{
    int best = -1;
    float bestDistance = reachSquared;
    for (size_t i = 0; i < handles.size(); ++i)
    {
        const auto& h = handles[i];
        if (! h.visible)
            continue;
        const float dx = position.x - xOf (h.hz);
        float distance;
        // A cut is a full-height line, so only horizontal distance counts. The factor 4 doubles
        // it: 5 pixels off scores 100 and is in reach, 6 scores 144 and is not.
        if (h.kind == cut)
            distance = 4.0f * dx * dx;
        else
        {
            const float dy = position.y - yOf (h.gainDb);
            distance = dx * dx + dy * dy;
        }
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = (int) i;
        }
    }
    return best;
}

void EqCurve::mouseMove (const juce::MouseEvent& e)
{
    const int now = bandAt (e.position);
    if (now == hovered)
        return;
    hovered = now;
    // A handle moves both ways; the system's four-way cursor, not the framework's dragging
    // hand (decoded from a GIF its decoder reads out of bounds).
    setMouseCursor (now >= 0 ? juce::MouseCursor::UpDownLeftRightResizeCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void EqCurve::mouseExit (const juce::MouseEvent&)
{
    if (hovered == -1)
        return;
    hovered = -1;
    repaint();
}

void EqCurve::mouseDown (const juce::MouseEvent& e)
{
    // Each press takes a new number; a timer still waiting on an earlier click compares it and
    // gives up.
    ++clickCount;
    pressedAt = e.position;
    movedSincePress = false;
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick (e.getScreenPosition());
        return;
    }
    dragged = bandAt (e.position);
    dragStartY = e.position.y;
    // A first press on empty space may become a single click, which mouseUp decides. The second
    // press of a double click fails this test and is left to mouseDoubleClick.
    if (dragged < 0 && e.getNumberOfClicks() == 1)
    {
        clickPending = true;
        return;
    }
    clickPending = false;
    if (dragged >= 0 && onGesture)
        onGesture (dragged, true);
}

void EqCurve::mouseDrag (const juce::MouseEvent& e)
{
    if (e.position != pressedAt)
        movedSincePress = true;
    // The list may have changed since the press, so the index is checked again before use.
    if (dragged < 0 || (size_t) dragged >= handles.size() || ! onDrag)
        return;
    // A copy, because the callbacks below may change the handles while its values are still
    // needed.
    const auto handle = handles[(size_t) dragged];
    switch (handle.kind)
    {
        case bell:
            onDrag (dragged, hzAt (e.position.x), dbAt (e.position.y));
            break;
        case cut:
        {
            // The cast drops the fraction and the start moves on only by the steps reported: 2.5
            // steps of travel report 2, and the remaining half counts towards the next event.
            // Upward travel gives negative steps.
            const int steps = (int) ((e.position.y - dragStartY) / slopeStepPx);
            if (steps != 0 && onSlopeStep)
            {
                dragStartY += (float) steps * slopeStepPx;
                onSlopeStep (dragged, steps);
            }
            onDrag (dragged, hzAt (e.position.x), handle.gainDb);
            break;
        }
        default:
            onDrag (dragged, handle.hz, dbAt (e.position.y));
            break;
    }
}

void EqCurve::mouseUp (const juce::MouseEvent& e)
{
    if (dragged >= 0 && onGesture)
        onGesture (dragged, false);
    const bool moved = movedSincePress || e.mouseWasDraggedSinceMouseDown() || e.position != pressedAt;
    if (clickPending && dragged < 0 && ! moved && e.getNumberOfClicks() == 1 && ! e.mods.isRightButtonDown()
        && onEmptyClick)
    {
        // The timer remembers this press's number: if press 2 follows press 1 before it fires, 1
        // no longer equals clickCount and the click is dropped.
        waitingFor = clickCount;
        startTimer (singleClickMs);
    }
    dragged = -1;
    clickPending = false;
}

void EqCurve::timerCallback()
{
    // Timers repeat, so it is stopped first. A panel hidden during the wait also drops the click.
    stopTimer();
    const bool stillMeant = waitingFor == clickCount;
    waitingFor = -1;
    if (stillMeant && isShowing() && onEmptyClick)
        onEmptyClick();
}

void EqCurve::mouseDoubleClick (const juce::MouseEvent& e)
{
    ++clickCount;
    const int handle = bandAt (e.position);
    if (handle < 0)
    {
        if (onAddAt)
            onAddAt (hzAt (e.position.x));
    }
    else if (onHandleDoubleClick)
        onHandleDoubleClick (handle);
}

void EqCurve::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! onWheel)
        return;
    const int handle = bandAt (e.position);
    if (handle >= 0)
        onWheel (handle, wheel.deltaY);
}

// The end labels are pinned 6 pixels inside the sides, where centring on their frequency would cut
// them in half; the others are centred.
juce::Rectangle<float> EqCurve::placeFrequencyLabel (const juce::String& text, double hz) const
{
    const float w = face::trackedTextWidth (text, ui::font (12.0f), tracking) + 2.0f;
    const float top = (float) getHeight() - 18.0f;
    float left;
    if (hz <= 20.0)
        left = 6.0f;
    else if (hz >= 20000.0)
        left = (float) getWidth() - 6.0f - w;
    else
        left = xOf (hz) - w / 2.0f;
    return { left, top, w, 13.0f };
}

void EqCurve::paintGrid (juce::Graphics& g, const juce::Path& panel) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (background);
    g.fillPath (panel);
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (panel);
        g.setGradientFill (juce::ColourGradient (background.brighter (0.18f), w / 2.0f, h / 2.0f - 0.06f * h,
                                                 background.darker (0.55f), 0.0f, h, true));
        g.fillRect (getLocalBounds());
    }

    for (double decade : { 10.0, 100.0, 1000.0, 10000.0 })
        for (int j = 1; j <= 9; ++j)
        {
            // Multiples of 10 Hz below 20 and those above 20 kHz fall out. Multiples 1, 2 and 5
            // are stronger, matching the labelled frequencies.
            const double f = j * decade;
            if (f < 20.0 || f > 20000.0)
                continue;
            const bool major = j == 1 || j == 2 || j == 5;
            g.setColour (violet.withAlpha ((juce::uint8) (major ? 0x33 : 0x12)));
            g.fillRect (juce::Rectangle<float> (xOf (f), 4.0f, 1.0f, h - 8.0f));
        }

    g.setColour (violet.withAlpha ((juce::uint8) 0x1f));
    for (double db : { -12.0, -6.0, 6.0, 12.0 })
        g.fillRect (juce::Rectangle<float> (4.0f, yOf (db), w - 8.0f, 1.0f));
    const float zero = yOf (0.0);
    g.setColour (ui::theme::accentLight.withAlpha ((juce::uint8) 0x0d));
    g.fillRect (juce::Rectangle<float> (4.0f, zero - 2.5f, w - 8.0f, 5.0f));
    g.setColour (juce::Colour (0x40ffffffu));
    g.fillRect (juce::Rectangle<float> (4.0f, zero, w - 8.0f, 1.0f));
}

void EqCurve::paintLabels (juce::Graphics& g) const
{
    g.setColour (labelInk);
    const auto font = ui::font (12.0f);
    std::vector<juce::Rectangle<float>> drawn;
    for (const auto& label : frequencyLabels)
    {
        const auto box = placeFrequencyLabel (label.text, label.hz);
        // Widening the candidate demands a 5 pixel gap to each label already placed, so table
        // order is priority order: an earlier entry keeps its place against a later one.
        const auto widened = box.expanded (5.0f, 0.0f);
        if (std::any_of (drawn.begin(), drawn.end(), [&] (const auto& r) { return r.intersects (widened); }))
            continue;
        drawn.push_back (box);
        face::drawTrackedText (g, label.text, box, font, tracking, juce::Justification::centred);
    }

    const auto levelFont = face::fontOf (face::typeface(), 12.0f);
    const auto h = (float) getHeight();
    // Sets each label on the 0 dB side of its line, with 2 pixels between the line and the 13
    // pixel box.
    const auto yl = [this] (double v) { return v > 0.0 ? yOf (v) + 2.0f : yOf (v) - 15.0f; };
    for (int t : { 6, 12 })
    {
        // Drops both signs together when either comes too near the top or the frequency labels. At
        // height 112, +12 would start at 18, short of 26, while +6 starts at 38 and stays.
        if (yl (t) < 26.0f || yl (-t) + 13.0f > h - 20.0f)
            continue;
        for (int v : { t, -t })
        {
            const juce::String text = v > 0 ? "+" + juce::String (v) : juce::String (v);
            face::drawTrackedText (g, text, { 6.0f, yl (v), 40.0f, 13.0f }, levelFont, tracking,
                                   juce::Justification::centredLeft);
        }
    }
}

void EqCurve::paintCurve (juce::Graphics& g, const juce::Path& panel)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (paintBehind)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (panel);
        paintBehind (g, { 0.0f, 0.0f, w, h });
    }
    if (! response)
        return;

    // One level per pixel column, at least two. They are recomputed on a size change, when
    // resample is set, or at each paint if changes aren't announced; otherwise the stored levels
    // serve again.
    const size_t n = (size_t) std::max ((int) std::floor (w), 2);
    bool moved = curveLevels.size() != n;
    const bool sample = moved || resample || ! announcesChanges;
    resample = false;
    curveLevels.resize (n);
    for (size_t i = 0; sample && i < n; ++i)
    {
        const float y = yOf (response (hzAt ((float) i)));
        // Bit for bit: a NaN stays unequal to itself and would redraw every frame.
        if (std::memcmp (&y, &curveLevels[i], sizeof y) != 0)
        {
            curveLevels[i] = y;
            moved = true;
        }
    }
    if (moved)
        curveLayer.clear();
    // The picture, drawn clipped to the panel, holds ink only between the curve and the 0 dB
    // line and a stroke's mitred corners beyond: a plain clip round that band copies a few rows
    // instead of the whole panel through its rounded clip.
    float low = yOf (0.0), high = low;
    for (float y : curveLevels)
        if (std::isfinite (y))
        {
            low = std::min (low, y);
            high = std::max (high, y);
        }
    // Levels far off the panel are first held just outside it, keeping the conversion to int in
    // range. At height 212, a curve peaking at y = 66 over the zero line at 106 gives rows 54 to
    // 118.
    const int top = (int) std::floor (std::max (low, -1.0f)) - 12, bottom = (int) std::ceil (std::min (high, h + 1.0f)) + 12;
    juce::Graphics::ScopedSaveState band (g);
    g.reduceClipRegion (juce::Rectangle<int> (0, top, getWidth(), bottom - top));
    curveLayer.draw (g, getWidth(), getHeight(), [this, &panel] (juce::Graphics& layer) { drawCurve (layer, panel); });
}

void EqCurve::drawCurve (juce::Graphics& g, const juce::Path& panel) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.reduceClipRegion (panel);
    const float zero = yOf (0.0);
    juce::Path stroke, fill;
    fill.startNewSubPath (0.0f, zero);
    for (size_t i = 0; i < curveLevels.size(); ++i)
    {
        const auto x = (float) i;
        const float y = curveLevels[i];
        if (i == 0)
            stroke.startNewSubPath (x, y);
        else
            stroke.lineTo (x, y);
        fill.lineTo (x, y);
    }
    fill.lineTo (w, zero);
    fill.closeSubPath();

    {
        juce::Graphics::ScopedSaveState above (g);
        // Both halves fill the same path and split at the same rounded-up row; an overlap would
        // lay two translucent fills on one row and show as a stripe.
        g.reduceClipRegion (juce::Rectangle<int> (0, 0, getWidth(), (int) std::ceil (zero)));
        g.setGradientFill (juce::ColourGradient (violet.withAlpha ((juce::uint8) 0), 0.0f, 0.0f,
                                                 violet.withAlpha ((juce::uint8) 0x66), 0.0f, zero, false));
        g.fillPath (fill);
    }
    {
        juce::Graphics::ScopedSaveState below (g);
        const int top = (int) std::ceil (zero);
        g.reduceClipRegion (juce::Rectangle<int> (0, top, getWidth(), std::max (getHeight() - top, 0)));
        g.setGradientFill (juce::ColourGradient (violet.withAlpha ((juce::uint8) 0), 0.0f, h,
                                                 violet.withAlpha ((juce::uint8) 0x66), 0.0f, zero, false));
        g.fillPath (fill);
    }

    // Three strokes from wide and faint to narrow and solid build a glow; the solid one comes last
    // so it stays on top.
    g.setColour (accentInk.withAlpha ((juce::uint8) 0x1f));
    g.strokePath (stroke, juce::PathStrokeType (5.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (accentInk.withAlpha ((juce::uint8) 0x38));
    g.strokePath (stroke, juce::PathStrokeType (2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (accentInk);
    g.strokePath (stroke, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void EqCurve::paintHandles (juce::Graphics& g) const
{
    const auto h = (float) getHeight();
    for (size_t i = 0; i < handles.size(); ++i)
    {
        const auto& handle = handles[i];
        if (! handle.visible)
            continue;
        const bool lit = (int) i == hovered || (int) i == dragged;
        const juce::Colour colour (handle.colour);
        const float x = xOf (handle.hz);
        if (handle.kind == cut)
        {
            const float dashes[] { 5.0f, 4.0f };
            g.setColour (colour.withAlpha (lit ? 1.0f : 0.65f));
            g.drawDashedLine ({ x, 2.0f, x, h - 2.0f }, dashes, 2, lit ? 2.2f : 1.4f);
            continue;
        }
        const float r = lit ? 6.25f : 5.0f;
        const juce::Rectangle<float> disc (x - r, yOf (handle.gainDb) - r, 2.0f * r, 2.0f * r);
        g.setColour (background);
        g.fillEllipse (disc);
        g.setColour (lit ? colour.brighter (0.4f) : colour);
        g.drawEllipse (disc, 1.6f);
    }

    if (! response)
        return;
    // Points sit on the response itself, so they are skipped without one. They can't be grabbed,
    // since bandAt searches only the handles. The larger disc leaves a 1.2 pixel rim of background
    // round the coloured one.
    for (const auto& point : points)
    {
        const juce::Point<float> centre (xOf (point.hz), yOf (response (point.hz)));
        g.setColour (background);
        g.fillEllipse (juce::Rectangle<float> (8.4f, 8.4f).withCentre (centre));
        g.setColour (juce::Colour (point.colour));
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (centre));
    }
}

void EqCurve::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    juce::Path panel;
    panel.addRoundedRectangle (0.0f, 0.0f, w, h, corner);
    // The grid and its labels stand still under the spectra that repaint the panel 30 times a second.
    still.draw (g, getWidth(), getHeight(), [this, &panel] (juce::Graphics& layer) {
        paintGrid (layer, panel);
        paintLabels (layer);
    });
    paintCurve (g, panel);
    g.setColour (violet.withAlpha ((juce::uint8) 0x3d));
    // Set half a pixel inwards, a stroke 1 wide covers whole pixels; the limits keep the size from
    // going negative on an empty panel.
    const juce::Rectangle<float> edge (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f));
    border.stroke (g, face::DrawnKey().exact (edge.getWidth()).exact (edge.getHeight()), juce::PathStrokeType (1.0f),
                   [edge] (juce::Path& p) { p.addRoundedRectangle (edge, corner); });
    paintHandles (g);
}
