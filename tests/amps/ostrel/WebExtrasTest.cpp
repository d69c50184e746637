// The family's web export pieces: the JSON forms, the header's lines per channel, the filter
// sign pictures and the CR LF document writer, checked against values worked out by hand.

#include "amps/ostrel/ArtSet.h"
#include "amps/ostrel/WebExtras.h"
#include "products/Skin.h"
#include "support/Fixtures.h"
#include "support/PlayingAmp.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Runs the web export functions on small inputs and compares the results with expected texts,
// numbers and pixels. The form tests read the JSON properties in stored order, so a changed key
// order fails as well as a changed value. The line tests hand navLines a real NavHeader of fixed
// size, because the room left for a name, and so where it is cut, depends on that size. The sign
// test measures drawn pixels against the skin's key art, and the document test reads back the
// bytes writeJsonCrLf leaves on disk.
TEST (WebExtrasForms, ColoursPointsKnobSpotsAndTextLooks)
{
    // Alpha goes last in the text and is the fraction of 255, rounded: 0.82 gives 209.1, so d1,
    // and 0.55 gives 140.25, so 8c. In 0x80102030 the leading 80 moves to the back. A fraction of
    // 1.5 is held at ff.
    const struct
    {
        juce::uint32 argb;
        float fraction; // negative: the colour's own alpha
        const char* text;
    } colours[] = { { 0xff9dffc8, 0.82f, "#9dffc8d1" }, { 0xff9dffc8, 0.55f, "#9dffc88c" }, { 0xffff8a3d, -9.0f, "#ff8a3dff" }, { 0xffece9f6, -9.0f, "#ece9f6ff" }, { 0xffc9b8f5, 0.8f, "#c9b8f5cc" }, { 0x80102030, -9.0f, "#10203080" }, { 0xff0a0b0c, 1.5f, "#0a0b0cff" }, { 0xff0a0b0c, 0.0f, "#0a0b0c00" } };
    // The -9 rows lie below -1 and go to colourText; the other rows go to colourTextAt with their
    // fraction.
    for (const auto& c : colours)
        EXPECT_EQ (c.fraction < -1.0f ? ostrel::colourText (juce::Colour (c.argb)) : ostrel::colourTextAt (juce::Colour (c.argb), c.fraction),
                   c.text);
    // Passed straight to colourTextAt, a fraction below zero is held at alpha 00; it does not
    // select the colour's own alpha there.
    EXPECT_EQ (ostrel::colourTextAt (juce::Colour (0xff0a0b0cu), -0.5f), "#0a0b0c00");

    // Floats are widened as they are: 0.85f is 0.8500000238418579 in the text.
    const auto spot = juce::JSON::parse (juce::JSON::toString (ostrel::knobSpotJson ({ { 732.7f, 624.5f }, 90.8f, 3.0f, 160.0f })));
    // A DynamicObject keeps its properties in the order they were set, so the joined names check
    // the order of the keys too.
    juce::StringArray spotKeys;
    for (const auto& p : spot.getDynamicObject()->getProperties())
        spotKeys.add (p.name.toString());
    EXPECT_EQ (spotKeys.joinIntoString (","), "centre,radius,width,knob");
    // 732.7f is not exactly 732.7, so the expected value is widened from the same float. 624.5 and
    // 160 are exact in a float and can stand as plain doubles.
    EXPECT_EQ ((double) spot["centre"]["x"], (double) 732.7f);
    EXPECT_EQ ((double) spot["centre"]["y"], 624.5);
    EXPECT_EQ ((double) spot["radius"], (double) 90.8f);
    EXPECT_EQ ((double) spot["knob"], 160.0);
    EXPECT_TRUE (juce::JSON::toString (ostrel::pointJson ({ 0.85f, 2.0f }), true).contains ("0.8500000238418579"));
    const auto look = ostrel::textLookJson ("KM/H", 0.2f, 0.2f, 0.86f);
    auto* o = look.getDynamicObject();
    ASSERT_NE (o, nullptr);
    juce::StringArray keys;
    for (const auto& p : o->getProperties())
        keys.add (p.name.toString());
    EXPECT_EQ (keys.joinIntoString (","), "text,sizeOfHeight,kerning,centreYOfHeight");
    EXPECT_EQ (o->getProperty ("text").toString(), "KM/H");
    EXPECT_DOUBLE_EQ ((double) o->getProperty ("centreYOfHeight"), (double) 0.86f);
}

