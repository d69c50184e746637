#pragma once

#include "dsp/core/BlockPrimitives.h"
#include "dsp/core/Spec.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace dsp
{
/** The GATE block: a downward expander with hysteresis, hold and a high-passed key. detect
    reads the first two channels of a block and computes one gain per sample; applyGain
    multiplies any buffers of the same block by that curve, so the processor can key on the
    input and mute elsewhere.

    configure may be called from the message thread while audio runs: the settings are handed
    over through atomics and taken by the next detect. Audio thread: safe (detect, applyGain,
    configure); prepare runs while audio is stopped. */
class Gate
{
public:
    /** The ten settings, in the order the processor writes them. */
    struct Settings
    {
        float hysteresisDb = 6.0f;     ///< close threshold = open threshold minus this
        float detectAttackMs = 0.5f;   ///< rise time of the level follower
        float detectReleaseMs = 20.0f; ///< fall time of the level follower
        float holdMs = 40.0f;          ///< time below the close threshold before the gate closes
        float openMs = 0.3f;           ///< linear rise from the floor to unity
        float closeMs = 100.0f;        ///< exponential fall from unity to the floor
        float rangeDb = -90.0f;        ///< floor gain when closed
        float fadeMs = 25.0f;          ///< fade of the gate's effect when the on flag changes
        float keyHighpassHz = 75.0f;   ///< cutoff of the key high-pass
        float keyClip = 16.0f;         ///< the key is clipped to plus or minus this
    };

    Gate();

    /** The settings in force (taken by the last detect or preparation). */
    const Settings& settingsInForce() const noexcept { return settings; }
    /** The rate the gate runs at, Hz. */
    double sampleRateHz() const noexcept { return sampleRate; }
    /** The hold at the rate, samples. */
    int holdLengthSamples() const noexcept { return holdSamples; }
    /** Floor gain when closed, linear. */
    float floorGainLinear() const noexcept { return floorGain; }
    /** Curve value of the last block's last sample, linear. */
    float lastGain() const noexcept { return effectiveGain; }
    /** The level follower's reading of the key at the last block's end, linear. */
    float detectorLevel() const noexcept { return follower.state; }
    /** True while the key is above the open level or in hold. */
    bool isOpen() const noexcept { return open; }
    /** True once a preparation succeeded. */
    bool isPrepared() const noexcept { return prepared; }
    /** Gain per sample of the last detect (block long). */
    const float* gainCurve() const noexcept { return curve.data(); }

    /** Rate (the host's when above 1000 Hz, else 48000), channels (1..16) and block: sizes
        the curve, takes any pending settings and starts closed at the floor. Returns false
        and leaves the gate unprepared for a channel count outside 1..16. */
    bool prepare (const Spec& spec);

    /** The per-preparation start of the fade: full effect when the block is on, none when
        off; the effective gain follows. */
    void startFaded (bool on) noexcept;

    /** Hands new settings to the audio thread; detect takes them before its next block.
        Message thread (one writer). */
    void configure (const Settings& asked) noexcept;

    /** Computes the block's gain curve from the first two channels; false when unprepared or
        the counts do not fit. A non-finite threshold counts as -50 dB. */
    bool detect (const float* const* channels, int numChannels, int numSamples, bool on, float thresholdDb) noexcept;

    /** Multiplies the channels by the curve of the last detect; false when unprepared or
        asked for more samples than it computed. */
    bool applyGain (float* const* channels, int numChannels, int numSamples) const noexcept;

private:
    Settings settings;           ///< the settings in force
    double sampleRate = 48000.0; ///< Hz
    float keyPole = 0.0f;        ///< key high-pass pole
    float floorGain = 0.0f;      ///< 10^(rangeDb / 20)
    float openStep = 0.0f;       ///< gain rise per sample while opening
    float closeFactor = 1.0f;    ///< gain factor per sample while closing
    float fadeStep = 1.0f;       ///< fade position change per sample
    int holdSamples = 0;         ///< holdMs at the rate
    EnvelopeFollower follower;   ///< the key's peak follower
    int activeChannels = 0;      ///< channels keyed by the last detect (0..2)
    float gateGain = 0.0f;       ///< moves between the floor and 1
    float previousGain = 0.0f;   ///< gateGain at the end of the previous block
    float effectiveGain = 1.0f;  ///< curve value of the block's last sample
    float fadePosition = 0.0f;   ///< 0 = no effect, 1 = full effect
    bool open = false;           ///< the key is above the open level (or in hold)
    int holdCounter = 0;         ///< samples of hold left
    std::vector<float> curve;    ///< gain per sample of the last detect, block long
    int channelCapacity = 0;     ///< channels prepared for
    int validLength = 0;         ///< samples of curve the last detect computed
    bool prepared = false;       ///< preparation succeeded

    static constexpr int settingCount = 10;
    std::array<std::atomic<float>, settingCount> pending {};
    std::atomic<std::uint32_t> pendingVersion { 0 };
    std::uint32_t appliedVersion = 0;
    float keyInput[2] {};
    float keyOutput[2] {};

    void apply (const Settings& asked) noexcept;
    void takePending() noexcept;
    void step (float level, float openLevel, float closeLevel, float fadeTarget) noexcept;
    void advanceSilently (int numSamples, float openLevel, float closeLevel, float fadeTarget) noexcept;
};
} // namespace dsp
