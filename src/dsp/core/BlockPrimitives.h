#pragma once

#include <cmath>
#include <vector>

namespace dsp
{
/** Whether the first count channel pointers can be used: none are asked for, or the array
    and each of those pointers are there. Audio thread: safe. */
inline bool channelsPresent (const float* const* channels, int count) noexcept
{
    if (count <= 0)
        return true;
    if (channels == nullptr)
        return false;
    for (int c = 0; c < count; ++c)
        if (channels[c] == nullptr)
            return false;
    return true;
}

/** The 15 ms on/off fade of a chain block: value 0 leaves the block dry, 1 fully processed.
    Audio thread: safe. */
struct GainRamp
{
    /** The ramp over one coming block, as returned by setTarget. */
    struct Span
    {
        float start = 0.0f;  ///< value before the block
        float end = 0.0f;    ///< value after the block
        bool moving = false; ///< false only when the value already equals the target
        int count = 0;       ///< samples over which the ramp runs (0 when not moving)
    };

    float value = 0.0f; ///< current gain of the processed signal
    float step = 1.0f;  ///< change of value per sample

    /** A full fade over 15 ms at the rate (1 per sample when the rate is not positive). */
    static float stepFor (double sampleRateHz) noexcept;

    /** Moves value towards 1 (on) or 0 (off) over at most n samples and describes the move;
        a full fade takes exactly ceil(1 / step) samples however the blocks fall. */
    Span setTarget (int n, bool on) noexcept;

    /** processed = dry + (processed - dry) * w, w linear from start to end over span.count
        samples and end afterwards. */
    static void apply (float* const* processed, const float* const* dry, int channels, int n, const Span& span) noexcept;
};

/** Peak or mean-square level detector with separate rise and fall one-pole coefficients.
    Audio thread: safe (detect, flush, setDetector). */
struct EnvelopeFollower
{
    double sampleRate = 0.0;      ///< Hz; must be positive for coefficients
    double riseMs = 0.0;          ///< time for a rising input
    double fallMs = 0.0;          ///< time for a falling input
    float riseCoefficient = 0.0f; ///< pole while the input exceeds the state
    float fallCoefficient = 0.0f; ///< pole otherwise
    float state = 0.0f;           ///< mean square in mode 1, magnitude otherwise
    int mode = 0;                 ///< 1 mean square, anything else peak
    int requestedMode = 0;        ///< mode asked for by the owner, taken by applyMode
    double rmsWindowMs = 0.0;     ///< averaging time in mean-square mode

    /** exp(-1 / (fs t)) for a time in ms; 0 (instant) for bad times or rates, below 1. */
    float coefficientFor (double ms) const noexcept;
    /** Switches peak / mean square, converting the state between the two. */
    void setDetector (int newMode) noexcept;
    /** Takes requestedMode; rise and fall become the RMS window (mean square) or 0 (peak). */
    void applyMode() noexcept;
    /** Envelope after this sample (RMS in mean-square mode). */
    float detect (float x) noexcept
    {
        const float v = mode == 1 ? x * x : (x < 0.0f ? -x : x);
        const float c = v > state ? riseCoefficient : fallCoefficient;
        state = v + (state - v) * c;
        return mode == 1 ? std::sqrt (state) : state;
    }
    /** Clears a non-finite or negligible state. */
    void flush() noexcept;
};

/** Storage of a dry delay ring: two channel rings and two work buffers of one length.
    reserve runs while audio is stopped. */
struct BufferStore
{
    static constexpr int maxLength = 262144;

    int length = 0;             ///< samples in each buffer
    int pendingLength = 0;      ///< a grown length waiting to be taken over, 0 when none
    std::vector<float> ring[2]; ///< per-channel rings
    std::vector<float> work[2]; ///< per-channel work buffers
    int readWriteState = 0;     ///< ring position, cleared by reserve

    /** Sizes every buffer to n samples (clamped to 0..262144), all zero. */
    void reserve (int n);
};
} // namespace dsp
