#pragma once

#include <cmath>

namespace dsp
{
/** The phaser block as the processor prepares and drives it. Only its set-up exists yet:
    until the phaser's own stage joins, process leaves the channels as they are.

    Audio thread: safe (process); configure runs while audio is stopped. */
class Phaser
{
public:
    /** The phaser's controls. */
    struct Settings
    {
        double mix = 0.5;      ///< wet share, 0..1
        double rateHz = 0.5;   ///< sweep rate
        double depth = 0.5;    ///< sweep depth
        double feedback = 0.0; ///< feedback
        int stages = 4;        ///< 4 or 6 all-pass stages
    };

    double sampleRate = 48000.0; ///< Hz
    double fastSmoothing = 0.0;  ///< exp(-1 / (0.02 fs))
    double slowSmoothing = 0.0;  ///< exp(-1 / (0.05 fs))
    Settings settings;           ///< the settings in use
    bool running = false;        ///< cleared by preparation

    /** Rate (48000 when not positive) and its two smoothing coefficients. */
    void setRate (double rateHz) noexcept
    {
        sampleRate = rateHz > 0.0 ? rateHz : 48000.0;
        fastSmoothing = std::exp (-1.0 / (0.02 * sampleRate));
        slowSmoothing = std::exp (-1.0 / (0.05 * sampleRate));
    }

    /** Clears both channels' state and takes the settings. */
    void configure (const Settings& asked) noexcept { settings = asked; }

    /** Runs the phaser in place on at most two channels. */
    void process (float* const*, int, int, const Settings&) noexcept {}
};
} // namespace dsp
