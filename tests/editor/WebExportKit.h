#pragma once

// What the web faceplate's tests read back: a document's keys in order, its places as
// rectangles, the PNGs it names, and an export folder in a test's temporary folder.

#include "support/Fixtures.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qmtest::webdoc
{
inline juce::File folderOf (const qmtest::TempDir& dir, const char* name)
{
    return juce::File (juce::String ((dir.path() / name).string()));
}

/** An object's keys in their order; none for a value that is not an object. */
inline std::vector<juce::String> keysOf (const juce::var& object)
{
    std::vector<juce::String> keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.push_back (p.name.toString());
    return keys;
}

/** A place {"x", "y", "w", "h"} as a rectangle. */
inline juce::Rectangle<float> rectOf (const juce::var& v)
{
    return { (float) (double) v["x"], (float) (double) v["y"], (float) (double) v["w"], (float) (double) v["h"] };
}

inline juce::Image pngOf (const juce::File& file)
{
    return juce::ImageFileFormat::loadFrom (file);
}
} // namespace qmtest::webdoc
