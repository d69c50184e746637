#pragma once

#include <juce_data_structures/juce_data_structures.h>

class AmpProcessor;
struct Product;

/** The flagship's presets: ".varnelamp" files in the product's presets folder holding the
    parameter tree as XML text, stamped with the product and chain, with the user impulse
    responses it chooses embedded. Message thread. */
namespace presets
{
/** The presets' file extension. */
inline constexpr const char* extension = ".varnelamp";
/** Largest preset file read, in bytes: a state with a few embedded responses. */
inline constexpr juce::int64 maxBytes = 64 * 1024 * 1024;

/** What a save or load did: ok, or the reason it refused, in words for the user. */
struct Result
{
    bool ok = false;      ///< the preset was written or loaded
    juce::String message; ///< why not, when not ok
};

/** Why a name typed by the user cannot name a preset file (a path, "..", a drive, nothing
    left after trimming, a character no file name may hold); empty when it can. */
juce::String whyNotAName (const juce::String& name);

/** The product's preset file of a name (trimmed) in its presets folder; an empty File when
    the name is refused. */
juce::File fileFor (const Product& product, const juce::String& name);

/** The preset tree in a file's bytes; invalid, with the reason, for anything but a parameter
    tree as XML text in UTF-8. */
juce::ValueTree parse (const void* data, size_t size, juce::String& whyNot);

/** Saves the current sound under a name: the file is written whole beside its place and then
    moved over any older preset of that name, so a failed write leaves the old one. */
Result save (AmpProcessor& processor, const juce::String& name);

/** Loads a preset by name as one undo step "Load <name>" of the active register. */
Result load (AmpProcessor& processor, const juce::String& name);

/** Loads a parsed preset tree (as load does after reading the file). */
Result loadTree (AmpProcessor& processor, juce::ValueTree tree, const juce::String& name);
} // namespace presets
