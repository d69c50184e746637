/*
 * Writes small one-coloured pictures into a temporary folder and points the art variables of the
 * dashboard products at them for as long as a TestArt lives. A test builds the TestArt first, then
 * the component under test, and can compare drawn pixels with the colours named here. A second
 * folder lacks the emblem and the lever pictures, for drawing without them. The variables belong
 * to the whole process, so two such objects should not be alive at once.
 */
#pragma once

// A test art folder for the family's dashboard: every picture a solid colour of its own, so a
// pixel tells which picture was drawn where. All three products read it through their
// override variables; the factory folder behind it is empty.

#include "appkit/Folders.h"
#include "face/SpriteWriter.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace dashtest
{
inline const juce::Colour panel { 0xff505560 };
inline const juce::Colour toggleUp { 0xffd03030 }, toggleDown { 0xff30d030 };
inline const juce::Colour keyUp { 0xff3050e0 }, keyDown { 0xffe0e030 };
inline const juce::Colour turboUp { 0xff30e0e0 }, turboDown { 0xffe030e0 };
// The three pieces of the key frame are painted in the socket's colour too, so a pixel of that
// colour does not tell these four pictures apart.
inline const juce::Colour emblem { 0xff806040 }, socket { 0xff205020 }, lever { 0xffc0c0c0 };

struct Picture
{
    const char* name;
    int w, h;
    juce::Colour colour;
};

inline void writeArt (const juce::File& folder, bool withEmblem, bool withLever)
{
    folder.createDirectory();
    const Picture pictures[] = {
        { "dashboard.webp", 418, 235, panel },
        { "toggle-up.webp", 40, 60, toggleUp },
        { "toggle-down.webp", 40, 60, toggleDown },
        { "key-up.webp", 80, 80, keyUp },
        { "key-down.webp", 80, 80, keyDown },
        { "turbo-up.webp", 124, 124, turboUp },
        { "turbo-down.webp", 124, 124, turboDown },
        { "emblem.webp", 400, 160, emblem },
        { "socket.webp", 160, 160, socket },
        { "lever.webp", 88, 240, lever },
        { "lever-glow.webp", 140, 292, juce::Colours::white },
        { "key-frame-left.webp", 32, 112, socket },
        { "key-frame-cell.webp", 110, 112, socket },
        { "key-frame-right.webp", 32, 112, socket },
    };
    for (const auto& p : pictures)
    {
        // The prefix "lever" leaves out the glow together with the handle, so no glow is left
        // without its lever.
        if ((! withEmblem && juce::String (p.name) == "emblem.webp")
            || (! withLever && juce::String (p.name).startsWith ("lever")))
            continue;
        // The image is created without being cleared, so the fill on the next line has to cover
        // every pixel.
        juce::Image image (juce::Image::ARGB, p.w, p.h, false);
        image.clear (image.getBounds(), p.colour);
        const auto bytes = face::encodeWebp (image, 100.0f);
        folder.getChildFile (p.name).replaceWithData (bytes.getData(), bytes.getSize());
    }
}

/** The test art behind all three products, for the test's lifetime. */
struct TestArt
{
    // Members are built from top to bottom: the folder, its path, then the variables that need the
    // path. They go in reverse, so the folder outlasts the variables that name it.
    qmtest::TempDir dir;
    juce::File root { juce::String (dir.path().string()) };
    qmtest::ScopedEnv factory { mirelka::appkit::factoryFolderVariable, root.getChildFile ("factory").getFullPathName().toStdString() };
    qmtest::ScopedEnv tamsel { "TAMSEL_ART_DIR", root.getChildFile ("art").getFullPathName().toStdString() };
    qmtest::ScopedEnv ostrel { "OSTREL_ART_DIR", root.getChildFile ("art").getFullPathName().toStdString() };
    qmtest::ScopedEnv kelbry { "KELBRY_ART_DIR", root.getChildFile ("art").getFullPathName().toStdString() };
    qmtest::ScopedEnv bare { "QM_TEST_BARE_ART_DIR", root.getChildFile ("bare").getFullPathName().toStdString() };

    TestArt()
    {
        // Created but left empty, so that no picture can come from there in place of one missing
        // from the art folders.
        root.getChildFile ("factory").createDirectory();
        writeArt (root.getChildFile ("art"), true, true);
        writeArt (root.getChildFile ("bare"), false, false);
    }
};
} // namespace dashtest
