// The console amps' channels as a host meets them: each product started on the factory folder
// the build writes (through the factory-folder override), its channel parameter moved the way a
// host automates it, the timer ticking and the audio rendered through the whole chain.

#include "processor/AmpProcessor.h"
#include "processor/channels/Engine.h"
#include "products/Lineups.h"
#include "products/Products.h"

#include "appkit/Folders.h"
#include "support/AllocationGuard.h"
#include "support/ChordRender.h"
#include "support/Fixtures.h"
#include "support/JuceFixtures.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <thread>

namespace
{
struct Console
{
    const Product& (*product)();
    const channels::Lineup& (*lineup)();
};

const Console consoles[] = {
    { products::corvane, channels::corvaneLineup },
    { products::tamsel, channels::tamselLineup },
    { products::ostrel, channels::ostrelLineup },
    { products::kelbry, channels::kelbryLineup },
    { products::vintry, channels::vintryLineup },
};

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

channels::Engine& engineOf (AmpProcessor& processor)
{
    return *dynamic_cast<channels::Engine*> (processor.productEngine());
}

juce::RangedAudioParameter& parameterOf (AmpProcessor& processor, const juce::String& id)
{
    auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters().getParameter (id));
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

float plainOf (AmpProcessor& processor, const juce::String& id)
{
    auto& p = parameterOf (processor, id);
    return p.convertFrom0to1 (p.getValue());
}

void setPlain (AmpProcessor& processor, const juce::String& id, float plain)
{
    auto& p = parameterOf (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (plain));
}

// A host's automation of the channel choice.
void hostMovesChannel (AmpProcessor& processor, int channel)
{
    auto& lineup = engineOf (processor).channels().channelLineup();
    setPlain (processor, lineup.channelParameterId, (float) channel);
}

void playSilence (AmpProcessor& processor, int samples)
{
    qmtest::playSilence (processor, samples, blockSize);
}

// Plays silence with the message loop (and so the processor's timer) running until the captures,
// the cabinet and the undo history have all come to rest.
void settle (AmpProcessor& processor)
{
    auto& block = processor.capturedBlock();
    const auto busy = [&] {
        // A change not yet made an undo step counts as unrest too.
        const auto& committed = processor.workspace().activeSlot().committed;
        return block.player().isLoadPending() || processor.cabinetPool().getNumJobs() > 0
               || processor.chain().cabinet().swapState() != 0 || processor.deviceRestoreTicks() > 0
               || ! committed.isEquivalentTo (processor.parameters().copyState());
    };
    // At rest for a while, with every landing handed on. The processor's tick, which follows the
    // channel and hands the loads on, is run at each turn too: on a loaded machine the timer
    // thread can miss the whole quiet window, which would then pass for rest.
    const auto tickedBusy = [&] {
        processor.timerCallback();
        return busy();
    };
    ASSERT_TRUE (qmtest::playUntilAtRest (processor, blockSize, tickedBusy)) << "the processor never came to rest";
    // Every fade of a landed capture or cabinet is over.
    playSilence (processor, (int) rate / 2);
}

// A plucked chord after half a second of silence, through the whole chain; the chord part.
std::vector<float> render (AmpProcessor& processor)
{
    return qmtest::renderChord (processor, rate, blockSize);
}

using qmtest::apart;
using qmtest::rms;

// Every per-channel parameter, the device and the cabinet as the state names them.
std::map<juce::String, juce::String> soundOf (AmpProcessor& processor)
{
    std::map<juce::String, juce::String> sound;
    auto& channels = engineOf (processor).channels();
    for (const auto& id : channels.perChannelParameterIds())
        sound[id] = juce::String (channels.parameterValue (id));
    sound["preamp_device"] = juce::String (plainOf (processor, "preamp_device"));
    for (const char* key : { "cab_ir_user", "cab_ir_from" })
        sound[key] = processor.parameters().state[key].toString();
    return sound;
}

// The blocks whose sound depends on what was played long before.
void switchOffTails (AmpProcessor& processor)
{
    for (const char* id : { "delay_on", "reverb_on", "comp_on", "phaser_on" })
        if (processor.parameters().getParameter (id) != nullptr)
            setPlain (processor, id, 0.0f);
}

// A console started on the factory folder, prepared, with the delay and reverb off so a render
// does not depend on what was played before it.
struct Started
{
    explicit Started (const Product& product, const juce::String& factory = QM_FACTORY_BUILD_DIR)
        : folder (mirelka::appkit::factoryFolderVariable, factory.toStdString()),
          processor (std::make_unique<AmpProcessor> (product))
    {
        processor->prepareToPlay (rate, blockSize);
        switchOffTails (*processor);
        settle (*processor);
    }

