#pragma once

#include "dsp/core/BlockView.h"
#include "dsp/core/Spec.h"

namespace dsp
{
/** The PHASER block: a ladder of six first-order all-pass stages per channel, the output
    taken after four or after six, swept by a sine LFO around 707.1 Hz (200 to 2500 Hz at
    full depth), with feedback solved in the same sample (no one-sample delay in the loop)
    and a dry/wet mix. The right channel's LFO runs a quarter period ahead of the left.
    Settings glide (20 ms, the rate 50 ms), so switching between four and six stages
    blends the two outputs. Adds no latency.

    Audio thread: safe (process, setSettings, reset); prepare runs while audio is stopped. */
class Phaser
{
public:
    /** The phaser's controls as the chain hands them over. */
    struct Settings
    {
        float mix = 0.5f;      ///< wet share, 0..1
        float rateHz = 0.5f;   ///< LFO rate, 0..8 Hz
        float depth = 0.7f;    ///< sweep depth, 0..1
        float feedback = 0.3f; ///< feedback, 0..0.5
        int stages = 4;        ///< 4 or 6 all-pass stages
    };

    /** The clamped targets the gliding values move to. */
    struct Derived
    {
        double mix = 0.0;        ///< 0..1; 0 when not finite
        double depth = 0.0;      ///< 0..1; 0 when not finite
        double feedback = 0.0;   ///< 0..0.5; 0 when not finite
        double stageBlend = 0.0; ///< 1 for six stages, else 0
        double rateHz = 0.05;    ///< 0..8 Hz; 0.05 when not finite
    };

    static constexpr int stageCount = 6;
    static constexpr double centreHz = 707.1067811865476;

    /** The rate the phaser runs at, Hz. */
    double sampleRateHz() const noexcept { return sampleRate; }
    /** Per-sample coefficient of the 20 ms glide of mix, depth, feedback and stage blend. */
    double glideCoefficient() const noexcept { return smooth; }
    /** LFO phase, 0..1. */
    double lfoPhase() const noexcept { return phase; }
    /** Gliding share of the six-stage output, 0..1. */
    double glidedStageBlend() const noexcept { return stageBlend; }
    /** Channels processed so far (0..2). */
    int activeChannels() const noexcept { return channels; }

    /** The clamped targets of a settings record. */
    static Derived derive (const Settings& settings) noexcept;

    /** Rate (48000 when not a positive finite number) and both glide coefficients; any block
        size works and at most two channels are phased. */
    void prepare (const Spec& spec) noexcept;

    /** The settings the gliding values move to from the next process on. */
    void setSettings (const Settings& settings) noexcept { target = settings; }

    /** Silent states, LFO at phase 0, and every gliding value at the target of the settings
        in force. */
    void reset() noexcept;

    /** Phases up to two channels in place. A non-finite sample passes as it is and the
        ladder hears silence in its place. */
    void process (const BlockView& block) noexcept;

private:
    Settings target;                 ///< the settings in force
    double sampleRate = 48000.0;     ///< Hz
    double smooth = 0.0;             ///< exp(-1 / (0.02 fs)): glide of mix, depth, feedback, stage blend
    double rateSmooth = 0.0;         ///< exp(-1 / (0.05 fs)): glide of the rate
    double states[2][stageCount] {}; ///< one state per all-pass stage and channel
    int channels = 0;                ///< channels processed so far (0..2)
    double phase = 0.0;              ///< LFO phase, 0..1
    double mix = 0.0;                ///< gliding wet share
    double depth = 0.0;              ///< gliding depth
    double feedback = 0.0;           ///< gliding feedback
    double stageBlend = 0.0;         ///< gliding share of the six-stage output
    double rateHz = 0.05;            ///< gliding LFO rate
    double knotV[2] {};              ///< each channel's all-pass coefficient at the last exact point
    int knotGroup = 0;               ///< the next sample's place in its group of four (0: an exact point)
};
} // namespace dsp
