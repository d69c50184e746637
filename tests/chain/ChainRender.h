#pragma once

#include "chain/ChainCore.h"

#include <algorithm>
#include <vector>

namespace qmtest
{
/** Runs a mono signal through the chain in chunks on two host channels, channel 1 carrying
    a copy; returns channel 0. */
inline std::vector<float> renderMono (chain::ChainCore& chain, const chain::Controls& controls, std::vector<float> signal,
                                      int chunk)
{
    std::vector<float> right = signal;
    for (size_t pos = 0; pos < signal.size(); pos += (size_t) chunk)
    {
        const int n = (int) std::min<size_t> ((size_t) chunk, signal.size() - pos);
        float* channels[2] = { signal.data() + pos, right.data() + pos };
        juce::AudioBuffer<float> view (channels, 2, n);
        chain.process (view, controls);
    }
    return signal;
}
} // namespace qmtest
