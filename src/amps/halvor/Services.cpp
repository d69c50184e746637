/*
 * Turns animation values into what the cabin draws and reads switches from the environment;
 * nothing here keeps state between calls.
 */
#include "amps/halvor/Services.h"

#include "amps/halvor/sky/Cockpit.h"
#include "face/Theme.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace halvor
{
juce::String envText (const char* name)
{
    const char* value = name != nullptr ? std::getenv (name) : nullptr;
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}

bool envFlag (const char* name)
{
    const char* value = name != nullptr ? std::getenv (name) : nullptr;
    return value != nullptr && value[0] != '\0';
}

juce::Colour readoutGlow (float light)
{
    // NaN is taken as dark first, because clamp would pass it on to lround.
    const float share = 0.35f + 0.45f * std::clamp (std::isnan (light) ? 0.0f : light, 0.0f, 1.0f);
    return ui::theme::glow.withAlpha ((juce::uint8) std::lround (255.0f * share));
}

float gaugeAngle (const Readings& r, int kind)
{
    double value = 0.0;
    switch (kind)
    {
        case 0: value = r.heading; break;
        case 1: value = r.verticalRate; break;
        // A full pluck glow with climb 0.8 gives 1.15, held at 1.
        case 2: value = std::clamp (0.35 * r.strikeLamp + r.climb, -1.0, 1.0); break;
        case 3:
        case 4: value = r.height; break;
        // Runs from 0.4 at level 0 to 0.85 at level 1.
        case 5: value = std::clamp (0.45 * r.level + 0.4, 0.0, 1.0); break;
        case 6: value = r.tunerOn && ! std::isnan (r.cents) ? std::clamp (r.cents, -47.0, 47.0) : 0.0; break;
        default: return 0.0f; // no row: its default
    }
    return (float) dialAngle (kind, value);
}
float approach (float x, float target, float tau, float dt)
{
    if (tau <= 0.0f)
        return target;
    // The gap shrinks by the factor e^(-dt / tau), so two half steps land where one whole step
    // does, whatever the frame rate.
    return target + (x - target) * std::exp (-std::max (0.0f, dt) / tau);
}
} // namespace halvor
