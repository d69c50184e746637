#pragma once

#include "processor/ConstantTables.h"
#include "processor/ParameterLayout.h"
#include "processor/Product.h"
#include "products/Products.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qmtest
{
/** The bass blocks' families and the bass filters, which no shipped layout declares: without
    them every bass stage is skipped. The amounts default to 0, so the blocks start silent. */
inline void addBassFamilies (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    const auto number = [&layout] (const char* id, float low, float high, float initial) {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                                 juce::NormalisableRange<float> (low, high), initial));
    };
    const auto choice = [&layout] (const char* id, juce::StringArray names, int initial) {
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, id, names, initial));
    };
    const auto toggle = [&layout] (const char* id, bool initial) {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, id, initial));
    };
    number ("octave", 0.0f, 1.0f, 0.0f);
    number ("octave_tone_hz", 50.0f, 500.0f, 120.0f);
    number ("filter", 0.0f, 1.0f, 0.0f);
    number ("filter_release_ms", 5.0f, 2000.0f, 120.0f);
    choice ("filter_range", { "Low", "Mid", "High" }, 1);
    choice ("filter_mode", { "LP", "BP" }, 0);
    choice ("filter_direction", { "Up", "Down" }, 0);
    number ("filter_resonance", 0.5f, 12.0f, 4.0f);
    toggle ("filter_keep_lows", true);
    number ("filter_keep_hz", 80.0f, 300.0f, 150.0f);
    number ("chorus", 0.0f, 1.0f, 0.0f);
    number ("chorus_rate_hz", 0.05f, 10.0f, 0.8f);
    number ("chorus_crossover_hz", 100.0f, 1000.0f, 400.0f);
    choice ("bass_hpf", { "5 Str", "4 Str" }, 1);
    toggle ("bass_hpf_on", true);
    number ("bass_hpf_hz_5", 18.0f, 28.0f, 20.0f);
    number ("bass_hpf_hz_4", 28.0f, 40.0f, 30.0f);
    choice ("bass_lpf", { "Fingers", "Slap" }, 0);
    toggle ("bass_lpf_on", false);
    number ("bass_lpf_hz_fingers", 3500.0f, 6000.0f, 4500.0f);
    number ("bass_lpf_hz_slap", 8000.0f, 12000.0f, 9500.0f);
}

/** The bass families on an amp of no other layout: the cabinet starts at its full share; the
    compressor starts off. */
inline void addBassParameters (const Product&, juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    addBassFamilies (layout);
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "cab_mix", 1 }, "cab_mix",
                                                             juce::NormalisableRange<float> (0.0f, 100.0f), 100.0f));
    // The compressor a bass amp may carry, off, so the renders made without it stay as they were.
    params::addCompressorControls (layout, choices::compCharacter.indexOf ("Opto"), 1.0f, false);
}

/** What the bass panels bind beyond the families, each at the value the amp plays without it:
    every bass block on and present; the blend crossover at the amp blend's own 150 Hz (read only
    beside a blend share, which this amp lacks) within the range the processor clamps it to; no
    direct signal mixed past the cabinet. */
inline void addBassPanelBindings (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    for (const char* id : { "octave_on", "filter_on", "chorus_on", "octave_present", "filter_present", "chorus_present",
                            "delay_present", "reverb_present" })
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, id, true));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "amp_blend_hz", 1 }, "amp_blend_hz",
                                                             juce::NormalisableRange<float> (20.0f, 2000.0f, 1.0f, 0.3f), 150.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "di_mix", 1 }, "di_mix",
                                                             juce::NormalisableRange<float> (0.0f, 100.0f), 0.0f));
}

/** The bare bass amp with what its panels bind. */
inline void addBassPanelParameters (const Product& product, juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    addBassParameters (product, layout);
    addBassPanelBindings (layout);
}

/** A bass amp: no product of the line-up is one yet, but the processor must serve it. */
inline const Product& bassProduct()
{
    static const Product p = [] {
        Product b;
        b.name = "TestBass";
        b.kind = ProductKind::bass;
        b.addParameters = addBassPanelParameters;
        return b;
    }();
    return p;
}

/** The same amp with the bass families only, none of what its panels bind. */
inline const Product& bareBassProduct()
{
    static const Product p = [] {
        Product b = bassProduct();
        b.name = "TestBassBare";
        b.addParameters = addBassParameters;
        return b;
    }();
    return p;
}
/** The flagship without a default drawn cabinet, so that no job is queued at construction and
    it plays its factory rows. */
inline const Product& plainGuitar()
{
    static const Product p = [] {
        Product b = products::varnel();
        b.name = "PlainVarnel";
        b.defaultDrawnCabinet = nullptr;
        return b;
    }();
    return p;
}
} // namespace qmtest
