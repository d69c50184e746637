#pragma once

#include "appkit/SharedTimer.h"
#include "editor/blocks/ReverbPreview.h"
#include "editor/widgets/BlockFrame.h"
#include "editor/widgets/Knob.h"
#include "editor/widgets/VoicingSelector.h"
#include "face/Covering.h"
#include "face/LayerCache.h"
#include "face/Spectrum.h"
#include "face/StrokeCache.h"
#include "face/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class AmpProcessor;

/** The REVERB panel: the type in the header, a Mix fader, Decay, Pre and Low cut knobs, and a
    picture of the room: the live spectra entering and leaving the reverb, the decay envelope
    the settings give an impulse (rendered off the message thread by an engine of the panel's
    own), and the low cut's curve with a dashed handle to drag. A right click on the picture
    opens the place and reset menu. Message thread. */
class ReverbBlock : public BlockFrame, private mirelka::appkit::SharedTimer
{
public:
    /** The picture: it forwards painting and presses to the panel's callbacks. */
    class SpectraView : public juce::Component, public face::CoversBelow
    {
    public:
        SpectraView();
        ~SpectraView() override;

        std::function<void (juce::Graphics&, juce::Rectangle<float>)> onPaint;
        /** Whether a press at the point grabs the low cut's handle. */
        std::function<bool (juce::Point<float>)> hitsHandle;
        /** A handle drag's x and phase: 0 press, 1 drag, 2 release. */
        std::function<void (float, int)> onDrag;
        std::function<void()> onMenu;
        /** What onPaint's picture covers fully, in the view's coordinates, at a pixel scale. */
        std::function<juce::RectangleList<int> (float)> covers;
        bool dragging = false;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        juce::RectangleList<int> coveredArea (float pixelScale) const override
        {
            return covers && onPaint ? covers (pixelScale) : juce::RectangleList<int> {};
        }
    };

    /** The types' names, in the parameter's order. */
    static const juce::StringArray& typeNames();

    explicit ReverbBlock (AmpProcessor& processor);
    ~ReverbBlock() override;

    void layoutBody (juce::Rectangle<int> body) override;
    /** One 33 ms tick: the spectra follow their taps while the block is on and showing. */
    void timerCallback() override;

    /** The settings the preview renders now: the type shown and the controls' values. */
    reverbpreview::Settings previewSettings() const;
    /** Asks for a new envelope of the current settings. */
    void updatePreview();
    /** The room's envelope, 240 levels in dB; empty before the first preview arrives. */
    const std::vector<float>& envelope() const { return decayEnvelope; }
    /** A preview is waiting, rendering or on its way. */
    bool isPreviewBusy() const { return preview->isBusy(); }

    /** The low cut in Hz, the plain value of its parameter (120 without one). */
    float lowCutHz() const;
    /** The picture's drawing into the rectangle. */
    void paintPicture (juce::Graphics& g, juce::Rectangle<float> area) const;
    /** Opens the picture's menu (or the frame's right click when one is set). */
    void openMenu();
    /** What the menu's answer does: a place (PRE or POST), RESET TO DEFAULT (1) or nothing. */
    void applyMenuResult (int result);

    VoicingSelector& typeSelector() { return type; }
    Knob& mixFader() { return mix; }
    Knob& decayKnob() { return decay; }
    Knob& preKnob() { return pre; }
    Knob& lowCutKnob() { return lowCut; }
    SpectraView& picture() { return view; }
    face::SpectrumAnalyser& inputAnalyser() { return *inputSpectrum; }
    face::SpectrumAnalyser& roomAnalyser() { return *roomSpectrum; }

    /** The help texts of the mix, decay, pre and low-cut controls. */
    static const juce::StringArray& helpTexts();

private:
    void paintGround (juce::Graphics& g, juce::Rectangle<float> area) const;
    void paintEnvelope (juce::Graphics& g, juce::Rectangle<float> area) const;
    void paintLowCut (juce::Graphics& g, juce::Rectangle<float> area) const;
    void dragLowCut (float x, int phase);

    AmpProcessor& processor;
    VoicingSelector type;
    Knob mix { "Mix", ui::theme::accent, 0 };
    Knob decay { "Decay", ui::theme::accent, 0 };
    Knob pre { "Pre", ui::theme::accent, 0 };
    Knob lowCut { "Low cut", ui::theme::accent, 0 };
    SpectraView view;
    // Large fixed records: on the heap, so the panel stays a small object.
    std::unique_ptr<face::SpectrumAnalyser> inputSpectrum, roomSpectrum;
    face::SpectraShown spectraShown;
    // The product's spectra setting, read by the timer and the paint, looked up once: its cell
    // stays where it is.
    const std::atomic<bool>* spectraSetting = nullptr;
    std::unique_ptr<ReverbPreviewJob> preview;
    std::vector<float> decayEnvelope;
    std::unique_ptr<juce::SliderParameterAttachment> mixAttachment, decayAttachment, preAttachment, lowCutSlider;
    std::unique_ptr<juce::ParameterAttachment> typeAttachment, lowCutAttachment;
    juce::RangedAudioParameter* lowCutParameter = nullptr;
    bool lowCutGestureOpen = false;
    // The picture's ground with its grid and labels.
    mutable face::LayerCache ground;
    // The curves over the spectra, stroked again only when they move.
    mutable face::StrokeCache lowCutStroke, envelopeStroke, borderStroke;
};
