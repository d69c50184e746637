#pragma once

#include <cmath>
#include <vector>

namespace dsp
{
/** The noise gate as the processor prepares and drives it. Only its set-up exists yet: the
    gain computer joins with the gate's own stage, until then detect leaves the curve open.

    Audio thread: safe (detect, applyGain); prepare and configure run while audio is stopped. */
class Gate
{
public:
    /** The ten settings in the order the processor writes them. */
    struct Settings
    {
        float leading[3] { 6.0f, 0.5f, 20.0f }; ///< the gain computer's own constants
        float holdMs = 40.0f;                   ///< time the gate stays open after the signal falls
        float attackMs = 0.3f;                  ///< opening time
        float releaseMs = 100.0f;               ///< closing time
        float rangeDb = -90.0f;                 ///< attenuation when closed
        float detectorLowHz = 25.0f;            ///< the detector's lower constant
        float detectorPoleHz = 75.0f;           ///< the detector's pole
        float trailing = 16.0f;                 ///< the gain computer's last constant
    };

    double sampleRate = 48000.0;  ///< Hz
    int channels = 0;             ///< channels prepared for
    std::vector<float> curve;     ///< gain per sample of the last detect, block long
    Settings settings;            ///< the settings in use
    int holdSamples = 0;          ///< hold time at the rate
    float releasePole = 0.0f;     ///< one-pole coefficient of the release
    float floorGain = 0.0f;       ///< 10^(range/20)
    float currentGain = 1.0f;     ///< the gain the chain reads after detect
    float targetGain = 1.0f;      ///< where the envelope is heading
    float onState = 0.0f;         ///< 1 while the GATE block is on
    float appliedGain = 1.0f;     ///< (floor - 1) * on + 1
    bool prepared = false;        ///< whether prepare ran

    /** Rate (48000 unless above 1000 Hz), channels, an open curve of the block; then
        configure and start closed. */
    void prepare (double rateHz, int numChannels, int blockSize)
    {
        sampleRate = rateHz > 1000.0 ? rateHz : 48000.0;
        channels = numChannels;
        curve.assign ((size_t) (blockSize > 0 ? blockSize : 1), 1.0f);
        configure (settings);
        holdCount = 0;
        currentGain = targetGain = floorGain;
        prepared = true;
    }

    /** Takes the settings and derives the hold samples, release pole and range gain at the rate. */
    void configure (const Settings& asked) noexcept
    {
        settings = asked;
        holdSamples = (int) std::lround (settings.holdMs * 0.001 * sampleRate);
        const double releaseSamples = settings.releaseMs * 0.001 * sampleRate;
        releasePole = releaseSamples > 0.0 ? (float) std::exp (-1.0 / releaseSamples) : 0.0f;
        floorGain = (float) std::pow (10.0, settings.rangeDb / 20.0);
    }

    /** Computes the block's gain curve; false when not prepared or the block is too long. */
    bool detect (const float* const*, int, int n, bool, float) noexcept
    {
        if (! prepared || n < 0 || (size_t) n > curve.size())
            return false;
        currentGain = 1.0f;
        return true;
    }

    /** Multiplies the channels by the last curve; false when not prepared or the block is too long. */
    bool applyGain (float* const* data, int numChannels, int n) noexcept
    {
        if (! prepared || n < 0 || (size_t) n > curve.size())
            return false;
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                data[c][i] *= curve[(size_t) i];
        return true;
    }

private:
    int holdCount = 0;
};
} // namespace dsp
