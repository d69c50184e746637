/*
 * Tests the cabinet lists, both those built from embedded preset texts and those scanned from
 * folders on disk. The factory lists are checked against names worked out here from the preset
 * file names, and against a search that must find each state at its own place. The folder tests
 * write small preset files below a temporary home and compare the names that come back. Kind 2 is
 * guitar and kind 1 is bass, and any other number tried here is treated as bass. The last test
 * makes the calls that hand out the shared lists from several threads and expects one list object
 * for each kind.
 */
#include "synth/Cabinets.h"
#include "synth/FactoryCabinets.h"

#include "support/Fixtures.h"
#include "support/RunTogether.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using device::Cabinets;
using pallon::State;

// The cast to unsigned char is needed because toupper is undefined for negative values, which the
// bytes of a middle dot would be where char is signed.
std::string upper (std::string s)
{
    for (char& c : s)
        c = (char) std::toupper ((unsigned char) c);
    return s;
}

std::vector<std::string> split (const std::string& s, char at)
{
    // Starting with one empty part means the result is never empty, so callers may use parts[0]
    // and parts.back() even for an empty text. Two separators in a row give an empty part between
    // them.
    std::vector<std::string> parts (1);
    for (char c : s)
        if (c == at)
            parts.emplace_back();
        else
            parts.back() += c;
    return parts;
}

// What a factory preset's name and style must be, worked out from its file name alone:
// "blues-01-2x12-delta" is "BLUES: 2x12 DELTA" (bass: "BLUES · 2x12 DELTA"), the plain ones
// name their size, back and horn and the two microphones of their state.
struct Expected
{
    std::string name, style;
};

// A styled file name splits into prefix, number, size and then the words of its name. For kind 2,
// "top12-01-4x12-selfish-gene" gives "TOP 12: 4x12 SELFISH GENE" with the style "Top 12". A first
// part that is not in the style table makes the preset a plain one, whose name also depends on the
// state.
Expected expectedOf (int kind, const std::string& file, const State& state)
{
    const auto parts = split (file, '-');
    // The two escapes are the UTF-8 bytes of the middle dot. The space after them also ends the
    // second escape, which would otherwise take in a following hex digit.
    const std::string separator = kind == 2 ? ": " : " \xc2\xb7 ";
    // Two prefixes share a style: "modern-13-4x6-neo" is listed as METAL, just like a file that
    // starts with "metal".
    const std::vector<std::pair<std::string, std::string>> styles = {
        { "blues", "Blues" },
        { "metal", "Metal" },
        { "modern", "Metal" },
        { "punk", "Punk" },
        { "rock", "Rock" },
        { "top12", "Top 12" }
    };
    for (const auto& [prefix, style] : styles)
        if (parts[0] == prefix)
        {
            std::string word;
            // Part 1, the number, is left out of the name, and part 2, the size, is used below
            // without upper so that its x stays small.
            for (std::size_t i = 3; i < parts.size(); ++i)
                word += (i > 3 ? " " : "") + upper (parts[i]);
            return { upper (style) + separator + parts[2] + " " + word, style };
        }
    // For bass, "1x12-closed-horn" with a horn level of -6 becomes "1x12 CLOSED HORN -6" in front
    // of the microphones. The loop skips the horn part because the kind 1 branch adds it back
    // together with its level, or adds NO HORN when the file name does not end in it.
    std::string sizeAndBack = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (parts[i] != "horn")
            sizeAndBack += " " + upper (parts[i]);
    if (kind == 1)
        sizeAndBack += parts.back() == "horn" ? " HORN " + std::to_string ((int) state.horn_db) : " NO HORN";
    return { sizeAndBack + separator + upper (state.a.model) + "+" + upper (state.b.model), "Typical" };
}

// File names carry no apostrophes, so a name such as ANCESTOR'S TALE can match the derived one
// only after they are removed. The exact spelling is checked separately for two presets.
std::string withoutApostrophes (std::string s)
{
    std::erase (s, '\'');
    return s;
}

