#include "face/DetentLever.h"

#include <algorithm>
#include <cmath>

namespace face
{
namespace
{
constexpr int tickMs = 16;
constexpr float tickSeconds = 1.0f / 60.0f;
constexpr float snapZone = 0.22f;

// Nearest whole number, halves to the even neighbour (the default rounding mode).
float nearestWhole (float x) noexcept { return std::nearbyint (x); }
} // namespace

DetentLever::DetentLever (int detents, float stiffness, float damping)
    : count (std::max (1, detents))
{
    glide.stiffness = stiffness;
    glide.damping = damping;
}

DetentLever::~DetentLever()
{
    stopTimer();
}

int DetentLever::clampDetent (int n) const noexcept
{
    return std::clamp (n, 0, count - 1);
}

int DetentLever::detentNear (float position) const noexcept
{
    // Clamped before the conversion, so a wild position (or NaN) cannot overflow it.
    if (! (position > 0.0f))
        return 0;
    return (int) std::min (nearestWhole (position), (float) (count - 1));
}

bool DetentLever::choose (int n) noexcept
{
    const bool changed = n != detent;
    detent = n;
    glide.target = (float) n;
    return changed;
}

void DetentLever::tellDetent()
{
    if (onDetent)
        onDetent (detent);
}

void DetentLever::setDetent (int n, bool animate, bool notify)
{
    const bool changed = choose (clampDetent (n));
    if (animate)
        startTimer (tickMs);
    else
    {
        glide.position = glide.target;
        glide.velocity = 0.0f;
        refresh();
    }
    if (notify && changed)
        tellDetent();
}

void DetentLever::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const float delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    if (delta == 0.0f)
        return;
    // Each event is one detent whatever its size: a lever has few, and a fast wheel should not
    // skip past the one the player wants.
    const bool changed = choose (clampDetent (detent + (delta < 0.0f ? 1 : -1)));
    startTimer (tickMs);
    if (changed)
        tellDetent();
}

void DetentLever::beginDrag (bool keepOffset, float pixel)
{
    dragging = true;
    stopTimer();
    grabOffset = keepOffset ? pixelFor (glide.position) - pixel : 0.0f;
}

void DetentLever::dragTo (float pixel)
{
    float p = positionAt (pixel + grabOffset);
    const float n = nearestWhole (p);
    if (std::abs (p - n) < snapZone)
        p = n;
    glide.velocity = 0.0f;
    glide.target = p;
    glide.position = p;
    // On a detent (snapped or exactly there) the owner hears of it while the drag goes on.
    if (p == n && choose (detentNear (n)))
        tellDetent();
    refresh();
}

void DetentLever::release (float position)
{
    dragging = false;
    const bool changed = choose (detentNear (position));
    startTimer (tickMs);
    if (changed)
        tellDetent();
    if (onRelease)
        onRelease();
}

void DetentLever::refresh()
{
    repaint();
    if (onMove)
        onMove (glide.position);
}

void DetentLever::timerCallback()
{
    if (! glide.step (tickSeconds))
        stopTimer();
    refresh();
}
} // namespace face
