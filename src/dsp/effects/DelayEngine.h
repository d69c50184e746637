#pragma once

namespace dsp
{
/** The delay block as the processor prepares and drives it. Only its set-up exists yet: until
    the delay's own stage joins, a prepared engine leaves the signal dry.

    Audio thread: safe (process, reset); prepare runs while audio is stopped. */
class DelayEngine
{
public:
    double timeMs = 500.0;   ///< delay time
    double repeats = 0.3;    ///< feedback, 0..1
    double cutoffHz = 8000.0; ///< the repeats' low-pass
    int offset = 0;          ///< stereo offset, -31..31
    double mix = 0.0;        ///< wet share, 0..1
    bool prepared = false;   ///< the last prepare accepted its arguments

    /** False for a rate outside 1000..768000 Hz, no block or channels outside 1..2. */
    bool prepare (double rateHz, int blockSize, int numChannels) noexcept
    {
        prepared = rateHz >= 1000.0 && rateHz <= 768000.0 && blockSize >= 1 && numChannels >= 1 && numChannels <= 2;
        return prepared;
    }

    /** Runs the delay in place; false when not prepared. */
    bool process (float* const*, int, int, bool) noexcept { return prepared; }

    /** Clears the delay lines. */
    void reset() noexcept {}
    /** Recomputes the times from time, offset and sync. */
    void targetTime() noexcept {}
    /** Takes the cutoff and the smoothing. */
    void updateSmoothing() noexcept {}
};
} // namespace dsp
