// The faces' web forms: colours and rectangles as the documents write them, the JSON text
// read back with the framework's own parser and checked against the C library's rounding,
// and the text put in place through a hidden file, with the old one kept when that fails.

#include "face/WebJson.h"

#include "support/Fixtures.h"
#include "support/OrdinaryUser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace
{
juce::File folderOf (const qmtest::TempDir& dir) { return juce::File (juce::String (dir.path().string())); }

TEST (WebJson, ColoursAndRectanglesInTheDocumentsForms)
{
    struct Case
    {
        juce::uint32 argb;
        const char* text;
    };
    for (const auto& c : { Case { 0xffff8a3d, "#ff8a3dff" }, Case { 0xffd9c8ff, "#d9c8ffff" },
                           Case { 0x0a0b0c0d, "#0b0c0d0a" }, Case { 0x59b9a6ff, "#b9a6ff59" }, Case { 0, "#00000000" } })
        EXPECT_EQ (face::colourText (juce::Colour (c.argb)), c.text);

    // A float is widened exactly and written so that it reads back the same; ints stay ints.
    const auto rect = face::rectJson ({ 0.04f, 1.0f, 26.125002f, 941.0f });
    auto* o = rect.getDynamicObject();
    o->setProperty ("n", 4);
    o->setProperty ("none", juce::var());
    o->setProperty ("on", true);
    o->setProperty ("text", juce::String::fromUTF8 ("\"Hall\" \xc3\xa9"));
    const auto text = face::webJsonText (rect);
    EXPECT_EQ (text, "{\n  \"x\": 0.03999999910593033,\n  \"y\": 1.0,\n  \"w\": 26.125001907348633,\n  \"h\": 941.0,\n"
                     "  \"n\": 4,\n  \"none\": null,\n  \"on\": true,\n  \"text\": \"\\\"Hall\\\" \xc3\xa9\"\n}");
    const auto back = juce::JSON::parse (text);
    EXPECT_EQ ((double) back["w"], (double) 26.125002f);
    EXPECT_EQ (back["text"].toString(), juce::String::fromUTF8 ("\"Hall\" \xc3\xa9"));

    const auto point = face::webJsonText (face::pointJson ({ 0.85f, -2.0f }));
    EXPECT_EQ (point, "{\n  \"x\": 0.8500000238418579,\n  \"y\": -2.0\n}");
}

TEST (WebJson, ALimitOfDecimalPlacesRoundsEachNumberAsTheCLibraryDoes)
{
    struct Case
    {
        double value;
        const char* text; // as written at 15 places; null: only checked against printf
    };
    const Case cases[] = {
        { (double) 0.33f, "0.330000013113022" },
        { (double) 26.125002f, "26.125001907348633" },
        { (double) 0.9f, "0.899999976158142" },
        { 2.0, "2.0" },
        { 0.1, "0.1" },
        { 1e-20, "0.0" },
        { -1e-17, "0.0" }, // no negative zero
        { -3.926991, "-3.926991" },
        { (double) 8.63938f, nullptr },
        { 1.0 / 3.0, "0.333333333333333" },
        { 123456789.123456789, nullptr },
        { 1e20, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        juce::Array<juce::var> list;
        list.add (c.value);
        const auto text = face::webJsonText (list, 15);
        const auto number = text.fromFirstOccurrenceOf ("[", false, false).upToLastOccurrenceOf ("]", false, false).trim();
        if (c.text != nullptr)
        {
            EXPECT_EQ (number, c.text);
        }
        // Independently: glibc's printf to 15 places, read back, is the same double.
        char reference[400];
        std::snprintf (reference, sizeof (reference), "%.15f", c.value);
        EXPECT_EQ (std::strtod (number.toRawUTF8(), nullptr) + 0.0, std::strtod (reference, nullptr) + 0.0) << reference;
        const auto decimals = number.fromFirstOccurrenceOf (".", false, false).initialSectionContainingOnly ("0123456789");
        EXPECT_LE (decimals.length(), 15);
    }

    // Integers, texts and what is not finite are left as they are.
    juce::Array<juce::var> other { juce::var (7), juce::var ((juce::int64) 1 << 40), juce::var ("0.123456789012345678"),
                                   juce::var (std::numeric_limits<double>::infinity()) };
    EXPECT_EQ (face::webJsonText (other, 15).removeCharacters (" \n"), "[7,1099511627776,\"0.123456789012345678\",null]");
    EXPECT_EQ (face::webJsonText (juce::var ((double) 0.33f), 2), "0.33");
}

TEST (WebJson, TheTextGoesInPlaceWithCrLfThroughAHiddenFile)
{
    qmtest::TempDir dir;
    const auto folder = folderOf (dir);
    const auto target = folder.getChildFile ("places.json");
    ASSERT_TRUE (target.replaceWithText ("old"));

    ASSERT_TRUE (face::replaceWithWebText (target, "{\n  \"a\": 1\r\n}\n"));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "{\r\n  \"a\": 1\r\n}\r\n") << "every line ending once CR LF, none doubled";
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file left";

    // No folder: nothing is made.
    const auto nowhere = folder.getChildFile ("missing").getChildFile ("done.txt");
    EXPECT_FALSE (face::replaceWithWebText (nowhere, "done"));
    EXPECT_FALSE (nowhere.getParentDirectory().exists());

    // A target that cannot be replaced keeps its text, and the temporary file goes.
    const auto locked = folder.getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory());
    const auto old = locked.getChildFile ("places.json");
    ASSERT_TRUE (old.replaceWithText ("old text"));
    qmtest::OrdinaryUser::openToOthers (dir.path());
    // Root's file in a sticky folder open to all: "nobody" may write beside it but not over it.
    // Outside root the folder is read-only instead.
    if (qmtest::OrdinaryUser::needed())
        ::chmod (locked.getFullPathName().toRawUTF8(), 01777);
    else
        ::chmod (locked.getFullPathName().toRawUTF8(), 0555);
    {
        qmtest::OrdinaryUser nobody;
        EXPECT_FALSE (face::replaceWithWebText (old, "new text"));
    }
    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ (old.loadFileAsString(), "old text");
    EXPECT_EQ (locked.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file left";
}
} // namespace
