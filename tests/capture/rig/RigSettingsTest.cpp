// Control defaults, value texts as numbers, and the choice of a capture file for a settings map.

#include "capture/rig/Rig.h"

#include <gtest/gtest.h>

namespace
{
using device::CaptureSet;
using device::RigControl;
using device::Settings;

// A sweep left out is 0, which the gain rows below rely on: with 0 the default is sought around
// the middle of the listed numbers, with another sweep around half of it.
RigControl control (std::string name, RigControl::Role role, std::vector<std::string> values, int sweep = 0)
{
    RigControl c;
    c.name = std::move (name);
    c.role = role;
    c.values = std::move (values);
    c.sweep = sweep;
    return c;
}

// Both ends are included, so numbers (0, 10) gives eleven texts from "0" to "10". A `from` above
// `to` gives an empty list.
std::vector<std::string> numbers (int from, int to)
{
    std::vector<std::string> v;
    for (int i = from; i <= to; ++i)
        v.push_back (std::to_string (i));
    return v;
}

// Sets only the name and the settings, the two things the file lookups below are checked on.
device::RigFile file (std::string name, Settings settings)
{
    device::RigFile f;
    f.file = std::move (name);
    f.settings = std::move (settings);
    return f;
}

// A text counts as a number only when nothing but digits is left after trimming, up to 999999.
// Anything else reads as -1, which no accepted text can produce because a sign is refused.
// Trimming leaves the inside of the text alone: "007" stays "007" while its number is 7, and "1 2"
// keeps its blank.
TEST (RigSettings, TrimmedTexts)
{
    const struct
    {
        const char* text;
        int number;
        const char* trimmed;
    } cases[] = {
        { " 12 ", 12, "12" },
        { "0", 0, "0" },
        { "007", 7, "007" },
        { "999999", 999999, "999999" },
        { "1000000", -1, "1000000" },
        { "+3", -1, "+3" },
        { "-3", -1, "-3" },
        { "3.5", -1, "3.5" },
        { "", -1, "" },
        { " \t\n\v\f\r", -1, "" },
        { "1 2", -1, "1 2" },
        { "\t5\r\n", 5, "5" },
        { "x", -1, "x" },
    };
    for (const auto& c : cases)
    {
        // The text is streamed in quotes so that a failing row made only of blanks can still be
        // told apart.
        EXPECT_EQ (device::trimmedNumber (c.text), c.number) << '"' << c.text << '"';
        EXPECT_EQ (device::trimmed (c.text), c.trimmed) << '"' << c.text << '"';
    }
}

// A gain takes the listed number nearest its target, half the sweep when there is one: 12 gives 6,
// so " 6 " wins over "9" and "x" is passed over. Without any number the first value is taken. A
// boost takes the value that reads as off once trimmed and with case ignored, else its first. The
// other roles take their first value, even where a later one is "off" or "0".
TEST (RigSettings, DefaultValues)
{
    using R = RigControl::Role;
    const struct
    {
        const char* what;
        RigControl control;
        const char* value;
    } cases[] = {
        { "gain 0-10 sweep 10", control ("G", R::gain, numbers (0, 10), 10), "5" },
        { "gain 0-10 sweep 0: middle of 0 and 10", control ("G", R::gain, numbers (0, 10), 0), "5" },
        { "gain 2, 4, 7: target 4", control ("G", R::gain, { "2", "4", "7" }), "4" },
        { "gain 1, 3: the first of the equally near", control ("G", R::gain, { "1", "3" }), "1" },
        { "gain 3, 1: the first of the equally near", control ("G", R::gain, { "3", "1" }), "3" },
        { "gain sweep 4 over 0-10", control ("G", R::gain, numbers (0, 10), 4), "2" },
        { "gain of words", control ("G", R::gain, { "low", "high" }), "low" },
        { "gain with padded numbers keeps the stored text", control ("G", R::gain, { "x", " 6 ", "9" }, 12), " 6 " },
        { "boost On / OFF with blanks", control ("B", R::boost, { "On", " OFF " }), " OFF " },
        { "boost high / low", control ("B", R::boost, { "high", "low" }), "high" },
        { "boost no", control ("B", R::boost, { "yes", "No" }), "No" },
        { "boost false", control ("B", R::boost, { "yes", "FALSE" }), "FALSE" },
        { "boost 0", control ("B", R::boost, { "1", "0" }), "0" },
        { "boost blank", control ("B", R::boost, { "1", "  " }), "  " },
        { "channel", control ("C", R::channel, { "off", "b" }), "off" },
        { "topology", control ("T", R::topology, { "5", "0" }), "5" },
        { "generic", control ("X", R::generic, { "z", "off" }), "z" },
        { "no values", control ("G", R::gain, {}, 10), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.control.defaultValue(), c.value) << c.what;

    CaptureSet set;
    // The name G appears twice on purpose: the gain's default "5" is written first, then replaced
    // by the channel's "x", so the map ends with two keys for three controls.
    set.controls = { control ("G", R::gain, numbers (0, 10), 10), control ("B", R::boost, { "on", "off" }),
                     control ("G", R::channel, { "x", "y" }) };
    EXPECT_EQ (set.defaultSettings(), (Settings { { "B", "off" }, { "G", "x" } })) << "a later equal name overwrites";
}

// Only files that hold the requested value for the changed control are candidates. They are ranked
// by how many settings agree with the map, then by how many stand at their control's default, then
// by their order in the set.
TEST (RigSettings, FileChoice)
{
    using R = RigControl::Role;
    CaptureSet set;
    // These give the defaults used to break ties: Gain "5" (half of sweep 10), Ch "A" and Boost
    // "off".
    set.controls = { control ("Gain", R::gain, { "0", "5", "10" }, 10), control ("Ch", R::channel, { "A", "B" }),
                     control ("Boost", R::boost, { "on", "off" }) };
    // File 3 has no Boost, and files 4 and 5 have equal settings, so only their order can decide
    // between them.
    set.files = {
        file ("0", { { "Gain", "0" }, { "Ch", "A" }, { "Boost", "off" } }),
        file ("1", { { "Gain", "5" }, { "Ch", "A" }, { "Boost", "off" } }),
        file ("2", { { "Gain", "10" }, { "Ch", "B" }, { "Boost", "on" } }),
        file ("3", { { "Gain", "10" }, { "Ch", "A" } }),
        file ("4", { { "Gain", "0" }, { "Ch", "B" }, { "Boost", "off" } }),
        file ("5", { { "Gain", "0" }, { "Ch", "B" }, { "Boost", "off" } }),
    };

    // `before` is the caller's map, `name` and `value` are the one change asked for, and `after`
    // is what the map must hold when the call returns.
    struct Case
    {
        const char* what;
        Settings before;
        const char* name;
        const char* value;
        const char* file; // null: no file
        Settings after;
    };
    const Settings a0 { { "Gain", "0" }, { "Ch", "A" }, { "Boost", "off" } };
    // In the row that starts from an empty map, files 0, 1 and 3 have Ch "A". File 1 stands at the
    // default in all three settings, yet file 3 wins because it lacks Boost just as the map does:
    // agreement with the map outranks defaults.
    const Case cases[] = {
        { "an exact match", a0, "Gain", "5", "1", { { "Gain", "5" }, { "Ch", "A" }, { "Boost", "off" } } },
        // Files 2 and 3 both score 4 (2 by Boost, 3 by Ch); 3 has Ch at its default as well.
        { "a tie broken by default matches", { { "Gain", "0" }, { "Ch", "A" }, { "Boost", "on" } }, "Gain", "10", "3", { { "Gain", "10" }, { "Ch", "A" } } },
        { "the nearest to the map wins, a full tie takes the earlier file", { { "Gain", "5" }, { "Ch", "B" }, { "Boost", "on" } }, "Gain", "0", "4", { { "Gain", "0" }, { "Ch", "B" }, { "Boost", "off" } } },
        { "a setting the file lacks matches one the map lacks", {}, "Ch", "A", "3", { { "Gain", "10" }, { "Ch", "A" } } },
        { "no file at the value: map restored", a0, "Gain", "7", nullptr, a0 },
        { "no file at the value: a new key removed again", { { "Ch", "A" } }, "Drive", "3", nullptr, { { "Ch", "A" } } },
    };
    for (const auto& c : cases)
    {
        // chooseFile edits the map in place, so each row works on its own copy and `before` stays
        // as written.
        auto map = c.before;
        const auto* chosen = set.chooseFile (map, c.name, c.value);
        if (c.file == nullptr)
            EXPECT_EQ (chosen, nullptr) << c.what;
        else
        {
            // Must be an ASSERT, since the next lines read through the pointer.
            ASSERT_NE (chosen, nullptr) << c.what;
            EXPECT_EQ (chosen->file, c.file) << c.what;
            // The map takes over the chosen file's settings as a whole, so a key the file lacks,
            // such as Boost with file 3, disappears from it.
            EXPECT_EQ (map, chosen->settings) << c.what;
        }
        EXPECT_EQ (map, c.after) << c.what;
    }

    // The controls are kept and only the files are missing, so the null result comes from the
    // empty file list.
    CaptureSet empty;
    empty.controls = set.controls;
    auto map = a0;
    EXPECT_EQ (empty.chooseFile (map, "Gain", "5"), nullptr);
    EXPECT_EQ (map, a0) << "no files: the map is not touched";
}

TEST (RigSettings, ExactFile)
{
    CaptureSet set;
    // The settings of "a" are a subset of those of "b", and "b" equals "c". Comparing addresses
    // rather than contents is what tells the last two apart.
    set.files = { file ("a", { { "G", "1" } }), file ("b", { { "G", "1" }, { "B", "on" } }), file ("c", { { "G", "1" }, { "B", "on" } }) };
    EXPECT_EQ (set.exactFile ({ { "G", "1" } }), &set.files[0]);
    EXPECT_EQ (set.exactFile ({ { "G", "1" }, { "B", "on" } }), &set.files[1]) << "the first equal file";
    // A key with an empty text still counts as a key, so it is not the same as a key left out.
    EXPECT_EQ (set.exactFile ({ { "G", "1" }, { "B", "on" }, { "X", "" } }), nullptr) << "one more key than every file";
    EXPECT_EQ (set.exactFile ({ { "G", " 1" } }), nullptr) << "texts compare byte-wise";
    // An empty map is no wildcard: it would match only a file whose own settings are empty, and
    // this set has none.
    EXPECT_EQ (set.exactFile ({}), nullptr);
}
} // namespace
