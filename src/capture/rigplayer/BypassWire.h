#pragma once

#include "dsp/core/Spec.h"

#include <cstddef>
#include <vector>

/** A fixed-capacity ring delay that gives a latency-matched copy of a signal: every block
    fed in is written into the ring, and the same number of samples, delayed by the asked
    amount, is read out into the wire's own output buffer. The processor feeds the chain's
    input through one so that the bypass crossfade has a dry signal aligned with the
    processed one.

    Audio thread: safe (feed); prepare sizes the buffers while audio is stopped. */
class BypassWire
{
public:
    /** One channel, a ring of 2 samples and blocks of 1 until prepared. */
    BypassWire();

    /** Sizes the ring (the spec's channels x length) and the output (channels x block) to
        zeros and restarts at ring position 0. Channels and block are at least 1, length at
        least 2; the rate plays no part. */
    void prepare (const dsp::Spec& spec, int ringLength);

    /** Writes up to the prepared channels and block length of `input` into the ring and
        reads the same samples `delaySamples` earlier (clamped to 0 .. length - 1) into the
        output buffer. Extra channels or samples are ignored. */
    void feed (const float* const* input, int numChannels, int numSamples, int delaySamples) noexcept;

    /** The delayed copy of channel `channel` from the last feed (outputStride() samples per channel). */
    const float* output (int channel) const noexcept { return out.data() + (std::size_t) channel * (std::size_t) blockSize; }

    /** Distance in samples between the output buffer's channels. */
    int outputStride() const noexcept { return blockSize; }

private:
    std::vector<float> ring;
    std::vector<float> out;
    int channels = 1;
    int length = 2;
    int blockSize = 1;
    int writePos = 0;
};
