/*
 * Builds rigs and pack folders for the capture tests, plays audio through a block and measures the
 * outcome. Rig text from namRig goes either through packOf, which parses it with no files behind
 * it, or through PackFolder, which writes it to disk for the device library to scan. play and
 * directRender yield signals that worstDifference can compare: the block's output and that of a
 * bare stage running a capture.
 */
#include "CoreTestUtil.h"

#include "capture/CaptureTestUtil.h"
#include "support/JuceFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace coretest
{
// Both arguments are pasted in unescaped. stageMembers must hold at least one JSON member, without
// outer braces, because the comma after the kind is already written.
std::string namRig (const std::string& rigId, const std::string& stageMembers)
{
    return R"({"format":"varnelrig","rig_id":")" + rigId + R"(","chain":[{"kind":"nam",)" + stageMembers + "}]}";
}

void PackFolder::add (const std::string& name, const std::string& rigJson, const std::vector<std::string>& captures) const
{
    const auto folder = dir.path() / name;
    std::filesystem::create_directories (folder);
    // The stream is a temporary, so rig.json is flushed and closed when this statement ends,
    // before a scan can look for it.
    std::ofstream (folder / "rig.json") << rigJson;
    // copy_file throws when the target exists, so a capture may be listed only once per pack.
    for (const auto& c : captures)
        std::filesystem::copy_file (qmtest::fixture ("nam/" + c), folder / c);
}

juce::Array<device::DeviceLibrary::Pack> PackFolder::scan() const
{
    juce::Array<device::DeviceLibrary::Pack> packs;
    device::DeviceLibrary::scanFolder (juce::File (dir.path().string()), false, packs, {}, 0, nullptr);
    return packs;
}

device::DeviceLibrary::Pack packOf (const std::string& name, const std::string& rigJson, const std::string& alias)
{
    device::DeviceLibrary::Pack pack;
    pack.name = name;
    pack.alias = alias;
    bool valid = false;
    pack.rig = device::readRigJson (rigJson, &valid);
    EXPECT_TRUE (valid) << rigJson;
    return pack;
}

bool runUntil (const std::function<bool()>& done, int timeoutMs)
{
    return qmtest::runMessageLoopUntil (done, timeoutMs);
}

std::vector<float> play (core::CapturedBlock& block, juce::ThreadPool* pool, const std::vector<float>& signal, int blockSize,
                         const std::function<void (std::size_t)>& at)
{
    std::vector<float> out = signal;
    // Each block is replaced in place, and the last may be shorter: 1000 samples at a blockSize of
    // 512 run as 512 and 488. blockSize must be positive, or pos would not advance.
    for (std::size_t pos = 0; pos < out.size(); pos += (std::size_t) blockSize)
    {
        if (at)
            at (pos);
        float* io[1] { out.data() + pos };
        block.process (io, 1, (int) std::min<std::size_t> ((std::size_t) blockSize, out.size() - pos));
        if (pool != nullptr)
        {
            block.pump (pool);
            EXPECT_TRUE (runUntil ([&] { return ! block.player().isLoadPending(); })) << "a load never came back";
        }
    }
    return out;
}

std::vector<float> guitar (double seconds)
{
    return capturetest::readAudio (qmtest::fixture ("audio/di_guitar_lead.wav").string(), (std::size_t) (seconds * 48000.0));
}

std::vector<float> directRender (const std::string& capture, const std::vector<float>& signal, double rate, int blockSize)
{
    mirelka::nam::NamStage stage;
    EXPECT_TRUE (capturetest::loadStage (stage, capturetest::fixtureBytes ("nam/" + capture), rate, blockSize, 1));
    return capturetest::renderStage (stage, signal, blockSize, true);
}

float worstDifference (const std::vector<float>& a, const std::vector<float>& b, std::size_t from, std::size_t to)
{
    float worst = 0.0f;
    // The shortest of the three bounds ends the loop, and an empty range gives 0.
    for (std::size_t i = from; i < std::min ({ to, a.size(), b.size() }); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    return worst;
}
} // namespace coretest
