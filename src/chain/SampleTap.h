#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace chain
{
/** One analysis window of a chain signal for an editor's scope: the audio thread appends
    samples to a ring and publishes the newest 2^order of them; the reader copies the window
    while `ready` is set and then clears it. The writer never touches a window that waits,
    so the hand-over needs no lock.
    Audio thread: safe (push, publish); the reader takes the window on its timer. */
class SampleTap
{
public:
    /** Samples the ring and the window hold. */
    static constexpr int capacity = 16384;

    /** Appends one sample. */
    void push (float sample) noexcept
    {
        ring[(size_t) (written & (capacity - 1))] = sample;
        ++written;
    }

    /** Appends n samples. */
    void push (const float* samples, int n) noexcept;

    /** Publishes the newest 2^order samples (order clamped to 0..14) unless fewer were ever
        written, the same order was published less than max(minimumNews, 1) samples ago, or
        the last window has not been taken. */
    void publish (int order, int minimumNews) noexcept;

    /** Forgets what was written and published, so the next publish comes at once. */
    void rewind() noexcept;

    /** Whether a published window waits for its reader. */
    std::atomic<bool> ready { false };
    /** The published samples, oldest first (read while ready). */
    std::array<float, capacity> window {};
    /** Samples in the window: 2^windowOrder. */
    int windowSize = 0;
    /** The window's order. */
    int windowOrder = 0;
    /** Samples written between the previous window and this one, at most the capacity. */
    int gap = 0;

private:
    std::array<float, capacity> ring {};
    std::uint64_t written = 0;
    std::uint64_t writtenAtWindow = 0;
    int lastOrder = -1;
};

/** The playing-light tracker of the console scenes: how hard the strings are struck, as the
    input's peak and the ratio of its short-term to its longer-term energy above 3 kHz.
    Audio thread: safe. */
class SceneLevelDetector
{
public:
    /** The peak and transient ratio since the last reading. */
    struct Reading
    {
        float peak = 0.0f;  ///< largest input magnitude
        float ratio = 1.0f; ///< largest fast over slow energy, at least 1
    };

    /** Coefficients for the rate (48000 when not positive); memories cleared, ratio 1. */
    void prepare (double sampleRateHz) noexcept;
    /** Takes n samples. */
    void process (const float* samples, int n) noexcept;
    /** The reading since the last take (ratio 1 when nothing was processed); clears it. */
    Reading take() noexcept;

private:
    double rate = 48000.0;
    float pole = 0.0f, fast = 0.0f, slow = 0.0f;
    float previous = 0.0f, highPassed = 0.0f, fastEnergy = 0.0f, slowEnergy = 0.0f;
    float peak = 0.0f, ratio = 1.0f;
    bool seen = false;
};
} // namespace chain
