/*
 * Checks how a face's picture or text file is found and decoded. A file is taken from the folder
 * an environment variable names if it is a plain file there, and otherwise from the installed
 * folder under the factory folder. The first test compares paths only; the loader tests write real
 * files, encoded at run time, into temporary folders. ArtFolders redirects the factory folder
 * while it lives, so it has to exist before the first load. What cannot be read comes back as
 * empty text or an invalid image.
 */
#include "appkit/Folders.h"
#include "face/Art.h"
#include "face/SpriteWriter.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
TEST (ArtPath, OverrideFolderWinsOnlyForFilesItHolds)
{
    qmtest::TempDir folder;
    std::ofstream (folder.path() / "cockpit.webp") << "x";
    // A directory bearing the file's name makes a bare existence check insufficient: only a
    // regular file in the override folder may win.
    std::filesystem::create_directory (folder.path() / "dashboard.webp");

    // Only path strings are compared, built from the same factory folder the lookup falls back to,
    // so this test needs no art installed.
    const auto defaultPath = [] (const char* file) {
        return mirelka::appkit::factoryFolder().getChildFile ("Faces").getChildFile ("VintryAmp").getChildFile (file).getFullPathName();
    };
    const auto overridePath = (folder.path() / "cockpit.webp").string();

    struct Case
    {
        const char* what;
        std::optional<std::string> variable;
        const char* file;
        juce::String expected;
    };
    const Case cases[] = {
        { "file in the override folder", folder.path().string(), "cockpit.webp", overridePath },
        { "file missing there", folder.path().string(), "sky.webp", defaultPath ("sky.webp") },
        { "a folder of that name there", folder.path().string(), "dashboard.webp", defaultPath ("dashboard.webp") },
        { "variable empty", std::string(), "cockpit.webp", defaultPath ("cockpit.webp") },
        { "variable unset", std::nullopt, "cockpit.webp", defaultPath ("cockpit.webp") },
    };
    for (const auto& c : cases)
    {
        // Lives for one pass, so each row sets its own state; nullopt stands for an unset
        // variable, a different case from one set to nothing.
        qmtest::ScopedEnv env ("QM_TEST_ART_DIR", c.variable);
        EXPECT_EQ (art::pathOf ("VintryAmp", c.file, "QM_TEST_ART_DIR"), c.expected) << c.what;
    }
    EXPECT_EQ (art::pathOf ("VintryAmp", "cockpit.webp", nullptr), defaultPath ("cockpit.webp"));
}
} // namespace

