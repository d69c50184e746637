#pragma once

#include "face/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** A pill on/off switch with a sliding knob, optionally bound to a switch parameter. Without
    a parameter it toggles on its own. Message thread. */
class ZoneSwitch : public juce::Component, public juce::SettableTooltipClient
{
public:
    ZoneSwitch();
    ~ZoneSwitch() override;

    /** Told of every change of state. */
    std::function<void (bool)> onChange;
    /** The switch's accent. */
    juce::Colour colour { ui::theme::hot };

    /** Follows the parameter from now on (above 0.5 is on), starting with its current value. */
    void attach (juce::RangedAudioParameter& parameter);
    /** Sets the state; with writeParameter also the parameter, as one gesture. */
    void setOn (bool value, bool writeParameter);
    /** Writes the opposite of the parameter's state; the switch follows when the parameter
        answers. Unbound, it simply flips. */
    void toggle();
    bool isOn() const { return on; }

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool on = false;
};

/** A stepped slot selector: a thin track with one tick per slot and a knob on the selected
    one. A press or drag previews the slot under it; the release selects it. Message thread. */
class CabinetSlots : public juce::Component
{
public:
    CabinetSlots();
    ~CabinetSlots() override;

    /** Number of slots. */
    int count = 12;
    /** Where the selection comes from. */
    std::function<int()> currentIndex;
    /** Told of the slot under a press or drag, once per change. */
    std::function<void (int)> onPreview;
    /** Told of the slot the press was released on. */
    std::function<void (int)> onSelect;

    /** Takes the selection from currentIndex, unless a press is under way. */
    void refresh();
    /** The slot under x, previewed when it differs from the pressed one. */
    void pressAt (float x);
    /** The slot under x: the nearest tick, clamped to the slots. */
    int slotAt (float x) const;
    /** Where slot i's tick sits. */
    float tickX (int i) const;

    int getSelected() const { return selected; }
    int getPressed() const { return pressed; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    int selected = -1;
    int pressed = -1;
};
