#pragma once

#include "processor/AmpProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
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

/** Turns the message loop until condition holds or tries turns of 5 ms have passed; the
    condition's last answer. */
template <typename Condition>
bool pumpUntil (Condition condition, int tries = 1000)
{
    for (int i = 0; i < tries && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return condition();
}

/** Runs once the cabinet pool reaches it and posts a message behind every completion the
    jobs before it posted: when it arrives, they have all been delivered. */
inline void drainCabinetPool (AmpProcessor& processor)
{
    auto done = std::make_shared<std::atomic<bool>> (false);
    processor.cabinetPool().addJob ([done] { juce::MessageManager::callAsync ([done] { *done = true; }); });
    ASSERT_TRUE (pumpUntil ([&] { return done->load(); }));
}
} // namespace qmtest
