// The Vintry art set: thirteen pictures read in their order from the art folder, each null on
// its own when its file is missing or bad, one set per process however many threads ask
// first, and the still skies by channel.

#include "VintryTestArt.h"

#include "amps/vintry/CockpitArt.h"
#include "support/RunTogether.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
using vintrytest::solid;
using vintrytest::writeBytes;
const char* const loadOrder[] = { "cockpit.webp", "lamp-0.webp", "lamp-1.webp", "lamp-2.webp", "lamp-3.webp",
                                  "knob-drive.webp", "knob-tone.webp", "socket.webp", "throttle-grip.webp",
                                  "guard-closed.webp", "guard-open.webp", "guard-on.webp", "fader-cap.webp" };

void writeJpeg (const juce::File& file, juce::Colour colour)
{
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat jpeg;
    ASSERT_TRUE (jpeg.writeImageToStream (solid (40, 10, colour), out));
    writeBytes (file, out.getData(), out.getDataSize());
}

/** An art folder with every picture of the set but the one left out. */
struct ArtFolder : vintrytest::ArtFolder
{
    explicit ArtFolder (const char* leftOut = nullptr) { writeParts (leftOut); }
};

TEST (CockpitArtLoad, ThirteenPicturesInTheirOrderEachInArgb)
{
    ArtFolder folder;
    const auto& files = vintry::CockpitArt::files();
    ASSERT_EQ (files.size(), std::size (loadOrder));
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_STREQ (files[i].name, loadOrder[i]) << i;

    const auto set = vintry::CockpitArt::load();
    const struct
    {
        const juce::Image& picture;
        int place;
    } members[] = { { set.cockpit, 0 }, { set.lamps[0], 1 }, { set.lamps[1], 2 }, { set.lamps[2], 3 }, { set.lamps[3], 4 }, { set.knobDrive, 5 }, { set.knobTone, 6 }, { set.socket, 7 }, { set.throttleGrip, 8 }, { set.guardClosed, 9 }, { set.guardOpen, 10 }, { set.guardOn, 11 }, { set.faderCap, 12 } };
    for (const auto& m : members)
    {
        ASSERT_TRUE (m.picture.isValid()) << loadOrder[m.place];
        EXPECT_EQ (m.picture.getWidth(), 8 + m.place) << loadOrder[m.place];
        EXPECT_EQ (m.picture.getFormat(), juce::Image::ARGB) << loadOrder[m.place];
        EXPECT_EQ (&set.pictureOf (files[(size_t) m.place]), &m.picture) << loadOrder[m.place];
    }
}

TEST (CockpitArtLoad, AMissingGripLeavesOnlyTheGripNull)
{
    ArtFolder folder ("throttle-grip.webp");
    const auto set = vintry::CockpitArt::load();
    EXPECT_FALSE (set.throttleGrip.isValid());
    int valid = 0;
    for (const auto& file : vintry::CockpitArt::files())
        valid += set.pictureOf (file).isValid() ? 1 : 0;
    EXPECT_EQ (valid, 12);
}

TEST (CockpitArtLoad, ABadCockpitIsNullAndTheRestStillLoads)
{
    // A lossless header that claims 8192 x 8192 pixels, followed by nothing it could decode.
    const juce::uint32 sides = 8191u | (8191u << 14) | (1u << 28);
    juce::MemoryOutputStream claim;
    claim.write ("RIFF", 4);
    claim.writeInt (4 + 8 + 5 + 16);
    claim.write ("WEBPVP8L", 8);
    claim.writeInt (5 + 16);
    claim.writeByte ((char) 0x2f);
    claim.writeInt ((int) sides);
    for (int i = 0; i < 16; ++i)
        claim.writeByte ((char) 0xa5);

    const struct
    {
        const char* what;
        std::function<void (const juce::File&)> make;
    } cases[] = {
        { "four bytes", [] (const juce::File& f) { writeBytes (f, "RIFF", 4); } },
        { "a folder of that name", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory()); } },
        { "a header claiming 8192 x 8192", [&] (const juce::File& f) { writeBytes (f, claim.getData(), claim.getDataSize()); } },
    };
    for (const auto& c : cases)
    {
        ArtFolder folder ("cockpit.webp");
        c.make (folder.art.getChildFile ("cockpit.webp"));
        const auto set = vintry::CockpitArt::load();
        EXPECT_FALSE (set.cockpit.isValid()) << c.what;
        EXPECT_TRUE (set.guardOpen.isValid()) << c.what;
        EXPECT_TRUE (set.lamps[3].isValid()) << c.what;
    }
}

TEST (CockpitArtConcurrency, EightThreadsFirstCallsGetOneSet)
{
    ArtFolder folder;
    std::array<std::atomic<const vintry::CockpitArt*>, 8> seen {};
    qmtest::runTogether (8, [&] (int t) { seen[(size_t) t] = &vintry::cockpitArt(); });
    for (const auto& s : seen)
        EXPECT_EQ (s.load(), seen[0].load());
    // Under the test runner this is the process's first set, read from this folder.
    EXPECT_EQ (seen[0].load()->cockpit.getWidth(), 8);
    EXPECT_TRUE (seen[0].load()->faderCap.isValid());

    // Kept for the process: the files are gone, the set is not, and it is never read again.
    ASSERT_TRUE (folder.art.deleteRecursively());
    EXPECT_EQ (&vintry::cockpitArt(), seen[0].load());
    EXPECT_TRUE (vintry::cockpitArt().throttleGrip.isValid());
}

TEST (CockpitArtStillSky, ChannelsClampToTheFourFilesReadAnewUnconverted)
{
    ArtFolder folder;
    const juce::Colour colours[] = { juce::Colours::red, juce::Colours::green, juce::Colours::blue, juce::Colours::yellow };
    const char* const names[] = { "sky-clean.jpg", "sky-edge.jpg", "sky-crunch.jpg", "sky-hi-gain.jpg" };
    for (int i = 0; i < 4; ++i)
        writeJpeg (folder.art.getChildFile (names[i]), colours[i]);

    const struct
    {
        int channel, file;
    } cases[] = { { -1, 0 }, { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 9, 3 } };
    for (const auto& c : cases)
    {
        const auto sky = vintry::stillSkyPicture (c.channel);
        ASSERT_TRUE (sky.isValid()) << c.channel;
        EXPECT_EQ (sky.getWidth(), 40) << c.channel;
        EXPECT_TRUE (qmtest::near (sky.getPixelAt (20, 5), colours[c.file], 24)) << c.channel;
        // The decoder's own format: a JPEG has no alpha to convert.
        EXPECT_EQ (sky.getFormat(), juce::Image::RGB) << c.channel;
    }
    EXPECT_EQ (vintry::loadArt ("sky-edge.jpg").getFormat(), juce::Image::ARGB);
    EXPECT_EQ (vintry::loadArtAsIs ("sky-edge.jpg").getFormat(), juce::Image::RGB);

    // A replaced file is seen on the next call; a missing or folder one gives nothing.
    writeJpeg (folder.art.getChildFile ("sky-edge.jpg"), juce::Colours::white);
    EXPECT_TRUE (qmtest::near (vintry::stillSkyPicture (1).getPixelAt (20, 5), juce::Colours::white, 24));
    ASSERT_TRUE (folder.art.getChildFile ("sky-crunch.jpg").deleteFile());
    EXPECT_FALSE (vintry::stillSkyPicture (2).isValid());
    ASSERT_TRUE (folder.art.getChildFile ("sky-crunch.jpg").createDirectory());
    EXPECT_FALSE (vintry::stillSkyPicture (2).isValid());
}
} // namespace
