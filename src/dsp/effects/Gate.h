#pragma once

#include "dsp/core/BlockPrimitives.h"
#include "dsp/core/BlockView.h"
#include "dsp/core/Spec.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace dsp
{
/** The GATE block: a downward expander with hysteresis, hold and a high-passed key. process
    keys on the first two channels of a block, computes one gain per sample and multiplies
    every channel by it; where the settings hold the gain back, the block is left as it is and
    applyGain puts the same curve on other buffers of the same block later, so the chain can
    key on the input and mute after the amp.

    The tuning may be handed over from the message thread while audio runs (configure): it
    goes through atomics and is taken by the next process. Audio thread: safe (process,
    applyGain, setSettings, reset, configure); prepare runs while audio is stopped. */
class Gate
{
public:
    /** The ten tuning values, in the order the processor writes them. */
    struct Tuning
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

    /** What the chain sets with every block. */
    struct Settings
    {
        bool on = false;            ///< the gate acts; its effect fades in and out over the tuning's fadeMs
        float thresholdDb = -60.0f; ///< the open threshold; not finite counts as -50 dB
        bool holdGain = false;      ///< process computes the gain but leaves the block; applyGain puts it on
    };

    Gate();

    /** The tuning in force (taken by the last process or preparation). */
    const Tuning& tuningInForce() const noexcept { return tuning; }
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
    /** Gain per sample of the last process (block long). */
    const float* gainCurve() const noexcept { return curve.data(); }

    /** Rate (the host's when above 1000 Hz, else 48000), channels (1..16) and block: sizes
        the curve, takes any pending tuning and starts closed at the floor. Returns false
        and leaves the gate unprepared for a channel count outside 1..16. */
    bool prepare (const Spec& spec);

    /** The per-preparation start of the fade: full effect when the block is on, none when
        off; the effective gain follows. */
    void startFaded (bool on) noexcept;

    /** Hands a new tuning to the audio thread; process takes it before its next block.
        Message thread (one writer). */
    void configure (const Tuning& asked) noexcept;

    /** The settings the next process works with. */
    void setSettings (const Settings& asked) noexcept { settings = asked; }

    /** Starts closed at the floor with no effect, the key and the follower silent, as after
        a preparation; what prepare sized and the tuning stay. */
    void reset() noexcept;

    /** Computes the block's gain curve from the first two channels and, unless the settings
        hold it back, multiplies every channel by it; false (nothing computed) when unprepared
        or the counts do not fit. No channels winds the gate down through silence. */
    bool process (const BlockView& block) noexcept;

    /** Multiplies the channels by the curve of the last process; false when unprepared, a
        channel is missing or asked for more samples than it computed. */
    bool applyGain (const BlockView& block) const noexcept;

private:
    Tuning tuning;               ///< the tuning in force
    Settings settings;           ///< what the chain set last
    double sampleRate = 48000.0; ///< Hz
    float keyPole = 0.0f;        ///< key high-pass pole
    float floorGain = 0.0f;      ///< 10^(rangeDb / 20)
    float openStep = 0.0f;       ///< gain rise per sample while opening
    float closeFactor = 1.0f;    ///< gain factor per sample while closing
    float fadeStep = 1.0f;       ///< fade position change per sample
    int holdSamples = 0;         ///< holdMs at the rate
    EnvelopeFollower follower;   ///< the key's peak follower
    int activeChannels = 0;      ///< channels keyed by the last process (0..2)
    float gateGain = 0.0f;       ///< moves between the floor and 1
    float previousGain = 0.0f;   ///< gateGain at the end of the previous block
    float effectiveGain = 1.0f;  ///< curve value of the block's last sample
    float fadePosition = 0.0f;   ///< 0 = no effect, 1 = full effect
    bool open = false;           ///< the key is above the open level (or in hold)
    int holdCounter = 0;         ///< samples of hold left
    std::vector<float> curve;    ///< gain per sample of the last process, block long
    int channelCapacity = 0;     ///< channels prepared for
    int validLength = 0;         ///< samples of curve the last process computed
    bool prepared = false;       ///< preparation succeeded

    static constexpr int settingCount = 10;
    std::array<std::atomic<float>, settingCount> pending {};
    std::atomic<std::uint32_t> pendingVersion { 0 };
    std::uint32_t appliedVersion = 0;
    float keyInput[2] {};
    float keyOutput[2] {};

    void apply (const Tuning& asked) noexcept;
    bool detect (const BlockView& block) noexcept;
    void takePending() noexcept;
    void step (float level, float openLevel, float closeLevel, float fadeTarget) noexcept;
    void advanceSilently (int numSamples, float openLevel, float closeLevel, float fadeTarget) noexcept;
};
} // namespace dsp
