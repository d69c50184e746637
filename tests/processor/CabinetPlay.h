#pragma once

#include "processor/AmpProcessor.h"

#include <algorithm>
#include <vector>

namespace qmtest
{
/** The response the processor's convolver plays for an impulse once its swaps are over, with
    the timer ticking meanwhile (it hands over a response that waited for a running swap). */
inline std::vector<float> playedResponse (AmpProcessor& processor, int length)
{
    auto& convolver = processor.chain().cabinet();
    std::vector<float> left (64), right (64);
    float* io[] = { left.data(), right.data() };
    for (int i = 0; i < 400 || convolver.swapState() != 0; ++i)
    {
        if (i % 25 == 0)
            processor.timerCallback();
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        convolver.process (io, 2, 64, true);
    }
    convolver.reset();
    std::vector<float> out;
    for (int done = 0; done < length; done += 64)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        if (done == 0)
            left[0] = 1.0f;
        convolver.process (io, 2, 64, true);
        out.insert (out.end(), left.begin(), left.end());
    }
    return out;
}

} // namespace qmtest