TEST (CabinetCatalogue, FactoryListsHoldEveryPresetInTableOrderNamedByTheRules)
{
    for (int kind : { 1, 2 })
    {
        const auto names = device::factoryCabinetNames (kind);
        const auto& entries = Cabinets::builtIn (kind);
        // Both counts are asserted before the loop, since names and entries are read there with
        // the same index. Adding or removing a factory preset means changing these numbers, which
        // the concurrency test at the end repeats.
        ASSERT_EQ (names.size(), kind == 2 ? 69u : 70u);
        ASSERT_EQ (entries.size(), names.size()) << kind;
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            const auto& entry = entries[i];
            const auto expected = expectedOf (kind, names[i], entry.state);
            EXPECT_EQ (withoutApostrophes (entry.name), expected.name) << names[i];
            EXPECT_EQ (entry.style, expected.style) << names[i];
            EXPECT_TRUE (entry.file.empty());
            EXPECT_EQ (Cabinets::kindOf (entry.state), kind) << names[i];
            // The plain bass presets say whether their horn is on; the styled ones keep theirs.
            if (kind == 1 && expected.style == "Typical")
            {
                EXPECT_EQ (entry.state.horn, std::string (names[i]).ends_with ("-horn")) << names[i];
            }
            // Each text is its name and style lines in front of the writer's own layout.
            EXPECT_EQ (Cabinets::embeddedText (kind, names[i]),
                       "name = \"" + entry.name + "\"\nstyle = \"" + entry.style + "\"\n" + Cabinets::writeDescription (entry.state))
                << names[i];
        }
    }
    EXPECT_EQ (Cabinets::builtIn (2)[41].name, "TOP 12: 4x12 ANCESTOR'S TALE");
    EXPECT_EQ (Cabinets::builtIn (2)[44].name, "TOP 12: 4x12 NEPTUNE'S ARCS");
    EXPECT_EQ (Cabinets::builtIn (1)[40].name, "1x12 CLOSED HORN -6 \xc2\xb7 MD421+U47");
    EXPECT_EQ (Cabinets::builtIn (1)[41].name, "1x12 OPEN NO HORN \xc2\xb7 MD421+U47");
    // Equal data pointers show that the other kind numbers give the very same bass list and not a
    // copy with equal contents.
    EXPECT_EQ (Cabinets::builtIn (0).data(), Cabinets::builtIn (1).data());
    EXPECT_EQ (Cabinets::builtIn (-1).data(), Cabinets::builtIn (3).data());
}

TEST (CabinetCatalogue, TheTwoExampleDocumentsHoldTheirValues)
{
    // Returns a copy. A name that is not found records a failure and gives a default cabinet, so
    // the test goes on and the checks after it fail too.
    const auto find = [] (int kind, const std::string& name) {
        const auto& entries = Cabinets::builtIn (kind);
        for (const auto& e : entries)
            if (e.name == name)
                return e;
        ADD_FAILURE() << name;
        return Cabinets::Cabinet {};
    };
    const auto ported = find (2, "1x12 PORTED: SM57+RIBBON");
    EXPECT_EQ (ported.style, "Typical");
    // Fields that are not set below keep their defaults, so the comparison also requires the
    // preset to leave them at those defaults.
    State expected;
    expected.box = "1x12-open";
    expected.back = 1;
    expected.horn = false;
    expected.horn_db = 0;
    expected.blend = 0.35;
    expected.a = { true, "sm57", -0.3, 0.0, 0.03, 0.0 };
    expected.b = { true, "ribbon", 0.375, 0.0, 0.075, 0.0 };
    EXPECT_EQ (ported.state, expected);
    EXPECT_EQ (Cabinets::indexInBuiltIn (2, expected), 56);

    const auto thump = find (1, "ROCK \xc2\xb7 1x15 THUMP");
    EXPECT_EQ (thump.style, "Rock");
    // The same State is reused: back, horn and blend keep the values set for the first example,
    // and only the box, the horn level and the microphones change. The horn level counts in the
    // comparison even though the horn is off.
    expected.box = "1x15-classic";
    expected.horn_db = -6;
    expected.a = { true, "md421", -0.3, 0.0, 0.04, 0.0 };
    expected.b = { true, "d112", 0.825, 0.0, 0.066, 0.0 };
    EXPECT_EQ (thump.state, expected);
    EXPECT_EQ (Cabinets::indexInBuiltIn (1, expected), 36);
}