TEST (WebExtrasForms, SpeedsRoundToTheNearestHalvesToEven)
{
    // m/s chosen so that the float product with 3.6 is exactly the km/h wanted.
    const auto exactly = [] (float kmh) {
        float v = kmh / 3.6f;
        // Climbs one float at a time until the product is no longer too small; the second loop
        // comes down again if it overshot. Neighbouring products can skip the wanted value, which
        // the check after the loops would report.
        while (v * 3.6f < kmh)
            v = std::nextafter (v, 1.0e9f);
        while (v * 3.6f > kmh)
            v = std::nextafter (v, -1.0e9f);
        EXPECT_EQ (v * 3.6f, kmh);
        return v;
    };
    // The halves tell the rounding rule apart: 0.5 gives 0 and 2.5 gives 2, where rounding halves
    // up would give 1 and 3. 1.5 and 3.5 go up to the even 2 and 4.
    for (auto [kmh, shown] : { std::pair { 0.5f, 0 }, { 1.5f, 2 }, { 2.5f, 2 }, { 3.5f, 4 }, { 0.0f, 0 }, { 44.2f, 44 } })
        EXPECT_EQ (ostrel::kmhOf (exactly (kmh)), shown) << kmh;
}

TEST (WebExtrasLines, OneLinePerChannelEmptyWithoutNamesOnTheHeader)
{
    // Declared before the header so that JUCE's GUI is running when the header is made and still
    // running when it is destroyed, locals going in reverse order.
    juce::ScopedJuceInitialiser_GUI gui;
    ostrel::NavHeader header;
    header.setSize (250, 44);
    const juce::StringArray names { "Clean", "Clean Turbo", "Crunch", "Crunch Turbo", "Lead", "Lead Turbo" };
    const auto speed = [] (int gear, bool turbo) { return (float) gear * (turbo ? 2.0f : 1.0f); };
    // The names are passed in, but the false keeps them off the header, so text and shown must
    // come back empty below.
    const auto lines = ostrel::navLines (names, false, speed, 3, header);
    ASSERT_EQ (lines.size(), 6);
    const char* gears[] = { "CLEAN", "CLEAN", "CRUNCH", "CRUNCH", "HI-GAIN", "HI-GAIN" };
    for (int c = 0; c < 6; ++c)
    {
        auto* line = lines[c].getDynamicObject();
        ASSERT_NE (line, nullptr);
        juce::StringArray keys;
        for (const auto& p : line->getProperties())
            keys.add (p.name.toString());
        EXPECT_EQ (keys.joinIntoString (","), "place,channel,turbo,gear,text,kmh,wanted,room,lines,shown,shownByKmh");
        // Channels come in pairs, the plain one first and its turbo second: channel 5 is place 2
        // with turbo, channel 4 the same place without.
        EXPECT_EQ ((int) line->getProperty ("place"), c / 2);
        EXPECT_EQ ((bool) line->getProperty ("turbo"), c % 2 != 0);
        EXPECT_EQ (line->getProperty ("gear").toString(), gears[c]);
        EXPECT_EQ (line->getProperty ("text").toString(), "");
        EXPECT_EQ (line->getProperty ("shown").toString(), "");
        // The steady speed: gear c/2 + 1 in m/s, doubled with turbo, times 3.6.
        EXPECT_EQ ((int) line->getProperty ("kmh"), (int) std::nearbyint ((float) (c / 2 + 1) * (c % 2 ? 2.0f : 1.0f) * 3.6f));
        // An empty text stays the same at any speed, so the list holds just its starting entry at
        // 0 km/h.
        EXPECT_EQ (juce::JSON::toString (line->getProperty ("shownByKmh"), true), "[[0, \"\"]]");
    }
}

