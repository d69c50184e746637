/*
 * Draws one view at a time of a captured block: signal traces, a tone spectrum, a history, or the
 * device's plate with its picture, circuit and text. The timer compares the block's sequence
 * number with the last one seen, feeds tap windows to one of two analysers, and repaints when the
 * picture would differ. The paint then takes its own ring snapshot and dispatches on the view. The
 * snapshot buffers are shared by painting and the silence test, and each refills them before
 * reading. Plate layout rests on height and width estimates that must agree with the painting
 * code.
 */
#include "editor/amp/DeviceScope.h"
#include "face/Showing.h"

#include "face/Fonts.h"
#include "face/Text.h"
#include "face/Theme.h"

#include <algorithm>
#include <cmath>

namespace theme = ui::theme;

namespace
{
constexpr float corner = 9.0f;
constexpr float inset = 6.0f;
constexpr float firstRow = 22.0f, otherRow = 17.0f;

// Three lines take 22 + 17 + 17 = 56 pixels; no lines take none.
float linesHeight (int count)
{
    return count > 0 ? firstRow + otherRow * (float) (count - 1) : 0.0f;
}

juce::Rectangle<float> innerOf (float w, float h)
{
    return { inset, inset, std::max (w - 2.0f * inset, 0.0f), std::max (h - 2.0f * inset, 0.0f) };
}

// Brightening moves each channel towards white by the factor; darkening scales it down.
juce::Colour brighter (juce::Colour c, float amount)
{
    // With an amount of 1 a channel of 55 becomes 255 - 200 / 2 = 155. For amounts of zero or more
    // the result stays within 0 to 255, so the cast cannot wrap.
    const auto up = [amount] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - (float) v) / (1.0f + amount)); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}

juce::Colour darker (juce::Colour c, float amount)
{
    const auto down = [amount] (juce::uint8 v) { return (juce::uint8) ((float) v / (1.0f + amount)); };
    return juce::Colour (down (c.getRed()), down (c.getGreen()), down (c.getBlue()), c.getAlpha());
}
} // namespace

namespace scope
{
// Lays the rows out from the top, the first larger and brighter than the rest. Rows that pass the
// bottom shrink to what is left, down to zero height.
void paintPlateLines (juce::Graphics& g, juce::Rectangle<float> area, const juce::StringArray& lines)
{
    auto top = area.getY();
    const auto bottom = area.getBottom();
    for (int i = 0; i < lines.size(); ++i)
    {
        const bool first = i == 0;
        float f = first ? 15.0f : 12.0f;
        const float spacing = first ? 0.06f : 0.04f;
        auto font = face::font (f);
        const float width = face::trackedTextWidth (lines[i], font, spacing);
        if (width > area.getWidth() && width > 0.0f)
        {
            // Scales the font by the overshoot: a 15 pixel line measuring 200 in a width of 160
            // drops to 12. The minimum of 11 or 9 wins over fitting, so a very long line can still
            // be wider than the area.
            f = std::max (area.getWidth() * f / width, first ? 11.0f : 9.0f);
            font = face::font (f);
        }
        g.setColour (first ? theme::text : theme::textMuted);
        const float row = std::min (first ? firstRow : otherRow, std::max (bottom - top, 0.0f));
        face::drawTrackedText (g, lines[i], { area.getX(), top, area.getWidth(), row }, font, spacing, juce::Justification::centred);
        top += row;
    }
}

void PlatePicture::paint (juce::Graphics& g, juce::Rectangle<float> area)
{
    if (! picture.isValid() || area.getWidth() < 4.0f || area.getHeight() < 4.0f || g.getClipBounds().isEmpty())
        return;
    const auto pw = (float) picture.getWidth(), ph = (float) picture.getHeight();
    // The smaller ratio fits the whole picture inside the area with its proportions kept; the rest
    // of the area stays empty on both sides of the centre.
    const float s = std::min (area.getHeight() / ph, area.getWidth() / pw);
    const juce::Rectangle<float> drawn (area.getCentreX() - pw * s / 2.0f, area.getCentreY() - ph * s / 2.0f, pw * s, ph * s);
    // The target size is counted in physical pixels, so the reduced copy stays sharp on a scaled
    // display. A picture drawn 100 wide at a scale of 2 needs a copy 200 wide.
    const float k = std::clamp (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f, 4.0f);
    const int tw = std::max ((int) std::lround (pw * s * k), 1);
    const int th = std::max ((int) std::lround (ph * s * k), 1);
    if (tw < picture.getWidth())
    {
        // The reduced copy is kept between paints and remade when the target size changes. The
        // size is all that is compared, so whoever replaces the picture must clear the copy too.
        if (! scaled.isValid() || scaled.getWidth() != tw || scaled.getHeight() != th)
            scaled = picture.rescaled (tw, th, juce::Graphics::highResamplingQuality);
        // The copy has whole pixel sizes, so this maps it back onto the exact fractional
        // rectangle.
        g.drawImageTransformed (scaled, juce::AffineTransform::scale (drawn.getWidth() / (float) tw, drawn.getHeight() / (float) th)
                                            .translated (drawn.getX(), drawn.getY()));
    }
    else
        g.drawImage (picture, drawn);
}
} // namespace scope

