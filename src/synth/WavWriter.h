#pragma once

#include <cstdint>
#include <vector>

namespace pallon
{
/** The bytes of a complete mono, 24-bit PCM, 48000 Hz RIFF/WAVE file holding the samples,
    each clamped to -1 .. 8388607/8388608 and rounded to the nearest step (halves away from
    zero); a sample that is not a number is written as silence. Runs on any thread. */
std::vector<std::uint8_t> writeWav (const std::vector<float>& samples);
} // namespace pallon
