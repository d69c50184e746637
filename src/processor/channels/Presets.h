#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <utility>

class AmpProcessor;

namespace channels
{
class Channels;

/** A console amp's presets: one file per preset in the product's presets folder (extension
    "." + the product's name in lower case), and per channel the name of the preset it last
    loaded or saved with the sound it had then, so the face can say when the sound moved away.
    It keeps nothing itself: the names live in the channel state, the presets in files.
    Message thread. */
class Presets
{
public:
    Presets (AmpProcessor& processor, Channels& channels);

    /** What a save, rename or removal did: ok, or why not in the user's words. */
    struct Result
    {
        bool ok = false;
        juce::String message;
    };

    /** The current channel's preset name; empty for none. */
    juce::String current() const;
    /** The name is not empty and its file exists. */
    bool exists (const juce::String& name) const;
    /** The presets' names in natural order ("9 x" before "10 x"). */
    juce::StringArray list() const;
    /** A preset is named and the sound is no longer the one it was named with. */
    bool changed() const;
    /** Names the current channel's preset (empty forgets it) with the current sound, as one
        change; nothing for a channel without a state. */
    void remember (const juce::String& name);
    /** The sound only, as one line of XML: the input trim, the smoothing, the device and the
        channel memory left out, so moving them is not a change of the preset. */
    juce::String soundText() const;
    /** Writes the current sound as the named preset, replacing an older file of that name
        only once the new one is whole. A refused name or a failed write changes nothing. */
    Result save (const juce::String& name);
    /** Applies the named preset as one undo step "Load <name>", keeping the input trim and the
        smoothing; false, with nothing changed and nothing remembered, when the file is not a
        preset of this kind of amp or the sound is being changed by another store. */
    bool load (const juce::String& name);
    /** Gives the current preset's file a new name, within the folder. */
    Result rename (const juce::String& newName);
    /** Deletes the current preset's file and forgets its name; false when there is none. */
    bool remove();
    /** The product's defaults for the current device (input trim kept), the channel memory
        dropped, as one undo step "Init". */
    void init();
    /** The first PARAM child whose id is id gets the value; nothing when none matches. */
    static void setParameter (juce::ValueTree& tree, const juce::String& id, float value);
    /** The product's name and the presets' extension. */
    std::pair<juce::String, juce::String> location() const;
    /** The file of a preset name inside the folder; an empty File for a name that is refused. */
    juce::File fileOf (const juce::String& name) const;

private:
    /** Stores the tree into the active register as one step, unless a store is running. */
    bool storeAsStep (const juce::ValueTree& tree, const juce::String& label);
    void markSaved();

    AmpProcessor& processor;
    Channels& channels;
};
} // namespace channels