DeviceScope::DeviceScope (core::CapturedBlock& capturedBlock, scope::ToneCurve toneCurve)
    : block (capturedBlock), curve (std::move (toneCurve))
{
    setInterceptsMouseClicks (false, false);
    startTimer (movingMs);
}

DeviceScope::~DeviceScope()
{
    stopTimer();
}

void DeviceScope::setView (int number)
{
    if (number == view)
        return;
    view = number;
    repaint();
}

void DeviceScope::setSampleRate (double rate)
{
    // Zero, negative and NaN rates all fail the comparison and fall back to 48000.
    sampleRate = rate > 0.0 ? rate : 48000.0;
}

// The tap is held as a plain pointer and read on later timer ticks, so it must stay alive until
// another tap or null is set. The pointer is replaced even when the order is unchanged.
void DeviceScope::setTap (chain::SampleTap* newTap, int newOrder)
{
    spectrumTap = newTap;
    if (newOrder == tapOrder)
        return;
    tapOrder = newOrder;
    // From order 14 up the wide analyser is used and is configured here; below that the single one
    // takes its order from each window as it arrives.
    if (tapOrder >= 14)
        wide.configure ({ 14, 12, 10 });
}

void DeviceScope::setCircuit (scope::Circuit elements)
{
    if (elements == circuit)
        return;
    circuit = std::move (elements);
    repaint();
}

void DeviceScope::setPlateLines (juce::StringArray lines)
{
    if (lines == plateLines)
        return;
    plateLines = std::move (lines);
    repaint();
}

void DeviceScope::setPlateDetails (juce::StringArray details)
{
    if (details == plateDetails)
        return;
    plateDetails = std::move (details);
    repaint();
}

void DeviceScope::setPlatePicture (juce::Image image)
{
    plate.picture = std::move (image);
    // Without this a new image that reduces to the same size would go on showing the old one's
    // copy.
    plate.scaled = {};
    repaint();
}

// Height the plate wants. Two lines and three details make 2 + 1 + 3 = 6 rows, 22 + 5 * 17 = 107
// pixels, or 163 with a circuit; compact drops the details, giving 39 + 26 = 65. The extra row is
// the blank one plateText inserts.
float DeviceScope::plateHeight (bool compact) const
{
    int lines = plateLines.size();
    if (! compact && ! plateDetails.isEmpty())
        lines += 1 + plateDetails.size();
    float h = linesHeight (lines);
    // The full layout's 56 is the largest cell, 46, plus the largest gap, 10, in paintPlate;
    // change them together.
    if (scope::circuitCount (circuit) > 0)
        h += compact ? 26.0f : 56.0f;
    return h;
}

// Width of the vertical circuit column including the 14 pixel gap after it. Four elements in a
// height of 200 that holds the full plate give cells of 0.8 * 200 / 4 = 40, so 54. When the full
// plate does not fit, the cell limit halves to 23, as in the tight layout of paintPlateViews.
float DeviceScope::circuitWidth (juce::Rectangle<float> area) const
{
    const int n = scope::circuitCount (circuit);
    if (n == 0)
        return 0.0f;
    const float h = area.getHeight();
    const float largest = h < plateHeight (false) ? 23.0f : 46.0f;
    return std::max (9.0f, std::min (0.8f * h / (float) n, largest)) + 14.0f;
}

