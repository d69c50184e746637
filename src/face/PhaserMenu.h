#pragma once

#include "face/PlainValue.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

/** The phaser's settings as popup menu items, the before-or-after-the-cabinet section the
    console editors put in their delay and reverb menus, and their small texts. Items made here
    carry their own action and the result id -1. Message thread. */
namespace phasermenu
{
/** A rate: two decimals below 1, else one, trailing zeros and point dropped, then " Hz"
    ("0.25 Hz", "1.5 Hz", "10 Hz"). */
juce::String numberText (float x);

/** The result ids of the place section's two items. */
inline constexpr int placeBefore = 9001;
inline constexpr int placeAfter = 9002;

/** A slider row on phaser_rate inside a menu: pressing or dragging it leaves the menu open. */
class FreeValue : public juce::PopupMenu::CustomComponent
{
public:
    explicit FreeValue (juce::RangedAudioParameter& rate);

    void getIdealSize (int& width, int& height) override;
    void resized() override;

    juce::Slider& slider() { return rateSlider; }

private:
    juce::Slider rateSlider;
    juce::SliderParameterAttachment attachment;
};

/** One item per choice, text label (i), ticked for the current choice; each sets it. */
template <typename Label>
void addChoices (juce::PopupMenu& menu, juce::AudioParameterChoice& parameter, Label label)
{
    const int current = (int) std::nearbyint (plainValue (parameter));
    for (int i = 0; i < parameter.choices.size(); ++i)
    {
        juce::PopupMenu::Item item (label (i));
        item.setID (-1).setTicked (i == current).setAction ([&parameter, i] { setPlainValue (parameter, (float) i); });
        menu.addItem (std::move (item));
    }
}

/** One item per step (ascending), ticked when within half a percent of the value; a value
    between the steps stands in its place as a disabled, ticked "(custom)" entry. */
template <size_t N>
void addSteps (juce::PopupMenu& menu, juce::RangedAudioParameter& parameter, float const (&steps)[N],
               juce::String (*format) (float))
{
    const float v = plainValue (parameter);
    const auto matches = [v] (float c) { return std::abs (v - c) <= 0.005f * std::max (std::abs (c), 1.0f); };
    bool on = false;
    for (float c : steps)
        on = on || std::abs (v - c) <= 0.005f;
    bool customAdded = on;
    const auto addCustom = [&] {
        juce::PopupMenu::Item custom (format (v) + " (custom)");
        custom.setID (-1).setEnabled (false).setTicked (true);
        menu.addItem (std::move (custom));
        customAdded = true;
    };
    for (float c : steps)
    {
        if (! customAdded && v < c)
            addCustom();
        juce::PopupMenu::Item item (format (c));
        item.setID (-1).setTicked (matches (c)).setAction ([&parameter, c] { setPlainValue (parameter, c); });
        menu.addItem (std::move (item));
    }
    if (! customAdded)
        addCustom();
}

/** Appends RATE, DEPTH, FEEDBACK, STAGES and PLACE; nothing unless the tree has every phaser
    parameter of the right kind. */
void add (juce::PopupMenu& menu, juce::AudioProcessorValueTreeState& tree);

/** A "PLACE" header and the items 9001 (before the cabinet) and 9002 (after it). */
void addPlace (juce::PopupMenu& menu, juce::RangedAudioParameter& place);

/** Sets the place for the results 9001 and 9002 in one gesture and returns true; any other
    result changes nothing and returns false. */
bool applyPlace (int result, juce::RangedAudioParameter& place);
} // namespace phasermenu
