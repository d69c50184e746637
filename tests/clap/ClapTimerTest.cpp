// The built CLAP file's own timer at work with no editor made, as in a DAW playing a project:
// the flagship's capture finishes loading and a console follows its channel parameter moved
// by the host's automation, while the host runs only its main loop (the plug-in's file
// descriptors, or the timer it registered) between blocks. The sound that comes out is
// checked against the same amp made directly in this process and settled by its own loop.

#include "Blocks.h"
#include "ClapTestHost.h"
#include "clap/ClapJuceWrapper.h"
#include "processor/AmpProcessor.h"
#include "processor/channels/Engine.h"
#include "products/ProductRegistry.h"
#include "products/ProductTable.h"

#include "appkit/Folders.h"
#include "support/ChordRender.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
using namespace clapHost;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

/** A built CLAP amp, active, played block by block with the host's automation going in. */
class HostedClap
{
public:
    HostedClap (TestHost& hostIn, uint32_t index) : host (hostIn), block (blockSize, 2, true)
    {
        const auto& factory = builtFactory();
        plugin = host.create (factory, factory.get_plugin_descriptor (&factory, index)->id);
        if (plugin != nullptr && ! plugin->activate (plugin, rate, 1, blockSize))
            plugin = nullptr;
    }

    ~HostedClap()
    {
        if (plugin == nullptr)
            return;
        plugin->deactivate (plugin);
        plugin->destroy (plugin);
    }

    /** A parameter moved by the host, at the next block's first frame. */
    void automate (const juce::String& id, double plain) { pending.push_back ({ id, plain }); }

    /** Plays this many samples of the chord (or of silence), the host's main loop running
        for a moment between blocks as it does in a DAW. */
    std::vector<float> play (int samples, bool chord)
    {
        std::vector<float> out;
        for (int done = 0; done < samples; done += blockSize)
        {
            InputEvents events;
            for (const auto& [id, plain] : pending)
                events.addValue (0, ClapJuceWrapper::idForParameter (id), plain);
            pending.clear();
            for (int i = 0; i < blockSize; ++i)
                block.in[0][(size_t) i] = block.in[1][(size_t) i] = chord ? qmtest::chordAt ((done + i) / rate) : 0.0f;
            block.process.in_events = events.clap();
            EXPECT_EQ (plugin->process (plugin, &block.process), CLAP_PROCESS_CONTINUE);
            out.insert (out.end(), block.outPtrs[0], block.outPtrs[0] + blockSize);
            host.pump (plugin, 1);
        }
        return out;
    }

    /** The same render as qmtest::renderChord gives of a processor. */
    std::vector<float> render()
    {
        play ((int) rate / 2, false);
        return play ((int) rate / 2, true);
    }

    /** Plays on until the render sounds like the wanted one; false when it never does. */
    bool comesToSound (const std::vector<float>& wanted, double& closest)
    {
        closest = 1.0e9;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (std::chrono::steady_clock::now() < end)
        {
            host.pump (plugin, 50);
            closest = std::min (closest, qmtest::apart (render(), wanted));
            if (closest < 1e-2)
                return true;
        }
        return false;
    }

    TestHost& host;
    const clap_plugin* plugin = nullptr;

private:
    Block block;
    std::vector<std::pair<juce::String, double>> pending;
};

// The direct amp played with this process's message loop turning until it is at rest.
void settle (AmpProcessor& processor)
{
    const auto busy = [&] {
        return processor.capturedBlock().player().isLoadPending() || processor.cabinetPool().getNumJobs() > 0
               || processor.chain().cabinet().swapState() != 0 || processor.deviceRestoreTicks() > 0;
    };
    ASSERT_TRUE (qmtest::playUntilAtRest (processor, blockSize, busy)) << "the direct amp never came to rest";
    qmtest::playSilence (processor, (int) rate / 2, blockSize);
}

void setPlain (AmpProcessor& processor, const juce::String& id, float plain)
{
    auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters().getParameter (id));
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
}

const char* const tailIds[] = { "delay_on", "reverb_on", "comp_on", "phaser_on" };

/** One amp made twice, directly and from the built file, both on the factory folder the
    build writes, with the blocks that ring on from one render into the next switched off. */
class ClapTimer : public testing::TestWithParam<Loop>
{
protected:
    void open (uint32_t index)
    {
        direct = ProductRegistry (productTable()[index]);
        ASSERT_NE (direct, nullptr);
        // A DAW gives each plug-in instance a host record of its own.
        hosted.reset();
        host = std::make_unique<TestHost> (GetParam());
        hosted = std::make_unique<HostedClap> (*host, index);
        ASSERT_NE (hosted->plugin, nullptr);
        direct->prepareToPlay (rate, blockSize);
        for (const char* id : tailIds)
            if (direct->parameters().getParameter (id) != nullptr)
            {
                setPlain (*direct, id, 0.0f);
                hosted->automate (id, 0.0);
            }
    }

