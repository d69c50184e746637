/*
 * Checks the bass and guitar cabinet catalogues against tables written out here, then the lookups
 * that work on them. The tables give driver, horn and port places as text, which parseDrivers
 * turns into the coordinate pairs the catalogue entries hold. One piece of state is shared by the
 * whole process: the pointer to the catalogue in use, which some lookups read and others ignore. A
 * test that moves it must restore it, since another test expects to find the bass catalogue there.
 * The remaining tests cover name comparison, and that the lists name boxes and microphones their
 * own catalogue has.
 */
#include "panel/Panel.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

namespace
{
using pallon::Panel::Catalogue;
using Drivers = std::vector<std::pair<float, float>>;

// Reads a driver list written as in the cabinet tables, "(x, y), (±a, b), ...", where a pair
// with "±" stands for (-a, b) then (a, b).
Drivers parseDrivers (const std::string& text)
{
    // "(±0.145, 0.19), (±0.145, -0.1)" gives (-0.145, 0.19), (0.145, 0.19), (-0.145, -0.1),
    // (0.145, -0.1). The order matters, because the tests compare whole lists. Text without a
    // bracket, such as "none", gives an empty list.
    Drivers out;
    std::size_t i = 0;
    while ((i = text.find ('(', i)) != std::string::npos)
    {
        const auto close = text.find (')', i);
        std::string inner = text.substr (i + 1, close - i - 1);
        // Searching backwards from position 0 can match at the very start and nowhere else, so
        // this is a prefix test.
        const bool mirrored = inner.rfind ("±", 0) == 0;
        // The sign takes more than one byte in UTF-8, so its length is taken from the string and
        // not assumed to be 1.
        if (mirrored)
            inner = inner.substr (std::string ("±").size());
        // The stream skips spaces but would stop at a comma, leaving y unread.
        std::replace (inner.begin(), inner.end(), ',', ' ');
        std::istringstream in (inner);
        float x = 0, y = 0;
        in >> x >> y;
        // The negative side goes in first, which gives the left driver before the right one of the
        // same row.
        if (mirrored)
            out.push_back ({ -x, y });
        out.push_back ({ x, y });
        i = close;
    }
    return out;
}

// One line of the expected table. The numbers are compared with the catalogue for exact equality,
// so they have to be written with the same decimal digits as there.
struct Row
{
    const char* name;
    char family;
    float width, height;
    const char* drivers;
    float radius;
    const char* horn; // "none" or "(x, y)"
    // Written in the same form as horn.
    const char* port;
    const char* mic;
};

// The bass cabinets as the catalogue table gives them.
const Row bassRows[] = {
    { "1x15-classic", 'C', 0.61f, 0.56f, "(0, 0.02)", 0.165f, "(0.22, 0.2)", "(0, -0.22)", "re20" },
    { "2x10-classic-tall", 'C', 0.33f, 0.61f, "(0, 0.14), (0, -0.14)", 0.105f, "none", "none", "md421" },
    { "2x10-classic", 'C', 0.61f, 0.46f, "(-0.14, 0), (0.14, 0)", 0.105f, "(0, 0.16)", "none", "md421" },
    { "4x10-classic", 'C', 0.61f, 0.66f, "(±0.145, 0.145), (±0.145, -0.145)", 0.105f, "(0, 0)", "none", "md421" },
    { "4x10-classic-tall", 'C', 0.61f, 0.76f, "(±0.145, 0.19), (±0.145, -0.1)", 0.105f, "(0, 0.045)", "(0, -0.31)", "md421" },
    { "6x10-classic", 'C', 0.61f, 1.02f, "(±0.145, 0.32), (±0.145, 0.03), (±0.145, -0.26)", 0.105f, "(0, 0.175)", "(0, -0.45)", "md421" },
    { "8x10-classic", 'C', 0.66f, 1.22f, "(±0.15, 0.42), (±0.15, 0.14), (±0.15, -0.14), (±0.15, -0.42)", 0.105f, "(0, 0.565)", "none", "re20" },
    { "1x12-round", 'R', 0.52f, 0.4f, "(-0.09, 0)", 0.13f, "(0.17, 0.08)", "(0.17, -0.12)", "md421" },
    { "1x15-round", 'R', 0.56f, 0.58f, "(0, -0.04)", 0.165f, "(0.18, 0.19)", "(0, -0.25)", "d112" },
    { "2x10-round", 'R', 0.56f, 0.42f, "(-0.135, -0.02), (0.135, -0.02)", 0.105f, "(0, 0.13)", "(0, -0.17)", "md421" },
    { "2x12-round", 'R', 0.63f, 0.48f, "(-0.155, -0.02), (0.155, -0.02)", 0.13f, "(0, 0.16)", "(0, -0.19)", "md421" },
    { "4x10-round", 'R', 0.58f, 0.66f, "(±0.14, 0.145), (±0.14, -0.145)", 0.105f, "(0, 0)", "(0, -0.3)", "md421" },
    { "8x8-round", 'R', 0.56f, 0.98f, "(±0.13, 0.33), (±0.13, 0.11), (±0.13, -0.11), (±0.13, -0.33)", 0.085f, "(0, 0)", "(0, -0.45)", "md421" },
    { "1x15-plain", 'P', 0.6f, 0.66f, "(0, 0.03)", 0.165f, "none", "none", "d112" },
    { "2x10-plain", 'P', 0.6f, 0.4f, "(-0.14, 0), (0.14, 0)", 0.105f, "none", "none", "md421" },
    { "4x10-plain", 'P', 0.64f, 0.64f, "(±0.15, 0.15), (±0.15, -0.15)", 0.105f, "none", "none", "md421" },
    { "8x10-plain", 'P', 0.64f, 1.24f, "(±0.15, 0.43), (±0.15, 0.145), (±0.15, -0.145), (±0.15, -0.43)", 0.105f, "none", "none", "re20" },
    { "4x10-neo", 'N', 0.59f, 0.6f, "(±0.14, 0.16), (±0.14, -0.1)", 0.105f, "(0, 0.03)", "(0, -0.265)", "md421" },
    { "2x10-neo", 'N', 0.59f, 0.475f, "(-0.14, -0.03), (0.14, -0.03)", 0.105f, "(0, 0.16)", "(0, -0.2)", "md421" },
    { "1x15-neo", 'N', 0.59f, 0.65f, "(0, -0.04)", 0.165f, "(0, 0.23)", "none", "d112" },
    { "4x6-neo", 'N', 0.4f, 0.4f, "(±0.09, 0.07), (±0.09, -0.11)", 0.06f, "(0, 0.165)", "none", "md421" },
    { "2x12-neo", 'N', 0.72f, 0.39f, "(-0.17, -0.01), (0.17, -0.01)", 0.13f, "(0, 0.14)", "none", "md421" },
    { "1x12-light", 'L', 0.49f, 0.39f, "(-0.06, -0.01)", 0.13f, "(0.17, 0.1)", "(0.17, -0.13)", "md421" },
    { "1x15-light", 'L', 0.49f, 0.49f, "(0, -0.03)", 0.165f, "(0.17, 0.19)", "(-0.17, -0.21)", "d112" },
    { "2x10-light", 'L', 0.49f, 0.53f, "(-0.11, 0.12), (0.11, -0.11)", 0.105f, "(0.13, 0.17)", "(-0.13, -0.2)", "md421" },
    { "2x12-light", 'L', 0.5f, 0.72f, "(0, 0.13), (0, -0.19)", 0.13f, "(0, 0.31)", "(0.17, -0.3)", "md421" },
    { "4x10-light", 'L', 0.56f, 0.58f, "(±0.13, 0.15), (±0.13, -0.11)", 0.105f, "(0, 0.02)", "(0, -0.26)", "md421" },
    { "2x15-light", 'L', 0.49f, 0.87f, "(0, 0.2), (0, -0.16)", 0.165f, "(0, 0.4)", "(0, -0.38)", "d112" },
};

// The code is the letter's position in "CRPNL": C is 0, R is 1, P is 2, N is 3 and L is 4. A
// letter outside it gives -1.
int familyCode (char f)
{
    return std::string ("CRPNL").find (f) == std::string::npos ? -1 : (int) std::string ("CRPNL").find (f);
}

// Compares a horn or port with its text from the table. For "none" the coordinates must be 0 as
// well as the flag false, so an entry cannot carry a leftover place for a part it does not have.
void expectPlace (const char* text, bool present, float x, float y, const std::string& what)
{
    if (std::string (text) == "none")
    {
        EXPECT_FALSE (present) << what;
        EXPECT_EQ (x, 0.0f) << what;
        EXPECT_EQ (y, 0.0f) << what;
        return;
    }
    const auto p = parseDrivers (text);
    // Guards the p[0] below. ASSERT_EQ leaves just this function, which is why it must return
    // void; the calling test goes on with its next check.
    ASSERT_EQ (p.size(), 1u) << what;
    EXPECT_TRUE (present) << what;
    EXPECT_EQ (x, p[0].first) << what;
    EXPECT_EQ (y, p[0].second) << what;
}

// Restores the process-wide catalogue pointer after a test that moves it.
struct InUseRestore
{
    // Saved when the guard is constructed, so the guard has to be declared before the test's first
    // write to the pointer.
    const Catalogue* saved = pallon::Panel::catalogueInUse();
    // catalogueInUse returns a reference to the pointer, so assigning to the call changes it for
    // the whole process. As a destructor this also runs when a failed ASSERT leaves the test
    // early.
    ~InUseRestore() { pallon::Panel::catalogueInUse() = saved; }
};
} // namespace

