#pragma once

#include <algorithm>
#include <array>

namespace dsp
{
/** The audio one call of a block works on, in place: channel pointers, each numSamples long.
    It does not own the samples; it keeps its own copy of the pointers (up to maxChannels, the
    most any block takes), so a part of it in time or in channels is a view too, made without
    touching the caller's pointer array. Counts are kept as given, negative ones included, so a
    block can still refuse a call that does not fit. A view without channels stands for a block
    of silence whose length still counts (the time-driven blocks wind their states down).
    Audio thread: safe (everything). */
class BlockView
{
public:
    static constexpr int maxChannels = 16;

    BlockView() noexcept = default;

    /** The first numChannels of channels (at most maxChannels), numSamples each. A null
        channels array gives null channel pointers, which a block refuses as it would any
        missing channel. */
    BlockView (float* const* channels, int numChannels, int numSamples) noexcept
        : channelCount (std::min (numChannels, maxChannels)), sampleCount (numSamples)
    {
        if (channels != nullptr)
            for (int c = 0; c < channelCount; ++c)
                pointers[(size_t) c] = channels[c];
    }

    /** One channel of numSamples. */
    BlockView (float* mono, int numSamples) noexcept : BlockView (&mono, mono != nullptr ? 1 : 0, numSamples) {}

    /** Channel c, 0 <= c < numChannels(). */
    float* channel (int c) const noexcept { return pointers[(size_t) c]; }
    /** The channel pointers, for code that walks a pointer array. */
    float* const* channels() const noexcept { return pointers.data(); }
    /** Channels in view (as given, at most maxChannels). */
    int numChannels() const noexcept { return channelCount; }
    /** Samples per channel (as given). */
    int numSamples() const noexcept { return sampleCount; }

    /** Samples start .. start + length of every channel; the caller keeps them inside. */
    BlockView range (int start, int length) const noexcept
    {
        BlockView part = *this;
        for (int c = 0; c < channelCount; ++c)
            part.pointers[(size_t) c] += start;
        part.sampleCount = length;
        return part;
    }

    /** The first count channels (count clamped to the ones in view). */
    BlockView firstChannels (int count) const noexcept
    {
        BlockView part = *this;
        part.channelCount = std::clamp (count, 0, std::max (channelCount, 0));
        return part;
    }

private:
    std::array<float*, maxChannels> pointers {};
    int channelCount = 0;
    int sampleCount = 0;
};
} // namespace dsp
