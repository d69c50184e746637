#pragma once

#include "dsp/core/Fft.h"

#include <vector>

namespace dsp
{
/** Turns a magnitude response into a spectrum of minimum, zero or mixed phase by folding its
    real cepstrum. Used to make tone filters from dB curves; it allocates only in prepare.
    One object is used by one thread at a time. */
class MixedPhase
{
public:
    /** Sizes the transform and the three buffers (zeros) for n points, a power of two of at
        least 2; false (and not ready) otherwise. */
    bool prepare (int n);

    /** Fills spectrum with the given magnitudes (n/2 + 1 linear values, bins 0 .. n/2) and a
        phase chosen by mix, clamped to 0..1: 1 gives the minimum phase of the magnitude, 0
        zero phase, values between a mixed phase. Magnitudes are floored at 1e-5 for the
        logarithm only. Does nothing unless ready. */
    void fromMagnitude (const float* magnitude, float mix) noexcept;

    /** fromMagnitude, then the inverse transform of that spectrum: the n samples of its time
        response. Does nothing unless ready (the last response is returned as it stands). */
    const std::vector<float>& impulseFromMagnitude (const float* magnitude, float mix) noexcept;

    /** The packed spectrum (Fft's packed layout, n values) that fromMagnitude built last. */
    const std::vector<float>& spectrum() const noexcept { return packed; }

private:
    Fft fft;                     ///< the transform of length size
    int size = 0;                ///< transform length N
    bool ready = false;          ///< the buffers below are sized
    std::vector<float> cepstrum; ///< N values: the real cepstrum, then its folded form
    std::vector<float> packed;   ///< N values: the packed spectrum built by fromMagnitude
    std::vector<float> impulse;  ///< N values: the inverse transform of packed
};
} // namespace dsp
