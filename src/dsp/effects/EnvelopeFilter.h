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
/** The envelope filter's moving frequency for the filter curve view: one entry per period
    (5 ms) in a ring of 256, a steady frequency recorded 48 times and then not again until it
    moves by a thousandth of an octave. The audio thread pushes; the view reads without a
    lock, telling a finished entry by its sequence number. Audio thread: safe (push). */
struct SweepTrace
{
    static constexpr int ringSize = 256;

    std::array<std::atomic<float>, ringSize> values {};           ///< recorded frequencies, Hz
    std::array<std::atomic<std::uint32_t>, ringSize> sequence {}; ///< entry number + 1 when finished, 0 while written
    std::atomic<std::uint32_t> count { 0 };                       ///< entries written so far
    float last = 0.0f;                                            ///< the last recorded frequency
    int accumulated = 0;                                          ///< samples since the last period ended
    int period = 240;                                             ///< samples per entry: max(1, round(0.005 rate)), set by the processor
    int repeats = 0;                                              ///< equal entries in a row

    /** Records frequencyHz once for every full period in the n samples it stands for;
        ignored when the frequency is not positive and finite or n is not positive. */
    void push (float frequencyHz, int n) noexcept;

    /** The frequency of entry number (0-based) when it is finished and not overwritten. */
    bool read (std::uint32_t number, float& frequencyHz) const noexcept;
};

/** The ENVELOPE block of the bass amps: an auto-wah whose resonant state-variable filter
    follows the playing level, sweeping a low-pass or a band-pass between two corners, up
    or down, optionally keeping the lows below a chosen frequency out of the filter. A change
    between low-pass and band-pass is sequenced over about a quarter second (an all-pass
    sweep lines the low-pass path's phase up with the band-pass path's crossover) so it never
    clicks. With the amount at 0 it fades, resets itself and leaves the audio untouched
    until the amount rises again.

    Audio thread: safe (process, setSettings, reset); prepare runs while audio is stopped. */
class EnvelopeFilter
{
public:
    /** The settings as the processor makes them from the block's parameters. */
    struct Settings
    {
        double amount = 1.0;        ///< 0..1
        double sensitivityDb = 6.0; ///< -24..36: the sweep starts 30 + this dB below full scale
        double attackMs = 3.0;      ///< 0.1..100
        double releaseMs = 120.0;   ///< 5..2000
        double lowHz = 150.0;       ///< lower corner, 20..12000
        double highHz = 3000.0;     ///< upper corner, 20..12000, not below lowHz
        double direction = 0.0;     ///< 0 up, 1 down
        bool lowPass = true;        ///< low-pass (else band-pass)
        double q = 4.0;             ///< resonance, 0.5..12
        double keepLows = 1.0;      ///< 0..1: lows below keepHz bypass the filter
        double keepHz = 150.0;      ///< 80..300
    };

    static constexpr int flushGrid = 64;

    /** Whether prepare accepted the rate and channel count. */
    bool isPrepared() const noexcept { return prepared; }
    /** Channels prepared for, 1 or 2. */
    int channelCount() const noexcept { return maxChannels; }
    /** The filter frequency at the end of the last call, Hz, for the meters and the curve. */
    float sweptFrequencyHz() const noexcept { return frequencyHz; }

    /** The constructor's defaults (150 .. 3000 Hz up, low-pass, Q 4, keep lows at 150 Hz). */
    EnvelopeFilter() noexcept;

    /** For rates 8000..768000 Hz and one or two channels; false, and unprepared, otherwise. */
    bool prepare (const Spec& spec) noexcept;

    /** Takes the settings: non-finite values keep the old ones, the rest are clamped to
        their ranges (the corners ordered). */
    void setSettings (const Settings& settings) noexcept;

    /** Clears every filter state, the follower and the flush counter. */
    void reset() noexcept;

    /** Filters in place, the level followed on the key when it has channels (else on the
        block itself); a block without channels and a key keeps the sweep following the
        playing. False, audio untouched, when unprepared, numSamples < 0, more channels than
        prepared or buffers are missing. A non-finite sample passes as it is; the filters hear
        silence. */
    bool process (const BlockView& block, const BlockView& key = {}) noexcept;

private:
    /** The sweeping filters' shared coefficients at one sample. */
    struct Sweep
    {
        double a1 = 1.0, a2 = 0.0, a3 = 0.0; ///< state-update coefficients
        double frequency = 150.0;            ///< Hz
    };

