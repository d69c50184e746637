/*
 * Finds the frequency and Q for a control's text: a position with that exact text wins, otherwise
 * the text is read as a step of the sweep and placed between its neighbours.
 */
#include "capture/rig/Rig.h"

#include <algorithm>
#include <cmath>

namespace device
{
bool ToneControl::valueAt (const std::string& text, double& hz, double& q) const
{
    for (const auto& p : positions)
        if (p.value == text)
        {
            hz = p.hz;
            q = p.q;
            return hz > 0.0;
        }
    const int n = trimmedNumber (text);
    if (sweep <= 0 || n < 0 || positions.empty())
        return false;

    const double x = std::clamp ((double) n / (double) sweep, 0.0, 1.0);
    size_t lo = 0, hi = 0;
    if (x <= positions.front().norm)
        lo = hi = 0;
    else if (x >= positions.back().norm)
        lo = hi = positions.size() - 1;
    else
    {
        hi = 1;
        // Relies on norms that rise from one position to the next.
        while (hi + 1 < positions.size() && positions[hi].norm < x)
            ++hi;
        lo = hi - 1;
    }
    const auto& a = positions[lo];
    const auto& b = positions[hi];
    if (! (a.hz > 0.0) || ! (b.hz > 0.0))
        return false;
    if (lo != hi && a.norm < b.norm)
    {
        // Frequency moves geometrically (even steps in pitch), Q linearly.
        const double t = (x - a.norm) / (b.norm - a.norm);
        // With 400 Hz at norm 0 and 1600 Hz at norm 1, "5" on sweep 10 gives 400 * 4^0.5 = 800 Hz.
        hz = a.hz * std::pow (b.hz / a.hz, t);
        q = a.q + (b.q - a.q) * t;
    }
    else
    {
        hz = a.hz;
        q = a.q;
    }
    return true;
}
} // namespace device
