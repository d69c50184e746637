#pragma once

#include "editor/menus/BassMenus.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** What the amp's EQ section takes of the block menus: its bass filter switches' menus and
    the plain values its controls show. Message thread. */
namespace eqmenus
{
/** The bass high-pass switch's menu: "ON" of bass_hpf_on, a separator, the high-pass
    frequencies, then RESET of the high-pass values. */
bass::Menu bassHpfMenu (juce::AudioProcessorValueTreeState& tree);
/** The bass low-pass switch's menu, likewise with bass_lpf_on and the low-pass frequencies. */
bass::Menu bassLpfMenu (juce::AudioProcessorValueTreeState& tree);
} // namespace eqmenus

/** A parameter's value in its own units (normalised value clamped, converted and snapped); 0
    when the tree has no parameter of that id. */
float eqParameterValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id);