TEST (CabinetCatalogue, FeaturedListsAreTheTwelveOfEachKind)
{
    // Short names in list order, without style and separator. The expected entry puts its place in
    // front, counted from one, so the first guitar entry reads "1: 4x12 SELFISH GENE".
    const char* guitar[] = { "4x12 SELFISH GENE", "4x12 ANCESTOR'S TALE", "4x12 GREEN MARS", "4x12 MOONBOW",
                             "4x12 NEPTUNE'S ARCS", "2x12 RED SPOT", "1x12 TIKTAALIK", "1x10 BEAGLE 2",
                             "4x12 TITAN LAKES", "4x12 KUIPER BELT", "4x12 QUANTUM LEAP", "4x12 SUPERSTRING" };
    const char* bass[] = { "8x10 STACK", "6x10 WALL", "4x10 CRUNCH", "4x10 SHEEN", "2x12 TORQUE", "2x10 GUTTER",
                           "1x15 THUMP", "1x15 EXTENDED", "1x12 SQUAT", "1x12 CLUB", "4x6 BOX", "4x6 NEO" };
    for (int kind : { 1, 2 })
    {
        const auto& featured = Cabinets::list (kind);
        ASSERT_EQ (featured.size(), 12u);
        for (std::size_t i = 0; i < 12; ++i)
        {
            EXPECT_EQ (featured[i].name, std::to_string (i + 1) + ": " + (kind == 2 ? guitar : bass)[i]);
            EXPECT_TRUE (featured[i].file.empty());
            EXPECT_TRUE (featured[i].style.empty());
            // Each is a factory preset, whose state the full list holds too.
            EXPECT_GE (Cabinets::indexInBuiltIn (kind, featured[i].state), 0) << featured[i].name;
        }
    }
    // Compares addresses, so an unknown kind must give the bass list object itself.
    EXPECT_EQ (&Cabinets::list (3), &Cabinets::list (1));
}

TEST (CabinetCatalogue, BuiltInIndexOfFindsAFeaturedIdInItsKindsList)
{
    struct Case
    {
        const char* id;
        int kind, index;
    };
    // The index is the place in the featured list, counted from zero, and not the number inside
    // the id: punk-17 stands at 8. An id that is not found gives kind 0 and index -1.
    const Case cases[] = {
        { "rock-03-8x10-stack", 1, 0 },
        { "punk-17-1x12-squat", 1, 8 },
        { "modern-13-4x6-neo", 1, 11 },
        { "top12-01-4x12-selfish-gene", 2, 0 },
        { "top12-03-4x12-green-mars", 2, 2 },
        { "top12-12-4x12-superstring", 2, 11 },
        // A factory preset that is not featured, another letter case, and nothing at all.
        { "rock-02-8x10-arena", 0, -1 },
        { "TOP12-03-4x12-green-mars", 0, -1 },
        { "", 0, -1 },
    };
    for (const auto& c : cases)
    {
        const auto found = Cabinets::builtInIndexOf (c.id);
        EXPECT_EQ (found.kind, c.kind) << c.id;
        ASSERT_EQ (found.index, c.index) << c.id;
        // The entry found is the preset the id names.
        if (found.index >= 0)
        {
            // Reads the preset text afresh by its id and compares states, so a right index into a
            // list in the wrong order would still fail.
            EXPECT_EQ (Cabinets::list (found.kind)[(size_t) found.index].state,
                       Cabinets::readDescription (Cabinets::embeddedText (c.kind, c.id)).value())
                << c.id;
        }
    }
}

TEST (CabinetCatalogue, FeaturedNumbersCloseOverADocumentThatDoesNotRead)
{
    std::vector<std::string> texts;
    for (const char* name : device::featuredCabinetNames (1))
        texts.push_back (Cabinets::embeddedText (1, name));
    // Replaces the fourth text, SHEEN, with one that has a name but does not read as a
    // description.
    texts[3] = "name = \"METAL \xc2\xb7 4x10 SHEEN\"\npallon = 1\nbox = \"4x10-neo\"\nhorn_db = 4\n";
    const auto entries = Cabinets::featuredOf (texts);
    // Numbers are given after unreadable texts are dropped: TORQUE moves from 5 to 4, and NEO from
    // 12 to 11.
    ASSERT_EQ (entries.size(), 11u);
    EXPECT_EQ (entries[2].name, "3: 4x10 CRUNCH");
    EXPECT_EQ (entries[3].name, "4: 2x12 TORQUE");
    EXPECT_EQ (entries[10].name, "11: 4x6 NEO");

    const std::string body = "pallon = 1\nbox = \"4x12-closed\"\n";
    const std::vector<std::string> names = {
        "name = \"PLAIN WORDS\"\n" + body,     // neither separator: the whole name
        "name = \"A: B \xc2\xb7 C\"\n" + body, // the middle dot wins over an earlier colon
        "name = \"X \xc2\xb7   \"\n" + body,   // nothing after the dot: after the colon, then whole
        "name = \"FIRST:  SECOND \"\n" + body, // trimmed
        body,                                  // no name at all
    };
    const auto shortNames = Cabinets::featuredOf (names);
    ASSERT_EQ (shortNames.size(), 5u);
    EXPECT_EQ (shortNames[0].name, "1: PLAIN WORDS");
    EXPECT_EQ (shortNames[1].name, "2: C");
    // Nothing is left after the dot and there is no colon to try, so the whole name is used as it
    // stands, with its trailing blanks.
    EXPECT_EQ (shortNames[2].name, "3: X \xc2\xb7   ");
    EXPECT_EQ (shortNames[3].name, "4: SECOND");
    // A description without a name still reads, so it keeps its entry and its number with nothing
    // after them.
    EXPECT_EQ (shortNames[4].name, "5: ");
}

