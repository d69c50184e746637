#pragma once

#include "appkit/SharedTimer.h"
#include "capture/device/DeviceLibrary.h"
#include "editor/amp/ChannelLever.h"
#include "editor/amp/DeviceScope.h"
#include "editor/amp/EqSection.h"
#include "editor/amp/LatchKey.h"
#include "editor/amp/ToggleSwitch.h"
#include "editor/amp/VSwitch.h"
#include "editor/widgets/BlockFrame.h"
#include "editor/widgets/Guard.h"
#include "editor/widgets/Knob.h"
#include "editor/widgets/VoicingSelector.h"

#include "face/ProblemPlate.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class AmpProcessor;

/** The flagship's amp block: which captured device plays (device box, nameplate, picture,
    circuit, the capture's loudness tag), every preamp control (GAIN with SMOOTH, the device's
    selectors and tone switches, the bass BLEND rail, the channel lever, BOOST), one of eight
    views of the device above the EQ row, and the whole-screen theater. Message thread. */
class CapturedBlockPanel : public BlockFrame, public juce::TooltipClient, public mirelka::appkit::SharedTimer
{
public:
    /** The width the smooth tag wants: its tracked label, the track and the margins. */
    static int smoothTagWidth();

    /** "SMOOTH": how the gain dial moves between captured positions. */
    class SmoothTag : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        bool on = true;
        std::function<void()> onClick;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;
    };

    /** "1/2": the WAVE view's one half over the full height (on) or both halves mirrored. */
    class HalfTag : public juce::Component
    {
    public:
        bool on = true;
        std::function<void()> onClick;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;
    };

    /** Expands or shrinks the block; on means expanded, set by the panel. */
    class ExpandTag : public juce::Component
    {
    public:
        bool on = false;
        std::function<void()> onClick;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;
    };

    /** The current view's name with a chevron; a click hands back where its menu opens. */
    class PageTag : public juce::Component
    {
    public:
        juce::String text;
        std::function<void (juce::Point<int>)> onClick;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;
    };

    /** One scope view large on a dark ground, closed by a press beside it or Escape. */
    class ScopeTheater : public juce::Component
    {
    public:
        /** A rate not above 0 means 48000; the tap is kept only for the TONE view. */
        ScopeTheater (core::CapturedBlock& block, scope::ToneCurve curve, int view, bool half, double sampleRate,
                      chain::SampleTap* tap, int order, scope::Circuit circuit, juce::StringArray plateLines,
                      juce::StringArray plateDetails, juce::Image picture, std::function<void()> onClose);

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;
        bool keyPressed (const juce::KeyPress& key) override;
        void resized() override;

        DeviceScope& view() noexcept { return scope; }
        const chain::SampleTap* tap() const noexcept { return spectrumTap; }

    private:
        DeviceScope scope;
        chain::SampleTap* spectrumTap = nullptr;
        std::function<void()> close;
    };
    /** The BLEND rail of a bass product. */
    struct BassKnobs
    {
        BassKnobs (juce::AudioProcessorValueTreeState& tree, juce::RangedAudioParameter& blendParameter)
            : state (tree), blend (blendParameter, 0.0f, 1.0f)
        {
        }
        juce::AudioProcessorValueTreeState& state;
        GuardRail blend;
        /** Makes the rail of a bass product and adds it to the frame. */
        static void addTo (CapturedBlockPanel& panel);
    };

    /** One of the loaded rig's first two selectors. */
    struct SelectorSlot
    {
        std::unique_ptr<VSwitch> vswitch;
        std::unique_ptr<ToggleSwitch> toggle;
        std::unique_ptr<juce::ParameterAttachment> attachment;
        juce::String caption;
        juce::StringArray positions;
        juce::Rectangle<int> labelArea;
        bool onOff = false;
    };

    /** A device control's components and bindings. */
    struct ControlSlot
    {
        std::unique_ptr<juce::Component> component, second;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachment;
        std::unique_ptr<juce::ParameterAttachment> attachment;
        int control = -1;
    };

    /** A bass tone switch and its binding. */
    struct ToneSwitch
    {
        std::unique_ptr<ToggleSwitch> toggle;
        std::unique_ptr<juce::ParameterAttachment> attachment;
    };

    /** taps: after the amp EQ (the TONE view's and the EQ's), before it (the EQ's). */
    CapturedBlockPanel (AmpProcessor& processor, core::CapturedBlock& captured, const juce::String& title,
                        const char* prefix, int index, chain::SampleTap& tap, chain::SampleTap& preTap);
    ~CapturedBlockPanel() override;

    // Device, channels, selectors and tone.
    /** Switches the amp to pack n, keeping what the user left on the device it leaves. */
    void chooseDevice (int n);
    void showDeviceMenu();
    /** Shows, updates or removes the channel lever of a device of several packs. */
    void showChannels (const juce::StringArray& names, int current);
    void buildSelectors();
    void buildToneSwitches();
    /** Hands the EQ section its bands and the device's own curve. */
    void applyEqMode();
    /** The loaded rig's stepped tone controls as EQ bands. */
    std::vector<EqSection::Band> nativeBands() const;
    /** Brings every device-dependent part up to date: texts, picture, controls, EQ mode. */
    void refreshNameplate();

    // Views and menus.
    /** Shows view m (clamped to 0..7) and keeps it in the state, outside the undo history. */
    void setViz (int m);
    int nextViz (int m) const;
    void layoutViz (juce::Rectangle<int> area);
    void showView (bool on);
    void showVizMenu (juce::Point<int> screenPoint);
    void chooseEqMode (int m);
    void openTheater();
    void closeTheater();
    void applySpectrumOrder();
    /** Leaves the expanded state; true when it was expanded. */
    bool collapse();
    bool deviceShowsPhoto() const;
    bool hasPhoto() const;
    bool mouseInView() const;
    void showBoostMenu();

    // Body.
    void showControls (bool on);
    void applyTagFade (float x);
    float selectorLabelWidth (const SelectorSlot& slot) const;
    static int switchWidth (const ToggleSwitch* toggle);
    static juce::Rectangle<int> takeBottom (juce::Rectangle<int>& area, int h);
    /** "+3", "0", "-3". */
    static juce::String boostText (int d);
    /** The loudness text drawn right of the device box, "" when none. */
    juce::String loudnessText (float room) const;
    /** A BOOST key press. */
    void boostPress();

    void mouseDown (const juce::MouseEvent& e) override;
    void childrenChanged() override;
    void layoutBody (juce::Rectangle<int> body) override;
    void paintBody (juce::Graphics& g) override;
    void powerChanged (bool on) override;
    juce::String getTooltip() override;
    void timerCallback() override;

    /** The picture of a pack, read once per pack and kept; null when it has none. */
    juce::Image pictureOf (int pack);

    juce::Rectangle<float> rawTagArea;
    std::unique_ptr<juce::ParameterAttachment> eqModeAttachment;
    AmpProcessor& processor;
    core::CapturedBlock& captured;
    const char* prefix;
    int index;
    chain::SampleTap& tap;
    VoicingSelector deviceBox;
    device::DeviceLibrary::Tree deviceGroups;
    std::unique_ptr<ChannelLever> channelLever;
    LatchKey boostKey { "BOOST" };
    int boostSelector = -1;
    int leverSelector = -1;
    std::unique_ptr<juce::ParameterAttachment> boostAttachment;
    bool boostShown = false;
    std::unique_ptr<juce::ParameterAttachment> outBoostAttachment;
    EqSection eq;
    Knob gain;
    std::unique_ptr<BassKnobs> bassKnobs;
    SmoothTag smoothTag;
    std::unique_ptr<juce::ParameterAttachment> smoothAttachment;
    std::array<ControlSlot, 6> controlSlots;
    std::array<SelectorSlot, 2> selectorSlots;
    std::array<ToneSwitch, 2> toneSwitches;
    std::array<std::unique_ptr<DeviceScope>, 7> scopes;
    int viz = 7;
    juce::Rectangle<int> vizArea;
    int dividers[2] { -1, -1 };
    std::array<juce::Rectangle<int>, 3> columns;
    HalfTag halfTag;
    ExpandTag expandTag;
    bool expanded = false;
    PageTag pageTag;
    std::unique_ptr<ScopeTheater> theater;
    float tagFade = 0.0f;
    bool holdTags = false;
    /** Where the pointer is over the panel or any child, as their own mouse events tell it, so
        that the tag fade's tick asks the window system nothing. */
    struct PointerWatch : juce::MouseListener
    {
        explicit PointerWatch (juce::Component& c) : panel (c) {}
        void mouseEnter (const juce::MouseEvent& e) override { seen (e, true); }
        void mouseMove (const juce::MouseEvent& e) override { seen (e, true); }
        void mouseDrag (const juce::MouseEvent& e) override { seen (e, over); }
        void mouseUp (const juce::MouseEvent& e) override { seen (e, over); }
        void mouseExit (const juce::MouseEvent&) override { over = false; }
        void seen (const juce::MouseEvent& e, bool isOver)
        {
            over = isOver;
            at = e.getEventRelativeTo (&panel).position;
        }
        juce::Component& panel;
        bool over = false;
        juce::Point<float> at; ///< in the panel's coordinates
    };
    PointerWatch pointer { *this };
    juce::String gearName;
    /** Why the last capture or cabinet load failed, as the processor says it, over the view
        (under its tags) while no capture can play. */
    face::ProblemPlate problemPlate;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> gainAttachment;
    std::unique_ptr<juce::ParameterAttachment> deviceAttachment;
    bool showLoudness = true;
    /** The EQ row above the view instead of under it (the editor's "eq_row_on_top" setting;
        the editor lays the panel out again after setting it). */
    bool eqRowOnTop = false;

    /** What the view's size decides, brought up to date after the theater closed (the editor
        calls it on Escape). */
    void applyTitleSize();

    /** What refreshNameplate last handed the views, for the theater. */
    scope::Circuit plateCircuit;
    juce::StringArray plateLines, plateDetails;

private:
    juce::RangedAudioParameter* parameter (const juce::String& id) const;
    std::unique_ptr<juce::ParameterAttachment> attach (const juce::String& id, std::function<void (float)> onChange);
    void writeViz();
    /** A theater closed from inside its own callback: deleted on a later turn of the loop. */
    std::unique_ptr<ScopeTheater> closedTheater;
    /** Pictures read so far, by pack file. */
    std::map<juce::String, juce::Image> pictures;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CapturedBlockPanel)
};

/** Readers of the stage the captured block has loaded, for the nameplate. */
namespace nameplate
{
/** The position labels of the first gain control of the loaded stage. */
juce::StringArray dialLabels (const core::CapturedBlock& block);
/** The loaded stage's circuit text as stored. */
juce::String circuitText (const core::CapturedBlock& block);
/** Make, a blank and model; the model alone without a make; empty with no stage loaded. */
juce::String gearName (const core::CapturedBlock& block);
/** How many captures lie along the dial with every other control held. */
int capturesOnDial (const core::CapturedBlock& block);
/** The plate lines and details of pack d (none when there are no packs) and the loaded stage. */
void compose (const core::CapturedBlock& block, int d, juce::StringArray& lines, juce::StringArray& details);
} // namespace nameplate