TEST (PanelCatalogue, BassRowsFollowTheTable)
{
    const auto& bass = pallon::Panel::bassSetup();
    // Has to be an ASSERT: the loop indexes the catalogue by the table's row numbers and would
    // read past the end of a shorter one.
    ASSERT_EQ (bass.cabinets.size(), std::size (bassRows));
    for (std::size_t i = 0; i < std::size (bassRows); ++i)
    {
        const Row& row = bassRows[i];
        const auto& e = bass.cabinets[i];
        SCOPED_TRACE (row.name);
        EXPECT_EQ (e.name, row.name);
        EXPECT_EQ (e.family, familyCode (row.family));
        EXPECT_EQ (e.width, row.width);
        EXPECT_EQ (e.height, row.height);
        // Compares the floats exactly. This works because reading "0.145" as a float and writing
        // 0.145f give the same nearest value.
        EXPECT_EQ (e.drivers, parseDrivers (row.drivers));
        EXPECT_EQ (e.driverRadius, row.radius);
        expectPlace (row.horn, e.hasHorn, e.hornX, e.hornY, "horn");
        expectPlace (row.port, e.hasPort, e.portX, e.portY, "port");
        EXPECT_EQ (e.defaultMic, row.mic);
        EXPECT_TRUE (e.speakerKey.empty());
        EXPECT_FALSE (e.entryFlag);
        // Finding the name at its own index also shows that no earlier cabinet has the same name.
        EXPECT_EQ (bass.indexOf (row.name), (int) i);
    }
    // Top row first, left before right: the first two drivers of the 8x10 are the top pair.
    EXPECT_EQ (bass.cabinets[6].drivers.front(), (std::pair<float, float> { -0.15f, 0.42f }));
    // Index 6 is the 8x10-classic. These pairs are written out by hand, so they check the left
    // before right order without going through parseDrivers.
    EXPECT_EQ (bass.cabinets[6].drivers[1], (std::pair<float, float> { 0.15f, 0.42f }));
}

