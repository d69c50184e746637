#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

/** The consoles' art, drawn by the build from the same layout tables the editors read, in
    stage units at twice their size. Every byte follows from the sources: a second run writes
    the same files. */
namespace factoryart
{
/** Pixels per stage unit of every drawn picture. */
inline constexpr float artScale = 2.0f;

/** One file of an art set: a picture its painter draws in stage units on a width × height
    stage (the context is already scaled), a text its maker writes, or bytes their maker
    makes (a mesh). With a bytes maker the file is those bytes; otherwise the name's extension
    picks the form: ".webp" (lossy, at the quality), ".jpg" (at the quality), anything else
    is text. */
struct ArtFile
{
    juce::String name;
    int width = 0;
    int height = 0;
    std::function<void (juce::Graphics&)> paint;
    std::function<juce::String()> text;
    float quality = 90.0f;
    std::function<juce::MemoryBlock()> bytes {};
    /** The WebP encoder's effort: 6 finds the smallest file, a lower one is many times faster
        on a large picture for a file a little larger. */
    int method = 6;
};

/** The files of one art folder, "Faces/<folder>/" in the factory data folder. */
struct ArtSet
{
    juce::String folder;
    std::vector<ArtFile> files;
};

/** An amp's "midi.txt": the command text of the consoles' MIDI mapping, the turbo only for a
    lineup of turbo pairs. */
ArtFile midiCommands (bool turboPairs);

/** The sets the factory data installs: each console editor adds its own here. */
const std::vector<ArtSet>& productSets();

/** The sets only the build's test factory folder holds, never installed: the sample console. */
const std::vector<ArtSet>& testSets();

/** The picture a file's painter draws, at artScale; a null image for a text file. */
juce::Image paintedImage (const ArtFile& file);

/** The bytes of the file; empty when it could not be encoded. */
juce::MemoryBlock bytesOf (const ArtFile& file);

/** Writes the sets into the factory folder (files whose bytes are already there are left
    alone), reads every file back through the art loader (bytes files byte for byte), and lists them in the folder's
    file list after its other lines. False, with the reason, at the first failure. */
bool writeSets (const juce::File& factoryFolder, const std::vector<ArtSet>& sets, juce::String& error);
} // namespace factoryart