TEST (WebExtrasLines, ANameTooLongForTheHeaderIsCutAndListedWhereItChanges)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ostrel::NavHeader header;
    header.setSize (420, 80);
    const juce::StringArray names { "Glass", "A very long channel name that no header of the dashboard has room for" };
    // Speeds up to 400 km/h: the speed's digits take more room as they grow.
    const auto speed = [] (int, bool turbo) { return turbo ? 400.0f / 3.6f : 1.0f; };
    // With one gear the two names are its plain and turbo channels: the first runs at 3.6 km/h,
    // the long one at 400.
    const auto lines = ostrel::navLines (names, true, speed, 1, header);
    ASSERT_EQ (lines.size(), 2);
    const auto* shortLine = lines[0].getDynamicObject();
    EXPECT_EQ (shortLine->getProperty ("text").toString(), "GLASS");
    EXPECT_EQ (shortLine->getProperty ("shown").toString(), "GLASS");
    EXPECT_EQ ((int) shortLine->getProperty ("lines"), 1);

    const auto* longLine = lines[1].getDynamicObject();
    EXPECT_GT ((int) longLine->getProperty ("lines"), 1);
    // 0x2026 is the single ellipsis character, the mark of a name that was cut.
    EXPECT_TRUE (longLine->getProperty ("shown").toString().endsWith (juce::String::charToString ((juce::juce_wchar) 0x2026)));
    const auto* byKmh = longLine->getProperty ("shownByKmh").getArray();
    // getArray gives null when the value is not an array, and the checks below would then read
    // through it.
    ASSERT_NE (byKmh, nullptr);
    ASSERT_GT (byKmh->size(), 1) << "more digits leave less room for the name";
    EXPECT_EQ ((int) (*byKmh)[0][0], 0);
    for (int i = 1; i < byKmh->size(); ++i)
    {
        EXPECT_GT ((int) (*byKmh)[i][0], (int) (*byKmh)[i - 1][0]);
        EXPECT_NE ((*byKmh)[i][1].toString(), (*byKmh)[i - 1][1].toString()) << "only changes are listed";
    }
    // Every listed text is the header's own fit at that speed.
    for (const auto& pair : *byKmh)
        EXPECT_EQ (pair[1].toString(), header.fit ("HI-GAIN", names[1].toUpperCase(), (int) pair[0]).shown);
    // The steady turbo speed is 400 km/h, so no change may be listed beyond it.
    EXPECT_LE ((int) byKmh->getLast()[0], 400);
}

TEST (WebExtrasSigns, FourSquaresShapedLikeTheKeyArtTheLitOneInTheStateColour)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::InstalledFactory factory (QM_TEST_FACTORY_DIR);
    const auto& skin = ostrel::titan();
    const float side = skin.layout->signSize;
    const auto& art = ostrel::artSetFor (skin);
    for (const bool highPass : { true, false })
        for (const bool lit : { false, true })
        {
            SCOPED_TRACE (juce::String (highPass ? "hpf" : "lpf") + (lit ? "-on" : "-off"));
            const auto picture = ostrel::filterSignPicture (skin, highPass, lit);
            EXPECT_EQ (picture.getWidth(), (int) std::lround (2.0f * side));
            EXPECT_EQ (picture.getHeight(), picture.getWidth());
            const auto& key = lit ? art.keyDown : art.keyUp;
            ASSERT_TRUE (key.isValid());
            // The key art's box fitted in the square, in pixels at scale 2.
            const float k = (float) key.getWidth() / (float) key.getHeight();
            // The longer side of the art fills the square and the other follows its ratio: for art
            // twice as wide as high, k is 2, w is 2 x side and h is side.
            const float w = k >= 1.0f ? 2.0f * side : 2.0f * side * k, h = k >= 1.0f ? 2.0f * side / k : 2.0f * side;
            const auto box = juce::Rectangle<float> (w, h).withCentre ({ side, side });
            const auto ink = qmtest::inkBounds (picture, juce::Colours::transparentBlack, 8);
            // Without ink the box test would say nothing and the pixel loops would not run.
            ASSERT_FALSE (ink.isEmpty());
            EXPECT_TRUE (box.expanded (1.0f).contains (ink.toFloat())) << ink.toString() << " in " << box.toString();
            const auto expected = lit ? juce::Colour (skin.state) : juce::Colour (skin.words);
            int inColour = 0, inked = 0;
            for (int y = ink.getY(); y < ink.getBottom(); ++y)
                for (int x = ink.getX(); x < ink.getRight(); ++x)
                    if (const auto p = picture.getPixelAt (x, y); p.getAlpha() > 120)
                    {
                        ++inked;
                        // Both alphas are set to 255 so that only the colour is compared; a
                        // half-covered edge pixel would otherwise miss by its alpha alone.
                        inColour += qmtest::near (p.withAlpha ((juce::uint8) 255), expected.withAlpha ((juce::uint8) 255), 24) ? 1 : 0;
                    }
            // Also keeps the share below from dividing by zero.
            ASSERT_GT (inked, 0);
            EXPECT_GT ((double) inColour / inked, 0.8);
        }
    // The two signs are mirror images of each other.
    const auto high = ostrel::filterSignPicture (skin, true, true), low = ostrel::filterSignPicture (skin, false, true);
    const auto highInk = qmtest::inkBounds (high, juce::Colours::transparentBlack, 8), lowInk = qmtest::inkBounds (low, juce::Colours::transparentBlack, 8);
    // In a mirror image the left gap of one sign equals the right gap of the other: in a picture
    // 100 wide, low ink ending at 90 puts the start of the high ink at 10, give or take 2.
    EXPECT_NEAR (highInk.getX(), high.getWidth() - lowInk.getRight(), 2);
}

