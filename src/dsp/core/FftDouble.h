#pragma once

#include <complex>

namespace dsp
{
/** Power-of-two complex FFT in double precision, for offline work that needs more than
    single precision (the cabinet synthesis). Planned with FFTW_ESTIMATE, so results never
    depend on timing, under the planner lock the single-precision Fft uses. The transform
    itself neither allocates nor locks. One object is used by one thread at a time.
    Audio thread: safe (transform only). */
class FftDouble
{
public:
    static constexpr int minSize = 2;
    static constexpr int maxSize = 1 << 26;

    /** An empty transform; transform does nothing until prepared. */
    FftDouble() noexcept = default;
    /** Prepared for n points (size 0 when n is refused). */
    explicit FftDouble (int n);
    ~FftDouble();
    FftDouble (const FftDouble&) = delete;
    FftDouble& operator= (const FftDouble&) = delete;

    /** Plans for n points; false (and size 0) unless n is a power of two in minSize..maxSize. */
    bool prepare (int n);
    /** Frees the plans and the buffer; size becomes 0. */
    void release() noexcept;

    /** The transform length n, 0 when unprepared. */
    int size() const noexcept { return n; }

    /** In-place transform of n values, e^(-2 pi i jk / n) forward and e^(+2 pi i jk / n)
        inverse, unscaled. Does nothing unless points equals size(). */
    void transform (std::complex<double>* data, int points, bool inverse) noexcept;

private:
    int n = 0;
    std::complex<double>* buffer = nullptr;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
} // namespace dsp
