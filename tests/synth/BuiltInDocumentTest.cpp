/*
 * Checks the two cabinet documents built into the program against plans written out here by hand,
 * so that a changed section name, order, inherit list or value fails a test. Names and inherit
 * lists are compared in text order; key values are checked on the sections as written and again
 * after resolveSection has followed their inherit lists. The raw texts are also split and parsed
 * directly, because their option sections are gone from the built documents. Last, the cap
 * sections are compared with the panel's catalogues, so text and catalogue have to be edited
 * together.
 */
#include "panel/Panel.h"
#include "synth/CabSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace
{
using pallon::Doc;
using pallon::Keys;
using pallon::synth::keyOr;
using pallon::synth::resolveSection;

// Kinds for builtInDocument. 2 gives the guitar document; 0, 3 and -7, tried below, give the same
// object as 1.
constexpr int guitar = 2;
constexpr int bass = 1;

std::vector<std::string> namesOf (const Doc& doc)
{
    std::vector<std::string> names;
    for (const auto& s : doc)
        names.push_back (s.first);
    return names;
}

// Returns the section's own keys, with inherit left as text and not followed; the first section of
// that name wins. The result refers into doc, so doc has to outlive it.
const Keys& sectionNamed (const Doc& doc, const std::string& name)
{
    // Static, so that the reference returned for an unknown name stays valid.
    static const Keys none;
    for (const auto& s : doc)
        if (s.first == name)
            return s.second;
    return none;
}

// The guitar plan: names in text order (options are gone once the text is read) and each
// section's inherit list.
std::vector<std::pair<std::string, std::string>> guitarPlan()
{
    // The plan grows to 51 entries: defaults, 6 speakers, 6 paper speakers, 6 microphones, 4
    // places, and 7 cabinets with 4 sections. The order of the push_backs is what gets tested, so
    // a new section has to be added where it stands in the text.
    std::vector<std::pair<std::string, std::string>> plan { { "defaults", "" } };
    const std::vector<std::string> voicings = { "mid", "bright", "dark", "snap", "scoop", "flat" };
    for (const auto& v : voicings)
        plan.push_back ({ "speaker-" + v, "" });
    for (const auto& v : voicings)
        plan.push_back ({ "speaker-" + v + "-paper", "speaker-" + v });
    for (const char* m : { "sm57", "e906", "md421", "re20", "u87", "ribbon" })
        plan.push_back ({ std::string ("mic-") + m, "" });
    for (const char* p : { "cap", "edge", "offaxis", "distance" })
        plan.push_back ({ std::string ("pos-") + p, "" });
    struct Cab
    {
        const char* id;
        const char* speaker;
        const char* offaxisMic; // empty: the cap's
        const char* distanceMic;
    };
    const Cab cabs[] = {
        { "4x12-closed", "mid", "", "u87" },
        { "2x12-vertical", "dark", "md421", "ribbon" },
        { "2x12-open", "bright", "md421", "ribbon" },
        { "1x12-open", "dark", "md421", "u87" },
        { "4x10-open", "snap", "md421", "ribbon" },
        { "2x10-open", "snap", "md421", "u87" },
        { "1x10-open", "snap", "md421", "u87" },
    };
    for (const Cab& c : cabs)
    {
        const std::string cap = std::string (c.id) + " cap";
        plan.push_back ({ cap, std::string ("defaults, speaker-") + c.speaker + ", mic-sm57, pos-cap" });
        // The place comes after the cap section because the later entry wins: the offset 0.8 of
        // pos-edge has to replace the 0 that the cap section got from pos-cap.
        plan.push_back ({ std::string (c.id) + " edge", cap + ", pos-edge" });
        // The first character tells whether a microphone is named. 4x12-closed has none and gives
        // "4x12-closed cap, pos-offaxis", which keeps the cap section's sm57; 2x12-open gives
        // "2x12-open cap, pos-offaxis, mic-md421".
        plan.push_back ({ std::string (c.id) + " offaxis", cap + ", pos-offaxis" + (*c.offaxisMic ? std::string (", mic-") + c.offaxisMic : "") });
        plan.push_back ({ std::string (c.id) + " distance", cap + ", pos-distance, mic-" + c.distanceMic });
    }
    return plan;
}

// The 108 entries are 12 shared sections (defaults, 7 microphones, 4 places), 28 cabinets with 3
// sections, and 12 horn-off sections.
std::vector<std::pair<std::string, std::string>> bassPlan()
{
    std::vector<std::pair<std::string, std::string>> plan { { "defaults", "" } };
    for (const char* m : { "md421", "re20", "sm57", "d112", "u87", "u47", "ribbon" })
        plan.push_back ({ std::string ("mic-") + m, "" });
    for (const char* p : { "cap", "edge", "offaxis", "distance" })
        plan.push_back ({ std::string ("pos-") + p, "" });
    const std::pair<const char*, const char*> cabs[] = {
        { "1x12-round", "md421" },
        { "1x15-round", "d112" },
        { "2x10-round", "md421" },
        { "2x12-round", "md421" },
        { "4x10-round", "md421" },
        { "1x15-classic", "re20" },
        { "2x10-classic-tall", "md421" },
        { "2x10-classic", "md421" },
        { "4x10-classic", "md421" },
        { "4x10-classic-tall", "md421" },
        { "6x10-classic", "md421" },
        { "8x10-classic", "re20" },
        { "8x8-round", "md421" },
        { "1x15-plain", "d112" },
        { "2x10-plain", "md421" },
        { "4x10-plain", "md421" },
        { "8x10-plain", "re20" },
        { "4x10-neo", "md421" },
        { "2x10-neo", "md421" },
        { "1x15-neo", "d112" },
        { "4x6-neo", "md421" },
        { "2x12-neo", "md421" },
        { "1x12-light", "md421" },
        { "1x15-light", "d112" },
        { "2x10-light", "md421" },
        { "2x12-light", "md421" },
        { "4x10-light", "md421" },
        { "2x15-light", "d112" },
    };
    // Adds the variants at the point of the call. A variant inherits its cap section alone:
    // "2x10-round cap horn-off" has the list "2x10-round cap".
    auto hornOff = [&plan] (std::initializer_list<const char*> ids) {
        for (const char* id : ids)
            plan.push_back ({ std::string (id) + " cap horn-off", std::string (id) + " cap" });
    };
    for (const auto& [id, mic] : cabs)
    {
        // Copied into strings so that the comparisons below are of text; == between the table's
        // const char* and a literal would compare addresses.
        const std::string cap = std::string (id) + " cap", name = id, m = mic;
        plan.push_back ({ cap, "defaults, mic-" + m + ", pos-cap" });
        if (m == "d112" || m == "re20")
        {
            // A cabinet whose cap microphone is d112 or re20 changes to md421 at the edge and u87
            // at a distance, and has no offaxis section: 1x15-round gives "1x15-round cap,
            // pos-edge, mic-md421".
            plan.push_back ({ name + " edge", cap + ", pos-edge, mic-md421" });
            plan.push_back ({ name + " distance", cap + ", pos-distance, mic-u87" });
        }
        else if (name == "4x10-classic-tall")
        {
            // This cabinet keeps md421 from its cap section, so its edge names no microphone, yet
            // it has a distance section where the other md421 cabinets have offaxis.
            plan.push_back ({ name + " edge", cap + ", pos-edge" });
            plan.push_back ({ name + " distance", cap + ", pos-distance, mic-u87" });
        }
        else
        {
            plan.push_back ({ name + " edge", cap + ", pos-edge" });
            plan.push_back ({ name + " offaxis", cap + ", pos-offaxis, mic-sm57" });
        }
        // The horn-off sections stand in two blocks, ten after the last section of 8x10-classic
        // and two after 8x8-round, which is why they are added from inside the loop. The order
        // within a block is the text's, not the table's.
        if (name == "8x10-classic")
            hornOff ({ "1x12-round", "1x15-round", "2x10-round", "4x10-round", "1x15-classic", "8x10-classic",
                       "2x10-classic", "4x10-classic", "4x10-classic-tall", "6x10-classic" });
        if (name == "8x8-round")
            hornOff ({ "2x12-round", "8x8-round" });
    }
    return plan;
}

void expectPlan (const Doc& doc, const std::vector<std::pair<std::string, std::string>>& plan)
{
    std::vector<std::string> expected;
    for (const auto& p : plan)
        expected.push_back (p.first);
    // Has to be fatal: the loop below indexes doc by the plan's positions and would run past the
    // end of a shorter document.
    ASSERT_EQ (namesOf (doc), expected);
    // A section without an inherit key reads as "", which is also how the plan writes one that
    // inherits nothing.
    for (std::size_t i = 0; i < plan.size(); ++i)
        EXPECT_EQ (keyOr (doc[i].second, "inherit", ""), plan[i].second) << plan[i].first;
}

// Checks the wanted keys and ignores others the section may have. A missing key reads as
// "<absent>", so it fails even where the wanted value is empty.
void expectKeys (const Keys& keys, const Keys& wanted, const std::string& what)
{
    for (const auto& [k, v] : wanted)
        EXPECT_EQ (keyOr (keys, k, "<absent>"), v) << what << ": " << k;
}

// Reads the documents' lists without using the parser under test: "-0.185/0.185, 0.185/0.185"
// gives four numbers. Reading stops at the first word that is no number, and an empty text gives
// an empty list.
std::vector<double> numbers (const std::string& text)
{
    std::string t = text;
    for (char& c : t)
        if (c == ',' || c == '/')
            c = ' ';
    std::istringstream in (t);
    std::vector<double> out;
    double v;
    while (in >> v)
        out.push_back (v);
    return out;
}
} // namespace

