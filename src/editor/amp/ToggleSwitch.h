#pragma once

#include "face/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A switch of two or more positions showing the names of its first and last position on
    either side and a caption: a pill with a sliding white knob (the default), or a 40 × 20
    track with a round dark knob (sliding). A press beside the knob moves it one position that
    way, a short sideways drag one position in the drag's direction. It owns no parameter: the
    owner sets the position and listens to onChange. Message thread. */
class ToggleSwitch : public juce::Component, public juce::SettableTooltipClient
{
public:
    ToggleSwitch();
    ~ToggleSwitch() override;

    /** The pill's rim, tint and lit end names (pill style). */
    juce::Colour colour { ui::theme::hot };
    /** Pill style: the caption stands left of the switch instead of above it. */
    bool captionBeside = false;
    /** The sliding style. */
    bool sliding = false;
    /** Sliding style: the room kept left of the track; −1 means leftWidth(). */
    float captionWidth = -1.0f;
    /** Told the new position after a press or drag. */
    std::function<void (int)> onChange;
    /** When set, takes right presses, which then never move the switch. */
    std::function<void()> onRightClick;
    juce::String caption;
    /** The position names; their number is the number of positions. */
    juce::StringArray labels;
    /** 0 … max(n − 1, 0). */
    int position = 0;
    /** The current press already stepped by dragging. */
    bool dragged = false;
    /** The current press went to onRightClick. */
    bool rightClicked = false;

    /** Takes all three without calling back; the position is clamped. */
    void setContent (const juce::String& caption, const juce::StringArray& labels, int k);
    /** Moves to k (clamped); with notify, onChange hears of a change. */
    void setPosition (int k, bool notify);

    /** "off" and "0", whatever their case and blanks round them, are shown as "0". */
    static bool isOffLabel (const juce::String& label);
    /** The caption as the sliding style shows it: a two-word caption of six characters or
        more as the first word's initial, "-" and the second word ("Mid Boost": "M-Boost"). */
    juce::String shownCaption() const;
    /** Sliding style: the room the caption and the first name take left of the track. */
    float leftWidth() const;
    /** Sliding style: the room the last name takes right of the track. */
    float rightWidth() const;
    /** Pill style: the width of shown name i; 0 outside the positions. */
    float labelWidth (int i) const;
    /** Pill style: the caption's width in its font. */
    float captionTextWidth() const;
    /** Pill style: the strip that holds the names and the pill. */
    juce::Rectangle<float> switchArea() const;
    /** Sliding style: the knob's centre x. */
    float knobCentre() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    juce::String shownLabel (int i) const;
    /** The pill: its left edge (px) and height (ph) in the switch area. */
    struct Pill
    {
        juce::Rectangle<float> area;
        float px, ph;
    };
    Pill pill() const;
    float pillKnobCentre (const Pill& p) const;
    void paintSliding (juce::Graphics& g);
    void paintPill (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleSwitch)
};
