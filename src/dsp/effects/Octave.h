#pragma once

#include "dsp/core/BlockPrimitives.h"
#include "dsp/core/BlockView.h"
#include "dsp/core/Filters.h"
#include "dsp/core/Spec.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace dsp
{
/** The OCTAVE block of the bass amps: follows the pitch of the bass, builds square waves one
    and two octaves below it, shapes them with a tone low-pass and a low-cut high-pass, scales
    them with the played amplitude and adds them to the signal. Every channel given is mixed
    into one detector input and receives the same generated signal. With both levels at 0 it
    goes idle and leaves the audio untouched.

    Audio thread: safe (process, setSettings, reset); prepare runs while audio is stopped. */
class Octave
{
public:
    /** The settings as the chain makes them from the block's parameters. */
    struct Settings
    {
        float baseLevel = 1.25f;    ///< the chain's full-amount level; the generator does not read it
        float spare = 0.0f;         ///< unused by the generator
        float level1 = 1.25f;       ///< one octave below, 0..2
        float level2 = 0.0f;        ///< two octaves below, 0..2
        float toneHz = 120.0f;      ///< tone low-pass, 30..2000 Hz
        float lowCutHz = 25.0f;     ///< low-cut high-pass, 10..80 Hz
        float thresholdDb = -50.0f; ///< playing threshold, -90..-20 dB
    };

    static constexpr int housekeepingPeriod = 64;

    /** Unprepared, with the construction settings applied. */
    Octave() noexcept;

    /** For rates 8000..768000 Hz: sets the rate-dependent values, designs the detector and
        resets (idle). False, and unprepared, outside that window. */
    bool prepare (const Spec& spec) noexcept;

    /** Takes the settings: non-finite fields keep the old values, the rest are clamped. */
    void setSettings (const Settings& settings) noexcept;

    /** Adds the generated signal to every channel in place; no channels winds the state
        down. False, channels untouched, when unprepared, counts are negative, more channels
        than prepared or channel pointers are missing. */
    bool process (const BlockView& block) noexcept;

    /** Gate open, tracking steady, falls counted and the cycle within its bounds. */
    bool isLocked() const noexcept;

    /** Clears every state and goes idle. */
    void reset() noexcept;

    /** True when prepare accepted the rate. */
    bool isPrepared() const noexcept { return prepared; }

private:
    /** A linear glide of a fixed length towards its target. */
    struct Ramp
    {
        float from = 0.0f;       ///< value at the start of the glide
        float to = 0.0f;         ///< target
        std::int32_t count = 0;  ///< samples glided so far
        std::int32_t length = 1; ///< samples of a whole glide
        float step = 1.0f;       ///< 1 / length

        /** The value now: the target once the glide is done. */
        float value() const noexcept { return count >= length ? to : from + (float) count * step * (to - from); }
        /** Glides from the current value towards target. */
        void head (float target) noexcept
        {
            from = value();
            to = target;
            count = 0;
        }
        /** One sample on. */
        void advance() noexcept
        {
            if (count < length) ++count;
        }
        /** n samples on. */
        void advance (int n) noexcept { count = count + n >= length ? length : count + n; }
        /** At the target. */
        bool done() const noexcept { return count >= length; }
        /** Jumps to the target. */
        void finish() noexcept { count = length; }
        /** Sets the glide length to t seconds at fs (at least one sample). */
        void setTime (double t, double fs) noexcept;
    };

    // Shaping and detection sections.
    Svf detectorHighPass;      ///< 20 Hz, Q 0.7071
    Svf detectorLowPass;       ///< 400 Hz, Q 0.7071
    Svf toneE, lowCutE;        ///< shaping of the octave below
    Svf toneF, lowCutF;        ///< shaping of the second octave below
    EnvelopeFollower follower; ///< playing level of the detector signal

    Ramp level1, level2; ///< output levels, 20 ms
    Ramp inputGain;      ///< fade-in of the detector input on waking, 10 ms
    Ramp tone, lowCut;   ///< log2 Hz, 20 ms each

    float thresholdDb = -50.0f;                            ///< -90..-20
    float thr = 0.0f, thrHalf = 0.0f, thrHundredth = 0.0f; ///< the threshold as linear values

    float k50 = 0.0f, d40 = 0.0f, k10 = 0.0f, k5 = 0.0f, kDc = 0.0f, d50 = 0.0f; ///< smoothing and decay coefficients
    int shortestPeriod = 1;                                                      ///< samples; a cycle is taken only after this many (480 Hz)
    int longestPeriod = 2182;                                                    ///< samples; counting stops beyond it (22 Hz)
    int windowLength = 1;                                                        ///< samples of one loudness window
    int fadeLength = 192;                                                        ///< samples of the 4 ms output fade
    float fadeReciprocal = 1.0f / 192.0f;                                        ///< 1 / fadeLength
    int holdLength = 2400;                                                       ///< samples of the 50 ms gate hold

    // Detector state.
    float s = 0.0f, previousS = 0.0f;               ///< smoothed detector signal now and a sample ago
    float positivePeak = 0.0f, negativePeak = 0.0f; ///< decaying peak trackers of s
    float cyclePeak = 0.0f;                         ///< |detector| peak in the running cycle
    float smoothedAmplitude = 0.0f;                 ///< amplitude the square waves are scaled by
    float lastCycleAmplitude = 0.0f;                ///< cycle peak of the last finished cycle
    float e = -1.0f, f = -1.0f;                     ///< the two square waves, +-1
    bool armed = false;                             ///< s rose above the positive threshold
    bool gateOpen = false;                          ///< the playing level is above the threshold
    bool filtersWereReset = true;                   ///< the shaping sections wait for their preset
    bool fellArmed = false;                         ///< a fall was counted in this cycle
    float dc = 0.0f;                                ///< DC estimate of the input
    float inputPeak = 0.0f;                         ///< decaying peak of the DC-free input
    float windowPeak = 0.0f, lastWindowPeak = 0.0f; ///< loudness windows
    int schmitt = 0;                                ///< -1, 0, 1
    int windowCounter = 0;                          ///< samples into the loudness window
    bool rose = false, fell = false;                ///< Schmitt edges not yet used
    int p1 = 0, p2 = 0, p3 = 0;                     ///< the last three periods, samples
    int fallCount = 0;                              ///< falls counted since tracking began
    int counter = 2183;                             ///< samples since the last cycle
    int timeout = 2182;                             ///< counter value at which tracking is lost
    int periodEstimate = 2182;                      ///< the longest of the last three periods
    int periodCeiling = 2184;                       ///< a later cycle restarts the amplitude
    int tracking = 0;                               ///< 0 none, 1 first cycle, 2 tracking
    int fade = 0;                                   ///< output fade counter, 0..fadeLength
    int hold = 0;                                   ///< gate hold counter

    int position = 0;      ///< samples into the housekeeping period
    bool idle = false;     ///< reset and waiting for a level above 0
    bool started = false;  ///< the first process after preparation ran
    bool prepared = false; ///< prepare accepted the rate
    int maxChannels = 1;   ///< channels accepted

    // Designs the four shaping sections from the tone and low-cut ramps.
    void updateFilters() noexcept;
    // Recomputes the linear threshold values.
    void updateThreshold() noexcept;
    // Flushes non-finite and negligible states; resets when both levels have reached 0.
    void housekeep() noexcept;
    // One input sample to one generated output sample.
    float step (float x) noexcept;
    bool atRest() const noexcept;
    void loseTracking (float magnitude) noexcept;
};

/** The octave scope's samples: the signal entering the octave and the octave it adds (its
    output minus its input), each averaged over D input samples so the ring covers the same
    time at any rate (D = max(1, ceil(rate / 48000))). Entry k lives at index k mod 16384.
    For each block the writer first raises the reserve count to the count it may reach, then
    writes, then raises the running count, so a reader can tell which entries it may have
    torn. A quarter second of quiet entries (both below 1e-4) stops the writing until sound
    returns. The audio thread feeds; the scope reads without a lock.
    Audio thread: safe (feed). */
struct OctaveScopeRing
{
    static constexpr int ringSize = 16384;

    std::array<std::atomic<float>, ringSize> dry {};    ///< averaged input
    std::array<std::atomic<float>, ringSize> octave {}; ///< averaged octave: output minus input
    std::atomic<std::uint32_t> running { 0 };           ///< entries written
    std::atomic<std::uint32_t> reserve { 0 };           ///< entries that may be being written
    std::atomic<float> rateHz { 48000.0f };             ///< entries per second: rate / D
    int divisor = 1;                                    ///< D, input samples per entry
    int quietLimit = 12000;                             ///< quiet entries that stop the writing
    int quietEntries = 0;                               ///< quiet entries in a row
    int gathered = 0;                                   ///< input samples in the entry being averaged
    float drySum = 0.0f, octaveSum = 0.0f;              ///< sums of the entry being averaged

    /** D, the ring's rate and the quiet limit for the rate (48000 when not a positive finite
        number); starts the next entry afresh. The counts and the written entries stay. */
    void prepare (double sampleRateHz) noexcept;

    /** Takes n samples of the octave's input and output. */
    void feed (const float* input, const float* output, int n) noexcept;
};
} // namespace dsp
