#pragma once

#include "appkit/SharedTimer.h"
#include "capture/core/CapturedBlock.h"
#include "chain/SampleTap.h"
#include "face/Circuit.h"
#include "face/ScopePaint.h"
#include "face/Spectrum.h"
#include "face/WideAnalyser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

namespace scope
{
/** The device's plate text, one line under another: the first large and bright, the others
    smaller and muted, each shrunk (to a floor) when it would not fit the width. */
void paintPlateLines (juce::Graphics& g, juce::Rectangle<float> area, const juce::StringArray& lines);

/** A device picture and the downscaled copy it is drawn from, kept until the target size changes. */
struct PlatePicture
{
    juce::Image picture;
    juce::Image scaled;

    /** Draws the picture fitted and centred in the area; nothing below 4 px either way. */
    void paint (juce::Graphics& g, juce::Rectangle<float> area);
};
} // namespace scope

/** One view of the captured amp: its signal (SHAPE, ENVELOPE, TRANSFER, TONE, WAVE) or its
    plate (DEVICE, PHOTO), in a rounded bezel. Reads the block's ring and column history and a
    spectrum tap that the audio thread writes without locks. All buffers are inline, so owners
    make it on the heap. Message thread. */
class DeviceScope : public juce::Component, public mirelka::appkit::SharedTimer
{
public:
    enum View
    {
        shape,
        envelope,
        transfer,
        tone,
        wave,
        device,
        photo
    };

    DeviceScope (core::CapturedBlock& block, scope::ToneCurve curve);
    ~DeviceScope() override;

    /** The view number 0..6; repaints only on a change. */
    void setView (int number);
    int viewNumber() const noexcept { return view; }

    /** The TONE view's tap (null for none) and the order its windows are analysed at; 14 or
        more uses the wide analyser, which a change of order up to that range restarts. */
    void setTap (chain::SampleTap* newTap, int newOrder);
    void setCircuit (scope::Circuit elements);
    void setPlateLines (juce::StringArray lines);
    void setPlateDetails (juce::StringArray details);
    /** Always repaints: the same image may hold new pixels. */
    void setPlatePicture (juce::Image image);

    /** Whether the full plate fits the area beside or under the picture. */
    bool hasRoom (juce::Rectangle<float> area) const;

    float plateHeight (bool compact) const;
    float circuitWidth (juce::Rectangle<float> area) const;
    float pictureWidth (float height) const;
    juce::StringArray plateText() const;
    void paintPlate (juce::Graphics& g, juce::Rectangle<float> area, bool compact);

    void paint (juce::Graphics& g) override;

    /** One tick: the TONE view takes its tap's window, then the scope repaints when what it
        draws moved (new blocks in its rings that are not silent again, a falling spectrum).
        It ticks every 16 ms while that moves and every 33 ms, with the editor's other parts,
        while it is still; not at all while hidden. */
    void timerCallback() override;
    /** Shown again, the scope ticks again (a tick of a hidden scope stops its timer). */
    void visibilityChanged() override;
    static constexpr int movingMs = 16, stillMs = 33;
    /** How many ticks have asked for a repaint (for tests). */
    int tickRepaints() const noexcept { return tickRepaintCount; }

    bool half = false;
    /** Both rates: the analysers' bin mapping and the fallback spectrum's. */
    void setSampleRate (double rate);
    /** The product's "show_spectra" flag, or null. */
    void setShowSpectra (const std::atomic<bool>* flag) { snapshotSpectrum.showSpectra = flag; }

    const scope::PlatePicture& picture() const noexcept { return plate; }
    const face::SpectrumAnalyser& analyser() const noexcept { return single; }
    const scope::WideAnalyser& wideAnalyser() const noexcept { return wide; }
    int order() const noexcept { return tapOrder; }
    const chain::SampleTap* tap() const noexcept { return spectrumTap; }

private:
    void paintPlateViews (juce::Graphics& g, juce::Rectangle<float> inner);

    chain::SampleTap* spectrumTap = nullptr;
    int tapOrder = 11;
    double sampleRate = 48000.0;
    face::SpectrumAnalyser single;
    scope::WideAnalyser wide;
    core::CapturedBlock& block;
    scope::ToneCurve curve;
    scope::Circuit circuit;
    juce::StringArray plateLines, plateDetails;
    scope::SnapshotSpectrum snapshotSpectrum;
    std::array<scope::HistoryEntry, scope::historyColumns> historyCopy {};
    scope::PlatePicture plate;
    std::array<float, scope::ringSize> snapshotInput {}, snapshotOutput {};
    int view = shape;
    /** The scope rings' sequence at the last tick; a repaint waits for it to move. */
    std::int32_t paintedSeq = -1;
    /** Whether the rings were silent at the last repaint of a signal view. */
    bool paintedSilent = false;
    int tickRepaintCount = 0;
    bool ringSilent();
    /** Ticks the large TONE view's curves still fall after its last window (5 s). */
    static constexpr int wideFallLength = 300;
    int wideFallTicks = 0;
};
