#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace face
{
/** The tone layout of a console channel: where its tone knobs, filter keys and selector keys
    sit on the 1672 x 941 stage, with their names. The console computes one per channel and
    hands copies to its parts and to the picture, which draws names, titles and the plate from
    it. `face::Console` nests it as `Console::ToneModel`. A value type: copy freely. */
struct ToneModel
{
    struct Knob
    {
        juce::Rectangle<float> knob;
        juce::Rectangle<float> label; ///< the name box
        juce::String name;
        int index = 0; ///< 0..5
        juce::String parameterId;
        /** 40 values in 0..1: the control's response shape; empty when the device gives none. */
        std::vector<float> curve;
    };

    struct Key
    {
        juce::Rectangle<float> key;
        juce::Rectangle<float> nameBox;
        juce::String name;
        bool shown = true;
        bool nameOnKey = false; ///< the name is written on the key
    };

    /** A name written once over a run of one selector's keys. */
    struct Title
    {
        juce::Rectangle<float> box;
        juce::String text;
    };

    std::vector<Knob> knobRows; ///< at most six, in knob order
    float knobScale = 1.0f;
    float namePx = 16.0f;
    std::vector<Key> keyRows; ///< the filter keys first when shown, then the selector keys
    std::vector<Title> titles;
    int firstSelector = 2;        ///< index in keyRows of the first selector key
    juce::Rectangle<float> plate; ///< behind the selector keys; empty = none
    float selectorScale = 1.0f;

    /** Numbers compare exactly, so a NaN anywhere makes a model unequal even to itself; texts
        compare by content. The console and the picture skip a model equal to the one they hold. */
    bool operator== (const ToneModel& other) const noexcept;
    bool operator!= (const ToneModel& other) const noexcept { return ! (*this == other); }
};
} // namespace face
