// The bass chain on a real bass recording, a real bass-amp capture and a real cabinet: with
// the compressor and every bass block and filter on the output is finite and each of them changes it measurably;
// the bass path neither allocates nor locks while it plays.

#include "processor/AmpProcessor.h"
#include "processor/BassProduct.h"
#include "support/AllocationGuard.h"
#include "support/Fixtures.h"
#include "support/JuceFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// One parameter at its plain value.
struct Setting
{
    const char* id;
    float plain;
};

// The whole bass chain: COMP, OCTAVE, ENVELOPE, CHORUS, DELAY and REVERB on, the bass
// high-passes and the fingers low-pass on, and a share of the signal past the cabinet.
const std::vector<Setting> wholeChain { { "comp_on", 1.0f }, { "comp_threshold", -36.0f }, { "comp_ratio", 6.0f }, { "octave", 0.8f }, { "filter", 0.7f }, { "chorus", 0.6f }, { "delay_on", 1.0f }, { "delay_mix", 35.0f }, { "reverb_on", 1.0f }, { "bass_hpf_on", 1.0f }, { "bass_lpf_on", 1.0f }, { "cab_mix", 70.0f } };

void setPlain (AmpProcessor& processor, const char* id, float plain)
{
    auto* parameter = processor.parameters().getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Plays the mono signal on both channels in whole blocks through one preallocated buffer;
// channel 0 of the output.
std::vector<float> play (AmpProcessor& processor, const std::vector<float>& signal, juce::AudioBuffer<float>& buffer)
{
    std::vector<float> out (signal.size(), 0.0f);
    juce::MidiBuffer midi;
    for (size_t pos = 0; pos + (size_t) blockSize <= signal.size(); pos += (size_t) blockSize)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal.data() + pos, blockSize);
        processor.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), blockSize, out.begin() + (long) pos);
    }
    return out;
}

// A prepared bass amp playing the bass capture through the cabinet, every fade over.
class BassRig
{
public:
    explicit BassRig (const std::vector<Setting>& settings, const Product& product = qmtest::bassProduct())
        : processor (product)
    {
        std::filesystem::create_directories (packs.path() / "B15");
        std::ofstream (packs.path() / "B15" / "rig.json")
            << R"({"format":"varnelrig","rig_id":"b15","chain":[{"kind":"nam","files":[{"file":"ampeg.nam"}]}]})";
        std::filesystem::copy_file (qmtest::fixture ("nam/ampeg.nam"), packs.path() / "B15" / "ampeg.nam");

        for (const char* off : { "gate_on", "comp_on", "delay_on", "reverb_on", "limiter_on", "tuner_mute" })
            if (processor.parameters().getParameter (off) != nullptr)
                setPlain (processor, off, 0.0f);
        for (const char* on : { "preamp_on", "cab_on" })
            setPlain (processor, on, 1.0f);
        for (const auto& setting : settings)
            setPlain (processor, setting.id, setting.plain);
        processor.prepareToPlay (rate, blockSize);

        auto& block = processor.capturedBlock();
        juce::Array<device::DeviceLibrary::Pack> found;
        device::DeviceLibrary::scanFolder (juce::File (packs.path().string()), false, found, {}, 0, nullptr);
        block.setPacks (found);
        EXPECT_EQ (block.packs().size(), 1);
        block.select (0);
        const std::vector<float> silence (blockSize, 0.0f);
        for (int i = 0; i < 400; ++i)
        {
            play (processor, silence, buffer);
            block.pump (&processor.capturePool());
            EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return ! block.player().isLoadPending(); }));
        }
        juce::String why;
        EXPECT_TRUE (processor.loadUserIr (juce::File (qmtest::fixture ("ir/cab_celestion_48k.wav").string()), &why)) << why;
        EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] {
            processor.pumpCabinet();
            return ! processor.chain().cabinet().heldResponse().empty();
        }));
        play (processor, std::vector<float> (24064, 0.0f), buffer);
        processor.checkBypassWire();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    qmtest::TempDir packs;
    AmpProcessor processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
};

double rmsOf (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return std::sqrt (sum / (double) std::max<size_t> (x.size(), 1));
}

