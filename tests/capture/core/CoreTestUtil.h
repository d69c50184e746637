#pragma once

#include "capture/core/CapturedBlock.h"
#include "support/Fixtures.h"

#include <string>
#include <vector>

namespace coretest
{
/** A rig description holding one nam stage with the given members (controls, files, tone). */
std::string namRig (const std::string& rigId, const std::string& stageMembers);

/** A folder of pack folders; each pack is a rig.json with capture fixtures copied beside it. */
struct PackFolder
{
    qmtest::TempDir dir;

    /** Adds pack folder `name` with the rig text and the named files of fixtures/nam. */
    void add (const std::string& name, const std::string& rigJson, const std::vector<std::string>& captures) const;
    /** The packs as the device library finds them in the folder. */
    juce::Array<device::DeviceLibrary::Pack> scan() const;
};

/** A pack made straight from a rig text (no files behind it). */
device::DeviceLibrary::Pack packOf (const std::string& name, const std::string& rigJson, const std::string& alias = {});

/** Plays a mono signal through the block in blocks of blockSize. When pool is given, the
    block is pumped after every block and a load handed out is waited for (running the
    message loop) before the next block, so loads land at a known place. at (may be empty)
    runs before each block with its start position. */
std::vector<float> play (core::CapturedBlock& block, juce::ThreadPool* pool, const std::vector<float>& signal, int blockSize,
                         const std::function<void (std::size_t)>& at = {});

/** Runs the message loop until done() or the timeout; false on timeout. */
bool runUntil (const std::function<bool()>& done, int timeoutMs = 20000);

/** The DI guitar fixture at 48 kHz, its first `seconds`. */
std::vector<float> guitar (double seconds);

/** A fixture capture rendered directly through a stage, as the block should play it. */
std::vector<float> directRender (const std::string& capture, const std::vector<float>& signal, double rate, int blockSize);

/** Largest |a - b| over [from, to). */
float worstDifference (const std::vector<float>& a, const std::vector<float>& b, std::size_t from, std::size_t to);
} // namespace coretest
