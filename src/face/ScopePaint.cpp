/*
 * Draws captured input and output samples as traces, envelopes, a transfer plot, level history and
 * spectra, and describes the first four as key values for change detection. Painters and their key
 * counterparts go through the same window, gain and point helpers, so a change to a helper reaches
 * both, while a change made in a painter alone must be repeated in its counterpart. The tone views
 * run through one shared routine that paints the grid, then either the analyser's curves or the
 * fallback spectrum, then the tone curve on top. The fallback spectrum carries its smoothing from
 * one paint to the next in the caller's record.
 */
#include "face/ScopePaint.h"

#include "face/Fonts.h"
#include "face/Text.h"
#include "face/Theme.h"
#include "face/WideAnalyser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace scope
{
namespace
{
namespace theme = ui::theme;

const juce::Colour spectrumInk { 0xff7f93b5 };

// Strokes with the framework's default style, skipping paths that hold no line.
void stroke (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float thickness)
{
    if (path.isEmpty() || g.getClipBounds().isEmpty())
        return;
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness));
}

float dbOf (float v, float floorDb)
{
    // Zero takes the floor without reaching log10, which would give minus infinity. The value is a
    // magnitude, so signed samples go through std::abs first; 0.1 gives -20 dB.
    return v > 0.0f ? std::max (20.0f * std::log10 (v), floorDb) : floorDb;
}

// The -20, -40 and -60 dB lines of an 80 dB scale above the baseline (and below it when
// mirrored), labelled at the upper lines when the area is large enough.
void paintDbGrid (juce::Graphics& g, juce::Rectangle<float> area, float baseline, float scale, bool mirrored)
{
    const bool labels = area.getWidth() >= 360.0f && area.getHeight() >= 120.0f;
    for (int db : { -20, -40, -60 })
    {
        // For -20 dB, t is 60 / 80 = 0.75, so the line stands three quarters of scale away from
        // the baseline, where levelOf and envelopePoint put the same level.
        const float t = (float) (db + 80) / 80.0f;
        const float y = baseline - t * scale;
        // Set again on each pass because drawing a label changes the current colour.
        g.setColour (theme::accentFaint);
        g.fillRect (juce::Rectangle<float> (area.getX(), y, area.getWidth(), 1.0f));
        if (mirrored)
            g.fillRect (juce::Rectangle<float> (area.getX(), baseline + t * scale, area.getWidth(), 1.0f));
        if (labels)
        {
            g.setColour (theme::textDim);
            face::drawTrackedText (g, juce::String (db), { area.getX() + 4.0f, y - 12.0f, 34.0f, 11.0f }, ui::font (10.0f), 0.06f,
                                   juce::Justification::centredLeft);
        }
    }
}

// The largest |v| of both arrays over [from, to), at least 0.02.
float peakOf (const ViewData& data, int from, int to)
{
    // The starting value bounds the gain derived from it to 0.92 / 0.02 = 46, so near silence is
    // not blown up to the full height, and it keeps the division away from zero.
    float peak = 0.02f;
    for (int j = from; j < to; ++j)
        peak = std::max ({ peak, std::abs (data.input[j]), std::abs (data.output[j]) });
    return peak;
}

bool usable (const ViewData& data, int least)
{
    // least is what the caller's method needs: 2 samples for a line, a whole ring for the
    // transform.
    return data.input != nullptr && data.output != nullptr && data.count >= least;
}

// SHAPE's window: `count` samples from `start` ending at the last rising crossing of the
// input in the later half (the end when none), both traces scaled by gain.
struct ShapeWindow
{
    int start = 0, count = 0;
    float gain = 1.0f;
};

