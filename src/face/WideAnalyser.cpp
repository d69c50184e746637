/*
 * Turns windows of samples into smoothed and held powers per FFT bin at several transform sizes,
 * then plots them as band powers on a logarithmic frequency axis. The analysis or ageing step
 * updates the bins and then rebuilds their running sums, so a band of whatever width costs a few
 * lookups. Plotting reads those sums through a cached table of points that names the resolution
 * and band for each position. Resolutions sit longest first in shared arrays at their own offsets,
 * and the choice of resolution depends on that order.
 */
#include "face/WideAnalyser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace scope
{
namespace
{
// As power these are -200 dB, +120 dB and -300 dB. Holds rest at the floor, while averages may
// fall below it and become exactly zero under the snap level.
constexpr float floorPower = 1e-20f, ceilingPower = 1e12f, snapPower = 1e-30f;

float clampPower (double p)
{
    return (float) std::clamp (p, (double) floorPower, (double) ceilingPower);
}
} // namespace

WideAnalyser::WideAnalyser()
{
    configure ({ 14, 12, 10 });
}

// Marking orders in a table drops duplicates and sorts them. The default gives 8193, 2049 and 513
// bins at bin offsets 0, 8193 and 10242; the sum offsets are 0, 8194 and 10244, because each
// running sum has one entry more than its bins.
void WideAnalyser::configure (std::initializer_list<int> orders)
{
    count = 0;
    bool wanted[15] {};
    for (int order : orders)
        wanted[std::clamp (order, 8, 14)] = true;
    if (orders.size() == 0)
        wanted[14] = true;

    int binOffset = 0, windowOffset = 0, sumOffset = 0;
    for (int order = 14; order >= 8 && count < maxResolutions; --order)
    {
        if (! wanted[order])
            continue;
        auto& r = resolutions[(size_t) count];
        r.order = order;
        r.size = 1 << order;
        r.bins = r.size / 2 + 1;
        r.binOffset = binOffset;
        r.windowOffset = windowOffset;
        r.sumOffset = sumOffset;
        plans[(size_t) count].prepare (r.size, dsp::Fft::real);
        double sum = 0.0, squares = 0.0;
        for (int i = 0; i < r.size; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / (double) (r.size - 1));
            windows[(size_t) (windowOffset + i)] = (float) w;
            sum += w;
            squares += w * w;
        }
        // The 4 makes up for the mean square of a sine (1/2) and for the mirrored half of the
        // spectrum, so the power is 1 when summed over the sine's bins, not at its peak bin.
        r.normalisation = 4.0 / ((double) r.size * squares);
        r.noiseBandwidth = (double) r.size * squares / (sum * sum);
        binOffset += r.bins;
        windowOffset += r.size;
        sumOffset += r.bins + 1;
        ++count;
    }
    reset();
}

void WideAnalyser::reset()
{
    analysing = false;
    idleTicks = 0;
    for (int k = 0; k < count; ++k)
    {
        auto& r = resolutions[(size_t) k];
        r.hasData = false;
        std::fill_n (averagePower.begin() + r.binOffset, r.bins, 0.0f);
        std::fill_n (heldPower.begin() + r.binOffset, r.bins, floorPower);
        sumUp (k);
    }
    // The default key has -1 points, which no plot asks for, so the next comparison must fail.
    key = {};
}

// The fall is in dB per tick: 0.8 gives a factor of about 0.832. A fall that is not finite leaves
// the holds standing.
float WideAnalyser::fallFactor() const noexcept
{
    return std::isfinite (fall) ? std::pow (10.0f, -fall / 10.0f) : 1.0f;
}

// Frames overlap by half. The count is the smaller of what fits in the window and what covers the
// new samples: n = 1024, l = 16384, gap = 2048 gives min (31, 3) = 3 frames, spanning 1024 + 2 *
// 512 = 2048 samples. A gap of 0 still gives one frame.
int WideAnalyser::framesFor (int n, int l, int gap) noexcept
{
    const int hop = std::max (n / 2, 1);
    return std::min ((l - n) / hop + 1, (hop + std::max (gap - n, 0) - 1) / hop + 1);
}