    /** The coefficients at a filter frequency of 2^logHz (capped at maxHz). */
    Sweep sweepAt (double logHz) const noexcept;
    /** True when no setting glides and the mode sequence is at its goal with the amount up. */
    bool settled() const noexcept;
    /** Sample i's glides, designs, follower and sweep; false when it faded out (the call ends). */
    bool stepSample (float* const* channelData, int numChannels, const float* const* sideChain, int sides, int i) noexcept;
    /** The follower and sweep of n settled samples from start, their coefficients into sweep. */
    void sweepRun (float* const* channelData, int numChannels, const float* const* sideChain, int sides, int start,
                   int n, Sweep* sweep) noexcept;
    /** The filters over n samples from start at the coefficients of each, both channels at once. */
    template <bool stereo>
    void filterRun (float* const* channelData, int start, int n, const Sweep* sweep) noexcept;
    void designAll() noexcept;
    void designKeep() noexcept;
    void designAllPass() noexcept;
    void designSweep() noexcept;
    void sequencerGoals (int& lpGoal, int& seqGoal) const noexcept;
    bool stepSequencer() noexcept;
    double frequencyTarget (double level) const noexcept;
    void jumpToTargets() noexcept;
    void clearChannel (int channel) noexcept;

    float frequencyHz = 150.0f; ///< the current filter frequency, for display

    // Targets, frequencies as base-2 logarithms.
    double amount = 1.0, sensitivityDb = 6.0, keepLows = 1.0, q = 4.0, direction = 0.0;           ///< targets
    double logLow = 0.0, logHigh = 0.0, logKeep = 0.0;                                            ///< targets (log2 Hz)
    float attackMs = 3.0f, releaseMs = 120.0f, lowHz = 150.0f, highHz = 3000.0f, keepHz = 150.0f; ///< settings
    bool lowPass = true;                                                                          ///< low-pass mode

    /** The same eight values gliding towards the targets. */
    struct Gliding
    {
        double amount = 1.0, sensitivityDb = 6.0, keepLows = 1.0, q = 4.0, direction = 0.0; ///< gliding values
        double logLow = 0.0, logHigh = 0.0, logKeep = 0.0;                                  ///< gliding log2 Hz
    };
    Gliding now; ///< the gliding values

    double invQ = 0.25;                          ///< 1 / q
    double norm = 0.5;                           ///< 1 / sqrt(q) above q 1, else 1
    double logFrequency = 0.0;                   ///< gliding log2 of the filter frequency
    double frequency = 150.0;                    ///< min(2^logFrequency, maxHz)
    double floorLevel = 0.0;                     ///< level below which the sweep rests
    int lpWeight = 0, lpCount = 1;               ///< sequencer position of the low-pass path
    int seq = 0, stepA = 1, stepB = 1;           ///< sequencer position 0 .. stepB + 2 stepA
    double wLp = 1.0, wAllpass = 0.0, wBp = 0.0; ///< weights from the positions
    double logMaxHz = 14.4, maxHz = 21600.0;     ///< 0.45 of the rate
    double sampleRate = 48000.0;                 ///< Hz
    double glide = 1.0;                          ///< settings glide per sample, 20 ms
    double frequencyGlide = 1.0;                 ///< frequency glide per sample, 4 ms

    EnvelopeFollower follower;           ///< peak detector: rise from attackMs, fall from releaseMs
    Svf keepSplit;                       ///< high-pass with k = 2 at keepHz
    LinkwitzRiley4 crossover;            ///< low and high bands at keepHz
    Svf allPass;                         ///< all-pass with k = sqrt 2
    double svfA[2][2] {};                ///< sweeping low-pass path states per channel
    double svfB[2][2] {};                ///< sweeping band-pass path states per channel
    double a1 = 1.0, a2 = 0.0, a3 = 0.0; ///< their shared coefficients
    int counter = 0;                     ///< position in the 64-sample flush grid
    bool channelActive[2] {};            ///< the channel ran since its states were cleared
    bool designed = false;               ///< designed since preparation
    bool restart = false;                ///< fully off: the next rise of the amount starts afresh
    bool prepared = false;               ///< prepare accepted the rate
    int maxChannels = 1;                 ///< channels prepared for
};
} // namespace dsp
