#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A pill key with a lamp and a caption, optionally split by a divider into a value part on
    its right (a value text and a drop-down arrow). It only reports presses: its owner lights
    it (on) from a parameter. Message thread. */
class LatchKey : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit LatchKey (juce::String caption);
    ~LatchKey() override;

    /** A left press on the main part. */
    std::function<void()> onPress;
    /** A left press on the value part. */
    std::function<void()> onValueClick;
    /** A right press anywhere on the key. */
    std::function<void()> onRightClick;

    /** Drawn upper-cased. */
    juce::String caption;
    /** The value part's text, drawn as it is; empty: no value part. */
    juce::String valueText;
    /** The tooltip over the value part; empty: the key's own. */
    juce::String valueTip;
    /** Lit. */
    bool on = false;
    /** The pointer is over the value part. */
    bool overValue = false;
    /** The room kept for the value text. */
    float valueWidth = 0.0f;

    /** Where the value part begins: the width when there is none. */
    int valueStart() const;
    /** The pointer is over the value part (the last position the key heard of). */
    bool isOverValue() const;

    juce::String getTooltip() override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    /** The pointer's last place over the key, and whether it is over it at all. */
    juce::Point<float> pointer;
    bool pointerInside = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LatchKey)
};
