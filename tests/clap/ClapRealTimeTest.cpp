// The process and flush callbacks on a host's audio thread: no allocation, no lock, and
// parameter traffic that crosses threads without a race.

#include "Blocks.h"
#include "ClapTestHost.h"
#include "TestAmp.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace clapHost;

// The frame count and audio ports configuration of one run. The test body takes configuration 1 as
// one channel and treats other ids as two.
struct RealTimeCase
{
    uint32_t blockSize;
    clap_id portConfig;
};

class ClapRealTime : public testing::TestWithParam<RealTimeCase>
{};

// Runs each plug-in in the factory through 40 prepared blocks on a thread of its own. The guard
// wraps the plug-in calls and little else, so a count above zero points at process or flush.
TEST_P (ClapRealTime, ProcessAndFlushNeitherAllocateNorLock)
{
    const auto [blockSize, portConfig] = GetParam();
    const auto& factory = builtFactory();
    TestHost host;

    // The guard sees what the opened file does, or the zero counts below would prove nothing.
    {
        qmtest::AllocationGuard guard;
        const auto* plugin = factory.create_plugin (&factory, host.clap(), factory.get_plugin_descriptor (&factory, 0)->id);
        ASSERT_NE (plugin, nullptr);
        EXPECT_GT (guard.allocations(), 0u);
        // The lock check applies only where the guard reports that it can count locks.
        if (qmtest::AllocationGuard::countsLocks())
        {
            EXPECT_GT (guard.locks(), 0u);
        }
        plugin->destroy (plugin);
    }

    for (uint32_t index = 0; index < factory.get_plugin_count (&factory); ++index)
    {
        const auto* plugin = host.create (factory, factory.get_plugin_descriptor (&factory, index)->id);
        ASSERT_NE (plugin, nullptr);
        SCOPED_TRACE (plugin->desc->name);
        // CLAP allows a ports configuration to be selected only while the plug-in is inactive, so
        // this comes before activate.
        ASSERT_TRUE (extension<clap_plugin_audio_ports_config> (plugin, CLAP_EXT_AUDIO_PORTS_CONFIG)->select (plugin, portConfig));
        const auto* params = extension<clap_plugin_params> (plugin, CLAP_EXT_PARAMS);

        // Everything the audio thread touches is made beforehand.
        constexpr int blocks = 40;
        std::vector<std::unique_ptr<Block>> audio;
        // Sized at once, because each InputEvents stores its own address as the list's context; a
        // vector that grew would move the elements and leave those pointers behind.
        std::vector<InputEvents> events (blocks);
        for (int b = 0; b < blocks; ++b)
        {
            const uint32_t channels = portConfig == 1 ? 1u : 2u;
            audio.push_back (std::make_unique<Block> (blockSize, channels, b % 2 == 0, channels));
            // The phase runs on across blocks: with 64 frames, block 1 starts at sample 64, or 3.2
            // radians, so the sine has no jump at the seam.
            for (auto& channel : audio.back()->in)
                for (uint32_t i = 0; i < blockSize; ++i)
                    channel[i] = 0.3f * std::sin (0.05f * (float) (b * (int) blockSize + (int) i));
            for (uint32_t k = 0; k < params->count (plugin); ++k)
            {
                clap_param_info info {};
                params->get_info (plugin, k, &info);
                // The modulo keeps the frame inside the block: parameter 10 in block 3 of 64
                // frames gives 73 % 64 = 9. The value steps through 0, 25 and 50 percent of the
                // range, so neighbouring blocks ask for different values.
                events[(size_t) b].addValue ((k * 7 + (uint32_t) b) % blockSize, info.id,
                                             info.min_value + 0.25 * (info.max_value - info.min_value) * (b % 3));
            }
        }
        // One queue takes the output of all 40 blocks and is not emptied between them; once full
        // it refuses events.
        OutputEvents out;

        ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, blockSize));
        size_t allocations = 0, frees = 0, locks = 0;
        // CLAP wants start_processing and stop_processing on the audio thread. Both stay outside
        // the guard, so their work is not counted.
        std::thread audioThread ([&] {
            plugin->start_processing (plugin);
            for (int b = 0; b < blocks; ++b)
            {
                auto& block = *audio[(size_t) b];
                block.process.in_events = events[(size_t) b].clap();
                block.process.out_events = out.clap();
                // A new guard for each block, whose counts are added up below. Blocks 0, 10, 20
                // and 30 also measure a flush, which CLAP allows on the audio thread while the
                // plug-in is active.
                qmtest::AllocationGuard guard;
                plugin->process (plugin, &block.process);
                if (b % 10 == 0)
                    params->flush (plugin, events[(size_t) b].clap(), out.clap());
                allocations += guard.allocations();
                frees += guard.frees();
                locks += guard.locks();
            }
            plugin->stop_processing (plugin);
        });
        // The join orders the thread's writes before the reads below, so the plain counters need
        // no atomics.
        audioThread.join();
        EXPECT_EQ (allocations, 0u);
        EXPECT_EQ (frees, 0u);
        EXPECT_EQ (locks, 0u);

        plugin->deactivate (plugin);
        host.runCallback (plugin);
        plugin->destroy (plugin);
    }
}