ShapeWindow shapeWindow (const ViewData& data)
{
    const int n = data.count;
    int trigger = n - 1;
    // Runs from the newest sample backwards, so the first hit is the latest crossing. Starting at
    // n - 2 keeps i + 1 inside the data.
    for (int i = n - 2; i >= n / 2 + 1; --i)
        if (data.input[i] <= 0.0f && data.input[i + 1] > 0.0f)
        {
            trigger = i;
            break;
        }
    // Holds at most 600 samples and never starts before index 0. With 2048 samples and a crossing
    // at 1500 the window is 900 to 1499; the trigger sample itself is not part of it. Two samples
    // leave a window of one, which traceWave and addShape skip.
    const int m = std::min (trigger, 600);
    const int start = trigger - m;
    return { start, m, 0.92f / peakOf (data, start, trigger) };
}

// Sample i of count across the area, its value times gain held to the half height.
juce::Point<float> wavePoint (juce::Rectangle<float> area, int i, int count, float gain, float sample)
{
    // Needs a count of at least 2, since count - 1 divides; the callers return before this for
    // less. A scaled sample of 0.5 lands a quarter of the height below the top, and 0 lands in the
    // middle.
    return { area.getX() + (float) i / (float) (count - 1) * area.getWidth(),
             area.getY() + area.getHeight() / 2.0f - area.getHeight() * juce::jlimit (-1.0f, 1.0f, gain * sample) / 2.0f };
}

// Shared by paintShape and addShape, so the alpha in the key is the one drawn.
const juce::Colour shapeInput = theme::accentLight.withAlpha ((juce::uint8) 0xbf);

// ENVELOPE's 128 parts: the largest |input| and |output| of each.
void envelopePeaks (const ViewData& data, std::array<float, 128>& in, std::array<float, 128>& out)
{
    // A full ring of 2048 samples gives 16 per part. Below 128 samples a part holds one sample,
    // the inner bound stops at the end of the data, and the parts past it stay 0.
    const int n = data.count, b = std::max (n / 128, 1);
    in.fill (0.0f);
    out.fill (0.0f);
    for (int k = 0; k < 128; ++k)
        for (int j = k * b; j < std::min ((k + 1) * b, n); ++j)
        {
            in[(size_t) k] = std::max (in[(size_t) k], std::abs (data.input[j]));
            out[(size_t) k] = std::max (out[(size_t) k], std::abs (data.output[j]));
        }
}

juce::Point<float> envelopePoint (juce::Rectangle<float> area, int i, float value)
{
    const float h = area.getHeight();
    // Dividing by 127 puts the first of the 128 points on the left edge and the last on the right.
    // A value of 0.1 is -20 dB and stands at 0.75 of the height; silence lies on the bottom edge.
    return { area.getX() + (float) i / 127.0f * area.getWidth(),
             area.getY() + h - h * juce::jlimit (0.0f, 1.0f, (dbOf (value, -80.0f) + 80.0f) / 80.0f) };
}

// TRANSFER's square, the largest centred in the area, and its gain over the newer half.
struct TransferPlot
{
    // s stays first: members are initialised in the order they are declared, and sx and sy are
    // computed from it.
    float s, sx, sy, gain;

    TransferPlot (juce::Rectangle<float> area, const ViewData& data)
        : s (std::min (area.getWidth(), area.getHeight())),
          sx (area.getX() + (area.getWidth() - s) / 2.0f),
          sy (area.getY() + (area.getHeight() - s) / 2.0f),
          gain (0.92f / peakOf (data, data.count / 2, data.count))
    {
    }

    juce::Point<float> at (float input, float output) const
    {
        // Both axes use one gain, so an output equal to its input falls on the rising diagonal
        // whatever the level. The vertical term is subtracted because y grows downwards.
        return { sx + s / 2.0f + juce::jlimit (-1.0f, 1.0f, gain * input) * s / 2.0f,
                 sy + s / 2.0f - juce::jlimit (-1.0f, 1.0f, gain * output) * s / 2.0f };
    }
};

// The history's geometry: column i of the plot reads its entry and stands at its level.
struct HistoryPlot
{
    float x, baseline, scale;
    int c, columns;

