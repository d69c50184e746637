// The Vintry console's places and look: the selector row and key pitch measured from the key
// names' widths in the face font, the tone row as the console lays three knobs along it, the
// slider legends, and the look's texts read through the art folder.

#include "VintryTestArt.h"

#include "amps/vintry/EditorPlaces.h"
#include "amps/vintry/Layout.h"
#include "face/Fonts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using Rf = juce::Rectangle<float>;

// The four numbers are compared one by one, so a failure shows which of them moved, and the text
// names the place. Plain constants hold to 0.001; places derived from text widths pass a wider
// tolerance, as the selector row does with 0.02.
void expectRect (Rf actual, Rf expected, const juce::String& what, float tolerance = 0.001f)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance) << what;
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), tolerance) << what;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), tolerance) << what;
}

// The framework's own string width, kerning after every glyph included: the bounding box of a
// one-line layout with its whitespace, measured another way.
float widthIn (const juce::Font& font, const char* text) { return font.getStringWidthFloat (text); }

float pitchFrom (const juce::Font& font, const std::array<juce::String, 6>& names)
{
    // (LPF, FAT), the pair across the gap between filter and selector keys, does not count.
    const std::pair<int, int> pairs[] = { { 0, 1 }, { 2, 3 }, { 3, 4 }, { 4, 5 } };
    // A pair asks for at least 7.5, so this zero is replaced even when all the names are empty.
    float pitch = 0.0f;
    for (const auto& [a, b] : pairs)
        pitch = std::max (pitch, (font.getStringWidthFloat (names[(size_t) a]) + font.getStringWidthFloat (names[(size_t) b])) / 2.0f + 7.5f);
    return pitch;
}

TEST (VintryLayout, KeyPitchIsTheWidestMeanOfNeighbouringNamesPlusSevenAndAHalf)
{
    const auto font = face::font (17.9609375f).withExtraKerningFactor (0.04f);
    // Stops the test if the font does not tell a long name from a short one, since the pitch
    // checks would then prove little.
    ASSERT_GT (widthIn (font, "BRIGHT"), widthIn (font, "FAT"));
    const auto& names = vintry::keyNames();
    // The order matters as much as the spelling: pitchFrom picks its pairs by index, with the
    // filter keys at 0 and 1 and the selector keys from 2 to 5.
    EXPECT_EQ (juce::StringArray (names.data(), (int) names.size()).joinIntoString (" "), "HPF LPF FAT BRIGHT DEPTH PRES");

    const float p = pitchFrom (font, names);
    EXPECT_NEAR (vintry::keyPitch(), p, 0.01f);
    for (const auto* name : { "HPF", "BRIGHT", "PRES", "A B" })
        EXPECT_NEAR (vintry::nameWidth (name, font), widthIn (font, name), 0.01f) << name;

    // Two long names either side of the gap: their own pair would be the widest, but it does
    // not count; a long name beside BRIGHT does.
    std::array<juce::String, 6> across { "", "WWWWWW", "WWWWWW", "B", "D", "P" };
    // The mean of two equal widths is the width itself, so this is the pitch the pair across the
    // gap would ask for.
    const float gapPair = font.getStringWidthFloat ("WWWWWW") + 7.5f;
    // Checks the reference before relying on it: the counted pairs set WWWWWW beside an empty name
    // or beside B, so they need little more than half its width plus 7.5.
    EXPECT_LT (pitchFrom (font, across), gapPair - 1.0f);
    EXPECT_NEAR (vintry::keyPitch (font, across), pitchFrom (font, across), 0.01f);
    auto beside = names;
    beside[3] = "BRIGHTERBRIGHTER";
    // Index 3 belongs to the pairs (2, 3) and (3, 4), so the longer name raises both means.
    EXPECT_GT (vintry::keyPitch (font, beside), p + 5.0f);
    EXPECT_EQ (vintry::keyPitch (font, { "", "", "", "", "", "" }), 7.5f);
}

