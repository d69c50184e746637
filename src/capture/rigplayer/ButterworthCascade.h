#pragma once

#include "dsp/core/Biquad.h"

#include <cstdint>

namespace mirelka::rigplayer
{
/** A stage's high-pass or low-pass: a Butterworth filter of order 1 to 8 (bilinear, corner
    prewarped) as up to four sections, with the states of two channels.
    Audio thread: safe (design and process). */
class ButterworthCascade
{
public:
    /** Most sections (order 8). */
    static constexpr int maxSections = 4;

    /** Sections in use: (order + 1) / 2 of the last design, 0 when it is off. */
    int sectionCount() const noexcept { return count; }

    /** New sections for the order and corner; count 0 (off) for an order outside 1 .. 8, a
        corner or rate not above 0, or a low-pass at or above 0.45 fs. A high-pass corner is
        limited to 0.45 fs. States are kept. */
    void design (bool highPass, double hz, int order, double sampleRate) noexcept;
    /** Zeroes both channels' states. */
    void clearStates() noexcept;
    /** Zeroes one channel's states (0 or 1); any other channel is ignored. */
    void clearChannel (int channel) noexcept;
    /** Filters n samples of one channel (0 or 1) in place through every section in use. */
    void process (int channel, float* samples, int n) noexcept;

private:
    dsp::Biquad sections[maxSections] {}; ///< designed sections, identity after construction
    double s1[2][maxSections] {};         ///< first state per channel and section
    double s2[2][maxSections] {};         ///< second state per channel and section
    std::int32_t count = 0;               ///< sections in use; 0 = off
};
} // namespace mirelka::rigplayer