TEST (CabinetCatalogue, KindForAndEmbeddedTexts)
{
    for (int kind : { 0, 1, 3, -1 })
    {
        EXPECT_EQ (Cabinets::kindFor (kind), 1) << kind;
        // The result is a reference to one lasting object for each kind, so callers that compare
        // or keep its address get the same one each time.
        EXPECT_EQ (&Cabinets::kindFor (kind), &Cabinets::kindFor (1));
    }
    EXPECT_EQ (Cabinets::kindFor (2), 2);
    EXPECT_NE (&Cabinets::kindFor (2), &Cabinets::kindFor (1));

    // The guitar and bass sets both hold a "1x12-open"; each kind reads its own.
    EXPECT_EQ (Cabinets::quotedValue (Cabinets::embeddedText (2, "1x12-open"), "name"), "1x12 OPEN: SM57+RIBBON");
    EXPECT_EQ (Cabinets::quotedValue (Cabinets::embeddedText (0, "1x12-open"), "name"), "1x12 OPEN NO HORN \xc2\xb7 MD421+U47");
    // Preset names must match exactly: an added extension, another letter case or a trailing blank
    // gives the empty text and not the nearest preset.
    for (const char* nothing : { "", "cabinets", "1x12-open.toml", "1X12-OPEN", "blues-01-2x12-delta " })
        EXPECT_EQ (Cabinets::embeddedText (2, nothing), "") << nothing;
    // A guitar preset asked for as bass is not found, as the sets are not searched together.
    EXPECT_EQ (Cabinets::embeddedText (1, "blues-01-2x12-delta"), "");
}