TEST (VintryLayout, SelectorRowMovesWithTheFontAndNamesButKeepsItsHeight)
{
    const auto base = face::font (17.9609375f).withExtraKerningFactor (0.04f);
    // Scaling sideways widens the glyphs and leaves the font's height alone. The pitch must
    // follow, while the expected y of 546 and height of 34 stay the same for all cases.
    const auto wider = base.withHorizontalScale (1.3f);
    auto longerLast = vintry::keyNames();
    longerLast[5] = "PRESENCE";
    // Each case carries its own font and names, so the reference and the code under test measure
    // the same text.
    struct Case
    {
        const char* what;
        juce::Font font;
        std::array<juce::String, 6> names;
    };
    const Case cases[] = { { "the face font", base, vintry::keyNames() },
                           { "a wider font", wider, vintry::keyNames() },
                           { "a longer last name", base, longerLast } };
    std::vector<Rf> frames;
    for (const auto& c : cases)
    {
        const float p = pitchFrom (c.font, c.names), w = c.font.getStringWidthFloat (c.names[5]);
        const auto row = vintry::selectorRow (c.font, c.names);
        // The row hangs from its right end so that the last name, centred in the last of four
        // cells, ends at x 1418. With p = 80 and w = 60 the right edge is 1418 - 30 + 40 = 1428,
        // the left edge 1428 - 320 = 1108, and the last centre 1428 - 40 = 1388, half the name
        // short of 1418.
        expectRect (row.area, { 1418.0f - w / 2.0f + p / 2.0f - 4.0f * p, 546.0f, 4.0f * p, 34.0f }, c.what, 0.02f);
        EXPECT_NEAR (row.pitch, p, 0.01f) << c.what;
        EXPECT_NEAR (row.itemWidth, p, 0.01f) << c.what;
        EXPECT_EQ (row.minScale, 0.75f) << c.what;
        EXPECT_FALSE (row.spread || row.evenly) << c.what;
        // The last key's centre sits half the last name's width left of 1418.
        const auto keys = face::layoutRow (row, 4);
        // Must stop on a wrong count, because centres[3] is read next.
        ASSERT_EQ (keys.centres.size(), 4u);
        EXPECT_NEAR (keys.centres[3].x, 1418.0f - w / 2.0f, 0.02f) << c.what;
        // Four cells of one pitch fill an area of four pitches exactly, so nothing has to shrink.
        EXPECT_EQ (keys.scale, 1.0f) << c.what;
        frames.push_back (row.area);
    }
    // The frames keep the order of the cases: 0 the face font, 1 the wider font, 2 the longer last
    // name.
    EXPECT_GT (std::abs (frames[1].getX() - frames[0].getX()), 5.0f);
    EXPECT_GT (frames[1].getWidth(), frames[0].getWidth() + 5.0f);
    // The left edge is 1418 - w / 2 - 3.5 p, so a longer last name pushes the row left even where
    // the pitch stays the same.
    EXPECT_LT (frames[2].getX(), frames[0].getX() - 5.0f);
    EXPECT_EQ (vintry::vintryPlaces().selectorRow, vintry::selectorRow());
}

