#pragma once

#include <cmath>

namespace dsp
{
/** A high-pass and a low-pass section the chain runs at fixed points (the guitar input
    filter, the bass filters). Only its set-up exists yet: until the sections' own design
    joins, process leaves the channels as they are.

    Audio thread: safe (process); prepare runs while audio is stopped. */
class FilterPair
{
public:
    /** Which sections run and where. */
    struct Settings
    {
        bool highpassOn = false;  ///< the high-pass runs
        double highpassHz = 22.0; ///< its corner
        bool lowpassOn = false;   ///< the low-pass runs
        double lowpassHz = 4500.0; ///< its corner
    };

    double sampleRate = 48000.0; ///< Hz
    double decay = 0.9;          ///< state decay per 32 samples while a section is off
    double step = 0.001;         ///< corner glide per sample
    bool designed = false;       ///< cleared by preparation: the next process designs

    /** Rate (48000 when not positive), step 1000 / (15 rate), decay exp(-32 / (0.03 rate / 4.6)). */
    void prepare (double rateHz) noexcept
    {
        sampleRate = rateHz > 0.0 ? rateHz : 48000.0;
        step = 1000.0 / (15.0 * sampleRate);
        decay = std::exp (-32.0 / (0.03 * sampleRate / 4.6));
        designed = false;
    }

    /** Filters the channels in place. */
    void process (float* const*, int, int, const Settings&) noexcept {}
};
} // namespace dsp
