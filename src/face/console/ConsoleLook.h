#pragma once

#include "face/Theme.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace face
{
/** The look the console takes from its amp: art that outlives the editor, the mark and MIDI
    map texts, and the colours of its legends. */
struct ConsoleLook
{
    /** A pointer line on a knob: inner and outer radius and width, as shares of its size. */
    struct Pointer
    {
        float inner = 0.0f, outer = 0.0f, width = 0.0f;
    };

    const juce::Image* knobDrive = nullptr;
    Pointer drivePointer;
    const juce::Image* knobTone = nullptr;
    Pointer tonePointer;
    const juce::Image* sliderCap = nullptr;
    const juce::Image* faderCap = nullptr;
    std::array<const juce::Image*, 4> lamps {};
    /** The mark as SVG text ("mark.svg"); empty when absent. */
    juce::String mark;
    /** The MIDI map ("midi.txt"); empty when absent. */
    juce::String midiMap;
    juce::Colour handLight;
    juce::Colour words { ::ui::theme::argb::plateText };
    juce::Colour values { ::ui::theme::argb::text };
    juce::Colour state { ::ui::theme::argb::hot };
    juce::Colour edge;
    /** The least alpha of default-coloured readings; never taken below 0.85. */
    float leastAlpha = 0.0f;
    juce::Colour shade;
    float weight = 0.0f;
    juce::Colour emblemLamp;
};
} // namespace face