// The octave scope's newest entries: the RMS of the octave added over that of its input.
double octaveShare (const dsp::OctaveScopeRing& ring)
{
    const auto written = ring.running.load();
    const auto n = std::min<std::uint32_t> (written, (std::uint32_t) dsp::OctaveScopeRing::ringSize);
    double dry = 0.0, added = 0.0;
    for (auto k = written - n; k != written; ++k)
    {
        const auto i = (size_t) (k % dsp::OctaveScopeRing::ringSize);
        dry += (double) ring.dry[i].load() * ring.dry[i].load();
        added += (double) ring.octave[i].load() * ring.octave[i].load();
    }
    return dry > 0.0 ? std::sqrt (added / dry) : 0.0;
}
} // namespace

TEST (BassChain, EachBlockAndFilterChangesTheWholeChain)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Four seconds of the recording from 2 s on, where the notes are.
    const auto di = qmtest::readWavFixture ("audio/di_bass.wav", 4 * 48000, 2 * 48000);
    ASSERT_EQ (di.size(), (size_t) (4 * 48000));

    std::vector<float> full;
    {
        BassRig rig (wholeChain);
        const auto& chain = rig.processor.chain();
        ASSERT_TRUE (chain.layout().compParameters && chain.layout().octaveParameters && chain.layout().filterParameters
                     && chain.layout().chorusParameters && chain.layout().bassFilterParameters);
        // That each block is prepared and plays, the cases below hear: taking it out changes the sound.
        // The scope shows what the octave adds; it splits no block of this size.
        rig.processor.chain().octaveScopeWanted = true;
        full = play (rig.processor, di, rig.buffer);
        EXPECT_GT (octaveShare (chain.octaveScope()), 0.1) << "the octave tracked the notes";
    }
    for (float v : full)
        ASSERT_TRUE (std::isfinite (v));
    const double level = rmsOf (full);
    ASSERT_GT (level, 1e-3) << "not silent";

    // Each case takes one block or filter out of the whole chain (or moves it).
    struct Case
    {
        const char* what;
        Setting change;
    };
    const Case cases[] = { { "COMP", { "comp_on", 0.0f } },
                           { "OCTAVE", { "octave", 0.0f } },
                           { "ENVELOPE", { "filter", 0.0f } },
                           { "CHORUS", { "chorus", 0.0f } },
                           { "the bass high-passes", { "bass_hpf_on", 0.0f } },
                           { "the five-string high-passes", { "bass_hpf", 0.0f } },
                           { "the bass low-pass", { "bass_lpf_on", 0.0f } },
                           { "the slap low-pass", { "bass_lpf", 1.0f } },
                           { "DELAY", { "delay_on", 0.0f } },
                           { "REVERB", { "reverb_on", 0.0f } },
                           { "the uncabineted share", { "cab_mix", 100.0f } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto settings = wholeChain;
        settings.push_back (c.change);
        BassRig rig (settings);
        const auto without = play (rig.processor, di, rig.buffer);
        std::vector<float> difference (full.size());
        for (size_t i = 0; i < full.size(); ++i)
            difference[i] = full[i] - without[i];
        // The chorus works on the highs above its crossover only, where a bass has little of
        // its level; a hundredth of the output (-40 dB) is far above what a rig of the same
        // settings differs by (checked below).
        EXPECT_GT (rmsOf (difference), 0.01 * level);
    }

    // The same settings on a fresh rig give the same output.
    BassRig again (wholeChain);
    const auto repeat = play (again.processor, di, again.buffer);
    std::vector<float> difference (full.size());
    for (size_t i = 0; i < full.size(); ++i)
        difference[i] = full[i] - repeat[i];
    EXPECT_LT (rmsOf (difference), 1e-4 * level);
}

