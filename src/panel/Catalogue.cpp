/*
 * Builds two fixed cabinet catalogues, one for bass and one for guitar, and answers lookups on
 * them. Each is assembled once, on the first call that needs it, and then handed out by const
 * reference, so pointers and indices into it stay valid. Drawing code reads whichever catalogue a
 * single shared pointer selects, while other callers pass a catalogue in or choose one by kind.
 * Cabinet names tie the data together: groups and back lists refer to entries by exact spelling,
 * and nothing here checks that they match.
 */
#include "panel/Catalogue.h"

#include "panel/NameList.h"

#include <algorithm>

namespace pallon::Panel
{
namespace
{
using Drivers = std::vector<std::pair<float, float>>;

// Unscoped, so a value converts silently to the std::int32_t that entry() takes and CabinetEntry
// stores. The numbers are the drawing codes documented at CabinetEntry::family and must stay in
// step with them.
enum Family : std::int32_t
{
    classic = 0,
    round = 1,
    plain = 2,
    neo = 3,
    light = 4
};

// Rows of drivers placed symmetrically: (-a, y) then (a, y) for every y, top row first.
Drivers pairs (float a, std::initializer_list<float> rows)
{
    // Two drivers per row: pairs (0.145f, { 0.145f, -0.145f }) gives (-0.145, 0.145), (0.145,
    // 0.145), (-0.145, -0.145), (0.145, -0.145). Rows are not sorted, so the caller must list them
    // from the top down to keep the order CabinetEntry::drivers promises.
    Drivers d;
    for (float y : rows)
    {
        d.push_back ({ -a, y });
        d.push_back ({ a, y });
    }
    return d;
}

// Optional position of a horn or port. The separate flag is needed because (0, 0) is a real place,
// the centre of the baffle, where 4x10-classic has its horn.
struct Place
{
    bool present = false;
    float x = 0.0f;
    float y = 0.0f;
};

constexpr Place none {};
constexpr Place at (float x, float y) { return { true, x, y }; }

// Flattens one table row into a CabinetEntry. An absent horn or port leaves its coordinates at 0,
// the speaker key stays empty when the last argument is omitted, as in the bass rows, and
// entryFlag keeps its default of false.
CabinetEntry entry (std::string name, std::int32_t family, float width, float height, Drivers drivers,
                    float radius, Place horn, Place port, std::string mic, std::string speaker = {})
{
    CabinetEntry e;
    e.name = std::move (name);
    e.family = family;
    e.width = width;
    e.height = height;
    e.drivers = std::move (drivers);
    e.driverRadius = radius;
    e.hasHorn = horn.present;
    e.hornX = horn.x;
    e.hornY = horn.y;
    e.hasPort = port.present;
    e.portX = port.x;
    e.portY = port.y;
    e.defaultMic = std::move (mic);
    e.speakerKey = std::move (speaker);
    return e;
}

Catalogue buildBass()
{
    Catalogue c;
    // The position in this list is the index indexOf returns, so inserting a row shifts all later
    // ones. Layouts that are not mirrored left to right are written out by hand, such as the
    // diagonal pair of 2x10-light. Driver centres must leave room for the radius: in 4x10-classic
    // the cones reach 0.145 + 0.105 = 0.25 m from the centre, within the half width of 0.305 m.
    c.cabinets = {
        entry ("1x15-classic", classic, 0.61f, 0.56f, { { 0.0f, 0.02f } }, 0.165f, at (0.22f, 0.2f), at (0.0f, -0.22f), "re20"),
        entry ("2x10-classic-tall", classic, 0.33f, 0.61f, { { 0.0f, 0.14f }, { 0.0f, -0.14f } }, 0.105f, none, none, "md421"),
        entry ("2x10-classic", classic, 0.61f, 0.46f, { { -0.14f, 0.0f }, { 0.14f, 0.0f } }, 0.105f, at (0.0f, 0.16f), none, "md421"),
        entry ("4x10-classic", classic, 0.61f, 0.66f, pairs (0.145f, { 0.145f, -0.145f }), 0.105f, at (0.0f, 0.0f), none, "md421"),
        entry ("4x10-classic-tall", classic, 0.61f, 0.76f, pairs (0.145f, { 0.19f, -0.1f }), 0.105f, at (0.0f, 0.045f), at (0.0f, -0.31f), "md421"),
        entry ("6x10-classic", classic, 0.61f, 1.02f, pairs (0.145f, { 0.32f, 0.03f, -0.26f }), 0.105f, at (0.0f, 0.175f), at (0.0f, -0.45f), "md421"),
        entry ("8x10-classic", classic, 0.66f, 1.22f, pairs (0.15f, { 0.42f, 0.14f, -0.14f, -0.42f }), 0.105f, at (0.0f, 0.565f), none, "re20"),
        entry ("1x12-round", round, 0.52f, 0.4f, { { -0.09f, 0.0f } }, 0.13f, at (0.17f, 0.08f), at (0.17f, -0.12f), "md421"),
        entry ("1x15-round", round, 0.56f, 0.58f, { { 0.0f, -0.04f } }, 0.165f, at (0.18f, 0.19f), at (0.0f, -0.25f), "d112"),
        entry ("2x10-round", round, 0.56f, 0.42f, { { -0.135f, -0.02f }, { 0.135f, -0.02f } }, 0.105f, at (0.0f, 0.13f), at (0.0f, -0.17f), "md421"),
        entry ("2x12-round", round, 0.63f, 0.48f, { { -0.155f, -0.02f }, { 0.155f, -0.02f } }, 0.13f, at (0.0f, 0.16f), at (0.0f, -0.19f), "md421"),
        entry ("4x10-round", round, 0.58f, 0.66f, pairs (0.14f, { 0.145f, -0.145f }), 0.105f, at (0.0f, 0.0f), at (0.0f, -0.3f), "md421"),
        entry ("8x8-round", round, 0.56f, 0.98f, pairs (0.13f, { 0.33f, 0.11f, -0.11f, -0.33f }), 0.085f, at (0.0f, 0.0f), at (0.0f, -0.45f), "md421"),
        entry ("1x15-plain", plain, 0.6f, 0.66f, { { 0.0f, 0.03f } }, 0.165f, none, none, "d112"),
        entry ("2x10-plain", plain, 0.6f, 0.4f, { { -0.14f, 0.0f }, { 0.14f, 0.0f } }, 0.105f, none, none, "md421"),
        entry ("4x10-plain", plain, 0.64f, 0.64f, pairs (0.15f, { 0.15f, -0.15f }), 0.105f, none, none, "md421"),
        entry ("8x10-plain", plain, 0.64f, 1.24f, pairs (0.15f, { 0.43f, 0.145f, -0.145f, -0.43f }), 0.105f, none, none, "re20"),
        entry ("4x10-neo", neo, 0.59f, 0.6f, pairs (0.14f, { 0.16f, -0.1f }), 0.105f, at (0.0f, 0.03f), at (0.0f, -0.265f), "md421"),
        entry ("2x10-neo", neo, 0.59f, 0.475f, { { -0.14f, -0.03f }, { 0.14f, -0.03f } }, 0.105f, at (0.0f, 0.16f), at (0.0f, -0.2f), "md421"),
        entry ("1x15-neo", neo, 0.59f, 0.65f, { { 0.0f, -0.04f } }, 0.165f, at (0.0f, 0.23f), none, "d112"),
        entry ("4x6-neo", neo, 0.4f, 0.4f, pairs (0.09f, { 0.07f, -0.11f }), 0.06f, at (0.0f, 0.165f), none, "md421"),
        entry ("2x12-neo", neo, 0.72f, 0.39f, { { -0.17f, -0.01f }, { 0.17f, -0.01f } }, 0.13f, at (0.0f, 0.14f), none, "md421"),
        entry ("1x12-light", light, 0.49f, 0.39f, { { -0.06f, -0.01f } }, 0.13f, at (0.17f, 0.1f), at (0.17f, -0.13f), "md421"),
        entry ("1x15-light", light, 0.49f, 0.49f, { { 0.0f, -0.03f } }, 0.165f, at (0.17f, 0.19f), at (-0.17f, -0.21f), "d112"),
        entry ("2x10-light", light, 0.49f, 0.53f, { { -0.11f, 0.12f }, { 0.11f, -0.11f } }, 0.105f, at (0.13f, 0.17f), at (-0.13f, -0.2f), "md421"),
        entry ("2x12-light", light, 0.5f, 0.72f, { { 0.0f, 0.13f }, { 0.0f, -0.19f } }, 0.13f, at (0.0f, 0.31f), at (0.17f, -0.3f), "md421"),
        entry ("4x10-light", light, 0.56f, 0.58f, pairs (0.13f, { 0.15f, -0.11f }), 0.105f, at (0.0f, 0.02f), at (0.0f, -0.26f), "md421"),
        entry ("2x15-light", light, 0.49f, 0.87f, { { 0.0f, 0.2f }, { 0.0f, -0.16f } }, 0.165f, at (0.0f, 0.4f), at (0.0f, -0.38f), "d112"),
    };
    c.micModels = { "md421", "sm57", "re20", "d112", "u87", "u47", "ribbon" };
    // Every bass cabinet left out of this list counts as ported, since the open and half lists
    // stay empty here. A new closed cabinet must therefore be added by name as well as given no
    // port.
    c.closedBacks = { "2x10-classic-tall", "4x10-classic", "8x10-classic", "1x15-plain", "2x10-plain", "4x10-plain", "8x10-plain" };
    c.micDistanceScaleCm = 30.0f;
    c.pitWarnDb = 3.0f;
    c.combTopWarnDb = 3.0f;
    return c;
}

// Lines beginning with "#" are notes; a blank line starts a paragraph.
constexpr const char* guitarHelp =
    "# Texts of the guitar cabinet panel's \"?\" spots, one section per spot.\n"
    "[comb]\n"
    "Two microphones at different distances hear the speaker at slightly different times.\n"
    "Mixed, they cancel each other at a row of evenly spaced frequencies: a comb of notches.\n"
    "\n"
    "Below about 2 kHz those notches thin out the low notes and the body of the tone, so\n"
    "keep them shallow there. Above 2 kHz the comb is a tone tool: it shapes the bite and the\n"
    "fizz of the cabinet.\n"
    "\n"
    "The panel lets a pair cancel by at most 3 dB below 2 kHz, and by up to 6 dB from 2 to\n"
    "12 kHz, before the response line turns red. FIND BEST POSITION judges by the same rule.\n"
    "\n"
    "ALIGN, on by default, lines the two microphones up in time, so the comb starts high.\n";

Catalogue buildGuitar()
{
    Catalogue c;
    const float r12 = 0.125f, r10 = 0.105f;
    // Unlike the bass rows, each one ends with a speaker key, which has to be one of the
    // speakerChoices below.
    c.cabinets = {
        entry ("4x12-closed", classic, 0.76f, 0.76f, pairs (0.185f, { 0.185f, -0.185f }), r12, none, none, "sm57", "mid"),
        entry ("2x12-vertical", classic, 0.545f, 0.7f, { { 0.0f, 0.165f }, { 0.0f, -0.165f } }, r12, none, none, "sm57", "dark"),
        entry ("2x12-open", classic, 0.7f, 0.5f, { { -0.17f, 0.0f }, { 0.17f, 0.0f } }, r12, none, none, "sm57", "bright"),
        entry ("1x12-open", classic, 0.6f, 0.48f, { { 0.0f, -0.02f } }, r12, none, none, "sm57", "dark"),
        entry ("4x10-open", classic, 0.62f, 0.62f, pairs (0.145f, { 0.145f, -0.145f }), r10, none, none, "sm57", "snap"),
        entry ("2x10-open", classic, 0.6f, 0.46f, { { -0.14f, 0.0f }, { 0.14f, 0.0f } }, r10, none, none, "sm57", "snap"),
        entry ("1x10-open", classic, 0.46f, 0.4f, { { 0.0f, 0.0f } }, r10, none, none, "sm57", "snap"),
    };
    // Each of the seven cabinets appears in exactly one group; a new one needs a place here too.
    c.groups = { { "4x12-closed" }, { "2x12-vertical", "1x10-open" }, { "2x12-open", "2x10-open" }, { "4x10-open", "1x12-open" } };
    c.micModels = { "sm57", "e906", "md421", "re20", "u87", "ribbon" };
    // Matched to micModels by position, so both lists must be reordered or extended together. The
    // same holds for speakerLabels and speakerChoices.
    c.micLabels = { "SM57", "E906", "MD421", "RE20", "U87", "RIBB" };
    c.closedBacks = { "4x12-closed" };
    c.openBacks = { "2x12-open", "1x12-open", "4x10-open", "2x10-open", "1x10-open" };
    c.speakerChoices = { "mid", "bright", "dark", "scoop", "flat", "snap" };
    c.speakerLabels = { "MID", "BRIGHT", "DARK", "SCOOP", "FLAT", "SNAP" };
    c.halfBacks = { "2x12-vertical" };
    // Offers closed, half open, open, ported, in that order; the codes are those ownBack returns.
    c.backKinds = { 0, 3, 2, 1 };
    c.firstFlag = true;
    c.altCone = "paper";
    c.micDistanceScaleCm = 30.0f;
    c.panelNumber = 0.3f;
    c.pitWarnDb = 7.0f;
    c.combTopWarnDb = 6.0f;
    c.title = "GUITAR CAB";
    c.helpText = guitarHelp;
    c.secondFlag = true;
    return c;
}
} // namespace

bool Catalogue::hasBox (std::string_view box) const noexcept
{
    return indexOf (box) >= 0;
}

std::int32_t Catalogue::indexOf (std::string_view box) const noexcept
{
    // Linear scan in catalogue order; with duplicate names the first would win, and an empty
    // catalogue gives -1.
    for (std::size_t i = 0; i < cabinets.size(); ++i)
        if (cabinets[i].name == box)
            return static_cast<std::int32_t> (i);
    return -1;
}

const Catalogue& bassSetup()
{
    static const Catalogue bass = buildBass();
    return bass;
}

const Catalogue& guitarSetup()
{
    static const Catalogue guitar = buildGuitar();
    return guitar;
}

// Returns a reference to the pointer itself, so assigning through it switches the catalogue for
// every later reader. The pointer has no lock, and only its first initialisation is thread-safe.
// It must never be set to null, because ownBack dereferences it unchecked.
const Catalogue*& catalogueInUse()
{
    static const Catalogue* inUse = &bassSetup();
    return inUse;
}

const Catalogue& catalogueFor (int kind)
{
    return kind == 2 ? guitarSetup() : bassSetup();
}

int ownBack (const Catalogue& catalogue, const std::string& name)
{
    // The lists are tried in a fixed order, so a name present in several takes the first match.
    // 4x12-closed gives 0 and 2x12-vertical gives 3 in the guitar catalogue. The result 1 is the
    // fallback, also returned for an unknown name, and hasPort plays no part.
    if (NameList::has (catalogue.closedBacks, name))
        return 0;
    if (NameList::has (catalogue.openBacks, name))
        return 2;
    if (NameList::has (catalogue.halfBacks, name))
        return 3;
    return 1;
}

int ownBack (const Catalogue& catalogue, const CabinetEntry& entry)
{
    return ownBack (catalogue, entry.name);
}

int ownBack (const CabinetEntry& entry)
{
    // The answer depends on the current selection, not on where the entry came from: the guitar's
    // 4x12-closed gives 1 instead of 0 while the bass catalogue is in use. Pass the catalogue
    // explicitly when the entry may belong to another one.
    return ownBack (*catalogueInUse(), entry.name);
}
} // namespace pallon::Panel