TEST (VintryLayout, ThreeToneKnobsFillTheRowAndTheirLabelsTopAt385)
{
    const auto places = vintry::vintryPlaces();
    face::ToneInputs in;
    in.knobNames = { "Bass", "Middle", "Treble" };
    in.parameterIds = { "a", "b", "c" };
    const auto model = face::Console::toneModelOf (places, in);
    ASSERT_EQ (model.knobRows.size(), 3u);
    EXPECT_EQ (model.knobScale, 1.0f);
    // Three knobs need two pitches between their centres and half a cell at either end: 298.4 +
    // 144 = 442.4, the width of the row. That is why the scale above is exactly 1.
    EXPECT_NEAR (2.0f * 149.2f + 144.0f, 442.4f, 0.001f);
    for (size_t i = 0; i < 3; ++i)
    {
        const auto& k = model.knobRows[i];
        // The first centre lies half a 144 cell inside the frame, at 1060.3; the others follow at
        // 1209.5 and 1358.7.
        EXPECT_NEAR (k.knob.getCentreX(), 988.3f + 72.0f + 149.2f * (float) i, 0.01f) << i;
        EXPECT_NEAR (k.knob.getCentreY(), 404.9f + 72.0f, 0.01f) << i;
        EXPECT_NEAR (k.knob.getWidth(), 127.51f, 0.001f) << i;
        EXPECT_NEAR (k.label.getY(), 385.0f, 0.001f) << i;
        EXPECT_EQ (k.label.getHeight(), 28.0f) << i;
    }
    // The cells of the first and last knobs meet the frame's ends.
    EXPECT_NEAR (model.knobRows.front().knob.getCentreX() - 72.0f, 988.3f, 0.01f);
    EXPECT_NEAR (model.knobRows.back().knob.getCentreX() + 72.0f, 988.3f + 442.4f, 0.01f);
    EXPECT_EQ (model.namePx, 21.2265625f);

    // A fourth knob shrinks the row (down to 0.59 at most) rather than overflow it.
    in.knobNames.add ("Presence");
    in.parameterIds.add ("d");
    const auto four = face::Console::toneModelOf (places, in);
    ASSERT_EQ (four.knobRows.size(), 4u);
    // Four knobs ask for 447.6 + 144 = 591.6, so the scale is 442.4 / 591.6, about 0.748. That is
    // above the 0.59 limit, so the limit itself does not come into play here.
    EXPECT_NEAR (four.knobScale, 442.4f / (3.0f * 149.2f + 144.0f), 0.001f);

    // The filter keys are 82.5 x 66 on their centres; a selector key's name box is 120 x 20
    // with its top 10 above 588.5.
    ASSERT_GE (model.keyRows.size(), 2u);
    // Without selector entries the two filter keys already stand at the front of the list. The
    // first one's corner is 1117.7833 - 41.25 = 1076.5333 across and 573 - 33 = 540 down.
    expectRect (model.keyRows[0].key, vintry::centredRect ({ 1117.7833f, 573.0f }, 82.5f, 66.0f), "high-pass key");
    expectRect (model.keyRows[1].key, vintry::centredRect ({ 1288.5167f, 573.0f }, 82.5f, 66.0f), "low-pass key");
    in.entries = { face::SelectorEntry { 2, 0, 1, 0, "Fat", "FAT", {} } };
    const auto keyed = face::Console::toneModelOf (places, in);
    // The one entry adds its row behind the two filter keys, at index 2.
    ASSERT_EQ (keyed.keyRows.size(), 3u);
    EXPECT_EQ (keyed.keyRows[2].key.getWidth(), 34.0f);
    EXPECT_NEAR (keyed.keyRows[2].nameBox.getY(), 578.5f, 0.001f);
    EXPECT_EQ (keyed.keyRows[2].nameBox.getWidth(), 120.0f);
    EXPECT_EQ (keyed.keyRows[2].nameBox.getHeight(), 20.0f);
}

TEST (VintryLayout, SliderLegendsAndCentredRectangles)
{
    // A legend takes x and width from its slider. Its own band runs from 625 to 655, which ends 5
    // above the sliders' top at 660.
    const Rf sliders[] = { { 258, 660, 342, 53 }, { 665, 660, 345, 53 }, { 1073, 660, 341, 53 } };
    for (int i = 0; i < 3; ++i)
    {
        const auto& s = sliders[i];
        expectRect (vintry::sliderLegend (i), { s.getX(), 625, s.getWidth(), 30 }, "legend " + juce::String (i));
        expectRect (vintry::vintryPlaces().sliderNames[(size_t) i], vintry::sliderLegend (i), "place " + juce::String (i));
    }
    // An index out of range is clamped to the nearest slider: -1 gives the first legend and 7 the
    // third.
    expectRect (vintry::sliderLegend (-1), vintry::sliderLegend (0), "below the first");
    expectRect (vintry::sliderLegend (7), vintry::sliderLegend (2), "past the last");
    // Half the size is taken off the centre: 100 - 20 = 80 and 50 - 5 = 45.
    expectRect (vintry::centredRect ({ 100, 50 }, 40, 10), { 80, 45, 40, 10 }, "centred");
    expectRect (vintry::centredRect ({ 0, 0 }, 0, 0), { 0, 0, 0, 0 }, "empty");
}

