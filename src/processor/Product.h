#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class AmpProcessor;
class ProductEngine;
struct ChannelDefaults;

/** A product's drawn face as the product catalogue records it; opaque here. The catalogue
    derives its face records from it. */
struct ProductFace
{
protected:
    ProductFace() = default;
    ~ProductFace() = default;
};

/** The kinds of amp, 0 guitar and 1 bass. Scoped, so that the names stay free for the
    editors' own (the bass block menus' namespace). */
struct ProductKind
{
    enum : int
    {
        guitar = 0,
        bass = 1
    };
};

/** The static record of one amp. Never copied or freed: everything that refers to a
    product holds a constant reference or pointer to it. */
struct Product
{
    /** The plug-in's name, and the key of the product's settings and user folder. */
    const char* name = nullptr;
    /** Makes the editor the host asks for; the caller owns it. */
    juce::AudioProcessorEditor* (*makeEditor) (AmpProcessor&) = nullptr;
    /** Runs first in the processor's constructor; may be absent. */
    void (*earlyInit) (const Product&) = nullptr;
    /** Appends the product's own parameters after the common layout; may be absent. */
    void (*addParameters) (const Product&, juce::AudioProcessorValueTreeState::ParameterLayout&) = nullptr;
    /** Builds the product engine at the end of construction; absent for the flagship. */
    std::unique_ptr<ProductEngine> (*makeEngine) (AmpProcessor&) = nullptr;
    /** The catalogue's face record of the product (the Ostrel family's skins), else null. */
    const ProductFace* face = nullptr;
    /** Legacy state property turned into input offsets on restore, or null. */
    const char* inputOffsetKey = nullptr;
    /** Changes the defaults of the parameter layout; may be absent. */
    void (*fillChannelDefaults) (const Product&, ChannelDefaults&) = nullptr;
    /** 1 for the drawn-console amps. */
    int console = 0;
    /** A ProductKind. */
    int kind = ProductKind::guitar;
    bool hasComp = false;
    bool hasDrive = false;
    bool hasPhaser = false;
    /** Keeps the amp blend's cutoff at 20 kHz. */
    bool fixedBlendCutoff = false;
    /** Lowest frequency of the tuner's pitch search. */
    double tunerFloorHz = 40.0;
    /** Default of the per-product setting "view_lit_by_guitar". */
    bool viewLitByGuitar = false;
    /** Description text of the default drawn cabinet; its presence is what "has a
        default-cabinet hook" means. */
    juce::String (*defaultDrawnCabinet)() = nullptr;
};