    // With half the baseline is the bottom edge and levels use the full height; otherwise it is
    // the middle, with positive levels above and negative ones below.
    HistoryPlot (juce::Rectangle<float> area, int copied, bool half)
        : x (area.getX()),
          baseline (half ? area.getBottom() : area.getY() + area.getHeight() / 2.0f),
          scale (half ? area.getHeight() : area.getHeight() / 2.0f),
          c (std::max ((int) area.getWidth(), 2)),
          columns (copied)
    {
    }

    // Stretches or thins the copied columns over the c pixels. A strip 50 wide holds 64 columns,
    // so pixel 25 reads entry 32. The clamp serves i = c, which would otherwise read one past the
    // end, and needs at least one column.
    const HistoryEntry& entry (const HistoryEntry* copy, int i) const { return copy[std::clamp (i * columns / c, 0, columns - 1)]; }
    float py (float v) const { return baseline - levelOf (v) * scale; }
};

// The larger excursion to either side: a minimum of -0.5 and a maximum of 0.3 give 0.5.
float inputPeakOf (const HistoryEntry& e) { return std::max (-e.inputMin, e.inputMax); }
float outputPeakOf (const HistoryEntry& e) { return std::max (-e.outputMin, e.outputMax); }

// The TONE view's shared steps; plot adds the analyser's points to the paths.
void paintToneWith (SnapshotSpectrum& record, juce::Graphics& g, juce::Rectangle<float> area, const ToneCurve& curve,
                    const ViewData& data, bool hasAnalyser, double sampleRate,
                    const std::function<void (const PlotParameters&, SpectrumPaths&)>& plot)
{
    // Tested before the grid, so a view without a curve leaves the area untouched.
    if (! curve)
        return;
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    paintToneGrid (g, area, 20.0, 20000.0);
    const bool spectraOff = record.showSpectra != nullptr && ! record.showSpectra->load();
    // The record's smoothed levels advance only in this branch; they stand still while the
    // analyser's curves are shown and resume from their old values afterwards.
    if (! hasAnalyser || spectraOff)
        paintSnapshotSpectrum (record, g, area, data, 20.0, 20000.0, sampleRate);
    else
    {
        SpectrumPaths paths;
        // The fill opens at the bottom left, plot appends its points to it, and the lines after
        // the call bring it down to the bottom right. A plot that began a new subpath in the fill
        // would break this outline.
        paths.fill.startNewSubPath (x, y + h);
        plot (PlotParameters { area }, paths);
        paths.fill.lineTo (x + w, y + h);
        paths.fill.closeSubPath();
        g.setGradientFill (juce::ColourGradient (spectrumInk.withAlpha ((juce::uint8) 0x38), 0.0f, y + 0.3f * h,
                                                 spectrumInk.withAlpha ((juce::uint8) 0x08), 0.0f, y + h, false));
        g.fillPath (paths.fill);
        stroke (g, paths.average, spectrumInk.withAlpha ((juce::uint8) 0xbf), 1.3f);
        stroke (g, paths.held, spectrumInk.withAlpha ((juce::uint8) 0x8c), 1.0f);
    }

    // One point per pixel, and at least 2 so that a line exists in a very narrow area.
    const int n = w < 3.0f ? 2 : (int) w;
    juce::Path tone;
    for (int i = 0; i < n; ++i)
    {
        // Equal steps in log frequency from 20 Hz to 20 kHz, since 1000 is their ratio; the middle
        // of the width is about 632 Hz.
        const double hz = 20.0 * std::pow (1000.0, (double) i / (double) std::max (n - 1, 1));
        const auto db = (float) juce::jlimit (-20.0, 20.0, curve (hz));
        // The same scale as the grid's yOf: +20 dB is the top edge, 0 dB the middle, and +10 dB a
        // quarter of the height below the top.
        const float py = y + h / 2.0f - db / 20.0f * h / 2.0f;
        if (i == 0)
            tone.startNewSubPath (x + (float) i, py);
        else
            tone.lineTo (x + (float) i, py);
    }
    stroke (g, tone, theme::hot, 1.6f);
}
} // namespace

