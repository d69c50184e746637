#pragma once

namespace dsp
{
/** Power-of-two FFT of single-precision data. All planning happens in prepare (under one
    process-wide planner lock); the transforms themselves never allocate or lock and may run
    on the audio thread. One object is used by one thread at a time.

    Two real-data layouts:
    - packed (forwardReal / inverseReal), n floats: [0] = Re X0, [1] = Re X(n/2), then
      Re Xk, Im Xk at [2k], [2k + 1] for k = 1 .. n/2 - 1;
    - spectrum (forward / inverse), spectrumFloats() floats in an internal order that only
      multiplyAccumulate needs to understand; the fast path of the convolution engine.
    Audio thread: safe (everything but prepare, construction and destruction). */
class Fft
{
public:
    static constexpr int minSize = 2;
    static constexpr int maxSize = 1 << 26;

    /** Which transforms prepare plans. */
    enum Kinds : int
    {
        real = 1,    ///< forwardReal, inverseReal, forward, inverse
        complex = 2, ///< transform
        all = 3
    };

    /** An empty transform of size 0; every call does nothing until prepared. */
    Fft() noexcept = default;
    /** Prepared for n points (size 0 when n is refused). */
    explicit Fft (int n, int kinds = all);
    ~Fft();
    Fft (Fft&& other) noexcept;
    Fft& operator= (Fft&& other) noexcept;
    Fft (const Fft&) = delete;
    Fft& operator= (const Fft&) = delete;

    /** Plans for n points; false (and size 0) unless n is a power of two in minSize..maxSize. */
    bool prepare (int n, int kinds = all);
    /** Frees the plans and buffers; size becomes 0. */
    void release() noexcept;

    /** The transform length n, 0 when unprepared. */
    int size() const noexcept { return n; }
    /** The work buffer of n complex values as interleaved (re, im) floats. */
    float* buffer() noexcept { return complexBuffer; }

    /** In-place complex FFT of n (re, im) pairs, e^(-2 pi i jk / n) forward and
        e^(+2 pi i jk / n) inverse, unscaled. Does nothing unless n equals size(). */
    void transform (float* data, int points, bool inverse) noexcept;

    /** Unscaled forward transform of n real samples into the packed layout. */
    void forwardReal (const float* input, float* packed) noexcept;
    /** Inverse of forwardReal, scaled by 1/n: forwardReal then inverseReal returns the input. */
    void inverseReal (const float* packed, float* output) noexcept;

    /** Floats in one spectrum of forward / inverse: n + 2. */
    int spectrumFloats() const noexcept { return n > 0 ? n + 2 : 0; }
    /** Unscaled forward transform of n real samples into a spectrum. */
    void forward (const float* input, float* spectrum) noexcept;
    /** Unscaled inverse of forward (the result is n times the original); the spectrum is kept. */
    void inverse (const float* spectrum, float* output) noexcept;
    /** accumulator += a * b, bin by bin, over spectra of the given float count. */
    static void multiplyAccumulate (const float* a, const float* b, float* accumulator, int floats) noexcept;
    /** accumulator += a[0] * b[0] + ... + a[count - 1] * b[count - 1], bin by bin: the same
        values as count calls of the one-pair form in that order, reading the accumulator once. */
    static void multiplyAccumulate (const float* const* a, const float* const* b, int count, float* accumulator, int floats) noexcept;
    /** inverse that may overwrite the spectrum (no copy of it is made when both are aligned). */
    void inverseOverwriting (float* spectrum, float* output) noexcept;

private:
    // release() for a caller that already holds the planner lock.
    void releaseLocked() noexcept;

    int n = 0;
    float* realBuffer = nullptr;    // n reals
    float* complexBuffer = nullptr; // n complex values (also holds n/2 + 1 half-spectrum bins)
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
    void* complexForwardPlan = nullptr;
    void* complexInversePlan = nullptr;
};
} // namespace dsp
