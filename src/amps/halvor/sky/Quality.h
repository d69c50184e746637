#pragma once

#include <array>
#include <cstdint>

// The Corvane sky's four quality levels, 0 the finest: what each costs the GPU and which sky
// features it fades out.
namespace halvor
{
/** Bits of a level's feature mask: a set bit fades that feature out. */
enum FeatureBit : std::uint32_t
{
    gloryBit = 1u << 0,
    raysBit = 1u << 1,
    billowsBit = 1u << 2,
    mammatusBit = 1u << 3,
    streaksBit = 1u << 4,
    plumeBit = 1u << 5,
};

struct QualityLevel
{
    double renderScale;
    int steps;
    double nearStep;
    int virga, relief, taps;
    double historyBlend;
    std::uint32_t featureMask;
    int craftSamplesCap;
};

inline constexpr std::array<QualityLevel, 4> qualityTable { {
    { 1.0, 36, 1.0, 4, 8, 9, 0.1, 0, 4 },
    { 0.75, 30, 1.1, 4, 8, 9, 0.1, 0, 4 },
    { 0.5, 24, 1.2, 2, 6, 5, 0.08, billowsBit, 2 },
    { 0.35, 18, 1.3, 0, 6, 5, 0.06, raysBit | billowsBit | mammatusBit, 2 },
} };
} // namespace halvor