INSTANTIATE_TEST_SUITE_P (Blocks, ClapRealTime,
                          testing::Values (RealTimeCase { 64, 0 }, RealTimeCase { 512, 0 }, RealTimeCase { 64, 1 }),
                          [] (const testing::TestParamInfo<RealTimeCase>& tested) {
                              // Gives 64FramesStereo, 512FramesStereo and 64FramesMono; GoogleTest
                              // needs these suffixes to be unique.
                              return std::to_string (tested.param.blockSize) + (tested.param.portConfig == 1 ? "FramesMono" : "FramesStereo");
                          });

TEST (ClapRealTimeEvents, EditorChangesLeaveThroughProcessWithoutAllocating)
{
    TestHost host;
    WrappedAmp w (host);
    ASSERT_TRUE (w.plugin->activate (w.plugin, 48000.0, 1, 64));

    // Waiting on the way to the host: a gesture with its value, and a host change coming in.
    w.amp().mode->beginChangeGesture();
    *w.amp().mode = 2;
    w.amp().mode->endChangeGesture();
    InputEvents events;
    events.addValue (10, ClapJuceWrapper::idForParameter ("t_gain"), 0.5);
    Block block (64, 2, true);
    OutputEvents out;
    block.process.in_events = events.clap();
    block.process.out_events = out.clap();

    size_t allocations = 0, frees = 0, locks = 0;
    std::thread audioThread ([&] {
        // Made inside the thread, so starting the thread is not part of the measured span.
        qmtest::AllocationGuard guard;
        w.plugin->process (w.plugin, &block.process);
        allocations = guard.allocations();
        frees = guard.frees();
        locks = guard.locks();
    });
    audioThread.join();
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (frees, 0u);
    EXPECT_EQ (locks, 0u);
    // Begin, value and end of the mode gesture. The host's own t_gain change must not be echoed,
    // or the count would be higher.
    EXPECT_EQ (out.count, 3u);
    w.plugin->deactivate (w.plugin);
}

//==============================================================================
TEST (ClapConcurrency, EditorAndHostChangesCrossThreadsWithoutLoss)
{
    TestHost host;
    WrappedAmp w (host);
    constexpr int blocks = 1500;
    constexpr int gestures = 300;
    ASSERT_TRUE (w.plugin->activate (w.plugin, 48000.0, 1, 32));

    // Filled before the thread starts and not changed afterwards, so the audio thread reads them
    // without a lock. List 3 sets 0.3 at frame 3; the last frame used, 15, fits the 32-frame
    // block.
    std::vector<InputEvents> events (16);
    for (size_t b = 0; b < events.size(); ++b)
        events[b].addValue ((uint32_t) b, ClapJuceWrapper::idForParameter ("t_gain"), 0.1 * (double) b);

    std::atomic<bool> audioDone { false };
    // Written by the audio thread until the join, and by this thread only after it.
    int begins = 0, ends = 0, modeValues = 0;
    std::thread audioThread ([&] {
        Block block (32, 2, true);
        OutputEvents out;
        for (int b = 0; b < blocks; ++b)
        {
            // Emptied for each block, so an event is counted once and the queue starts with its
            // full room.
            out.count = 0;
            block.process.in_events = events[(size_t) b % events.size()].clap();
            block.process.out_events = out.clap();
            w.plugin->process (w.plugin, &block.process);
            for (size_t i = 0; i < out.count; ++i)
            {
                begins += out.received[i].type == CLAP_EVENT_PARAM_GESTURE_BEGIN;
                ends += out.received[i].type == CLAP_EVENT_PARAM_GESTURE_END;
                // Counts value events of any parameter, so an echoed t_gain change would also
                // break the final total.
                modeValues += out.received[i].type == CLAP_EVENT_PARAM_VALUE;
            }
            if (b % 8 == 0)
                std::this_thread::yield();
        }
        audioDone = true;
    });

    for (int i = 0; i < gestures; ++i)
    {
        w.amp().mode->beginChangeGesture();
        *w.amp().mode = i % 3;
        w.amp().mode->endChangeGesture();
        // Serves main-thread requests between gestures, while the audio thread is processing.
        host.runCallback (w.plugin);
    }
    while (! audioDone)
        host.runCallback (w.plugin);
    audioThread.join();

    // What the audio thread had no block left for goes out through flush, a host queue at a
    // time, as a host drains it: when the audio thread ran ahead, more is left than one holds.
    for (int flushes = 0; flushes < 3 * gestures; ++flushes)
    {
        // A new, empty queue for each pass. The limit of 900 passes equals the three events of
        // each of 300 gestures, so even one event per flush would drain them all.
        OutputEvents rest;
        w.params().flush (w.plugin, nullptr, rest.clap());
        for (size_t i = 0; i < rest.count; ++i)
        {
            begins += rest.received[i].type == CLAP_EVENT_PARAM_GESTURE_BEGIN;
            ends += rest.received[i].type == CLAP_EVENT_PARAM_GESTURE_END;
            modeValues += rest.received[i].type == CLAP_EVENT_PARAM_VALUE;
        }
        if (rest.count == 0)
            break;
    }
    // Exact totals catch a doubled event as well as a lost one.
    EXPECT_EQ (begins, gestures);
    EXPECT_EQ (ends, gestures);
    EXPECT_EQ (modeValues, gestures);
    w.plugin->deactivate (w.plugin);
}
} // namespace
