#pragma once

#include "dsp/core/BlockView.h"
#include "dsp/core/Filters.h"
#include "dsp/core/Spec.h"

#include <array>
#include <atomic>
#include <vector>

namespace dsp
{
/** The CHORUS block of the bass amps: only the part of the signal above a crossover is
    chorused, through a delay line modulated around 8 ms, and added to the whole dry
    signal, so the low end stays solid. The two channels are modulated in quadrature (sine
    and cosine of one LFO). Switching off sends the mix to 0; once it has ramped down
    (20 ms) the chorus stops and costs nothing, and a rising mix restarts it from cleared
    lines with a 10 ms input fade. Depth glides over 75 ms, the base delay over 80 ms (two
    stages each), the rate over 50 ms and the crossover over 30 ms.

    Audio thread: safe (process, setSettings, reset); prepare runs while audio is stopped. */
class Chorus
{
public:
    /** The chorus controls as the chain hands them over. */
    struct Settings
    {
        float mix = 0.0f;           ///< share of the chorused highs, 0..1
        float depthMs = 0.0f;       ///< modulation depth, 0..10 ms
        float rateHz = 0.8f;        ///< LFO rate, 0.05..10 Hz
        float crossoverHz = 400.0f; ///< chorused above this, 100..1000 Hz
    };

    static constexpr int flushGrid = 64;

    /** Whether prepare accepted the set-up. */
    bool isPrepared() const noexcept { return prepared; }
    /** Channels prepared for, 1 or 2. */
    int channelCount() const noexcept { return channels; }
    /** Whether the chorus is idle and leaves the audio untouched (ramped out, or never on). */
    bool isStopped() const noexcept { return stopped; }
    /** The mix in force, 0..1: the target of its ramp. */
    float mixSetting() const noexcept { return mix; }
    /** The rate the LFO glides to, Hz. */
    double lfoRateTargetHz() const noexcept { return rateTarget; }

    /** Rings, coefficients and glides for the rate (8000..768000 Hz) and one or two
        channels; false, and unprepared, otherwise. */
    bool prepare (const Spec& spec);

    /** Takes the settings (non-finite values ignored, the rest clamped) and applies them. */
    void setSettings (const Settings& settings) noexcept;

    /** Clears the filters (and the rings once asked), restarts the LFO and lets every glide
        jump to its target. */
    void reset() noexcept;

    /** Chorus in place. False, audio untouched, when unprepared or the call does not fit
        (negative counts, more channels than prepared, missing buffers). A non-finite
        sample stays as it is and the chorus path hears silence in its place. */
    bool process (const BlockView& block) noexcept;

private:
    /** Applies the settings: a changed mix starts a ramp; targets of depth, base, rate and crossover. */
    void updateTimes() noexcept;
    void designHighPass (double frequencyHz) noexcept;
    void clearChannel (int channel) noexcept;

    double sampleRate = 48000.0; ///< Hz
    int maxBlock = 0;            ///< samples per call prepared for
    int channels = 0;            ///< 1 or 2
    bool prepared = false;       ///< prepare accepted the set-up

    float depthMs = 0.0f;       ///< setting: depth, 0..10 ms
    float mix = 0.0f;           ///< setting: mix, 0..1
    float rateHz = 0.8f;        ///< setting: rate, 0.05..10 Hz
    float crossoverHz = 400.0f; ///< setting: crossover, 100..1000 Hz
    float baseMs = 8.0f;        ///< setting: base delay

    double wet = 0.0;       ///< current mix
    double wetTarget = 0.0; ///< its target
    double wetStep = 0.0;   ///< step per sample of the ramp
    int rampLeft = 0;       ///< samples left of the mix ramp
    int rampLength = 1;     ///< 20 ms

    double depth[2] {};                                                                ///< two glide stages of the depth, samples
    double depthTarget = 0.0;                                                          ///< samples
    double base[2] {};                                                                 ///< two glide stages of the base delay, samples
    double baseTarget = 0.0;                                                           ///< samples
    double rate = 0.8;                                                                 ///< gliding LFO rate, Hz
    double rateTarget = 0.8;                                                           ///< Hz
    double crossover = 400.0;                                                          ///< gliding crossover, Hz
    double crossoverTarget = 400.0;                                                    ///< Hz
    double depthGlide = 0.0, baseGlide = 0.0, rateGlide = 0.0, crossoverGlide = 0.0;   ///< one-pole coefficients
    double depthSnap = 1e-9, baseSnap = 1e-9, rateSnap = 1e-12, crossoverSnap = 0.001; ///< snap distances

    double msSamples = 48.0;     ///< samples per millisecond: the margin and knee of the depth limit
    double maxDelay = 0.0;       ///< ring length - 4
    std::vector<float> rings[2]; ///< one delay ring per channel
    int mask = 0;                ///< ring length - 1
    int writeIndex = 0;          ///< write position
    double phase = 0.0;          ///< LFO phase, 0..1

    Svf highPass;             ///< the crossover high-pass: two sections per channel (state 2 c + section)
    int counter = 0;          ///< position in the 64-sample flush grid
    int fadeCount[2] {};      ///< samples of the input fade done per channel
    int fadeLength = 1;       ///< 10 ms
    float fadeInv = 1.0f;     ///< 1 / fadeLength
    bool channelActive[2] {}; ///< the channel ran since the last reset
    bool stopped = true;      ///< the chorus is idle and leaves the audio untouched
    bool clearRings = true;   ///< the next reset zeroes the rings
};

/** The chorus LFO's phase for the chorus picture: one entry per period (5 ms) in a ring of
    256, the phase advanced by the exact sum of the gliding rate, so the picture moves as the
    chorus does without reading its state. The audio thread writes; the picture reads without
    a lock by sequence number. Audio thread: safe (advanceModulation). */
struct ChorusTrace
{
    static constexpr int ringSize = 256;

    /** One entry; sequence 0 while it is being written. */
    struct Entry
    {
        std::atomic<int> sequence { 0 };   ///< entry number + 1 when finished
        std::atomic<float> phase { 0.0f }; ///< LFO phase, 0..1
        std::atomic<int> continues { 0 };  ///< the entry follows the previous one without a gap
    };

    std::array<Entry, ringSize> entries; ///< the ring
    std::atomic<int> count { 0 };        ///< entries written so far
    double sampleRate = 48000.0;         ///< Hz
    double glideBase = 0.0;              ///< exp(-1 / (0.05 rate)): the chorus's rate glide
    double displayRate = 0.8;            ///< the rate the picture follows, Hz
    double displayPhase = 0.0;           ///< 0..1
    int period = 240;                    ///< samples per entry
    int samples = 0;                     ///< samples into the current period
    bool continues = false;              ///< the next entry follows the last without a gap

    /** Rate (48000 when not a positive finite number), glide base, period and counters, and
        the chorus's rate as the display rate. */
    void prepare (double sampleRateHz, const Chorus& chorus) noexcept;
};

/** Advances the trace's LFO over n processed samples, restarting it with the chorus when
    asked (only while the chorus's mix is above 0), and records an entry per finished period
    while record is set. */
void advanceModulation (ChorusTrace& trace, const Chorus& chorus, bool restart, int n, bool record) noexcept;
} // namespace dsp
