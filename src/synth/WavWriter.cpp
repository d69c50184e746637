/*
 * Builds a whole WAV file in one buffer sized up front: a 44-byte header, the packed samples, and
 * a zero byte when the data length is odd. Numbers go out byte by byte through shifts, so the
 * layout does not depend on the machine's byte order.
 */
#include "synth/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pallon
{
namespace
{
void put32 (std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t> (v >> (8 * i));
}

void put16 (std::uint8_t* at, std::uint16_t v)
{
    at[0] = static_cast<std::uint8_t> (v);
    at[1] = static_cast<std::uint8_t> (v >> 8);
}
} // namespace

std::vector<std::uint8_t> writeWav (const std::vector<float>& samples)
{
    constexpr std::uint32_t rate = 48000, bytesPerFrame = 3;
    const std::uint32_t dataBytes = static_cast<std::uint32_t> (samples.size()) * bytesPerFrame;
    // RIFF chunks are padded to an even length, and the pad is left out of the chunk's own size.
    // One sample gives 3 data bytes: the data size says 3, the buffer holds 48 and the RIFF size
    // says 40.
    const bool pad = (dataBytes & 1u) != 0;
    std::vector<std::uint8_t> out (44 + (std::size_t) dataBytes + (pad ? 1 : 0), 0);

    std::memcpy (&out[0], "RIFF", 4);
    std::memcpy (&out[8], "WAVE", 4);
    std::memcpy (&out[12], "fmt ", 4);
    put32 (&out[16], 16);
    put16 (&out[20], 1); // PCM
    put16 (&out[22], 1); // mono
    put32 (&out[24], rate);
    put32 (&out[28], rate * bytesPerFrame);
    put16 (&out[32], (std::uint16_t) bytesPerFrame);
    put16 (&out[34], 24);
    std::memcpy (&out[36], "data", 4);
    put32 (&out[40], dataBytes);

    std::uint8_t* at = out.data() + 44;
    for (float sample : samples)
    {
        // A NaN would make the rounding undefined; it is written as silence.
        const double v = std::isnan (sample) ? 0.0 : std::clamp ((double) sample, -1.0, 8388607.0 / 8388608.0);
        // An input of 1.0 gives 8388607 after the clamp; -1.0 gives -8388608, stored as 00 00 80.
        const std::int32_t step = static_cast<std::int32_t> (std::lround (v * 8388608.0));
        const std::uint32_t bits = static_cast<std::uint32_t> (step);
        at[0] = static_cast<std::uint8_t> (bits);
        at[1] = static_cast<std::uint8_t> (bits >> 8);
        at[2] = static_cast<std::uint8_t> (bits >> 16);
        at += 3;
    }
    put32 (&out[4], static_cast<std::uint32_t> (out.size() - 8));
    return out;
}
} // namespace pallon
