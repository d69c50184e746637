// The family's art set: loaded once per product and kept, the optional files, the still and
// the mark read anew, and the dashboard's patch, checked against the patch's own numbers.

#include "amps/ostrel/ArtSet.h"

#include "appkit/Folders.h"
#include "face/Art.h"
#include "face/SpriteWriter.h"
#include "products/Skin.h"
#include "support/Fixtures.h"
#include "support/RunTogether.h"
#include "support/ScopedEnv.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>

namespace
{
constexpr const char* artVariable = "QM_TEST_OSTREL_ART";

const char* const partFiles[] = { "dashboard.webp", "knob-drive.webp", "knob-tone.webp", "socket.webp",
                                  "key-frame-left.webp", "key-frame-cell.webp", "key-frame-right.webp",
                                  "lever.webp", "lever-glow.webp", "slider-cap.webp", "fader-cap.webp",
                                  "fader-cap-light.webp", "toggle-up.webp", "toggle-down.webp", "key-up.webp",
                                  "key-down.webp", "turbo-up.webp", "turbo-down.webp", "emblem.webp",
                                  "lamp-0.webp", "lamp-1.webp", "lamp-2.webp", "lamp-3.webp" };

juce::Image solid (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, false);
    image.clear (image.getBounds(), colour);
    return image;
}

void writeWebp (const juce::File& file, const juce::Image& image)
{
    const auto bytes = face::encodeWebp (image, 90.0f);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize())) << file.getFullPathName();
}

/** An art folder of small pictures of its own, named by the override variable, and an empty
    factory folder behind it, so nothing else is found. */
struct ArtFolder
{
    qmtest::TempDir dir;
    juce::File folder { juce::String (dir.path().string()) };
    juce::File art = folder.getChildFile ("art");
    juce::File factory = folder.getChildFile ("factory");
    qmtest::ScopedEnv factoryEnv { mirelka::appkit::factoryFolderVariable, factory.getFullPathName().toStdString() };
    qmtest::ScopedEnv artEnv { artVariable, art.getFullPathName().toStdString() };

    ArtFolder (bool withThirdLamp = true)
    {
        art.createDirectory();
        factory.createDirectory();
        // Each picture as wide as 8 + its place in the list, to tell them apart.
        for (int i = 0; i < (int) std::size (partFiles); ++i)
            if (withThirdLamp || juce::String (partFiles[i]) != "lamp-2.webp")
                writeWebp (art.getChildFile (partFiles[i]), solid (8 + i, 6, juce::Colour ((juce::uint8) (10 * i), 80, 40)));
    }
};

/** A skin of its own name over the override folder: the cache is for the whole process. */
ostrel::Skin skinNamed (const char* name, const ostrel::Layout* layout = &ostrel::ostrelLayout())
{
    ostrel::Skin skin = ostrel::mars();
    skin.name = name;
    skin.artDirVariable = artVariable;
    skin.layout = layout;
    return skin;
}

TEST (ArtSetCache, LoadedOnceAndKeptPerProduct)
{
    ArtFolder folder;
    const auto skin = skinNamed ("CacheTestAmp");
    const auto& first = ostrel::artSetFor (skin);
    ASSERT_TRUE (first.dashboard.isValid());
    EXPECT_EQ (first.dashboard.getWidth(), 8);
    EXPECT_EQ (first.turboDown.getWidth(), 8 + 17);
    EXPECT_EQ (first.emblem.getWidth(), 8 + 18);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (first.lamps[i].getWidth(), 8 + 19 + (int) i);
    EXPECT_EQ (first.knobTone.getFormat(), juce::Image::ARGB);

    // A second editor of the product reads nothing: the files are gone, the pictures are not.
    ASSERT_TRUE (folder.art.deleteRecursively());
    const auto& second = ostrel::artSetFor (skin);
    EXPECT_EQ (&second, &first);
    EXPECT_TRUE (second.lever.isValid());
    EXPECT_TRUE (second.lamps[3].isValid());

    // Another product name has a record of its own, and the family's three never share one.
    const auto& other = ostrel::artSetFor (skinNamed ("CacheTestAmp2"));
    EXPECT_NE (&other, &first);
    EXPECT_FALSE (other.dashboard.isValid());
    std::set<const ostrel::ArtSet*> family { &ostrel::artSetFor (ostrel::titan()), &ostrel::artSetFor (ostrel::mars()),
                                             &ostrel::artSetFor (ostrel::ice()) };
    EXPECT_EQ (family.size(), 3u);
}

TEST (ArtSetCache, AMissingLampLeavesOnlyItsOwnFieldNull)
{
    ArtFolder folder (false);
    const auto& set = ostrel::artSetFor (skinNamed ("ThirdLampMissingAmp"));
    EXPECT_TRUE (set.lamps[0].isValid());
    EXPECT_TRUE (set.lamps[1].isValid());
    EXPECT_FALSE (set.lamps[2].isValid());
    EXPECT_TRUE (set.lamps[3].isValid());
    EXPECT_TRUE (set.keyFrameCell.isValid());
}

TEST (ArtSetConcurrency, EightThreadsAtOnceGetOneRecord)
{
    ArtFolder folder;
    const auto skin = skinNamed ("RacedAmp");
    std::array<std::atomic<const ostrel::ArtSet*>, 8> seen {};
    qmtest::runTogether (8, [&] (int t) { seen[(size_t) t] = &ostrel::artSetFor (skin); });
    for (const auto& s : seen)
        EXPECT_EQ (s.load(), seen[0].load());
    EXPECT_TRUE (seen[0].load()->dashboard.isValid());
}

