// Any bytes as an impulse-response file for the cabinet stage: the decoder refuses them with
// a reason or the response is shaped and played for a block; nothing may crash, leak or
// invoke undefined behaviour.

#include "dsp/convolution/Convolver.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static dsp::Convolver& convolver = []() -> dsp::Convolver& {
        static dsp::Convolver c;
        c.prepare (dsp::Spec { 48000.0, 64, 2 }, false);
        return c;
    }();
    juce::String whyNot;
    if (! convolver.loadFromMemory (data, size, &whyNot))
    {
        if (whyNot.isEmpty())
            __builtin_trap(); // a refusal must say why
        return 0;
    }
    convolver.commitPending();
    float left[64] = { 1.0f }, right[64] = {};
    float* chain[] = { left, right };
    convolver.process (chain, 2, 64, true);
    return 0;
}
