#include "face/Spectrum.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace face
{
namespace
{
// A bin index from a position in bins, clamped while still a double: NaN and infinities
// (a sample rate of 0, a degenerate axis) land on an edge instead of an undefined conversion.
int binIndex (double position, int lastBin) noexcept
{
    if (! (position > 0.0))
        return 0;
    if (position >= (double) lastBin)
        return lastBin;
    return (int) position;
}

// A share clamped to 0..1, NaN to 1 (the bottom of a plot).
double unit (double share) noexcept
{
    if (! (share >= 0.0))
        return share < 0.0 ? 0.0 : 1.0;
    return std::min (share, 1.0);
}

// What a curve's walk across a plot reads at each of its points depends on the axis, the rate,
// the analyser's size and the tilt only, and the log axis costs a power and three logarithms
// a point: each plot's walk is kept while those stay. A window shows a few plots at a time.
struct AxisWalk
{
    struct Key
    {
        float width;
        double lowHz, highHz, sampleRate, tiltDbPerOctave, tiltReferenceHz;
        int fftSize, lastBin;
        bool operator== (const Key&) const = default; // a NaN never matches: built each time
    };
    struct Step
    {
        double x, hz, position, tiltDb;
        int bin;
    };
    Key key {};
    std::vector<Step> steps;
};

thread_local int walksBuilt = 0;

const AxisWalk& walkFor (const AxisWalk::Key& key, const FreqAxis& axis, int count, double binsPerHz)
{
    thread_local std::array<AxisWalk, 8> kept;
    thread_local size_t oldest = 0;
    for (const auto& walk : kept)
        if (! walk.steps.empty() && walk.key == key)
            return walk;
    auto& walk = kept[oldest];
    oldest = (oldest + 1) % kept.size();
    walk.key = key;
    walk.steps.resize ((size_t) count + 1);
    const double width = (double) axis.width;
    for (int i = 0; i <= count; ++i)
    {
        auto& step = walk.steps[(size_t) i];
        step.x = (double) i / (double) count * width;
        step.hz = axis.frequencyAt ((float) step.x);
        step.position = step.hz * binsPerHz;
        step.bin = binIndex (std::floor (step.position), key.lastBin);
        step.tiltDb = std::log2 (step.hz / key.tiltReferenceHz) * key.tiltDbPerOctave;
    }
    ++walksBuilt;
    return walk;
}
} // namespace

int FreqAxis::walksBuiltOnThisThread() noexcept
{
    return walksBuilt;
}

SpectrumAnalyser::SpectrumAnalyser()
{
    for (size_t k = 0; k < engines.size(); ++k)
        engines[k].prepare (1 << (minOrder + (int) k), dsp::Fft::real);
    makeWindow (order);
    smoothedDb.fill (floorDb);
    heldDb.fill (floorDb);
}

void SpectrumAnalyser::makeWindow (int newOrder) noexcept
{
    const int n = 1 << std::clamp (newOrder, minOrder, maxOrder);
    const double step = 2.0 * std::numbers::pi / (double) (n - 1);
    for (int i = 0; i < n; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (step * (double) i));
}

namespace
{
// Every plot spans 0 to -90 dB from 20 Hz to 20 kHz, lifted 4.5 dB an octave above 1 kHz: at
// 20 kHz a level of -109.5 dB already lies on its bottom edge, so one under -110 dB shows in no
// plot (a falling held curve took 1.7 s more to reach -150). A twentieth of a dB is under a
// pixel.
constexpr float unseenDb = -110.0f, unseenStepDb = 0.05f;

bool shows (float before, float after) noexcept
{
    return std::max (before, after) > unseenDb && std::abs (after - before) > unseenStepDb;
}
} // namespace

void SpectrumAnalyser::setOrder (int wanted) noexcept
{
    frameAge = 0;
    const int clamped = std::clamp (wanted, minOrder, maxOrder);
    const bool fresh = clamped != order;
    if (fresh)
    {
        order = clamped;
        fftSize = 1 << order;
        binCount = fftSize / 2 + 1;
        makeWindow (order);
    }

    for (int i = 0; i < fftSize; ++i)
        input[(size_t) i] *= window[(size_t) i];
    engines[(size_t) (order - minOrder)].forwardReal (input.data(), spectrum.data());

    // 0 dB is a full-scale sine: the Hann window's coherent gain (0.5) times half the size.
    const float scale = 1.0f / ((float) fftSize * 0.25f);
    const int half = fftSize / 2;
    // A frame moves the picture only where a curve moves visibly: a tap that publishes
    // silence (a block's input muted, a host that plays nothing) leaves its plot resting.
    bool changed = fresh;
    for (int i = 0; i < binCount; ++i)
    {
        float re, im = 0.0f;
        if (i == 0)
            re = spectrum[0];
        else if (i == half)
            re = spectrum[1];
        else
        {
            re = spectrum[(size_t) (2 * i)];
            im = spectrum[(size_t) (2 * i + 1)];
        }
        const float magnitude = std::sqrt (re * re + im * im) * scale;
        const float level = magnitude > 0.0f ? std::max (20.0f * std::log10 (magnitude), floorDb) : floorDb;
        auto& smoothed = smoothedDb[(size_t) i];
        auto& held = heldDb[(size_t) i];
        if (fresh)
            smoothed = held = level;
        else
        {
            const float smoothedBefore = smoothed, heldBefore = held;
            smoothed += smoothing * (level - smoothed);
            held = std::max (smoothed, held - holdFallDb);
            changed = changed || shows (smoothedBefore, smoothed) || shows (heldBefore, held);
        }
    }
    moved = changed;
}

void SpectrumAnalyser::age() noexcept
{
    if (frameAge < freezeTicks)
        ++frameAge;
    const bool sinking = frameAge >= freezeTicks;
    bool changed = false;
    for (int i = 0; i < binCount; ++i)
    {
        auto& smoothed = smoothedDb[(size_t) i];
        auto& held = heldDb[(size_t) i];
        const float smoothedBefore = smoothed, heldBefore = held;
        if (sinking)
            smoothed += 0.05f * (floorDb - smoothed);
        held = std::max (held - holdFallDb, floorDb);
        changed = changed || shows (smoothedBefore, smoothed) || shows (heldBefore, held);
    }
    moved = changed;
}

double FreqAxis::frequencyAt (float x) const noexcept
{
    const double t = unit ((double) x / std::max ((double) width, 1.0));
    const double low = std::log10 (lowHz);
    return std::pow (10.0, low + (std::log10 (highHz) - low) * t);
}

void FreqAxis::curvePoints (const SpectrumAnalyser& analyser, const std::array<float, SpectrumAnalyser::maxBins>& bins,
                            const FreqAxis& axis, double sampleRate, double tiltDbPerOctave, double tiltReferenceHz, PathSink& sink)
{
    const int lastBin = std::clamp (analyser.binCount - 1, 1, SpectrumAnalyser::maxBins - 1);
    const double binsPerHz = (double) analyser.fftSize / sampleRate;
    const double width = (double) axis.width;
    const double span = axis.topDb - axis.bottomDb;
    const auto yOf = [&] (double level) {
        return (float) ((double) sink.origin.y + (double) axis.height * unit ((axis.topDb - level) / span));
    };
    // A NaN width counts as none; the comparison form keeps it away from the conversion.
    const int steps = width >= 900.0 ? 900 : (width > 256.0 ? (int) width : 256);
    int prev = binIndex (std::floor (axis.lowHz * binsPerHz), lastBin);

    const auto valueAt = [&] (int bin, double pos) {
        if (bin > prev)
        {
            float best = SpectrumAnalyser::floorDb;
            for (int b = std::max (prev + 1, 0); b <= std::min (bin, lastBin); ++b)
                best = std::max (best, bins[(size_t) b]);
            return (double) best;
        }
        const double p = ! (pos > 0.0) ? 0.0 : std::min (pos, (double) (lastBin - 1));
        const int below = (int) p;
        const double t = p - (double) below;
        return (double) bins[(size_t) below] + t * ((double) bins[(size_t) below + 1] - (double) bins[(size_t) below]);
    };

    const AxisWalk::Key key { axis.width, axis.lowHz, axis.highHz, sampleRate, tiltDbPerOctave, tiltReferenceHz,
                              analyser.fftSize, lastBin };
    for (const auto& step : walkFor (key, axis, steps, binsPerHz).steps)
    {
        const auto px = (float) ((double) sink.origin.x + (std::isfinite (step.x) ? step.x : 0.0));

        float y;
        if (step.hz > sampleRate * 0.5 && prev >= lastBin)
            y = yOf (SpectrumAnalyser::floorDb);
        else
        {
            y = yOf (valueAt (step.bin, step.position) + step.tiltDb);
            prev = step.bin;
        }

        if (sink.startsPath)
        {
            sink.path.startNewSubPath (px, y);
            sink.startsPath = false;
        }
        else
            sink.path.lineTo (px, y);
    }
}

void FreqAxis::spectrumPoints (const SpectrumAnalyser& analyser, const FreqAxis& axis, double sampleRate,
                               double tiltDbPerOctave, double tiltReferenceHz, SpectrumSink& sink)
{
    // The bins a point reads depend only on the axis, so the two curves walk it apart.
    bool continues = false;
    PathSink fill { continues, sink.fillPath, sink.area.getPosition() };
    curvePoints (analyser, analyser.smoothedDb, axis, sampleRate, tiltDbPerOctave, tiltReferenceHz, fill);
    PathSink peak { sink.firstPeak, sink.peakPath, sink.area.getPosition() };
    curvePoints (analyser, analyser.heldDb, axis, sampleRate, tiltDbPerOctave, tiltReferenceHz, peak);
}

void copyFrame (SpectrumAnalyser& analyser, const float* frame, int frameLength, int frameOrder) noexcept
{
    const int wanted = 1 << std::clamp (frameOrder, 0, SpectrumAnalyser::maxOrder);
    const int n = std::clamp (frameLength, 0, (int) analyser.input.size());
    std::copy (frame, frame + n, analyser.input.begin());
    if (n < wanted)
        std::fill (analyser.input.begin() + n, analyser.input.begin() + wanted, 0.0f);
}

bool analyseOrAge (SpectrumAnalyser& analyser, int frameOrder, int wantedOrder) noexcept
{
    if (frameOrder != wantedOrder)
    {
        analyser.age();
        return false;
    }
    analyser.setOrder (frameOrder);
    return true;
}
} // namespace face

