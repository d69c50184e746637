#pragma once

#include "amps/ostrel/Layout.h"
#include "gl/Scene.h"
#include "processor/Lineup.h"
#include "processor/Product.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace ostrel
{
/** The static face of one Ostrel-family amp (Tamsel, Ostrel, Kelbry): everything that makes
    one of the three amps look and play unlike the others. Built once on first use. */
struct Skin : ProductFace
{
    /** Product name; also the name of the amp's art folder. */
    const char* name = nullptr;
    /** The amp's channel lineup. */
    const channels::Lineup* lineup = nullptr;
    /** The dashboard's geometry. */
    const Layout* layout = nullptr;
    /** Environment variable naming a folder that overrides the amp's art. */
    const char* artDirVariable = nullptr;
    /** Colour of the knob rings (ARGB). */
    uint32_t ringLight = 0;
    /** Colours and weights of the console's look, in the look's order. */
    uint32_t words = 0;
    uint32_t values = 0;
    uint32_t state = 0;
    uint32_t edge = 0;
    float leastAlpha = 0.0f;
    uint32_t shade = 0;
    float weight = 0.0f;
    /** Shadow of engraved names; drawn only when its alpha is not zero. */
    uint32_t shadow = 0;
    /** Contents of the art folder's "midi.txt", read once when the skin is built. */
    juce::String midiMap;
    /** Makes a fresh scene for the windscreen on each call; the caller owns it. */
    std::function<std::unique_ptr<scenery::Scene>()> sceneFactory;
    /** The three view names: the GPU world, the CPU fallback, the still picture. */
    juce::StringArray views;
    /** Written under the drive knob. */
    const char* driveLabel = nullptr;
    /** The dashboard draws its emblem plate. */
    bool plateShown = false;
    /** Written at the input and output faders. */
    const char* inLabel = nullptr;
    const char* outLabel = nullptr;
    /** The header also shows the channel's own name. */
    bool nameOnHeader = false;
    /** Default monitor view. */
    int firstScreen = 0;
    /** The dashboard draws the screw plate instead of the emblem. */
    bool screwPlate = false;
    /** Lamp colour of the emblem. */
    uint32_t emblemLamp = 0;
    /** Two colours and two weights of the plate. */
    uint32_t plateColour1 = 0;
    uint32_t plateColour2 = 0;
    float plateFactor1 = 0.0f;
    float plateFactor2 = 0.0f;
    /** Lamp colour of the screw plate. */
    uint32_t plateLamp = 0;
    /** The emblem art is drawn when present. */
    bool emblemSprite = false;
};
} // namespace ostrel
