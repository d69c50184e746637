// The factory art: the sample console's files as the build drew them into its test folder,
// checked against the sample table they were drawn from; the same bytes on every run; the
// sets listed in the folder's file list and installed by the installer like the rest.

#include "ArtSets.h"
#include "SampleFace.h"

#include "appkit/Folders.h"
#include "face/Art.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Two folders the build wrote: the test folder, which holds the sample console's art as well as
// the factory data, and the factory folder proper, in which the last file tests expect no sample
// art.
const juce::File testFactory { QM_TEST_FACTORY_DIR };
const juce::File installedFactory { QM_FACTORY_BUILD_DIR };

// The variable is set just for the length of this call, so the load looks in the test folder. A
// test that calls art:: itself has to hold a ScopedEnv of its own, as the drawing of the mark does
// below.
juce::Image sampleImage (const char* name)
{
    qmtest::ScopedEnv folder (mirelka::appkit::factoryFolderVariable, testFactory.getFullPathName().toStdString());
    return art::loadImage ("ConsoleSample", name, nullptr);
}

TEST (SampleArt, EveryFileDecodesAtItsSize)
{
    const auto set = factoryart::sampleConsoleSet();
    // The order counts as well as the names: files are compared by index, and the file list is
    // later expected to begin with face.webp.
    const char* expected[] = { "face.webp", "knob-drive.webp", "knob-tone.webp", "slider-cap.webp", "fader-cap.webp",
                               "lamp-0.webp", "lamp-1.webp", "lamp-2.webp", "lamp-3.webp", "mark.svg", "midi.txt" };
    // An ASSERT, because the loop below indexes expected by the set's own size and would read past
    // the array if the set had more files.
    ASSERT_EQ (set.files.size(), std::size (expected));
    for (size_t i = 0; i < set.files.size(); ++i)
        EXPECT_EQ (set.files[i].name, expected[i]);

    struct Size
    {
        const char* name;
        int w, h;
    };
    for (auto s : { Size { "face.webp", 3344, 1882 }, Size { "knob-drive.webp", 500, 500 }, Size { "knob-tone.webp", 220, 220 },
                    Size { "slider-cap.webp", 88, 88 }, Size { "fader-cap.webp", 120, 120 }, Size { "lamp-0.webp", 72, 72 },
                    Size { "lamp-3.webp", 72, 72 } })
    {
        const auto image = sampleImage (s.name);
        // ASSERT leaves the whole test at the first picture that does not decode, so no size is
        // read from an invalid image.
        ASSERT_TRUE (image.isValid()) << s.name;
        EXPECT_EQ (image.getWidth(), s.w) << s.name;
        EXPECT_EQ (image.getHeight(), s.h) << s.name;
    }

    qmtest::ScopedEnv folder (mirelka::appkit::factoryFolderVariable, testFactory.getFullPathName().toStdString());
    // parse returns null for text that is not well-formed XML, so the pointer is checked before it
    // is dereferenced for the drawable.
    const auto svg = juce::XmlDocument::parse (art::readText ("ConsoleSample", "mark.svg", nullptr));
    ASSERT_NE (svg, nullptr);
    const auto mark = juce::Drawable::createFromSVG (*svg);
    ASSERT_NE (mark, nullptr);
    // An SVG can parse and still hold no shape; bounds with an area show that something is drawn.
    EXPECT_FALSE (mark->getDrawableBounds().isEmpty());
}

// Knobs and caps are drawn to fill their squares, centred, so the console can place them by
// the square alone.
TEST (SampleArt, KnobsAndCapsFillTheirSquaresCentred)
{
    for (const char* name : { "knob-drive.webp", "knob-tone.webp", "slider-cap.webp", "fader-cap.webp", "lamp-2.webp" })
    {
        const auto image = sampleImage (name);
        ASSERT_TRUE (image.isValid()) << name;
        // The box around what is drawn, measured against a fully transparent background.
        const auto ink = qmtest::inkBounds (image, juce::Colours::transparentBlack, 40);
        const auto centre = ink.toFloat().getCentre();
        // Centre and size are both needed: a small drawing can be centred, and a large one can sit
        // off centre. For the 220 pixel knob the ink's centre must lie between 109 and 111 and the
        // ink be at least 218 wide. Ink of 218 pushed against one edge has its centre at 109 or
        // 111, just inside the limit.
        EXPECT_NEAR (centre.x, image.getWidth() / 2.0f, 1.0f) << name;
        EXPECT_NEAR (centre.y, image.getHeight() / 2.0f, 1.0f) << name;
        EXPECT_GE (ink.getWidth(), image.getWidth() - 2) << name;
        EXPECT_GE (ink.getHeight(), image.getHeight() - 2) << name;
    }
}

