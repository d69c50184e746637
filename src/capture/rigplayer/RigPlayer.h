#pragma once

#include "capture/rig/Rig.h"
#include "capture/rigplayer/BypassWire.h"
#include "capture/rigplayer/ButterworthCascade.h"
#include "capture/rigplayer/LagTable.h"
#include "capture/rigplayer/NamStage.h"
#include "capture/rigplayer/SlotBlend.h"
#include "dsp/convolution/BandFilter.h"
#include "dsp/core/Biquad.h"
#include "dsp/core/Spec.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mirelka::rigplayer
{
/** Plays the nam stage of a rig: two play slots, each a capture stage, crossfaded by the
    share the control side wants, level matched and delay aligned, wrapped in the stage's
    gains and filters and the rig's dry blend.

    The control side (message thread) changes what is played only through the hand-over
    members (atomics below); the playing side (prepare while audio is stopped, process on the
    audio thread) picks each change up at the start of the next chunk.
    Audio thread: safe (process). */
class RigPlayer
{
public:
    /** One stage filter's specification: corner, order and placement (0 off, 1 pre, 2 post). */
    struct StageFilterSpec
    {
        std::atomic<double> hz { 0.0 };           ///< corner frequency in Hz
        std::atomic<std::int32_t> order { 0 };    ///< Butterworth order, 1 .. 8
        std::atomic<std::int32_t> placement { 0 }; ///< 0 off, 1 before the captures, 2 after
    };

    // Control side: loading and control resolution fill these.
    std::uint64_t generation = 0;              ///< load generation
    bool loadPending = false;                  ///< a load job is out
    std::vector<std::int32_t> modelOfFile;     ///< file index to model index
    device::RigStage stage;                    ///< copy of the loaded nam stage
    std::function<std::vector<std::uint8_t> (const std::string&)> readFile; ///< pack file reader
    bool loaded = false;                       ///< a nam stage is loaded
    device::Settings settings;                 ///< capture control values
    std::string gainName;                      ///< the continuously blended gain control
    std::int32_t gainSweep = 0;                ///< its step count
    double gainValue = 0.0;                    ///< its value
    device::Settings toneValues;               ///< tone control values
    device::Settings blendValues;              ///< blend values
    double blendPoint = 0.5;                   ///< crossfade centre between two captures
    double blendWidth = 1.0;                   ///< crossfade width
    double beyondScale = 0.05;                 ///< dB per step beyond the captured range
    LagTable lagTable;                         ///< the stage's lag table
    std::int32_t droppedBands = 0;             ///< tone bands that did not fit a band block
    double parkSeconds = 2.0;                  ///< a silent slot runs this long before it is parked
    std::vector<double> grid;                  ///< master frequency grid, 121 points 20 .. 20000 Hz
    std::array<std::vector<double>, 2> toneCurve; ///< tone curve per placement, dB on grid
    std::array<std::vector<float>, 2> toneTaps;   ///< tone FIR taps per placement
    std::vector<float> dryTaps;                ///< dry blend FIR taps
    std::array<std::vector<dsp::Biquad>, 2> bands; ///< designed tone bands per placement

    // Playing side.
    double sampleRate = 48000.0;               ///< running rate
    double preparedRate = 0.0;                 ///< the rate of the previous prepare
    std::int32_t blockSize = 0;                ///< largest chunk process handles at once
    std::int32_t channels = 1;                 ///< prepared channels, 1 or 2
    bool prepared = false;                     ///< process may run
    nam::NamStage stageSlot[2];                ///< the stage of each play slot
    std::atomic<nam::NamStage*> playing[2];    ///< the stage the audio thread plays per slot
    std::atomic<std::uint64_t> blockCount { 0 }; ///< counted on entry to every process call
    std::atomic<std::uint64_t> wantedModel[2]; ///< model (1-based, 0 none) each slot should play
    std::atomic<float> wantedWeight { 0.0f };  ///< share of play slot 1, 0 .. 1
    std::atomic<std::uint64_t> request { 0 };  ///< load request from the audio thread: model x 2 + slot
    std::atomic<bool> swapPending { false };   ///< news of a stage just activated
    std::atomic<std::int32_t> swapSlot { 0 };  ///< its play slot
    std::atomic<std::uint64_t> swapModel { 0 }; ///< its model
    std::atomic<std::int64_t> swapLatency { 0 }; ///< samples it runs before taking share
    std::atomic<std::int32_t> swapDelay { 0 }; ///< its lag line delay
    std::atomic<std::int32_t> failedSlot { 0 }; ///< play slot + 1 of a failed request
    std::atomic<bool> alignmentReset { false }; ///< resets the blend state
    std::atomic<std::uint64_t> slotDelay[2];   ///< per slot (model << 32) | delay
    std::int32_t appliedDelay[2] {};           ///< the delay last applied to each lag line
    std::int64_t parkSamples = 0;              ///< parkSeconds at the running rate
    std::atomic<float> inputGain { 1.0f };     ///< linear stage input level
    std::atomic<float> outputGain { 1.0f };    ///< linear stage output level
    StageFilterSpec stageFilters[2];           ///< [0] high-pass, [1] low-pass
    std::atomic<std::int32_t> stageFiltersVersion { 0 }; ///< advanced after each change of stageFilters
    std::int32_t stageFiltersSeen = 0;         ///< the version designed last
    bool redesignStageFilters = true;          ///< design on the next chunk
    ButterworthCascade stageFilterCascades[2]; ///< [0] high-pass, [1] low-pass
    std::int32_t stageFilterPlacement[2] {};   ///< placement in force: 0 off, 1 pre, 2 post
    std::atomic<float> beyondGain { 1.0f };    ///< gain beyond the captured range
    std::atomic<float> slotLevel[2];           ///< linear level of each slot's capture
    std::atomic<bool> levelCompensation { true }; ///< apply slotLevel
    std::atomic<bool> toneFilterOff[2];        ///< no tone FIR filter before (0) / after (1)
    std::atomic<bool> hasBlend { false };      ///< the stage has a dry blend
    std::atomic<bool> dryFilterOff { true };   ///< no dry FIR filter
    std::atomic<float> dryGain { 0.0f };       ///< dry blend gain
    std::atomic<float> wetGain { 1.0f };       ///< wet blend gain
    BlendState blend;                          ///< two-slot blend state
    bool parkedSeen[2] {};                     ///< park flags of the previous chunk
    LagLine lagLines[2];                       ///< per slot delay line
    std::vector<float> lagScratch;             ///< lag line scratch, blockSize floats
    std::int32_t lagFadeSamples = 1;           ///< crossfade of a lag change, 10 ms
    std::int32_t lastChannels = 0;             ///< channels of the previous process call
    float inputGainNow = 1.0f;                 ///< smoothed input gain
    float outputGainNow = 1.0f;                ///< smoothed output gain
    float beyondGainNow = 1.0f;                ///< smoothed beyond gain
    float slotLevelNow[2] { 1.0f, 1.0f };      ///< smoothed slot levels
    float dryGainNow = 0.0f;                   ///< smoothed dry gain
    float wetGainNow = 1.0f;                   ///< smoothed wet gain
    BandFilter toneFilters[2];                 ///< tone FIR filter before (0) and after (1) the captures
    BandFilter dryFilter;                      ///< dry blend FIR filter
    BypassWire dryDelay;                       ///< delays the dry reference by the stages' latency
    std::array<std::vector<float>, 2> slotBBuffers; ///< play slot 1's signal per channel
    std::array<std::vector<float>, 2> dryBuffers;   ///< the dry reference per channel
    std::array<std::vector<float>, 2> silence;      ///< zeroed stand-in for a channel not given

    /** Not prepared; process refuses until prepare succeeds. */
    RigPlayer();

    /** Prepares for a rate (48000 when not in (0, 3 MHz]), a largest chunk and 1 or 2
        channels; false (not prepared) for other channel counts, a block of 0 or less or a
        refused filter. Audio stopped. */
    bool prepare (const dsp::Spec& spec);

    /** Plays a block in place, in chunks of at most blockSize; false when refused (buffers
        untouched) or when a stage or filter failed. */
    bool process (float* const* channelData, int numChannels, int numSamples) noexcept;

    /** Designs both stage filters from stageFilters. Audio thread. */
    void redesignStageFilterCascades() noexcept;

    /** Runs the stage filters whose placement in force is 1 (pre) or 2 (post) on up to two
        channels. Audio thread. */
    void applyStageFilters (int placement, float* const* channelData, int numChannels, int n) noexcept;

private:
    void processChunk (float* const* channelData, int numChannels, int offset, int n, bool& ok) noexcept;
    void applySwap() noexcept;
    void applySlotDelay (int slot, const BlendStep& step) noexcept;
};
} // namespace mirelka::rigplayer
