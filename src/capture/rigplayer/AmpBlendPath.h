#pragma once

#include "capture/rigplayer/SlotBlend.h"
#include "dsp/core/Filters.h"
#include "dsp/core/Spec.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace mirelka::rigplayer
{
struct ModelAlignment;

/** Mixes the clean input back into the amp's low end. From the rig player's dry reference it
    rebuilds a dry signal lined up with each play slot's capture (the model's alignment delay,
    the slot's lag line, two first-order all-passes and the model's polarity, then the slots'
    own share and fade), and blends it with the processed signal below a fourth-order
    Linkwitz-Riley crossover. The whole effect fades in and out, so engaging or releasing it
    never clicks; while released it costs nothing.

    The processor writes dryShare and crossoverHz from the message thread; everything else
    belongs to the rig player's prepare (audio stopped) and process.
    Audio thread: safe (everything but prepare). */
class AmpBlendPath
{
public:
    /** Alignment delay state of one play slot. */
    struct SlotDelay
    {
        std::int32_t delayNow = 0;                      ///< delay in force, samples
        std::int32_t delayBefore = 0;                   ///< delay being faded out
        std::int32_t fadePos = 0;                       ///< samples of the running crossfade done
        std::int32_t delayWanted = 0;                   ///< delay to reach
        std::uint64_t lastModel = ~std::uint64_t { 0 }; ///< the model seen at the last chunk
    };

    std::atomic<float> crossoverHz { 150.0f };                 ///< crossover set by the processor; 20000 or more blends the full band
    std::atomic<float> dryShare { 0.0f };                      ///< dry share of the low band set by the processor, 0 .. 1
    bool snapAll = true;                                       ///< the next alignment takes gains and all-passes without a ramp
    bool snapSlot[2] { true, true };                           ///< the same for one play slot
    std::int32_t maxDelay = 2048;                              ///< longest alignment delay in samples (2048 at 48 kHz)
    double sampleRate = 48000.0;                               ///< running rate
    std::int32_t channels = 1;                                 ///< 1 or 2
    bool active = false;                                       ///< the path is running
    float mixNow = 0.0f;                                       ///< share of the blended result in the output
    float dryShareNow = 0.0f;                                  ///< smoothed dry share of the low band
    float wetShareNow = 1.0f;                                  ///< smoothed wet share of the low band
    float gainNow[2] { 1.0f, 1.0f };                           ///< per slot polarity gain in force
    float allpassNow[2][2] { { 1.0f, 1.0f }, { 1.0f, 1.0f } }; ///< per slot the two all-pass coefficients in force; 1 none
    float allpassIn[2][2][2] {};                               ///< [slot][channel][filter] previous input sample
    float allpassOut[2][2][2] {};                              ///< [slot][channel][filter] previous output sample
    float crossoverNow = 150.0f;                               ///< crossover in force (smoothed)
    float crossoverDesigned = 0.0f;                            ///< frequency the sections were last designed for
    bool fullBand = false;                                     ///< crossoverHz was at least 20000 at the last pass
    std::int32_t delayFadeSamples = 1;                         ///< crossfade of an alignment delay change, 10 ms
    SlotDelay slotDelay[2];                                    ///< alignment delay of play slot 0 and 1
    dsp::Svf crossover[4];                                     ///< [0], [1] low-pass; [2], [3] high-pass
    std::int32_t flushCount = 0;                               ///< samples since the sections were last cleaned, 0 .. 63
    std::array<std::vector<float>, 2> ring;                    ///< per channel the dry history, a power of two long
    std::array<std::vector<float>, 2> out;                     ///< per channel the aligned dry signal of the chunk
    std::vector<float> slotB;                                  ///< slot 1's aligned dry signal of one channel
    std::uint64_t ringMask = 0;                                ///< ring length - 1
    std::uint64_t written = 0;                                 ///< samples written into the rings since the last reset
    LagLine lag[2];                                            ///< per play slot a copy of the slot's lag line
    std::vector<float> lagScratch;                             ///< scratch of the lag lines

    /** Inactive, sections undesigned (rate 44100, two channels, pass-through mix). */
    AmpBlendPath();

    /** Sizes the rings and buffers for a rate, a largest chunk and 1 or 2 channels (clamped). */
    void prepare (const dsp::Spec& spec);
    /** The player's prepare: active when the dry share is above 0, at its settings at once. */
    void snap() noexcept;
    /** Starts the path silent with the crossover at 1 Hz; the mix then rises toward the blend. */
    void engage() noexcept;
    /** Clears all signal state. */
    void reset() noexcept;
    /** Clears one channel (0 or 1) of every line, all-pass and section; only while active. */
    void clearChannel (int channel) noexcept;
    /** Clears one play slot's lag line (LagLine::clear) and all-pass memories. */
    void clearSlot (int slot) noexcept;
    /** Designs the four sections at the frequency limited to 1 Hz .. 0.49 of the rate. */
    void setCrossover (float frequencyHz) noexcept;
    /** Appends n samples of each of the path's channels to the dry history. */
    void writeDry (const float* const* dry, int n) noexcept;
    /** A play slot's delay, polarity and all-passes for the chunk from the published table
        (may be null) and the model the slot holds. */
    void settleSlot (int slot, std::uint64_t model, const ModelAlignment* table, const BlendStep& step, bool& invert,
                     float allpass[2]) noexcept;
    /** Builds out for the chunk from the dry history: both slots aligned, then mixed by the
        step's shares and fade. */
    void alignDry (int numChannels, int n, const BlendStep& step, const bool invert[2], const float allpass[2][2]) noexcept;
    /** Blends out into the path's channels in place below the crossover. */
    void blend (float* const* channelData, int n) noexcept;

private:
    void alignSlot (int slot, int channel, float* buffer, int n, const float gainStep, const float allpassStep[2],
                    const bool engaged[2]) noexcept;
    void flushSections() noexcept;
};
} // namespace mirelka::rigplayer
