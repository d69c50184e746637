#pragma once

#include "amps/halvor/gl/HalvorGl.h"

#include <juce_graphics/juce_graphics.h>

// Where the Corvane amp finds its pictures and data files: the art folder of "CorvaneAmp" in the
// factory data, overridden file by file by the folder HALVOR_ART_DIR names; the sky's craft
// files in a "craft" folder of their own.
namespace halvor
{
inline constexpr const char* artFolderName = "CorvaneAmp";
inline constexpr const char* artDirVariable = "HALVOR_ART_DIR";

/** An art file's picture in ARGB; null when missing or undecodable. */
juce::Image artImage (const juce::String& fileName);
/** Whether "dashboard.webp" is found as a file: the Corvane editor opens only then. */
bool dashboardExists();
/** The whole of "midi.txt"; empty when missing or a folder. */
juce::String midiText();

/** The editor's shared control pictures, each null when its file is missing. */
struct EditorArt
{
    juce::Image knobDrive, knobTone, faderCap;
    juce::Image none; ///< never loaded: the look's slots that have no art point here
};

/** The one instance, loaded on the first call from any thread and kept for the process. */
const EditorArt& editorArt();

/** HALVOR_ART_DIR/"craft" when the variable is set and that folder exists; otherwise the
    factory art folder's "craft", unchecked. */
juce::File craftFolder();

/** The art the amp ships, as the sky scene reads it: layer pictures by the light-picture rule
    through the art lookup, craft bytes and texts from the craft folder; no give-up. */
HalvorGl::Art shippedArt();

/** The picture reader of shippedArt: false, with out 0 × 0, for a missing, empty, oversized
    (beyond art::imageFits) or undecodable file. Reads through a buffer of the calling thread. */
bool readLayerPicture (const std::string& baseName, int light, HalvorGl::Picture& out);

/** A craft file's bytes or text; empty when missing, a folder, or a name that would leave the
    craft folder. */
std::vector<std::uint8_t> readCraftBytes (const std::string& name);
std::string readCraftText (const std::string& name);
} // namespace halvor
