/*
 * Maps dial values to needle angles through the dials table and composes the cabin pictures' file
 * names.
 */
#include "amps/halvor/sky/Cockpit.h"

#include <algorithm>
#include <cmath>

namespace halvor
{
double dialAngle (int row, double value)
{
    if (row < 0 || row >= (int) dials.size())
        return 0.0;
    const Dial& d = dials[(std::size_t) row];
    // Vario value 0 maps to 270, which its zero offset brings to 0.
    double angle = (value - d.in0) * (d.out1 - d.out0) / (d.in1 - d.in0) + d.out0;
    if (row == 1)
        angle = std::clamp (angle, -28.5, 28.5);
    angle -= d.zeroOffset;
    // fmod keeps the sign: compass 450 maps to -450, then -90.
    if (row == 0 || row == 3 || row == 4)
        angle = std::fmod (angle, 360.0);
    return angle;
}

std::string lightFileName (const std::string& baseName, int light)
{
    static const char* const words[] = { "clean", "dirty", "flash" };
    const int l = std::clamp (light, 0, 2);
    if (l == 0 && baseName == "dashboard")
        return "dashboard.webp";
    return baseName + "_" + words[l] + ".webp";
}
} // namespace halvor
