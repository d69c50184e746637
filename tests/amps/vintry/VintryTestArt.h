#pragma once

// Art folders of the Vintry tests: a temporary folder named by the art override variable, an
// empty factory folder behind it so nothing else is found, and small pictures to put in it.

#include "amps/vintry/CockpitArt.h"
#include "appkit/Folders.h"
#include "face/SpriteWriter.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

namespace vintrytest
{
inline juce::Image solid (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, false);
    image.clear (image.getBounds(), colour);
    return image;
}

inline void writeBytes (const juce::File& file, const void* data, size_t size)
{
    ASSERT_TRUE (file.replaceWithData (data, size)) << file.getFullPathName();
}

inline void writeWebp (const juce::File& file, const juce::Image& image)
{
    const auto bytes = face::encodeWebp (image, 90.0f);
    writeBytes (file, bytes.getData(), bytes.getSize());
}

struct ArtFolder
{
    qmtest::TempDir dir;
    juce::File art { juce::String ((dir.path() / "art").string()) };
    juce::File factory { juce::String ((dir.path() / "factory").string()) };
    qmtest::ScopedEnv factoryEnv { mirelka::appkit::factoryFolderVariable, factory.getFullPathName().toStdString() };
    qmtest::ScopedEnv artEnv { vintry::artDirVariable, art.getFullPathName().toStdString() };

    ArtFolder()
    {
        art.createDirectory();
        factory.createDirectory();
    }

    /** The set's pictures, each as wide as 8 + its place in the load order, but the one left out. */
    void writeParts (const char* leftOut = nullptr)
    {
        const auto& files = vintry::CockpitArt::files();
        for (int i = 0; i < (int) files.size(); ++i)
            if (leftOut == nullptr || juce::String (leftOut) != files[(size_t) i].name)
                writeWebp (art.getChildFile (files[(size_t) i].name), solid (8 + i, 6, juce::Colour ((juce::uint8) (15 * i), 90, 30)));
    }
};
} // namespace vintrytest
