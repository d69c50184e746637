/*
 * Evaluates a Kaiser-windowed sinc around each output position and divides the weighted input sum
 * by the sum of the weights. resampleKaiser first refuses or repairs its arguments, then walks the
 * outputs and gets a row of weights for each, from KernelCache when the same fractional position
 * has been stored before, otherwise by computing it. Cache and loop share one row layout: 2 * d
 * weights followed by their sum. A miss in find supplies the slot that store needs, so the two
 * calls belong together.
 */
#include "dsp/convolution/Resample.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace dsp
{
// Builds each series term from the previous one, so no factorial or power is formed. For x = 2, y
// is 1 and the terms run 1, 1, 0.25, 0.0278.
double besselI0 (double x) noexcept
{
    const double y = x * x / 4.0;
    double term = 1.0, sum = 1.0;
    for (int k = 1; k < 64; ++k)
    {
        term *= y / ((double) k * (double) k);
        sum += term;
        // A term this small is below the rounding of a double sum, so adding it changes nothing.
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

namespace
{
// Spreads a key over all 64 bits. Simple fractions such as 0.5 and 0.25 have all-zero low bits,
// and the slot is taken from the low bits, so unmixed keys would collide.
std::uint64_t splitMix64 (std::uint64_t z) noexcept
{
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// Rows of kernel weights keyed by the exact bits of the fractional position.
class KernelCache
{
public:
    KernelCache (int length, int most) : rowLength (length), capacity (most)
    {
        // The table is a power of two, so a mask can replace the modulo, and at least twice the
        // capacity, so empty slots remain to end a probe. A capacity of 3 gives 8 slots.
        size_t size = 1;
        while (size < 2 * (size_t) capacity)
            size <<= 1;
        keys.assign (size, ~std::uint64_t { 0 });
        rowOf.assign (size, -1);
        rows.reserve ((size_t) capacity * (size_t) rowLength);
    }

    // The row for a key, or null; the slot to store it in through slotOut.
    const double* find (std::uint64_t key, size_t& slotOut) const noexcept
    {
        const size_t mask = keys.size() - 1;
        // Linear probing: entries are never removed, so reaching an empty slot proves the key
        // absent. A row number of -1 marks the empty slot, not the key value.
        for (size_t i = splitMix64 (key) & mask;; i = (i + 1) & mask)
        {
            if (keys[i] == key && rowOf[i] >= 0)
                return rows.data() + (size_t) rowOf[i] * (size_t) rowLength;
            if (rowOf[i] < 0)
            {
                slotOut = i;
                return nullptr;
            }
        }
    }

    bool full() const noexcept { return stored >= capacity; }

    // Needs the slot from a miss on the same key with no other store in between, and a cache that
    // is not full; the caller checks full() first.
    void store (size_t slot, std::uint64_t key, const double* row)
    {
        keys[slot] = key;
        rowOf[slot] = stored++;
        rows.insert (rows.end(), row, row + rowLength);
    }

private:
    int rowLength, capacity;
    int stored = 0;
    std::vector<std::uint64_t> keys;
    std::vector<int> rowOf;
    std::vector<double> rows;
};
} // namespace

std::vector<float> resampleKaiser (const float* samples, int count, double sourceRate, double targetRate, const ResampleOptions& options)
{
    // The negated comparisons also refuse NaN, which a plain <= 0.0 would let through.
    if (samples == nullptr || count <= 0 || ! (sourceRate > 0.0) || ! std::isfinite (sourceRate) || ! (targetRate > 0.0)
        || ! std::isfinite (targetRate))
        return {};
    const double q = targetRate / sourceRate;
    // Two finite rates can still give a ratio of zero or infinity. The bound on count * q also
    // keeps llround within range.
    if (! (q > 0.0) || ! std::isfinite (q) || (double) count * q >= 2147483647.0)
        return {};
    const long long outCount = std::max (1LL, std::llround ((double) count * q));
    if (outCount > 16777216)
        return {};
    if (options.taps > 4096 || options.beta > 53.0)
        return {};
    const int d = std::max (1, options.taps);
    const double beta = (options.beta < 0.0 || std::isnan (options.beta)) ? 8.0 : options.beta;
    const double cutoff = (! std::isfinite (options.cutoff) || options.cutoff <= 0.0 || options.cutoff > 1.0) ? 0.95 : options.cutoff;
    const double i0Beta = besselI0 (beta);
    // Keeps the furthest input index within int range. With a tiny q even a single output sits
    // near 0.5 / q, which can be huge.
    if (((double) outCount - 0.5) / q - 0.5 + d + 2 >= 2147483647.0)
        return {};

    // Cutoff in cycles per input sample; when the rate drops it follows the target's Nyquist
    // frequency. From 96000 to 48000 with cutoff 0.95 it is 0.2375, or 22800 Hz.
    const double fc = std::min (q, 1.0) * 0.5 * cutoff;
    const int rowLength = 2 * d + 1;
    // Bounds the cache to about a million doubles: 32 taps give rows of 65 values and at most
    // 16131 rows.
    const int capacity = (int) std::max (1LL, std::min (outCount, (long long) (1048576 / rowLength)));
    KernelCache cache (rowLength, capacity);
    bool caching = true, anyHit = false;
    int misses = 0;
    std::vector<double> row ((size_t) rowLength);

    auto computeRow = [&] (double h, long long n) {
        double sum = 0.0;
        for (int t = 0; t < 2 * d; ++t)
        {
            const long long j = n - d + 1 + t;
            const double u = h - (double) j;
            // At u = 0 the quotient is 0 / 0, so its limit 2 * fc is used.
            const double sinc = std::fabs (u) < 1e-12 ? 2.0 * fc : std::sin (2.0 * M_PI * fc * u) / (M_PI * u);
            const double tt = u / d;
            const double window = (tt > -1.0 && tt < 1.0) ? besselI0 (beta * std::sqrt (1.0 - tt * tt)) / i0Beta : 0.0;
            row[(size_t) t] = window * sinc;
            sum += row[(size_t) t];
        }
        row[(size_t) (2 * d)] = sum;
    };

    std::vector<float> out ((size_t) outCount);
    for (long long i = 0; i < outCount; ++i)
    {
        // Aligns sample centres rather than first samples. Doubling the rate puts output 0 at
        // -0.25 and output 1 at 0.25, after which the fractions 0.75 and 0.25 alternate and two
        // rows serve the block.
        const double h = ((double) i + 0.5) / q - 0.5;
        const long long n = (long long) std::floor (h);
        const double frac = h - (double) n;
        const double* weights = nullptr;
        if (n >= 0 && caching)
        {
            const auto key = std::bit_cast<std::uint64_t> (frac);
            size_t slot = 0;
            weights = cache.find (key, slot);
            if (weights != nullptr)
                anyHit = true;
            else
            {
                computeRow (h, n);
                weights = row.data();
                if (! cache.full())
                    cache.store (slot, key, row.data());
                // A ratio whose positions never repeat gains nothing from the cache.
                if (! anyHit && ++misses >= 4096)
                    caching = false;
            }
        }
        else
        {
            computeRow (h, n);
            weights = row.data();
        }
        double s = 0.0;
        for (int t = 0; t < 2 * d; ++t)
        {
            const long long j = n - d + 1 + t;
            // Input outside the block counts as zero while its weight stays in the divisor, so the
            // edges fade instead of being boosted.
            if (j >= 0 && j < count)
                s += weights[t] * samples[j];
        }
        const double l = weights[2 * d];
        out[(size_t) i] = l == 0.0 ? 0.0f : (float) (s / l);
    }
    return out;
}
} // namespace dsp