    qmtest::ScopedEnv folder;
    std::unique_ptr<AmpProcessor> processor;
};
} // namespace

TEST (ChannelEngine, EveryConsoleFollowsAHostThroughEveryChannelWithOneUndoStepEach)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (const auto& console : consoles)
    {
        const auto& product = console.product();
        const auto& lineup = console.lineup();
        SCOPED_TRACE (product.name);
        Started started (product);
        auto& processor = *started.processor;
        auto& engine = engineOf (processor);
        auto& channels = engine.channels();
        ASSERT_EQ (channels.currentChannel(), lineup.defaultChannel);
        ASSERT_EQ (engine.channelFromParameter(), lineup.defaultChannel);

        // The first channel gets a cabinet and a gain of its own, which it must keep.
        channels.selectCabinet (3);
        setPlain (processor, "preamp_gain", 0.8f * parameterOf (processor, "preamp_gain").getNormalisableRange().end);
        settle (processor);

        std::vector<std::vector<float>> sounds { render (processor) };
        std::vector<std::map<juce::String, juce::String>> states { soundOf (processor) };
        const auto steps = processor.workspace().activeSlot().history.size();
        for (int c = 1; c < (int) lineup.channels.size(); ++c)
        {
            SCOPED_TRACE (lineup.channels[(size_t) c].name);
            hostMovesChannel (processor, c);
            processor.timerCallback();
            EXPECT_EQ (channels.currentChannel(), c) << "switched at the next tick";
            EXPECT_EQ ((int) std::lround (plainOf (processor, "preamp_device")), channels.deviceIndex (c));
            settle (processor);
            EXPECT_EQ (processor.workspace().activeSlot().history.size(), steps + (size_t) c) << "one undo step";
            EXPECT_EQ (engine.channelFromParameter(), c);
            sounds.push_back (render (processor));
            states.push_back (soundOf (processor));
            EXPECT_GT (rms (sounds.back()), 1e-3) << "silent";
            for (int b = 0; b < c; ++b)
                EXPECT_GT (apart (sounds[(size_t) b], sounds.back()), 0.02)
                    << "sounds like " << lineup.channels[(size_t) b].name;
        }

        // Undo walks back channel by channel, each step bringing back the sound it left.
        for (int c = (int) lineup.channels.size() - 2; c >= 0; --c)
        {
            SCOPED_TRACE ("undo to " + lineup.channels[(size_t) c].name);
            ASSERT_TRUE (processor.workspace().undo());
            settle (processor);
            EXPECT_EQ (channels.currentChannel(), c);
            EXPECT_EQ (engine.channelFromParameter(), c);
            EXPECT_EQ (soundOf (processor), states[(size_t) c]);
            EXPECT_LT (apart (sounds[(size_t) c], render (processor)), 1e-3);
        }
    }
}

TEST (ChannelEngine, ACabinetThatLandsLongAfterTheSwitchBelongsToTheSwitchesUndoStep)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Started started (products::vintry());
    auto& processor = *started.processor;
    auto& channels = engineOf (processor).channels();
    channels.selectCabinet (5);
    settle (processor);
    const auto before = soundOf (processor);
    const auto steps = processor.workspace().activeSlot().history.size();

    // The switch asks for channel 1's cabinet; the still ticks pass before the drawing is
    // handed back (the message loop does not run meanwhile).
    hostMovesChannel (processor, 1);
    for (int tick = 0; tick < 30; ++tick)
        processor.timerCallback();
    ASSERT_EQ (processor.workspace().activeSlot().history.size(), steps + 1);
    const auto drawnBefore = processor.parameters().state["cab_ir_from"].toString();
    settle (processor);
    ASSERT_NE (processor.parameters().state["cab_ir_from"].toString(), drawnBefore) << "the drawing landed";
    EXPECT_EQ (processor.workspace().activeSlot().history.size(), steps + 1) << "still one undo step";

    ASSERT_TRUE (processor.workspace().undo());
    settle (processor);
    EXPECT_EQ (channels.currentChannel(), 0);
    EXPECT_EQ (soundOf (processor), before);
}