TEST (VintryLayout, PlacesHoldTheCockpitsRowsAndKeepTheDefaultsElsewhere)
{
    const auto p = vintry::vintryPlaces();
    // Untouched places are compared with a fresh default object rather than with numbers, so a
    // changed default in the console does not break this test.
    const face::Console::Places defaults;
    // A square of side 171.864 around the centre (653.6, 503.6).
    expectRect (p.drive, { 567.668f, 417.668f, 171.864f, 171.864f }, "drive");
    expectRect (p.knobRow.area, { 988.3f, 404.9f, 442.4f, 144 }, "tone row");
    EXPECT_EQ (p.knobRow.pitch, 149.2f);
    EXPECT_EQ (p.knobRow.itemWidth, 144.0f);
    EXPECT_EQ (p.knobRow.minScale, 0.59f);
    EXPECT_FALSE (p.knobRow.spread || p.knobRow.evenly);
    EXPECT_EQ (p.knobSize, 127.51f);
    EXPECT_EQ (p.knobNameY, 394.0f);
    EXPECT_EQ (p.knobNameDrop, defaults.knobNameDrop);
    EXPECT_EQ (p.keySize, 34.0f);
    EXPECT_EQ (p.keyWidth, 82.5f);
    EXPECT_EQ (p.keyHeight, 66.0f);
    EXPECT_EQ (p.selectorNameYOver, 588.5f);
    EXPECT_EQ (p.selectorNameYUnder, 588.5f);
    EXPECT_EQ (p.selectorNameWidth, defaults.selectorNameWidth);
    const juce::Point<float> spots[] = { { 626, 60 }, { 726, 60 }, { 834, 60 }, { 901, 60 }, { 967, 60 }, { 1035, 60 } };
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ (p.holes[i], spots[i]) << i;
        EXPECT_TRUE (p.keyRects[i].isEmpty()) << i;
    }
    EXPECT_EQ (p.holeKeySize, 40.0f);
    expectRect (p.tuner, { 635, 799, 402, 104 }, "tuner");
    expectRect (p.inMeter, { 47, 383, 53, 350 }, "input meter");
    expectRect (p.outFader, { 1562, 383, 65, 350 }, "output fader");
    expectRect (p.lamps[3], { 1556, 824, 55, 48 }, "limiter lamp");
    // Guards the read of index 2 below.
    ASSERT_EQ (p.emblemFace.size(), 7u);
    EXPECT_EQ (p.emblemFace[2], juce::Point<float> (926.28f, 267.68f));
    expectRect (p.emblemMark, { 787.08f, 246.56f, 97.92f, 96 }, "badge mark");
    expectRect (p.version, { 1372, 797, 124, 30 }, "version");
    expectRect (p.load, { 1246, 908, 126, 26 }, "load");
    expectRect (p.memory, { 316, 908, 140, 26 }, "memory");
    expectRect (p.preset, { 168, 797, 140, 30 }, "preset");
    expectRect (p.gateDoor, { 25, 791.5f, 100, 28 }, "gate door");
    expectRect (p.limiterDoor, { 1545.5f, 791.5f, 100, 28 }, "limiter door");
    EXPECT_EQ (p.gateDoorAngle, 0.0f);
    EXPECT_EQ (p.limiterDoorAngle, 0.0f);
    // The label is a C string, so its characters are compared and not its address.
    EXPECT_STREQ (p.limiterLabel, "LIMITER");
    EXPECT_EQ (p.readingPx, 17.9609375f);
    EXPECT_TRUE (p.filterKeysShown);
    EXPECT_EQ (p.selectorPlateHeight, 0.0f);
}

using vintrytest::ArtFolder;

