/*
 * Runs one scan over real captures and checks the packs that come out. Two .nam fixtures are
 * copied into a temporary devices folder, and one of them is also repacked as a tagged and an
 * untagged container. The scan's order is asserted first, since the later checks pick packs by
 * index.
 */
#include "DeviceTestUtil.h"

#include "capture/namz/NamzWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace
{
using device::DeviceLibrary;
using device::ToneType;
using Slot = DeviceLibrary::Slot;
using ::testing::ElementsAre;

// A file that cannot be opened gives an empty string, which is why the test asserts that both
// fixtures are non-empty.
std::string fileBytes (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), {} };
}

bool sameBytes (const juce::MemoryBlock& block, const std::string& bytes)
{
    // Sizes are compared first, so memcmp never reads past the shorter side.
    return block.getSize() == bytes.size() && std::memcmp (block.getData(), bytes.data(), bytes.size()) == 0;
}

// Real captures in the devices folder become packs named and classified by their tags and
// read back byte for byte.
TEST (DeviceLibraryRealCaptures, ModelsBecomePacksByTheirTags)
{
    devicetest::Library lib;
    const auto ac10 = fileBytes (qmtest::fixture ("nam/ac10.nam"));
    const auto ampeg = fileBytes (qmtest::fixture ("nam/ampeg.nam"));
    ASSERT_FALSE (ac10.empty());
    ASSERT_FALSE (ampeg.empty());
    devicetest::writeText (lib.devices().getChildFile ("ac10.nam"), ac10);
    devicetest::writeText (lib.devices().getChildFile ("Bass/ampeg.nam"), ampeg);

    const auto document = nlohmann::json::parse (ac10);
    // The blanks around "Tiny" must be trimmed from the alias, and the slot "Amp" must come out as
    // Slot::preamp.
    const auto tagged = namztest::fromDocument (
        document, { namztest::Encoding::f16, true, 2,
                    R"({"gear_model":"Tiny Combo","alias":" Tiny ","slot":"Amp","tone_type":"crunch","device":"EL84"})" });
    const std::string namz (tagged.begin(), tagged.end());
    // The upper-case extension has to be recognised and kept in the file name.
    devicetest::writeText (lib.devices().getChildFile ("tiny.NAMZ"), namz);
    // A version-1 container carries no tags.
    const auto untagged = namztest::fromDocument (document, { namztest::Encoding::f32, false, 1, "" });
    devicetest::writeText (lib.devices().getChildFile ("plain.namz"), std::string (untagged.begin(), untagged.end()));

    const auto packs = lib.scan();
    // Top-level packs come first, sorted without regard to case; ampeg follows them because it
    // lies in Bass. Names are file stems except where gear_model sets one.
    ASSERT_THAT (devicetest::names (packs), ElementsAre ("ac10", "plain", "Tiny Combo", "ampeg"));

    const auto& tiny = packs[2];
    EXPECT_EQ (tiny.alias, "Tiny");
    EXPECT_EQ (tiny.slot, (int) Slot::preamp);
    EXPECT_EQ (tiny.toneType, (int) ToneType::crunch);
    EXPECT_EQ (tiny.rig.name, "Tiny Combo");
    EXPECT_EQ (tiny.rig.chain[0].circuit, "EL84");
    EXPECT_EQ (tiny.rig.chain[0].captures.files[0].file, "tiny.NAMZ");
    EXPECT_TRUE (sameBytes (tiny.readFile ("tiny.NAMZ"), namz));

    // The packs other than Tiny Combo fall back to the defaults: any slot, clean tone, no alias.
    for (const int i : { 0, 1, 3 })
    {
        EXPECT_EQ (packs[i].slot, (int) Slot::any) << i;
        EXPECT_EQ (packs[i].toneType, (int) ToneType::clean) << i;
        EXPECT_TRUE (packs[i].alias.isEmpty()) << i;
    }
    EXPECT_TRUE (sameBytes (packs[0].readFile ("ac10.nam"), ac10));
    EXPECT_EQ (packs[3].folders.joinIntoString ("/"), "Bass");
    // The file is asked for by its bare name, without the Bass folder.
    EXPECT_TRUE (sameBytes (packs[3].readFile ("ampeg.nam"), ampeg));
}
} // namespace