TEST (ChannelEngine, PairsShareOneStoredStateAndEveryChannelsValuesSurviveAStateRoundTrip)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Started started (products::tamsel());
    auto& processor = *started.processor;
    auto& engine = engineOf (processor);
    auto& channels = engine.channels();
    const auto gainEnd = parameterOf (processor, "preamp_gain").getNormalisableRange().end;

    // Inside a pair the gain stays where it is and the boost selector follows the lineup.
    setPlain (processor, "preamp_gain", 0.3f * gainEnd);
    ASSERT_TRUE (engine.switchTo (1));
    EXPECT_NEAR (plainOf (processor, "preamp_gain"), 0.3f * gainEnd, 1e-3);
    const auto boost = channels.channelSelectors (1);
    ASSERT_FALSE (boost.empty());
    EXPECT_EQ ((int) std::lround (plainOf (processor, "preamp_sel1")), boost.front().position);
    EXPECT_EQ (boost.front().positions[boost.front().position], "on");

    // Leaving the pair stores it once, under its base, with the member that played.
    ASSERT_TRUE (engine.switchTo (2));
    const auto node = channels.channelState();
    ASSERT_EQ (node.getNumChildren(), 1);
    const auto stored = node.getChild (0);
    EXPECT_EQ ((int) stored["i"], 0);
    EXPECT_EQ ((int) stored["played"], 1);
    EXPECT_NEAR ((double) stored["preamp_gain"], 0.3 * gainEnd, 1e-3);
    // A channel never played starts from its lineup entry.
    EXPECT_NEAR (plainOf (processor, "reverb_mix"), *channels::tamselLineup().channels[2].reverbMix, 1e-3);
    setPlain (processor, "preamp_gain", 0.7f * gainEnd);

    const auto snapshot = channels.snapshot();
    ASSERT_EQ (snapshot.getNumChildren(), 3);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ ((int) snapshot.getChild (n)["i"], 2 * n);
    EXPECT_EQ ((int) snapshot.getChild (0)["played"], 1);
    EXPECT_EQ ((int) snapshot.getChild (1)["played"], 2);

    // The whole state into a second processor; back on the first pair it plays what was stored.
    settle (processor);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    Started second (products::tamsel());
    auto& restored = *second.processor;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    settle (restored);
    auto& restoredChannels = engineOf (restored).channels();
    EXPECT_EQ (restoredChannels.currentChannel(), 2);
    EXPECT_EQ (engineOf (restored).channelFromParameter(), 2);
    EXPECT_NEAR (plainOf (restored, "preamp_gain"), 0.7f * gainEnd, 1e-3);
    hostMovesChannel (restored, 0);
    restored.timerCallback();
    ASSERT_EQ (restoredChannels.currentChannel(), 0);
    EXPECT_NEAR (plainOf (restored, "preamp_gain"), 0.3f * gainEnd, 1e-3);
    EXPECT_EQ ((int) std::lround (plainOf (restored, "preamp_sel1")), channels.channelSelectors (0).front().position);
    // And the channel left keeps its own gain.
    hostMovesChannel (restored, 3);
    restored.timerCallback();
    ASSERT_EQ (restoredChannels.currentChannel(), 3);
    EXPECT_NEAR (plainOf (restored, "preamp_gain"), 0.7f * gainEnd, 1e-3);
}

