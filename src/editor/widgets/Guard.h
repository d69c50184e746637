#pragma once

#include "appkit/SharedTimer.h"
#include "editor/widgets/BlockFrame.h"
#include "editor/widgets/GripEditor.h"
#include "face/Theme.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** A vertical rail or captioned fader bound to a parameter: drag to set, double click for the
    default, click to type, right click (or a plain click where typing is not offered) for the
    owner's menu. An optional on parameter is set whenever the value is; with show-off, dragging
    below the rail switches it off. Message thread. */
class GuardRail : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    GuardRail (juce::RangedAudioParameter& value, juce::RangedAudioParameter* onParameter, float low, float high, bool showOff);
    GuardRail (juce::RangedAudioParameter& value, float low, float high);
    ~GuardRail() override;

    /** Positions are logarithmic: ln(v/low)/ln(high/low). */
    bool logScale = false;
    /** Decimals of the typing editor; below 0 there is no typing. */
    int decimals = -1;
    /** 30, or 46 once there is a caption or a value band. */
    int preferredWidth = 30;
    /** Text of a value; empty uses meterrail::valueText. */
    std::function<juce::String (float)> valueText;
    float gripFont = 11.0f;
    juce::Colour gripColour { ui::theme::accentLight };
    /** Shown and typed values are the plain value times this. */
    float displayScale = 1.0f;
    /** Told of a right click, or a plain single click where typing is not offered, at the screen point. */
    std::function<void (juce::Point<int>)> onClickAt;
    /** True when a drag or a value set starts, false when it ends. */
    std::function<void (bool)> onGesture;

    /** Switches to the captioned fader look. */
    void setCaption (const juce::String& caption, juce::Colour colour, bool valueBandShown);
    /** The fader look with a value band, its text, display scale and typing decimals. */
    void configure (const juce::String& caption, std::function<juce::String (float)> text, float scale, int typingDecimals);
    /** Sets the value (clamped to the rail and the parameter) and the on parameter, each as one gesture. */
    void setValue (float plain);
    /** Opens the typing editor over the rectangle of the parent. */
    void openTypingIn (juce::Component& parent, juce::Rectangle<int> area);
    /** "OFF" while switched off with show-off, else the value's text. */
    juce::String currentText() const;

    /** Where values sit: the rail or the fader's travel. */
    juce::Rectangle<float> railArea() const;
    /** Position 0..1 of a value on the rail. */
    float positionOf (float plain) const;
    /** y of a value, in the rail's coordinates. */
    float yOf (float plain) const;
    /** y of the grip or thumb: the value's, or the bottom while switched off with show-off. */
    float gripY() const;
    bool isShownOff() const;
    bool isFaderMode() const { return faderMode; }
    bool isDragging() const { return dragging; }
    meterrail::GripEditor& typingEditor() { return editor; }
    juce::RangedAudioParameter& valueParameter() { return parameter; }

    /** Fires the pending single click now, as the 300 ms wait would: for tests. */
    void fireClickWait() { timerCallback(); }
    bool isClickWaiting() const { return isTimerRunning(); }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

private:
    void timerCallback() override;
    float plainValue() const;
    float clampToRange (float plain) const;
    void setOn (float plain);
    void endDrag();
    bool typingAllowed() const { return decimals >= 0; }
    juce::Rectangle<int> valueBand() const;
    juce::Colour typingColour() const { return faderMode ? faderColour : gripColour; }

    juce::RangedAudioParameter& parameter;
    juce::RangedAudioParameter* onParameter = nullptr;
    float low, high;
    bool showOff = false;
    bool faderMode = false;
    bool valueShown = false;
    juce::String caption;
    juce::Colour faderColour { ui::theme::accent };
    meterrail::GripEditor editor;
    juce::ParameterAttachment valueAttachment, onAttachment;
    bool dragging = false, pressFromChild = false, rightPress = false, listening = false, overBand = false;
    float grabOffset = 0.0f;
    juce::Point<float> pressAt;
    juce::Point<int> clickScreen, clickLocal;
    int clickCount = 0, waitingFor = 0;
};

/** A small lit box that glows with a live level, shows a value text and an orange dot for a
    latched event; a press clears the latch. Polls every 50 ms. Message thread. */
class GuardLamp : public juce::Component, private mirelka::appkit::SharedTimer
{
public:
    GuardLamp (juce::String name, juce::RangedAudioParameter* onParameter, std::function<float()> level, std::atomic<bool>& latch);
    ~GuardLamp() override;

    std::function<void (juce::Point<int>)> onClick;
    std::function<juce::String()> label;
    std::function<void()> onLabelClick;

    /** Reads the level, latch, on state and label; repaints only on a change worth seeing. */
    void timerCallback() override;
    /** Where a press reaches onLabelClick. */
    juce::Rectangle<float> labelArea() const;
    /** Where the latch dot is drawn. */
    juce::Rectangle<float> dotArea() const;
    float shownLevel() const { return level; }
    bool shownLatch() const { return latched; }
    bool shownOn() const { return on; }
    /** Repaints asked for so far. */
    int repaints = 0;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;

private:
    juce::String name;
    juce::RangedAudioParameter* onParameter;
    std::function<float()> levelOf;
    std::atomic<bool>& latch;
    float level = 0.0f;
    bool latched = false, on = false, first = true;
    juce::String text;
};

/** A block set by one threshold-like value: a rail, a lamp, a scale of markers and optionally a
    second rail and a side component. The gate, the limiter and the bass octave are built from
    it. Message thread. */
class GuardBlock : public BlockFrame
{
public:
    struct Marker
    {
        float value;
        bool major;
    };

    GuardBlock (const juce::String& title, juce::RangedAudioParameter& value, juce::RangedAudioParameter& onParameter,
                float low, float high, bool showOff, std::function<float()> level, std::atomic<bool>& latch);
    ~GuardBlock() override;

    /** Told of a menu request (right click, plain click off the grip) at the screen point. */
    std::function<void (juce::Point<int>)> onMenu;
    std::vector<Marker> markers;
    int labelDecimals = 0;
    bool markerLabels = true;
    bool railLeft = true;
    bool lampShown = true;

    /** Typing with n decimals, values shown rounded (n ≤ 0) or with n decimals. */
    void setNumberDecimals (int n);
    /** A second rail beside the first, without an on parameter; its clicks reach onMenu. */
    GuardRail& addSideRail (juce::RangedAudioParameter& parameter, float low, float high);
    /** A component beside the rail's scale; the block owns it. */
    void setSideComponent (std::unique_ptr<juce::Component> component);

    GuardRail& getRail() { return rail; }
    GuardLamp& getLamp() { return lamp; }
    GuardRail* getSideRail() { return sideRail.get(); }
    juce::Rectangle<int> scaleArea() const { return scale; }
    /** y of a marker value in the block's coordinates. */
    float markerY (float value) const;
    /** The label of a major marker. */
    juce::String markerText (float value) const;

    juce::Rectangle<int> titleArea() const override { return centredTitle; }
    void layoutBody (juce::Rectangle<int> body) override;
    void paintBody (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    juce::String upperTitle;
    GuardRail rail;
    GuardLamp lamp;
    std::unique_ptr<juce::Component> side;
    std::unique_ptr<GuardRail> sideRail;
    juce::Rectangle<int> centredTitle, scale;
};
