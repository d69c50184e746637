#pragma once

#include <array>

namespace worlds
{
/** What a scene has heard of the guitar: the peak and attack gathered since its last step
    (raised by the scene's `hear`), and the levels the scene animates with, derived from them
    by `face::meterLevels`. Six floats, all 0 at first; one record per scene. */
struct Ear
{
    float peak = 0.0f;   ///< linear peak amplitude heard since the last step
    float attack = 0.0f; ///< the second level, read as a power ratio (1 when none)
    float smooth = 0.0f; ///< slow follower of the mapped level, 0..1
    float hold = 0.0f;   ///< strength of the last attack, 0..1, decaying
    float fast = 0.0f;   ///< fast follower of the mapped level, 0..1
    float onset = 0.0f;  ///< how far the mapped level stands above `smooth`, 0..1

    /** The pair a level source hands over each frame. */
    struct Heard
    {
        float level = 0.0f;
        float attack = 1.0f;
    };
};
} // namespace worlds

namespace face
{
/** The scenes' heard levels under the face kit's name. */
using SceneLevels = worlds::Ear;

/** Consumes the peak and attack and advances the followers by dt seconds (only clears the two
    inputs when dt <= 0). The peak maps from -50..-12 dBFS onto 0..1; an attack counts once the
    ratio passes 2 dB and the mapped level passes 0.05. */
void meterLevels (worlds::Ear& ear, double dt) noexcept;

/** Two poles at 0.15 s followed by one at 0.2 s, each stage following the one before it: the
    smoothed levels and motions of the sky scene. */
void smoothTwoPole (std::array<float, 3>& state, float target, float dt) noexcept;
} // namespace face
