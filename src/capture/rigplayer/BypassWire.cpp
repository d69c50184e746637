#include "capture/rigplayer/BypassWire.h"

#include <algorithm>

BypassWire::BypassWire() : ring ((size_t) 2, 0.0f), out ((size_t) 1, 0.0f)
{
}

void BypassWire::prepare (const dsp::Spec& spec, int ringLength)
{
    channels = std::max (1, spec.numChannels);
    length = std::max (2, ringLength);
    blockSize = std::max (1, spec.maxBlockSize);
    ring.assign ((size_t) channels * (size_t) length, 0.0f);
    out.assign ((size_t) channels * (size_t) blockSize, 0.0f);
    writePos = 0;
}

void BypassWire::feed (const float* const* input, int numChannels, int numSamples, int delaySamples) noexcept
{
    const int d = std::clamp (delaySamples, 0, length - 1);
    const int ch = std::clamp (numChannels, 0, channels);
    const int n = std::clamp (numSamples, 0, blockSize);

    // Sample i of the output is input i - d, from the ring while i < d. The ring is read
    // before this chunk is written into it: a delay below the length never reaches a slot
    // this chunk overwrites first.
    const int fromRing = std::min (d, n);
    const int readStart = (writePos - d + length) % length;
    const int skip = std::max (0, n - length); // older samples of a chunk longer than the ring
    const int writeStart = (int) (((long long) writePos + skip) % length);
    for (int c = 0; c < ch; ++c)
    {
        float* r = ring.data() + (size_t) c * (size_t) length;
        float* o = out.data() + (size_t) c * (size_t) blockSize;
        const float* in = input[c];
        const int firstRead = std::min (fromRing, length - readStart);
        std::copy_n (r + readStart, firstRead, o);
        std::copy_n (r, fromRing - firstRead, o + firstRead);
        std::copy_n (in, n - fromRing, o + fromRing);
        const int written = n - skip;
        const int firstWrite = std::min (written, length - writeStart);
        std::copy_n (in + skip, firstWrite, r + writeStart);
        std::copy_n (in + skip + firstWrite, written - firstWrite, r);
    }

    writePos = (int) (((long long) writePos + n) % length);
}
