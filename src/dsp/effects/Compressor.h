#pragma once

namespace dsp
{
/** The compressor block as the processor prepares and drives it. Only its set-up exists yet:
    until the compressor's own stage joins, process leaves the channel as it is.

    Audio thread: safe (process, reset, update); prepare runs while audio is stopped. */
class Compressor
{
public:
    /** What the side chain is built for. */
    struct SideChain
    {
        double highpassHz = 30.0; ///< side-chain high-pass corner
        int channels = 1;         ///< channels detected
    };

    double sampleRate = 48000.0; ///< Hz
    int blockSize = 0;           ///< largest block
    SideChain sideChain;         ///< the side chain in use
    double amount = 0.0;         ///< the compressor mix, 0..1
    bool on = false;             ///< amount above 0
    bool running = false;        ///< cleared by preparation
    float gainReductionDb = 0.0f; ///< current reduction (0 or negative)

    /** Takes the rate (48000 when not positive), block and side chain, and resets. */
    void prepare (double rateHz, int block, SideChain chain) noexcept
    {
        sampleRate = rateHz > 0.0 ? rateHz : 48000.0;
        blockSize = block > 0 ? block : 1;
        sideChain = chain;
        reset();
    }

    /** Clears the state. */
    void reset() noexcept { gainReductionDb = 0.0f; }

    /** Takes the amount (clamped to 0..1); on when it is above 0. */
    void update (double asked) noexcept
    {
        amount = asked > 1.0 ? 1.0 : asked > 0.0 ? asked : 0.0;
        on = amount > 0.0;
    }

    /** Compresses one channel in place, mixed with its input by the fader's ramp. */
    void process (float*, int, double, float, int, int, int, double, double) noexcept {}
};
} // namespace dsp