void WideAnalyser::analyse (int order, int gap) noexcept
{
    factor = fallFactor();
    analysing = true;
    const int l = 1 << std::clamp (order, 0, 14);
    gap = std::clamp (gap, 0, maxSize);
    for (int k = 0; k < count; ++k)
    {
        auto& r = resolutions[(size_t) k];
        const int n = r.size, hop = n / 2;
        // A transform longer than the window is passed over and keeps its earlier levels.
        if (n > l)
            continue;
        const int frames = framesFor (n, l, gap);
        std::fill_n (powerSum.begin(), hop + 1, 0.0);
        const float* window = windows.data() + r.windowOffset;
        for (int j = 0; j < frames; ++j)
        {
            // Frames step back from the newest sample; the limit in framesFor keeps the earliest
            // one inside the window.
            const float* from = input.data() + (l - hop * j - n);
            // One NaN or infinity would spread to every bin of the frame and then stay in the
            // smoothed averages.
            for (int i = 0; i < n; ++i)
                frame[(size_t) i] = std::isfinite (from[i]) ? from[i] * window[i] : 0.0f;
            plans[(size_t) k].forwardReal (frame.data(), packed.data());
            // The packed spectrum holds the two purely real bins, DC and Nyquist, in its first two
            // slots, followed by real and imaginary pairs.
            powerSum[0] += (double) packed[0] * packed[0];
            powerSum[(size_t) hop] += (double) packed[1] * packed[1];
            for (int b = 1; b < hop; ++b)
                powerSum[(size_t) b] += (double) packed[(size_t) (2 * b)] * packed[(size_t) (2 * b)]
                                        + (double) packed[(size_t) (2 * b + 1)] * packed[(size_t) (2 * b + 1)];
        }
        for (int b = 0; b <= hop; ++b)
        {
            const double p = std::clamp (r.normalisation / frames * powerSum[(size_t) b], 0.0, (double) ceilingPower);
            auto& a = averagePower[(size_t) (r.binOffset + b)];
            // The first window sets the average outright, so the display does not creep up from
            // zero; later ones move it by the smoothing share, a quarter by default.
            a = r.hasData ? a + (float) (p - a) * smoothing : (float) p;
            if (std::abs (a) < snapPower)
                a = 0.0f;
            auto& h = heldPower[(size_t) (r.binOffset + b)];
            const float least = std::max (a, floorPower);
            // The hold follows the smoothed average, not the raw power, and after an analysis
            // never lies below it.
            h = r.hasData ? clampPower (std::max (least, h * factor)) : least;
        }
        sumUp (k);
        // Set after the bin loop, because each bin there still needs to know whether this is the
        // first window.
        r.hasData = true;
    }
    analysing = false;
    idleTicks = 0;
}

void WideAnalyser::age() noexcept
{
    factor = fallFactor();
    if (idleTicks < 16)
        ++idleTicks;
    // The counter stops at 16, so fading starts on the sixteenth tick in a row without an analysis
    // and goes on until one resets it.
    const bool fading = idleTicks > 15;
    for (int k = 0; k < count; ++k)
    {
        const auto& r = resolutions[(size_t) k];
        for (int b = 0; b < r.bins; ++b)
        {
            auto& a = averagePower[(size_t) (r.binOffset + b)];
            if (fading)
            {
                a *= 0.5f;
                if (std::abs (a) < snapPower)
                    a = 0.0f;
            }
            auto& h = heldPower[(size_t) (r.binOffset + b)];
            h = clampPower ((double) h * factor);
        }
        sumUp (k);
    }
}

// Entry b is the total of the bins below b, so the difference of two entries is the power between
// them. Holds at the floor count as nothing; otherwise thousands of silent bins would add up to a
// visible level.
void WideAnalyser::sumUp (int k) noexcept
{
    const auto& r = resolutions[(size_t) k];
    double* a = averageSum.data() + r.sumOffset;
    double* h = heldSum.data() + r.sumOffset;
    a[0] = h[0] = 0.0;
    for (int b = 0; b < r.bins; ++b)
    {
        const float av = averagePower[(size_t) (r.binOffset + b)];
        const float hv = heldPower[(size_t) (r.binOffset + b)];
        a[b + 1] = a[b] + (av > 0.0f ? (double) av : 0.0);
        h[b + 1] = h[b] + (hv > floorPower ? (double) hv : 0.0);
    }
}