TEST (ArtSetLookups, StillAndMarkAreReadAnewAndMissingGivesNothing)
{
    ArtFolder folder;
    const auto skin = skinNamed ("LookupAmp");
    const auto jpeg = [] (const juce::File& file, juce::Colour colour) {
        juce::FileOutputStream out (file);
        out.setPosition (0);
        out.truncate();
        juce::JPEGImageFormat format;
        ASSERT_TRUE (format.writeImageToStream (solid (40, 10, colour), out));
    };

    EXPECT_FALSE (ostrel::stillPicture (skin).isValid());
    EXPECT_TRUE (ostrel::markSvg (skin).isEmpty());

    // The factory folder's files are found behind the override folder, file by file.
    const auto faces = folder.factory.getChildFile ("Faces").getChildFile ("LookupAmp");
    faces.createDirectory();
    jpeg (faces.getChildFile ("still.jpg"), juce::Colours::red);
    faces.getChildFile ("mark.svg").replaceWithText ("<svg>factory</svg>");
    folder.art.getChildFile ("mark.svg").replaceWithText ("<svg>own</svg>");
    EXPECT_TRUE (qmtest::near (ostrel::stillPicture (skin).getPixelAt (20, 5), juce::Colours::red, 24));
    EXPECT_EQ (ostrel::markSvg (skin), "<svg>own</svg>");

    // Replaced files are seen on the next call.
    jpeg (folder.art.getChildFile ("still.jpg"), juce::Colours::blue);
    folder.art.getChildFile ("mark.svg").replaceWithText ("<svg>newer</svg>");
    EXPECT_TRUE (qmtest::near (ostrel::stillPicture (skin).getPixelAt (20, 5), juce::Colours::blue, 24));
    EXPECT_EQ (ostrel::markSvg (skin), "<svg>newer</svg>");

    // A folder in a file's place reads as missing.
    ASSERT_TRUE (folder.art.getChildFile ("still.jpg").deleteFile());
    ASSERT_TRUE (faces.getChildFile ("still.jpg").deleteFile());
    ASSERT_TRUE (faces.getChildFile ("still.jpg").createDirectory());
    EXPECT_FALSE (ostrel::stillPicture (skin).isValid());
    EXPECT_FALSE (ostrel::loadOptionalArt (skin, "still.jpg").isValid());
    EXPECT_FALSE (ostrel::loadOptionalArt (skin, "nothing.webp").isValid());
    EXPECT_TRUE (ostrel::loadOptionalArt (skin, "lamp-1.webp").isValid());
}

// A picture 3344 wide whose every pixel tells where it came from: red and green carry x and
// y in steps of 16, blue the rest.
juce::Image tellingPicture()
{
    juce::Image image (juce::Image::ARGB, 3344, 1882, false, juce::SoftwareImageType());
    const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            out.setPixelColour (x, y, juce::Colour ((juce::uint8) (x / 16), (juce::uint8) (y / 8), (juce::uint8) ((x + y) % 256)));
    return image;
}

TEST (ArtSetPatch, TamselsSpotTakesTheFoldedBandAndNothingElseChanges)
{
    const auto& layout = ostrel::tamselLayout();
    const auto original = tellingPicture();
    const auto patched = ostrel::patchDashboard (original, layout);
    ASSERT_TRUE (patched.isValid());

    // At two pixels a unit: a band 104 wide and 132 rows, its top-left corner at (603, 1206);
    // the spot's centre at (655, 1323), radius 52.
    const float cx = 655.0f, cy = 1323.0f, r = 52.0f;
    const int x0 = 603, y0 = 1257, bandX = 603, bandY = 1206, hh = 66;
    int blends = 0, copies = 0;
    for (int y = 1150; y < 1400; ++y)
        for (int x = 520; x < 800; ++x)
        {
            const auto before = original.getPixelAt (x, y), after = patched.getPixelAt (x, y);
            const float d = std::hypot ((float) x + 0.5f - cx, (float) y + 0.5f - cy);
            if (d >= r)
            {
                ASSERT_EQ (after.getARGB(), before.getARGB()) << x << ", " << y;
                continue;
            }
            const int i = y - y0, j = x - x0;
            const auto source = original.getPixelAt (bandX + j, i < hh ? bandY + i : bandY + 2 * hh - 1 - i);
            if (d <= r - 2.0f)
            {
                ASSERT_TRUE (qmtest::near (after, source, 1)) << x << ", " << y;
                ++copies;
            }
            else
            {
                // Between the spot's colour and the band's, nearer the band further in.
                const float w = (r - d) * 0.5f;
                ASSERT_TRUE (qmtest::near (after, before.interpolatedWith (source, w), 2)) << x << ", " << y;
                ++blends;
            }
        }
    EXPECT_GT (copies, 7000);
    EXPECT_GT (blends, 500);
    // Far from the spot every pixel is the same.
    EXPECT_EQ (patched.getPixelAt (0, 0), original.getPixelAt (0, 0));
    EXPECT_EQ (patched.getPixelAt (3343, 1881), original.getPixelAt (3343, 1881));
}

TEST (ArtSetPatch, NoPatchFieldsOrNoPictureSkips)
{
    const auto original = tellingPicture();
    for (const auto* layout : { &ostrel::ostrelLayout(), &ostrel::kelbryLayout() })
    {
        const auto same = ostrel::patchDashboard (original, *layout);
        EXPECT_EQ (same, original);
    }
    for (int field = 0; field < 3; ++field)
    {
        auto layout = ostrel::tamselLayout();
        (field == 0 ? layout.patchWidth : field == 1 ? layout.patchHalfHeight
                                                     : layout.patchDiameter) = 0.0f;
        EXPECT_EQ (ostrel::patchDashboard (original, layout), original) << field;
    }
    EXPECT_FALSE (ostrel::patchDashboard ({}, ostrel::tamselLayout()).isValid());
}
} // namespace
