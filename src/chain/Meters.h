#pragma once

#include "chain/BlockTable.h"

#include <array>
#include <atomic>
#include <cstdint>

/** What the chain publishes of its work: the levels and states its blocks meter and where its
    time goes. The audio thread writes; editors read one value at a time without a lock. */
namespace chain
{
/** What the chain publishes for editors and the timer; single writer, the audio thread.
    Levels are peaks in dB with a floor of -90; readers clear the flags. */
struct Meters
{
    std::atomic<float> inputLevelDb { -90.0f };         ///< the front channels after IN trim
    std::atomic<bool> inputClip { false };              ///< that peak went above 1
    std::atomic<float> gateLevelDb { -90.0f };          ///< what the gate's level follower reads at the end of the chunk
    std::atomic<float> gateGainDb { 0.0f };             ///< the gate's current gain
    std::atomic<bool> gateHint { false };               ///< the gate held the gain below 0.9 above its threshold
    std::atomic<float> compReductionDb { 0.0f };        ///< the first compressor's gain at the end of the chunk (0 or below)
    std::atomic<float> driveInputPeak { 0.0f };         ///< the drive's input peak since the reader last cleared it
    std::atomic<float> driveOutputPeak { 0.0f };        ///< the drive's output peak since the reader last cleared it
    std::atomic<float> cabinetOutputLevelDb { -90.0f }; ///< channel 0 after the cabinet
    std::atomic<float> ampOutputLevelDb { -90.0f };     ///< channel 0 after the amp; -90 while it does not run
    std::atomic<float> scenePeak { -1.0f };             ///< the input's peak since the scenes last took it; -1 none
    std::atomic<float> sceneRatio { -1.0f };            ///< the transient ratio since the scenes last took it; -1 none
    std::atomic<float> limiterReductionDb { 0.0f };     ///< the limiter's reduction; 0 while it does not run
    std::atomic<bool> limiterActed { false };           ///< the reduction went below -0.01 dB
    std::atomic<float> outputLevelDb { -90.0f };        ///< every channel at the end of the chunk
    std::atomic<bool> outputClip { false };             ///< that peak went above 1
    std::atomic<bool> octaveRunning { false };          ///< OCTAVE runs with an amount above 0
    std::atomic<bool> octaveTracking { false };         ///< the octave follows a pitch
    std::atomic<float> filterHz { 150.0f };             ///< the envelope filter's current frequency
    std::atomic<float> delayTimeMs { 350.0f };          ///< the delay's glided time after the chunk
    std::atomic<float> delayOffsetMs { 0.0f };          ///< the delay's glided stereo offset after the chunk
    std::atomic<float> delayInputPeak { 0.0f };         ///< the delay's largest channel-0 input of its last block; the panel takes it
};

/** Where the chain's time goes: per load-meter slot (total the whole chunk) the smoothed and the
    worst share of the chunk's time budget in percent, the overruns and twelve seconds of the
    whole chunk's load at 30 points a second. The audio thread writes; the load breakdown
    reads on its timer and resets worst, overruns and history by exchanging 0 in. */
struct LoadMeters
{
    static constexpr int historyLength = 360;

    std::array<std::atomic<float>, loadslots::count> smoothed {}; ///< smoothed load per slot, percent
    std::array<std::atomic<float>, loadslots::count> worst {};    ///< worst load per slot since the last reset
    std::atomic<std::uint32_t> overruns { 0 };                    ///< chunks that took longer than they last
    std::array<std::atomic<float>, historyLength> history {};     ///< peak load per point
    std::atomic<int> historyIndex { 0 };                          ///< the point written last
    std::atomic<float> dspLoad { 0.0f };                          ///< the whole chunk's load, smoothed, percent
};
} // namespace chain
