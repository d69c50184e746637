// The Corvane art lookup and the shipped-art readers: the override folder taken file by file,
// the craft folder whole or not at all, the light-picture rule, and bad files refused with an
// empty result, never decoded beyond the picture limits.

#include "amps/halvor/CorvaneArt.h"

#include "CorvaneArtFiles.h"

#include "amps/halvor/sky/Cockpit.h"
#include "appkit/Folders.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
/** An installed art folder in a factory folder of its own and an override folder, named by the
    two variables for the test's life. */
struct Folders
{
    qmtest::TempDir dir;
    juce::File root { juce::String (dir.path().string()) };
    juce::File factory = root.getChildFile ("factory");
    juce::File installed = factory.getChildFile ("Faces").getChildFile ("CorvaneAmp");
    juce::File over = root.getChildFile ("override");
    qmtest::ScopedEnv factoryEnv { mirelka::appkit::factoryFolderVariable, factory.getFullPathName().toStdString() };
    qmtest::ScopedEnv artEnv { halvor::artDirVariable, over.getFullPathName().toStdString() };

    Folders()
    {
        installed.createDirectory();
        over.createDirectory();
    }
};

// A lossless picture w × h of one straight colour, so the reader's bytes can be compared exactly.
void writePicture (const juce::File& file, int w, int h, juce::uint32 rgba)
{
    corvanetest::writeLossless (file, corvanetest::pattern (w, h, [rgba] (int, int) { return rgba; }));
}

using corvanetest::claimedHeader;

