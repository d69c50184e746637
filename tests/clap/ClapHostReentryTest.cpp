// The CLAP plug-in in a host like Qtractor, which deactivates and activates a plug-in again
// from inside its latency->changed and request_restart calls: every amp starts, plays and
// stops, reports the processor's latency, and never calls the host with a lock held.
// And parameter events on a real amp reach what its audio path reads on their own frame.

#include "Blocks.h"
#include "ClapTestHost.h"
#include "clap/ClapFactory.h"
#include "clap/ClapJuceWrapper.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
using namespace clapHost;

/** Ends the test process with a message when a step hangs, instead of waiting for the
    test runner's timeout. */
class Watchdog
{
public:
    explicit Watchdog (const char* what) : thread ([this, what] {
                                               const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60);
                                               while (! done && std::chrono::steady_clock::now() < end)
                                                   std::this_thread::sleep_for (std::chrono::milliseconds (20));
                                               if (! done)
                                               {
                                                   std::fprintf (stderr, "hung: %s\n", what);
                                                   std::_Exit (3);
                                               }
                                           }) {}
    ~Watchdog()
    {
        done = true;
        thread.join();
    }

private:
    std::atomic<bool> done { false };
    std::thread thread;
};

void expectNoLockHeldInHostCalls (const TestHost& host)
{
    EXPECT_GT (host.hostCalls.load(), 0);
    if (qmtest::AllocationGuard::countsLocks())
    {
        EXPECT_EQ (host.callsWithLocksHeld.load(), 0) << "up to " << host.mostLocksHeld.load() << " held at once";
    }
}

TEST (ClapReentrantHost, EveryAmpStartsPlaysAndStopsWhenTheHostRestartsItFromItsCallbacks)
{
    const auto& factory = builtFactory();
    for (uint32_t index = 0; index < factory.get_plugin_count (&factory); ++index)
    {
        TestHost host;
        host.restartsFromCallbacks = true;
        const auto* plugin = host.create (factory, factory.get_plugin_descriptor (&factory, index)->id);
        ASSERT_NE (plugin, nullptr);
        SCOPED_TRACE (plugin->desc->name);
        const auto& latency = *extension<clap_plugin_latency> (plugin, CLAP_EXT_LATENCY);

        {
            const Watchdog watchdog ("activation inside a restarting host");
            ASSERT_TRUE (host.activate (plugin, 48000.0, 1, 256));
        }
        EXPECT_GE (host.reentrantRestarts, 1) << "the latency changed in activation, so the host restarted it";
        EXPECT_EQ (host.failedReactivations, 0);
        EXPECT_GT (latency.get (plugin), 0u);
        EXPECT_EQ (host.latencyAtLastChange, latency.get (plugin));

        Block block (256, 2, true);
        for (int b = 0; b < 4; ++b)
        {
            for (auto& channel : block.in)
                std::fill (channel.begin(), channel.end(), 0.125f * (float) b);
            ASSERT_EQ (plugin->process (plugin, &block.process), CLAP_PROCESS_CONTINUE);
            host.pump (plugin, 5);
        }
        plugin->deactivate (plugin);
        host.pump (plugin, 20);
        expectNoLockHeldInHostCalls (host);
        plugin->destroy (plugin);
    }
}

/** A real amp in the wrapper, in this process, so that the processor can be asked. */
struct WrappedRealAmp
{
    WrappedRealAmp (TestHost& host, std::unique_ptr<AmpProcessor> amp)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        processor = amp.get();
        wrapper = new ClapJuceWrapper (host.clap(), std::move (amp), &clapentry::descriptors()[0]);
        plugin = wrapper->plugin();
        plugin->init (plugin);
    }
    ~WrappedRealAmp() { plugin->destroy (plugin); }

    AmpProcessor* processor = nullptr;
    ClapJuceWrapper* wrapper = nullptr;
    const clap_plugin* plugin = nullptr;
};

TEST (ClapReentrantHost, TheLatencyReportedAfterEachReactivationIsTheProcessors)
{
    TestHost host;
    host.restartsFromCallbacks = true;
    WrappedRealAmp w (host, std::make_unique<AmpProcessor> (products::varnel()));
    const auto& latency = *extension<clap_plugin_latency> (w.plugin, CLAP_EXT_LATENCY);

    {
        const Watchdog watchdog ("activation");
        ASSERT_TRUE (host.activate (w.plugin, 48000.0, 1, 128));
    }
    const int prepared = w.processor->getLatencySamples();
    EXPECT_GT (prepared, 0);
    EXPECT_EQ (latency.get (w.plugin), (uint32_t) prepared);
    EXPECT_EQ (host.latencyAtLastChange, (uint32_t) prepared);
    const int restartsAtStart = host.reentrantRestarts;

    // Putting the drive into the chain while running lengthens the latency: the wrapper asks
    // for a restart from the main thread, and the host restarts the amp from inside that call.
    {
        const Watchdog watchdog ("restart");
        w.processor->parameters().getRawParameterValue ("drive_present")->store (1.0f);
        w.processor->checkBypassWire();
        host.pump (w.plugin, 50);
    }
    EXPECT_GE (host.restartRequests.load(), 1);
    EXPECT_GT (host.reentrantRestarts, restartsAtStart);
    EXPECT_EQ (host.failedReactivations, 0);
    EXPECT_EQ (w.processor->getLatencySamples(), prepared + 63);
    EXPECT_EQ (latency.get (w.plugin), (uint32_t) (prepared + 63));
    EXPECT_EQ (host.latencyAtLastChange, (uint32_t) (prepared + 63));
    w.plugin->deactivate (w.plugin);
    expectNoLockHeldInHostCalls (host);
}

