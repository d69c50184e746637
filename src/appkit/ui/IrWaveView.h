#pragma once

#include "appkit/SharedTimer.h"
#include "face/LayerCache.h"
#include "face/Theme.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace mirelka::appkit
{
/** The cabinet's impulse response drawn as a mirrored peak envelope, with a trim marker, an
    optional overlay of the cabinet's edge filters with draggable cutoffs, and an info line.
    It changes no parameter itself: every edit goes out through a callback, and the owner
    writes the filter and trim fields back from its parameters. Zooms smoothly between spans
    on its own 16 ms timer. Message thread. */
class IrWaveView : public juce::Component, public mirelka::appkit::SharedTimer
{
public:
    IrWaveView();
    ~IrWaveView() override;

    /** What a press or drag acts on. */
    enum Target
    {
        none = 0,
        trim = 1,
        highPass = 2,
        lowPass = 3
    };

    // Callbacks: each is called only when set.
    /** The trim moved: the new fraction of the response. */
    std::function<void (float)> onTrimChanged;
    /** A high-pass marker drag: true and the cutoff in Hz. */
    std::function<void (bool, float)> onHpfChanged;
    /** A low-pass marker drag: true and the cutoff in Hz. */
    std::function<void (bool, float)> onLpfChanged;
    /** Vertical drag on the high-pass marker: signed slope steps (down is +). */
    std::function<void (int)> onHpfSlopeStep;
    /** Vertical drag on the low-pass marker: signed slope steps (down is +). */
    std::function<void (int)> onLpfSlopeStep;
    /** MANUAL TRIM chosen: the opposite of trimShown. */
    std::function<void (bool)> onManualTrimToggle;
    /** Replaces the view menu on a right click. */
    std::function<void()> onContextMenu;
    /** Paints under the waveform over the whole view (the cabinet block's live spectra). */
    std::function<void (juce::Graphics&, juce::Rectangle<float>)> paintOverlay;

    // Settings written by the owner.
    /** Re-zoom around the trim after trim drags. */
    bool autoZoom = true;
    /** Draw the short info line instead of the long one. */
    bool compactInfo = false;
    /** Exponent of one zoom step: the share of the remaining log ratio covered. */
    double zoomRate = 0.06;
    juce::Colour hpfColour = ui::theme::hot;
    juce::Colour lpfColour = ui::theme::accent;
    /** The filtered-away area. */
    juce::Colour filterFill = ui::theme::accent;
    /** The waveform; with alpha 0 the accent is used. */
    juce::Colour waveColour { 0x00000000 };
    /** Trim, curve and labels: a deeper violet than the house accent, which the owner
        usually sets. */
    juce::Colour accent { 0xff7c4dff };
    /** Amplitudes on a dB scale (else linear). */
    bool dbScale = true;
    /** Bottom of the dB scale. */
    float floorDb = -48.0f;
    /** The trim can be dragged. */
    bool manualTrim = false;
    /** The trim is drawn and active. */
    bool trimShown = false;
    /** The filter overlay may be drawn. */
    bool filtersShown = false;
    bool hpfOn = false, lpfOn = false;
    float hpfHz = 80.0f, hpfMinHz = 30.0f, hpfMaxHz = 180.0f;
    float lpfHz = 7000.0f, lpfMinHz = 4000.0f, lpfMaxHz = 12000.0f;
    /** Slopes in dB per octave. */
    int hpfSlope = 12, lpfSlope = 12;
    /** Trim position as a fraction of the response length; 1 is untrimmed. */
    float trimFraction = 1.0f;

    /** Reads WAV or AIFF bytes as the cabinet would (the same refusals), without copying them;
        anything the cabinet cannot play clears the view. */
    void loadFromMemory (const void* data, size_t size);
    /** Loads the reader's response, or clears the view for a null or empty reader. */
    void setReader (std::unique_ptr<juce::AudioFormatReader> reader);

    /** Starts the zoom towards a span in ms (0: the whole response), or lands at once when
        the span on screen is that already. */
    void setViewTarget (double ms);
    /** The view menu's span choice: the zoom target, with the trim pulled inside the span. */
    void setViewSpan (double ms);
    /** Zooms so that the trim sits near the middle of the view. */
    void zoomToTrim();
    /** Pulls a trim beyond the target span back to its end, telling onTrimChanged. */
    void clampTrimToView();
    /** Two milliseconds of the response (0.0001 of it at least); 0.001 when empty. */
    float minTrimFraction() const;
    /** The overlay's gain at a frequency: Butterworth magnitudes of the switched-on filters. */
    float filterGain (float hz) const;
    /** What a press at x would act on. */
    int targetAt (float x) const;
    /** The pointing hand where something can be dragged; the owner calls it after changing
        manualTrim or filtersShown. */
    void updateCursor();
    /** Rebuilds the 512-point envelope of the span on screen. */
    void rebuildEnvelope();

    /** 512 bucket maxima of the first n values, normalised to the largest; an empty bucket
        takes the value at its start. All 0 for n <= 0 or an all-zero input. */
    static std::vector<float> peakEnvelope (const std::vector<float>& values, int n);

    /** Moves what the press chose (dragTarget) to the point. */
    void dragTo (juce::Point<float> position, juce::ModifierKeys mods);
    /** Moves the trim to x, snapping to round times unless Ctrl is held, and keeps it inside
        20..80 % of the view when autoZoom is on. */
    void dragTrim (float x, juce::ModifierKeys mods);
    /** Turns each 28 px of vertical drag since dragStartY into one slope step. */
    void stepSlope (float y, const std::function<void (int)>& callback);
    /** The TRIM menu of spans, FULL and MANUAL TRIM, shown without blocking. */
    void showViewMenu();

    /** Length of the loaded response in ms; 0 when none. */
    double lengthMs() const { return length; }
    /** The span shown now in ms; 0 (or anything >= lengthMs) is the whole response. */
    double shownMs() const { return shown; }
    /** The span the zoom moves to in ms; 0 is the whole response. */
    double targetMs() const { return target; }
    /** "100ms  |  48.0kHz  |  24-bit  |  stereo"; empty when nothing is loaded. */
    const juce::String& infoText() const { return info; }
    /** "100ms 48/24"; empty when nothing is loaded. */
    const juce::String& compactInfoText() const { return compactInfoLine; }
    /** The 512-point envelope of the part on screen; empty when nothing is loaded. */
    const std::vector<float>& envelope() const { return envelopePoints; }
    /** What is being dragged (Target), none between drags. */
    int dragTarget() const { return dragging; }
    /** How often the still layers (the ground, the waveform) were painted into their pictures. */
    int stillPaints() const noexcept { return underLayer.paints() + waveLayer.paints(); }

    /** One zoom step of 16 ms. */
    void timerCallback() override;

    void paint (juce::Graphics&) override;
    void alphaChanged() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void load (std::unique_ptr<juce::AudioFormatReader> reader, juce::int64 frameLimit);
    void clear();
    double span() const;
    double targetSpan() const;
    float xOf (float hz) const;
    float level (float amplitude) const;
    void drawLevelLines (juce::Graphics&, float centre, float fullScale) const;
    void drawFilterMarker (juce::Graphics&, float hz, juce::Colour colour, bool highlighted) const;
    void drawValueLabel (juce::Graphics&, float centre, float trimX, float unityY, float zeroY) const;

    std::vector<float> peaks;
    std::vector<float> envelopePoints;
    // The still parts of a paint kept as pictures, so the overlay's 30 repaints a second do not
    // draw them again: the ground with its lines and marks, and the waveform over the overlay.
    // Each is painted again when what it shows (its key) or the view's size changed.
    struct UnderKey
    {
        bool db = false;
        float floor = 0.0f;
        double span = -1.0;
        bool operator== (const UnderKey&) const = default;
    };
    struct WaveKey
    {
        bool db = false;
        float floor = 0.0f, trimX = -1.0f;
        juce::uint32 colour = 0;
        std::vector<float> points;
        bool operator== (const WaveKey&) const = default;
    };
    face::LayerCache underLayer, waveLayer;
    UnderKey underKey;
    WaveKey waveKey;
    juce::String info, compactInfoLine;
    double length = 0.0, shown = 0.0, target = 0.0;
    int dragging = none, hovering = none;
    float dragStartY = 0.0f;

    JUCE_DECLARE_WEAK_REFERENCEABLE (IrWaveView)
    JUCE_DECLARE_NON_COPYABLE (IrWaveView)
};
} // namespace mirelka::appkit
