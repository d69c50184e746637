#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace vintry
{
/** The art folder's name and its override variable: the pictures are looked up in the folder
    the variable names first, then in the factory data's "Faces/VintryAmp". */
inline constexpr const char* artFolderName = "VintryAmp";
inline constexpr const char* artDirVariable = "VINTRY_ART_DIR";

/** The Vintry amp's pictures, each in the framework's ARGB format and null when its file is
    missing or does not decode. */
struct CockpitArt
{
    juce::Image cockpit;
    juce::Image knobDrive, knobTone, socket;
    juce::Image throttleGrip;
    juce::Image guardClosed, guardOpen, guardOn;
    juce::Image faderCap;
    std::array<juce::Image, 4> lamps;

    /** One picture's file and where it goes. */
    struct File
    {
        const char* name;
        juce::Image CockpitArt::*picture;
        int lamp = -1; ///< 0 … 3 for a lamp (picture unused), else -1
    };
    /** The thirteen files in the order they are read. */
    static const std::array<File, 13>& files();
    /** The picture a file goes to. */
    const juce::Image& pictureOf (const File& file) const;
    juce::Image& pictureOf (const File& file);

    /** Reads every file now, in files() order, with loadArt: a set of its own, by value. */
    static CockpitArt load();
};

/** The process's one set, read on the first call (from any thread: one caller reads, the
    others wait for it) and kept until the program ends; a changed art folder shows in a new
    process. */
const CockpitArt& cockpitArt();

/** One art file through the art loader in ARGB; null when missing or undecodable. */
juce::Image loadArt (const juce::String& fileName);
/** The same without the conversion to ARGB. */
juce::Image loadArtAsIs (const juce::String& fileName);

/** The still sky of a channel (clamped to 0 … 3: CLEAN, EDGE, CRUNCH, HI-GAIN), read anew on
    every call and unconverted; null when missing. */
juce::Image stillSkyPicture (int channel);
} // namespace vintry