TEST (BuiltInDocuments, SectionsFollowThePlan)
{
    {
        // The 59 sections of the text, the eight options last; the built document drops them.
        SCOPED_TRACE ("guitar");
        auto plan = guitarPlan();
        expectPlan (pallon::builtInDocument (guitar), plan);
        for (const char* target : { "speaker-dark", "speaker-flat", "speaker-mid", "speaker-bright", "speaker-scoop", "speaker-snap" })
            plan.push_back ({ std::string ("option speakers: ") + target, "" });
        plan.push_back ({ "option ribbon: mic-ribbon", "" });
        plan.push_back ({ "option air: 4x12-closed cap", "" });
        const auto r = guitarData::resource ("guitarcabinets_txt");
        const Doc sections = pallon::synth::splitSections (std::string_view (r.data, (std::size_t) r.size));
        EXPECT_EQ (sections.size(), 59u);
        expectPlan (sections, plan);
    }
    {
        SCOPED_TRACE ("bass");
        expectPlan (pallon::builtInDocument (bass), bassPlan());
        EXPECT_EQ (pallon::builtInDocument (bass).size(), 108u);
    }
    // Compares addresses, so these kinds have to return the bass document itself, not an equal
    // copy.
    for (int kind : { 0, 1, 3, -7 })
        EXPECT_EQ (&pallon::builtInDocument (kind), &pallon::builtInDocument (bass));
    for (int kind : { guitar, bass })
        for (const auto& s : pallon::builtInDocument (kind))
        {
            EXPECT_NE (s.first.rfind ("room-", 0), 0u) << s.first;
            EXPECT_NE (s.first.rfind ("option", 0), 0u) << s.first;
            // The option sections carry a label key; finding one here would mean that it was laid
            // over the target along with the option's other keys.
            EXPECT_EQ (s.second.count ("label"), 0u) << s.first;
        }
    EXPECT_TRUE (resolveSection (pallon::builtInDocument (guitar), "room-studio").empty());
}

