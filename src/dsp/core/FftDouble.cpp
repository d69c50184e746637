#include "dsp/core/FftDouble.h"

#include "dsp/core/FftPlanner.h"

#include <algorithm>
#include <fftw3.h>

namespace dsp
{
namespace
{
fftw_plan planOf (void* p) noexcept
{
    return static_cast<fftw_plan> (p);
}

fftw_complex* asFftw (std::complex<double>* p) noexcept
{
    return reinterpret_cast<fftw_complex*> (p);
}
} // namespace

FftDouble::FftDouble (int points)
{
    prepare (points);
}

FftDouble::~FftDouble()
{
    release();
}

bool FftDouble::prepare (int points)
{
    release();
    if (points < minSize || points > maxSize || (points & (points - 1)) != 0)
        return false;
    const std::lock_guard<std::mutex> lock (fftPlannerMutex());
    // Input and output halves of one buffer: an in-place plan of some sizes takes scratch
    // memory on every execution, an out-of-place one does not.
    buffer = reinterpret_cast<std::complex<double>*> (fftw_alloc_complex (2 * (size_t) points));
    if (buffer == nullptr)
        return false;
    forwardPlan = fftw_plan_dft_1d (points, asFftw (buffer), asFftw (buffer + points), FFTW_FORWARD, FFTW_ESTIMATE);
    inversePlan = fftw_plan_dft_1d (points, asFftw (buffer), asFftw (buffer + points), FFTW_BACKWARD, FFTW_ESTIMATE);
    if (forwardPlan == nullptr || inversePlan == nullptr)
    {
        if (forwardPlan != nullptr)
            fftw_destroy_plan (planOf (forwardPlan));
        if (inversePlan != nullptr)
            fftw_destroy_plan (planOf (inversePlan));
        fftw_free (buffer);
        buffer = nullptr;
        forwardPlan = inversePlan = nullptr;
        return false;
    }
    n = points;
    return true;
}

void FftDouble::release() noexcept
{
    if (buffer == nullptr)
        return;
    const std::lock_guard<std::mutex> lock (fftPlannerMutex());
    fftw_destroy_plan (planOf (forwardPlan));
    fftw_destroy_plan (planOf (inversePlan));
    fftw_free (buffer);
    buffer = nullptr;
    forwardPlan = inversePlan = nullptr;
    n = 0;
}

void FftDouble::transform (std::complex<double>* data, int points, bool inverse) noexcept
{
    if (points != n || n == 0 || data == nullptr)
        return;
    // The plans are made for the aligned work buffer; the caller's data passes through it.
    std::copy (data, data + n, buffer);
    fftw_execute (planOf (inverse ? inversePlan : forwardPlan));
    std::copy (buffer + n, buffer + 2 * n, data);
}
} // namespace dsp
