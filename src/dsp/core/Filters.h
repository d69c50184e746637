#pragma once

#include "dsp/core/Spec.h"

#include <array>
#include <cstddef>

namespace dsp
{
/** Trapezoidal (topology-preserving) state-variable filter for up to 16 channels that share
    one set of coefficients. The response type only sets the output mix, so processing has
    no branch on it. Audio thread: safe (processSample, flush*, isAtRest, reset, design). */
struct Svf
{
    /** The response chosen by design; the values are stored in settings. */
    enum class Type : int
    {
        Bell = 0,
        LowShelf = 1,
        HighShelf = 2,
        Highpass = 3,
        Lowpass = 4,
        Bandpass = 5,
        Notch = 6,
        Allpass = 7,
        Flat = 8
    };

    static constexpr int maxChannels = 16;

    double sampleRate = 48000.0;           ///< Hz, set by prepare
    int channelCount = 1;                  ///< 1..16
    double a1 = 1.0, a2 = 0.0, a3 = 0.0;   ///< state-update coefficients
    double m0 = 1.0, m1 = 0.0, m2 = 0.0;   ///< output mix of input, band and low states
    std::array<float, maxChannels> ic1 {}; ///< first integrator state per channel
    std::array<float, maxChannels> ic2 {}; ///< second integrator state per channel

    /** Stores the rate, clamps the channel count to 1..16 and clears every state. */
    void prepare (double sampleRateHz, int channels) noexcept;
    /** The same from a spec's rate and channel count. */
    void prepare (const dsp::Spec& spec) noexcept { prepare (spec.sampleRateHz, spec.numChannels); }
    /** Zeroes both states of all 16 channels. */
    void reset() noexcept;
    /** Sets the coefficients for a response (frequency clamped to 1 Hz..0.49 fs, q to at least
        0.001, gain to +-60 dB); keeps the states. */
    void design (Type type, double frequencyHz, double q, double gainDb) noexcept;
    /** One sample of one channel (computed in double, states stored as float). */
    float processSample (int channel, float x) noexcept
    {
        const double s = ic1[(std::size_t) channel];
        const double t = ic2[(std::size_t) channel];
        const double v = static_cast<double> (x) - t;
        const double band = a1 * s + a2 * v;
        const double low = t + a2 * s + a3 * v;
        ic1[(std::size_t) channel] = static_cast<float> (2.0 * band - s);
        ic2[(std::size_t) channel] = static_cast<float> (2.0 * low - t);
        return static_cast<float> (m0 * x + m1 * band + m2 * low);
    }
    /** Zeroes both states of a channel when either is infinite or NaN. */
    void flushNonFinite() noexcept;
    /** As flushNonFinite, and zeroes any state below 1e-15 in magnitude. */
    void flushTiny() noexcept;
    /** True when every used channel's states are exactly +0, so the filter holds no signal. */
    bool isAtRest() const noexcept;
};

/** Fourth-order Linkwitz-Riley crossover: two cascaded Butterworth low-passes and two
    cascaded Butterworth high-passes at one cutoff. The owner prepares the four sections and
    runs low2(low1(x)) and high2(high1(x)). Audio thread: safe. */
struct LinkwitzRiley4
{
    float cutoffHz = 1000.0f;     ///< crossover frequency
    Svf low1, low2, high1, high2; ///< the four sections, in this order

    /** Designs the four sections as Butterworth (Q = 1/sqrt 2) at cutoffHz, each at its own
        sample rate; keeps the states. */
    void setCutoff (float cutoff) noexcept;
};

/** 20 log10(gain) in float, never below floorDb; floorDb for a gain of 0 or less. */
float gainToDb (float gain, float floorDb) noexcept;
} // namespace dsp
