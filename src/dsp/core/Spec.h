#pragma once

namespace dsp
{
/** What a stage is prepared for: every stage that needs a rate, a block size or a channel
    count takes them together, so two swapped integers cannot compile into a wrong call.
    A stage keeps its own refusals (a rate out of range, too many channels). */
struct Spec
{
    double sampleRateHz = 48000.0; ///< the rate the stage runs at
    int maxBlockSize = 512;        ///< the largest block process is called with
    int numChannels = 2;           ///< channels process is called with, at most
};
} // namespace dsp