    std::vector<float> directRender() { return qmtest::renderChord (*direct, rate, blockSize); }

    juce::ScopedJuceInitialiser_GUI juce;
    qmtest::ScopedEnv folder { mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR) };
    std::unique_ptr<TestHost> host;
    std::unique_ptr<AmpProcessor> direct;
    std::unique_ptr<HostedClap> hosted;
};

TEST_P (ClapTimer, TheFlagshipsCaptureLoadsWithoutAnEditor)
{
    open (0);
    ASSERT_NE (hosted, nullptr);
    settle (*direct);
    const auto loaded = directRender();

    // Before its capture lands the amp plays the bare path: the reference must differ from it.
    auto bare = ProductRegistry (productTable().front());
    bare->prepareToPlay (rate, blockSize);
    ASSERT_GT (qmtest::apart (qmtest::renderChord (*bare, rate, blockSize), loaded), 0.05) << "the capture does not change the sound";

    double closest = 0.0;
    EXPECT_TRUE (hosted->comesToSound (loaded, closest)) << "the CLAP amp never played its capture; closest " << closest;
}

// Each console starts on its default channel, then the host moves the channel parameter to
// every other channel in turn; each time the CLAP amp follows to that channel's sound.
TEST_P (ClapTimer, EveryConsoleFollowsTheHostsChannelAutomationWithoutAnEditor)
{
    for (uint32_t index = 0; index < (uint32_t) productTable().size(); ++index)
    {
        SCOPED_TRACE (productTable()[index].name);
        open (index);
        ASSERT_NE (hosted, nullptr);
        auto* engine = dynamic_cast<channels::Engine*> (direct->productEngine());
        if (engine == nullptr)
            continue;
        const auto& lineup = engine->channels().channelLineup();

        settle (*direct);
        std::vector<std::vector<float>> sounds { directRender() };
        double closest = 0.0;
        ASSERT_TRUE (hosted->comesToSound (sounds.front(), closest)) << "never played its first channel; closest " << closest;

        for (int c = 0; c < (int) lineup.channels.size(); ++c)
        {
            if (c == lineup.defaultChannel)
                continue;
            SCOPED_TRACE (lineup.channels[(size_t) c].name);
            setPlain (*direct, lineup.channelParameterId, (float) c);
            hosted->automate (lineup.channelParameterId, (double) c);
            direct->timerCallback();
            settle (*direct);
            sounds.push_back (directRender());
            ASSERT_GT (qmtest::apart (sounds.front(), sounds.back()), 0.02) << "the channel does not change the sound";
            EXPECT_TRUE (hosted->comesToSound (sounds.back(), closest)) << "the CLAP amp never followed; closest " << closest;
        }
        hosted.reset();
        host.reset();
        direct.reset();
    }
}

// Two instances given one host record, as some hosts do: both play their capture, and once
// the first is gone the second's loop still turns (its fd registrations were the first's, or
// its timer reaches the first): a gain change, which the amp's timer applies, still arrives.
// Without fds or timers the loop turns in main-thread callbacks, and the drawn cabinet's job
// comes back through them too.
TEST_P (ClapTimer, InstancesSharingOneHostRecordKeepTheirLoop)
{
    open (0);
    ASSERT_NE (hosted, nullptr);
    settle (*direct);
    const auto loaded = directRender();
    HostedClap second (*host, 0);
    ASSERT_NE (second.plugin, nullptr);
    for (const char* id : tailIds)
        if (direct->parameters().getParameter (id) != nullptr)
            second.automate (id, 0.0);
    double closest = 0.0;
    EXPECT_TRUE (hosted->comesToSound (loaded, closest)) << "the first never played its capture; closest " << closest;
    EXPECT_TRUE (second.comesToSound (loaded, closest)) << "the second never played its capture; closest " << closest;
    EXPECT_TRUE (pumpUntilCabinetDrawn (*host, second.plugin)) << "the second's cabinet job never came back";

    hosted.reset();
    setPlain (*direct, "preamp_gain", 8.5f);
    direct->timerCallback();
    settle (*direct);
    const auto louder = directRender();
    ASSERT_GT (qmtest::apart (louder, loaded), 0.02) << "the gain does not change the sound";
    second.automate ("preamp_gain", 8.5);
    EXPECT_TRUE (second.comesToSound (louder, closest)) << "the second stopped once the first was gone; closest " << closest;
}

INSTANTIATE_TEST_SUITE_P (Hosts, ClapTimer, testing::Values (Loop::fds, Loop::timerOnly, Loop::none),
                          [] (const testing::TestParamInfo<Loop>& tested) { return tested.param == Loop::fds ? "PosixFds" : tested.param == Loop::timerOnly ? "TimerOnly"
                                                                                                                                                            : "CallbacksOnly"; });
} // namespace
