// Each amp of the built CLAP file plays a guitar recording in a host's blocks, with
// automation, and comes back bit-exactly from its saved state.

#include "Blocks.h"
#include "ClapTestHost.h"
#include "clap/ClapFactory.h"
#include "clap/ClapJuceWrapper.h"
#include "processor/AmpProcessor.h"
#include "processor/PluginState.h"
#include "products/ProductRegistry.h"
#include "products/ProductTable.h"
#include "support/AllocationGuard.h"
#include "support/Fixtures.h"
#include "support/JuceFixtures.h"
#include "support/Measure.h"
#include "support/ScopedEnv.h"
#include "appkit/Folders.h"
#include "support/Measure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using namespace clapHost;

constexpr double rate = 48000.0;
// Automation starts after the first second, so the plain amp is heard first.
constexpr uint32_t firstEventFrame = 48000;

const std::vector<float>& diRecording()
{
    static const std::vector<float> samples = [] {
        juce::WavAudioFormat wav;
        const auto path = qmtest::fixture ("audio/di_guitar_lead.wav");
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::FileInputStream (juce::File (path.string())), true));
        if (reader == nullptr)
            throw std::runtime_error ("cannot read " + path.string());
        const int length = (int) std::min<juce::int64> (reader->lengthInSamples, 2 * (juce::int64) rate);
        juce::AudioBuffer<float> buffer (1, length);
        reader->read (&buffer, 0, length, 0, true, false);
        return std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
    }();
    return samples;
}

std::vector<clap_param_info> infos (const clap_plugin* plugin)
{
    std::vector<clap_param_info> result;
    const auto* params = extension<clap_plugin_params> (plugin, CLAP_EXT_PARAMS);
    if (params == nullptr)
        return result;
    for (uint32_t i = 0; i < params->count (plugin); ++i)
    {
        clap_param_info info {};
        EXPECT_TRUE (params->get_info (plugin, i, &info));
        result.push_back (info);
    }
    return result;
}

std::vector<double> values (const clap_plugin* plugin)
{
    std::vector<double> v;
    const auto* params = extension<clap_plugin_params> (plugin, CLAP_EXT_PARAMS);
    for (const auto& info : infos (plugin))
    {
        double value = 0.0;
        EXPECT_TRUE (params->get_value (plugin, info.id, &value)) << info.name;
        v.push_back (value);
    }
    return v;
}

/** A value inside the parameter's range and away from its default. */
double automationTarget (const clap_param_info& info, size_t k)
{
    if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0)
    {
        const double span = info.max_value - info.min_value + 1.0;
        return info.min_value + std::fmod (info.default_value - info.min_value + 1.0 + (double) (k % 3), span);
    }
    return info.min_value + (0.3 + 0.05 * (double) (k % 5)) * (info.max_value - info.min_value);
}

struct Automation
{
    uint32_t frame;
    clap_id id;
    double value;
};

struct Run
{
    /** Right stays empty when the amp plays mono. */
    std::vector<float> left, right;
    std::vector<double> finalValues;
    uint32_t latency = 0;
    /** What the process calls allocated, freed and locked, all blocks together. */
    size_t allocations = 0, frees = 0, locks = 0;
};

/** Plays the recording through an amp in blocks, stereo (the recording on both sides) or
    in the mono audio-ports configuration, from a saved state stream when one is given. */