TEST (CabinetCatalogue, QuotedValues)
{
    struct Case
    {
        std::string text, key, value;
    };
    // The search looks for the key followed by one space, an equals sign, one space and a quote,
    // and takes what follows up to the next quote or the end of the text. That is why nickname
    // answers for name, and name="tight" gives nothing. An escaped quote ends the value too, which
    // leaves the backslash as its last character.
    const Case cases[] = {
        { "name = \"Warm\"\n", "name", "Warm" },
        { "nickname = \"Nick\"\nname = \"Warm\"\n", "name", "Nick" }, // a plain substring search
        { "style = \"a\" name = \"b\"", "name", "b" },                // anywhere, not only at a line start
        { "name = \"open to the end", "name", "open to the end" },
        { "name = \"with \\\" escape\"", "name", "with \\" },
        { "name=\"tight\"\n", "name", "" },
        { "Name = \"capital\"\n", "name", "" },
        { "name = \"\"\n", "name", "" },
        { "", "name", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Cabinets::quotedValue (c.text, c.key), c.value) << c.text;
}

TEST (CabinetCatalogue, IndexInBuiltInFindsEachFactoryStateAndNothingElse)
{
    // Each entry changes one field and has to leave a value that differs from the preset's own,
    // whatever that was. This is why back, model and slope pick between two values. The room is
    // simply set, so this relies on no factory preset using "hall" already.
    const std::vector<std::pair<const char*, std::function<void (State&)>>> changes = {
        { "box", [] (State& s) { s.box += "-b"; } },
        { "back", [] (State& s) { s.back = s.back == 3 ? 2 : 3; } },
        { "speaker", [] (State& s) { s.speaker += "x"; } },
        { "wall", [] (State& s) { s.wall = ! s.wall; } },
        { "cone", [] (State& s) { s.cone += "x"; } },
        { "room", [] (State& s) { s.room = "hall"; } },
        { "horn", [] (State& s) { s.horn = ! s.horn; } },
        { "horn_db", [] (State& s) { s.horn_db -= 1; } },
        { "mic a x", [] (State& s) { s.a.x += 0.001; } },
        { "mic a angle", [] (State& s) { s.a.angle += 1; } },
        { "mic b on", [] (State& s) { s.b.on = ! s.b.on; } },
        { "mic b model", [] (State& s) { s.b.model = s.b.model == "u87" ? "sm57" : "u87"; } },
        { "mic b distance", [] (State& s) { s.b.distance += 0.001; } },
        { "blend", [] (State& s) { s.blend += 0.001; } },
        { "align", [] (State& s) { s.align = ! s.align; } },
        { "invert", [] (State& s) { s.invert = ! s.invert; } },
        { "shift", [] (State& s) { s.shift += 0.01; } },
        { "eq on", [] (State& s) { s.eq.on = ! s.eq.on; } },
        { "eq low-pass slope", [] (State& s) { s.eq.low_pass_slope = s.eq.low_pass_slope == 48 ? 24 : 48; } },
        { "bell 3 q", [] (State& s) { s.eq.bells[2].q += 0.01; } },
    };
    for (int kind : { 1, 2 })
    {
        const auto& entries = Cabinets::builtIn (kind);
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            // As equal states would give equal answers, finding every entry at its own index also
            // shows that no two presets of one kind share a state.
            EXPECT_EQ (Cabinets::indexInBuiltIn (kind, entries[i].state), (int) i) << entries[i].name;
            for (const auto& [what, change] : changes)
            {
                // Works on a copy, so each change starts from the untouched preset and the shared
                // list stays as it is.
                State changed = entries[i].state;
                change (changed);
                // A changed back or horn may land on a twin (a plain box with another back, a
                // plain bass box without its horn); any other change leaves the list.
                const int found = Cabinets::indexInBuiltIn (kind, changed);
                const bool twinPossible = std::string (what) == "horn" || std::string (what) == "back";
                if (found >= 0 && twinPossible)
                {
                    EXPECT_NE (found, (int) i);
                    EXPECT_EQ (entries[(std::size_t) found].state, changed) << entries[i].name << ", " << what;
                }
                else
                {
                    // Horn and back changes that hit no twin arrive here as well, with -1.
                    EXPECT_EQ (found, -1) << entries[i].name << ", " << what;
                }
            }
        }
        // A default State is not a factory preset of either kind.
        EXPECT_EQ (Cabinets::indexInBuiltIn (kind, State {}), -1);
    }
    // The other kind's list does not hold it.
    EXPECT_EQ (Cabinets::indexInBuiltIn (1, Cabinets::builtIn (2).front().state), -1);
}

// A preset document with a name line (when given) in front of a state's text.
std::string presetText (const std::string& box, const std::string& nameLine = {})
{
    // Only the box differs from a default State, and the box is what decides the kind. The
    // description itself holds no name, so without a name line the list has to fall back on the
    // file name.
    State s;
    s.box = box;
    return nameLine + Cabinets::writeDescription (s);
}

void writeFile (const fs::path& path, const std::string& text)
{
    // Makes missing folders first, so a test can name a deep path directly. Binary mode keeps the
    // bytes as given, and the temporary stream closes at the end of its statement, so the file is
    // complete when this returns.
    fs::create_directories (path.parent_path());
    std::ofstream (path, std::ios::binary) << text;
}

std::vector<std::string> namesOf (const Cabinets::List& entries)
{
    // Keeps the order of the list, so comparing the result checks the sorting as well.
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back (e.name);
    return names;
}

fs::path builderFolder (const qmtest::ScopedHome& home, int kind)
{
    // Only puts the path together; the folder appears when writeFile puts something in it.
    return home.path() / "Documents" / "Quillmoor" / Cabinets::builderFolderName (kind) / "Presets";
}

