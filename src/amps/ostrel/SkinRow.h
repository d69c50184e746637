#pragma once

#include "amps/ostrel/Skin.h"

#include <cstdint>
#include <memory>

namespace ostrel
{
/** What sets one skin apart; everything else the three share. The product's lineup is the
    product row's, given when the skin is built. */
struct SkinRow
{
    const char* name;
    const Layout& (*layout)();
    const char* artDirVariable;
    std::unique_ptr<scenery::Scene> (*makeScene) (int channelPairs);
    const char* world; ///< the GPU view's name
    uint32_t ringLight, words, values, state, edge;
    float leastAlpha;
    uint32_t shade;
    float weight;
    bool engravedShadow; ///< names are engraved with a 70 % black shadow
    const char *driveLabel, *inLabel, *outLabel;
    uint32_t emblemLamp, plateColour1, plateColour2;
    float plateFactor1, plateFactor2;
    uint32_t plateLamp;
    bool emblemSprite;
};

/** The rows of TamselAmp (the Titan), OstrelAmp (the Plains) and KelbryAmp (the Ice). */
extern const SkinRow titanRow, marsRow, iceRow;

/** The skin of a row over its product's lineup; its "midi.txt" is read from the art folder now. */
Skin buildSkin (const SkinRow& row, const channels::Lineup& lineup);

/** The text of "midi.txt" in an amp's art folder; empty when it is missing or a folder. */
juce::String readMidiMapText (const char* artFolderName, const char* artDirVariable);
} // namespace ostrel