TEST (BuiltInDocuments, TheTextsThemselves)
{
    int size = 0;
    const char* bassText = mainData::find ("cabinets_txt", size);
    ASSERT_NE (bassText, nullptr);
    // Copied with its length before the second find overwrites size.
    const std::string text (bassText, (std::size_t) size);
    EXPECT_EQ (text.rfind ("# THE BASS CABINETS\r\n", 0), 0u);
    const char* guitarText = guitarData::find ("guitarcabinets_txt", size);
    ASSERT_NE (guitarText, nullptr);
    const std::string gtext (guitarText, (std::size_t) size);
    EXPECT_EQ (gtext.rfind ("# THE GUITAR CABINETS\r\n", 0), 0u);
    // CR LF throughout: every line feed follows a carriage return.
    for (const std::string* t : { &text, &gtext })
        for (std::size_t i = 0; i < t->size(); ++i)
            if ((*t)[i] == '\n')
            {
                // i > 0 is tested first, so a line feed at byte 0 fails here instead of indexing
                // before the start.
                ASSERT_TRUE (i > 0 && (*t)[i - 1] == '\r') << "bare line feed at byte " << i;
            }
    // The guitar text's options, read before they are laid over their targets.
    std::vector<std::pair<std::string, std::string>> options;
    // optionTarget gives a value for option names and nothing for other sections, which are passed
    // over. An entry reads as option, space, label: "air 4X12 AIR".
    for (const auto& s : pallon::synth::splitSections (gtext))
        if (const auto o = pallon::synth::optionTarget (s.first))
            options.push_back ({ o->option + " " + keyOr (s.second, "label", ""), o->target });
    const std::vector<std::pair<std::string, std::string>> expected = {
        { "speakers SPEAKERS", "speaker-dark" },
        { "speakers SPEAKERS", "speaker-flat" },
        { "speakers SPEAKERS", "speaker-mid" },
        { "speakers SPEAKERS", "speaker-bright" },
        { "speakers SPEAKERS", "speaker-scoop" },
        { "speakers SPEAKERS", "speaker-snap" },
        { "ribbon RIBBON", "mic-ribbon" },
        { "air 4X12 AIR", "4x12-closed cap" },
    };
    EXPECT_EQ (options, expected);
    // "air" changes only cap_top of its target; switched off, the section keeps its own.
    const auto withAir = pallon::synth::parseTable (gtext, {});
    const auto withoutAir = pallon::synth::parseTable (gtext, { "air" });
    Keys a = sectionNamed (withAir, "4x12-closed cap"), b = sectionNamed (withoutAir, "4x12-closed cap");
    EXPECT_EQ (a.at ("cap_top"), "-22/6500/11000/0.7");
    EXPECT_NE (b.at ("cap_top"), a.at ("cap_top"));
    a.erase ("cap_top");
    b.erase ("cap_top");
    EXPECT_EQ (a, b);
    // Switching an option off changes keys, not the list of sections.
    EXPECT_EQ (namesOf (withAir), namesOf (withoutAir));
}

