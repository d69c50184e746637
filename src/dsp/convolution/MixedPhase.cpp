#include "dsp/convolution/MixedPhase.h"

#include <algorithm>
#include <cmath>

namespace dsp
{
bool MixedPhase::prepare (int n)
{
    ready = false;
    size = 0;
    if (! fft.prepare (n, Fft::real))
        return false;
    size = n;
    std::fill_n (fft.buffer(), 2 * (size_t) n, 0.0f);
    cepstrum.assign ((size_t) n, 0.0f);
    spectrum.assign ((size_t) n, 0.0f);
    impulse.assign ((size_t) n, 0.0f);
    ready = true;
    return true;
}

void MixedPhase::fromMagnitude (const float* magnitude, float mix) noexcept
{
    if (! ready || magnitude == nullptr)
        return;
    const float m = std::clamp (mix, 0.0f, 1.0f);
    const int n = size, h = n / 2;
    auto logOf = [] (float v) { return std::log (std::max (v, 1e-5f)); };

    // The log magnitude as a packed spectrum of zero phase; its inverse is the real cepstrum.
    spectrum[0] = logOf (magnitude[0]);
    spectrum[1] = logOf (magnitude[h]);
    for (int k = 1; k < h; ++k)
    {
        spectrum[2 * (size_t) k] = logOf (magnitude[k]);
        spectrum[2 * (size_t) k + 1] = 0.0f;
    }
    fft.inverseReal (spectrum.data(), cepstrum.data());

    // Folding the anti-causal half onto the causal one by mix turns the zero phase into the
    // minimum phase (mix 1) or a share of it.
    for (int i = 1; i < h; ++i)
    {
        cepstrum[(size_t) i] *= 1.0f + m;
        cepstrum[(size_t) (n - i)] *= 1.0f - m;
    }
    fft.forwardReal (cepstrum.data(), spectrum.data());

    // Keep the phase, put back the magnitudes themselves.
    spectrum[0] = magnitude[0];
    spectrum[1] = magnitude[h];
    for (int k = 1; k < h; ++k)
    {
        const float phase = spectrum[2 * (size_t) k + 1];
        spectrum[2 * (size_t) k] = magnitude[k] * std::cos (phase);
        spectrum[2 * (size_t) k + 1] = magnitude[k] * std::sin (phase);
    }
}
} // namespace dsp
