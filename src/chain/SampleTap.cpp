/*
 * Hands blocks of recent samples to a reader without a lock, and measures how sharply a signal
 * starts. push fills a ring and publish copies its newest part into the window, with the ready
 * flag deciding which side may touch that copy. The detector stands apart: prepare sets its
 * coefficients, process gathers maxima and take reads them out.
 */
#include "chain/SampleTap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace chain
{
void SampleTap::push (const float* samples, int n) noexcept
{
    if (n <= 0)
        return;
    // Only the newest capacity samples of a longer push stay; at most two copies each.
    const int skip = std::max (0, n - capacity);
    // Skipped samples still count as written, which keeps the ring position and the news count
    // right: a push of 20000 skips 3616 and stores 16384.
    written += (std::uint64_t) skip;
    const int count = n - skip;
    const auto start = (size_t) (written & (capacity - 1));
    const auto first = std::min ((size_t) count, (size_t) capacity - start);
    std::memcpy (ring.data() + start, samples + skip, first * sizeof (float));
    std::memcpy (ring.data(), samples + skip + first, ((size_t) count - first) * sizeof (float));
    written += (std::uint64_t) count;
}

void SampleTap::publish (int order, int minimumNews) noexcept
{
    const int d = std::clamp (order, 0, 14);
    const std::uint64_t size = (std::uint64_t) 1 << d;
    if (written < size)
        return;
    if (d == lastOrder && written - writtenAtWindow < (std::uint64_t) std::max (minimumNews, 1))
        return;
    // Nothing is recorded on this return, so the news behind gap keeps adding up until the reader
    // clears the flag.
    if (ready.load (std::memory_order_acquire))
        return;
    // The newest samples in time order, in two pieces when they wrap.
    const auto start = (size_t) ((written - size) & (capacity - 1));
    const auto first = std::min ((size_t) size, (size_t) capacity - start);
    std::memcpy (window.data(), ring.data() + start, first * sizeof (float));
    std::memcpy (window.data() + first, ring.data(), ((size_t) size - first) * sizeof (float));
    windowSize = (int) size;
    windowOrder = d;
    gap = (int) std::min<std::uint64_t> (written - writtenAtWindow, capacity);
    writtenAtWindow = written;
    lastOrder = d;
    // Set last: the release order makes the window and its fields visible to a reader that loads
    // true with acquire.
    ready.store (true, std::memory_order_release);
}

// Leaves ready and a waiting window alone. lastOrder -1 equals no clamped order, so the next
// window needs 2^order new samples but ignores minimumNews.
void SampleTap::rewind() noexcept
{
    written = 0;
    writtenAtWindow = 0;
    lastOrder = -1;
}

void SceneLevelDetector::prepare (double sampleRateHz) noexcept
{
    rate = sampleRateHz > 0.0 && std::isfinite (sampleRateHz) ? sampleRateHz : 48000.0;
    constexpr double pi = 3.14159265358979323846;
    pole = (float) std::exp (-2.0 * pi * 3000.0 / rate);
    fast = (float) (1.0 - std::exp (-1.0 / (0.005 * rate)));
    slow = (float) (1.0 - std::exp (-1.0 / (0.15 * rate)));
    previous = highPassed = fastEnergy = slowEnergy = 0.0f;
    peak = 0.0f;
    ratio = 1.0f;
    seen = false;
}

void SceneLevelDetector::process (const float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float v = samples[i];
        highPassed = (highPassed + v - previous) * pole;
        previous = v;
        const float e = highPassed * highPassed;
        fastEnergy += (e - fastEnergy) * fast;
        slowEnergy += (e - slowEnergy) * slow;
        // In silence the floor avoids 0 / 0, and the ratio stays at 1.
        ratio = std::max (ratio, fastEnergy / std::max (slowEnergy, 1e-12f));
        peak = std::max (peak, std::abs (v));
    }
    if (n > 0)
        seen = true;
}

// Clears the maxima only; the filter memory and both energies run on into the next reading.
SceneLevelDetector::Reading SceneLevelDetector::take() noexcept
{
    const Reading reading { peak, seen ? ratio : 1.0f };
    peak = 0.0f;
    ratio = 1.0f;
    seen = false;
    return reading;
}
} // namespace chain
