#pragma once

#include "clap/ClapAbi.h"

#include <algorithm>
#include <vector>

namespace clapHost
{
/** The audio of one process call: input and output channels the host owns, in place
    (outputs are the inputs) or apart. */
struct Block
{
    Block (uint32_t frames, uint32_t inputChannels, bool inPlace, uint32_t outputChannels = 2)
        : in (inputChannels, std::vector<float> (frames)), out (outputChannels, std::vector<float> (frames))
    {
        for (auto& c : in) inPtrs.push_back (c.data());
        for (auto& c : out) outPtrs.push_back (c.data());
        if (inPlace)
            for (uint32_t ch = 0; ch < std::min (inputChannels, outputChannels); ++ch)
                outPtrs[ch] = inPtrs[ch];
        input = { inPtrs.data(), nullptr, inputChannels, 0, 0 };
        output = { outPtrs.data(), nullptr, outputChannels, 0, 0 };
        process.frames_count = frames;
        process.steady_time = -1;
        process.audio_inputs = &input;
        process.audio_inputs_count = 1;
        process.audio_outputs = &output;
        process.audio_outputs_count = 1;
    }

    /** Output sample of a channel. */
    float outAt (uint32_t ch, uint32_t frame) const { return outPtrs[ch][frame]; }

    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtrs, outPtrs;
    clap_audio_buffer input {}, output {};
    clap_process process {};
};
} // namespace clapHost
