// Cost of the DSP building blocks per call or per block. Run on demand:
//   build/release/bench/dsp_bench --benchmark_filter=Svf

#include "dsp/core/AlignedBuffer.h"
#include "dsp/core/BlockPrimitives.h"
#include "dsp/core/DspMath.h"
#include "dsp/core/Fft.h"
#include "dsp/core/Filters.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// The generator is seeded with a constant, so each call with the same n returns the same samples
// and runs stay comparable.
std::vector<float> noise (int n)
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = d (rng);
    return v;
}

// Times f over 1024 evenly spaced arguments from lo up to, but not including, hi: for -10 to 10
// the step is 20/1024, about 0.0195, and the last argument about 9.98. An item is one call of f.
void mathRoutine (benchmark::State& state, double (*f) (double), double lo, double hi)
{
    std::vector<double> args (1024);
    for (size_t i = 0; i < args.size(); ++i)
        args[i] = lo + (hi - lo) * (double) i / (double) args.size();
    for (auto _ : state)
        for (double x : args)
            benchmark::DoNotOptimize (f (x));
    state.SetItemsProcessed (state.iterations() * (long) args.size());
}
BENCHMARK_CAPTURE (mathRoutine, dsp_sin, dsp::sin, -10.0, 10.0);
BENCHMARK_CAPTURE (mathRoutine, libm_sin, ::sin, -10.0, 10.0);
// The range stops short of the poles at ±pi/2, about ±1.571.
BENCHMARK_CAPTURE (mathRoutine, dsp_tan, dsp::tan, -1.5, 1.5);
// The spacing is linear, about 0.977, so only the first two arguments (0.001 and about 0.978) lie
// below 1.
BENCHMARK_CAPTURE (mathRoutine, dsp_log2, dsp::log2, 1e-3, 1e3);
BENCHMARK_CAPTURE (mathRoutine, dsp_exp10, dsp::exp10, -5.0, 5.0);
BENCHMARK_CAPTURE (mathRoutine, libm_exp10, ::exp10, -5.0, 5.0);

// One block of 512 samples per channel through a bell section.
void svfBlock (benchmark::State& state)
{
    const int channels = (int) state.range (0);
    dsp::Svf s;
    s.prepare (48000, channels);
    s.design (dsp::Svf::Type::Bell, 1000, 1, 6);
    auto x = noise (512 * channels);
    for (auto _ : state)
    {
        // The block is filtered in place, channel c starting at c * 512, so each iteration takes
        // the previous one's output as input. The factor 0.5 keeps a boost of up to two from
        // building up across iterations.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 512; ++i)
                x[(size_t) (c * 512 + i)] = s.processSample (c, x[(size_t) (c * 512 + i)]) * 0.5f;
        s.flushTiny();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * 512 * channels);
}
BENCHMARK (svfBlock)->Arg (1)->Arg (2);

// Splits one mono block into two bands, each through two sections in series, so an item (one input
// sample) covers four processSample calls. The input is left unchanged between iterations.
void crossoverBlock (benchmark::State& state)
{
    dsp::LinkwitzRiley4 x;
    for (auto* s : { &x.low1, &x.low2, &x.high1, &x.high2 })
        s->prepare (48000, 1);
    x.setCutoff (800.0f);
    auto in = noise (512);
    std::vector<float> low (512), high (512);
    for (auto _ : state)
    {
        for (int i = 0; i < 512; ++i)
        {
            low[(size_t) i] = x.low2.processSample (0, x.low1.processSample (0, in[(size_t) i]));
            high[(size_t) i] = x.high2.processSample (0, x.high1.processSample (0, in[(size_t) i]));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * 512);
}
BENCHMARK (crossoverBlock);

void rampBlock (benchmark::State& state)
{
    dsp::GainRamp ramp { 0.0f, dsp::GainRamp::stepFor (48000) };
    std::vector<float> a (512, 1.0f), b (512, 0.0f);
    float* p[] = { a.data() };
    const float* d[] = { b.data() };
    bool on = true;
    for (auto _ : state)
    {
        auto span = ramp.setTarget (512, on);
        // Once the ramp has settled, the target is flipped and asked for again, so that apply is
        // timed on a fade and not on a ramp at rest.
        if (! span.moving)
        {
            on = ! on;
            span = ramp.setTarget (512, on);
        }
        dsp::GainRamp::apply (p, d, 1, 512, span);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (rampBlock);

void followerBlock (benchmark::State& state)
{
    dsp::EnvelopeFollower f;
    f.sampleRate = 48000;
    f.requestedMode = 1;
    f.rmsWindowMs = 10;
    // Comes after the assignments above, as it can only act on values already set.
    f.applyMode();
    const auto x = noise (512);
    for (auto _ : state)
    {
        for (float v : x)
            benchmark::DoNotOptimize (f.detect (v));
        // Runs once per block, so its cost is spread over 512 samples.
        f.flush();
    }
    state.SetItemsProcessed (state.iterations() * 512);
}
BENCHMARK (followerBlock);

void fftRealForwardInverse (benchmark::State& state)
{
    const int n = (int) state.range (0);
    dsp::Fft fft (n, dsp::Fft::real);
    const auto x = noise (n);
    // The spectrum's size is asked of the transform, and out is separate from in, so every
    // iteration transforms the same signal.
    dsp::AlignedFloats in (x.begin(), x.end()), spectrum ((size_t) fft.spectrumFloats()), out ((size_t) n);
    for (auto _ : state)
    {
        fft.forward (in.data(), spectrum.data());
        fft.inverse (spectrum.data(), out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (fftRealForwardInverse)->RangeMultiplier (2)->Range (256, 8192);

void fftPackedForwardInverse (benchmark::State& state)
{
    const int n = (int) state.range (0);
    dsp::Fft fft (n, dsp::Fft::real);
    const auto x = noise (n);
    // A real signal's DC and Nyquist bins have no imaginary part, so n floats can hold the whole
    // spectrum: 2 + 2 * (n/2 - 1) = n.
    std::vector<float> packed ((size_t) n), out ((size_t) n);
    for (auto _ : state)
    {
        fft.forwardReal (x.data(), packed.data());
        fft.inverseReal (packed.data(), out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (fftPackedForwardInverse)->Arg (1024)->Arg (4096);

void spectrumMultiplyAccumulate (benchmark::State& state)
{
    const int n = (int) state.range (0);
    // n + 2 floats make n/2 + 1 complex bins, the items counted below: 258 floats and 129 bins for
    // n = 256. acc is not cleared between iterations.
    dsp::AlignedFloats a ((size_t) n + 2, 0.5f), b ((size_t) n + 2, 0.25f), acc ((size_t) n + 2, 0.0f);
    for (auto _ : state)
    {
        dsp::Fft::multiplyAccumulate (a.data(), b.data(), acc.data(), n + 2);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * (n / 2 + 1));
}
BENCHMARK (spectrumMultiplyAccumulate)->Arg (256)->Arg (4096);
} // namespace

BENCHMARK_MAIN();