// Every spot of the table shows its well's colour at its centre and the bare panel six
// units outside it, in the picture the build wrote: art lies under controls by construction.
TEST (SampleArt, FacePictureFollowsItsTable)
{
    const auto image = sampleImage ("face.webp");
    ASSERT_TRUE (image.isValid());
    const float s = factoryart::artScale;
    // Table units to picture pixels, rounded to the nearest; every position below is given in
    // table units and goes through here.
    const auto at = [&] (juce::Point<float> p) { return image.getPixelAt (juce::roundToInt (p.x * s), juce::roundToInt (p.y * s)); };
    const auto& face = factoryart::sampleFace();
    // With an empty table the loop would check nothing and pass.
    ASSERT_FALSE (face.spots.empty());
    for (const auto& spot : face.spots)
    {
        EXPECT_TRUE (qmtest::near (at (spot.area.getCentre()), factoryart::wellColour (spot.well), 10)) << spot.name;
        // The box grows by 6 on each side and the middle of each edge is sampled, not the corners.
        // A spot at 100, 50 of 40 by 20 gives a box from 94, 44 to 146, 76 and the points 120, 44
        // and 120, 76 and 94, 60 and 146, 60. A neighbour's well reaching one of these points
        // fails the test.
        const auto out = spot.area.expanded (6.0f);
        for (auto p : { juce::Point<float> (out.getCentreX(), out.getY()), { out.getCentreX(), out.getBottom() }, { out.getX(), out.getCentreY() }, { out.getRight(), out.getCentreY() } })
            EXPECT_TRUE (qmtest::near (at (p), factoryart::panelColour(), 10))
                << spot.name << " at " << p.x << ", " << p.y << ": " << at (p).toDisplayString (true);
    }
    // The emblem plate is metal, lighter than the panel, with the logo cut into its mark.
    const auto plate = at ({ face.emblemMark.getX() - 30.0f, face.emblemMark.getCentreY() });
    EXPECT_GT (plate.getBrightness(), factoryart::panelColour().getBrightness() + 0.2f);

    // The golden picture is an eighth of the size in each direction, 418 by 235 for a face of 3344
    // by 1882, with the remainder of the division dropped. The image starts cleared, so nothing
    // undefined shows through.
    juce::Image small (juce::Image::ARGB, image.getWidth() / 8, image.getHeight() / 8, true);
    {
        // The braces end the Graphics before the picture is compared, so all its drawing has
        // reached the image by then.
        juce::Graphics g (small);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (image, small.getBounds().toFloat());
    }
    expectMatchesGolden (small, "factory", "sample-face");
    qmtest::saveShot (image.rescaled (1672, 941, juce::Graphics::highResamplingQuality), "sample-face");
}

// The art follows from the sources alone: drawn again here, every file has the bytes the
// build wrote, and a second run over the folder leaves it as it was.
TEST (SampleArt, TwoRunsWriteTheSameBytes)
{
    for (const auto& set : factoryart::testSets())
        for (const auto& file : set.files)
        {
            // The bytes are drawn afresh in memory and compared with the file on disk; a file that
            // is not there stops the test by name instead of showing up as a difference.
            juce::MemoryBlock built;
            ASSERT_TRUE (testFactory.getChildFile ("Faces").getChildFile (set.folder).getChildFile (file.name).loadFileAsData (built))
                << file.name;
            EXPECT_TRUE (factoryart::bytesOf (file) == built) << file.name;
        }

    qmtest::TempDir dir;
    const juce::File folder (juce::String (dir.path().string()));
    // The list starts with two lines that are not art, which shows that writeSets keeps what it
    // finds and adds its own lines after it.
    folder.getChildFile ("factory-files.txt").replaceWithText ("# The list.\nREADME.txt\n");
    juce::String error;
    ASSERT_TRUE (factoryart::writeSets (folder, factoryart::testSets(), error)) << error;
    // List and file times as the first run left them, the reference for the second run.
    const auto list = folder.getChildFile ("factory-files.txt").loadFileAsString();
    juce::Array<juce::Time> times;
    for (const auto& f : factoryart::testSets()[0].files)
        times.add (folder.getChildFile ("Faces/ConsoleSample").getChildFile (f.name).getLastModificationTime());
    ASSERT_TRUE (factoryart::writeSets (folder, factoryart::testSets(), error)) << error;
    // The second run finds its lines already listed and must not add them again.
    EXPECT_EQ (folder.getChildFile ("factory-files.txt").loadFileAsString(), list);
    // An unchanged time shows that the file was left alone and not written again with equal bytes.
    // The cast is there because juce::Array takes an int index.
    for (size_t i = 0; i < factoryart::testSets()[0].files.size(); ++i)
        EXPECT_EQ (folder.getChildFile ("Faces/ConsoleSample").getChildFile (factoryart::testSets()[0].files[i].name).getLastModificationTime(),
                   times[(int) i]);
    EXPECT_TRUE (list.startsWith ("# The list.\nREADME.txt\nFaces/ConsoleSample/face.webp\n")) << list;
}

