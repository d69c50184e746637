// Cost of convolving a 5 s stereo response and a 24000-sample mono one (a cabinet's length) at
// 48 kHz in 64-sample blocks, for our partitioned convolver and, in the same run, for
// zita-convolver (a benchmark-only peer). Reports the mean
// CPU cost per block over all threads (zita does its long partitions on helper threads), and
// for ours the median and the largest cost of a block over several seconds of audio, to show
// there are no spikes at partition boundaries (max_over_median; raw_* counters keep the
// preemption of a shared machine in).
//   build/release/bench/convolver_bench

#include "dsp/convolution/Convolver.h"
#include "dsp/convolution/PartitionedConvolver.h"

#include <benchmark/benchmark.h>
#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr int rate = 48000;
constexpr int responseLength = 5 * rate;
constexpr int block = 64;
// About 4.1 s of audio: 96 cycles of the longest partition (2048 samples).
constexpr int blocksPerRun = 96 * 2048 / block;

std::vector<float> decayingNoise (unsigned seed, int length)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> d;
    std::vector<float> h ((size_t) length);
    for (int i = 0; i < length; ++i)
        h[(size_t) i] = 0.1f * d (rng) * (float) std::exp (-6.9 * i / length);
    return h;
}

double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

std::vector<float> input()
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    std::vector<float> x ((size_t) blocksPerRun * block);
    for (auto& v : x)
        v = d (rng);
    return x;
}

// Ranges: the response's length, then the channels.
void ours (benchmark::State& state)
{
    const int length = (int) state.range (0);
    const int channels = (int) state.range (1);
    const auto left = decayingNoise (1, length), right = decayingNoise (2, length);
    // The band filter's convolver, set up as the band filter sets it up for 5 s responses.
    // The band filter plays one response on both channels; a true stereo pair is loaded here
    // so the work matches the peer's.
    dsp::PartitionedConvolver f;
    f.setup (dsp::PartitionedConvolver::headLength, responseLength, (int) std::lround (0.05 * rate), channels);
    const float* pair[] = { left.data(), right.data() };
    f.loadIr (pair, channels, length);
    const auto x = input();
    std::vector<float> l (block), r (block);
    float* io[] = { l.data(), r.data() };
    // Finish the swap and warm up for more than one longest partition.
    for (int i = 0; i < 200; ++i)
        f.processSwapping (io, io, block);

    // times[b] ends as the fastest of all repetitions for block b of the run. A run is a whole
    // number of the longest partition's cycles, so block b sits at the same place of every
    // stage's cycle in each repetition: its structural cost is the same, while preemption by
    // other processes of a shared machine rarely hits the same block in every repetition.
    std::vector<double> times ((size_t) blocksPerRun, 1e30), all;
    all.reserve ((size_t) blocksPerRun * (size_t) state.max_iterations);
    double cpu = 0.0;
    for (auto _ : state)
    {
        const double c0 = processCpuSeconds();
        for (int b = 0; b < blocksPerRun; ++b)
        {
            std::copy_n (x.begin() + (long) b * block, block, l.begin());
            std::copy_n (x.begin() + (long) b * block, block, r.begin());
            const auto t0 = std::chrono::steady_clock::now();
            f.processSwapping (io, io, block);
            const double us = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - t0).count();
            times[(size_t) b] = std::min (times[(size_t) b], us);
            all.push_back (us);
        }
        cpu += processCpuSeconds() - c0;
        benchmark::DoNotOptimize (l.data());
    }
    std::vector<double> sorted = times;
    std::sort (sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    std::sort (all.begin(), all.end());
    state.counters["cpu_us_per_block"] = 1e6 * cpu / ((double) state.iterations() * blocksPerRun);
    state.counters["median_us"] = median;
    state.counters["max_us"] = sorted.back();
    state.counters["max_over_median"] = sorted.back() / median;
    // The same over every single block timed, preemption included.
    state.counters["raw_max_over_median"] = all.back() / all[all.size() / 2];
    state.counters["raw_p999_us"] = all[(size_t) (0.999 * (double) all.size())];
}
BENCHMARK (ours)->Args ({ responseLength, 2 })->Args ({ 24000, 1 })->Unit (benchmark::kMillisecond)->Iterations (7);

