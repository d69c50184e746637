#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The rotary control of the block panels: a caption on top, then a dial with its value arc,
    optional step ticks and the value inside, or a vertical fader; under it an optional field
    that shows the value and takes a typed one. The owner binds it to a parameter with a slider
    attachment; the knob draws, snaps and parses. Message thread. */
class Knob : public juce::Slider
{
public:
    Knob (juce::String caption, juce::Colour colour, int steps);
    ~Knob() override;

    /** Shows the value and takes typed values; editable on a single click. */
    class ValueField : public juce::Label
    {
    public:
        explicit ValueField (Knob& owner);
        void paint (juce::Graphics& g) override;
        void paintOverChildren (juce::Graphics& g) override;

    protected:
        void editorShown (juce::TextEditor* editor) override;

    private:
        Knob& knob;
    };

    /** Draw the value inside the dial even while the value field shows it. */
    bool valueInDial = true;
    /** Takes this much from the 16 px band the value field keeps when the dial is sized. */
    int valueBandTrim = 0;
    /** Typed text to value; by default the text's digits, signs and point read as a number. */
    std::function<double (const juce::String&)> parseText;
    /** Snap values to the step grid. */
    bool stepped = false;
    /** Value arc in the meter gradient instead of the knob's colour. */
    bool meterArc = false;
    /** Value to text; by default one decimal. */
    std::function<juce::String (double)> formatValue;
    /** Caption font height, letter spacing and band height. */
    float captionFont = 8.0f;
    float captionTracking = 0.15f;
    int captionHeight = 11;
    /** The dial's sweep, radians clockwise from 12 o'clock. */
    float startAngle = 1.25f * juce::MathConstants<float>::pi;
    float endAngle = 2.75f * juce::MathConstants<float>::pi;
    juce::String caption;
    /** Value arc, pointer, fader and tick colour. */
    juce::Colour colour;
    /** Number of positions; ticks and snapping when above 1. */
    int steps;
    /** Draw as a vertical fader instead of a dial. */
    bool faderLook = false;
    /** The parameter the knob is bound to: a right press asks the host for its menu of it. */
    juce::AudioProcessorParameter* hostParameter = nullptr;

    /** Shows or hides the value field, laying the knob out again. */
    void setValueShown (bool shown);
    bool isValueShown() const { return valueShown; }
    /** The caption, also the tooltip. */
    void setCaption (const juce::String& text);
    ValueField& getValueField() { return field; }

    /** The drag distance for the full range in the fader look: the fader's travel. */
    int faderDragDistance() const;

    /** A right press opens the host's menu for the parameter, where the host offers one (a
        block that takes its controls' right presses opens its own menu instead); it never
        moves the value. */
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    /** A stepped knob moves one step a wheel notch (the framework's small wheel steps would
        snap back to where it was); any other the framework's way. */
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    double snapValue (double attemptedValue, juce::Slider::DragMode dragMode) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    /** Height left for the dial or fader under the caption and above the value field. */
    int bodyHeight() const;
    void paintDial (juce::Graphics& g, int top, int height);
    void typed();

    bool valueShown = false;
    /** Wheel movement not yet worth a step of a stepped knob. */
    float wheelRest = 0.0f;
    ValueField field { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