// What the bass panels bind (the blocks' switches and presence, the blend crossover, the direct
// share past the cabinet) starts where the amp plays without it: the whole chain sounds as it
// does on the same amp lacking those parameters, within what two fresh rigs differ by.
TEST (BassChain, ThePanelsParametersStartWhereTheAmpPlaysWithoutThem)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto di = qmtest::readWavFixture ("audio/di_bass.wav", 2 * 48000, 2 * 48000);
    ASSERT_EQ (di.size(), (size_t) (2 * 48000));

    std::vector<float> bound, bare;
    {
        BassRig rig (wholeChain);
        for (const char* id : { "octave_on", "chorus_present", "amp_blend_hz", "di_mix" })
            ASSERT_NE (rig.processor.parameters().getParameter (id), nullptr) << id;
        bound = play (rig.processor, di, rig.buffer);
    }
    {
        BassRig rig (wholeChain, qmtest::bareBassProduct());
        for (const char* id : { "octave_on", "chorus_present", "amp_blend_hz", "di_mix" })
            ASSERT_EQ (rig.processor.parameters().getParameter (id), nullptr) << id;
        bare = play (rig.processor, di, rig.buffer);
    }
    const double level = rmsOf (bound);
    ASSERT_GT (level, 1e-3);
    std::vector<float> difference (bound.size());
    for (size_t i = 0; i < bound.size(); ++i)
        difference[i] = bound[i] - bare[i];
    EXPECT_LT (rmsOf (difference), 1e-4 * level);
}

// Every bass block, filter and view on, the views' rings read on another thread meanwhile,
// and now and then a host block without channels.
TEST (BassChainRealTime, TheBassPathNeitherAllocatesNorLocks)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto di = qmtest::readWavFixture ("audio/di_bass.wav", 48000, 2 * 48000);
    BassRig rig (wholeChain);
    // Every bass view is shown, and a reader takes their rings as the editors' timers would.
    auto& chain = rig.processor.chain();
    chain.octaveScopeWanted = chain.filterTrailWanted = chain.chorusTrailWanted = true;
    std::atomic<bool> playing { true };
    std::atomic<std::uint32_t> seen { 0 };
    std::thread reader ([&] {
        const auto& scope = chain.octaveScope();
        const auto& sweep = chain.filterTrail();
        const auto& picture = chain.chorusTrail();
        while (playing.load())
        {
            const auto k = scope.running.load (std::memory_order_acquire);
            float sum = k > 0 ? scope.dry[(k - 1) % dsp::OctaveScopeRing::ringSize].load()
                                    + scope.octave[(k - 1) % dsp::OctaveScopeRing::ringSize].load()
                              : 0.0f;
            float hz = 0.0f;
            const auto f = sweep.count.load();
            if (f > 0 && sweep.read (f - 1, hz))
                sum += hz;
            const int c = picture.count.load();
            if (c > 0)
                sum += picture.entries[(size_t) ((c - 1) % dsp::ChorusTrace::ringSize)].phase.load();
            dsp::BlockTap::Reading reading;
            for (const auto* tap : { &chain.tailView (false), &chain.tailView (true) })
                if (tap->read (tap->written.load(), reading))
                    sum += reading.peak;
            sum += chain.meters().filterHz.load() + (chain.meters().octaveTracking.load() ? 1.0f : 0.0f);
            if (std::isfinite (sum))
                seen.store (k + f + (std::uint32_t) c);
        }
    });
    std::vector<float> out;
    out.reserve (di.size());
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> noChannels (0, blockSize);
    qmtest::AllocationGuard guard;
    for (size_t pos = 0; pos + (size_t) blockSize <= di.size(); pos += (size_t) blockSize)
    {
        for (int c = 0; c < 2; ++c)
            rig.buffer.copyFrom (c, 0, di.data() + pos, blockSize);
        rig.processor.processBlock (rig.buffer, midi);
        out.insert (out.end(), rig.buffer.getReadPointer (0), rig.buffer.getReadPointer (0) + blockSize);
        // A host's block without channels winds the bass blocks down on the way.
        if (pos % (size_t) (16 * blockSize) == 0)
            rig.processor.processBlock (noChannels, midi);
    }
    const auto allocations = guard.allocations();
    const auto locks = guard.locks();
    playing = false;
    reader.join();
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
    EXPECT_GT (seen.load(), 0u);
    EXPECT_GT (chain.octaveScope().running.load(), 0u);
    EXPECT_GT (chain.filterTrail().count.load(), 0u);
    EXPECT_GT (chain.chorusTrail().count.load(), 0);
    EXPECT_GT (rmsOf (out), 1e-3);
    EXPECT_GT (octaveShare (chain.octaveScope()), 0.1) << "the octave tracked the notes";
}
