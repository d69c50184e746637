/*
 * Checks the two sets of files built into the program, mainData and guitarData, through their name
 * tables and their find and resource lookups. The expected identifiers come from identifierOf,
 * which states the naming rule a second time, and the expected bytes from sourceFile, which reads
 * the original under QM_SOURCE_DIR/data. The tests go from the rule to the tables, then to the
 * lookups with their misses, the hash behind them and the order of the presets.
 */
#include "synth/Resources.h"
#include "synth/FactoryCabinets.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace
{
// The identifier rule, written out: letters and digits kept, dashes dropped, the dot an
// underscore, an underscore before a leading digit.
std::string identifierOf (const std::string& fileName)
{
    std::string id;
    for (char c : fileName)
    {
        // The cast matters: isalnum is undefined for a negative char. Whatever is neither
        // alphanumeric nor a dot is dropped, not only dashes.
        if (std::isalnum ((unsigned char) c))
            id += c;
        else if (c == '.')
            id += '_';
    }
    // This runs on the finished identifier, after the dashes are gone, so it sees the character
    // that really ends up first: "1x10-open.toml" becomes "1x10open_toml" and then
    // "_1x10open_toml".
    if (! id.empty() && std::isdigit ((unsigned char) id[0]))
        id.insert (id.begin(), '_');
    return id;
}

std::string sourceFile (const std::string& relative)
{
    // Binary mode keeps line endings as stored, since callers compare byte for byte. A file that
    // can't be opened yields an empty string, so a wrong path shows up as a mismatch in the
    // caller.
    std::ifstream in (std::string (QM_SOURCE_DIR) + "/data/" + relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

TEST (Resources, IdentifierRule)
{
    const std::pair<const char*, const char*> cases[] = {
        { "guitar-cabinets.txt", "guitarcabinets_txt" },
        { "blues-01-2x12-delta.toml", "blues012x12delta_toml" },
        { "1x10-open.toml", "_1x10open_toml" },
        { "quillmoorlogo.svg", "quillmoorlogo_svg" },
    };
    for (const auto& [file, id] : cases)
        EXPECT_EQ (identifierOf (file), id) << file;
}

TEST (Resources, TablesInOrderAndAsTheBuildNamesThem)
{
    const std::vector<std::string> mainFiles = { "quillmoorlogo.svg", "notice.txt", "disclaimer.txt", "cabinets.txt" };
    const std::vector<std::string> guitarFiles = { "guitar-cabinets.txt" };
    struct Set
    {
        std::span<const char*const> names, files;
        const std::vector<std::string>* expected;
        const char* (*find) (const char*, int&) noexcept;
    };
    const Set sets[] = { { mainData::names(), mainData::fileNames(), &mainFiles, &mainData::find },
                         { guitarData::names(), guitarData::fileNames(), &guitarFiles, &guitarData::find } };
    for (const Set& s : sets)
    {
        // The expected list is only the head of each table, hence "at least". Both size checks are
        // fatal because the loop indexes names, files and the expected list with the same i.
        ASSERT_GE (s.files.size(), s.expected->size());
        ASSERT_EQ (s.names.size(), s.files.size());
        for (std::size_t i = 0; i < s.files.size(); ++i)
        {
            if (i < s.expected->size())
            {
                EXPECT_EQ (s.files[i], (*s.expected)[i]);
            }
            EXPECT_EQ (s.names[i], identifierOf (s.files[i]));
            // Starting from -1 shows that find itself wrote the positive size.
            int size = -1;
            EXPECT_NE (s.find (s.names[i], size), nullptr) << s.names[i];
            EXPECT_GT (size, 0);
        }
    }
}

TEST (Resources, FindGivesTheBytesOfItsOwnSetOnly)
{
    int size = -1;
    const char* bass = mainData::find ("cabinets_txt", size);
    ASSERT_NE (bass, nullptr);
    EXPECT_EQ (std::string (bass, (std::size_t) size), sourceFile ("cabinets/cabinets.txt"));
    EXPECT_EQ (std::string (bass, 19), "# THE BASS CABINETS");
    // A zero byte follows the data and is not counted in size. The preset test below builds a
    // string from the bare pointer and depends on it.
    EXPECT_EQ (bass[size], '\0');

    size = -1;
    EXPECT_EQ (guitarData::find ("cabinets_txt", size), nullptr);
    EXPECT_EQ (size, 0);
    const auto guitar = guitarData::resource ("guitarcabinets_txt");
    ASSERT_NE (guitar.data, nullptr);
    EXPECT_EQ (std::string (guitar.data, (std::size_t) guitar.size), sourceFile ("cabinets/guitar-cabinets.txt"));
    EXPECT_EQ (mainData::resource ("guitarcabinets_txt").data, nullptr);
    EXPECT_EQ (std::string (mainData::resource ("disclaimer_txt").data, 5), sourceFile ("text/disclaimer.txt").substr (0, 5));

    // Near misses: a mere prefix, a trailing space and another case must all fail, so a lookup
    // neither trims nor folds case.
    for (const char* nothing : { "", "cabinets", "cabinets_txt ", "CABINETS_TXT" })
    {
        size = -1;
        EXPECT_EQ (mainData::find (nothing, size), nullptr) << nothing;
        EXPECT_EQ (size, 0);
    }
    size = -1;
    EXPECT_EQ (mainData::find (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

// Only the hash is compared, and it takes bytes above 127 as negative: a name whose last two
// bytes are 0x7f 0x9b hashes like "cabinets_txt" when 0x9b counts as 0x9b - 256, since
// 31 * 127 + (155 - 256) = 31 * 'x' + 't'. Taken unsigned, it would hash 256 higher.
TEST (Resources, HashTakesHighBytesAsSigned)
{
    // The signed branch widens through int32_t, so 0x9b adds 0xFFFFFF9B, which is -101 modulo
    // 2^32. The explicit casts make the result independent of whether plain char is signed.
    auto hash = [] (const std::string& s, bool signedBytes) {
        std::uint32_t h = 0;
        for (char c : s)
            h = 31u * h + (signedBytes ? (std::uint32_t) (std::int32_t) (signed char) c : (std::uint32_t) (unsigned char) c);
        return h;
    };
    const std::string twin = std::string ("cabinets_t") + char (0x7f) + char (0x9b);
    // Both asserts secure the premise: the twin collides under the signed reading and not under
    // the unsigned one. Without them the lookup below would prove nothing.
    ASSERT_EQ (hash (twin, true), hash ("cabinets_txt", true));
    ASSERT_NE (hash (twin, false), hash ("cabinets_txt", false));
    int size = 0;
    // This compares addresses, and two null pointers would be equal too, so the size check after
    // it is what shows a hit.
    EXPECT_EQ (mainData::find (twin.c_str(), size), mainData::find ("cabinets_txt", size));
    EXPECT_GT (size, 0);
}

// After its cabinet text each set holds its kind's presets, named "<preset>.toml", in the
// order of the catalogue's name table: main 4 to 73, guitar 1 to 69.
TEST (Resources, PresetsFollowTheCabinetTextsInTableOrder)
{
    struct Set
    {
        std::span<const char* const> files;
        int kind;
        std::size_t first, count;
    };
    for (const Set& s : { Set { mainData::fileNames(), 1, 4, 70 }, Set { guitarData::fileNames(), 2, 1, 69 } })
    {
        const auto presets = device::factoryCabinetNames (s.kind);
        ASSERT_EQ (presets.size(), s.count);
        // Nothing may follow the presets: 4 + 70 = 74 files in the main set and 1 + 69 = 70 in the
        // guitar set.
        ASSERT_EQ (s.files.size(), s.first + s.count);
        for (std::size_t i = 0; i < s.count; ++i)
            EXPECT_EQ (s.files[s.first + i], std::string (presets[i]) + ".toml");
    }
    // The loop compares two tables with each other and would still pass if both were reordered
    // together. These literals pin the first and last preset of each set.
    EXPECT_EQ (mainData::fileNames()[4], std::string ("blues-01-1x15-fliptop.toml"));
    EXPECT_EQ (mainData::fileNames()[73], std::string ("8x8-ported-horn.toml"));
    EXPECT_EQ (guitarData::fileNames()[1], std::string ("blues-01-2x12-delta.toml"));
    EXPECT_EQ (guitarData::fileNames()[69], std::string ("4x12-half.toml"));

    const auto open = guitarData::resource ("_1x10open_toml");
    ASSERT_NE (open.data, nullptr);
    EXPECT_EQ (std::string (open.data, (std::size_t) open.size), sourceFile ("cabinets/presets/guitar/1x10-open.toml"));
    EXPECT_TRUE (std::string (open.data).starts_with ("name = \"1x10 OPEN: SM57+RIBBON\"\n"));
    int size = -1;
    EXPECT_EQ (mainData::find ("_1x10open_toml", size), nullptr);
    EXPECT_EQ (size, 0);
}
