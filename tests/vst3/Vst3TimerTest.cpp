// The hosted amp's own timer at work with no editor open, as in a DAW playing a project: the
// flagship's capture finishes loading and a console follows its channel parameter moved by
// the host, while the host only plays blocks and never turns its own message loop. The sound
// that comes out is checked against the same amp made directly in this process and settled
// by this process's loop.

#include "processor/AmpProcessor.h"
#include "processor/channels/Engine.h"
#include "products/ProductRegistry.h"
#include "products/ProductTable.h"

#include "appkit/Folders.h"
#include "support/ChordRender.h"
#include "support/ScopedEnv.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

void playSilence (juce::AudioProcessor& processor, int samples)
{
    qmtest::playSilence (processor, samples, blockSize);
}

std::vector<float> render (juce::AudioProcessor& processor)
{
    return qmtest::renderChord (processor, rate, blockSize);
}

using qmtest::apart;

// The direct amp played with this process's message loop turning until its captures and
// cabinet have landed and every fade is over.
void settle (AmpProcessor& processor)
{
    const auto busy = [&] {
        return processor.capturedBlock().player().isLoadPending() || processor.cabinetPool().getNumJobs() > 0
               || processor.chain().cabinet().swapState() != 0 || processor.deviceRestoreTicks() > 0;
    };
    ASSERT_TRUE (qmtest::playUntilAtRest (processor, blockSize, busy)) << "the direct amp never came to rest";
    playSilence (processor, (int) rate / 2);
}

// The direct amp's parameter and its place in the hosted list, which keeps the amp's order.
struct Place
{
    juce::RangedAudioParameter* own = nullptr;
    int index = -1;
};

Place placeOf (AmpProcessor& processor, const juce::String& id)
{
    Place place;
    place.own = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters().getParameter (id));
    if (place.own != nullptr)
        place.index = processor.getParameters().indexOf (place.own);
    return place;
}

const char* const tailIds[] = { "delay_on", "reverb_on", "comp_on", "phaser_on" };

/** One amp made twice: directly, settled by this process's loop, and hosted from the built
    bundle through JUCE's VST3 hosting, both on the factory folder the build writes. */
class Vst3Timer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        format.findAllTypesForFile (found, QM_VST3_BUNDLE);
        ASSERT_EQ (found.size(), (int) productTable().size());
    }

    void open (const ProductTableRow& row)
    {
        direct = ProductRegistry (row);
        ASSERT_NE (direct, nullptr);
        for (const auto* d : found)
            if (d->name == row.name)
            {
                juce::String error;
                hosted = format.createInstanceFromDescription (*d, rate, blockSize, error);
                ASSERT_NE (hosted, nullptr) << error;
            }
        ASSERT_NE (hosted, nullptr) << "no " << row.name << " in the bundle";
        ASSERT_GT (hosted->getParameters().size(), direct->getParameters().size());
        direct->prepareToPlay (rate, blockSize);
        hosted->prepareToPlay (rate, blockSize);
        // Blocks that ring on from one render into the next are switched off on both.
        for (const char* id : tailIds)
            if (const auto place = placeOf (*direct, id); place.own != nullptr)
                setBoth (place, 0.0f);
    }

    // The host's automation: the hosted parameter moves, and the direct one with it.
    void setBoth (const Place& place, float plain)
    {
        const float normalised = place.own->convertTo0to1 (plain);
        place.own->setValueNotifyingHost (normalised);
        hosted->getParameters()[place.index]->setValueNotifyingHost (normalised);
    }

    // Plays the hosted amp as a DAW's audio thread does, without turning this process's
    // message loop, until it sounds like the wanted render; false when it never does.
    bool hostedComesToSound (const std::vector<float>& wanted, double& closest)
    {
        closest = 1.0e9;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (std::chrono::steady_clock::now() < end)
        {
            for (int i = 0; i < 10; ++i)
            {
                playSilence (*hosted, blockSize);
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
            closest = std::min (closest, apart (render (*hosted), wanted));
            if (closest < 1e-2)
                return true;
        }
        return false;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    qmtest::ScopedEnv folder { mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR) };
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    std::unique_ptr<AmpProcessor> direct;
    std::unique_ptr<juce::AudioPluginInstance> hosted;
};

TEST_F (Vst3Timer, TheFlagshipsCaptureLoadsWithoutAnEditorOrTheHostsLoop)
{
    open (productTable().front());
    ASSERT_NE (hosted, nullptr);
    settle (*direct);
    const auto loaded = render (*direct);

    // Before its capture lands the amp plays the bare path: the reference must differ from it.
    auto bare = ProductRegistry (productTable().front());
    bare->prepareToPlay (rate, blockSize);
    playSilence (*bare, blockSize);
    ASSERT_GT (apart (render (*bare), loaded), 0.05) << "the capture does not change the sound";

    double closest = 0.0;
    EXPECT_TRUE (hostedComesToSound (loaded, closest)) << "the hosted amp never played its capture; closest " << closest;
}

// Each console starts on its default channel, then the host moves the channel parameter to
// every other channel in turn; each time the hosted amp follows to that channel's sound.
TEST_F (Vst3Timer, EveryConsoleFollowsTheHostsChannelAutomationWithoutAnEditor)
{
    for (const auto& row : productTable())
    {
        SCOPED_TRACE (row.name);
        open (row);
        ASSERT_NE (hosted, nullptr);
        auto* engine = dynamic_cast<channels::Engine*> (direct->productEngine());
        if (engine == nullptr)
            continue;
        const auto& lineup = engine->channels().channelLineup();
        const auto channel = placeOf (*direct, lineup.channelParameterId);
        ASSERT_GE (channel.index, 0);

        settle (*direct);
        std::vector<std::vector<float>> sounds { render (*direct) };
        double closest = 0.0;
        ASSERT_TRUE (hostedComesToSound (sounds.front(), closest)) << "never played its first channel; closest " << closest;

        for (int c = 0; c < (int) lineup.channels.size(); ++c)
        {
            if (c == lineup.defaultChannel)
                continue;
            SCOPED_TRACE (lineup.channels[(size_t) c].name);
            setBoth (channel, (float) c);
            direct->timerCallback();
            settle (*direct);
            sounds.push_back (render (*direct));
            ASSERT_GT (apart (sounds.front(), sounds.back()), 0.02) << "the channel does not change the sound";
            EXPECT_TRUE (hostedComesToSound (sounds.back(), closest)) << "the hosted amp never followed; closest " << closest;
        }
        hosted.reset();
        direct.reset();
    }
}
} // namespace