TEST (BuiltInDocuments, SectionsGivenInFull)
{
    const Doc& g = pallon::builtInDocument (guitar);
    const Doc& b = pallon::builtInDocument (bass);
    struct Row
    {
        const Doc* doc;
        const char* section;
        Keys keys;
    };
    // The rows name the keys to check, not a section's whole contents. Sections are read without
    // resolving, so inherit appears as an ordinary value and a key that comes from a parent cannot
    // be listed here.
    const Row rows[] = {
        { &g, "pos-cap", { { "mic_distance_m", "0.03" }, { "mic_radial_offset_fraction", "0" }, { "mic_axis_tilt_deg", "0" } } },
        { &g, "pos-edge", { { "mic_distance_m", "0.03" }, { "mic_radial_offset_fraction", "0.8" }, { "mic_axis_tilt_deg", "0" } } },
        { &g, "pos-offaxis", { { "mic_distance_m", "0.03" }, { "mic_radial_offset_fraction", "0.5" }, { "mic_axis_tilt_deg", "35" } } },
        { &g, "pos-distance", { { "mic_distance_m", "0.25" }, { "mic_radial_offset_fraction", "0" }, { "mic_axis_tilt_deg", "0" } } },
        { &b, "pos-cap", { { "mic_distance_m", "0.05" }, { "mic_radial_offset_fraction", "0" }, { "mic_axis_tilt_deg", "0" } } },
        { &b, "pos-edge", { { "mic_distance_m", "0.04" }, { "mic_radial_offset_fraction", "0.8" }, { "mic_axis_tilt_deg", "0" } } },
        { &b, "pos-offaxis", { { "mic_distance_m", "0.05" }, { "mic_radial_offset_fraction", "0.5" }, { "mic_axis_tilt_deg", "35" } } },
        { &b, "pos-distance", { { "mic_distance_m", "0.25" }, { "mic_radial_offset_fraction", "0" }, { "mic_axis_tilt_deg", "0" } } },
        { &g, "4x12-closed cap", { { "inherit", "defaults, speaker-mid, mic-sm57, pos-cap" }, { "seed", "41214" }, { "alignment", "sealed" }, { "chamber", "120, 4, 1" }, { "baffle", "0.76, 0.76, 0.36" }, { "driver_xy", "-0.185/0.185, 0.185/0.185, -0.185/-0.185, 0.185/-0.185" }, { "effective_radius_m", "0.125" }, { "horn", "absent" }, { "cavity_modes", "225/5/0.24, 320/4/-0.16, 470/5/0.12, 900/8/0.08" }, { "panel_modes", "120/3/0.08" } } },
        { &b, "1x12-round cap", { { "inherit", "defaults, mic-md421, pos-cap" }, { "seed", "11201" }, { "alignment", "ported" }, { "ts", "46, 0.38, 60" }, { "chamber", "58, 1, 1" }, { "fb_hz", "43" }, { "baffle", "0.52, 0.40, 0.40" }, { "driver_xy", "-0.09/0" }, { "effective_radius_m", "0.13" }, { "equivalent_port_xy", "0.17/-0.12" }, { "horn_xy", "0.17/0.08" }, { "horn_crossover_hz", "4000" }, { "horn_at_mic_db", "-12" }, { "coil_corner_hz", "1800" }, { "breakup_hz", "1300..6500" }, { "woofer_lowpass_hz", "5500" }, { "body_eq", "300/0.8/-1.5, 900/1/1.5" }, { "cavity_modes", "330/5/0.10, 520/4/-0.08, 700/5/0.06" }, { "panel_modes", "180/3/0.06" } } },
        // The options, as laid over their targets.
        { &g, "speaker-dark", { { "top_eq", "6300/2/2, 8000/2/2.5, 10000/2/1, 16000/1.2/-5" } } },
        { &g, "speaker-flat", { { "top_eq", "6300/2/1.5, 8000/2/2.5, 16000/1.2/-4" } } },
        { &g, "speaker-mid", { { "top_eq", "8000/2/1, 16000/1.2/-1" } } },
        { &g, "speaker-bright", { { "top_eq", "8000/2/-1, 13000/1.2/2" } } },
        { &g, "speaker-scoop", { { "top_eq", "8000/2/-1.5, 16000/1.2/-1" } } },
        { &g, "speaker-snap", { { "top_eq", "8000/2/-2.5, 13000/1.2/1.5" } } },
        { &g, "mic-ribbon", { { "proximity_strength", "1.0" }, { "mic_presence_eq", "12000/1.6/-10.5, 16500/2.5/5.5" } } },
        { &g, "4x12-closed cap", { { "cap_top", "-22/6500/11000/0.7" } } },
    };
    for (const Row& r : rows)
        expectKeys (sectionNamed (*r.doc, r.section), r.keys, std::string (r.doc == &g ? "guitar " : "bass ") + r.section);
    EXPECT_EQ (keyOr (sectionNamed (g, "defaults"), "pit_red_db", ""), "7");
    EXPECT_EQ (keyOr (sectionNamed (g, "defaults"), "comb_top_red_db", ""), "6");
}