float levelOf (float v)
{
    // The level is taken from the magnitude and the sign put back afterwards, so 0.1 gives 0.75
    // and -0.1 gives -0.75.
    const float t = juce::jlimit (0.0f, 1.0f, (dbOf (std::abs (v), -80.0f) + 80.0f) / 80.0f);
    return v < 0.0f ? -t : t;
}

void traceWave (juce::Graphics& g, juce::Rectangle<float> area, const float* samples, int count, float gain, juce::Colour colour,
                float thickness)
{
    if (samples == nullptr || count < 2)
        return;
    juce::Path path;
    for (int i = 0; i < count; ++i)
    {
        const auto p = wavePoint (area, i, count, gain, samples[i]);
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    stroke (g, path, colour, thickness);
}

void paintShape (juce::Graphics& g, juce::Rectangle<float> area, const ViewData& data, float opacity)
{
    if (! usable (data, 2))
        return;
    // One window serves both traces, which keeps them aligned in time and at one gain, so their
    // relative size stays visible. The output is drawn second, over the input.
    const auto window = shapeWindow (data);
    traceWave (g, area, data.input + window.start, window.count, window.gain, shapeInput.withMultipliedAlpha (opacity), 1.0f);
    traceWave (g, area, data.output + window.start, window.count, window.gain, theme::hot.withMultipliedAlpha (opacity), 1.6f);
}

void paintEnvelopeCurve (juce::Graphics& g, juce::Rectangle<float> area, bool lineMode, const float* values, juce::Colour colour,
                         float fillAlpha)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    juce::Path path;
    // A filled curve starts on the bottom edge, so its first value is reached by a line; in line
    // mode the first value opens the path instead. values must hold 128 entries.
    if (! lineMode)
        path.startNewSubPath (x, y + h);
    for (int i = 0; i < 128; ++i)
    {
        const auto p = envelopePoint (area, i, values[i]);
        if (lineMode && i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    if (lineMode)
    {
        stroke (g, path, colour, 1.4f);
        return;
    }
    path.lineTo (x + w, y + h);
    path.closeSubPath();
    // withAlpha replaces the alpha the colour came with. fillAlpha is a share from 0 to 1: 0.15
    // becomes 38 of 255. Line mode returns before this and ignores it.
    g.setColour (colour.withAlpha ((juce::uint8) juce::roundToInt (255.0f * fillAlpha)));
    g.fillPath (path);
    // The path is closed by now, so the outline runs along the sides and the bottom edge too.
    stroke (g, path, colour, 1.2f);
}

void paintEnvelope (juce::Graphics& g, juce::Rectangle<float> area, const ViewData& data, bool lineMode)
{
    if (! usable (data, 2))
        return;
    // The baseline and height passed here match envelopePoint's scale, so the curves can be read
    // against the lines.
    if (! lineMode)
        paintDbGrid (g, area, area.getBottom(), area.getHeight(), false);
    std::array<float, 128> in {}, out {};
    envelopePeaks (data, in, out);
    paintEnvelopeCurve (g, area, lineMode, in.data(), lineMode ? theme::accentLight : theme::accent, 0.15f);
    paintEnvelopeCurve (g, area, lineMode, out.data(), theme::hot, 0.22f);
}

void paintTransfer (juce::Graphics& g, juce::Rectangle<float> area, const ViewData& data)
{
    if (! usable (data, 2))
        return;
    const TransferPlot plot (area, data);
    juce::Path diagonal;
    // From bottom left to top right: where the plot lies when output equals input.
    diagonal.startNewSubPath (plot.sx, plot.sy + plot.s);
    diagonal.lineTo (plot.sx + plot.s, plot.sy);
    stroke (g, diagonal, theme::accentFaint, 1.0f);

    const int n = data.count;
    juce::Path path;
    // The range TransferPlot measured its gain over, so the largest sample reaches 0.92 of the
    // half side and none is clamped. With 2 samples just one point results, which stroke skips.
    for (int j = n / 2; j < n; ++j)
    {
        const auto p = plot.at (data.input[j], data.output[j]);
        if (j == n / 2)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    stroke (g, path, theme::hot.withAlpha ((juce::uint8) 0xd9), 1.0f);
}

void drawHistory (juce::Graphics& g, juce::Rectangle<float> area, const HistoryEntry* copy, int columns, float fraction, bool half,
                  bool lineMode)
{
    const HistoryPlot plot (area, columns, half);
    const int c = plot.c;
    const float baseline = plot.baseline;
    if (! lineMode)
        paintDbGrid (g, area, baseline, plot.scale, ! half);

    const auto entry = [&] (int i) -> const HistoryEntry& { return plot.entry (copy, i); };
    // Columns slide left as the newest one fills, so the picture moves smoothly between whole
    // columns.
    const auto px = [&] (int i) { return plot.x + (float) i - fraction; };
    const auto py = [&] (float v) { return plot.py (v); };
    using Field = float (*) (const HistoryEntry&);
    // Plain function pointers, so the lambdas below must stay free of captures.
    const Field inputPeak = inputPeakOf;
    const Field outputPeak = outputPeakOf;
    const Field inputMax = [] (const HistoryEntry& e) { return e.inputMax; };
    const Field inputMin = [] (const HistoryEntry& e) { return e.inputMin; };
    const Field outputMax = [] (const HistoryEntry& e) { return e.outputMax; };
    const Field outputMin = [] (const HistoryEntry& e) { return e.outputMin; };

    // One edge from i = 0 to c; then, for a filled member, back along the baseline or the other edge.
    const auto edge = [&] (Field top, Field back, bool closed) {
        juce::Path path;
        // Runs to c inclusive: the extra point covers the strip at the right edge that the shift
        // by fraction would leave open. When columns equals c it repeats the last entry.
        for (int i = 0; i <= c; ++i)
        {
            const juce::Point<float> p (px (i), py (top (entry (i))));
            if (i == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }
        if (! closed)
            return path;
        // Goes back from right to left, so the outline encloses the area between the two edges. A
        // null back stands for the baseline.
        for (int i = c; i >= 0; --i)
            path.lineTo (px (i), back != nullptr ? py (back (entry (i))) : baseline);
        path.closeSubPath();
        return path;
    };
    const auto filled = [&] (const juce::Path& path, juce::Colour colour) {
        g.setColour (colour);
        g.fillPath (path);
        // The outline keeps silent stretches visible: where both edges meet, the fill alone has no
        // area.
        stroke (g, path, colour, 1.0f);
    };

    if (lineMode && half)
    {
        // In this view the input takes the hot colour and the output an accent, the reverse of
        // SHAPE and ENVELOPE.
        stroke (g, edge (inputPeak, nullptr, false), theme::hot, 1.4f);
        stroke (g, edge (outputPeak, nullptr, false), theme::accentLight, 1.4f);
    }
    else if (lineMode)
    {
        for (Field f : { inputMax, inputMin })
            stroke (g, edge (f, nullptr, false), theme::hot, 1.4f);
        for (Field f : { outputMax, outputMin })
            stroke (g, edge (f, nullptr, false), theme::accentLight, 1.4f);
    }
    else if (half)
    {
        filled (edge (inputPeak, nullptr, true), theme::hot.withAlpha ((juce::uint8) 0x80));
        // The output is closed like the input but only stroked, so the input's fill stays visible
        // through it.
        stroke (g, edge (outputPeak, nullptr, true), theme::accent, 1.4f);
    }
    else
    {
        filled (edge (inputMax, inputMin, true), theme::hot.withAlpha ((juce::uint8) 0x80));
        stroke (g, edge (outputMax, outputMin, true), theme::accent, 1.4f);
    }
}

void addShape (face::DrawnKey& key, juce::Rectangle<float> area, const ViewData& data, float opacity)
{
    // Added before the data test, so a view without data still differs from another empty view.
    key.add ('S');
    if (! usable (data, 2))
        return;
    const auto window = shapeWindow (data);
    // The count tells apart windows of different length, and the alphas make a fade count as a
    // change even when the points stay put.
    key.add (window.count).add (shapeInput.withMultipliedAlpha (opacity).getAlpha()).add (theme::hot.withMultipliedAlpha (opacity).getAlpha());
    if (window.count < 2)
        return;
    // Only y goes in, because x follows from the index, the count and the area.
    for (const float* samples : { data.input + window.start, data.output + window.start })
        for (int i = 0; i < window.count; ++i)
            key.pixel (wavePoint (area, i, window.count, window.gain, samples[i]).y);
}

void addEnvelope (face::DrawnKey& key, juce::Rectangle<float> area, const ViewData& data)
{
    key.add ('E');
    if (! usable (data, 2))
        return;
    std::array<float, 128> in {}, out {};
    envelopePeaks (data, in, out);
    // Input first, then output, 128 values each; the fixed number makes a separate count
    // unnecessary.
    for (const auto* values : { &in, &out })
        for (int i = 0; i < 128; ++i)
            key.pixel (envelopePoint (area, i, (*values)[(size_t) i]).y);
}

void addTransfer (face::DrawnKey& key, juce::Rectangle<float> area, const ViewData& data)
{
    key.add ('T');
    if (! usable (data, 2))
        return;
    const TransferPlot plot (area, data);
    for (int j = data.count / 2; j < data.count; ++j)
    {
        const auto p = plot.at (data.input[j], data.output[j]);
        // Both coordinates are needed, as neither follows from the sample's index.
        key.pixel (p.x).pixel (p.y);
    }
}

void addHistory (face::DrawnKey& key, juce::Rectangle<float> area, const HistoryEntry* copy, const HistoryCopy& held, bool half)
{
    key.add ('W').add (held.columns);
    // Returns before HistoryPlot::entry is used, whose clamp has no valid range without a column.
    if (held.columns == 0)
        return;
    const HistoryPlot plot (area, held.columns, half);
    const auto line = [&] (float (*field) (const HistoryEntry&)) {
        // Includes c, as the edges in drawHistory do.
        for (int i = 0; i <= plot.c; ++i)
            key.pixel (plot.py (field (plot.entry (copy, i))));
    };
    if (half)
    {
        line (inputPeakOf);
        line (outputPeakOf);
        return;
    }
    // The unary plus turns each lambda into a function pointer; without it the elements would have
    // different types and the list could not be deduced.
    for (const auto field : { +[] (const HistoryEntry& e) { return e.inputMax; }, +[] (const HistoryEntry& e) { return e.inputMin; },
                              +[] (const HistoryEntry& e) { return e.outputMax; }, +[] (const HistoryEntry& e) { return e.outputMin; } })
        line (field);
}

void paintToneGrid (juce::Graphics& g, juce::Rectangle<float> area, double low, double high)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // Logarithmic from low at the left edge to high at the right, so low must be above 0 and
    // differ from high. With 20 and 20000, 200 Hz stands a third of the way across.
    const auto xOf = [&] (double f) { return x + (float) (std::log (f / low) / std::log (high / low)) * w; };
    for (int k = 1; k <= 4; ++k)
        for (int j = 1; j <= 9; ++j)
        {
            // Covers 10 Hz to 90 kHz in steps of 1 to 9 per decade; the test below drops what lies
            // outside the range.
            const double f = j * std::pow (10.0, k);
            if (f < low || f > high)
                continue;
            // The 1, 2 and 5 lines are stronger because they are the ones that can carry labels.
            g.setColour (theme::accent.withAlpha ((juce::uint8) (j == 1 || j == 2 || j == 5 ? 0x33 : 0x12)));
            g.fillRect (juce::Rectangle<float> (xOf (f), y + 4.0f, 1.0f, h - 8.0f));
        }
    const float cy = y + h / 2.0f;
    // 12 dB is 0.6 of the half height, so its line stands 0.3 of the height above the middle.
    const auto yOf = [&] (int db) { return cy - (float) db / 20.0f * h / 2.0f; };
    g.setColour (theme::accentFaint);
    for (int db : { -12, -6, 6, 12 })
        g.fillRect (juce::Rectangle<float> (x + 4.0f, yOf (db), w - 8.0f, 1.0f));
    g.setColour (theme::accentLine);
    g.fillRect (juce::Rectangle<float> (x + 4.0f, cy, w - 8.0f, 1.0f));

    if (w < 360.0f || h < 120.0f)
        return;
    const auto font = ui::fontOf (face::typeface(), 12.0f);
    g.setColour (theme::textDim);
    const std::pair<double, const char*> labels[] { { 100.0, "100" }, { 200.0, "200" }, { 500.0, "500" }, { 1000.0, "1K" }, { 2000.0, "2K" }, { 5000.0, "5K" }, { 10000.0, "10K" } };
    for (const auto& [f, text] : labels)
        if (f >= low && f <= high)
            face::drawTrackedText (g, text, { xOf (f) - 24.0f, y + h - 18.0f, 48.0f, 13.0f }, font, 0.08f, juce::Justification::centred);
    for (int db : { -12, -6, 6, 12 })
        face::drawTrackedText (g, db > 0 ? "+" + juce::String (db) : juce::String (db), { x + 6.0f, yOf (db) - 15.0f, 40.0f, 13.0f },
                               font, 0.08f, juce::Justification::centredLeft);
}

void paintSnapshotSpectrum (SnapshotSpectrum& record, juce::Graphics& g, juce::Rectangle<float> area, const ViewData& data,
                            double low, double high, double sampleRate)
{
    if (! usable (data, ringSize))
        return;
    const float* newest = data.output + data.count - ringSize;
    // A Hann window: it tapers the block to zero at both ends, so the cut edges do not smear
    // energy across the bins.
    for (int i = 0; i < ringSize; ++i)
        record.buffer[(size_t) i] = newest[i] * (float) (0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / (double) (ringSize - 1)));
    // fftSize starts at 0, so the transform is prepared on the first paint and reused after that.
    if (record.fftSize != ringSize)
    {
        record.fftSize = ringSize;
        record.fft.prepare (ringSize, dsp::Fft::real);
    }
    std::array<float, ringSize> packed {};
    record.fft.forwardReal (record.buffer.data(), packed.data());
    for (int i = 0; i < ringSize / 2; ++i)
    {
        const float re = i == 0 ? packed[0] : packed[(size_t) (2 * i)];
        // Bin 0 of a real signal has no imaginary part, so slot 1 is not read as one.
        const float im = i == 0 ? 0.0f : packed[(size_t) (2 * i + 1)];
        const float m = 2.0f * std::sqrt (re * re + im * im) / (float) ringSize;
        const float level = dbOf (m, -78.0f);
        auto& s = record.smoothed[(size_t) i];
        // Rises at once and falls by 15 % of the distance per paint: from -20 dB towards -78 dB
        // the next value is -28.7 dB. The speed of the fall therefore follows the repaint rate.
        s = level > s ? level : 0.85f * s + 0.15f * level;
    }

    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const int k = std::max ((int) w, 2);
    const double binHz = sampleRate / (double) ringSize;
    juce::Path path;
    path.startNewSubPath (x, y + h);
    for (int i = 0; i < k; ++i)
    {
        // f0 and f1 bound the frequencies this pixel column covers; f1 is the next column's f0.
        const double f0 = low * std::pow (high / low, (double) i / (double) (k - 1));
        const double f1 = low * std::pow (high / low, (double) (i + 1) / (double) (k - 1));
        // Clamped while still doubles: a rate of 0 sends every point to the last bin.
        const double a = std::floor (f0 / binHz), b = std::ceil (f1 / binHz);
        // Bin 0 is skipped and 1023 is the last one. The negated tests also send a NaN to a valid
        // bin, and the limits come before the cast, which is undefined for values an int cannot
        // hold.
        const int j0 = ! (a > 1.0) ? 1 : (a >= 1023.0 ? 1023 : (int) a);
        const int j1 = ! (b < 1023.0) ? 1023 : (b > 0.0 ? (int) b : 0);
        float value = record.smoothed[(size_t) j0];
        // Takes the largest bin under the pixel, so narrow peaks survive where many bins share
        // one. At 48 kHz a pixel from 10000 to 10175 Hz reads bins 426 to 435. The std::max keeps
        // the range from running backwards.
        for (int j = j0; j <= std::max (j0, j1); ++j)
            value = std::max (value, record.smoothed[(size_t) j]);
        path.lineTo (x + (float) i, juce::jlimit (y, y + h, y + h - (value + 78.0f) / 78.0f * h));
    }
    path.lineTo (x + w, y + h);
    path.closeSubPath();
    g.setColour (theme::accent.withAlpha ((juce::uint8) 0x24));
    g.fillPath (path);
    stroke (g, path, theme::accent.withAlpha ((juce::uint8) 0x66), 1.0f);
}

void plotAnalyser (const face::SpectrumAnalyser& analyser, const PlotParameters& plot, double sampleRate, double tilt, double pivot,
                   SpectrumPaths& paths)
{
    // The frequency axis' own points; the fill path's points are the average path's too.
    const auto& area = plot.area;
    juce::Path average;
    // This starting point only gives the sink a path to extend; the loop below passes over it, as
    // it is not a lineTo.
    average.startNewSubPath (area.getPosition());
    bool first = true;
    face::SpectrumSink sink { average, area, first, paths.held };
    const face::FreqAxis axis { area.getWidth(), area.getHeight(), plot.lowHz, plot.highHz, plot.topDb, plot.bottomDb };
    face::FreqAxis::spectrumPoints (analyser, axis, sampleRate, tilt, pivot, sink);
    bool started = false;
    for (juce::Path::Iterator it (average); it.next();)
    {
        if (it.elementType != juce::Path::Iterator::lineTo)
            continue;
        paths.fill.lineTo (it.x1, it.y1);
        // The first copied point opens the average, so its line starts on the curve and not in the
        // area's corner.
        if (started)
            paths.average.lineTo (it.x1, it.y1);
        else
            paths.average.startNewSubPath (it.x1, it.y1);
        started = true;
    }
}

void paintTone (SnapshotSpectrum& record, juce::Graphics& g, juce::Rectangle<float> area, const ToneCurve& curve,
                const ViewData& data, const face::SpectrumAnalyser* analyser, double sampleRate)
{
    // The lambda dereferences analyser, which holds because paintToneWith calls it only when told
    // that there is one.
    paintToneWith (record, g, area, curve, data, analyser != nullptr, sampleRate,
                   [&] (const PlotParameters& plot, SpectrumPaths& paths) { plotAnalyser (*analyser, plot, sampleRate, 4.5, 1000.0, paths); });
}

void paintToneWide (SnapshotSpectrum& record, juce::Graphics& g, juce::Rectangle<float> area, const ToneCurve& curve,
                    const ViewData& data, WideAnalyser* analyser, double sampleRate)
{
    // The tilt of 4.5 about 1000 Hz matches paintTone; change both together to keep the two views
    // comparable.
    paintToneWith (record, g, area, curve, data, analyser != nullptr, sampleRate,
                   [&] (const PlotParameters& plot, SpectrumPaths& paths) { analyser->plot (plot, sampleRate, 4.5, 1000.0, paths); });
}
} // namespace scope
