// The whole flagship chain at 48 kHz, as the plug-in runs it: a real capture in the amp, a
// real cabinet, and every guitar block on (tuner, gate, compressor, drive, phaser, delay,
// reverb, limiter), on the DI recording in chunks of 32 to 512 samples. core_percent is the
// share of one core the chain takes: the time a chunk costs against the time it lasts; the
// ns_* counters split a frame's cost by stage as the chain's own load meters book it.
// Run on demand: build/release/bench/chain_bench

#include "chain/ChainCore.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{
constexpr double rateHz = 48000.0;

std::filesystem::path fixture (const std::string& relative)
{
    return std::filesystem::path (QM_FIXTURES_DIR) / relative;
}

std::vector<float> recording()
{
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileInputStream> (juce::File (fixture ("audio/di_guitar_lead.wav").string()));
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return std::vector<float> (48000, 0.0f);
    const int n = (int) std::min<juce::int64> (reader->lengthInSamples, 10 * 48000);
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, n);
    reader->read (&buffer, 0, n, 0, true, true);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + n };
}

chain::Layout flagship()
{
    chain::Layout layout;
    layout.hasComp = layout.hasDrive = layout.hasPhaser = true;
    layout.compParameters = layout.driveParameters = layout.phaserParameters = true;
    return layout;
}

chain::Controls everyBlockOn()
{
    chain::Controls c;
    for (int n = 0; n < blocks::count; ++n)
        c.runs[(size_t) n] = c.enabled[(size_t) n] = flagship().offers (n);
    c.gateSwitch = c.tunerSwitch = true;
    c.gateThresholdDb = -70.0f;
    c.compAmount = 0.6f;
    c.phaser = { 40.0, 0.8, 0.7, 0.3, true };
    c.delay.mixPercent = 30.0f;
    c.reverb.mixPercent = 25.0f;
    c.inputChannels = c.outputChannels = 2;
    return c;
}

// Loads the capture into the block through its own pump, the message loop running.
void loadCapture (core::CapturedBlock& block, chain::ChainCore& chain, int chunk)
{
    const auto folder = std::filesystem::temp_directory_path() / "quillmoor-chain-bench";
    std::filesystem::create_directories (folder / "AC");
    std::ofstream (folder / "AC" / "rig.json")
        << R"({"format":"varnelrig","rig_id":"ac","chain":[{"kind":"nam","files":[{"file":"ac10.nam"}]}]})";
    std::filesystem::copy_file (fixture ("nam/ac10.nam"), folder / "AC" / "ac10.nam",
                                std::filesystem::copy_options::overwrite_existing);
    juce::Array<device::DeviceLibrary::Pack> found;
    device::DeviceLibrary::scanFolder (juce::File (folder.string()), false, found, {}, 0, nullptr);
    block.setPacks (found);
    block.select (0);
    juce::ThreadPool pool (1);
    juce::AudioBuffer<float> silence (2, chunk);
    const auto controls = everyBlockOn();
    for (int i = 0; i < 200; ++i)
    {
        silence.clear();
        chain.process (silence, controls);
        block.pump (&pool);
        for (int wait = 0; wait < 2000 && block.player().isLoadPending(); ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}

void chainOfTheFlagship (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int chunk = (int) state.range (0);
    const auto input = recording();
    auto block = std::make_unique<core::CapturedBlock>();
    auto chain = std::make_unique<chain::ChainCore> (flagship());
    chain->setCapturedBlock (block.get());
    const auto controls = everyBlockOn();
    block->prepare ({ rateHz, chunk, 2 });
    chain->prepare ({ rateHz, chunk, 2 }, controls);
    juce::MemoryBlock ir;
    juce::File (fixture ("ir/cab_celestion_48k.wav").string()).loadFileAsData (ir);
    chain->cabinet().loadFromMemory (ir.getData(), ir.getSize());
    loadCapture (*block, *chain, chunk);
    if (block->player().playingStage (0) == nullptr || block->player().playingStage (0)->state().live.load() == nullptr || chain->cabinet().irSeconds() <= 0.0f)
        state.SkipWithError ("the capture or the cabinet did not load");

    juce::AudioBuffer<float> buffer (2, chunk);
    size_t position = 0;
    double seconds = 0.0;
    std::int64_t chunks = 0;
    // The meters' smoothing averages out over a run: the mean of the smoothed loads is the
    // mean load of each slot.
    std::array<double, loadslots::count> loadSums {};
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < chunk; ++i)
                buffer.setSample (c, i, input[(position + (size_t) i) % input.size()]);
        position = (position + (size_t) chunk) % input.size();
        const auto start = std::chrono::steady_clock::now();
        chain->process (buffer, controls);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        ++chunks;
        for (size_t k = 0; k < loadSums.size(); ++k)
            loadSums[k] += chain->loads().smoothed[k].load (std::memory_order_relaxed);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["core_percent"] = 100.0 * seconds / ((double) chunks * chunk / rateHz);
    // A load of 1 % is a hundredth of a frame's 1 / 48000 s.
    const double nsPerPercent = 1e9 / rateHz / 100.0;
    for (size_t k = 0; k < loadSums.size(); ++k)
    {
        if (chunks == 0 || loadSums[k] <= 0.0)
            continue;
        std::string name = "ns_";
        for (const char* c = loadSlotLabels[k]; *c != 0; ++c)
            name += *c == ' ' ? '_' : (char) std::tolower ((unsigned char) *c);
        state.counters[name] = loadSums[k] / (double) chunks * nsPerPercent;
    }
}
} // namespace

BENCHMARK (chainOfTheFlagship)->Arg (32)->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