TEST (CabinetFolders, BuilderFoldersListTheirOwnKindOnly)
{
    // Has to come before the first folder call and live until the end of the test, because the
    // folders are looked up below this home.
    qmtest::ScopedHome home;
    EXPECT_TRUE (Cabinets::builderPresets (1).empty());
    EXPECT_TRUE (Cabinets::builderPresets (2).empty());
    EXPECT_FALSE (fs::exists (builderFolder (home, 1))); // listing creates nothing

    const auto bassFolder = builderFolder (home, 1);
    // The kind follows from the box and not from the folder: this guitar box lies in the bass
    // folder and must be missing from the bass list.
    writeFile (bassFolder / "guitar box.toml", presetText ("4x12-closed", "name = \"Guitar\"\n"));
    writeFile (bassFolder / "bass box.toml", presetText ("8x10-classic", "name = \"Bass\"\n"));
    writeFile (builderFolder (home, 2) / "mine.toml", presetText ("2x12-open"));

    const auto bassList = Cabinets::builderPresets (1);
    ASSERT_EQ (namesOf (bassList), std::vector<std::string> { "Bass" });
    EXPECT_EQ (bassList[0].file, (bassFolder / "bass box.toml").string());
    EXPECT_EQ (bassList[0].state.box, "8x10-classic");
    EXPECT_TRUE (bassList[0].style.empty());
    EXPECT_EQ (namesOf (Cabinets::builderPresets (2)), std::vector<std::string> { "mine" });
    EXPECT_NE (std::string (Cabinets::builderFolderName (1)), Cabinets::builderFolderName (2));
}

TEST (CabinetFolders, NamesComeFromTheNameValueOrTheFileAndSortNaturally)
{
    qmtest::ScopedHome home;
    const auto folder = home.path() / "presets";
    writeFile (folder / "cab 10.toml", presetText ("2x12-open"));
    writeFile (folder / "cab 9.toml", presetText ("2x12-open"));
    writeFile (folder / "zzz.toml", presetText ("1x10-open", "name = \"Alpha\"\n"));
    writeFile (folder / "nick.toml", presetText ("1x10-open", "nickname = \"Beta\"\nname = \"Gamma\"\n"));
    writeFile (folder / "two.dots.toml", presetText ("1x12-open"));
    const auto entries = Cabinets::scanFolder (2, juce::File (folder.string()));
    // Sorting goes by the shown name, so zzz.toml comes first as Alpha. Digits compare as numbers,
    // which puts "cab 9" before "cab 10". The nickname line wins for Beta through the same
    // substring search as in quotedValue, and "two.dots" loses only its last extension.
    EXPECT_EQ (namesOf (entries), (std::vector<std::string> { "Alpha", "Beta", "cab 9", "cab 10", "two.dots" }));
    for (const auto& e : entries)
        EXPECT_TRUE (fs::path (e.file).is_absolute()) << e.file;

    // Case does not order names: both spellings sit together, between "cab 9" and "cab 10".
    writeFile (folder / "CAB 9.toml", presetText ("2x12-open"));
    // Six names need a file system that tells letter case apart; elsewhere the new file would
    // replace "cab 9.toml".
    const auto names = namesOf (Cabinets::scanFolder (2, juce::File (folder.string())));
    ASSERT_EQ (names.size(), 6u);
    // The two spellings compare as equal, so their order is left open and positions 2 and 3 are
    // checked as a set.
    EXPECT_EQ (std::set<std::string> (names.begin() + 2, names.begin() + 4), (std::set<std::string> { "cab 9", "CAB 9" }));
    EXPECT_EQ (names[4], "cab 10");
}

