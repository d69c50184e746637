#pragma once

#include "dsp/core/BlockView.h"
#include "dsp/core/Spec.h"

#include <array>
#include <cstdint>
#include <vector>

namespace dsp
{
/** The DELAY block: a stereo echo of up to 6.1 s whose time glides like tape, whose repeats
    darken through a one-pole low-pass and saturate softly inside the loop, and whose wet
    signal can lag on one side by up to 31 ms. The wet signal is added to the untouched dry.

    The chain sets the whole record (setSettings); the setters take one field of it at a
    time. Both keep the tail and the damping coefficients up to date.
    Audio thread: safe (process, reset, the setters, updateTail, updateSmoothing); prepare
    runs while audio is stopped. */
class DelayEngine
{
public:
    static constexpr int divisionCount = 13;
    /** Beats of each delay division, "1/1" to "1/16T". */
    static constexpr std::array<float, divisionCount> divisionBeats {
        4.0f, 3.0f, 2.0f, 1.3333334f, 1.5f, 1.0f, 0.6666667f, 0.75f, 0.5f, 0.33333334f, 0.375f, 0.25f, 0.16666667f
    };

    /** What the chain sets with every block. A field that is not finite keeps the value in
        force. */
    struct Settings
    {
        double timeMs = 350.0;        ///< delay time, clamped to 1..6100 ms
        float repeatsPercent = 35.0f; ///< feedback, 0..100 %
        float dark = 45.0f;           ///< damping, 0..100: 16000 * 0.05^(dark / 100) Hz
        float offsetMs = 0.0f;        ///< stereo offset, -31..31 ms
        float mixPercent = 25.0f;     ///< wet level, 0..100 %
        bool feed = true;             ///< the input feeds the line; false lets the repeats ring out
    };

    DelayEngine();

    /** Sizes 6.1 s lines and 31 ms spread lines; false (unprepared) unless 1000 <= rate <=
        768000 Hz, the block size is positive and there are 1 or 2 channels. */
    bool prepare (const Spec& spec);
    /** Clears the lines and filter states (once; a second reset without processing does nothing). */
    void reset() noexcept;
    /** Recomputes the glide and damping coefficients from the rate and damping frequency. */
    void updateSmoothing() noexcept;
    /** Recomputes and returns the tail: time to fall by 60 dB through the feedback, plus the offset. */
    float updateTail() noexcept;
    /** Adds the echo to the channels in place; while not fed the repeats ring out, the input
        ramping out over 5 ms. False when unprepared or the call does not fit. */
    bool process (const BlockView& block) noexcept;
    /** Every field of the record, in the order of the setters below. */
    void setSettings (const Settings& settings) noexcept;
    /** Whether the input feeds the line. */
    void setFeed (bool feeds) noexcept { feed = feeds; }

    /** Delay time in ms, clamped to 1..6100; the tail follows when it changed. */
    void setTimeMs (double ms) noexcept;
    /** Feedback from the repeats control, 0..100 %; the tail follows when it changed. */
    void setRepeats (float percent) noexcept;
    /** Damping from the dark control, 0..100: 16000 * 0.05^(dark / 100) Hz. */
    void setDark (float dark) noexcept;
    /** Stereo offset in ms, clamped to -31..31; the tail follows when it changed. */
    void setOffsetMs (float ms) noexcept;
    /** Wet level from the mix control, 0..100 %. */
    void setMixPercent (float percent) noexcept;

    /** The synced time in ms of a tempo and a division value (rounded, ties to even, and
        clamped into the table). */
    static double syncedTimeMs (double tempoBpm, float division) noexcept;

    /** How long the repeats ring, s, for the host's tail length. */
    float ringOutSeconds() const noexcept { return tailSeconds; }
    /** The glided delay time, ms, for the panel. */
    float glidedTimeMs() const noexcept { return displayedTimeMs; }
    /** The glided stereo offset, ms, for the panel. */
    float glidedOffsetMs() const noexcept { return displayedOffsetMs; }
    /** Largest input magnitude of the last block, channel 0. */
    float lastInputPeak() const noexcept { return inputPeak; }
    /** The delay time asked for, ms (1..6100). */
    float delayTimeMs() const noexcept { return timeMs; }
    /** True when the last prepare accepted its arguments. */
    bool isPrepared() const noexcept { return prepared; }

    /** Samples in each main line (6.1 s plus a margin). */
    int mainLineLength() const noexcept { return mainLength; }
    /** Samples in each spread line (31 ms plus a margin). */
    int spreadLineLength() const noexcept { return spreadLength; }
    /** Samples of the input's fade in and out. */
    int inputRampLength() const noexcept { return rampLength; }

private:
    float tailSeconds = 0.0f;       ///< how long the repeats ring, for the host's tail length
    float displayedTimeMs = 350.0f; ///< the glided time, for the panel
    float displayedOffsetMs = 0.0f; ///< the glided offset, for the panel
    float inputPeak = 0.0f;         ///< largest input magnitude of the last block, channel 0

    float timeMs = 350.0f;     ///< delay time, 1..6100 ms
    float feedback = 0.35f;    ///< repeats, 0..1
    float dampingHz = 4000.0f; ///< the repeats' low-pass corner
    float offsetMs = 0.0f;     ///< negative delays the left wet signal, positive the right
    float mix = 0.25f;         ///< wet level, 0..1
    bool feed = true;          ///< the input feeds the line

    double sampleRate = 48000.0; ///< Hz
    double timeGlide = 0.0;      ///< per-sample share of the 0.15 s time glide
    double offsetGlide = 0.0;    ///< per-sample share of the 0.03 s offset glide
    float damping = 1.0f;        ///< one-pole share of the repeats' low-pass
    bool prepared = false;       ///< the last prepare accepted its arguments

    std::array<std::vector<float>, 2> mainLine, spreadLine;
    int mainLength = 0, spreadLength = 0;
    int mainWrite = 0, spreadWrite = 0;
    double glidedDelay = 0.0;
    std::array<double, 2> glidedOffset {};
    std::array<float, 2> filterState {};
    int rampLength = 1, rampPosition = 0;
    float rampStep = 1.0f;
    std::array<std::uint8_t, 2> used {}, offsetInitialised {};
    bool initialised = false, cleared = true;
    int blockSize = 0, channelCount = 0;

    double targetDelaySamples() const noexcept;
    double offsetTarget (int channel) const noexcept;
    void clearChannel (int channel) noexcept;
};
} // namespace dsp
