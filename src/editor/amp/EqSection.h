#pragma once

#include "appkit/SharedTimer.h"
#include "chain/SampleTap.h"
#include "dsp/effects/PreampEq.h"
#include "editor/amp/ToggleSwitch.h"
#include "editor/menus/BassMenus.h"
#include "editor/widgets/EqCurve.h"
#include "editor/widgets/Knob.h"
#include "editor/widgets/ZoneSwitch.h"
#include "face/Spectrum.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class BlockFrame;

namespace params
{
/** Which band layout an EQ section shows: the guitar bands, or the bass bands with the
    string-count and playing-style cuts. */
enum class EqStandard
{
    guitar = 0,
    bass = 1
};
} // namespace params

/** The amp block's EQ: the response of the preamp EQ drawn as a curve over the amp's signal
    before and after it, seven draggable markers on the curve, and under it a row of band
    knobs between a high-pass and a low-pass column. Every EQ parameter is watched, so the
    curve follows automation, presets and the knobs. Not a component: it owns the curve and
    the controls, which the amp panel places; its timer animates the spectra. Message thread. */
class EqSection : private mirelka::appkit::SharedTimer
{
public:
    /** One knob of the row. */
    struct Band
    {
        juce::String name;
        juce::Colour colour;
        juce::String parameterId;
        int steps = 0;
        bool isGain = true;
        /** Where the band acts, Hz; 0 for none. */
        double frequency = 0.0;
        /** Set on a band that moves its left neighbour's frequency: its value's text. */
        std::function<juce::String (double)> pairText;
    };

    /** The slope chooser under a filter column. */
    class SlopeCombo : public juce::Component
    {
    public:
        SlopeCombo();
        ~SlopeCombo() override;
        std::function<int()> valueIndex;
        std::function<void (int)> onPick;
        std::function<juce::String()> textOverride;
        std::function<void()> onClick;
        void mouseDown (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        /** Where the text goes (it may reach left of the combo). */
        juce::Rectangle<float> textArea() const;
        /** The least width at which each of the texts lies inside the combo, beside its chevron. */
        static int widthFor (const juce::StringArray& texts);
    };

    /** The caption over a knob pair. */
    class PairName : public juce::Component
    {
    public:
        juce::String text;
        void paint (juce::Graphics& g) override;
    };

    /** The bass high-pass menu: "ON" for bass_hpf_on, the frequencies of both string counts,
        and a reset of the choice. */
    static bass::Menu bassHpfSwitch (juce::AudioProcessorValueTreeState& tree);
    /** The bass low-pass menu, likewise for the playing styles. */
    static bass::Menu bassLpfSwitch (juce::AudioProcessorValueTreeState& tree);

    /** The marker colours, which are also the band colours. */
    static const std::array<juce::Colour, 5>& bandColours();

    /** A section over the parameter tree, the taps after and before the amp EQ, and the
        processor's sample rate. The int is unused. */
    EqSection (juce::AudioProcessorValueTreeState& state, int, chain::SampleTap& postTap, chain::SampleTap& preTap,
               std::function<double()> sampleRate);
    ~EqSection() override;