TEST (VintryLook, MarkAndMidiMapAreReadFromTheArtFolderAndFoldersReadAsNothing)
{
    ArtFolder folder;
    const vintry::CockpitArt art;
    const auto none = vintry::vintryLook (art);
    EXPECT_TRUE (none.mark.isEmpty());
    EXPECT_TRUE (none.midiMap.isEmpty());

    folder.art.getChildFile ("mark.svg").replaceWithText ("<svg>mark</svg>");
    folder.art.getChildFile ("midi.txt").replaceWithText ("turbo cc 64");
    // The same art object now gives other texts, so vintryLook must read them from the folder at
    // each call and not keep the first answer.
    const auto read = vintry::vintryLook (art);
    EXPECT_EQ (read.mark, "<svg>mark</svg>");
    EXPECT_EQ (read.midiMap, "turbo cc 64");

    // A folder in the file's place, here and in the factory, reads as missing.
    const auto faces = folder.factory.getChildFile ("Faces").getChildFile ("VintryAmp");
    for (const char* name : { "mark.svg", "midi.txt" })
    {
        // The file has to go first: a directory cannot be created under a name that a file still
        // holds.
        ASSERT_TRUE (folder.art.getChildFile (name).deleteFile());
        ASSERT_TRUE (folder.art.getChildFile (name).createDirectory());
        // The factory copy is a directory as well, so no readable file is left for the fallback to
        // find.
        ASSERT_TRUE (faces.getChildFile (name).createDirectory());
    }
    const auto folders = vintry::vintryLook (art);
    EXPECT_TRUE (folders.mark.isEmpty());
    EXPECT_TRUE (folders.midiMap.isEmpty());

    // The factory's own file is found behind the override folder.
    ASSERT_TRUE (faces.getChildFile ("midi.txt").deleteRecursively());
    // The override folder still holds a directory of this name, so the search has to pass over it
    // to reach this file.
    faces.getChildFile ("midi.txt").replaceWithText ("factory map");
    EXPECT_EQ (vintry::vintryLook (art).midiMap, "factory map");
}

TEST (VintryLook, ColoursPointersAndPicturesOfTheSetGiven)
{
    // The look points into this object's pictures, so the art has to outlive the look.
    const vintry::CockpitArt art;
    const auto look = vintry::vintryLook (art);
    EXPECT_EQ (look.words.getARGB(), 0xffc9b8f5u);
    EXPECT_EQ (look.values.getARGB(), 0xffece9f6u);
    EXPECT_EQ (look.state.getARGB(), 0xffff8a3du);
    EXPECT_EQ (look.emblemLamp.getARGB(), 0xff9a7affu);
    // Zero ARGB is fully transparent, so these three colours add no ink.
    for (auto c : { look.handLight, look.edge, look.shade })
        EXPECT_EQ (c.getARGB(), 0u);
    EXPECT_EQ (look.leastAlpha, 0.0f);
    EXPECT_EQ (look.weight, 0.0f);

    const struct
    {
        face::Console::Look::Pointer pointer;
        float inner, outer, width;
    } pointers[] = { { look.drivePointer, 0.32f, 0.76f, 0.068f }, { look.tonePointer, 0.335f, 0.7f, 0.076f } };
    for (const auto& p : pointers)
    {
        EXPECT_EQ (p.pointer.inner, p.inner);
        EXPECT_EQ (p.pointer.outer, p.outer);
        EXPECT_EQ (p.pointer.width, p.width);
    }

    // These compare addresses, not pixels: the look must refer to the pictures of the set it was
    // given, without copying them.
    EXPECT_EQ (look.knobDrive, &art.knobDrive);
    EXPECT_EQ (look.knobTone, &art.knobTone);
    EXPECT_EQ (look.sliderCap, &art.faderCap);
    // The sliders and the fader share one cap picture.
    EXPECT_EQ (look.faderCap, &art.faderCap);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (look.lamps[i], &art.lamps[i]) << i;
    // Without an argument the look refers to the shared set that cockpitArt returns.
    EXPECT_EQ (vintry::vintryLook().knobDrive, &vintry::cockpitArt().knobDrive);
}
} // namespace