namespace face
{
bool SpectraShown::check (const std::atomic<bool>* flag, juce::Component& plot)
{
    const bool shown = flag == nullptr || flag->load (std::memory_order_relaxed);
    if (shown != wasShown)
    {
        wasShown = shown;
        plot.repaint();
    }
    return shown;
}

void paintSpectrum (juce::Graphics& g, juce::Rectangle<float> area, const SpectrumAnalyser& analyser, double sampleRate,
                    juce::Colour colour, float topAlpha, float bottomAlpha, float lineAlpha)
{
    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight();
    juce::Path fill, held;
    fill.startNewSubPath (x0, y0 + h);
    bool first = true;
    SpectrumSink sink { fill, area, first, held };
    const FreqAxis axis { w, h };
    FreqAxis::spectrumPoints (analyser, axis, sampleRate, 4.5, 1000.0, sink);
    fill.lineTo (x0 + w, y0 + h);
    fill.closeSubPath();

    // A held point on the bottom edge drops 4 px below the picture, so a silent stretch of
    // the peak line leaves the picture instead of running along its edge.
    juce::Path peak;
    for (juce::Path::Iterator it (held); it.next();)
    {
        const float y = it.y1 - y0 >= h - 1.5f ? y0 + h + 4.0f : it.y1;
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            peak.startNewSubPath (it.x1, y);
        else if (it.elementType == juce::Path::Iterator::lineTo)
            peak.lineTo (it.x1, y);
    }

    g.setGradientFill (juce::ColourGradient (colour.withAlpha (topAlpha), 0.0f, y0 + 0.3f * h, colour.withAlpha (bottomAlpha),
                                             0.0f, y0 + h, false));
    g.fillPath (fill);
    g.setColour (colour.withAlpha (lineAlpha));
    g.strokePath (peak, juce::PathStrokeType (1.0f));
}
} // namespace face