Run play (const char* pluginId, uint32_t blockSize, const std::vector<Automation>& automation, uint32_t channels = 2,
          const std::vector<char>& state = {}, double sampleRate = rate)
{
    TestHost host;
    Run run;
    const auto* plugin = host.create (builtFactory(), pluginId);
    EXPECT_NE (plugin, nullptr);
    if (plugin == nullptr)
        return run;
    if (! state.empty())
    {
        MemoryIn in (state);
        EXPECT_TRUE (extension<clap_plugin_state> (plugin, CLAP_EXT_STATE)->load (plugin, in.clap()));
        host.pump (plugin, 20);
    }

    if (channels == 1)
    {
        EXPECT_TRUE (extension<clap_plugin_audio_ports_config> (plugin, CLAP_EXT_AUDIO_PORTS_CONFIG)->select (plugin, 1));
        const auto& ports = *extension<clap_plugin_audio_ports> (plugin, CLAP_EXT_AUDIO_PORTS);
        for (bool isInput : { true, false })
        {
            clap_audio_port_info info {};
            EXPECT_TRUE (ports.get (plugin, 0, isInput, &info));
            EXPECT_EQ (info.channel_count, 1u);
        }
    }
    EXPECT_TRUE (plugin->activate (plugin, sampleRate, 1, blockSize));
    EXPECT_TRUE (plugin->start_processing (plugin));

    const auto& di = diRecording();
    const auto total = (uint32_t) di.size();
    InputEvents events;
    OutputEvents out;
    size_t next = 0;
    for (uint32_t start = 0; start < total; start += blockSize)
    {
        const uint32_t frames = std::min (blockSize, total - start);
        Block b (frames, channels, false, channels);
        for (auto& channel : b.in)
            std::copy (di.begin() + start, di.begin() + start + frames, channel.begin());
        events.clear();
        for (; next < automation.size() && automation[next].frame < start + frames; ++next)
            events.addValue (automation[next].frame - start, automation[next].id, automation[next].value);
        b.process.in_events = events.clap();
        b.process.out_events = out.clap();
        b.process.steady_time = start;
        int32_t status = CLAP_PROCESS_ERROR;
        {
            qmtest::AllocationGuard guard;
            status = plugin->process (plugin, &b.process);
            run.allocations += guard.allocations();
            run.frees += guard.frees();
            run.locks += guard.locks();
        }
        EXPECT_EQ (status, CLAP_PROCESS_CONTINUE);
        run.left.insert (run.left.end(), b.out[0].begin(), b.out[0].end());
        if (channels == 2)
            run.right.insert (run.right.end(), b.out[1].begin(), b.out[1].end());
        host.runCallback (plugin);
    }

    run.latency = extension<clap_plugin_latency> (plugin, CLAP_EXT_LATENCY)->get (plugin);
    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    run.finalValues = values (plugin);
    plugin->destroy (plugin);
    return run;
}

// The latency a host is told is the delay it gets: with the blocks switched off at the first
// frame (the cabinet too), the recording comes out late by exactly the reported latency, by
// cross-correlation against the recording through the guitar input's 50 Hz high-pass, for
// every amp at the three common rates.
TEST (ClapPlayback, TheOutputLagsTheInputByTheReportedLatencyAtEveryRate)
{
    const auto& factory = builtFactory();
    const juce::StringArray switches { "Gate", "Comp", "Phaser", "Delay", "Reverb", "Cabinet" };
    for (uint32_t index = 0; index < factory.get_plugin_count (&factory); ++index)
    {
        const char* id = factory.get_plugin_descriptor (&factory, index)->id;
        SCOPED_TRACE (id);
        TestHost host;
        const auto* probe = host.create (factory, id);
        ASSERT_NE (probe, nullptr);
        std::vector<Automation> off;
        for (const auto& info : infos (probe))
            if (switches.contains (juce::String (info.name)))
                off.push_back ({ 0, info.id, info.min_value });
        probe->destroy (probe);
        for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
        {
            const auto run = play (id, 256, off, 2, {}, sampleRate);
            std::vector<double> reference (diRecording().begin(), diRecording().end());
            reference = qmtest::butterworthHighPass (reference, 50.0, sampleRate);
            const std::vector<float> sent (reference.begin(), reference.end());
            EXPECT_GT (run.latency, 0u) << sampleRate;
            EXPECT_EQ (qmtest::latencyByCrossCorrelation (sent, run.left, 2000), (int) run.latency) << sampleRate;
        }
    }
}