double WideAnalyser::lowestFrequency (int k, double sampleRate) const noexcept
{
    if (k <= 0 || k >= count || ! (sampleRate > 0.0))
        return 0.0;
    const double r = std::pow (2.0, std::max (bandWidth, 1e-4) / 2.0);
    // A band from f / r to f * r is f * (r - 1 / r) wide; this solves for the f where that equals
    // the minimum bins. At 48 kHz with the defaults, 4096 points serve from about 811 Hz and 1024
    // points from about 3246 Hz.
    return sampleRate / (double) resolutions[(size_t) k].size * std::max (minimumBins, 0.001) / (r - 1.0 / r);
}

WideAnalyser::Band WideAnalyser::bandOf (double hz, int k, double sampleRate) const noexcept
{
    Band band;
    if (k < 0 || k >= count || ! (hz > 0.0) || ! std::isfinite (hz) || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate)
        || hz > sampleRate / 2.0)
        return band;
    const auto& res = resolutions[(size_t) k];
    const double r = std::pow (2.0, std::max (bandWidth, 1e-4) / 2.0);
    const double binHz = sampleRate / (double) res.size;
    const double top = (double) res.bins - 0.5;
    // Bin b is centred on b but its stretch of the running sum starts at entry b, hence the added
    // half. With 16384 points at 48 kHz, 1000 Hz is bin 341.33 and its band runs from 336.94 to
    // 346.80. The upper limit also keeps the entry after it, which bandPower reads, inside the
    // sums.
    const double lower = std::clamp (hz / r / binHz + 0.5, 0.5, top);
    const double upper = std::clamp (r * hz / binHz + 0.5, 0.5, top);
    if (upper - lower <= 0.0)
        return band;
    band.lower = res.sumOffset + (int) lower;
    band.upper = res.sumOffset + (int) upper;
    band.lowerFraction = lower - std::floor (lower);
    band.upperFraction = upper - std::floor (upper);
    band.width = upper - lower;
    if (band.width < 1.0)
    {
        const double nearest = std::round (hz / binHz);
        // A band narrower than a bin is read as a whole bin's power, so the curve does not sink as
        // bands shrink. DC and Nyquist have no mirrored half and count half.
        band.narrowWeight = nearest >= 1.0 && nearest <= (double) res.bins - 2.0 ? 1.0 : 0.5;
    }
    return band;
}

double WideAnalyser::bandPower (const Band& band, const double* sums) const noexcept
{
    if (band.width <= 0.0)
        return 0.0;
    const auto at = [sums] (int i, double f) { return sums[i] + (sums[i + 1] - sums[i]) * f; };
    double v = at (band.upper, band.upperFraction) - at (band.lower, band.lowerFraction);
    if (band.narrowWeight > 0.0)
        v = v / band.width * band.narrowWeight;
    return std::max (v, 0.0);
}

