#pragma once

#include "amps/ostrel/Skin.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace ostrel
{
/** The pictures an Ostrel-family editor draws with, one record per product, each null when its
    file is missing or does not decode, every one in the framework's ARGB format. */
struct ArtSet
{
    juce::Image dashboard; ///< patched on loading (patchDashboard)
    juce::Image knobDrive, knobTone, socket;
    juce::Image keyFrameLeft, keyFrameCell, keyFrameRight;
    juce::Image lever, leverGlow;
    juce::Image sliderCap, faderCap, faderCapLight;
    juce::Image toggleUp, toggleDown, keyUp, keyDown, turboUp, turboDown;
    juce::Image emblem;               ///< optional
    std::array<juce::Image, 4> lamps; ///< each optional
};

/** The product's art set, loaded on the first call for its name and kept for the process:
    every later call, from any thread, gets the same record without reading a file. One lock
    is held through the load, so a second caller waits for the first. */
const ArtSet& artSetFor (const Skin& skin);

/** One art file of the product through the art loader, in ARGB; null when missing or
    undecodable. */
juce::Image loadArt (const Skin& skin, const juce::String& fileName);

/** loadArt when the file's art path names an existing file; otherwise null without trying
    to read (a folder of that name reads nothing). */
juce::Image loadOptionalArt (const Skin& skin, const juce::String& fileName);

/** The windscreen's still picture ("still.jpg"), read anew on every call; null when missing. */
juce::Image stillPicture (const Skin& skin);

/** The maker's mark ("mark.svg") as text, read anew on every call; empty when missing or a
    folder. */
juce::String markSvg (const Skin& skin);

/** The dashboard with the layout's patch spot painted over by a folded band of the panel just
    above it, blending over the spot's last two pixels; the picture unchanged (the same image)
    when it is null or the layout has no patch. */
juce::Image patchDashboard (const juce::Image& dashboard, const Layout& layout);
} // namespace ostrel
