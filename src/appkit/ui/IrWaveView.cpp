/*
 * Shows an impulse response as a waveform that can be zoomed, trimmed and overlaid with filter
 * curves. Loading reduces the audio to one peak per frame, rebuildEnvelope condenses the frames in
 * view to a fixed number of columns, and paint draws those over a cached background. Zooming sets
 * target; the timer then moves shown towards it and rebuilds the envelope at each tick. In both of
 * these, 0 stands for the full length, so code that needs milliseconds goes through span or
 * targetSpan. A press picks what to drag, dragTo routes the movement to the trim or a filter, and
 * callbacks tell the owner the new values.
 */
#include "appkit/ui/IrWaveView.h"

#include "face/Covering.h"
#include "face/Menus.h"
#include "dsp/convolution/Convolver.h"
#include "dsp/core/Filters.h"

#include <algorithm>
#include <cmath>

namespace mirelka::appkit
{
namespace
{
// Columns in the envelope, whatever the width of the view or the length of the response.
constexpr int envelopeSize = 512;
/** At most this much of a response is read. */
constexpr double longestSeconds = 20.0;
/** Frames read per pass, so loading needs no buffer the size of the response. */
constexpr int readBlock = 4096;
/** Round times the trim snaps to, the grid draws and the menu offers (from 50 ms). */
constexpr double timeMarksMs[] = { 25.0, 50.0, 100.0, 200.0, 500.0 };
/** Pixels within which the trim snaps to a mark. */
constexpr float snapPixels = 19.0f;
/** Pixels of vertical drag per slope step. */
constexpr float pixelsPerSlopeStep = 28.0f;
/** Pixels either side of a filter marker that grab it. */
constexpr float markerGrab = 14.0f;

// The view's own surfaces.
const juce::Colour backgroundTop { 0xff191920 };
const juce::Colour backgroundBottom { 0xff101013 };
const juce::Colour emptyText { 0xff3a3a40 };
const juce::Colour centreLine { 0x14ffffff };
const juce::Colour levelLine { 0x12ffffff };
const juce::Colour levelText { 0x55b0b0b0 };
const juce::Colour timeLine { 0x30ffffff };
const juce::Colour timeText { 0xaab2b2ba };
const juce::Colour trimmedWave { 0x33ffffff };
const juce::Colour trimShade { 0x73000000 };
const juce::Colour gripLine { 0xcc141417 };
const juce::Colour labelBox { 0xdd0e0e12 };
const juce::Colour infoInk { 0xffb0b0b0 };
const juce::Colour disabledVeil { 0xa8141417 };

/** Equal within a relative 2^-52 or an absolute 2^-1022: a span that is already the goal. */
bool sameSpan (double a, double b)
{
    // The relative test absorbs rounding in ordinary spans; the absolute one covers values so
    // close to zero that a relative tolerance would vanish.
    const auto difference = std::abs (a - b);
    return difference <= std::ldexp (1.0, -1022) || difference <= std::ldexp (1.0, -52) * std::max (std::abs (a), std::abs (b));
}

/** lo when v < lo, else the smaller of v and hi (hi wins when the range is inverted). */
float clampLow (float v, float lo, float hi)
{
    // Accepts an inverted range, which a view narrower than a label's box produces and which
    // juce::jlimit asserts against.
    return v < lo ? lo : std::min (v, hi);
}

juce::String channelText (int channels)
{
    if (channels == 1)
        return "mono";
    if (channels == 2)
        return "stereo";
    return juce::String (channels) + "ch";
}

juce::String compactRate (double rate)
{
    // Rates within 50 Hz of a whole kHz lose their decimal: 48000 gives "48" and 44100 gives
    // "44.1".
    const auto kHz = rate / 1000.0;
    if (std::abs (kHz - std::round (kHz)) < 0.05)
        return juce::String ((int) std::round (kHz));
    return juce::String (kHz, 1);
}
} // namespace

IrWaveView::IrWaveView()
{
    // Its paint fills the whole view: what lies under it is not painted again for its repaints
    // (the spectra's 30 a second), unless it is dimmed and lets that show through.
    setOpaque (true);
}

void IrWaveView::alphaChanged()
{
    setOpaque (getAlpha() >= 1.0f);
}

IrWaveView::~IrWaveView()
{
    stopTimer();
}

void IrWaveView::loadFromMemory (const void* data, size_t size)
{
    // The view keeps neither the reader nor the bytes: load reads what it needs and destroys the
    // reader on return, so the data has to last for this call alone.
    auto reader = dsp::readAudioFromMemory (data, size);
    if (reader == nullptr)
    {
        clear();
        return;
    }
    // A data chunk may claim more frames than the bytes hold (a file cut short): never read,
    // or allocate for, more frames than the bytes could carry.
    const auto bytesPerFrame = (juce::int64) std::max (1u, reader->numChannels) * std::max (1u, reader->bitsPerSample / 8u);
    // A 24-bit stereo frame takes 6 bytes, so 6000 bytes allow at most 1000 frames. The lower
    // bounds of 1 above keep the divisor from being zero when the reader reports no channels or
    // fewer than 8 bits.
    load (std::move (reader), (juce::int64) size / bytesPerFrame);
}

void IrWaveView::setReader (std::unique_ptr<juce::AudioFormatReader> reader)
{
    load (std::move (reader), std::numeric_limits<juce::int64>::max());
}

void IrWaveView::load (std::unique_ptr<juce::AudioFormatReader> reader, juce::int64 frameLimit)
{
    if (reader == nullptr || reader->lengthInSamples < 1)
    {
        clear();
        return;
    }
    const auto rate = reader->sampleRate > 0.0 ? reader->sampleRate : 44100.0;
    const auto channels = std::max (1, (int) reader->numChannels);
    // The smallest of three limits wins: at 48 kHz the 20 seconds allow 960000 frames, however
    // long the file claims to be. The byte limit can bring this down to 0, hence the second check
    // below.
    const auto frames = std::min ({ reader->lengthInSamples, (juce::int64) (rate * longestSeconds), frameLimit });
    if (frames < 1)
    {
        clear();
        return;
    }

    peaks.assign ((size_t) frames, 0.0f);
    juce::AudioBuffer<float> block (channels, readBlock);
    for (juce::int64 start = 0; start < frames; start += readBlock)
    {
        const auto count = (int) std::min ((juce::int64) readBlock, frames - start);
        // Whatever the read leaves untouched then counts as silence, not as samples of the
        // previous block.
        block.clear();
        reader->read (block.getArrayOfWritePointers(), channels, start, count);
        for (int c = 0; c < channels; ++c)
        {
            const auto* samples = block.getReadPointer (c);
            for (int i = 0; i < count; ++i)
                peaks[(size_t) (start + i)] = std::max (peaks[(size_t) (start + i)], std::abs (samples[i]));
        }
    }

    // A new response starts untrimmed, without a call to onTrimChanged. The zoom is kept: shown
    // and target are not reset here, and span caps them at the new length.
    trimFraction = 1.0f;
    // Length of the part that was read, in milliseconds, so a longer file shows as 20000 ms. It
    // must be set before rebuildEnvelope, which divides by it.
    length = (double) frames / rate * 1000.0;
    rebuildEnvelope();

    const auto roundedMs = juce::String (juce::roundToInt (length));
    const auto bits = juce::String ((int) reader->bitsPerSample);
    // A quarter of a second of 24-bit stereo at 48 kHz reads "250ms  |  48.0kHz  |  24-bit  |
    // stereo", and in the compact form "250ms 48/24".
    info = roundedMs + "ms  |  " + juce::String (rate / 1000.0, 1) + "kHz  |  " + bits + "-bit  |  " + channelText (channels);
    compactInfoLine = roundedMs + "ms " + compactRate (rate) + "/" + bits;
    repaint();
}

// Also the outcome of a failed or empty load, so the previous response does not stay on screen.
// Unlike a successful load it drops the zoom as well, and it does not call onTrimChanged.
void IrWaveView::clear()
{
    envelopePoints.clear();
    peaks.clear();
    info.clear();
    compactInfoLine.clear();
    trimFraction = 1.0f;
    length = shown = target = 0.0;
    stopTimer();
    repaint();
}

double IrWaveView::span() const
{
    // A zoom kept from a longer response is capped here: 500 shown with a length of 300 gives 300.
    return shown > 0.0 ? std::min (shown, length) : length;
}

double IrWaveView::targetSpan() const
{
    return target > 0.0 ? std::min (target, length) : length;
}

void IrWaveView::setViewTarget (double ms)
{
    target = std::max (ms, 0.0);
    // The spans are compared, not the raw fields, because 0 and any value from the length upwards
    // show the same picture. Without a response both spans are 0, so the zoom is taken over at
    // once and no timer starts.
    if (sameSpan (targetSpan(), span()))
        shown = target;
    else if (! isTimerRunning())
        startTimer (16);
}

void IrWaveView::setViewSpan (double ms)
{
    // Unlike a zoom that follows the trim, this one may leave the trim outside the view, so the
    // trim is pulled in.
    setViewTarget (ms);
    if (trimShown)
        clampTrimToView();
    repaint();
}

void IrWaveView::zoomToTrim()
{
    if (length <= 0.0)
        return;
    // Twice the trimmed time puts the trim line in the middle: a trim at 0.1 of 1000 ms gives a
    // span of 200 ms. The span is at least 20 ms, and one that reaches the length is stored as 0,
    // the full view.
    const auto around = (double) trimFraction * length * 2.0;
    const auto wanted = around < 20.0 ? 20.0 : std::min (length, around);
    setViewTarget (wanted >= length ? 0.0 : wanted);
}

void IrWaveView::clampTrimToView()
{
    if (target <= 0.0 || length <= 0.0)
        return;
    // Measured against target, not the moving span, so the trim jumps once instead of following
    // the animation. With 500 of 2000 ms in view the end is 0.25, and a trim of 0.6 becomes 0.25.
    // The small margin keeps rounding from triggering a callback.
    const auto end = (float) (std::min (length, target) / length);
    if (trimFraction > end + 0.0001f)
    {
        trimFraction = juce::jlimit (minTrimFraction(), 1.0f, end);
        if (onTrimChanged)
            onTrimChanged (trimFraction);
    }
}

float IrWaveView::minTrimFraction() const
{
    // Keeps at least 2 ms: 0.002 of a 1000 ms response. At the 20 second limit this is 0.0001, the
    // same as the fixed lower bound.
    return length > 0.0 ? std::max (0.0001f, (float) (2.0 / length)) : 0.001f;
}

float IrWaveView::filterGain (float hz) const
{
    // The slopes act as dB per octave. At a filter's own frequency its gain is about 0.707
    // whatever the slope; with a high-pass slope of 12, one octave below gives 1 / sqrt (1 + 2^4),
    // about 0.24. Two active filters multiply.
    auto gain = 1.0f;
    if (hpfOn)
        gain *= 1.0f / std::sqrt (1.0f + std::pow (hpfHz / hz, (float) hpfSlope / 3.0f));
    if (lpfOn)
        gain *= 1.0f / std::sqrt (1.0f + std::pow (hz / lpfHz, (float) lpfSlope / 3.0f));
    return gain;
}

float IrWaveView::xOf (float hz) const
{
    // A logarithmic axis from 20 Hz at the left edge to 20 kHz at the right, so 200 Hz lies a
    // third of the way across. dragTo holds the inverse, and the two must change together.
    return std::log (hz / 20.0f) * (float) getWidth() / std::log (1000.0f);
}

int IrWaveView::targetAt (float x) const
{
    if (peaks.empty())
        return none;
    // The trim answers to the whole width, not just near its line, so the filter markers have to
    // be tested first or they could not be grabbed. Where both markers overlap, the high-pass
    // wins.
    const auto trimTarget = manualTrim && trimShown ? trim : none;
    if (! filtersShown)
        return trimTarget;
    if (hpfOn && std::abs (x - xOf (hpfHz)) < markerGrab)
        return highPass;
    if (lpfOn && std::abs (x - xOf (lpfHz)) < markerGrab)
        return lowPass;
    return trimTarget;
}

void IrWaveView::updateCursor()
{
    setMouseCursor (manualTrim || filtersShown ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void IrWaveView::rebuildEnvelope()
{
    if (peaks.empty() || length <= 0.0)
        return;
    const auto count = (int) peaks.size();
    // Frames inside the current span, counted from the start: 48000 frames over 1000 ms with 250
    // ms in view give 12000. At least one frame is kept, however far the zoom goes.
    const auto n = juce::jlimit (1, count, (int) ((double) count * span() / length));
    envelopePoints = peakEnvelope (peaks, n);
}

std::vector<float> IrWaveView::peakEnvelope (const std::vector<float>& values, int n)
{
    std::vector<float> out ((size_t) envelopeSize, 0.0f);
    n = std::min (n, (int) values.size());
    if (n <= 0)
        return out;
    auto largest = 0.0f;
    for (int i = 0; i < envelopeSize; ++i)
    {
        // Column i covers the frames from n * i / 512 up to the start of the next column, so the
        // columns tile the range without gaps. The product needs 64 bits once n passes about 4.2
        // million frames.
        const auto from = (int) ((juce::int64) n * i / envelopeSize);
        const auto to = (int) ((juce::int64) n * (i + 1) / envelopeSize);
        // With fewer frames than columns a range can be empty, and the column repeats the frame it
        // starts at. With n = 100, column 3 runs from 0 to 0 and takes frame 0.
        auto peak = 0.0f;
        if (to > from)
            peak = *std::max_element (values.begin() + from, values.begin() + to);
        else if (from < n)
            peak = values[(size_t) from];
        out[(size_t) i] = std::max (peak, 0.0f);
        largest = std::max (largest, out[(size_t) i]);
    }
    // Scales to the loudest column in view, so the drawing fills the height at each zoom. A silent
    // response stays at zero instead of being divided by zero.
    if (largest > 0.0f)
        for (auto& v : out)
            v /= largest;
    return out;
}

void IrWaveView::timerCallback()
{
    const auto current = span();
    const auto goal = targetSpan();
    // The ratio and the logarithm below need positive spans; without them the zoom ends at once.
    if (current <= 0.0 || goal <= 0.0 || length <= 0.0)
    {
        shown = target;
        stopTimer();
    }
    else
    {
        // Moves by a constant share of the remaining ratio, so zooming looks even at each scale.
        // Were the rate 0.5, going from 800 to 200 would step to 400 and then to about 283.
        const auto next = current * std::pow (goal / current, zoomRate);
        // Within about one percent the goal is taken over exactly, which also restores the 0 of a
        // full view. The geometric steps alone would approach it without arriving.
        if (std::abs (std::log (goal / next)) < 0.01)
        {
            shown = target;
            stopTimer();
        }
        else
        {
            shown = next >= length ? 0.0 : next;
        }
    }
    rebuildEnvelope();
    repaint();
}

void IrWaveView::dragTo (juce::Point<float> position, juce::ModifierKeys mods)
{
    if (dragging == trim)
    {
        dragTrim (position.x, mods);
        return;
    }
    if (dragging != highPass && dragging != lowPass)
        return;
    const auto t = juce::jlimit (0.0f, 1.0f, position.x / (float) std::max (getWidth(), 1));
    // Inverse of xOf: the middle of the view gives about 632 Hz. The result is then clamped to the
    // limits of the filter being dragged.
    const auto hz = 20.0f * std::pow (1000.0f, t);
    if (dragging == highPass)
    {
        hpfHz = juce::jlimit (hpfMinHz, hpfMaxHz, hz);
        // Vertical movement in the same drag changes the slope, and its callback comes before the
        // one for the frequency.
        stepSlope (position.y, onHpfSlopeStep);
        repaint();
        if (onHpfChanged)
            onHpfChanged (true, hpfHz);
    }
    else
    {
        lpfHz = juce::jlimit (lpfMinHz, lpfMaxHz, hz);
        stepSlope (position.y, onLpfSlopeStep);
        repaint();
        if (onLpfChanged)
            onLpfChanged (true, lpfHz);
    }
}

void IrWaveView::stepSlope (float y, const std::function<void (int)>& callback)
{
    // Truncates towards zero, so less than 28 px either way does nothing. After 60 px downwards
    // there are 2 steps, the start moves on by 56 and the remaining 4 px count towards the next
    // step. Downwards is positive.
    const auto steps = (int) ((y - dragStartY) / pixelsPerSlopeStep);
    if (steps != 0 && callback)
    {
        dragStartY += (float) steps * pixelsPerSlopeStep;
        callback (steps);
    }
}

void IrWaveView::dragTrim (float x, juce::ModifierKeys mods)
{
    if (! manualTrim || peaks.empty())
        return;
    const auto width = (float) std::max (getWidth(), 1);
    const auto len = length;
    const auto shownSpan = span();
    // Turns a position in the view into a fraction of the whole response: with 250 of 1000 ms in
    // view, the middle is 0.5 * 0.25 = 0.125, or 125 ms.
    const auto ratio = len > 0.0 ? shownSpan / len : 1.0;
    auto fraction = juce::jlimit (minTrimFraction(), 1.0f, (float) (x / width * ratio));

    if (len > 0.0 && ! mods.isCommandDown())
    {
        auto best = snapPixels;
        for (const auto mark : timeMarksMs)
        {
            // The same condition as for the grid in paint, so the trim snaps just to lines that
            // are drawn. With 600 ms in view these are 100, 200 and 500. Holding the command key
            // turns snapping off.
            if (! (shownSpan > mark && shownSpan < 10.0 * mark))
                continue;
            // Nearest mark wins, as best shrinks with each hit. With 600 ms across 600 px, x = 210
            // is 10 px from the 200 ms mark and snaps to it.
            const auto distance = std::abs (x - (float) (mark / shownSpan) * width);
            if (distance < best)
            {
                fraction = juce::jlimit (minTrimFraction(), 1.0f, (float) (mark / len));
                best = distance;
            }
        }
    }

    // Movement that does not change the trim, such as within a snap, causes no callback and no
    // zoom.
    if (std::abs (fraction - trimFraction) < 0.0001f)
        return;
    trimFraction = fraction;

    if (autoZoom && len > 0.0)
    {
        // Keeps the trim between 20 and 80 percent of the view. With a length of 2000 and 1000 in
        // view, a trim at 100 ms asks for 500 and one at 900 ms for 1125. It measures against the
        // target, so a zoom under way does not feed back into the decision.
        const auto current = targetSpan();
        auto wanted = (double) fraction * len;
        if (wanted < 0.2 * current)
            wanted /= 0.2;
        else if (wanted > 0.8 * current)
            wanted /= 0.8;
        else
            wanted = current;
        const auto goal = wanted < 20.0 ? 20.0 : std::min (len, wanted);
        if (! sameSpan (goal, current))
            setViewTarget (goal >= len ? 0.0 : goal);
    }

    repaint();
    if (onTrimChanged)
        onTrimChanged (fraction);
}

void IrWaveView::showViewMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("TRIM");
    // Item ids are the index plus one, so 50 ms has id 2 although the 25 ms mark is left out. The
    // other ids, 100 and 200, lie beyond them.
    for (size_t i = 0; i < std::size (timeMarksMs); ++i)
    {
        const auto mark = timeMarksMs[i];
        if (mark < 50.0)
            continue;
        auto text = juce::String ((int) mark) + " ms";
        if (mark == 50.0)
            text << " - DRY";
        else if (mark == 200.0)
            text << " - WET";
        menu.addItem ((int) i + 1, text, length > mark, sameSpan (target, mark));
    }
    menu.addItem (100, "FULL", true, target <= 0.0);
    menu.addSeparator();
    // Choosing this asks the owner for the opposite of trimShown; the view does not change it
    // itself.
    menu.addItem (200, "MANUAL TRIM", manualTrim, trimShown);

    // The answer may arrive after the view is gone, so it holds a weak reference and checks it
    // first. An answer of 0 means nothing was chosen.
    juce::WeakReference<IrWaveView> self (this);
    ui::showListAt (menu, juce::PopupMenu::Options().withTargetComponent (this), [self] (int chosen) {
        auto* view = self.get();
        if (view == nullptr || chosen == 0)
            return;
        if (chosen >= 1 && chosen <= (int) std::size (timeMarksMs))
            view->setViewSpan (timeMarksMs[chosen - 1]);
        else if (chosen == 100)
            view->setViewSpan (0.0);
        else if (chosen == 200 && view->onManualTrimToggle)
            view->onManualTrimToggle (! view->trimShown);
    });
}

void IrWaveView::mouseMove (const juce::MouseEvent& e)
{
    const auto now = targetAt (e.position.x);
    if (now != hovering)
    {
        hovering = now;
        repaint();
    }
}

void IrWaveView::mouseExit (const juce::MouseEvent&)
{
    if (hovering != none)
    {
        hovering = none;
        repaint();
    }
}

void IrWaveView::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        if (onContextMenu)
            onContextMenu();
        else
            showViewMenu();
        return;
    }
    // A press already acts as a drag, so the trim or marker jumps to the mouse without any
    // movement. dragStartY must be set before dragTo, since the slope steps are measured from it.
    dragging = targetAt (e.position.x);
    dragStartY = e.position.y;
    dragTo (e.position, e.mods);
    repaint();
}

