#pragma once

namespace dsp::directhead
{
/** The convolver's direct taps: y[i] = sum over t of x[i + t] h[t] for t = 0 .. 127, i below
    length, every output summed in t order with fused multiply-adds (eight outputs to a
    vector), so an output's value never depends on which others share its call. x holds
    length + 127 samples. Only where available() says the processor has AVX2 and FMA. */
void runAvx2 (const float* x, const float* h, float* y, int length) noexcept;

/** Whether runAvx2 may run here (checked once). */
bool available() noexcept;
} // namespace dsp::directhead