// Ranges: the longest partition, the response's length, the channels.
void zita (benchmark::State& state)
{
    const auto maxPart = (uint32_t) state.range (0);
    const int length = (int) state.range (1);
    const int channels = (int) state.range (2);
    auto left = decayingNoise (1, length), right = decayingNoise (2, length);
    Convproc conv;
    if (conv.configure ((uint32_t) channels, (uint32_t) channels, (uint32_t) length, block, block, maxPart, 0.5f) != 0
        || conv.impdata_create (0, 0, 1, left.data(), 0, length) != 0
        || (channels > 1 && conv.impdata_create (1, 1, 1, right.data(), 0, length) != 0)
        || conv.start_process (0, SCHED_OTHER) != 0)
    {
        state.SkipWithError ("zita-convolver set-up failed");
        return;
    }
    const auto x = input();
    for (int i = 0; i < 200; ++i)
        conv.process (true);
    double cpu = 0.0;
    for (auto _ : state)
    {
        const double c0 = processCpuSeconds();
        for (int b = 0; b < blocksPerRun; ++b)
        {
            for (int c = 0; c < channels; ++c)
                std::copy_n (x.begin() + (long) b * block, block, conv.inpdata ((uint32_t) c));
            // Synchronous: waits for the helper threads, as an offline render would.
            conv.process (true);
            benchmark::DoNotOptimize (conv.outdata (0));
        }
        cpu += processCpuSeconds() - c0;
    }
    state.counters["cpu_us_per_block"] = 1e6 * cpu / ((double) state.iterations() * blocksPerRun);
    conv.stop_process();
    while (! conv.check_stop())
        ;
    conv.cleanup();
}
// WAV bytes of a 16384-sample cabinet response at 48 kHz, as a synthesised cabinet arrives.
juce::MemoryBlock cabinetWav (unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> d;
    std::vector<float> h (16384);
    for (size_t i = 0; i < h.size(); ++i)
        h[i] = 0.3f * d (rng) * (float) std::exp (-8.0 * (double) i / (double) h.size());
    juce::MemoryBlock wavBytes;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::MemoryOutputStream (wavBytes, false), rate, 1, 24, {}, 0));
    const float* channel[] = { h.data() };
    w->writeFromFloatArrays (channel, 1, (int) h.size());
    w.reset();
    return wavBytes;
}

// The cabinet stage at 48 kHz in 64-sample stereo blocks while the message side loads a new
// response as often as it can (range 1; the bench plays far faster than real time, so this
// stands for more than a request every 33 ms timer tick) or never (range 0): the cost of the
// swaps that reaches the audio thread. Budget of a block: 64 / 48000 s = 1333 us.
void cabinetSwaps (benchmark::State& state)
{
    const bool swapping = state.range (0) != 0;
    dsp::Convolver stage;
    stage.prepare ({ (double) rate, block, 2 }, false);
    const juce::MemoryBlock responses[] = { cabinetWav (1), cabinetWav (2) };
    stage.loadFromMemory (responses[0].getData(), responses[0].getSize());
    const auto x = input();
    std::vector<float> l (block), r (block);
    float* io[] = { l.data(), r.data() };
    for (int i = 0; i < 200; ++i)
        stage.process (io, 2, block, true);

    std::atomic<bool> stop { false };
    std::atomic<int> loads { 0 };
    std::thread loader ([&] {
        int n = 0;
        while (swapping && ! stop.load())
        {
            const auto& bytes = responses[(size_t) (++n % 2)];
            stage.loadFromMemory (bytes.getData(), bytes.getSize());
            stage.commitPending();
            ++loads;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });
    // Wall time per block (preemption on a shared machine included) and the thread's own CPU
    // time per block (the work the block asked for, whoever else ran).
    const auto threadCpuUs = [] {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return 1e6 * (double) t.tv_sec + 1e-3 * (double) t.tv_nsec;
    };
    std::vector<double> all, cpu;
    all.reserve ((size_t) blocksPerRun * (size_t) state.max_iterations);
    cpu.reserve (all.capacity());
    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerRun; ++b)
        {
            std::copy_n (x.begin() + (long) b * block, block, l.begin());
            std::copy_n (x.begin() + (long) b * block, block, r.begin());
            const double c0 = threadCpuUs();
            const auto t0 = std::chrono::steady_clock::now();
            stage.process (io, 2, block, true);
            all.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - t0).count());
            cpu.push_back (threadCpuUs() - c0);
        }
        benchmark::DoNotOptimize (l.data());
    }
    stop = true;
    loader.join();
    std::sort (all.begin(), all.end());
    state.counters["median_us"] = all[all.size() / 2];
    state.counters["p999_us"] = all[(size_t) (0.999 * (double) all.size())];
    state.counters["max_us"] = all.back();
    state.counters["over_budget"] = (double) (all.end() - std::upper_bound (all.begin(), all.end(), 1e6 * block / rate));
    state.counters["loads"] = loads.load();
    std::sort (cpu.begin(), cpu.end());
    state.counters["cpu_median_us"] = cpu[cpu.size() / 2];
    state.counters["cpu_max_us"] = cpu.back();
}
BENCHMARK (cabinetSwaps)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (5);

BENCHMARK (zita)
    ->Args ({ 2048, responseLength, 2 })
    ->Args ({ Convproc::MAXPART, responseLength, 2 })
    ->Args ({ 2048, 24000, 1 })
    ->Args ({ Convproc::MAXPART, 24000, 1 })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (5);
} // namespace

BENCHMARK_MAIN();
