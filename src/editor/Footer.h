#pragma once

#include "appkit/SharedTimer.h"
#include "appkit/ui/Chrome.h"
#include "appkit/ui/VersionBadge.h"
#include "editor/widgets/ClickTarget.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class AmpProcessor;
struct Product;

/** The thin line under the flagship's block strip: the stereo mode (guitar) or five block
    presence boxes (bass), the sample rate, the DSP load (a click opens the load breakdown),
    DEVICES (the editor opens the devices panel) and the version (the about box). The texts
    follow a 250 ms timer and repaint only when one changed. Message thread. */
class Footer : public juce::Component, private mirelka::appkit::SharedTimer
{
public:
    /** The invisible area over a link text; the footer paints the text under it. */
    using ClickTarget = ::ClickTarget;
    class PresenceBox;

    /** Where each part goes, in the footer's pixels. */
    struct Layout
    {
        juce::Rectangle<int> lead, rate, dsp, devices, version;
    };

    explicit Footer (AmpProcessor& processor);
    /** Detaches and dismisses an open load breakdown first. */
    ~Footer() override;

    /** Called by DEVICES; set by the editor. */
    std::function<void()> onDevices;
    /** The load breakdown now open, if any. */
    juce::Component::SafePointer<juce::CallOutBox> callout;
    /** The width of the stereo item's widest text, or of the presence boxes. */
    int leadWidth = 0;

    /** The parts' places for the footer's size. */
    Layout layout() const;
    void resized() override;
    void paint (juce::Graphics& g) override;

    /** Reads the rate, the load and the update state; repaints when a text changed. */
    void timerCallback() override;
    /** Opens the load breakdown in a call-out at the DSP text, closing one still open. */
    void showLoadBreakdown();
    /** The about box's record of the product. */
    static mirelka::appkit::VersionBadge::Config aboutConfigFor (const Product& product, bool standalone);

    /** The rate as shown: "44.1 KHZ", "192 KHZ", "- KHZ" before any preparation. */
    static juce::String rateTextFor (double sampleRateHz);

    AmpProcessor& processor;
    mirelka::appkit::chrome::FlatItem stereoItem;
    ClickTarget dspTarget, devicesTarget, versionTarget;
    std::vector<std::unique_ptr<PresenceBox>> presenceBoxes;
    mirelka::appkit::VersionBadge versionBadge;
    std::unique_ptr<juce::ParameterAttachment> stereoAttachment;
    juce::String rateText, dspText, versionText;
    bool updateKnown = false;
    /** The last DSP load read, in percent. */
    float dspLoad = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Footer)
};

/** A bass block's presence switch: its short name, bright with a thick bar while present.
    A press flips it as one undo step. Message thread. */
class Footer::PresenceBox : public juce::Component, public juce::SettableTooltipClient
{
public:
    PresenceBox (AmpProcessor& processor, const char* parameterId, const juce::String& shortText,
                 const juce::String& tooltip);
    ~PresenceBox() override;

    /** The box's colour: the accent lightened when present, grey when not; brighter hovered. */
    static juce::Colour colourFor (bool on, bool hovered);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    AmpProcessor& processor;
    /** Null when the product has no such parameter: the box then does nothing. */
    juce::RangedAudioParameter* parameter = nullptr;
    juce::String text;

private:
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool hovered = false;
};
