// Any bytes as a capture (a NAMZ container or a .nam text) for the capture loader, for one
// and for two channels: it either throws its refusal or builds models that then play a few
// blocks; nothing may crash, leak or invoke undefined behaviour.

#include "capture/namz/CaptureLoading.h"

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    for (int count : { 1, 2 })
    {
        std::unique_ptr<nam::DSP> models[2];
        namz::ModelTraits traits;
        int built = 0;
        try
        {
            built = namz::loadCaptureModels (data, size, count, models, traits);
        }
        catch (...)
        {
            continue; // a refusal, whatever its type
        }
        float in[40] = {}, out[40] = {};
        for (int i = 0; i < 40; ++i)
            in[i] = (float) ((i * 37) % 11) * 0.1f - 0.5f;
        for (int m = 0; m < built; ++m)
        {
            if (models[m] == nullptr)
                __builtin_trap(); // reported as built, but missing
            models[m]->setPrewarmOnReset (false);
            models[m]->Reset (48000.0, 32);
            const float* ins[] = { in };
            float* outs[] = { out };
            models[m]->process (ins, outs, 40);
            models[m]->process (ins, outs, 7);
        }
    }
    return 0;
}
