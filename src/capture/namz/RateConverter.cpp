/*
 * Resamples a stream by sliding a 64-tap windowed sinc over a buffer of recent input. setup must
 * run first: it sizes the buffer, works out the step and builds the coefficient table. push
 * appends at count, while pull reads around position and advances it by stepSize. Both discard old
 * samples through dropFront, which shifts count and position together so that position still
 * points at the same sample.
 */
#include "capture/namz/RateConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace namz
{
namespace
{
/** Modified Bessel function of the first kind, order 0, by its power series. */
double besselI0 (double x) noexcept
{
    // Each term is the last one times (x/2)^2 / n^2. For x = 8.6 that is 18.49 / n^2, so terms
    // grow up to n = 4, then shrink and end the loop well before 63.
    double sum = 1.0;
    double term = 1.0;
    const double halfSquared = (x / 2.0) * (x / 2.0);
    for (int n = 1; n <= 63; ++n)
    {
        term *= halfSquared / (static_cast<double> (n) * n);
        sum += term;
        if (term < sum * 1e-18)
            break;
    }
    return sum;
}

constexpr double kPi = 3.14159265358979323846;
constexpr double kBeta = 8.6;
} // namespace

void RateConverter::setup (double fromRateHz, double toRateHz, int capacity)
{
    if (! (fromRateHz > 0.0) || ! std::isfinite (fromRateHz) || ! (toRateHz > 0.0) || ! std::isfinite (toRateHz))
    {
        fromRateHz = 1.0;
        toRateHz = 1.0;
    }

    stepSize = fromRateHz / toRateHz;
    if (! std::isfinite (stepSize) || ! (stepSize > 0.0) || stepSize > 1000000.0 || stepSize < 0.000001)
        stepSize = 1.0;

    ready = false;
    count = 0;
    passthrough = fromRateHz == toRateHz;
    // pull needs a centre below count - 32, so with 64 samples of silence nothing comes out until
    // one sample is pushed.
    position = 32.0;

    // Capped so that room + 72 is at most 2147483647, which still fits the int lengths used in
    // push.
    const int room = std::min (std::max (capacity, 0), 2147483575);
    buffer.resize (static_cast<std::size_t> (room) + kExtra, 0.0f);
    // A converter set up again starts from silence, not from the last stream's samples.
    std::fill (buffer.begin(), buffer.begin() + kHistory, 0.0f);

    if (passthrough)
    {
        std::vector<float>().swap (table);
    }
    else
    {
        table.resize (static_cast<std::size_t> (kPhases + 1) * kTaps);
        // When the rate falls, the cutoff follows the output: 96000 to 48000 gives 0.495 of the
        // input's Nyquist frequency, which holds back what would alias.
        const double cutoff = 0.99 * std::min (toRateHz / fromRateHz, 1.0);
        const double w = cutoff * kPi;
        const double windowNorm = besselI0 (kBeta);
        double row[kTaps];
        // Row i serves the fraction i / 512. The extra row 512 lets pull blend row 511 with a
        // neighbour without a special case.
        for (int i = 0; i <= kPhases; ++i)
        {
            const double frac = static_cast<double> (i) / kPhases;
            double sum = 0.0;
            for (int j = 0; j < kTaps; ++j)
            {
                const double x = static_cast<double> (j - 31) - frac;
                const double sinc = std::abs (x) < 1e-12 ? cutoff : std::sin (w * x) * cutoff / (w * x);
                const double r = x / 32.0;
                row[j] = std::abs (r) >= 1.0 ? 0.0 : sinc * besselI0 (kBeta * std::sqrt (1.0 - r * r)) / windowNorm;
                sum += row[j];
            }
            // Every row passes DC at unity, so a constant stays constant at every phase.
            const double gain = std::abs (sum) > 0.0 ? 1.0 / sum : 1.0;
            for (int j = 0; j < kTaps; ++j)
                table[static_cast<std::size_t> (i) * kTaps + static_cast<std::size_t> (j)] = static_cast<float> (gain * row[j]);
        }
    }

    ready = true;
    count = kHistory;
}

void RateConverter::dropFront (int d) noexcept
{
    std::memmove (buffer.data(), buffer.data() + d, static_cast<std::size_t> (count - d) * sizeof (float));
    count -= d;
    position -= d;
}

void RateConverter::push (const float* samples, int n) noexcept
{
    if (n <= 0 || samples == nullptr)
        return;

    const int length = static_cast<int> (buffer.size());
    if (n > length)
    {
        // More than the whole buffer: keep the newest samples and read from the start.
        samples += n - length;
        n = length;
        count = 0;
        position = 31.0;
    }
    if (n > length - count)
    {
        // With length 172, count 164 and n = 20, d is 12: the 152 samples left and the 20 new ones
        // fill the buffer exactly. If unread samples go, position moves up to 31, the first centre
        // with enough history.
        const int d = std::min (count, count + n - length);
        dropFront (d);
        position = std::max (position, 31.0);
    }
    if (n > 0)
        std::memcpy (buffer.data() + count, samples, static_cast<std::size_t> (n) * sizeof (float));
    count += n;
}

int RateConverter::pull (float* out, int max) noexcept
{
    int written = 0;
    while (written < max)
    {
        const double base = std::floor (position);
        // The filter needs 31 samples before and 32 after the centre sample.
        if (! (base >= 31.0) || base >= static_cast<double> (count - 32))
            break;
        const int c = static_cast<int> (base);

        float y;
        if (passthrough)
        {
            y = buffer[static_cast<std::size_t> (c)];
        }
        else
        {
            // A fraction of 0.3 gives f = 153.6, so rows 153 and 154 are mixed with t = 0.6.
            const double f = (position - base) * kPhases;
            const int p = std::clamp (static_cast<int> (f), 0, kPhases - 1);
            const float t = static_cast<float> (f - p);
            const float* row0 = table.data() + static_cast<std::size_t> (p) * kTaps;
            const float* row1 = row0 + kTaps;
            const float* x = buffer.data() + (c - 31);
            y = 0.0f;
            for (int j = 0; j < kTaps; ++j)
                y += (row0[j] + (row1[j] - row0[j]) * t) * x[j];
        }
        out[written++] = y;
        position += stepSize;
    }

    // Keeps the 31 samples before the next centre. A large step can put position past the data, so
    // the drop stops at count and position stays ahead until more input arrives.
    const double consumed = std::floor (position) - 31.0;
    const int d = static_cast<int> (std::min (static_cast<double> (count), consumed));
    if (d > 0)
        dropFront (d);
    return written;
}

void RateConverter::reset() noexcept
{
    if (! ready || buffer.size() < static_cast<std::size_t> (kHistory))
        return;
    count = kHistory;
    std::fill (buffer.begin(), buffer.begin() + kHistory, 0.0f);
    position = 32.0;
}
} // namespace namz