TEST (PanelCatalogue, BassListsAndThresholds)
{
    const auto& bass = pallon::Panel::bassSetup();
    using V = std::vector<std::string>;
    EXPECT_EQ (bass.micModels, (V { "md421", "sm57", "re20", "d112", "u87", "u47", "ribbon" }));
    // Bass cabinets missing from this list, such as 1x15-classic, count neither as closed nor as
    // open; ownBack reports 1 for them.
    EXPECT_EQ (bass.closedBacks, (V { "2x10-classic-tall", "4x10-classic", "8x10-classic", "1x15-plain", "2x10-plain", "4x10-plain", "8x10-plain" }));
    for (const V* empty : { &bass.openBacks, &bass.halfBacks, &bass.speakerChoices, &bass.speakerLabels, &bass.rooms, &bass.roomLabels })
        EXPECT_TRUE (empty->empty());
    EXPECT_TRUE (bass.altCone.empty());
    EXPECT_EQ (bass.micDistanceScaleCm, 30.0f);
    // The guitar catalogue has its own, higher limits, 7 and 6, so the two sets must not be mixed
    // up.
    EXPECT_EQ (bass.pitWarnDb, 3.0f);
    EXPECT_EQ (bass.combTopWarnDb, 3.0f);
    EXPECT_FALSE (bass.firstFlag);
    EXPECT_FALSE (bass.secondFlag);
}

