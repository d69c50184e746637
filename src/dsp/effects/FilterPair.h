#pragma once

#include "dsp/core/BlockView.h"
#include "dsp/core/Spec.h"

namespace dsp
{
/** A high-pass followed by a low-pass, each a second-order Butterworth section per channel,
    for the fixed points of the chain (the guitar input filter, the bass filters). Either
    section switches on and off with a 15 ms crossfade and retunes with a logarithmic glide
    of about 30 ms, redesigned every 32 samples, so neither clicks nor zips.

    Audio thread: safe (process, setSettings, reset); prepare runs while audio is stopped. */
class FilterPair
{
public:
    /** Which sections run and at which corners. */
    struct Settings
    {
        bool highPassOn = false;   ///< the high-pass runs
        double highPassHz = 22.0;  ///< its corner
        bool lowPassOn = false;    ///< the low-pass runs
        double lowPassHz = 4500.0; ///< its corner
    };

    /** Rate (48000 when not a positive finite number), glide and fade step; the next process
        sets both sections up from its settings without a fade. Only the rate is read: any
        block size works and the first two channels are filtered. */
    void prepare (const Spec& spec) noexcept;

    /** The sections and corners the next process fades and glides to. */
    void setSettings (const Settings& settings) noexcept { asked = settings; }

    /** The next process sets both sections up from the settings in force without a fade,
        their states cleared, as after a preparation. */
    void reset() noexcept { set = false; }

    /** Filters the first two channels in place (further channels pass untouched). */
    void process (const BlockView& block) noexcept;

    /** The corner the high-pass runs at now, Hz: it glides towards the asked one. */
    double highPassHz() const noexcept { return highPass.frequency; }

    /** The corner the low-pass runs at now, Hz: it glides towards the asked one. */
    double lowPassHz() const noexcept { return lowPass.frequency; }

private:
    /** One biquad's coefficients and transposed direct-form II state. */
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0; ///< coefficients
        double s1 = 0.0, s2 = 0.0;                               ///< state
    };

    /** One of the two sections: its response, fade level, corner and per-channel filters. */
    struct Section
    {
        static constexpr int gridSamples = 32;

        bool highPass = true;      ///< high-pass (else low-pass) response
        float level = 0.0f;        ///< weight of the filtered signal, 0..1
        double frequency = 1000.0; ///< current corner in Hz
        Biquad filters[2];         ///< one per channel, same coefficients
        int phase = 0;             ///< position in the 32-sample update grid

        /** Level 1 or 0 by on, designs at frequencyHz and zeroes the states. */
        void setup (bool isHighPass, bool on, double frequencyHz, double sampleRateHz) noexcept;
        /** Filters up to two channels in place, fading towards on and gliding towards targetHz. */
        void process (float* const* channelData, int numChannels, int numSamples, bool on, double targetHz,
                      double sampleRateHz, float fadeStep, double glide) noexcept;
        /** Butterworth coefficients at frequency (clamped to 1 Hz .. 0.45 of the rate); keeps the states. */
        void design (double sampleRateHz) noexcept;
    };

    Settings asked;              ///< the settings in force
    Section highPass;            ///< runs first
    Section lowPass;             ///< runs second
    double sampleRate = 48000.0; ///< Hz
    double glide = 0.0;          ///< share of the remaining log distance kept per 32-sample step
    float fadeStep = 0.0f;       ///< level change per sample of the 15 ms crossfade
    bool set = false;            ///< the sections have been set up from the first settings
};
} // namespace dsp
