/*
 * Designs a Butterworth high-pass or low-pass as a chain of sections and runs float samples
 * through it. design fills the coefficients and the count; process then takes the block through
 * one section after another, each reading the previous one's output. The states live apart from
 * the coefficients, per channel and section, so a redesign carries the running signal on.
 */
#include "capture/rigplayer/ButterworthCascade.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mirelka::rigplayer
{
void ButterworthCascade::design (bool highPass, double hz, int order, double fs) noexcept
{
    // Zeroed before the checks, so a rejected design makes process leave the samples unchanged.
    // The negated comparisons also reject NaN.
    count = 0;
    if (order < 1 || order > 8 || ! (hz > 0.0) || ! (fs > 0.0) || (! highPass && hz >= 0.45 * fs))
        return;
    if (highPass)
        hz = std::min (hz, 0.45 * fs);
    const double pi = 3.14159265358979323846;
    const double k = std::tan (pi * hz / fs);
    const double k2 = k * k;
    for (int j = 1; j <= order / 2; ++j)
    {
        // Each pole pair has its own damping: order 4 gives g of about 0.765 k and 1.848 k, while
        // order 3 gives k and leaves one real pole for the first-order section below.
        const double g = 2.0 * k * std::sin ((2.0 * j - 1.0) * pi / (2.0 * order));
        const double h = 1.0 / (1.0 + g + k2);
        auto& s = sections[count++];
        if (highPass)
        {
            s.b0 = h;
            s.b1 = -2.0 * h;
            s.b2 = h;
        }
        else
        {
            s.b0 = h * k2;
            s.b1 = 2.0 * h * k2;
            s.b2 = h * k2;
        }
        s.a1 = 2.0 * (k2 - 1.0) * h;
        s.a2 = (1.0 - g + k2) * h;
    }
    if (order % 2 == 1)
    {
        const double e = 1.0 / (k + 1.0);
        auto& s = sections[count++];
        s.b0 = highPass ? e : e * k;
        s.b1 = highPass ? -e : e * k;
        s.b2 = 0.0;
        s.a1 = (k - 1.0) * e;
        s.a2 = 0.0;
    }
}

void ButterworthCascade::clearStates() noexcept
{
    std::memset (s1, 0, sizeof s1);
    std::memset (s2, 0, sizeof s2);
}

void ButterworthCascade::clearChannel (int channel) noexcept
{
    if (channel != 0 && channel != 1)
        return;
    std::fill_n (s1[channel], maxSections, 0.0);
    std::fill_n (s2[channel], maxSections, 0.0);
}

void ButterworthCascade::process (int channel, float* samples, int n) noexcept
{
    if (channel != 0 && channel != 1)
        return;
    for (int j = 0; j < count; ++j)
    {
        const auto& c = sections[j];
        // Transposed direct form II: the two states are stored back after the loop so that the
        // next block continues without a jump.
        double a = s1[channel][j], b = s2[channel][j];
        for (int i = 0; i < n; ++i)
        {
            const double x = samples[i];
            const double y = c.b0 * x + a;
            a = c.b1 * x - c.a1 * y + b;
            b = c.b2 * x - c.a2 * y;
            samples[i] = (float) y;
        }
        s1[channel][j] = a;
        s2[channel][j] = b;
    }
}
} // namespace mirelka::rigplayer
