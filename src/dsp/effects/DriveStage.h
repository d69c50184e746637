#pragma once

#include "dsp/core/BlockView.h"
#include "dsp/core/Spec.h"
#include "dsp/effects/DriveWide.h"
#include "dsp/effects/Oversampler.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace dsp
{
/** One channel of the overdrive (DriveStage, below, runs one or two): a non-inverting op-amp
    gain stage with a symmetric pair of clipping diodes in its feedback path, solved by
    Newton's method at 8x (4x, 2x at higher rates) the sample rate, then fixed tone shaping, a
    tone control and an output level. Its oversampler's round trip is a delay of exactly 63 base samples at every rate,
    the latency owners report and run the dry signal late by; the pedal's own filters shift
    the phase further by an amount that changes with frequency (its sound, not a delay).

    Audio thread: safe (reset, update, process, processPair, setSettings); prepare runs while audio
    is stopped. */
class DriveChannel
{
public:
    /** The pedal's settings. Only type 0 with the symmetric diode clipper is modelled; the
        three further knobs do not change its sound. */
    struct Settings
    {
        float type = 0.0f;     ///< circuit type (0)
        float gain = 5.0f;     ///< drive, 0..10
        float tone = 5.0f;     ///< tone, 0..10; 5 is flat
        float knob3 = 5.0f;    ///< unused by type 0
        float knob4 = 5.0f;    ///< unused by type 0
        float knob5 = 5.0f;    ///< unused by type 0
        float volumeDb = 0.0f; ///< output level, -12..12 dB
        int clipper = 0;       ///< clipper kind (0: symmetric diodes)
    };

    /** The most base samples one process call takes. */
    static constexpr int maxPiece = 64;

    /** Samples are divided by this on the way in and multiplied on the way out (volts per full scale). */
    double voltsScale = 0.5;
    /** Corner of the post-clipping low-pass, Hz. */
    double tiltHz = 600.0;
    /** Boost of the treble shelf above 1500 Hz, dB. */
    double trebleDb = 9.0;
    /** Op-amp gain at drive 0, dB. */
    double gainMinDb = 18.5;
    /** Op-amp gain at drive 10, dB. */
    double gainMaxDb = 38.0;
    /** Final low-pass corner, Hz. */
    double topHz = 8500.0;
    /** Oversampling factor; 0 chooses by sample rate. */
    int factorOverride = 0;

    /** Takes the spec's rate (48000 when not positive), picks the factor (8 up to 50 kHz, 4 up
        to 100 kHz, 2 above), prepares the oversampler and sizes the buffers, then resets. One
        stage drives one channel in pieces of at most maxPiece samples, whatever the spec's
        block size and channels. */
    void prepare (const Spec& spec);

    /** Clears the oversampler and every filter state; the next use takes the knobs afresh. */
    void reset() noexcept;

    /** Sets the knobs asked for; the first time after a reset they apply at once. */
    void setSettings (const Settings& asked) noexcept;

    /** Computes the coefficients from the knobs in use. */
    void design() noexcept;

    /** Glides the knobs (the full range in 20 ms) and the volume (10 ms) by `fraction` of a
        64-sample piece; redesigns when a knob moved. */
    void update (float fraction) noexcept;

    /** Drives n (at most 64) samples in place. */
    void process (float* samples, int n) noexcept;

    /** Drives two channels, each through its own stage, n (at most 64) samples each in place:
        the same as process on each (within the diode solve's stop), with their oversampled
        steps side by side in lanes. A stage that is not ready is skipped. */
    static void processPair (DriveChannel& first, DriveChannel& second, float* firstSamples, float* secondSamples, int n) noexcept;

    /** Sets filter states smaller than 1e-25 in magnitude to 0 (once per chunk). */
    void flushStates() noexcept;

    /** Whether the oversampler was prepared; a stage that is not ready must be skipped. */
    bool isReady() const noexcept { return ready; }
    /** The oversampling factor in use. */
    int getFactor() const noexcept { return factor; }
    /** The knobs in use (after gliding). */
    const Settings& currentSettings() const noexcept { return current; }
    /** Samples limited by the final -1 dBFS clip since prepare (read from any thread). */
    std::int64_t clips() const noexcept { return clipCount.load (std::memory_order_relaxed); }

    /** Output level compensation in dB at a drive position (Catmull-Rom over the level table). */
    static double levelDb (double gainPosition) noexcept;

private:
    static void run (DriveChannel& l, DriveChannel& r, float* samplesL, float* samplesR, int lanes, int n) noexcept;
    // The diode solves and the tone shaping of m oversampled samples: two lanes wide, or four.
    static void shapeInLanePairs (DriveChannel& l, DriveChannel& r, int lanes, int m) noexcept;
    static void shapeWide (DriveChannel& l, DriveChannel& r, bool pairOfChannels, int m) noexcept;

    struct OnePole
    {
        double c = 0.0, s = 0.0;
        double run (double x) noexcept
        {
            const double a = (x - s) * c;
            const double y = s + a;
            s = y + a;
            return y;
        }
    };

    double sampleRate = 48000.0;
    int factor = 8;
    bool ready = false;
    bool started = false;
    bool designed = false;
    Oversampler oversampler;
    std::vector<float> clean, gainPath, cleanWide, gainWide;
    std::vector<double> voltages; // the diode solutions of one piece
    std::vector<double> bounds;   // their bounds and conductances (and currents), by lane
    Settings current, target;
    float knobGlide = 32000.0f / 48000.0f;

    OnePole input720, feedback, dcBlock, tilt, treble, toneFilter, top;
    double trebleGain = 0.0, toneGain = 1.0;
    bool toneActive = false;
    drivewide::ToneBlock toneBlock; // the same tone shaping, eight samples a step
    double r1 = 4700.0, r2 = 4700.0, previousR2 = 4700.0;
    double lastVoltage = 0.0, voltageBefore = 0.0, voltageEarlier = 0.0; // the last three diode solutions
    double volumeDb = 0.0;
    double volumeCoefficient = 0.1;
    double outGain = 1.0, previousOutGain = 1.0;
    std::atomic<std::int64_t> clipCount { 0 };
};

/** The overdrive block: one or two channels, each through its own DriveChannel, two side by
    side in lanes. A block of any length runs in pieces of DriveChannel::maxPiece samples, each
    glided first, and tiny filter states are flushed once per block. A channel that joins (the
    view grew from one channel to two) starts from a reset.

    Audio thread: safe (reset, setSettings, process); prepare runs while audio is stopped. */
class DriveStage
{
public:
    using Settings = DriveChannel::Settings;
    static constexpr int maxChannels = 2;

    /** Prepares both channels at the spec's rate; the spec's block size and channels do not
        limit later blocks (at most two channels run). */
    void prepare (const Spec& spec);

    /** Clears both channels; the next block takes the settings afresh. */
    void reset() noexcept;

    /** The settings asked for; they glide from the next block on (at once after a reset). */
    void setSettings (const Settings& asked) noexcept { asked_ = asked; }

    /** Drives the view's first two channels in place. Nothing happens when the stage is not
        ready. */
    void process (BlockView block) noexcept;

    /** Whether the oversampler was prepared; a stage that is not ready leaves its input alone. */
    bool isReady() const noexcept { return channels_[0].isReady() && channels_[1].isReady(); }
    /** The oversampling factor in use. */
    int getFactor() const noexcept { return channels_[0].getFactor(); }
    /** The first channel's settings in use (after gliding). */
    const Settings& currentSettings() const noexcept { return channels_[0].currentSettings(); }
    /** Samples limited by the final -1 dBFS clip since prepare, both channels (any thread). */
    std::int64_t clips() const noexcept { return channels_[0].clips() + channels_[1].clips(); }
    /** One channel, for its tuning fields (set before prepare). */
    DriveChannel& channel (int c) noexcept { return channels_[(std::size_t) c]; }

private:
    std::array<DriveChannel, maxChannels> channels_;
    Settings asked_;
    int lastChannels = 0;
};
} // namespace dsp
