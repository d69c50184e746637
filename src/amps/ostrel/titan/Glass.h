#pragma once

// The Titan world's windscreen: a glass plane tilted back 32 degrees in front of the eye,
// seen in the 1672 x 418 view, and the three wiper blades that sweep it. The simulation steps
// drops on it and the renderer draws the same blades, so both read one table.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tamsel
{
/** One blade's sweep on the glass plane, and the band of view pixels it may touch. */
struct WiperArc
{
    double hubX = 0.0, hubY = 0.0;
    double inner = 0.0, outer = 0.0;
    double start = 0.0, end = 0.0; ///< angles on the glass plane, radians
    double a1 = 0.0, s1 = 0.0, a2 = 0.0, s2 = 0.0;

    /** From view pixels: the hub, the blade tip, where the sweep starts and where it turns. */
    static WiperArc make (juce::Point<double> hub, juce::Point<double> tip, juce::Point<double> from,
                          juce::Point<double> to, std::array<double, 4> clip);

    /** The region of the view this blade owns: s1 py + a1 < px < s2 py + a2. */
    bool inRegion (juce::Point<double> pixel) const noexcept;
};

/** The glass plane: x across from the middle, y up the glass from its foot, in metres. */
struct Glass
{
    static constexpr double tilt = 0.5585053606381855;
    static constexpr double foot = 0.7;
    static constexpr double eye = 0.275722582544244;
    static constexpr double kx = 1.4323251041259426;
    static constexpr double ky = 0.35808127603148565;
    static constexpr double shift = 0.1;
    static constexpr int viewWidth = 1672, viewHeight = 418;

    /** A glass point in view pixels, y downwards. */
    static juce::Point<double> toScreen (double x, double y) noexcept;
    /** A glass point in 0..1 of the view (v upwards) for a horizontal factor k. */
    static juce::Point<double> toUnit (double x, double y, double k) noexcept;
    /** The glass point seen at a view pixel. */
    static juce::Point<double> fromScreen (double px, double py) noexcept;
    /** The glass point seen at a view position in -1..1 on both axes (v upwards). */
    static juce::Point<double> fromUnit (double u, double v) noexcept;
    /** Half the visible width of the glass at height y. */
    static double halfWidth (double y) noexcept;
    /** Glass height of the view's top edge. */
    static double topY() noexcept;
    /** The middle, left and right blades, built once. */
    static const std::array<WiperArc, 3>& arcs();
};

/** Where a wipe stands: whether a blade is moving and how far out it is (0 parked, 1 turned). */
struct WipePhase
{
    bool wiping = false;
    double phase = 0.0;
};

/** The phase of a wipe that started at start with the given stroke and rest, at time t. */
WipePhase wipePhase (double t, double start, double stroke, double rest) noexcept;

/** Whether a glass point lies in the band a blade swept between two phases (one step apart). */
bool wiped (double x, double y, WipePhase earlier, WipePhase now) noexcept;
} // namespace tamsel
