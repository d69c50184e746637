#pragma once

#include "face/ScopePaint.h"
#include "face/Spectrum.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class AmpProcessor;

namespace face
{
/** A small scope a console editor lays over its scenery: the amp's spectra, its level history,
    or the latest cycles of its input and output drawn as shape, envelope or transfer curve.
    Traces only, no grid or labels. The owning editor places it, picks the view (and keeps the
    choice in its settings) and may give it a band and the fade-out in silence. It starts
    hidden and takes no clicks. Its tick repaints the band only when what it would draw changed
    to the pixel, so a silent amp's monitor asks for no frames. Every buffer is made at construction, so the timer and paint
    allocate nothing of their own. Message thread. */
class Monitor : public juce::Component, public juce::Timer
{
public:
    /** The views in mode order. */
    enum Mode
    {
        none,
        spectrum,
        wave,
        shape,
        envelope,
        transfer
    };

    /** Where tracePath puts its points. */
    using PathSink = face::PathSink;
    /** Milliseconds on a steady clock; tests give their own. */
    using Clock = std::function<double()>;

    /** Shape view's fade: the dry peak below this is silence, dB. */
    static constexpr float quietDb = -50.0f;
    /** Silence lasts this long before the shape fades, then fades over fadeOutMs; sound brings it back over fadeInMs. */
    static constexpr double quietMs = 100.0, fadeOutMs = 200.0, fadeInMs = 30.0;

    /** Hidden, mode none; the processor must outlive the monitor. */
    explicit Monitor (AmpProcessor& processor);
    ~Monitor() override;

    /** The six view names in mode order, for the editors' view menus. */
    static const juce::StringArray& viewNames();

    /** Shows the view (hidden, the timer stopped, for none); the timer runs at about 30 Hz for
        the spectrum, 60 Hz for the others. Analysers, history and fade stay as they were. */
    void setMode (int m);
    int getMode() const noexcept { return mode; }

    /** The shape view as the face's web export describes it: JSON text. */
    juce::String describeTap() const;

    /** The analyser's held levels across the axis: 257 to 901 points, lifted by the tilt about
        the reference. Above half the rate, once the bins run out, the points lie on the floor. */
    static void tracePath (const SpectrumAnalyser& analyser, const FreqAxis& axis, double sampleRate, double tiltDbPerOctave,
                           double tiltReferenceHz, PathSink& sink);

    /** Where the view is drawn inside the component; the whole component while it has no area. */
    juce::Rectangle<float> band;
    /** The shape view fades out in silence. */
    bool fades = false;

    /** The band as drawn. */
    juce::Rectangle<float> drawnBand() const noexcept;

    /** Replaces the clock the fade reads (null restores the steady clock). */
    void setClock (Clock clock);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    /** The digest of what the view would draw from the taps now. It snapshots the scope ring
        for shape, envelope and transfer (so the shape's fade hears the latest dry peak) and
        copies the level history for wave. */
    DrawnKey drawnKey();

    /** The shape view's opacity, 0..1. */
    float opacity() const noexcept { return shapeOpacity; }
    /** The largest dry sample of the last snapshot; 0 without one. */
    float dryPeak() const noexcept { return lastDryPeak; }
    /** Spectrum k (0 after the model, 1 further along the chain). */
    const SpectrumAnalyser& analyser (int k) const noexcept { return *analysers[(size_t) (k != 0)]; }

private:
    void fadeStep();
    /** The scope ring into the snapshot, the dry peak kept; no samples before any block. */
    scope::ViewData takeSnapshot();
    void paintSpectrum (juce::Graphics& g, juce::Rectangle<float> area);
    double sampleRate() const noexcept;

    AmpProcessor& processor;
    int mode = none;
    std::array<std::unique_ptr<SpectrumAnalyser>, 2> analysers;
    std::unique_ptr<std::array<scope::HistoryEntry, scope::historyColumns>> history;
    std::unique_ptr<std::array<float, 2 * scope::ringSize>> snapshot;
    std::function<void (int)> requestColumns;
    juce::Path trace; // kept between paints, so a trace reuses its storage
    Clock clock;
    float shapeOpacity = 1.0f;
    double quietSince = -1.0;
    double lastFrameMs = 0.0;
    bool stepped = false;
    float lastDryPeak = 0.0f;
    DrawnState drawn;
};
} // namespace face