TEST (ClapPlayback, EveryAmpPlaysTheRecordingAtBothBlockSizes)
{
    const auto& factory = builtFactory();
    for (uint32_t index = 0; index < factory.get_plugin_count (&factory); ++index)
    {
        const char* id = factory.get_plugin_descriptor (&factory, index)->id;
        SCOPED_TRACE (id);

        // Automation of every parameter, on frames that fall inside blocks of either size.
        TestHost host;
        const auto* probe = host.create (factory, id);
        ASSERT_NE (probe, nullptr);
        const auto params = infos (probe);
        const auto defaults = values (probe);
        probe->destroy (probe);
        std::vector<Automation> automation;
        for (size_t k = 0; k < params.size(); ++k)
            automation.push_back ({ firstEventFrame + (uint32_t) (k * 331 + 17) % 40000, params[k].id,
                                    automationTarget (params[k], k) });
        std::sort (automation.begin(), automation.end(),
                   [] (const Automation& a, const Automation& b) { return a.frame < b.frame; });

        // The flagship (its default cabinet) and the consoles (their channel's) draw a cabinet
        // on the cabinet pool once per process; once it has landed, every later instance adopts
        // it at construction, so that both runs below hear it from their first block.
        if (drawsDefaultCabinet (index))
        {
            const auto* first = host.create (factory, id);
            ASSERT_NE (first, nullptr);
            const bool drawn = pumpUntilCabinetDrawn (host, first);
            first->destroy (first);
            ASSERT_TRUE (drawn) << "the default cabinet was not drawn within a minute";
        }
        const auto small = play (id, 64, automation);
        const auto large = play (id, 512, automation);
        ASSERT_EQ (small.left.size(), diRecording().size());
        ASSERT_EQ (large.left.size(), diRecording().size());

        float peakBeforeAutomation = 0.0f;
        for (size_t i = 0; i < small.left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (small.left[i]) && std::isfinite (small.right[i])) << "frame " << i;
            if (i < firstEventFrame)
                peakBeforeAutomation = std::max (peakBeforeAutomation, std::abs (small.left[i]));
        }
        EXPECT_GT (peakBeforeAutomation, 1e-3f) << "the amp is silent with a guitar playing";

        // With the parameters still, the block size the host picks changes nothing
        // (tolerance for the rounding of block-wise arithmetic). Once automation runs, an
        // amp may follow it at its own control rate, so only finiteness is asked of it.
        float worst = 0.0f;
        for (size_t i = 0; i < firstEventFrame; ++i)
            worst = std::max ({ worst, std::abs (small.left[i] - large.left[i]), std::abs (small.right[i] - large.right[i]) });
        EXPECT_LT (worst, 1e-4f);
        for (size_t i = 0; i < large.left.size(); ++i)
            ASSERT_TRUE (std::isfinite (large.left[i]) && std::isfinite (large.right[i])) << "frame " << i;
        EXPECT_EQ (small.latency, large.latency);
        if (! params.empty())
        {
            EXPECT_NE (small.finalValues, defaults) << "the automation reached no parameter";
        }
    }
}

TEST (ClapPlayback, EveryAmpPlaysTheRecordingMonoInMonoOut)
{
    const auto& factory = builtFactory();
    for (uint32_t index = 0; index < factory.get_plugin_count (&factory); ++index)
    {
        const char* id = factory.get_plugin_descriptor (&factory, index)->id;
        SCOPED_TRACE (id);
        const auto mono = play (id, 256, {}, 1);
        ASSERT_EQ (mono.left.size(), diRecording().size());
        EXPECT_TRUE (mono.right.empty());
        float peak = 0.0f;
        for (size_t i = 0; i < mono.left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (mono.left[i])) << "frame " << i;
            peak = std::max (peak, std::abs (mono.left[i]));
        }
        EXPECT_GT (peak, 1e-3f) << "the amp is silent with a guitar playing";
        EXPECT_EQ (mono.allocations, 0u);
        EXPECT_EQ (mono.frees, 0u);
        EXPECT_EQ (mono.locks, 0u);
    }
}

TEST (ClapPlayback, SavedStateLoadsIntoAFreshAmpWithBitEqualValues)
{
    const auto& factory = builtFactory();
    TestHost host;
    for (uint32_t index = 0; index < factory.get_plugin_count (&factory); ++index)
    {
        const char* id = factory.get_plugin_descriptor (&factory, index)->id;
        SCOPED_TRACE (id);
        const auto* plugin = host.create (factory, id);
        ASSERT_NE (plugin, nullptr);

        // Every parameter away from its default, as a session would leave it.
        const auto params = infos (plugin);
        InputEvents events;
        for (size_t k = 0; k < params.size(); ++k)
            events.addValue (0, params[k].id, automationTarget (params[k], k));
        extension<clap_plugin_params> (plugin, CLAP_EXT_PARAMS)->flush (plugin, events.clap(), nullptr);
        host.runCallback (plugin);
        const auto before = values (plugin);

        MemoryOut saved (777);
        ASSERT_TRUE (extension<clap_plugin_state> (plugin, CLAP_EXT_STATE)->save (plugin, saved.clap()));
        plugin->destroy (plugin);
        ASSERT_GT (saved.bytes.size(), 9u);
        EXPECT_EQ (std::string (saved.bytes.data(), 4), "VC2!") << "the stream starts with the amp's own state block";

        const auto* fresh = host.create (factory, id);
        ASSERT_NE (fresh, nullptr);
        MemoryIn in (saved.bytes, 1000);
        ASSERT_TRUE (extension<clap_plugin_state> (fresh, CLAP_EXT_STATE)->load (fresh, in.clap()));
        const auto restored = values (fresh);
        ASSERT_EQ (restored.size(), before.size());
        for (size_t k = 0; k < before.size(); ++k)
            EXPECT_EQ (std::memcmp (&restored[k], &before[k], sizeof (double)), 0)
                << params[k].name << ": " << before[k] << " saved, " << restored[k] << " loaded";
        fresh->destroy (fresh);
    }
}

