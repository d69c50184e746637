#pragma once

#include "dsp/core/Filters.h"
#include "dsp/core/LanePair.h"

namespace dsp::lanes
{
// Rounds each lane to float, as storing into a float does.
inline Pair toFloat (Pair a) noexcept
{
    return { _mm_cvtps_pd (_mm_cvtpd_ps (a.v)) };
}

/** Two channels of an Svf side by side, one lane each, every lane the operations of
    Svf::processSample: the states are taken from the filter when made and put back by store. */
struct SvfLanes
{
    Pair a1, a2, a3, m0, m1, m2, s, t;
    int first, second; ///< the filter's channels in the two lanes

    SvfLanes (const Svf& f, int firstChannel, int secondChannel) noexcept
        : a1 (both (f.a1)), a2 (both (f.a2)), a3 (both (f.a3)), m0 (both (f.m0)), m1 (both (f.m1)), m2 (both (f.m2)),
          s (pair (f.ic1[(size_t) firstChannel], f.ic1[(size_t) secondChannel])),
          t (pair (f.ic2[(size_t) firstChannel], f.ic2[(size_t) secondChannel])), first (firstChannel),
          second (secondChannel)
    {
    }

    /** One sample of both channels; x holds float values. */
    Pair operator() (Pair x) noexcept
    {
        Pair band, low;
        advance (x, band, low);
        return toFloat (m0 * x + m1 * band + m2 * low);
    }

    /** The same sample for a high-pass design (m0 = 1, m2 = -1): 1 x is x and a + (-1) b is
        a - b to the bit, so the two products are left out. */
    Pair highPass (Pair x) noexcept
    {
        Pair band, low;
        advance (x, band, low);
        return toFloat (x + m1 * band - low);
    }

    /** The band and low outputs of input x, the states moved on. */
    void advance (Pair x, Pair& band, Pair& low) noexcept
    {
        const Pair v = x - t;
        band = a1 * s + a2 * v;
        low = t + a2 * s + a3 * v;
        s = toFloat (both (2.0) * band - s);
        t = toFloat (both (2.0) * low - t);
    }

    /** Puts the states back: both lanes, or only the first. */
    void store (Svf& f, bool both = true) const noexcept
    {
        f.ic1[(size_t) first] = (float) lane0 (s);
        f.ic2[(size_t) first] = (float) lane0 (t);
        if (both)
        {
            f.ic1[(size_t) second] = (float) lane1 (s);
            f.ic2[(size_t) second] = (float) lane1 (t);
        }
    }
};
} // namespace dsp::lanes
