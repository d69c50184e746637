#include "dsp/convolution/DirectHead.h"

#include <immintrin.h>

#include <cmath>

namespace dsp::directhead
{
namespace
{
constexpr int taps = 128;

// Vectors of eight outputs side by side: each tap's weight once, every vector's running
// sum in a register of its own.
template <int vectors>
inline void block (const float* x, const float* h, float* y) noexcept
{
    __m256 sum[vectors];
    for (int v = 0; v < vectors; ++v)
        sum[v] = _mm256_setzero_ps();
    for (int t = 0; t < taps; ++t)
    {
        const __m256 w = _mm256_broadcast_ss (h + t);
        for (int v = 0; v < vectors; ++v)
            sum[v] = _mm256_fmadd_ps (_mm256_loadu_ps (x + t + 8 * v), w, sum[v]);
    }
    for (int v = 0; v < vectors; ++v)
        _mm256_storeu_ps (y + 8 * v, sum[v]);
}
} // namespace

void runAvx2 (const float* x, const float* h, float* y, int length) noexcept
{
    int i = 0;
    for (; i + 32 <= length; i += 32)
        block<4> (x + i, h, y + i);
    for (; i + 8 <= length; i += 8)
        block<1> (x + i, h, y + i);
    // The last few the same way, one at a time: a fused step rounds as a vector lane does.
    for (; i < length; ++i)
    {
        float s = 0.0f;
        for (int t = 0; t < taps; ++t)
            s = std::fma (x[i + t], h[t], s);
        y[i] = s;
    }
}
} // namespace dsp::directhead