void IrWaveView::mouseDrag (const juce::MouseEvent& e)
{
    dragTo (e.position, e.mods);
    repaint();
}

void IrWaveView::mouseUp (const juce::MouseEvent& e)
{
    // Remembered before the reset, because the zoom after the release depends on what was dragged.
    const auto released = dragging;
    dragging = none;
    hovering = targetAt (e.position.x);
    if (released == trim && autoZoom)
        zoomToTrim();
    repaint();
}

float IrWaveView::level (float amplitude) const
{
    if (! dbScale)
        return amplitude;
    // Maps floorDb to 0 and 0 dB to 1, which needs a negative floor: with -60, a level of -12 dB
    // gives 48 / 60 = 0.8.
    return juce::jlimit (0.0f, 1.0f, (dsp::gainToDb (amplitude, floorDb) - floorDb) / -floorDb);
}

void IrWaveView::drawLevelLines (juce::Graphics& g, float centre, float fullScale) const
{
    const auto width = (float) getWidth();
    const float dbLevels[] = { -12.0f, -24.0f, -36.0f };
    const float linearLevels[] = { -6.0f, -12.0f, -18.0f };
    g.setFont (juce::Font (9.0f));
    for (const auto db : dbScale ? dbLevels : linearLevels)
    {
        // Uses the same mapping as the wave, so the lines match its height. On the linear scale -6
        // dB lies at about half of full scale.
        const auto offset = fullScale * level (std::pow (10.0f, db / 20.0f));
        g.setColour (levelLine);
        g.fillRect (0.0f, std::floor (centre - offset), width, 1.0f);
        g.fillRect (0.0f, std::floor (centre + offset), width, 1.0f);
        g.setColour (levelText);
        g.drawText (juce::String ((int) db), juce::Rectangle<float> (width - 26.0f, centre - offset - 6.0f, 24.0f, 12.0f),
                    juce::Justification::centredRight, false);
    }
}

