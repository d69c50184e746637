#pragma once

#include "dsp/core/Fft.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

namespace face
{
/** The spectrum behind a live plot: frames of time-domain samples turned into a smoothed
    level curve and a held (peak) curve per FFT bin, in dB where 0 dB is a full-scale sine and
    -200 the floor. Room for the largest order and the FFT engines of every order are made at
    construction, so changing the order allocates nothing. About 330 kB: owners keep it by
    value in a heap object. Message thread. */
class SpectrumAnalyser
{
public:
    static constexpr int minOrder = 10, maxOrder = 14;
    static constexpr int maxSize = 1 << maxOrder;
    static constexpr int maxBins = maxSize / 2 + 1;
    /** The level of silence and the start of every curve. */
    static constexpr float floorDb = -200.0f;
    /** Ticks without a frame before the smoothed curve sinks. */
    static constexpr int freezeTicks = 16;

    /** Order 11, the window filled, both curves on the floor. */
    SpectrumAnalyser();

    SpectrumAnalyser (const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator= (const SpectrumAnalyser&) = delete;

    /** Fills the window with the symmetric Hann window of 2^order points (both ends 0). The
        order must lie in minOrder..maxOrder. */
    void makeWindow (int order) noexcept;
    /** Analyses the frame now in `input` at the order (clamped to minOrder..maxOrder). A new
        order starts the curves afresh at this frame's levels; otherwise the smoothed curve
        moves towards them and the held curve follows it up and falls slowly. The first
        fftSize samples of `input` are windowed in place. */
    void setOrder (int order) noexcept;
    /** One tick without a new frame: the held curve falls; after freezeTicks ticks the
        smoothed curve sinks towards the floor. */
    void age() noexcept;
    /** No curve moved on the last tick or frame by more than a plot can show (a twentieth of
        a dB, or anywhere far below every plot's range): a live plot need not repaint. A first
        frame at an order always moves. */
    bool resting() const noexcept { return ! moved; }

    float holdFallDb = 0.8f; ///< fall of the held curve per frame or tick, dB
    float smoothing = 0.25f; ///< share of the distance the smoothed curve moves per frame
    int order = 11;
    int fftSize = 1 << 11;
    int binCount = (1 << 10) + 1;
    int frameAge = 0; ///< ticks since the last frame, counted up to freezeTicks

    std::array<float, maxSize> window {};
    /** The frame to analyse, written by the owner; only the first fftSize samples are used. */
    std::array<float, 2 * maxSize> input {};
    /** The real FFT's packed output. */
    std::array<float, maxSize> spectrum {};
    std::array<float, maxBins> smoothedDb {};
    std::array<float, maxBins> heldDb {};

private:
    std::array<dsp::Fft, maxOrder - minOrder + 1> engines;
    bool moved = false;
};

/** Where spectrumPoints puts its points: a line to every point on fillPath (which must have
    been started), a sub-path of the held curve on peakPath, offset by the plot's origin. */
struct SpectrumSink
{
    juce::Path& fillPath;
    juce::Rectangle<float> area;
    /** True until peakPath has its first point. */
    bool& firstPeak;
    juce::Path& peakPath;
};

/** Where curvePoints puts one curve's points: the first point starts a sub-path while
    startsPath is set (and clears it), every other one adds a line; each is moved by origin. */
struct PathSink
{
    bool& startsPath;
    juce::Path& path;
    juce::Point<float> origin;
};

/** A plot's logarithmic frequency axis and level range, built for one paint. */
struct FreqAxis
{
    float width = 0.0f, height = 0.0f;
    double lowHz = 20.0, highHz = 20000.0;
    double topDb = 0.0, bottomDb = -90.0;

    /** The frequency at x pixels from the left edge; x is clamped to the plot. */
    double frequencyAt (float x) const noexcept;
    /** The analyser's curves as 257 to 901 points across the plot, the held curve on the
        sink's peak path and the smoothed curve on its fill path, each lifted by the tilt
        (dB per octave about the reference). Any axis and sample rate are safe: every index
        is clamped before it is used; points above half the rate lie on the bottom edge once
        the bins run out. */
    static void spectrumPoints (const SpectrumAnalyser& analyser, const FreqAxis& axis, double sampleRate,
                                double tiltDbPerOctave, double tiltReferenceHz, SpectrumSink& sink);
    /** One curve of the analyser (its held or smoothed levels) by the same rules: where a
        pixel covers new bins their maximum, else the line between the two bins around it. */
    static void curvePoints (const SpectrumAnalyser& analyser, const std::array<float, SpectrumAnalyser::maxBins>& bins,
                             const FreqAxis& axis, double sampleRate, double tiltDbPerOctave, double tiltReferenceHz,
                             PathSink& sink);
    /** How often a walk across an axis was worked out on this thread: each plot's walk is kept
        while its axis, rate, analyser size and tilt stay, not worked out at every paint. */
    static int walksBuiltOnThisThread() noexcept;
};

/** A live plot's view of the "show spectra" setting, asked at each tick of its timer. While
    the spectra are hidden nothing of them moves on screen: a frame that moves an analyser
    asks for no repaint (the analysers are still fed, so the spectra come back current). A
    change of the setting, made here or by another editor of the product, repaints the plot
    once, so its spectra come or go at once. A null flag always shows. Message thread. */
struct SpectraShown
{
    /** Whether the spectra show now; repaints the plot when that changed since the last tick. */
    bool check (const std::atomic<bool>* flag, juce::Component& plot);
    bool wasShown = true;
};

/** Paints one live spectrum over the area: the smoothed curve as a shape filled from the
    bottom with a gradient (topAlpha at 0.3 of the height down, bottomAlpha at the bottom), the
    held curve as a 1 px line at lineAlpha, tilted +4.5 dB per octave about 1 kHz on a 20 Hz to
    20 kHz, 0 to −90 dB axis. A held stretch on the bottom edge drops below the area, so
    silence draws no line along it. Message thread. */
void paintSpectrum (juce::Graphics& g, juce::Rectangle<float> area, const SpectrumAnalyser& analyser, double sampleRate,
                    juce::Colour colour, float topAlpha, float bottomAlpha, float lineAlpha);

/** Copies a frame into the analyser's input, zero-padded up to 2^order samples. */
void copyFrame (SpectrumAnalyser& analyser, const float* frame, int frameLength, int frameOrder) noexcept;

/** Analyses the copied frame when its order is the one wanted, else ages the analyser; true
    when it analysed. */
bool analyseOrAge (SpectrumAnalyser& analyser, int frameOrder, int wantedOrder) noexcept;

/** One tick of a live plot's timer over a tap that publishes `ready`, `window`, `windowSize`
    and `windowOrder` (the chain's sample taps): a waiting frame is copied into the analyser's
    input and handed back (`ready` cleared), then analysed when its order is the one wanted,
    else the analyser ages; without a frame it ages. The window is read only after `ready`
    was seen set, so the writer never races the copy. True when a frame was analysed. */
template <typename Tap>
bool feed (SpectrumAnalyser& analyser, Tap& tap, int wantedOrder) noexcept
{
    if (! tap.ready.load (std::memory_order_acquire))
    {
        analyser.age();
        return false;
    }
    const int frameOrder = tap.windowOrder;
    copyFrame (analyser, tap.window.data(), tap.windowSize, frameOrder);
    tap.ready.store (false, std::memory_order_release);
    return analyseOrAge (analyser, frameOrder, wantedOrder);
}
} // namespace face