TEST (ChannelEngine, AChannelWhoseDeviceIsMissingIsRefusedAndTheParameterReturns)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // The factory folder without the Vintry crunch pack.
    qmtest::TempDir folder;
    std::filesystem::copy (QM_FACTORY_BUILD_DIR, folder.path(), std::filesystem::copy_options::recursive);
    ASSERT_TRUE (std::filesystem::remove (folder.path() / "vintry-crunch.varnelrig.zip"));
    Started started (products::vintry(), juce::String (folder.path().string()));
    auto& processor = *started.processor;
    auto& engine = engineOf (processor);
    auto& channels = engine.channels();
    ASSERT_EQ (channels.deviceIndex (2), -1);
    ASSERT_GE (channels.deviceIndex (3), 0);

    const auto tree = processor.parameters().copyState();
    EXPECT_FALSE (channels.select (2));
    EXPECT_TRUE (processor.parameters().copyState().isEquivalentTo (tree)) << "nothing changed";

    hostMovesChannel (processor, 2);
    processor.timerCallback();
    EXPECT_EQ (channels.currentChannel(), 0);
    EXPECT_EQ (engine.channelFromParameter(), 0) << "the parameter shows the channel still playing";
    hostMovesChannel (processor, 3);
    processor.timerCallback();
    EXPECT_EQ (channels.currentChannel(), 3);
}

TEST (ChannelEngine, AReturnToTheDefaultsPlaysTheDefaultChannelAsAFreshConsoleDoes)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (const auto& console : consoles)
    {
        const auto& product = console.product();
        SCOPED_TRACE (product.name);
        Started fresh (product);
        const auto freshSound = soundOf (*fresh.processor);
        const auto freshRender = render (*fresh.processor);

        Started started (product);
        auto& processor = *started.processor;
        auto& channels = engineOf (processor).channels();
        const int last = (int) console.lineup().channels.size() - 1;
        hostMovesChannel (processor, last);
        processor.timerCallback();
        ASSERT_EQ (channels.currentChannel(), last);
        channels.selectCabinet (4);
        setPlain (processor, "preamp_gain", 0.9f * parameterOf (processor, "preamp_gain").getNormalisableRange().end);
        settle (processor);
        const auto moved = soundOf (processor);

        processor.resetToDefaults();
        settle (processor);
        EXPECT_EQ (channels.currentChannel(), console.lineup().defaultChannel);
        EXPECT_EQ (engineOf (processor).channelFromParameter(), console.lineup().defaultChannel);
        const auto* device = processor.parameters().getParameter ("preamp_device");
        EXPECT_EQ (device->getValue(), processor.defaultFor (*device));
        EXPECT_EQ ((int) std::lround (plainOf (processor, "preamp_device")), channels.deviceIndex (channels.currentChannel()));
        // The fixture switched them off in both, and a reset turns them on again.
        switchOffTails (processor);
        settle (processor);
        EXPECT_EQ (soundOf (processor), freshSound);
        EXPECT_LT (apart (render (processor), freshRender), 1e-3);

        // One undo step brings the channel back.
        const auto& history = processor.workspace().activeSlot().history;
        while (! history.empty() && history.back().kind != Workspace::Store)
            ASSERT_TRUE (processor.workspace().undo());
        ASSERT_TRUE (processor.workspace().undo());
        settle (processor);
        EXPECT_EQ (channels.currentChannel(), last);
        EXPECT_EQ (soundOf (processor), moved);
    }
}

TEST (ChannelEngineConcurrency, AHostSwitchesEveryChannelWhileTheAudioThreadPlaysWithoutAllocatingOrLocking)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Started started (products::kelbry());
    auto& processor = *started.processor;
    const int count = (int) channels::kelbryLineup().channels.size();

    std::atomic<bool> playing { true };
    std::atomic<int> blocks { 0 };
    std::size_t allocations = 0, locks = 0;
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        qmtest::AllocationGuard guard;
        while (playing.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.2f * (float) std::sin (0.03 * (blocks.load() * blockSize + i)));
            processor.processBlock (buffer, midi);
            ++blocks;
        }
        allocations = guard.allocations();
        locks = guard.locks();
    });
    // Every channel and back, each switch with its capture load and cabinet drawing landing
    // while the audio plays.
    for (int round = 0; round < 2; ++round)
        for (int c = 0; c < count; ++c)
        {
            const int target = (c + 1) % count;
            hostMovesChannel (processor, target);
            const int from = blocks.load();
            ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] {
                return blocks.load() > from + 40 && engineOf (processor).channels().currentChannel() == target
                       && ! processor.capturedBlock().player().isLoadPending()
                       && processor.cabinetPool().getNumJobs() == 0;
            }));
        }
    playing = false;
    audio.join();
    EXPECT_EQ (engineOf (processor).channels().currentChannel(), 0);
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
}