float DeviceScope::pictureWidth (float height) const
{
    if (plate.picture.isValid() && plate.picture.getHeight() > 0)
        return (float) plate.picture.getWidth() * height / (float) plate.picture.getHeight();
    // Without a usable picture a square is assumed, which also avoids dividing by a zero height.
    return height;
}

juce::StringArray DeviceScope::plateText() const
{
    auto text = plateLines;
    if (! plateDetails.isEmpty())
    {
        text.add ({});
        text.addArray (plateDetails);
    }
    return text;
}

// Decides whether the full composition fits. With a picture there are two ways: side by side,
// leaving the text at least 150 pixels of width, or stacked, leaving the picture at least 120 of
// height under a 14 pixel gap. The limits must match the branches of paintPlateViews, which relies
// on this test.
bool DeviceScope::hasRoom (juce::Rectangle<float> area) const
{
    const float h = area.getHeight();
    if (! plate.picture.isValid())
        return h >= 200.0f;
    if (area.getWidth() - pictureWidth (h) - 14.0f - circuitWidth (area) >= 150.0f && h >= plateHeight (true))
        return true;
    return h >= plateHeight (false) + 14.0f + 120.0f;
}

void DeviceScope::paintPlate (juce::Graphics& g, juce::Rectangle<float> area, bool compact)
{
    const int n = scope::circuitCount (circuit);
    if (compact)
    {
        if (n > 0)
        {
            const float cell = std::max (9.0f, std::min (0.5f * area.getWidth() / (float) n, 23.0f));
            // The strip is centred 6 pixels below the area's top, so a 23 pixel cell starts 5.5
            // above it; an area beginning at the 6 pixel inset still keeps it inside the
            // component.
            juce::Rectangle<float> strip (area.getX(), area.getY() + 6.0f - cell / 2.0f, (float) n * cell, cell);
            scope::paintCircuit (g, strip, circuit, false, cell);
            const float top = area.getY() + 6.0f - cell / 2.0f + cell + 3.0f;
            area = { area.getX(), top, area.getWidth(), std::max (area.getBottom() - top, 0.0f) };
        }
        scope::paintPlateLines (g, area, plateLines);
        return;
    }
    // The block is centred vertically, or cut to the area when that is shorter.
    const float t = std::min (plateHeight (false), area.getHeight());
    area = { area.getX(), area.getY() + (area.getHeight() - t) / 2.0f, area.getWidth(), t };
    if (n > 0)
    {
        const float cell = std::max (9.0f, std::min (0.8f * area.getWidth() / (float) n, 46.0f));
        // In an area shorter than one cell the strip takes all the height, and the gap and the
        // text below it shrink to nothing.
        const float s = std::min (t, cell);
        juce::Rectangle<float> strip ((area.getWidth() - (float) n * cell) / 2.0f + area.getX(), area.getY() + (s - cell) / 2.0f,
                                      (float) n * cell, cell);
        scope::paintCircuit (g, strip, circuit, false, cell);
        const float gap = std::min (t - s, 10.0f);
        area = area.withTrimmedTop (s + gap);
    }
    scope::paintPlateLines (g, area, plateText());
}

