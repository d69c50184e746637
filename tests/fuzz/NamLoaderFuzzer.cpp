// Any bytes as a .nam document: the loader either refuses them with an exception or builds
// a model that then plays a few blocks; nothing may crash, leak or invoke undefined behaviour.

#include "capture/nam/Nam.h"

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto document = nlohmann::json::parse (data, data + size, nullptr, false);
    if (document.is_discarded())
        return 0;
    try
    {
        auto model = nam::loadModel (document);
        model->setPrewarmOnReset (false); // keeps each run short; the prewarm is the same process path
        model->Reset (48000.0, 32);
        float in[8][40] = {}, out[8][40] = {};
        const float* ins[64];
        float* outs[64];
        for (int ch = 0; ch < 64; ++ch)
        {
            ins[ch] = in[ch % 8];
            outs[ch] = out[ch % 8];
        }
        for (int i = 0; i < 40; ++i)
            in[0][i] = (float) ((i * 37) % 11) * 0.1f - 0.5f;
        model->process (ins, outs, 40); // one block above the reset size
        model->process (ins, outs, 7);
    }
    catch (const std::exception&)
    {
    }
    return 0;
}
