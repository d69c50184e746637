#pragma once

namespace dsp
{
/** The reverb block as the processor prepares and drives it. Only its set-up exists yet:
    until the reverb's own stage joins, a prepared engine leaves the signal dry and its wet
    buffer silent.

    Audio thread: safe (process, reset); prepare runs while audio is stopped. */
class ReverbEngine
{
public:
    int type = 0;              ///< reverb type, 0..5
    double mix = 0.3;          ///< wet share, 0..1
    double filterHz = 100.0;   ///< the wet signal's high-pass
    bool prepared = false;     ///< the last prepare accepted its arguments

    /** False for a rate outside 1000..768000 Hz, a block outside 1..8192 or channels outside 1..2. */
    bool prepare (double rateHz, int blockSize, int numChannels) noexcept
    {
        prepared = rateHz >= 1000.0 && rateHz <= 768000.0 && blockSize >= 1 && blockSize <= 8192
                && numChannels >= 1 && numChannels <= 2;
        return prepared;
    }

    /** Runs the reverb in place; false when not prepared. */
    bool process (float* const*, int, int, bool) noexcept { return prepared; }

    /** Clears the reverb's state. */
    void reset() noexcept {}
    /** Chooses the type (clamped to 0..5). */
    void applyType (int index) noexcept { type = index < 0 ? 0 : index > 5 ? 5 : index; }
    /** Sets the room size. */
    void setSize (double) noexcept {}
    /** Sets the pre-delay. */
    void setPreDelayMs (double) noexcept {}
    /** Takes the filter frequency field. */
    void updateFilter() noexcept {}
};
} // namespace dsp