void DeviceScope::paintPlateViews (juce::Graphics& g, juce::Rectangle<float> inner)
{
    const float W = inner.getWidth(), H = inner.getHeight();
    // Without room the two plate views differ, one showing the picture alone and the other the
    // compact plate. With room both draw the same composition.
    if (! hasRoom (inner))
    {
        if (view == photo)
            plate.paint (g, inner);
        else
            paintPlate (g, inner, true);
        return;
    }
    if (! plate.picture.isValid())
    {
        paintPlate (g, inner, false);
        return;
    }
    const float p = pictureWidth (H);
    const float a = W - p - 14.0f;
    const float c = circuitWidth (inner);
    // Side by side: picture, circuit column, text. For W 600, H 188, a square picture and no
    // circuit, a is 600 - 188 - 14 = 398; the text is capped at 320, the total is 522 and x starts
    // at 39 + 6 = 45.
    if (a - c >= 150.0f)
    {
        // Too low for the full plate, so the details are dropped and the circuit cells are limited
        // to 23.
        const bool tight = plateHeight (false) > H;
        const auto text = tight ? plateLines : plateText();
        const float total = p + 14.0f + c + std::min (320.0f, a - c);
        float x = (W - total) / 2.0f + inset;
        const float pictureSpan = std::min (total, p);
        plate.paint (g, { x, inset, pictureSpan, H });
        // Width still to hand out. Each piece takes at most what is left, so the text gets the
        // exact remainder: 522 - 188 - 14 = 320 in the case above.
        float left = total - pictureSpan;
        x += pictureSpan;
        const auto gap = [&] {
            const float step = std::min (left, 14.0f);
            x += step;
            left -= step;
        };
        gap();
        const int n = scope::circuitCount (circuit);
        if (n > 0)
        {
            const float cell = scope::cellSize (n, 0.8f * H, tight ? 23.0f : 46.0f);
            const float column = std::min (left, cell);
            juce::Rectangle<float> strip (x + column / 2.0f - cell / 2.0f, inset + H / 2.0f - (float) n * cell / 2.0f, cell,
                                          (float) n * cell);
            scope::paintCircuit (g, strip, circuit, true, cell);
            x += column;
            left -= column;
            gap();
        }
        const float t = std::min (linesHeight (text.size()), H);
        scope::paintPlateLines (g, { x, inset + (H - t) / 2.0f, left, t }, text);
        return;
    }
    // Stacked: the text sits at the bottom and the picture fills what is above the gap. This is
    // reached when the side column would be too narrow, and hasRoom has then already secured 120
    // pixels for the picture.
    const float t = std::min (H, plateHeight (false));
    paintPlate (g, { inset, inset + H - t, W, t }, false);
    plate.paint (g, { inset, inset, W, std::max (H - t - 14.0f, 0.0f) });
}

void DeviceScope::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Colour bezel = theme::well;
    g.setColour (bezel);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);
    {
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (0.0f, 0.0f, w, h, corner);
        // The views are clipped to the rounded shape; the saved state ends with this block, so the
        // outline below is drawn unclipped.
        g.reduceClipRegion (clip);
        if (view == tone)
        {
            g.setGradientFill (juce::ColourGradient (brighter (bezel, 0.18f), w / 2.0f, 0.44f * h, darker (bezel, 0.55f), 0.0f, h, true));
            g.fillRect (0.0f, 0.0f, w, h);
        }
        // Stays empty when no snapshot can be taken, and the views are then called with empty
        // data.
        scope::ViewData data;
        if (scope::snapshotRing (block.deviceScope(), snapshotInput.data(), snapshotOutput.data()))
            data = { snapshotInput.data(), snapshotOutput.data(), scope::ringSize };
        const auto inner = innerOf (w, h);
        switch (view)
        {
            case shape: scope::paintShape (g, inner, data); break;
            case envelope: scope::paintEnvelope (g, inner, data, false); break;
            case transfer: scope::paintTransfer (g, inner, data); break;
            case tone:
                // The choice mirrors timerCallback, which fills the single analyser below order 14
                // and the wide one from there up. Without a tap no analyser is passed.
                if (spectrumTap == nullptr)
                    scope::paintTone (snapshotSpectrum, g, inner, curve, data, nullptr, sampleRate);
                else if (tapOrder < 14)
                    scope::paintTone (snapshotSpectrum, g, inner, curve, data, &single, sampleRate);
                else
                    scope::paintToneWide (snapshotSpectrum, g, inner, curve, data, &wide, sampleRate);
                break;
            case wave:
                scope::paintHistory (
                    historyCopy.data(), g, inner, block.deviceScope().scopeTap,
                    [this] (int n) { block.requestScopeColumns (n); }, half, false);
                break;
            case device:
            case photo: paintPlateViews (g, inner); break;
            default: break;
        }
    }
    g.setColour (theme::accentLine);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), corner, 1.0f);
}