    /** Adds the curve and the controls to host and shows them. */
    void addTo (juce::Component& host);
    /** Runs the spectra and shows the curve, or stops them and hides it. */
    void setShown (bool on);
    /** Shows or hides the knob row and the filter columns. */
    void showControls (bool on);
    void setCurveBounds (juce::Rectangle<int> bounds);
    /** Lays the control row out in the area; extraWidth and extraSwitch first, extraArea after. */
    void layoutControls (juce::Rectangle<int> area);
    /** Once, after construction: the bass standard builds its bands, cuts and bass row. */
    void setStandard (params::EqStandard standard, BlockFrame& frame);
    /** The band list of the current standard. */
    std::vector<Band> standardBands() const;
    void setBands (std::vector<Band> newBands);
    /** The device's own tone in dB at a frequency (device tone), or empty (universal EQ). */
    void setNativeResponse (std::function<double (double)> response);
    void setMode (int index, bool offered);
    /** Sets the twenty EQ parameters to their defaults (no bass parameter), then onReset. */
    void resetAll();
    /** The one-item "RESET" menu at the screen point. */
    void showResetMenu (juce::Point<int> screenPoint);
    /** Brings the curve EQ and the markers up to the parameters and repaints. */
    void syncCurve();
    /** The level the curve draws at hz, dB. */
    double curveResponse (double hz) const;
    /** The twenty EQ parameter ids, in their order. */
    static const juce::StringArray& parameterIds();
    /** The real value of a parameter; 0 when the tree has none. */
    double parameterValue (const juce::String& id) const;

    juce::AudioProcessorValueTreeState& state;
    dsp::PreampEq curveEq;
    chain::SampleTap& postTap;
    chain::SampleTap& preTap;
    std::unique_ptr<face::SpectrumAnalyser> postSpectrum, preSpectrum;
    std::function<double()> sampleRate;
    std::function<double (double)> nativeResponse;
    juce::Component* host = nullptr;
    EqCurve curve;
    std::function<void()> onReset;
    std::function<void (juce::Point<int>)> onCurveMenu;
    std::function<void()> onCurveClick;
    /** The product's spectra setting; null draws them always. */
    const std::atomic<bool>* showSpectra = nullptr;
    face::SpectraShown spectraShown;
    std::vector<Band> bands;
    std::vector<std::unique_ptr<Knob>> knobs;
    PairName pairName;
    int extraWidth[2] {};
    juce::Rectangle<int> extraArea[2];
    ToggleSwitch* extraSwitch[2] {};
    ToggleSwitch strSwitch, stylSwitch;
    std::unique_ptr<juce::ParameterAttachment> bassHpfAttachment, bassLpfAttachment;
    bool bassRowShown = false;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> knobAttachments;
    int eqMode = 0;
    bool deviceToneOffered = false;
    params::EqStandard standard = params::EqStandard::guitar;
    ZoneSwitch hpfSwitch, lpfSwitch;
    juce::Label hpfLabel, lpfLabel;
    SlopeCombo hpfSlope, lpfSlope;
    std::array<std::unique_ptr<juce::ParameterAttachment>, 7> freqAttachments;
    std::array<std::unique_ptr<juce::ParameterAttachment>, 3> qAttachments;
    std::unique_ptr<juce::ParameterAttachment> hpfSlopeAttachment, lpfSlopeAttachment, b3OnAttachment, b3GainAttachment;
    std::vector<std::unique_ptr<juce::ParameterAttachment>> watchAttachments;

    /** One 33 ms tick: each tap's waiting window into its analyser, then the curve repaints. */
    void timerCallback() override;
    /** The spectra under the curve. */
    void paintSpectra (juce::Graphics& g, juce::Rectangle<float> area) const;
    bool isRunning() const { return isTimerRunning(); }

private:
    /** The settings last handed to curveEq. */
    dsp::PreampEq::Settings currentSettings;

    std::unique_ptr<juce::ParameterAttachment> attach (const juce::String& id);
    juce::RangedAudioParameter* parameter (const juce::String& id) const;
    void buildBands (std::vector<Band> newBands);
    void updatePairName();
    void updateMarkers();
    void layoutBands (juce::Rectangle<int> row);
    void layoutBassRow (juce::Rectangle<int> area);
    void setBandGain (int knob, double db);
    void stepSlope (int marker, int steps);
    void setComplete (const juce::String& id, double value);
    bool paired (size_t i) const;
    bool leadsPair (size_t i) const;
    void markerDrag (int marker, double hz, double db);
    void markerGesture (int marker, bool begin);
    void markerWheel (int marker, float delta);
    void emptyDoubleClick (double hz);
};