TEST (CabinetFolders, FilesThatDoNotReadAreSkipped)
{
    qmtest::ScopedHome home;
    const auto folder = home.path() / "presets";
    writeFile (folder / "good.toml", presetText ("2x10-open"));
    writeFile (folder / "broken.toml", "pallon = 1\nbox = \"2x10-open\"\nhorn = yes\n");
    writeFile (folder / "unknown box.toml", presetText ("9x9-nothing"));
    // The length is given because the bytes contain a zero: four bytes and the six letters make
    // 10, while a plain literal would end after the first two.
    writeFile (folder / "binary.toml", std::string ("\xff\xfe\x00\x01pallon", 10));
    writeFile (folder / "empty.toml", "");
    writeFile (folder / "not a preset.txt", presetText ("2x10-open"));
    // Subfolders are not searched, so this readable preset must not turn up.
    writeFile (folder / "deeper" / "inside.toml", presetText ("2x10-open"));
    // A folder may carry the extension too, and the link below points to a file that does not
    // exist.
    fs::create_directories (folder / "folder.toml");
    fs::create_symlink (folder / "gone.toml", folder / "dangling.toml");
    {
        // Larger than any preset: not read at all.
        std::ofstream big (folder / "big.toml", std::ios::binary);
        // The text begins with a readable preset, so what this case tests is the size: 1048577
        // filler bytes come on top. The braces close the stream, and so write out its buffer,
        // before the scan.
        big << presetText ("2x10-open") << std::string ((1 << 20) + 1, '#');
    }
    EXPECT_EQ (namesOf (Cabinets::scanFolder (2, juce::File (folder.string()))), std::vector<std::string> { "good" });
    // A missing folder, an empty File and a path to a plain file each give an empty list and no
    // error.
    EXPECT_TRUE (Cabinets::scanFolder (2, juce::File ((home.path() / "missing").string())).empty());
    EXPECT_TRUE (Cabinets::scanFolder (2, juce::File()).empty());
    EXPECT_TRUE (Cabinets::scanFolder (2, juce::File ((folder / "good.toml").string())).empty());
}

TEST (CabinetFolders, UserFolderIsMadeAndScanned)
{
    qmtest::ScopedHome home;
    for (const auto& [kind, name] : { std::pair { 1, "Bass Cabinets" }, std::pair { 2, "Guitar Cabinets" } })
    {
        const auto expected = home.path() / ".config" / "Quillmoor" / name;
        // Asserted before the first call, so that the folder found afterwards is known to have
        // been made by userCabinets. The builder folders differ here: listing them creates
        // nothing.
        ASSERT_FALSE (fs::exists (expected));
        EXPECT_TRUE (Cabinets::userCabinets (kind).empty());
        EXPECT_TRUE (fs::is_directory (expected));
        EXPECT_EQ (Cabinets::userFolder (kind).getFullPathName().toStdString(), expected.string());
    }
    writeFile (home.path() / ".config" / "Quillmoor" / "Bass Cabinets" / "low.toml", presetText ("1x15-classic"));
    // A guitar box again, so the bass list must hold only "low", and the file must not show up in
    // the guitar list either.
    writeFile (home.path() / ".config" / "Quillmoor" / "Bass Cabinets" / "high.toml", presetText ("4x12-closed"));
    EXPECT_EQ (namesOf (Cabinets::userCabinets (1)), std::vector<std::string> { "low" });
    EXPECT_TRUE (Cabinets::userCabinets (2).empty());
}

TEST (CabinetCatalogue, DescribeIsTheWritersText)
{
    const auto& first = Cabinets::list (2).front();
    // The text comes from the state alone, so the numbered name of the featured entry does not
    // appear in it. Reading it back must give an equal state, which shows that writing loses
    // nothing for this preset.
    const auto text = Cabinets::describe (first);
    EXPECT_EQ (text.toStdString(), Cabinets::writeDescription (first.state));
    const auto back = Cabinets::readDescription (text.toStdString());
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (*back, first.state);
}

// Eight threads make the first calls at once; every one gets the same lists.
TEST (CabinetCatalogueConcurrency, EightFirstCallsBuildTheListsOnce)
{
    constexpr int threads = 8;
    // Sized before the threads start, so each thread writes only its own element and nothing is
    // moved or needs a lock.
    std::vector<const Cabinets::List*> featured (threads), full (threads);
    // Even threads ask for guitar and odd ones for bass, so four threads compete for each list.
    // They only store addresses; the checks run after the call.
    qmtest::runTogether (threads, [&] (int t) {
        const int kind = t % 2 == 0 ? 2 : 1;
        featured[(std::size_t) t] = &Cabinets::list (kind);
        full[(std::size_t) t] = &Cabinets::builtIn (kind);
    });
    for (int t = 0; t < threads; ++t)
    {
        const int kind = t % 2 == 0 ? 2 : 1;
        // A later call must give the address each thread saw, so no thread was handed a list that
        // was afterwards replaced by another.
        EXPECT_EQ (featured[(std::size_t) t], &Cabinets::list (kind));
        EXPECT_EQ (full[(std::size_t) t], &Cabinets::builtIn (kind));
        EXPECT_EQ (featured[(std::size_t) t]->size(), 12u);
        EXPECT_EQ (full[(std::size_t) t]->size(), kind == 2 ? 69u : 70u);
    }
}
} // namespace
