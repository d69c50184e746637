/*
 * Converts between view pixels and points on a tilted glass plane, and decides which of those
 * points a wiper has just crossed. The blade table is given in pixels and carried to the glass
 * once, since the blades turn in true circles there but not in the view. A wipe's time becomes a
 * phase, and two phases bound the band that is tested against each blade's radius, angle and pixel
 * region.
 */
#include "amps/ostrel/titan/Glass.h"

#include <algorithm>
#include <cmath>

namespace tamsel
{
namespace
{
double smooth (double a) noexcept
{
    a = std::clamp (a, 0.0, 1.0);
    return a * a * (3.0 - 2.0 * a);
}

// The glass point seen along the ray through a view position; b is the ray's vertical slope.
juce::Point<double> alongRay (double horizontal, double b) noexcept
{
    const double s = std::sin (Glass::tilt), c = std::cos (Glass::tilt);
    // Distance at which the ray meets the plane. The divisor vanishes at a slope of about 1.6,
    // parallel to the glass; slopes inside the view stay below 0.33.
    const double e = (-Glass::eye * s - Glass::foot * c) / (b * s - c);
    return { horizontal * Glass::kx * e, (e * b + Glass::eye) * c - (Glass::foot - e) * s };
}
} // namespace

juce::Point<double> Glass::toScreen (double x, double y) noexcept
{
    const auto unit = toUnit (x, y, kx);
    return { unit.x * viewWidth, (1.0 - unit.y) * viewHeight };
}

// Exact inverse of alongRay when k is kx. Here c is the point's distance ahead of the eye, and
// must stay above zero.
juce::Point<double> Glass::toUnit (double x, double y, double k) noexcept
{
    const double c = std::sin (tilt) * y + foot;
    const double v = ((std::cos (tilt) * y - eye) / (c * ky) + shift) * 0.5 + 0.5;
    return { x * 0.5 / (c * k) + 0.5, v };
}

juce::Point<double> Glass::fromScreen (double px, double py) noexcept
{
    return alongRay (2.0 * px / viewWidth - 1.0, (1.0 - 2.0 * py / viewHeight - shift) * ky);
}

juce::Point<double> Glass::fromUnit (double u, double v) noexcept
{
    return alongRay (u, (v - shift) * ky);
}

double Glass::halfWidth (double y) noexcept
{
    return (std::sin (tilt) * y + foot) * kx;
}

double Glass::topY() noexcept
{
    static const double top = fromUnit (0.0, 1.0).y;
    return top;
}

WiperArc WiperArc::make (juce::Point<double> hub, juce::Point<double> tip, juce::Point<double> from,
                         juce::Point<double> to, std::array<double, 4> clip)
{
    WiperArc arc;
    const auto h = Glass::fromScreen (hub.x, hub.y);
    const auto angleTo = [h] (juce::Point<double> pixel) {
        const auto p = Glass::fromScreen (pixel.x, pixel.y);
        // Angles jump at the negative x axis, so a sweep must not cross it or end - start would be
        // wrong.
        return std::atan2 (p.y - h.y, p.x - h.x);
    };
    arc.hubX = h.x;
    arc.hubY = h.y;
    arc.outer = h.getDistanceFrom (Glass::fromScreen (tip.x, tip.y));
    arc.inner = arc.outer * 0.11 / 0.86;
    arc.start = angleTo (from);
    arc.end = angleTo (to);
    arc.a1 = clip[0];
    arc.s1 = clip[1];
    arc.a2 = clip[2];
    arc.s2 = clip[3];
    return arc;
}

bool WiperArc::inRegion (juce::Point<double> pixel) const noexcept
{
    // Strict on both sides, so a pixel exactly on a border belongs to neither neighbour. At row
    // 200 the middle blade owns 428 < px < 1242.
    return pixel.x > s1 * pixel.y + a1 && pixel.x < s2 * pixel.y + a2;
}

// Level sweep points sit one row above their hub, keeping their angles between 0 and pi. The 1e9
// limits leave the outer sides open.
const std::array<WiperArc, 3>& Glass::arcs()
{
    // Built on first use from either thread; a function-local static is initialised once.
    static const std::array<WiperArc, 3> table {
        WiperArc::make ({ 836, 400 }, { 836, 66 }, { 1372, 399 }, { 300, 399 }, { 348, 0.4, 1322, -0.4 }),
        WiperArc::make ({ 392, 430 }, { 392, 70 }, { 0, 429 }, { 330, 60 }, { -1e9, 0, 348, 0.4 }),
        WiperArc::make ({ 1280, 430 }, { 1280, 70 }, { 1672, 429 }, { 1342, 60 }, { 1322, -0.4, 1e9, 0 }),
    };
    return table;
}

WipePhase wipePhase (double t, double start, double stroke, double rest) noexcept
{
    const double s = t - start;
    if (s < 0.0 || s > 2.0 * stroke + rest)
        return {};
    if (s < stroke)
        return { true, smooth (s / stroke) };
    if (s < stroke + rest)
        return { true, 1.0 };
    // With stroke 1 and rest 0.5, two seconds in gives 1 - smooth (0.5) = 0.5, halfway home.
    return { true, 1.0 - smooth ((s - stroke - rest) / stroke) };
}

bool wiped (double x, double y, WipePhase earlier, WipePhase now) noexcept
{
    if (! earlier.wiping && ! now.wiping)
        return false;
    // An idle end borrows the other's phase, since its own default of 0 is no blade position.
    const double d = earlier.wiping ? earlier.phase : now.phase;
    const double e = now.wiping ? now.phase : earlier.phase;
    const double lo = std::min (d, e), hi = std::max (d, e);
    const auto pixel = Glass::toScreen (x, y);
    for (const auto& arc : Glass::arcs())
    {
        const double distance = std::hypot (x - arc.hubX, y - arc.hubY);
        if (! (distance > arc.inner - 0.012 && distance < arc.outer + 0.012))
            continue;
        const double span = arc.end - arc.start;
        // Dividing by the signed span makes a run from 0 to 1 for either direction: start 3.0, end
        // 1.5 and angle 2.25 give 0.5.
        const double a = (std::atan2 (y - arc.hubY, x - arc.hubX) - arc.start) / span;
        const double tolerance = 0.01 / std::abs (span);
        if (a >= lo - tolerance && a <= hi + tolerance && arc.inRegion (pixel))
            return true;
    }
    return false;
}
} // namespace tamsel