TEST (PanelCatalogue, GuitarRowsAndFields)
{
    const auto& g = pallon::Panel::guitarSetup();
    // Narrower than Row: guitar cabinets have no horn or port and share one family and microphone,
    // which the loop checks as constants. In exchange each has a speaker key, which is empty for
    // bass.
    struct G
    {
        const char* name;
        float width, height;
        const char* drivers;
        float radius;
        const char* speaker;
    };
    const G rows[] = {
        { "4x12-closed", 0.76f, 0.76f, "(-0.185, 0.185), (0.185, 0.185), (-0.185, -0.185), (0.185, -0.185)", 0.125f, "mid" },
        { "2x12-vertical", 0.545f, 0.7f, "(0, 0.165), (0, -0.165)", 0.125f, "dark" },
        { "2x12-open", 0.7f, 0.5f, "(-0.17, 0), (0.17, 0)", 0.125f, "bright" },
        { "1x12-open", 0.6f, 0.48f, "(0, -0.02)", 0.125f, "dark" },
        { "4x10-open", 0.62f, 0.62f, "(-0.145, 0.145), (0.145, 0.145), (-0.145, -0.145), (0.145, -0.145)", 0.105f, "snap" },
        { "2x10-open", 0.6f, 0.46f, "(-0.14, 0), (0.14, 0)", 0.105f, "snap" },
        { "1x10-open", 0.46f, 0.4f, "(0, 0)", 0.105f, "snap" },
    };
    ASSERT_EQ (g.cabinets.size(), std::size (rows));
    for (std::size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& e = g.cabinets[i];
        SCOPED_TRACE (rows[i].name);
        EXPECT_EQ (e.name, rows[i].name);
        // The same number as the bass family C, so a family code means something only together
        // with its catalogue.
        EXPECT_EQ (e.family, 0);
        EXPECT_EQ (e.width, rows[i].width);
        EXPECT_EQ (e.height, rows[i].height);
        EXPECT_EQ (e.drivers, parseDrivers (rows[i].drivers));
        EXPECT_EQ (e.driverRadius, rows[i].radius);
        EXPECT_FALSE (e.hasHorn);
        EXPECT_FALSE (e.hasPort);
        EXPECT_EQ (e.defaultMic, "sm57");
        EXPECT_FALSE (e.entryFlag);
        EXPECT_EQ (e.speakerKey, rows[i].speaker);
        // Every entry's voicing is one the panel offers.
        EXPECT_TRUE (pallon::NameList::has (g.speakerChoices, e.speakerKey));
    }

    using V = std::vector<std::string>;
    EXPECT_EQ (g.groups, (std::vector<V> { { "4x12-closed" }, { "2x12-vertical", "1x10-open" }, { "2x12-open", "2x10-open" }, { "4x10-open", "1x12-open" } }));
    // Ids pair with their labels by position.
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Pairs two lists by position up to the longer one and puts "?" where one has run out. With
    // six ids and five labels the last pair would be { "ribbon", "?" }, which fails the comparison
    // visibly instead of reading past the end.
    auto zip = [] (const V& ids, const V& labels) {
        Pairs out;
        for (std::size_t i = 0; i < std::max (ids.size(), labels.size()); ++i)
            out.push_back ({ i < ids.size() ? ids[i] : "?", i < labels.size() ? labels[i] : "?" });
        return out;
    };
    EXPECT_EQ (zip (g.micModels, g.micLabels),
               (Pairs { { "sm57", "SM57" }, { "e906", "E906" }, { "md421", "MD421" }, { "re20", "RE20" }, { "u87", "U87" }, { "ribbon", "RIBB" } }));
    EXPECT_EQ (zip (g.speakerChoices, g.speakerLabels),
               (Pairs { { "mid", "MID" }, { "bright", "BRIGHT" }, { "dark", "DARK" }, { "scoop", "SCOOP" }, { "flat", "FLAT" }, { "snap", "SNAP" } }));
    EXPECT_EQ (g.closedBacks, (V { "4x12-closed" }));
    // The closed, open and half lists together name each of the seven guitar cabinets once, so
    // none of them falls back to the code for a box in no list.
    EXPECT_EQ (g.openBacks, (V { "2x12-open", "1x12-open", "4x10-open", "2x10-open", "1x10-open" }));
    EXPECT_EQ (g.halfBacks, (V { "2x12-vertical" }));
    EXPECT_EQ (g.backKinds, (std::vector<std::int32_t> { 0, 3, 2, 1 }));
    EXPECT_TRUE (g.firstFlag);
    EXPECT_TRUE (g.secondFlag);
    EXPECT_EQ (g.altCone, "paper");
    EXPECT_EQ (g.micDistanceScaleCm, 30.0f);
    EXPECT_EQ (g.panelNumber, 0.3f);
    EXPECT_TRUE (g.rooms.empty());
    EXPECT_TRUE (g.roomLabels.empty());
    EXPECT_EQ (g.pitWarnDb, 7.0f);
    EXPECT_EQ (g.combTopWarnDb, 6.0f);
    EXPECT_EQ (g.title, "GUITAR CAB");
}