TEST (CorvaneArtLookup, LightFileNamesFollowTheRule)
{
    const struct
    {
        const char* base;
        int light;
        const char* file;
    } cases[] = {
        { "dashboard", 0, "dashboard.webp" },
        { "dashboard", 1, "dashboard_dirty.webp" },
        { "dashboard", 2, "dashboard_flash.webp" },
        { "dashboard", -1, "dashboard.webp" },
        { "wheel", 0, "wheel_clean.webp" },
        { "needle_compass", 1, "needle_compass_dirty.webp" },
        { "drum_sharp", 5, "drum_sharp_flash.webp" },
        { "glass", -3, "glass_clean.webp" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (halvor::lightFileName (c.base, c.light), c.file) << c.base << " " << c.light;
}

TEST (CorvaneArtLookup, TheOverrideFolderIsTakenFileByFile)
{
    Folders f;
    writePicture (f.installed.getChildFile ("dashboard.webp"), 10, 6, 0xff0000ff);
    writePicture (f.installed.getChildFile ("dashboard_dirty.webp"), 12, 6, 0x00ff00ff);
    writePicture (f.installed.getChildFile ("wheel_clean.webp"), 14, 6, 0x0000ffff);
    writePicture (f.installed.getChildFile ("needle_compass_flash.webp"), 16, 6, 0x80402080);
    writePicture (f.installed.getChildFile ("knob-tone.webp"), 18, 6, 0xffffffff);
    writePicture (f.over.getChildFile ("dashboard.webp"), 20, 6, 0x102030ff);

    const auto shipped = halvor::shippedArt();
    ASSERT_TRUE (shipped.loadPicture && shipped.readBytes && shipped.readText);
    EXPECT_FALSE (shipped.giveUp);
    const struct
    {
        const char* base;
        int light;
        int width; ///< 0: none found
        juce::uint32 rgba;
    } cases[] = {
        { "dashboard", 0, 20, 0x102030ff },      // the override's
        { "dashboard", -1, 20, 0x102030ff },     // below 0 reads clean
        { "dashboard", 1, 12, 0x00ff00ff },      // the installed dirty one
        { "wheel", 0, 14, 0x0000ffff },          // not overridden
        { "needle_compass", 5, 16, 0x80402080 }, // above 2 reads flash; straight, not premultiplied
        { "needle_compass", 0, 0, 0 },           // nowhere
    };
    for (const auto& c : cases)
    {
        halvor::HalvorGl::Picture picture;
        picture.width = 99;
        const bool found = shipped.loadPicture (c.base, c.light, picture);
        EXPECT_EQ (found, c.width > 0) << c.base << " " << c.light;
        EXPECT_EQ (picture.width, c.width) << c.base << " " << c.light;
        if (! found)
            continue;
        EXPECT_EQ (picture.height, 6);
        ASSERT_EQ (picture.pixels.size(), (size_t) c.width * 6 * 4);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (picture.pixels[(size_t) (4 * 7 + k)], (std::uint8_t) (c.rgba >> (24 - 8 * k))) << c.base << " byte " << k;
    }

    EXPECT_TRUE (halvor::dashboardExists());
    EXPECT_EQ (halvor::artImage ("dashboard.webp").getWidth(), 20);
    EXPECT_EQ (halvor::artImage ("knob-tone.webp").getWidth(), 18);
    EXPECT_EQ (halvor::artImage ("knob-tone.webp").getFormat(), juce::Image::ARGB);
    EXPECT_TRUE (halvor::artImage ("knob-drive.webp").isNull());

    // Without the override's own dashboard, and then without any, the editor's test follows.
    ASSERT_TRUE (f.over.getChildFile ("dashboard.webp").deleteFile());
    EXPECT_TRUE (halvor::dashboardExists());
    ASSERT_TRUE (f.installed.getChildFile ("dashboard.webp").deleteFile());
    EXPECT_FALSE (halvor::dashboardExists());
    ASSERT_TRUE (f.installed.getChildFile ("dashboard.webp").createDirectory());
    EXPECT_FALSE (halvor::dashboardExists());
}

TEST (CorvaneArtLookup, TheCraftFolderIsTheOverridesWholeOrTheInstalledOne)
{
    Folders f;
    const auto installedCraft = f.installed.getChildFile ("craft");
    ASSERT_TRUE (installedCraft.createDirectory());
    ASSERT_TRUE (installedCraft.getChildFile ("kind.txt").replaceWithText ("installed kind"));
    ASSERT_TRUE (installedCraft.getChildFile ("hull.mesh").replaceWithText ("MESH"));
    ASSERT_TRUE (f.installed.getChildFile ("midi.txt").replaceWithText ("secret"));

    // No "craft" in the override: the installed folder is read.
    EXPECT_EQ (halvor::craftFolder(), installedCraft);
    EXPECT_EQ (halvor::readCraftText ("kind.txt"), "installed kind");
    EXPECT_EQ (halvor::readCraftBytes ("hull.mesh"), (std::vector<std::uint8_t> { 'M', 'E', 'S', 'H' }));
    EXPECT_EQ (halvor::readCraftText ("missing.txt"), "");
    // Names that would lead out of the folder read nothing.
    for (const char* name : { "../midi.txt", "/etc/hostname", "", "craft/../../midi.txt" })
    {
        EXPECT_EQ (halvor::readCraftText (name), "") << name;
        EXPECT_TRUE (halvor::readCraftBytes (name).empty()) << name;
    }

    // With one, only its files: a file missing there is not looked up elsewhere.
    const auto overCraft = f.over.getChildFile ("craft");
    ASSERT_TRUE (overCraft.createDirectory());
    ASSERT_TRUE (overCraft.getChildFile ("other.txt").replaceWithText ("override"));
    EXPECT_EQ (halvor::craftFolder(), overCraft);
    EXPECT_EQ (halvor::readCraftText ("other.txt"), "override");
    EXPECT_EQ (halvor::readCraftText ("kind.txt"), "");
    EXPECT_TRUE (halvor::readCraftBytes ("hull.mesh").empty());
    const auto shipped = halvor::shippedArt();
    EXPECT_EQ (shipped.readText ("other.txt"), "override");

    // Unset, the installed folder again; a folder named as a craft file reads empty.
    {
        qmtest::ScopedEnv none (halvor::artDirVariable, std::nullopt);
        EXPECT_EQ (halvor::craftFolder(), installedCraft);
        ASSERT_TRUE (installedCraft.getChildFile ("folder.txt").createDirectory());
        EXPECT_EQ (halvor::readCraftText ("folder.txt"), "");
        EXPECT_TRUE (halvor::readCraftBytes ("folder.txt").empty());
    }
}

TEST (CorvaneArtLookup, MidiTextIsEmptyForAFolderOfThatName)
{
    Folders f;
    ASSERT_TRUE (f.installed.getChildFile ("midi.txt").replaceWithText ("PC 1 lever 0\n", false, false, "\n"));
    EXPECT_EQ (halvor::midiText(), "PC 1 lever 0\n");
    ASSERT_TRUE (f.over.getChildFile ("midi.txt").replaceWithText ("CC 7 gain\n", false, false, "\n"));
    EXPECT_EQ (halvor::midiText(), "CC 7 gain\n");
    ASSERT_TRUE (f.over.getChildFile ("midi.txt").deleteFile());
    ASSERT_TRUE (f.installed.getChildFile ("midi.txt").deleteFile());
    ASSERT_TRUE (f.installed.getChildFile ("midi.txt").createDirectory());
    EXPECT_EQ (halvor::midiText(), "");
}

TEST (CorvaneArtLookup, EditorArtIsLoadedOnceForTheProcess)
{
    Folders f;
    writePicture (f.installed.getChildFile ("knob-drive.webp"), 9, 9, 0xff8040ff);
    writePicture (f.installed.getChildFile ("knob-tone.webp"), 11, 11, 0xff8040ff);
    writePicture (f.over.getChildFile ("fader-cap.webp"), 13, 7, 0xff8040ff);
    const auto& art = halvor::editorArt();
    EXPECT_EQ (art.knobDrive.getWidth(), 9);
    EXPECT_EQ (art.knobTone.getWidth(), 11);
    EXPECT_EQ (art.faderCap.getWidth(), 13);
    EXPECT_EQ (art.faderCap.getFormat(), juce::Image::ARGB);
    EXPECT_TRUE (art.none.isNull());
    ASSERT_TRUE (f.installed.deleteRecursively());
    EXPECT_EQ (&halvor::editorArt(), &art);
    EXPECT_EQ (halvor::editorArt().knobTone.getWidth(), 11);
}

TEST (CorvaneArtBadInput, BadPictureFilesAreRefusedWithAnEmptyPicture)
{
    Folders f;
    writePicture (f.over.getChildFile ("good_clean.webp"), 8, 8, 0x11223344);
    juce::MemoryBlock good;
    ASSERT_TRUE (f.over.getChildFile ("good_clean.webp").loadFileAsData (good));
    const auto write = [&f] (const char* name, const void* data, size_t size) {
        ASSERT_TRUE (f.over.getChildFile (name).replaceWithData (data, size));
    };
    write ("empty_clean.webp", "", 0);
    const auto huge = claimedHeader (16383, 16383);
    write ("huge_clean.webp", huge.getData(), huge.getSize());
    write ("cut_clean.webp", good.getData(), 12); // "RIFF", a size, "WEBP": no header to parse
    write ("broken_clean.webp", good.getData(), good.getSize() / 2 + 4);
    write ("text_clean.webp", "not a picture at all", 20);
    ASSERT_TRUE (f.over.getChildFile ("folder_clean.webp").createDirectory());

    halvor::HalvorGl::Picture picture;
    ASSERT_TRUE (halvor::readLayerPicture ("good", 0, picture));
    EXPECT_EQ (picture.width, 8);
    for (const char* base : { "empty", "huge", "cut", "broken", "text", "folder", "missing" })
    {
        halvor::HalvorGl::Picture out;
        out.width = out.height = 5;
        EXPECT_FALSE (halvor::readLayerPicture (base, 0, out)) << base;
        EXPECT_EQ (out.width, 0) << base;
        EXPECT_EQ (out.height, 0) << base;
        // The header's claim is never believed beyond the limits: nothing was sized from it.
        EXPECT_LT (out.pixels.capacity(), (size_t) 1 << 20) << base;
    }
}
} // namespace
