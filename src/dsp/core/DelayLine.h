#pragma once

#include <vector>

namespace dsp
{
/** A delay-line record: capacity + 1 samples and two positions; owners keep one per line. */
struct DelayLine
{
    std::vector<float> buffer = std::vector<float> (1, 0.0f); ///< capacity + 1 samples
    int capacity = 0;                                         ///< longest delay in samples
    int writePosition = 0;                                    ///< next sample written
    int readPosition = 0;                                     ///< next sample read

    DelayLine() = default;
    /** A line of the capacity (0 when negative), all zeros. */
    explicit DelayLine (int capacitySamples)
        : buffer ((size_t) (capacitySamples < 0 ? 0 : capacitySamples) + 1, 0.0f),
          capacity (capacitySamples < 0 ? 0 : capacitySamples)
    {
    }
};
} // namespace dsp