TEST (ClapPlayback, RegistersAndTheInputChoiceComeBackThroughTheStateStream)
{
    // The message loop of this process brings the direct amp's cabinet.
    juce::ScopedJuceInitialiser_GUI juce;
    const auto& factory = builtFactory();
    TestHost host;
    for (uint32_t index = 0; index < factory.get_plugin_count (&factory); ++index)
    {
        const auto& row = productTable()[index];
        SCOPED_TRACE (row.name);
        // A session saved with registers in use and the right input chosen.
        auto direct = ProductRegistry (row);
        auto& ws = direct->workspace();
        for (int r : { 2, 3, 0 })
        {
            ws.selectSnap (r);
            auto* gain = direct->parameters().getParameter ("out_trim");
            gain->setValueNotifyingHost (0.1f * (float) (r + 2));
            ws.commit();
        }
        ws.selectSnap (3);
        direct->setInputChoice (1);
        juce::MemoryBlock block;
        // A session is saved once the amp's drawn cabinet has landed, and the amp that loads it
        // is read once it plays that cabinet too, so that neither tree gains it later.
        const bool drawn = drawsDefaultCabinet (index);
        if (drawn)
        {
            ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] {
                direct->getStateInformation (block);
                const auto tree = pluginstate::treeFromBlock (block.getData(), (int) block.getSize());
                return tree.getChildWithName (pluginstate::embeddedIrsType).getNumChildren() > 0;
            },
                                                      60000))
                << "the default cabinet was not drawn within a minute";
        }
        direct->getStateInformation (block);
        const auto expected = pluginstate::treeFromBlock (block.getData(), (int) block.getSize());
        const auto* bytes = static_cast<const char*> (block.getData());

        const auto* plugin = host.create (factory, factory.get_plugin_descriptor (&factory, index)->id);
        ASSERT_NE (plugin, nullptr);
        const auto& state = *extension<clap_plugin_state> (plugin, CLAP_EXT_STATE);
        MemoryIn in (std::vector<char> (bytes, bytes + block.getSize()), 500);
        ASSERT_TRUE (state.load (plugin, in.clap()));
        host.pump (plugin, 50);
        if (drawn)
        {
            ASSERT_TRUE (pumpUntilCabinetDrawn (host, plugin));
        }
        MemoryOut again;
        ASSERT_TRUE (state.save (plugin, again.clap()));
        const auto unwrapped = pluginstate::withoutBypassTrailer (again.bytes.data(), again.bytes.size());
        const auto got = pluginstate::treeFromBlock (again.bytes.data(), (int) unwrapped.size);
        ASSERT_TRUE (got.isValid());
        EXPECT_EQ (got.getProperty ("active").toString(), "3");
        EXPECT_EQ (got.getProperty ("input").toString(), "right");
        EXPECT_TRUE (got.getChildWithName ("Snaps").isEquivalentTo (expected.getChildWithName ("Snaps")));
        EXPECT_TRUE (got.getChildWithName ("Live").isEquivalentTo (expected.getChildWithName ("Live")));
        plugin->destroy (plugin);
    }
}