TEST (BuiltInDocuments, Resolutions)
{
    const Doc& g = pallon::builtInDocument (guitar);
    const Doc& b = pallon::builtInDocument (bass);

    const Keys edge = resolveSection (g, "4x12-closed edge");
    EXPECT_EQ (keyOr (edge, "mic_radial_offset_fraction", ""), "0.8");
    // Two levels are followed for this value: the edge section inherits the cap section, which
    // inherits speaker-mid, where this top_eq stands.
    EXPECT_EQ (keyOr (edge, "top_eq", ""), "8000/2/1, 16000/1.2/-1");
    EXPECT_EQ (keyOr (edge, "cap_top", ""), "-22/6500/11000/0.7");
    EXPECT_EQ (keyOr (edge, "seed", ""), "41214");
    // Every key of the cap section reaches the edge section, the places' own excepted.
    for (const auto& [k, v] : resolveSection (g, "4x12-closed cap"))
        if (k != "inherit" && k.rfind ("mic_", 0) != 0)
        {
            // inherit is left out because a resolved map keeps the section's own list. Skipping by
            // the prefix mic_ also leaves out microphone keys such as mic_presence_eq.
            EXPECT_EQ (keyOr (edge, k, "<absent>"), v) << k;
        }

    // The cap section brings mic-re20 and the distance section names mic-u87 after it, so the
    // later microphone has to win for each of its keys.
    const Keys distance = resolveSection (b, "1x15-classic distance");
    EXPECT_EQ (keyOr (distance, "mic_distance_m", ""), "0.25");
    for (const auto& [k, v] : sectionNamed (b, "mic-u87"))
        EXPECT_EQ (keyOr (distance, k, "<absent>"), v) << k;
    // The two fallbacks differ so that a seed missing from both sides fails.
    EXPECT_EQ (keyOr (distance, "seed", ""), keyOr (sectionNamed (b, "1x15-classic cap"), "seed", "?"));

    // The paper speakers and the cabinets' other places carry the options' keys.
    EXPECT_EQ (keyOr (resolveSection (g, "speaker-dark-paper"), "top_eq", ""), "6300/2/2, 8000/2/2.5, 10000/2/1, 16000/1.2/-5");
    EXPECT_EQ (keyOr (resolveSection (g, "2x12-vertical distance"), "mic_presence_eq", ""), "12000/1.6/-10.5, 16500/2.5/5.5");

    // 13 is the length of " cap horn-off"; the size test keeps name.size() - 13 from wrapping
    // round for shorter names.
    for (const auto& [name, keys] : b)
        if (name.size() > 13 && name.substr (name.size() - 13) == " cap horn-off")
        {
            const Keys off = resolveSection (b, name);
            // Removing the 9 characters of " horn-off" gives the parent: "1x12-round cap horn-off"
            // has 23, which leaves the 14 of "1x12-round cap".
            Keys cap = resolveSection (b, name.substr (0, name.size() - 9));
            EXPECT_EQ (keyOr (off, "horn", ""), "absent") << name;
            EXPECT_NE (keyOr (cap, "horn", "present"), "absent") << name;
            // Once the two keys that may differ are set alike, comparing the whole maps shows that
            // switching the horn off changes nothing else.
            cap["horn"] = "absent";
            cap["inherit"] = off.at ("inherit");
            EXPECT_EQ (off, cap) << name;
        }
}