TEST (SampleArt, ListedOnlyInTheTestFolderAndInstalledKeepingAUsersChange)
{
    const auto testList = testFactory.getChildFile ("factory-files.txt").loadFileAsString();
    const auto installedList = installedFactory.getChildFile ("factory-files.txt").loadFileAsString();
    // The line breaks on both sides make this match a whole line of the list, not a part of a
    // longer path.
    EXPECT_TRUE (testList.contains ("\nFaces/ConsoleSample/face.webp\n"));
    EXPECT_TRUE (testList.contains ("\nFaces/ConsoleSample/mark.svg\n"));
    EXPECT_FALSE (installedList.contains ("ConsoleSample"));
    EXPECT_FALSE (installedFactory.getChildFile ("Faces/ConsoleSample").exists());
    // The test folder holds the built data too.
    EXPECT_TRUE (testList.startsWith (installedList.upToLastOccurrenceOf ("\n", true, false)));

    qmtest::TempDir dir;
    // A folder inside the temporary one that does not exist yet, so the first install starts from
    // nothing.
    const auto to = dir.path() / "Factory";
    // Gives the script's exit status, 0 for success; its output is thrown away. Called twice
    // below, first for a fresh install and then over a changed one.
    const auto install = [&] {
        const auto command = "bash '" + std::string (QM_SOURCE_DIR) + "/scripts/install-factory' '"
                             + testFactory.getFullPathName().toStdString() + "' '" + to.string() + "' > /dev/null 2>&1";
        return std::system (command.c_str());
    };
    ASSERT_EQ (install(), 0);
    const juce::File installed (juce::String ((to / "Faces/ConsoleSample").string()));
    juce::MemoryBlock built, copied;
    testFactory.getChildFile ("Faces/ConsoleSample/face.webp").loadFileAsData (built);
    installed.getChildFile ("face.webp").loadFileAsData (copied);
    EXPECT_TRUE (built == copied);
    EXPECT_TRUE (installed.getChildFile ("lamp-3.webp").existsAsFile());

    // The text stands for a user's own version of a factory file. It differs from what the first
    // run put there, so the second run has to leave it alone and still end with 0.
    ASSERT_TRUE (installed.getChildFile ("knob-tone.webp").replaceWithText ("my own knob"));
    ASSERT_EQ (install(), 0);
    EXPECT_EQ (installed.getChildFile ("knob-tone.webp").loadFileAsString(), "my own knob");
}