/** Records, for each chunk the chain runs, where it starts and the trim and stereo mode the
    audio path reads there; nothing is allocated while it records. */
class ProbedAmp : public AmpProcessor
{
public:
    ProbedAmp() : AmpProcessor (products::varnel()) {}

    struct Seen
    {
        int64_t frame;
        float inTrimDb, stereoMode;
    };
    std::array<Seen, 64> seen {};
    int count = 0;
    int64_t frames = 0;

protected:
    void processChain (juce::AudioBuffer<float>& chunk) noexcept override
    {
        if (count < (int) seen.size())
            seen[(size_t) count++] = { frames, parameters().getRawParameterValue ("in_trim")->load(),
                                       parameters().getRawParameterValue ("stereo_mode")->load() };
        frames += chunk.getNumSamples();
        AmpProcessor::processChain (chunk);
    }
};

TEST (ClapParamEvents, TrimAndStereoModeOnARealAmpChangeOnTheEventsFrame)
{
    TestHost host;
    auto owned = std::make_unique<ProbedAmp>();
    auto& amp = *owned;
    WrappedRealAmp w (host, std::move (owned));
    ASSERT_TRUE (w.plugin->activate (w.plugin, 48000.0, 1, 64));

    const clap_id trim = ClapJuceWrapper::idForParameter ("in_trim");
    const clap_id mode = ClapJuceWrapper::idForParameter ("stereo_mode");
    InputEvents first, second;
    first.addValue (0, mode, 1.0); // Stereo: both sides apart
    second.addValue (10, trim, 6.0);
    second.addValue (10, mode, 0.0); // Mono from the left input

    Block block (64, 2, true);
    OutputEvents out;
    for (auto* events : { &first, &second })
    {
        for (uint32_t i = 0; i < 64; ++i)
        {
            block.in[0][i] = 0.25f;
            block.in[1][i] = -0.5f;
        }
        out.count = 0;
        block.process.in_events = events->clap();
        block.process.out_events = out.clap();
        std::thread audio ([&] { w.plugin->process (w.plugin, &block.process); });
        audio.join();
        EXPECT_EQ (out.count, 0u) << "the host's own change went back to it";
    }

    // The second block ran as two chunks, the second from frame 10 with the new values.
    ASSERT_GE (amp.count, 3);
    const auto& before = amp.seen[(size_t) amp.count - 2];
    const auto& after = amp.seen[(size_t) amp.count - 1];
    EXPECT_EQ (before.frame, 64);
    EXPECT_EQ (after.frame, 74);
    EXPECT_EQ (before.inTrimDb, 0.0f);
    EXPECT_EQ (before.stereoMode, 1.0f);
    EXPECT_EQ (after.inTrimDb, 6.0f);
    EXPECT_EQ (after.stereoMode, 0.0f);
    // What that sounds like, frame for frame, is compared with the VST3 bundle's render of
    // the same automation (ClapVst3Parity).

    // On the main thread the tree and the listeners catch up, without an echo to the host.
    host.pump (w.plugin, 30);
    EXPECT_EQ ((float) amp.parameters().state.getChildWithProperty ("id", "in_trim").getProperty ("value"), 6.0f);
    EXPECT_EQ (amp.parameters().getParameter ("in_trim")->getValue(),
               amp.parameters().getParameter ("in_trim")->convertTo0to1 (6.0f));
    OutputEvents rest;
    extension<clap_plugin_params> (w.plugin, CLAP_EXT_PARAMS)->flush (w.plugin, nullptr, rest.clap());
    EXPECT_EQ (rest.count, 0u);
    juce::MemoryBlock saved;
    amp.getStateInformation (saved);
    const auto tree = pluginstate::treeFromBlock (saved.getData(), (int) saved.getSize());
    EXPECT_EQ ((float) tree.getChildWithName ("Live").getChild (0).getChildWithProperty ("id", "stereo_mode").getProperty ("value"), 0.0f)
        << "the saved state holds the automated value";
    w.plugin->deactivate (w.plugin);
}
} // namespace