// The cap section of every catalogue entry describes the cabinet the panel draws.
TEST (BuiltInDocuments, CapSectionsAgreeWithThePanelCatalogues)
{
    const std::pair<const pallon::Panel::Catalogue*, int> kinds[] = { { &pallon::Panel::bassSetup(), bass },
                                                                      { &pallon::Panel::guitarSetup(), guitar } };
    // The text's alignment words and the numbers ownBack returns for them. A new word in the text
    // needs a row here, or the ASSERT_NE below fails.
    const std::map<std::string, int> alignmentBack = { { "sealed", 0 }, { "ported", 1 }, { "open", 2 }, { "half", 3 } };
    for (const auto& [catalogue, kind] : kinds)
    {
        const Doc& doc = pallon::builtInDocument (kind);
        std::size_t caps = 0;
        // Adds 1 for a name ending in " cap". Horn-off names contain the word but end otherwise,
        // so they are not counted. The plans above make this 28 for bass and 7 for guitar.
        for (const auto& s : doc)
            caps += s.first.size() > 4 && s.first.substr (s.first.size() - 4) == " cap";
        EXPECT_EQ (caps, catalogue->cabinets.size());
        for (const auto& e : catalogue->cabinets)
        {
            SCOPED_TRACE (e.name);
            const Keys keys = resolveSection (doc, e.name + " cap");
            ASSERT_FALSE (keys.empty());
            const auto baffle = numbers (keyOr (keys, "baffle", ""));
            ASSERT_EQ (baffle.size(), 3u);
            EXPECT_NEAR (baffle[0], e.width, 1e-6);
            EXPECT_NEAR (baffle[1], e.height, 1e-6);
            const auto drivers = numbers (keyOr (keys, "driver_xy", ""));
            // driver_xy is a flat list of x and y with driver i at 2i and 2i + 1, so four drivers
            // need eight numbers. A wrong length has to stop the test before the loop indexes the
            // list.
            ASSERT_EQ (drivers.size(), 2 * e.drivers.size());
            for (std::size_t i = 0; i < e.drivers.size(); ++i)
            {
                EXPECT_NEAR (drivers[2 * i], e.drivers[i].first, 1e-6);
                EXPECT_NEAR (drivers[2 * i + 1], e.drivers[i].second, 1e-6);
            }
            EXPECT_NEAR (std::stod (keyOr (keys, "effective_radius_m", "0")), e.driverRadius, 1e-6);
            // A horn needs a point of at least two numbers, and the word "absent" overrides the
            // point; a missing horn key counts as present. So 1x12-round with horn_xy "0.17/0.08"
            // has one and 4x12-closed, marked absent, has none.
            const bool horn = keyOr (keys, "horn", "present") != "absent" && numbers (keyOr (keys, "horn_xy", "")).size() >= 2;
            EXPECT_EQ (horn, e.hasHorn);
            if (e.hasHorn)
            {
                const auto at = numbers (keyOr (keys, "horn_xy", ""));
                EXPECT_NEAR (at[0], e.hornX, 1e-6);
                EXPECT_NEAR (at[1], e.hornY, 1e-6);
            }
            const auto alignment = alignmentBack.find (keyOr (keys, "alignment", "sealed"));
            ASSERT_NE (alignment, alignmentBack.end());
            EXPECT_EQ (alignment->second, pallon::Panel::ownBack (*catalogue, e));
            // The catalogue's port sits where the description puts it.
            if (e.hasPort)
            {
                const auto port = numbers (keyOr (keys, "equivalent_port_xy", ""));
                ASSERT_GE (port.size(), 2u);
                EXPECT_NEAR (port[0], e.portX, 1e-6);
                EXPECT_NEAR (port[1], e.portY, 1e-6);
                EXPECT_NE (keyOr (keys, "port_face", ""), "rear");
            }
            // The cabinet's own microphone is the one its cap section inherits.
            const std::string mic = "mic-" + e.defaultMic;
            // Searches the section's own inherit list as text; for 1x15-classic that is "defaults,
            // mic-re20, pos-cap".
            EXPECT_NE (keyOr (sectionNamed (doc, e.name + " cap"), "inherit", "").find (mic), std::string::npos);
            if (kind == guitar)
            {
                EXPECT_NE (keyOr (sectionNamed (doc, e.name + " cap"), "inherit", "").find ("speaker-" + e.speakerKey), std::string::npos);
            }
        }
    }
}
