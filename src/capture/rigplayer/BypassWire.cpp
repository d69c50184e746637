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

    for (int c = 0; c < ch; ++c)
    {
        float* r = ring.data() + (size_t) c * (size_t) length;
        float* o = out.data() + (size_t) c * (size_t) blockSize;
        const float* in = input[c];
        int p = writePos;

        for (int i = 0; i < n; ++i)
        {
            // Written before it is read, so a delay of 0 hands back the sample just fed.
            r[p] = in[i];
            int q = p - d;
            if (q < 0)
                q += length;
            o[i] = r[q];
            if (++p == length)
                p = 0;
        }
    }

    writePos = (int) (((long long) writePos + n) % length);
}