TEST (PanelCatalogue, GuitarHelpHasOneCombSection)
{
    const auto& help = pallon::Panel::guitarSetup().helpText;
    // Splits the help text by line: lines that begin with # are dropped, a line wholly in square
    // brackets starts a section, and the rest is text to show.
    std::istringstream in (help);
    std::vector<std::string> sections;
    std::string shown, line;
    while (std::getline (in, line))
    {
        if (! line.empty() && line[0] == '#')
            continue;
        // Taking two off the length removes both brackets: "[comb]" has 6 characters, and the 4
        // from position 1 are "comb".
        if (! line.empty() && line.front() == '[' && line.back() == ']')
            sections.push_back (line.substr (1, line.size() - 2));
        else
            shown += line + " ";
    }
    EXPECT_EQ (sections, (std::vector<std::string> { "comb" }));
    // The headings are not part of the searched text, so "comb" has to occur in the wording
    // itself. Lines were joined with a space, so a phrase such as "FIND BEST POSITION" is still
    // found when it runs over a line end.
    for (const char* says : { "comb", "2 kHz", "3 dB", "6 dB", "12 kHz", "FIND BEST POSITION", "ALIGN" })
        EXPECT_NE (shown.find (says), std::string::npos) << says;
}

TEST (PanelCatalogue, OwnBackByTheListsOfTheCatalogue)
{
    // Must come before the loop, which writes the pointer twice per case.
    InUseRestore restore;
    using namespace pallon::Panel;
    const auto& bass = bassSetup();
    const auto& guitar = guitarSetup();
    // Returns a copy of the named entry, or a default entry carrying just the name if the
    // catalogue has none. That lets unknown and empty names go through the overloads that take an
    // entry.
    auto entryNamed = [] (const Catalogue& c, const std::string& name) {
        CabinetEntry e;
        // indexOf gives -1 for an unknown name. Without this test the cast to size_t would turn it
        // into a huge index.
        if (const int i = c.indexOf (name); i >= 0)
            e = c.cabinets[(std::size_t) i];
        e.name = name;
        return e;
    };
    struct Case
    {
        const Catalogue* catalogue;
        const char* name;
        int back;
    };
    // The codes follow from the list that holds the name: 0 for closed, 2 for open, 3 for half,
    // and 1 for a name in none of them. Names match by exact case, so "8X10-CLASSIC" gives 1. The
    // same name can differ by catalogue: "8x10-classic" is 0 for bass and 1 for guitar.
    const Case cases[] = {
        { &bass, "8x10-classic", 0 },
        { &bass, "1x15-classic", 1 },
        { &bass, "1x15-plain", 0 },
        { &bass, "no-such-cab", 1 },
        { &bass, "", 1 },
        { &bass, "8X10-CLASSIC", 1 },
        { &guitar, "2x12-vertical", 3 },
        { &guitar, "4x12-closed", 0 },
        { &guitar, "1x12-open", 2 },
        { &guitar, "", 1 },
        { &guitar, "8x10-classic", 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        // defaultBack and the ownBack that takes an entry alone look in the catalogue this pointer
        // names, so it has to be set before they are called.
        catalogueInUse() = c.catalogue;
        EXPECT_EQ (defaultBack (c.name), c.back);
        EXPECT_EQ (ownBack (entryNamed (*c.catalogue, c.name)), c.back);
        EXPECT_EQ (ownBack (*c.catalogue, entryNamed (*c.catalogue, c.name)), c.back);
        // The explicit form ignores the pointer.
        catalogueInUse() = c.catalogue == &bass ? &guitar : &bass;
        // For "8x10-classic" with the bass catalogue passed in, the pointer now names the guitar
        // one. Following the pointer would give 1; the expected 0 shows that the argument decides.
        EXPECT_EQ (ownBack (*c.catalogue, std::string (c.name)), c.back);
    }
}

TEST (PanelCatalogue, TheBassCatalogueIsInUseBeforeAnyWriter)
{
    // Depends on no earlier test in the same process having left the pointer moved. InUseRestore
    // sees to that when the tests share one process.
    EXPECT_EQ (pallon::Panel::catalogueInUse(), &pallon::Panel::bassSetup());
}

TEST (PanelCatalogue, KindsAndBoxNames)
{
    using namespace pallon::Panel;
    EXPECT_EQ (&catalogueFor (2), &guitarSetup());
    // Kind 2 selects the guitar catalogue; the other kinds tried here, negative ones included,
    // fall back to bass instead of failing.
    for (int kind : { 0, 1, 3, -1 })
        EXPECT_EQ (&catalogueFor (kind), &bassSetup());
    // Addresses are compared, not contents: both names must lead to the same object, not to an
    // equal copy.
    EXPECT_EQ (&bassCatalogue(), &bassSetup());
    EXPECT_EQ (&guitarCatalogue(), &guitarSetup());
    // These are the addresses of the pointer itself. catalogue() is another way to reach the same
    // variable, so a write through one is seen through the other.
    EXPECT_EQ (&catalogue(), &catalogueInUse());

    EXPECT_TRUE (guitarSetup().hasBox ("4x12-closed"));
    EXPECT_FALSE (bassSetup().hasBox ("4x12-closed"));
    EXPECT_FALSE (guitarSetup().hasBox ("4X12-CLOSED"));
    EXPECT_FALSE (bassSetup().hasBox ("4X12-CLOSED"));
    EXPECT_FALSE (guitarSetup().hasBox (""));
    // A default catalogue has no cabinets, and looking in it must give false, not fail.
    EXPECT_FALSE (Catalogue {}.hasBox ("4x12-closed"));
    EXPECT_EQ (bassSetup().indexOf ("4x12-closed"), -1);
}

TEST (PanelCatalogue, NameListComparesLengthAndBytes)
{
    using pallon::NameList::has;
    using V = std::vector<std::string>;
    EXPECT_FALSE (has ({}, ""));
    EXPECT_FALSE (has ({}, "sm57"));
    EXPECT_TRUE (has ({ "md421", "sm57" }, "sm57"));
    EXPECT_FALSE (has ({ "sm57" }, "sm5")); // a prefix is not a member
    EXPECT_FALSE (has ({ "sm5" }, "sm57"));
    EXPECT_FALSE (has ({ "SM57" }, "sm57"));
    EXPECT_TRUE (has ({ "" }, ""));
    // The literal is in two pieces because "\057" would be read as one octal escape. The length 5
    // is needed too, as a string built from the bare literal would end at the zero and equal "sm".
    EXPECT_FALSE (has ({ std::string ("sm\0"
                                      "57",
                                      5) },
                       "sm")); // an embedded zero counts
    // With explicit lengths both strings hold all three bytes, so the match has to carry on past
    // the zero.
    EXPECT_TRUE (has (V { std::string ("a\0b", 3) }, std::string ("a\0b", 3)));
}

TEST (PanelCatalogue, ListsNameEntriesOfTheirCatalogue)
{
    for (const Catalogue* c : { &pallon::Panel::bassSetup(), &pallon::Panel::guitarSetup() })
    {
        std::set<std::string> names;
        for (const auto& e : c->cabinets)
            EXPECT_TRUE (names.insert (e.name).second) << "duplicate " << e.name;
        for (const auto& group : c->groups)
            for (const auto& key : group)
                EXPECT_TRUE (c->hasBox (key)) << key;
        // A misspelt key in one of these lists would raise no error by itself; ownBack would
        // simply give the real cabinet the code 1.
        for (const auto* list : { &c->closedBacks, &c->openBacks, &c->halfBacks })
            for (const auto& key : *list)
                EXPECT_TRUE (c->hasBox (key)) << key;
        for (const auto& e : c->cabinets)
            EXPECT_TRUE (pallon::NameList::has (c->micModels, e.defaultMic)) << e.name;
    }
    // Every guitar cabinet appears in exactly one group.
    std::multiset<std::string> grouped;
    // A multiset keeps repeats: a cabinet named in two groups counts 2 and a forgotten one 0, and
    // both fail. A plain set would hide the repeat.
    for (const auto& group : pallon::Panel::guitarSetup().groups)
        grouped.insert (group.begin(), group.end());
    for (const auto& e : pallon::Panel::guitarSetup().cabinets)
        EXPECT_EQ (grouped.count (e.name), 1u) << e.name;
}