void WideAnalyser::mapPoints (const PlotParameters& plot, double sampleRate, double tilt, double pivot, int n)
{
    MappingKey wanted { plot.area.getWidth(), n, count, 0u, sampleRate, plot.lowHz, plot.highHz, tilt, pivot, bandWidth, blendWidth,
                        minimumBins };
    for (int k = 0; k < count; ++k)
        if (resolutions[(size_t) k].hasData)
            wanted.dataMask |= 1u << k;
    // Levels, fall and smoothing are not part of the key, since they do not move points or bands.
    if (wanted == key)
        return;
    key = wanted;
    ++builds;

    const double width = plot.area.getWidth();
    const double low = std::log10 (plot.lowHz), high = std::log10 (plot.highHz);
    const auto usable = [&] (int k) { return wanted.dataMask == 0 || resolutions[(size_t) k].hasData; };
    for (int i = 0; i <= n; ++i)
    {
        auto& p = points[(size_t) i];
        const double x = (double) i / (double) n * width;
        const double f = std::pow (10.0, low + (high - low) * std::clamp (x / std::max (width, 1.0), 0.0, 1.0));
        p = {};
        p.x = (float) x;
        // The tilt is in dB per octave around the pivot: 3 dB at twice the pivot gives a gain of
        // about 2.
        if (pivot > 0.0 && std::isfinite (tilt) && f > 0.0 && std::isfinite (f))
            p.tiltGain = std::pow (10.0, std::log2 (f / pivot) * tilt / 10.0);
        // Points above Nyquist keep their empty bands and so plot as silence; the negated test
        // catches NaN as well.
        if (! (f <= sampleRate / 2.0) || count == 0)
            continue;
        // Takes the shortest usable transform whose lowest frequency has been reached. Stopping at
        // the first miss works because that frequency rises with k.
        int h = -1;
        for (int k = 0; k < count; ++k)
        {
            if (! usable (k))
                continue;
            if (h < 0)
                h = k;
            else if (f >= lowestFrequency (k, sampleRate))
                h = k;
            else
                break;
        }
        if (h < 0)
            continue;
        p.current = bandOf (f, h, sampleRate);
        if (h > 0 && blendWidth > 0.0 && resolutions[(size_t) h - 1].hasData)
        {
            double j = blendWidth;
            // The crossfade has to end before the next resolution takes over, since a point can
            // mix only two. At 48 kHz, 900 Hz lies 0.149 octave above 811 Hz, so a third of an
            // octave gives a blend of about 0.45.
            if (h + 1 < count)
                j = std::min (j, std::log2 (lowestFrequency (h + 1, sampleRate) / lowestFrequency (h, sampleRate)));
            const double k = j > 0.0 ? std::log2 (f / lowestFrequency (h, sampleRate)) / j : 1.0;
            if (k < 1.0)
            {
                p.blending = true;
                p.blend = k;
                p.previous = bandOf (f, h - 1, sampleRate);
            }
        }
    }
}

void WideAnalyser::plot (const PlotParameters& plot, double sampleRate, double tilt, double pivot, SpectrumPaths& paths)
{
    const double width = plot.area.getWidth();
    // The comparison form sends NaN to the low limit before the conversion.
    const int n = width >= 900.0 ? 900 : (width > 256.0 ? (int) width : 256);
    mapPoints (plot, sampleRate, tilt, pivot, n);
    const float x0 = plot.area.getX(), y0 = plot.area.getY(), h = plot.area.getHeight();
    const double span = plot.topDb - plot.bottomDb;
    const auto yOf = [&] (double power, double gain) {
        const double db = gain * power > 1e-20 ? 10.0 * std::log10 (gain * power) : -200.0;
        // If the span is zero and t becomes NaN, both comparisons fail and the point goes to the
        // bottom edge.
        const double t = (plot.topDb - db) / span;
        return y0 + h * (float) (t >= 0.0 ? std::min (t, 1.0) : (t < 0.0 ? 0.0 : 1.0));
    };
    for (int i = 0; i <= n; ++i)
    {
        const auto& p = points[(size_t) i];
        double held = bandPower (p.current, heldSum.data()), average = bandPower (p.current, averageSum.data());
        if (p.blending)
        {
            // The mix is made in power, before the conversion to dB.
            held = bandPower (p.previous, heldSum.data()) * (1.0 - p.blend) + held * p.blend;
            average = bandPower (p.previous, averageSum.data()) * (1.0 - p.blend) + average * p.blend;
        }
        const float x = x0 + p.x, ya = yOf (average, p.tiltGain), yh = yOf (held, p.tiltGain);
        // The fill only gets lines here; its start and its closing are left to the caller.
        paths.fill.lineTo (x, ya);
        if (i == 0)
        {
            paths.average.startNewSubPath (x, ya);
            paths.held.startNewSubPath (x, yh);
        }
        else
        {
            paths.average.lineTo (x, ya);
            paths.held.lineTo (x, yh);
        }
    }
}
} // namespace scope