void IrWaveView::drawFilterMarker (juce::Graphics& g, float hz, juce::Colour colour, bool highlighted) const
{
    const auto x = xOf (hz);
    const float dashes[] = { 5.0f, 4.0f };
    g.setColour (colour.withAlpha (highlighted ? 1.0f : 0.65f));
    g.drawDashedLine (juce::Line<float> (x, 2.0f, x, (float) getHeight() - 2.0f), dashes, 2, highlighted ? 2.2f : 1.4f);
}

void IrWaveView::drawValueLabel (juce::Graphics& g, float centre, float trimX, float unityY, float zeroY) const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // A drag takes precedence over hovering, so the label stays with the dragged item when the
    // mouse passes another.
    const auto which = dragging != none ? dragging : hovering;
    juce::String text;
    juce::Point<float> anchor;
    if (which == highPass && hpfOn && filtersShown)
    {
        text = juce::String (juce::roundToInt (hpfHz)) + " Hz";
        anchor = { xOf (hpfHz), zeroY - (zeroY - unityY) * filterGain (hpfHz) };
    }
    else if (which == lowPass && lpfOn && filtersShown)
    {
        text = juce::String (lpfHz / 1000.0f, 1) + " kHz";
        anchor = { xOf (lpfHz), zeroY - (zeroY - unityY) * filterGain (lpfHz) };
    }
    else if (which == trim && trimShown)
    {
        text = juce::String (juce::roundToInt ((double) trimFraction * length)) + " ms";
        anchor = { clampLow (trimX, 4.0f, w - 4.0f), centre - 8.0f };
    }
    else
    {
        return;
    }
    // The width is an estimate of 7 px a character, not a measurement: "120 Hz" gets 54 px. The
    // centre is clamped so the box stays inside the view, then half the width is taken off to get
    // the left edge.
    const auto boxWidth = 7.0f * (float) text.length() + 12.0f;
    const auto left = clampLow (anchor.x, boxWidth / 2.0f, w - boxWidth / 2.0f) - boxWidth / 2.0f;
    const auto top = clampLow (anchor.y - 16.0f, 9.0f, h - 9.0f) - 8.0f;
    const juce::Rectangle<float> box (left, top, boxWidth, 16.0f);
    g.setColour (labelBox);
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (accent.withAlpha ((juce::uint8) 0xf2));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (text, box, juce::Justification::centred, false);
}