TEST (ArtSets, TextAndStillFilesAndFailures)
{
    // A set needs no entry in the product or test sets to be written. Each file brings either a
    // drawing function with a size or a text function with no size.
    factoryart::ArtSet set { "Test",
                             { { "still.jpg", 20, 10, [] (juce::Graphics& g) { g.fillAll (juce::Colours::orange); }, {}, 90.0f },
                               { "notes.txt", 0, 0, {}, [] { return juce::String ("hello\n"); }, 0.0f } } };
    qmtest::TempDir dir;
    const juce::File folder (juce::String (dir.path().string()));
    juce::String error;
    ASSERT_TRUE (factoryart::writeSets (folder, { set }, error)) << error;
    {
        // Held for this block only, so art:: reads from the temporary folder while the two files
        // are loaded.
        qmtest::ScopedEnv env (mirelka::appkit::factoryFolderVariable, folder.getFullPathName().toStdString());
        const auto still = art::loadImage ("Test", "still.jpg", nullptr);
        ASSERT_TRUE (still.isValid());
        // A picture of 20 by 10 units is written with two pixels to the unit, so it is 40 wide,
        // and its middle at 10, 5 is pixel 20, 10.
        EXPECT_EQ (still.getWidth(), 40);
        // JPEG does not keep colours exactly, hence a comparison with some room.
        EXPECT_TRUE (qmtest::near (still.getPixelAt (20, 10), juce::Colours::orange, 8));
        EXPECT_EQ (art::readText ("Test", "notes.txt", nullptr), "hello\n");
    }
    // There was no list in this folder: writeSets makes it, with one line per file in the set's
    // order and no blank line at the start.
    EXPECT_EQ (folder.getChildFile ("factory-files.txt").loadFileAsString(), "Faces/Test/still.jpg\nFaces/Test/notes.txt\n");

    // A picture of no size draws nothing and stops the run with its name.
    factoryart::ArtSet broken { "Broken", { { "empty.webp", 0, 0, [] (juce::Graphics&) {}, {}, 90.0f } } };
    // The whole run reports failure, and the error names the file, so a build can stop on it.
    EXPECT_FALSE (factoryart::writeSets (folder, { broken }, error));
    EXPECT_TRUE (error.contains ("empty.webp")) << error;
}
} // namespace

namespace
{
// The console's places come from the same table the picture was drawn from.
TEST (SampleArt, PlacesFilledFromTheTable)
{
    const auto places = factoryart::samplePlaces();
    const auto& face = factoryart::sampleFace();
    EXPECT_EQ (places.drive, face.find ("drive")->area);
    EXPECT_EQ (places.knobRow.area, face.find ("knobRow")->area);
    // These numbers are set by the table, unlike the defaults that are marked as such.
    EXPECT_FLOAT_EQ (places.knobRow.pitch, 126.0f);
    EXPECT_FLOAT_EQ (places.knobRow.itemWidth, 110.0f);
    EXPECT_FLOAT_EQ (places.knobRow.minScale, 1.0f) << "a default the table leaves";
    // Keys and holes are places by their centre point alone, so the spot's centre is compared;
    // sliders, lamps and the other spots keep their whole rectangle.
    EXPECT_EQ (places.keys[1], face.find ("keys[1]")->area.getCentre());
    EXPECT_EQ (places.holes[5], face.find ("holes[5]")->area.getCentre());
    EXPECT_EQ (places.sliders[2], face.find ("sliders[2]")->area);
    EXPECT_EQ (places.sliderNames[0], face.find ("sliderNames[0]")->area);
    EXPECT_EQ (places.lamps[3], face.find ("lamps[3]")->area);
    EXPECT_EQ (places.tuner, face.find ("tuner")->area);
    EXPECT_EQ (places.inMeter, face.find ("inMeter")->area);
    EXPECT_EQ (places.gateDoor, face.find ("gateDoor")->area);
    EXPECT_EQ (places.emblemFace, face.emblemFace);
    EXPECT_EQ (places.emblemMark, face.emblemMark);
    EXPECT_EQ (places.meterDots, 16);
    EXPECT_FLOAT_EQ (places.knobSize, 110.0f);
    EXPECT_FLOAT_EQ (places.holeKeySize, 40.0f);
    // The default is 11 scaled from a width of 1024 to one of 1672, about 17.96.
    EXPECT_FLOAT_EQ (places.readingPx, 11.0f * 1672.0f / 1024.0f) << "a default the table leaves";
    EXPECT_TRUE (places.keyRects[0].isEmpty());
    // Every spot of the table names a place field.
    int named = 0;
    // Each spot is counted once for the field that bears its name, with the index cut off:
    // "holes[5]" counts for the field holes. A spot whose name fits no field leaves the count one
    // short of the table's size.
    face::Console::Places::forEachField (places, [&] (const char* name, const auto&) {
        for (const auto& spot : face.spots)
            named += juce::String (spot.name).upToFirstOccurrenceOf ("[", false, false) == name ? 1 : 0;
    });
    EXPECT_EQ (named, (int) face.spots.size());
}
} // namespace