TEST (ClapPlayback, AUserImpulseResponseComesBackThroughTheStateStreamWithTheSameSound)
{
    const auto& factory = builtFactory();
    const juce::File cab (qmtest::fixture ("ir/cab_celestion_48k.wav").string());
    juce::MemoryBlock file;
    ASSERT_TRUE (cab.loadFileAsData (file));
    for (uint32_t index = 0; index < factory.get_plugin_count (&factory); ++index)
    {
        const auto& row = productTable()[index];
        const char* id = factory.get_plugin_descriptor (&factory, index)->id;
        SCOPED_TRACE (row.name);
        // A session made with a user file for the cabinet, the amp block and echoes off, so
        // that the cabinet is what is heard.
        auto direct = ProductRegistry (row);
        for (const auto& [parameter, plain] : { std::pair { "preamp_on", 0.0f }, { "reverb_on", 0.0f }, { "delay_on", 0.0f }, { "cab_hpf_on", 1.0f }, { "out_trim", -3.0f } })
            if (auto* p = direct->parameters().getParameter (parameter))
                p->setValueNotifyingHost (p->convertTo0to1 (plain));
        ASSERT_TRUE (direct->loadUserIr (cab));
        // No message loop runs here: the state is written into the cache by hand.
        direct->refreshStateCache (true);
        juce::MemoryBlock block;
        direct->getStateInformation (block);
        const auto* bytes = static_cast<const char*> (block.getData());

        // Loaded by one instance, saved by it, loaded by the next, which saves it again.
        TestHost host;
        std::vector<char> streams[2];
        std::vector<char> input (bytes, bytes + block.getSize());
        for (auto& stream : streams)
        {
            const auto* plugin = host.create (factory, id);
            ASSERT_NE (plugin, nullptr);
            const auto& state = *extension<clap_plugin_state> (plugin, CLAP_EXT_STATE);
            MemoryIn in (input, 300);
            ASSERT_TRUE (state.load (plugin, in.clap()));
            host.pump (plugin, 20);
            MemoryOut out;
            ASSERT_TRUE (state.save (plugin, out.clap()));
            plugin->destroy (plugin);
            stream = input = out.bytes;
        }
        const auto unwrapped = pluginstate::withoutBypassTrailer (streams[1].data(), streams[1].size());
        const auto tree = pluginstate::treeFromBlock (streams[1].data(), (int) unwrapped.size);
        const auto irs = tree.getChildWithName ("EmbeddedIRs");
        ASSERT_EQ (irs.getNumChildren(), 1);
        EXPECT_EQ (*irs.getChild (0)["data"].getBinaryData(), file);

        const auto first = play (id, 256, {}, 2, streams[0]), second = play (id, 256, {}, 2, streams[1]);
        const std::vector<double> reference (first.left.begin(), first.left.end());
        EXPECT_LT (qmtest::relativeErrorDb (second.left, reference), -90.0);
        EXPECT_EQ (second.finalValues, first.finalValues);
        // The cabinet is heard: the same session without it sounds otherwise.
        auto* cabOn = direct->parameters().getParameter ("cab_on");
        cabOn->setValueNotifyingHost (0.0f);
        direct->refreshStateCache (true);
        direct->getStateInformation (block);
        const auto* dryBytes = static_cast<const char*> (block.getData());
        const auto dry = play (id, 256, {}, 2, std::vector<char> (dryBytes, dryBytes + block.getSize()));
        EXPECT_GT (qmtest::relativeErrorDb (dry.left, reference), -20.0);
    }
}

TEST (ClapPlayback, ParameterTableIsWellFormed)
{
    const auto& factory = builtFactory();
    TestHost host;
    for (uint32_t index = 0; index < factory.get_plugin_count (&factory); ++index)
    {
        const auto* plugin = host.create (factory, factory.get_plugin_descriptor (&factory, index)->id);
        ASSERT_NE (plugin, nullptr);
        SCOPED_TRACE (plugin->desc->name);
        const auto* params = extension<clap_plugin_params> (plugin, CLAP_EXT_PARAMS);
        ASSERT_NE (params, nullptr);

        std::vector<clap_id> ids;
        for (const auto& info : infos (plugin))
        {
            SCOPED_TRACE (info.name);
            ids.push_back (info.id);
            EXPECT_NE (info.id, CLAP_INVALID_ID);
            EXPECT_LE (info.min_value, info.default_value);
            EXPECT_LE (info.default_value, info.max_value);
            EXPECT_GT (std::strlen (info.name), 0u);
            double value = 0.0;
            ASSERT_TRUE (params->get_value (plugin, info.id, &value));

            char text[256] {};
            ASSERT_TRUE (params->value_to_text (plugin, info.id, info.default_value, text, sizeof (text)));
            double back = 0.0;
            ASSERT_TRUE (params->text_to_value (plugin, info.id, text, &back)) << text;
            EXPECT_NEAR (back, info.default_value, 1e-3 * (info.max_value - info.min_value) + 1e-9) << text;
        }
        const auto all = infos (plugin);
        EXPECT_EQ (std::count_if (all.begin(), all.end(), [] (const clap_param_info& i) { return (i.flags & CLAP_PARAM_IS_BYPASS) != 0; }), 1)
            << "a host needs exactly one bypass parameter";
        std::sort (ids.begin(), ids.end());
        EXPECT_EQ (std::adjacent_find (ids.begin(), ids.end()), ids.end()) << "two parameters share an id";
        plugin->destroy (plugin);
    }
}

