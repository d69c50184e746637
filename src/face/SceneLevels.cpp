/*
 * Eases the loudness and attack gathered in an Ear into animation levels, using exponential steps
 * that depend on elapsed time and not on the number of frames.
 */
#include "face/SceneLevels.h"

#include <algorithm>
#include <cmath>

namespace face
{
namespace
{
double follow (double value, double to, double dt, double tauUp, double tauDown) noexcept
{
    const double tau = to > value ? tauUp : tauDown;
    return value + (1.0 - std::exp (-dt / tau)) * (to - value);
}
} // namespace

void meterLevels (worlds::Ear& ear, double dt) noexcept
{
    const double m = std::clamp ((20.0 * std::log10 (std::max ((double) ear.peak, 1.0e-6)) + 50.0) / 38.0, 0.0, 1.0);
    const double r = 10.0 * std::log10 (std::max ((double) ear.attack, 1.0e-6));
    ear.peak = 0.0f;
    ear.attack = 0.0f;
    if (! (dt > 0.0))
        return;

    // A ratio of 4 is about 6 dB and gives a share near 0.67 once the mapped level reaches 0.2.
    const double attackShare = std::clamp ((r - 2.0) / 6.0, 0.0, 1.0) * std::clamp ((m - 0.05) / 0.15, 0.0, 1.0);
    ear.hold = (float) std::max (attackShare, ear.hold * std::exp (-dt / 0.32));
    // Measured before smooth moves on the next line; afterwards the jump would already be partly
    // absorbed.
    ear.onset = (float) std::max (m - ear.smooth, 0.0);
    ear.smooth = (float) follow (ear.smooth, m, dt, 0.12, 0.6);
    ear.fast = (float) follow (ear.fast, m, dt, 0.04, 0.5);
    if (ear.hold < 1.0e-4f)
        ear.hold = 0.0f;
    if (ear.fast < 1.0e-4f)
        ear.fast = 0.0f;
}

void smoothTwoPole (std::array<float, 3>& state, float target, float dt) noexcept
{
    // Each stage reads the value just updated above it, so the order matters.
    const float a = 1.0f - std::exp (-dt / 0.15f);
    state[0] += (target - state[0]) * a;
    state[1] += (state[0] - state[1]) * a;
    state[2] += (state[1] - state[2]) * (1.0f - std::exp (-dt / 0.2f));
}
} // namespace face
