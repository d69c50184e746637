// The model file a captured block hands out for saving: which of the two captures around the
// gain position it is, its name, its bytes (a container converted to plain model text) and
// the clock position of the dial it was taken at, on pack folders written by the test.

#include "CoreTestUtil.h"

#include "capture/namz/NamzWriter.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
using core::CapturedBlock;

std::string readAll (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

void writeAll (const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream (path, std::ios::binary) << bytes;
}

// A gain dial of 300 degrees with captures at 0, 150 and 300, and a record whose setting is signed.
const std::string gainRig = coretest::namRig ("clock", R"("controls":[
        {"name":"Gain","role":"gain","sweep":300,"values":["0","150","300"]}],
      "files":[{"file":"lo.nam","settings":{"Gain":"0"}},
               {"file":"caps/mid take.2.nam","settings":{"Gain":"150"}},
               {"file":"hi.nam","settings":{"Gain":"300"}},
               {"file":"signed.nam","settings":{"Gain":"-10"}}])");

/** A pack folder "Clock" whose captures are all the same small model, as .nam or as NAMZ. */
struct ClockPack
{
    explicit ClockPack (bool container)
    {
        const auto pack = folder.dir.path() / "Clock";
        folder.add ("Clock", gainRig, {});
        std::filesystem::create_directories (pack / "caps");
        std::string bytes = plain;
        if (container)
        {
            const auto written = namztest::fromDocument (nlohmann::json::parse (plain), {});
            bytes.assign (written.begin(), written.end());
        }
        for (const char* name : { "lo.nam", "caps/mid take.2.nam", "hi.nam", "signed.nam" })
            writeAll (pack / name, bytes);
        block.setPacks (folder.scan());
        block.select (0);
    }

    std::string plain = readAll (qmtest::fixture ("nam/lstm.nam"));
    coretest::PackFolder folder;
    CapturedBlock block;
};

device::RigFile recordOf (const std::string& file)
{
    device::RigFile record;
    record.file = file;
    return record;
}

TEST (CapturedBlockModelFile, TheNearerCaptureOfThePairWithItsNameAndDial)
{
    ClockPack pack (false);
    ASSERT_TRUE (pack.block.player().isLoaded());
    // Blend shares of the upper capture: 60 lies 0.4 of the way from 0 to 150, 100 lies 0.67.
    const struct
    {
        double gain;
        const char* name;
        double dial;
    } cases[] = {
        { 0.0, "lo", 7.0 },
        { 60.0, "lo", 7.0 },
        { 100.0, "mid take.2", 12.0 },
        { 200.0, "mid take.2", 12.0 },
        { 230.0, "hi", 5.0 },
        { 300.0, "hi", 5.0 },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (pack.block.player().setControl ("Gain", c.gain));
        const auto model = pack.block.currentModelFile();
        EXPECT_EQ (model.name, c.name) << c.gain;
        EXPECT_DOUBLE_EQ (model.dial, c.dial) << c.gain;
        EXPECT_EQ (model.bytes.toString().toStdString(), pack.plain) << "the file's own bytes, at " << c.gain;
    }
}

TEST (CapturedBlockModelFile, DialPositionOnAThreeHundredDegreeSweep)
{
    ClockPack pack (false);
    // (setting - sweep / 2) / 30 hours from noon, kept within (0, 12].
    const struct
    {
        const char* file;
        double hours;
    } cases[] = { { "caps/mid take.2.nam", 12.0 }, { "lo.nam", 7.0 }, { "hi.nam", 5.0 }, { "signed.nam", 0.0 }, { "none.nam", 0.0 } };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (pack.block.dialPosition (recordOf (c.file)), c.hours) << c.file;

    CapturedBlock empty;
    EXPECT_EQ (empty.dialPosition (recordOf ("lo.nam")), 0.0) << "no rig";
}

TEST (CapturedBlockModelFile, AContainerComesOutAsThePlainModel)
{
    ClockPack plain (false), container (true);
    for (auto* pack : { &plain, &container })
        ASSERT_TRUE (pack->block.player().setControl ("Gain", 120.0));
    const auto fromPlain = plain.block.currentModelFile();
    const auto fromContainer = container.block.currentModelFile();
    EXPECT_EQ (fromContainer.name, fromPlain.name);
    EXPECT_EQ (fromContainer.dial, fromPlain.dial);

    // Read back as JSON, the container's text is the fixture's document with every weight
    // as the 32-bit float the container keeps.
    ASSERT_FALSE (fromContainer.bytes.isEmpty());
    const auto text = fromContainer.bytes.toString().toStdString();
    EXPECT_NE (text.substr (0, 4), "NAMZ");
    auto converted = nlohmann::json::parse (text);
    auto original = nlohmann::json::parse (fromPlain.bytes.toString().toStdString());
    ASSERT_TRUE (original.contains ("weights"));
    for (auto& w : original["weights"])
        w = (double) (float) w.get<double>();
    EXPECT_EQ (converted, original);
}

TEST (CapturedBlockModelFile, NothingToSaveGivesAnEmptyResult)
{
    CapturedBlock none;
    const auto empty = none.currentModelFile();
    EXPECT_TRUE (empty.bytes.isEmpty());
    EXPECT_TRUE (empty.name.isEmpty());
    EXPECT_EQ (empty.dial, 0.0);

    // A rig whose capture files are missing from the pack, and one whose container is damaged.
    coretest::PackFolder folder;
    folder.add ("Bare", gainRig, {});
    folder.add ("Broken", gainRig, {});
    for (const char* name : { "lo.nam", "hi.nam", "signed.nam" })
        writeAll (folder.dir.path() / "Broken" / name, "NAMZ and nothing a container holds");
    CapturedBlock block;
    block.setPacks (folder.scan());
    ASSERT_EQ (block.packs().size(), 2);
    for (int i = 0; i < 2; ++i)
    {
        block.select (i);
        ASSERT_TRUE (block.player().setControl ("Gain", 0.0));
        EXPECT_TRUE (block.currentModelFile().bytes.isEmpty()) << block.selectedName();
    }
}
} // namespace
