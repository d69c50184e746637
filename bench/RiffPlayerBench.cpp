// The live shot's riff player on VarnelAmp with the factory data the build writes: how late
// each block starts against its schedule (mean, 99th percentile and worst, in ms), idle and
// with every core but one kept busy, and processBlock per 256-sample block of the riff.
// Run on demand: build/release/bench/riff_player_bench

#include "appkit/Folders.h"
#include "editor/RiffPlayer.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "support/QuietProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// A home of its own and the build's factory folder, for the whole run.
struct Setting
{
    Setting()
    {
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv (mirelka::appkit::factoryFolderVariable, QM_FACTORY_BUILD_DIR, 1);
    }
    ~Setting() { home.deleteRecursively(); }
    juce::File home = juce::File::createTempFile ("riff-player-bench");
    bool made = home.createDirectory().wasOk();
};

/** A prepared VarnelAmp whose capture has loaded (its timer pumps the load). */
struct Amp
{
    Amp()
    {
        RiffPlayer::prepare (processor, rate);
        processor.suspendProcessing (false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3000);
    }
    Setting setting;
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor { products::varnel() };
};

/** A plucked note, a second long, again and again. */
juce::AudioBuffer<float> riff()
{
    juce::AudioBuffer<float> r (1, (int) rate);
    for (int i = 0; i < r.getNumSamples(); ++i)
        r.setSample (0, i, 0.3f * std::sin ((float) i * 0.0916f) * std::exp (-(float) i / 9600.0f));
    return r;
}

/** The amp behind a processor that notes when each block starts. */
class Timed final : public qmtest::QuietProcessor
{
public:
    explicit Timed (AmpProcessor& a) : QuietProcessor (BusesProperties()
                                                           .withInput ("In", juce::AudioChannelSet::mono())
                                                           .withOutput ("Out", juce::AudioChannelSet::stereo())),
                                       amp (a)
    {
        starts.reserve (4096);
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        if (starts.size() < starts.capacity())
            starts.push_back (juce::Time::getMillisecondCounterHiRes());
        amp.processBlock (buffer, midi);
        count.fetch_add (1);
    }

    AmpProcessor& amp;
    std::vector<double> starts;
    std::atomic<int> count { 0 };
};

/** Plays 2000 blocks (10.7 s) and reports each block's start behind its schedule. */
void lateness (benchmark::State& state, bool loaded)
{
    Amp amp;
    std::atomic<bool> busy { loaded };
    std::vector<std::thread> load;
    if (loaded)
        for (unsigned n = 1; n < std::max (2u, std::thread::hardware_concurrency()); ++n)
            load.emplace_back ([&busy] {
                volatile double x = 1.0;
                while (busy.load (std::memory_order_relaxed))
                    x = std::sqrt (x + 1.0);
            });
    std::vector<double> late;
    for (auto _ : state)
    {
        Timed timed (amp.processor);
        RiffPlayer player (timed, riff(), rate);
        player.startThread (juce::Thread::Priority::highest);
        while (timed.count.load() < 2000)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        player.stop();
        const double step = RiffPlayer::blockMs (rate);
        for (size_t k = 1; k < timed.starts.size(); ++k)
            late.push_back (timed.starts[k] - (timed.starts[0] + (double) k * step));
    }
    busy = false;
    for (auto& t : load)
        t.join();
    std::sort (late.begin(), late.end());
    double sum = 0.0;
    for (const auto l : late)
        sum += l;
    state.counters["late_mean_ms"] = late.empty() ? 0.0 : sum / (double) late.size();
    state.counters["late_p99_ms"] = late.empty() ? 0.0 : late[(size_t) (0.99 * (double) (late.size() - 1))];
    state.counters["late_max_ms"] = late.empty() ? 0.0 : late.back();
    state.counters["block_ms"] = RiffPlayer::blockMs (rate);
}

void latenessIdle (benchmark::State& state)
{
    lateness (state, false);
}

void latenessUnderLoad (benchmark::State& state)
{
    lateness (state, true);
}

/** One block of the riff through the amp, as the player hands it over. */
void processBlockPerBlock (benchmark::State& state)
{
    Amp amp;
    auto r = riff();
    juce::AudioBuffer<float> block (2, RiffPlayer::blockSize);
    juce::MidiBuffer midi;
    int at = 0;
    for (auto _ : state)
    {
        block.clear();
        for (int i = 0; i < RiffPlayer::blockSize; ++i, at = (at + 1) % r.getNumSamples())
            block.setSample (0, i, r.getSample (0, at));
        const juce::ScopedLock lock (amp.processor.getCallbackLock());
        amp.processor.processBlock (block, midi);
    }
    // Set against the block's own duration: the player keeps up while a block takes less.
    state.counters["block_us"] = 1000.0 * RiffPlayer::blockMs (rate);
}
} // namespace

BENCHMARK (latenessIdle)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (latenessUnderLoad)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (processBlockPerBlock)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