void IrWaveView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    if (envelopePoints.empty())
    {
        g.setGradientFill (juce::ColourGradient (backgroundTop, 0.0f, 0.0f, backgroundBottom, 0.0f, h, false));
        g.fillAll();
        g.setColour (emptyText);
        g.setFont (juce::Font (14.0f));
        g.drawText ("No IR", getLocalBounds(), juce::Justification::centred, false);
        return;
    }

    // A drawing laid over the view (the cabinet's) copies its picture over part of it.
    face::skipCoveredSiblingsAbove (g, *this);
    const auto centre = h / 2.0f;
    const auto fullScale = 0.46f * h;
    const auto shownSpan = span();
    // A trim beyond the view lands on the right edge. At 0.1 of 1000 ms with 250 ms in view it
    // lies at 0.4 of the width.
    const auto trimX = (float) std::min ((double) trimFraction * length / std::max (shownSpan, 1.0), 1.0) * w;

    // The background layer is reused until the scale, floor or span changes. Anything else drawn
    // into it that can vary must join this key, or the old picture stays.
    if (const UnderKey key { dbScale, floorDb, shownSpan }; ! (key == underKey))
    {
        underKey = key;
        underLayer.clear();
    }
    underLayer.draw (g, getWidth(), getHeight(), [&] (juce::Graphics& layer) {
        layer.setGradientFill (juce::ColourGradient (backgroundTop, 0.0f, 0.0f, backgroundBottom, 0.0f, h, false));
        layer.fillAll();
        layer.setColour (centreLine);
        layer.fillRect (0.0f, std::floor (centre), w, 1.0f);
        drawLevelLines (layer, centre, fullScale);

        layer.setFont (juce::Font (9.5f, juce::Font::bold));
        for (const auto mark : timeMarksMs)
        {
            if (! (mark < shownSpan && shownSpan < 10.0 * mark))
                continue;
            const auto x = (float) (mark / shownSpan) * w;
            layer.setColour (timeLine);
            layer.fillRect (std::floor (x), 0.0f, 1.0f, h);
            layer.setColour (timeText);
            layer.drawText (juce::String ((int) mark), juce::Rectangle<float> (x + 2.0f, 1.0f, 32.0f, 11.0f),
                            juce::Justification::topLeft, false);
        }
    });

    if (paintOverlay && isEnabled())
        paintOverlay (g, { 0.0f, 0.0f, w, h });

    // A fully transparent waveColour means the accent is used.
    const auto wave = (waveColour.getAlpha() == 0 ? accent : waveColour).withAlpha (0.85f);
    // The trim position belongs to this key because it decides where the bright columns end. The
    // key holds its own copy of the envelope, so changed points are noticed even when the span is
    // the same.
    if (waveKey.db != dbScale || waveKey.floor != floorDb || waveKey.trimX != trimX || waveKey.colour != wave.getARGB()
        || waveKey.points != envelopePoints)
    {
        waveKey = { dbScale, floorDb, trimX, wave.getARGB(), envelopePoints };
        waveLayer.clear();
    }
    waveLayer.draw (g, getWidth(), getHeight(), [&] (juce::Graphics& layer) {
        const auto n = (int) envelopePoints.size();
        for (int i = 0; i < n; ++i)
        {
            const auto x = (float) i * w / (float) n;
            const auto a = fullScale * level (envelopePoints[(size_t) i]);
            layer.setColour (x <= trimX ? wave : trimmedWave);
            layer.drawLine (x, centre - a, x, centre + a, 1.0f);
        }
    });

    if (trimShown)
    {
        if (trimFraction < 0.999f)
        {
            g.setColour (trimShade);
            g.fillRect (trimX, 0.0f, w - trimX, h);
        }
        // Stays 4 px inside the edges so that the line remains visible at full length, while the
        // shade above starts at the true position.
        const auto x = clampLow (trimX, 4.0f, w - 4.0f);
        g.setColour (accent.withAlpha (0.8f));
        g.drawLine (x, 0.0f, x, h, 1.5f);
        if (manualTrim)
        {
            g.setColour (accent);
            g.fillRoundedRectangle (x - 6.0f, centre - 20.0f, 12.0f, 40.0f, 3.0f);
            g.setColour (gripLine);
            for (const auto dx : { -2.5f, 0.0f, 2.5f })
                g.drawLine (x + dx, centre - 8.0f, x + dx, centre + 8.0f, 1.0f);
        }
    }

    // Unity gain lies at 0.62 of the height and zero gain below the bottom edge. In a view 100 px
    // high, unity is at 62 and a gain of 0.707 at about 82; gains under about 0.44 leave the view.
    const auto unityY = 0.62f * h;
    const auto zeroY = 1.3f * h;
    if (filtersShown && (hpfOn || lpfOn))
    {
        juce::Path curve;
        const auto steps = (int) std::floor (w);
        for (int i = 0; i <= steps; ++i)
        {
            const auto t = juce::jlimit (0.0f, 1.0f, (float) i / std::max (w, 1.0f));
            const auto y = zeroY - (zeroY - unityY) * filterGain (20.0f * std::pow (1000.0f, t));
            if (i == 0)
                curve.startNewSubPath ((float) i, y);
            else
                curve.lineTo ((float) i, y);
        }
        // Closing the curve along the unity line fills just what the filters take away, strongest
        // at that line and fading towards the bottom.
        auto area = curve;
        area.lineTo (w, unityY);
        area.lineTo (0.0f, unityY);
        area.closeSubPath();
        g.setGradientFill (juce::ColourGradient (filterFill.withAlpha ((juce::uint8) 0), 0.0f, h,
                                                 filterFill.withAlpha ((juce::uint8) 0x66), 0.0f, unityY, false));
        g.fillPath (area);

        // Two wide, faint strokes go first as a glow, and the thin solid one on top.
        g.setColour (accent.withAlpha ((juce::uint8) 0x1f));
        g.strokePath (curve, juce::PathStrokeType (5.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        g.setColour (accent.withAlpha ((juce::uint8) 0x38));
        g.strokePath (curve, juce::PathStrokeType (2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        g.setColour (accent);
        g.strokePath (curve, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        if (hpfOn)
            drawFilterMarker (g, hpfHz, hpfColour, dragging == highPass || hovering == highPass);
        if (lpfOn)
            drawFilterMarker (g, lpfHz, lpfColour, dragging == lowPass || hovering == lowPass);
    }

    drawValueLabel (g, centre, trimX, unityY, zeroY);

    // The line keeps 8 px from the bottom and is up to 18 px high: in a height of 100 it runs from
    // 74 to 92. At 16 px or less its height is 0.
    const auto lineHeight = std::min (std::max (h - 16.0f, 0.0f), 18.0f);
    const auto lineTop = (h > 16.0f ? h - 8.0f : 8.0f) - lineHeight;
    g.setColour (infoInk);
    g.setFont (juce::Font (12.0f));
    g.drawText (compactInfo ? compactInfoLine : info, juce::Rectangle<float> (8.0f, lineTop, std::max (w - 16.0f, 0.0f), lineHeight),
                juce::Justification::bottomLeft, false);

    // Comes last, so it dims everything drawn before it.
    if (! isEnabled())
        g.fillAll (disabledVeil);
}
} // namespace mirelka::appkit