// Linked in, where the processor itself can be asked.
TEST (ClapPlayback, ReportedLatencyIsTheProcessors)
{
    const auto& factory = clapentry::factory();
    TestHost host;
    for (const auto& d : clapentry::descriptors())
    {
        const auto* plugin = host.create (factory, d.id);
        ASSERT_NE (plugin, nullptr);
        for (uint32_t block : { 64u, 512u })
        {
            ASSERT_TRUE (plugin->activate (plugin, rate, 1, block));
            EXPECT_EQ ((int) extension<clap_plugin_latency> (plugin, CLAP_EXT_LATENCY)->get (plugin),
                       ClapJuceWrapper::fromPlugin (plugin)->processor().getLatencySamples())
                << d.name << ", " << block;
            plugin->deactivate (plugin);
        }
        plugin->destroy (plugin);
    }
}
/** The recording through an activated amp from its first block, in the render mode asked for;
    with `settleFirst` it first plays silence in real time, at most as fast as real time, for
    four seconds while the host's main loop runs, and is then activated again. */
std::vector<float> renderFromStart (const char* pluginId, bool offline, bool settleFirst)
{
    TestHost host;
    const auto* plugin = host.create (builtFactory(), pluginId);
    EXPECT_NE (plugin, nullptr);
    if (plugin == nullptr)
        return {};
    constexpr uint32_t blockSize = 256;
    const auto* render = extension<clap_plugin_render> (plugin, CLAP_EXT_RENDER);
    const auto playBlock = [&] (const float* input, std::vector<float>* heard) {
        Block b (blockSize, 2, false, 2);
        for (auto& channel : b.in)
            if (input != nullptr)
                std::copy (input, input + blockSize, channel.begin());
        InputEvents events;
        OutputEvents out;
        b.process.in_events = events.clap();
        b.process.out_events = out.clap();
        EXPECT_EQ (plugin->process (plugin, &b.process), CLAP_PROCESS_CONTINUE);
        if (heard != nullptr)
            for (const auto& channel : b.out)
                heard->insert (heard->end(), channel.begin(), channel.end());
    };
    if (settleFirst)
    {
        EXPECT_TRUE (render->set (plugin, CLAP_RENDER_REALTIME));
        EXPECT_TRUE (plugin->activate (plugin, rate, 1, blockSize));
        EXPECT_TRUE (plugin->start_processing (plugin));
        for (int i = 0; i < 4 * (int) rate / (int) blockSize; ++i)
        {
            playBlock (nullptr, nullptr);
            host.pump (plugin, 5);
        }
        plugin->stop_processing (plugin);
        plugin->deactivate (plugin);
    }
    EXPECT_TRUE (render->set (plugin, offline ? CLAP_RENDER_OFFLINE : CLAP_RENDER_REALTIME));
    EXPECT_TRUE (plugin->activate (plugin, rate, 1, blockSize));
    EXPECT_TRUE (plugin->start_processing (plugin));
    std::vector<float> heard;
    const auto& di = diRecording();
    for (size_t start = 0; start + blockSize <= di.size(); start += blockSize)
        playBlock (di.data() + start, &heard);
    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    plugin->destroy (plugin);
    return heard;
}

// A host that bounces on its main thread, in the offline render mode, at once after loading
// the amp: the work the amp's message loop would do is done before the first block, so the
// bounce is the settled amp's from its first sample; in real time the same start is not.
TEST (ClapPlayback, AnOfflineRenderOnTheMainThreadIsTheSettledAmpFromItsFirstSample)
{
    const qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    const char* id = builtFactory().get_plugin_descriptor (&builtFactory(), 0)->id;
    const auto settled = renderFromStart (id, true, true);
    ASSERT_FALSE (settled.empty());
    const auto difference = [&settled] (const std::vector<float>& other) {
        float largest = other.size() == settled.size() ? 0.0f : 1e9f;
        for (size_t i = 0; i < std::min (other.size(), settled.size()); ++i)
            largest = std::max (largest, std::abs (other[i] - settled[i]));
        return largest;
    };
    EXPECT_GT (difference (std::vector<float> (settled.size(), 0.0f)), 1e-3f) << "the settled amp is heard";
    EXPECT_LT (difference (renderFromStart (id, true, false)), 1e-5f) << "bounced at once";
    EXPECT_GT (difference (renderFromStart (id, false, false)), 1e-4f) << "played at once in real time";
}
} // namespace
