#include "dsp/core/Fft.h"

#include "dsp/core/FftPlanner.h"

#include <fftw3.h>

#if defined(__SSE3__)
#include <pmmintrin.h>
#endif

#include <cstring>
#include <mutex>
#include <utility>

namespace dsp
{
// FFTW's planners keep global state: every plan is made and destroyed under this lock. A
// plug-in module holds its own copy of this lock while the process shares one FFTW, so FFTW's
// own planner lock is switched on as well: it serialises the copies of every module.
std::mutex& fftPlannerMutex()
{
    static std::mutex m;
    static const bool plannersLocked = [] {
        fftwf_make_planner_thread_safe();
        fftw_make_planner_thread_safe();
        return true;
    }();
    (void) plannersLocked;
    return m;
}

namespace
{
// Plans by estimate: measuring costs hundreds of milliseconds per size on first use, which a
// host's prepare call cannot afford, for little gain on power-of-two sizes. Buffered solvers
// are ruled out: an in-place complex plan would otherwise take a scratch block from the heap
// on every execution.
unsigned planFlags (int)
{
    return FFTW_ESTIMATE | FFTW_NO_BUFFERING;
}

inline bool simdAligned (const float* p) noexcept
{
    return fftwf_alignment_of (const_cast<float*> (p)) == 0;
}

inline fftwf_complex* asComplex (float* p) noexcept
{
    return reinterpret_cast<fftwf_complex*> (p);
}

inline fftwf_plan planOf (void* p) noexcept
{
    return static_cast<fftwf_plan> (p);
}
} // namespace

Fft::Fft (int points, int kinds)
{
    prepare (points, kinds);
}

Fft::~Fft()
{
    release();
}

Fft::Fft (Fft&& other) noexcept
{
    *this = std::move (other);
}

Fft& Fft::operator= (Fft&& other) noexcept
{
    if (this != &other)
    {
        release();
        n = std::exchange (other.n, 0);
        realBuffer = std::exchange (other.realBuffer, nullptr);
        complexBuffer = std::exchange (other.complexBuffer, nullptr);
        forwardPlan = std::exchange (other.forwardPlan, nullptr);
        inversePlan = std::exchange (other.inversePlan, nullptr);
        complexForwardPlan = std::exchange (other.complexForwardPlan, nullptr);
        complexInversePlan = std::exchange (other.complexInversePlan, nullptr);
    }
    return *this;
}

bool Fft::prepare (int points, int kinds)
{
    release();
    if (points < minSize || points > maxSize || (points & (points - 1)) != 0)
        return false;

    const std::lock_guard<std::mutex> lock (fftPlannerMutex());
    realBuffer = fftwf_alloc_real ((size_t) points);
    complexBuffer = reinterpret_cast<float*> (fftwf_alloc_complex ((size_t) points));
    if (realBuffer == nullptr || complexBuffer == nullptr)
    {
        releaseLocked();
        return false;
    }
    const unsigned flags = planFlags (points);
    bool ok = true;
    if ((kinds & real) != 0)
    {
        forwardPlan = fftwf_plan_dft_r2c_1d (points, realBuffer, asComplex (complexBuffer), flags);
        inversePlan = fftwf_plan_dft_c2r_1d (points, asComplex (complexBuffer), realBuffer, flags);
        ok = forwardPlan != nullptr && inversePlan != nullptr;
    }
    if (ok && (kinds & complex) != 0)
    {
        complexForwardPlan = fftwf_plan_dft_1d (points, asComplex (complexBuffer), asComplex (complexBuffer), FFTW_FORWARD, flags);
        complexInversePlan = fftwf_plan_dft_1d (points, asComplex (complexBuffer), asComplex (complexBuffer), FFTW_BACKWARD, flags);
        ok = complexForwardPlan != nullptr && complexInversePlan != nullptr;
    }
    // Callers expect a clean work area.
    std::memset (realBuffer, 0, sizeof (float) * (size_t) points);
    std::memset (complexBuffer, 0, 2 * sizeof (float) * (size_t) points);
    n = points;
    if (! ok)
        releaseLocked(); // release() would take the planner lock a second time
    return ok;
}

void Fft::release() noexcept
{
    if (realBuffer == nullptr && complexBuffer == nullptr)
        return;
    const std::lock_guard<std::mutex> lock (fftPlannerMutex());
    releaseLocked();
}

void Fft::releaseLocked() noexcept
{
    for (void** p : { &forwardPlan, &inversePlan, &complexForwardPlan, &complexInversePlan })
        if (*p != nullptr)
            fftwf_destroy_plan (planOf (std::exchange (*p, nullptr)));
    fftwf_free (realBuffer);
    fftwf_free (complexBuffer);
    realBuffer = complexBuffer = nullptr;
    n = 0;
}

void Fft::transform (float* data, int points, bool inverse) noexcept
{
    if (points <= 0 || points != n || data == nullptr)
        return;
    auto plan = planOf (inverse ? complexInversePlan : complexForwardPlan);
    if (plan == nullptr)
        return;
    if (simdAligned (data))
    {
        fftwf_execute_dft (plan, asComplex (data), asComplex (data));
        return;
    }
    if (data != complexBuffer)
        std::memcpy (complexBuffer, data, 2 * sizeof (float) * (size_t) n);
    fftwf_execute_dft (plan, asComplex (complexBuffer), asComplex (complexBuffer));
    if (data != complexBuffer)
        std::memcpy (data, complexBuffer, 2 * sizeof (float) * (size_t) n);
}

void Fft::forwardReal (const float* input, float* packed) noexcept
{
    if (n <= 0 || forwardPlan == nullptr)
        return;
    std::memcpy (realBuffer, input, sizeof (float) * (size_t) n);
    fftwf_execute_dft_r2c (planOf (forwardPlan), realBuffer, asComplex (complexBuffer));
    // Half spectrum (n/2 + 1 bins) to packed: the Nyquist real part takes the slot of Im X0.
    packed[0] = complexBuffer[0];
    packed[1] = complexBuffer[n];
    if (n > 2)
        std::memcpy (packed + 2, complexBuffer + 2, sizeof (float) * (size_t) (n - 2));
}

void Fft::inverseReal (const float* packed, float* output) noexcept
{
    if (n <= 0 || inversePlan == nullptr)
        return;
    complexBuffer[0] = packed[0];
    complexBuffer[1] = 0.0f;
    if (n > 2)
        std::memcpy (complexBuffer + 2, packed + 2, sizeof (float) * (size_t) (n - 2));
    complexBuffer[n] = packed[1];
    complexBuffer[n + 1] = 0.0f;
    fftwf_execute_dft_c2r (planOf (inversePlan), asComplex (complexBuffer), realBuffer);
    const float scale = 1.0f / static_cast<float> (n);
    for (int i = 0; i < n; ++i)
        output[i] = realBuffer[i] * scale;
}

void Fft::forward (const float* input, float* spectrum) noexcept
{
    if (n <= 0 || forwardPlan == nullptr)
        return;
    if (simdAligned (input) && simdAligned (spectrum))
    {
        fftwf_execute_dft_r2c (planOf (forwardPlan), const_cast<float*> (input), asComplex (spectrum));
        return;
    }
    std::memcpy (realBuffer, input, sizeof (float) * (size_t) n);
    fftwf_execute_dft_r2c (planOf (forwardPlan), realBuffer, asComplex (complexBuffer));
    std::memcpy (spectrum, complexBuffer, sizeof (float) * (size_t) (n + 2));
}

void Fft::inverse (const float* spectrum, float* output) noexcept
{
    if (n <= 0 || inversePlan == nullptr)
        return;
    // The complex-to-real transform overwrites its input: work on a copy.
    std::memcpy (complexBuffer, spectrum, sizeof (float) * (size_t) (n + 2));
    if (simdAligned (output))
    {
        fftwf_execute_dft_c2r (planOf (inversePlan), asComplex (complexBuffer), output);
        return;
    }
    fftwf_execute_dft_c2r (planOf (inversePlan), asComplex (complexBuffer), realBuffer);
    std::memcpy (output, realBuffer, sizeof (float) * (size_t) n);
}

void Fft::inverseOverwriting (float* spectrum, float* output) noexcept
{
    if (n <= 0 || inversePlan == nullptr)
        return;
    if (simdAligned (spectrum) && simdAligned (output))
    {
        fftwf_execute_dft_c2r (planOf (inversePlan), asComplex (spectrum), output);
        return;
    }
    inverse (spectrum, output);
}

void Fft::multiplyAccumulate (const float* a, const float* b, float* accumulator, int floats) noexcept
{
    multiplyAccumulate (&a, &b, 1, accumulator, floats);
}

void Fft::multiplyAccumulate (const float* const* a, const float* const* b, int count, float* accumulator, int floats) noexcept
{
    // Interleaved complex bins (re, im), the half spectrum in natural order. Each bin keeps its
    // running sum in a register across the pairs, added in pair order.
    int i = 0;
#if defined(__SSE3__)
    // Two bins to a vector: (ar br - ai bi, ai br + ar bi) from one product with the real parts
    // of b, one with its imaginary parts against a swapped, and one add-subtract.
    const auto product = [] (const float* x, const float* y) noexcept {
        const __m128 va = _mm_loadu_ps (x), vb = _mm_loadu_ps (y);
        const __m128 direct = _mm_mul_ps (va, _mm_moveldup_ps (vb));
        const __m128 crossed = _mm_mul_ps (_mm_shuffle_ps (va, va, _MM_SHUFFLE (2, 3, 0, 1)), _mm_movehdup_ps (vb));
        return _mm_addsub_ps (direct, crossed);
    };
    for (; i + 8 <= floats; i += 8)
    {
        __m128 s0 = _mm_loadu_ps (accumulator + i), s1 = _mm_loadu_ps (accumulator + i + 4);
        for (int j = 0; j < count; ++j)
        {
            s0 = _mm_add_ps (s0, product (a[j] + i, b[j] + i));
            s1 = _mm_add_ps (s1, product (a[j] + i + 4, b[j] + i + 4));
        }
        _mm_storeu_ps (accumulator + i, s0);
        _mm_storeu_ps (accumulator + i + 4, s1);
    }
    for (; i + 4 <= floats; i += 4)
    {
        __m128 s = _mm_loadu_ps (accumulator + i);
        for (int j = 0; j < count; ++j)
            s = _mm_add_ps (s, product (a[j] + i, b[j] + i));
        _mm_storeu_ps (accumulator + i, s);
    }
#endif
    for (; i + 1 < floats; i += 2)
    {
        float re = accumulator[i], im = accumulator[i + 1];
        for (int j = 0; j < count; ++j)
        {
            const float ar = a[j][i], ai = a[j][i + 1], br = b[j][i], bi = b[j][i + 1];
            re += ar * br - ai * bi;
            im += ar * bi + ai * br;
        }
        accumulator[i] = re;
        accumulator[i + 1] = im;
    }
}
} // namespace dsp