namespace
{
juce::MemoryBlock pngOf (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock jpegOf (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::RGB, w, h, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// A failed ASSERT returns from this helper only, and the caller carries on. Creating the parent
// first is also what brings the override folder into being.
void write (const juce::File& file, const juce::MemoryBlock& bytes)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

// An installed art folder for "TestAmp" in a factory folder of the test's own, and a
// developer's folder beside it that the variable may name.
struct ArtFolders
{
    // The two dashboard pictures differ in width, 8 installed and 12 in the override folder, so
    // the width alone tells which file was loaded. midi.txt exists only in the installed folder.
    ArtFolders()
    {
        const auto installed = factory().getChildFile ("Faces").getChildFile ("TestAmp");
        EXPECT_TRUE (installed.createDirectory());
        EXPECT_TRUE (installed.getChildFile ("midi.txt").replaceWithText ("installed midi"));
        write (installed.getChildFile ("dashboard.webp"), face::encodeWebp (solid (8, 6, juce::Colours::blue), 90.0f));
        write (overrideFolder().getChildFile ("dashboard.webp"), face::encodeWebp (solid (12, 4, juce::Colours::red), 90.0f));
        overrideFolder().getChildFile ("folder-only").getChildFile ("dashboard.webp").createDirectory();
        installed.getChildFile ("a folder").createDirectory();
    }
    static juce::Image solid (int w, int h, juce::Colour c)
    {
        juce::Image image (juce::Image::ARGB, w, h, false);
        image.clear (image.getBounds(), c);
        return image;
    }
    juce::File factory() const { return juce::File (juce::String ((root.path() / "Factory").string())); }
    juce::File overrideFolder() const { return juce::File (juce::String ((root.path() / "Mine").string())); }

    qmtest::TempDir root;
    // Has to stay declared after root, whose path it needs. Both are ready before the constructor
    // body runs, and on destruction the variable goes before the folder it names.
    qmtest::ScopedEnv factoryVariable { mirelka::appkit::factoryFolderVariable, (root.path() / "Factory").string() };
};

TEST (ArtLoader, OverrideFolderPerFileTextAndPictures)
{
    ArtFolders folders;
    struct Case
    {
        const char* what;
        std::optional<std::string> variable;
        int pictureWidth;
    };
    const auto mine = folders.overrideFolder().getFullPathName().toStdString();
    // The third row shows that the choice is made per file: the picture comes from the override
    // folder, while midi.txt, absent there, still reads as the installed text.
    const Case cases[] = {
        { "variable unset", std::nullopt, 8 },
        { "variable empty", std::string(), 8 },
        { "folder holding only the picture", mine, 12 },
        { "a folder named like the picture", mine + "/folder-only", 8 },
    };
    for (const auto& c : cases)
    {
        qmtest::ScopedEnv env ("QM_TEST_ART_DIR", c.variable);
        EXPECT_EQ (art::readText ("TestAmp", "midi.txt", "QM_TEST_ART_DIR"), "installed midi") << c.what;
        EXPECT_TRUE (art::exists ("TestAmp", "midi.txt", "QM_TEST_ART_DIR")) << c.what;
        const auto picture = art::loadImage ("TestAmp", "dashboard.webp", "QM_TEST_ART_DIR");
        EXPECT_EQ (picture.isValid() ? picture.getWidth() : 0, c.pictureWidth) << c.what;
    }
    for (const char* missing : { "nothing.txt", "a folder" })
    {
        EXPECT_FALSE (art::exists ("TestAmp", missing, nullptr)) << missing;
        EXPECT_EQ (art::readText ("TestAmp", missing, nullptr), juce::String()) << missing;
        EXPECT_FALSE (art::loadImage ("TestAmp", missing, nullptr).isValid()) << missing;
    }
}

TEST (ArtLoader, DecodesByNameAndRefusesWhatItCannotRead)
{
    ArtFolders folders;
    const auto installed = folders.factory().getChildFile ("Faces").getChildFile ("TestAmp");
    juce::MemoryBlock webp;
    installed.getChildFile ("dashboard.webp").loadFileAsData (webp);
    write (installed.getChildFile ("UPPER.WEBP"), webp);
    // PNG bytes under a .webp name give width 0 below: the name picks the decoder, and the content
    // does not correct it.
    write (installed.getChildFile ("png-named.webp"), pngOf (5, 5, juce::Colours::green));
    write (installed.getChildFile ("plain.png"), pngOf (5, 3, juce::Colours::green));
    write (installed.getChildFile ("tiny.png"), juce::MemoryBlock ("\x89PNG", 4));
    write (installed.getChildFile ("still.jpg"), jpegOf (9, 7, juce::Colours::orange));

    struct Case
    {
        const char* file;
        int width;
    };
    for (auto c : { Case { "UPPER.WEBP", 8 }, Case { "png-named.webp", 0 }, Case { "plain.png", 5 },
                    Case { "tiny.png", 0 }, Case { "still.jpg", 9 } })
    {
        const auto image = art::loadImage ("TestAmp", c.file, nullptr);
        EXPECT_EQ (image.isValid() ? image.getWidth() : 0, c.width) << c.file;
    }
    const auto still = art::loadImageArgb ("TestAmp", "still.jpg", nullptr);
    ASSERT_TRUE (still.isValid());
    EXPECT_EQ (still.getFormat(), juce::Image::ARGB);
    // (4, 3) is the middle of the 9 x 7 picture; JPEG is lossy, so full red may drift by up to 6.
    EXPECT_NEAR (still.getPixelAt (4, 3).getRed(), 0xff, 6);
    EXPECT_FALSE (art::loadImageArgb ("TestAmp", "missing.jpg", nullptr).isValid());
}

// A few bytes may claim a picture of gigabytes: the header is read before the framework's
// decoder allocates what it claims (under AddressSanitizer a large allocation would fail).
TEST (ArtLoader, HeadersClaimingHugePicturesGiveNull)
{
    auto claim = pngOf (4, 4, juce::Colours::green);
    auto* b = static_cast<juce::uint8*> (claim.getData());
    // PNG stores the width at byte 16 and the height at byte 20, high byte first: 0xea60 is 234 *
    // 256 + 96. At four bytes a pixel, 60000 x 60000 would need 14.4 GB.
    for (int at : { 16, 20 })
    {
        b[at] = 0;
        b[at + 1] = 0;
        b[at + 2] = 0xea;
        b[at + 3] = 0x60; // 60000
    }
    EXPECT_FALSE (art::decodeImage ("claim.png", claim.getData(), claim.getSize()).isValid());

    auto jpeg = jpegOf (8, 8, juce::Colours::white);
    auto* j = static_cast<juce::uint8*> (jpeg.getData());
    // Finds the baseline frame header, marker ff c0: the height sits 5 and 6 bytes after its
    // start, the width 7 and 8. The bound on i + 9 keeps the writes inside the block.
    for (size_t i = 2; i + 9 < jpeg.getSize(); ++i)
        if (j[i] == 0xff && j[i + 1] == 0xc0)
        {
            j[i + 5] = 0xea, j[i + 6] = 0x60, j[i + 7] = 0xea, j[i + 8] = 0x60;
            break;
        }
    long long w = 0, h = 0;
    // Also proves that the patch landed: had the scan found no marker, the width would still read
    // 8.
    ASSERT_TRUE (art::statedSize (jpeg.getData(), jpeg.getSize(), w, h));
    EXPECT_EQ (w, 60000);
    EXPECT_FALSE (art::decodeImage ("claim.jpg", jpeg.getData(), jpeg.getSize()).isValid());

    // A whole 1 x 1 GIF is refused before any decoder sees it: the framework's GIF decoder
    // reads before its own buffer on every file.
    const juce::uint8 gif[] = { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0x21, 0xf9, 4, 1, 0, 0, 0,
                                0, 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3b };
    EXPECT_FALSE (art::statedSize (gif, sizeof (gif), w, h));
    EXPECT_FALSE (art::decodeImage ("photo.gif", gif, sizeof (gif)).isValid());

    struct Sides
    {
        long long w, h;
        bool fits;
    };
    // Two limits are at work: 4096 x 4096, or 16777216 pixels, fits and one more column does not,
    // though a side of 16383 is accepted beside a side of 1.
    for (auto s : { Sides { 4096, 4096, true }, Sides { 4097, 4096, false }, Sides { 16383, 1, true },
                    Sides { 16384, 1, false }, Sides { 0, 5, false } })
        EXPECT_EQ (art::imageFits (s.w, s.h), s.fits) << s.w << " x " << s.h;
}
} // namespace
