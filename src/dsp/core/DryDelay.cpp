/*
 * Delays two channels through rings that share one write position, and moves to larger rings while
 * audio runs. ensure fills the spare set and publishes its size in requested; process starts by
 * taking that set over, then saves the delayed head, records the block and writes the output. The
 * two threads hand the spare set back and forth through requested: nonzero means it belongs to the
 * audio side, zero to the message side. Reporting a shortfall is left to a separate call, since
 * process only raises a flag.
 */
#include "dsp/core/DryDelay.h"

#include <algorithm>
#include <cstring>

namespace dsp
{
void DryDelay::reserve (int n)
{
    live.reserve (n);
    // Assigning an empty store also frees the buffers of a growth that was never taken over.
    spare = BufferStore {};
    carried.store (live.length, std::memory_order_release);
    requested.store (0, std::memory_order_release);
    shortfall.store (false, std::memory_order_release);
}

bool DryDelay::ensure (int n)
{
    const int size = std::clamp (n, 0, maxCarried);
    // A pending growth blocks a second one, because the audio thread may be copying into the spare
    // set at this moment.
    if (size <= carried.load (std::memory_order_acquire) || requested.load (std::memory_order_acquire) != 0)
        return false;

    spare.reserve (size);
    // Published last, with release order, so the audio thread that sees the size also sees the
    // zeroed buffers.
    requested.store (spare.length, std::memory_order_release);
    return true;
}

void DryDelay::takeOverGrowth() noexcept
{
    const int grown = requested.load (std::memory_order_acquire);
    const int size = carried.load (std::memory_order_relaxed);
    if (grown <= size)
        return;

    // Unroll each ring into the end of the larger one: newest sample last, the older
    // positions that never existed stay silent.
    const int offset = grown - size;
    // The next position written is also the oldest sample. With size 4, grown 6 and writePos 1,
    // ring samples 1 to 3 land at 2 to 4 and sample 0 lands at 5.
    const int writePos = live.readWriteState;
    for (int c = 0; c < 2; ++c)
    {
        const float* from = live.ring[c].data();
        float* to = spare.ring[c].data() + offset;
        const int tail = size - writePos;
        if (tail > 0)
            std::memcpy (to, from + writePos, sizeof (float) * (size_t) tail);
        if (writePos > 0)
            std::memcpy (to + tail, from, sizeof (float) * (size_t) writePos);
    }

    // Exchanges the buffers without allocating or freeing; the old set stays in spare until the
    // message side sizes it again.
    std::swap (live, spare);
    // The newest sample now sits at the very end, so writing goes on at 0, over the oldest.
    live.readWriteState = 0;
    carried.store (grown, std::memory_order_release);
    requested.store (0, std::memory_order_release);
}

void DryDelay::process (const float* const* input, float* const* output, int numChannels, int numSamples,
                        int delaySamples) noexcept
{
    takeOverGrowth();

    const int size = carried.load (std::memory_order_relaxed);
    const int asked = std::max (delaySamples, 0);
    const int d = std::min (asked, size);
    // Stays set until the next reserve, even if a later growth covers the delay.
    if (d != asked)
        shortfall.store (true, std::memory_order_release);

    const int n = std::max (numSamples, 0);
    if (n == 0)
        return;

    const int ch = std::max (numChannels, 0);
    // Only the newest `size` samples of a long block survive in the ring.
    const int kept = std::min (n, size);
    const int headLength = std::min (n, d);
    const int writePos = live.readWriteState;

    // Both rings advance even for a mono call, because they share one write position.
    for (int c = 0; c < 2; ++c)
    {
        const float* in = (c < ch && input != nullptr) ? input[c] : nullptr;
        float* out = (c < ch && output != nullptr) ? output[c] : nullptr;
        float* ring = live.ring[c].data();
        // One work buffer serves both channels, as each has used up its head before the next
        // begins.
        float* head = live.work[0].data();

        // 1. The samples that come out first are the last d of the history; save them
        //    before the block overwrites the ring.
        if (out != nullptr && headLength > 0)
        {
            // With size 8, writePos 2 and d 5, r becomes -3 and wraps to 5, so the head is read
            // from 5, 6, 7, 0 and 1. One wrap is enough because d never exceeds size.
            int r = writePos - d;
            if (r < 0)
                r += size;
            const int first = std::min (headLength, size - r);
            std::memcpy (head, ring + r, sizeof (float) * (size_t) first);
            if (headLength > first)
                std::memcpy (head + first, ring, sizeof (float) * (size_t) (headLength - first));
        }

        // 2. The history moves on by the block (silence for a channel not given).
        if (kept > 0)
        {
            // A block longer than the ring starts where its first surviving sample belongs: size
            // 8, writePos 3 and n 10 skip 2 samples and start at 5. The wide sum cannot overflow
            // an int.
            int w = (int) (((long long) writePos + (n - kept)) % size);
            const int first = std::min (kept, size - w);
            const float* src = in != nullptr ? in + (n - kept) : nullptr;
            if (src != nullptr)
            {
                std::memcpy (ring + w, src, sizeof (float) * (size_t) first);
                std::memcpy (ring, src + first, sizeof (float) * (size_t) (kept - first));
            }
            else
            {
                std::fill (ring + w, ring + w + first, 0.0f);
                std::fill (ring, ring + (kept - first), 0.0f);
            }
        }

        // 3. The output: the input shifted by d (backwards, so in place is safe), then the head.
        if (out != nullptr)
        {
            if (d <= 0)
            {
                if (in == nullptr)
                    std::fill (out, out + n, 0.0f);
                else if (in != out)
                    std::memcpy (out, in, sizeof (float) * (size_t) n);
            }
            else
            {
                // With n 10 and d 3, input samples 0 to 6 move to 3 to 9 and the saved head fills
                // 0 to 2. When n is at most d, the whole output comes from the head.
                if (n > d)
                {
                    if (in != nullptr)
                        std::memmove (out + d, in, sizeof (float) * (size_t) (n - d));
                    else
                        std::fill (out + d, out + n, 0.0f);
                }
                std::memcpy (out, head, sizeof (float) * (size_t) headLength);
            }
        }
    }

    // Moved once, after both channels have used the old position; an empty ring would make this a
    // division by zero.
    if (size > 0)
        live.readWriteState = (int) (((long long) writePos + n) % size);

    if (output != nullptr && input != nullptr)
        for (int c = 2; c < ch; ++c)
            if (output[c] != input[c] && output[c] != nullptr && input[c] != nullptr)
                std::memcpy (output[c], input[c], sizeof (float) * (size_t) n);
}

void DryDelay::push (const float* const* input, int numChannels, int numSamples) noexcept
{
    // Asking for no delay means this can never raise the shortfall, though it still takes over a
    // pending growth.
    process (input, nullptr, numChannels, numSamples, 0);
}

juce::String DryDelay::shortfallMessage (int lineIndex, double sampleRate, int asked, int carriedNow)
{
    juce::String text = "VarnelAmp: bypass wire " + juce::String (lineIndex)
                        + " was asked for more delay than it carried, at " + juce::String (sampleRate)
                        + " Hz. It was asked for " + juce::String (asked) + " and now carries "
                        + juce::String (carriedNow);
    if (carriedNow < asked)
        return text + juce::String::fromUTF8 (" \xe2\x80\x94 it has NOT caught up, so the shortfall is standing.");
    return text
           + juce::String::fromUTF8 (" \xe2\x80\x94 it has caught up, so the shortfall was the blocks between a model landing and this pump.");
}

juce::String DryDelay::takeShortfallReport (int lineIndex, double sampleRate, int asked)
{
    if (reported || ! hadShortfall())
        return {};
    reported = true;
    // Quotes what is carried now rather than when the shortfall happened, which lets the text say
    // whether the line has caught up.
    return shortfallMessage (lineIndex, sampleRate, asked, carriedSamples());
}
} // namespace dsp
