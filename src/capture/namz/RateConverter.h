#pragma once

#include <cstdint>
#include <vector>

namespace namz
{
/** Windowed-sinc polyphase sample-rate converter (64 taps, 512 phases, linear interpolation
    between neighbouring phases) over a fixed input buffer filled by push and emptied by
    pull. It delays its input by 32 samples at the rate it reads.
    setup allocates; push, pull and reset never do.
    Audio thread: safe (push, pull, reset). One thread at a time. */
class RateConverter
{
public:
    /** Filter length in taps. */
    static constexpr int kTaps = 64;
    /** Phases of the coefficient table; the table holds one row more for interpolation. */
    static constexpr int kPhases = 512;
    /** Samples of history before the first pushed sample after setup or reset. */
    static constexpr int kHistory = 64;
    /** Buffer room beyond the capacity given to setup. */
    static constexpr int kExtra = 72;

    /** Sets the converter up for fromRateHz -> toRateHz with room for capacity input
        samples beyond the filter's history; builds the coefficient table. Invalid rates are
        taken as 1 Hz each (passthrough), an absurd ratio as a step of 1. */
    void setup (double fromRateHz, double toRateHz, int capacity);

    /** Appends n input samples; the oldest are dropped when the buffer is full. */
    void push (const float* samples, int n) noexcept;

    /** Writes up to max output samples and returns how many it wrote. */
    int pull (float* out, int max) noexcept;

    /** Restarts the stream with 64 samples of silence. */
    void reset() noexcept;

    /** Input samples advanced per output sample (fromRate / toRate). */
    double step() const noexcept { return stepSize; }
    /** Both rates are equal: samples are passed on delayed but unfiltered. */
    bool isPassthrough() const noexcept { return passthrough; }
    /** Whether setup has run. */
    bool isReady() const noexcept { return ready; }
    /** The coefficient table, 513 rows of 64 taps, row-major; empty in passthrough. */
    const std::vector<float>& coefficients() const noexcept { return table; }
    /** Length of the input buffer (capacity + 72). */
    int bufferLength() const noexcept { return static_cast<int> (buffer.size()); }
    /** Valid input samples held, history included. */
    int bufferedSamples() const noexcept { return count; }

private:
    void dropFront (int d) noexcept;

    double stepSize = 1.0;
    double position = 32.0;
    std::vector<float> buffer;
    int count = 0;
    bool ready = false;
    std::vector<float> table;
    bool passthrough = false;
};
} // namespace namz
