#include "face/Steering.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

namespace face
{
namespace
{
float clampUnit (float x) noexcept
{
    // A NaN input steers straight rather than poisoning the sum the scene reads every frame.
    return x != x ? 0.0f : std::clamp (x, -1.0f, 1.0f);
}
} // namespace

void Steering::set (Input which, float x)
{
    inputs[which].exchange (clampUnit (x));
    if (onSteer)
        onSteer (value());
}

float Steering::value() const noexcept
{
    return clampUnit (inputs[control].load() + inputs[drag].load() + inputs[keys].load());
}

bool Steering::pollArrowKeys()
{
    const bool right = keyDown (juce::KeyPress::rightKey);
    const bool left = keyDown (juce::KeyPress::leftKey);
    set (keys, (right ? 1.0f : 0.0f) - (left ? 1.0f : 0.0f));
    return right || left;
}

bool Steering::defaultKeyDown (int keyCode)
{
    return juce::KeyPress::isKeyCurrentlyDown (keyCode);
}
} // namespace face