void DeviceScope::timerCallback()
{
    // What a repaint would show anew: new blocks in the scope's rings (every signal view), a
    // new or still-moving spectrum (TONE). The plate views change only on a change of view.
    const auto seq = block.deviceScope().scopeSeq.load (std::memory_order_acquire);
    bool changed = seq != paintedSeq && view != device && view != photo;
    paintedSeq = seq;
    if (changed && (view == shape || view == envelope || view == transfer))
    {
        // A silent ring draws the same empty traces block after block: drawn once.
        const bool silent = ringSilent();
        // The first silent tick after a signal still repaints, so the old traces are cleared; the
        // silent ticks after it are skipped.
        changed = ! (silent && paintedSilent);
        paintedSilent = silent;
    }
    else if (changed)
        paintedSilent = false;
    if (spectrumTap != nullptr && view == tone && face::showing (*this))
    {
        auto& tap = *spectrumTap;
        if (tapOrder < 14)
        {
            bool analysed = false;
            if (tap.ready.load (std::memory_order_acquire))
            {
                // Limits the copy to the analyser's input buffer, whatever size the tap reports.
                const int n = std::clamp (tap.windowSize, 0, (int) single.input.size());
                const int order = tap.windowOrder;
                std::copy (tap.window.data(), tap.window.data() + n, single.input.begin());
                // Cleared after the copy, with release order, so that a writer waiting for the
                // flag cannot overwrite the window while it is being read.
                tap.ready.store (false, std::memory_order_release);
                // A window from before a change of order is consumed but not analysed. Order 12,
                // for instance, must come with exactly 4096 samples.
                if (order == tapOrder && n == (1 << std::clamp (order, 0, 14)))
                {
                    single.setOrder (order);
                    analysed = true;
                }
            }
            // A tick without a usable window ages the analyser instead, and repaints go on until
            // it reports that it rests.
            if (! analysed)
                single.age();
            changed = changed || ! single.resting();
        }
        else if (scope::feed (wide, tap, tapOrder))
        {
            changed = true;
            wideFallTicks = wideFallLength;
        }
        else if (wideFallTicks > 0)
        {
            // The wide curves fall for a while after the last window: drawn until they have.
            --wideFallTicks;
            changed = true;
        }
    }
    if (changed)
    {
        ++tickRepaintCount;
        repaint();
    }
    // Still, the scope looks again at the rate of the editor's other parts, whose wakes it
    // then shares; it runs at its own rate again once its input moves.
    const int wanted = changed ? movingMs : stillMs;
    // Restarting a timer resets its countdown, so it is done just on a change of rate.
    if (isTimerRunning() && getTimerInterval() != wanted)
        startTimer (wanted);
    // A hidden scope draws nothing (the panel keeps one per view and shows one): it stops
    // looking until it is shown again, instead of waking the editor at its own rate.
    if (! isVisible())
        stopTimer();
}

// Counterpart of the stop at the end of timerCallback: without it a scope that was hidden would
// stay frozen once shown again.
void DeviceScope::visibilityChanged()
{
    if (isVisible() && ! isTimerRunning())
        startTimer (movingMs);
}

// Fills the shared snapshot buffers and stops at the first sample above the limit. A failed
// snapshot counts as silent.
bool DeviceScope::ringSilent()
{
    // Silent is what draws no trace a pixel away from the middle line, as the views draw the
    // ring: the output matched to the input's energy, both at the traces' largest gain
    // (0.92 / 0.02), and nothing above the level scale's zero (-80 dB) for ENVELOPE.
    if (! scope::snapshotRing (block.deviceScope(), snapshotInput.data(), snapshotOutput.data()))
        return true;
    const float halfHeight = std::max (innerOf ((float) getWidth(), (float) getHeight()).getHeight() / 2.0f, 1.0f);
    // The 46 is 0.92 / 0.02, and half a pixel is the limit. At a half height of 94 that gives
    // about 1.16e-4, so the 1e-4 cap applies; at 200 it gives about 5.4e-5, so taller scopes are
    // stricter.
    const float floor = std::min (1.0e-4f, 0.5f / (46.0f * halfHeight));
    for (size_t i = 0; i < (size_t) scope::ringSize; ++i)
        if (std::abs (snapshotInput[i]) > floor || std::abs (snapshotOutput[i]) > floor)
            return false;
    return true;
}
