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
    packed.assign ((size_t) n, 0.0f);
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

    // The log magnitude as a packed packed of zero phase; its inverse is the real cepstrum.
    packed[0] = logOf (magnitude[0]);
    packed[1] = logOf (magnitude[h]);
    for (int k = 1; k < h; ++k)
    {
        packed[2 * (size_t) k] = logOf (magnitude[k]);
        packed[2 * (size_t) k + 1] = 0.0f;
    }
    fft.inverseReal (packed.data(), cepstrum.data());

    // Folding the anti-causal half onto the causal one by mix turns the zero phase into the
    // minimum phase (mix 1) or a share of it.
    for (int i = 1; i < h; ++i)
    {
        cepstrum[(size_t) i] *= 1.0f + m;
        cepstrum[(size_t) (n - i)] *= 1.0f - m;
    }
    fft.forwardReal (cepstrum.data(), packed.data());

    // Keep the phase, put back the magnitudes themselves.
    packed[0] = magnitude[0];
    packed[1] = magnitude[h];
    for (int k = 1; k < h; ++k)
    {
        const float phase = packed[2 * (size_t) k + 1];
        packed[2 * (size_t) k] = magnitude[k] * std::cos (phase);
        packed[2 * (size_t) k + 1] = magnitude[k] * std::sin (phase);
    }
}

const std::vector<float>& MixedPhase::impulseFromMagnitude (const float* magnitude, float mix) noexcept
{
    if (! ready || magnitude == nullptr)
        return impulse;
    fromMagnitude (magnitude, mix);
    fft.inverseReal (packed.data(), impulse.data());
    return impulse;
}
} // namespace dsp