TEST (WebExtrasDocument, WrittenWithCrLfAndNoByteOrderMarkOrNotAtAll)
{
    qmtest::TempDir dir;
    const juce::File folder (dir.path().string());
    auto o = new juce::DynamicObject();
    o->setProperty ("gears", 3);
    o->setProperty ("windscreen", ostrel::pointJson ({ 1.0f, 2.0f }));
    // The var takes a counted reference to the raw object and frees it with the last one, so
    // nothing here deletes it.
    const juce::var value (o);
    const auto file = folder.getChildFile ("zivuz.json");
    ASSERT_TRUE (ostrel::writeJsonCrLf (file, value));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // The length is passed because the loaded bytes have no terminating zero.
    const juce::String text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    EXPECT_EQ (static_cast<const char*> (bytes.getData())[0], '{') << "no byte-order mark";
    EXPECT_TRUE (text.contains ("\r\n"));
    // With the CR LF pairs taken out, a line feed that is left had no carriage return before it.
    EXPECT_FALSE (text.replace ("\r\n", "").contains ("\n")) << "every line ends in CR LF";
    EXPECT_EQ (juce::JSON::parse (text)["gears"], juce::var (3));

    // Widened floats of 1 and more keep every digit that reads them back (Python's shortest
    // texts of the same doubles).
    auto widened = new juce::DynamicObject();
    // These three need 17 significant digits; a writer stopping at 15 would turn
    // 26.125001907348633 into 26.1250019073486, which reads back as another double.
    widened->setProperty ("px", (double) 26.125002f);
    widened->setProperty ("just", (double) 1.0000001f);
    widened->setProperty ("y", (double) 376.3f);
    ASSERT_TRUE (ostrel::writeJsonCrLf (file, juce::var (widened)));
    const auto floats = file.loadFileAsString();
    for (const char* digits : { "26.125001907348633", "1.0000001192092896", "376.29998779296875" })
        EXPECT_TRUE (floats.contains (digits)) << digits << " in " << floats;

    // A file that cannot be replaced keeps its old content.
    const auto locked = folder.getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory());
    const auto kept = locked.getChildFile ("zivuz.json");
    ASSERT_TRUE (kept.replaceWithText ("old"));
    // Only the folder becomes read-only, not the file in it, so writing over the old file in place
    // would still succeed. The refusal expected below therefore rests on the writer needing to
    // change the folder's entries.
    ASSERT_TRUE (locked.setReadOnly (true));
    // Some accounts and systems can still create files in a read-only folder; the refusal cannot
    // be provoked there, so its checks are skipped.
    if (! locked.getChildFile ("probe").create().wasOk())
    {
        EXPECT_FALSE (ostrel::writeJsonCrLf (kept, value));
        EXPECT_EQ (kept.loadFileAsString(), "old");
    }
    // Made writable again so that the temporary folder can be cleared away.
    locked.setReadOnly (false);
    EXPECT_FALSE (ostrel::writeJsonCrLf (folder, value)) << "a folder is no file to write";
    EXPECT_TRUE (folder.isDirectory());
}
} // namespace
