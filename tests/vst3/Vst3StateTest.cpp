// A saved project reopened through JUCE's own VST3 hosting of the built bundle, the way a DAW
// does it: every parameter, the registers and the input choice come back, and the first
// block after the reopening already plays them.

#include "processor/AmpProcessor.h"
#include "processor/PluginState.h"
#include "processor/channels/Engine.h"
#include "products/ProductRegistry.h"
#include "products/ProductTable.h"
#include "support/Fixtures.h"
#include "support/JuceFixtures.h"
#include "support/ScopedEnv.h"
#include "appkit/Folders.h"
#include "support/Measure.h"
#include "vst3/HostedState.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include <thread>

namespace
{
using qmtest::ampTreeOf, qmtest::withAmpBlock;

/** The bundle as a DAW sees it: one description per amp. */
class Vst3State : public ::testing::Test
{
protected:
    void SetUp() override
    {
        format.findAllTypesForFile (found, QM_VST3_BUNDLE);
        ASSERT_EQ (found.size(), (int) productTable().size());
    }

    std::unique_ptr<juce::AudioPluginInstance> open (const char* name)
    {
        for (const auto* d : found)
            if (d->name == name)
            {
                juce::String error;
                auto instance = format.createInstanceFromDescription (*d, 48000.0, 256, error);
                EXPECT_NE (instance, nullptr) << error;
                return instance;
            }
        ADD_FAILURE() << "no " << name << " in the bundle";
        return nullptr;
    }

    static void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
};

/** A normalised value on the parameter's own grid, away from its default, different per seed. */
float gridValue (const juce::RangedAudioParameter& p, int seed)
{
    const auto& range = p.getNormalisableRange();
    float plain = range.start + (0.17f + 0.063f * (float) (seed % 12)) * (range.end - range.start);
    plain = range.snapToLegalValue (plain);
    if (p.convertTo0to1 (plain) == p.getDefaultValue())
        plain = range.snapToLegalValue (plain == range.end ? range.start : range.end);
    return p.convertTo0to1 (plain);
}

/** Index of a console's channel parameter among the processor's parameters; -1 for the flagship. */
int channelParameterIndex (AmpProcessor& processor)
{
    auto* engine = dynamic_cast<channels::Engine*> (processor.productEngine());
    if (engine == nullptr)
        return -1;
    return processor.getParameters().indexOf (
        processor.parameters().getParameter (engine->channels().channelLineup().channelParameterId));
}

TEST_F (Vst3State, EveryParameterComesBackInAFreshInstanceOfEachAmp)
{
    for (const auto& row : productTable())
    {
        SCOPED_TRACE (row.name);
        auto direct = ProductRegistry (row);
        auto source = open (row.name);
        ASSERT_NE (source, nullptr);
        const auto& own = direct->getParameters();
        const auto& hosted = source->getParameters();
        ASSERT_GE (hosted.size(), own.size());

        // Set through the host, each on its own grid, and saved at once as a DAW may. A console's
        // channel stays: a channel switch brings its own settings (tested apart).
        std::vector<float> wanted;
        const int channel = channelParameterIndex (*direct);
        for (int i = 0; i < own.size(); ++i)
        {
            wanted.push_back (i == channel ? hosted[i]->getValue()
                                           : gridValue (*static_cast<juce::RangedAudioParameter*> (own[i]), i));
            hosted[i]->setValueNotifyingHost (wanted.back());
        }
        juce::MemoryBlock saved;
        source->getStateInformation (saved);

        auto fresh = open (row.name);
        ASSERT_NE (fresh, nullptr);
        fresh->setStateInformation (saved.getData(), (int) saved.getSize());
        pump (200);

        int wrong = 0;
        for (int i = 0; i < own.size(); ++i)
        {
            const float got = fresh->getParameters()[i]->getValue();
            if (std::abs (got - wanted[(size_t) i]) > 1e-6f)
            {
                ++wrong;
                ADD_FAILURE() << own[i]->getName (64) << ": " << got << " instead of " << wanted[(size_t) i];
            }
        }
        EXPECT_EQ (wrong, 0) << "of " << own.size();
    }
}

TEST_F (Vst3State, RegistersAndTheInputChoiceComeBackInAFreshInstance)
{
    for (const auto& row : productTable())
    {
        SCOPED_TRACE (row.name);
        // A project saved with registers in use: the sound made directly, the state a host holds.
        auto direct = ProductRegistry (row);
        auto& ws = direct->workspace();
        for (int r : { 1, 3, 0 })
        {
            ws.selectSnap (r);
            // A console's channel first, followed by its engine, then the rest.
            const int channel = channelParameterIndex (*direct);
            if (channel >= 0)
            {
                auto* p = static_cast<juce::RangedAudioParameter*> (direct->getParameters()[channel]);
                p->setValueNotifyingHost (gridValue (*p, channel + 5 * r));
                direct->productEngine()->followChannel();
            }
            for (int i = 0; i < direct->getParameters().size(); ++i)
                if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (direct->getParameters()[i]))
                    if (i != channel && direct->parameters().getParameter (p->getParameterID()) != nullptr)
                        p->setValueNotifyingHost (gridValue (*p, i + 5 * r));
            ws.commit();
        }
        ws.selectSnap (1);
        direct->setInputChoice (1);
        // A cabinet the state names by its drawing is adopted when the drawing lands, on the
        // message loop: saved before, the fresh instance would adopt it on its own and differ.
        const auto saved = [&direct] {
            juce::MemoryBlock b;
            direct->getStateInformation (b);
            return b;
        };
        ASSERT_TRUE (qmtest::runMessageLoopUntil (
            [&] {
                const auto b = saved();
                const auto live = pluginstate::treeFromBlock (b.getData(), (int) b.getSize()).getChildWithName ("Live").getChild (0);
                return live.getProperty (pluginstate::cabIrFromKey).toString().isEmpty()
                       || live.getProperty (pluginstate::cabIrUserKey).toString().isNotEmpty();
            },
            60000))
            << "the drawn cabinet never landed";
        const auto block = saved();
        const auto expected = pluginstate::treeFromBlock (block.getData(), (int) block.getSize());

        auto host = open (row.name);
        ASSERT_NE (host, nullptr);
        juce::MemoryBlock empty;
        host->getStateInformation (empty);
        const auto project = withAmpBlock (empty, block);
        ASSERT_GT (project.getSize(), 0u);

        auto fresh = open (row.name);
        ASSERT_NE (fresh, nullptr);
        fresh->setStateInformation (project.getData(), (int) project.getSize());
        pump (200);
        juce::MemoryBlock again;
        fresh->getStateInformation (again);
        const auto got = ampTreeOf (again);
        ASSERT_TRUE (got.isValid());
        EXPECT_EQ (got.getProperty ("active").toString(), "1");
        EXPECT_EQ (got.getProperty ("input").toString(), "right");
        EXPECT_TRUE (got.getChildWithName ("Snaps").isEquivalentTo (expected.getChildWithName ("Snaps")));
        EXPECT_TRUE (got.getChildWithName ("Live").isEquivalentTo (expected.getChildWithName ("Live")));
    }
}

/** Plays the first 94 blocks of the guitar recording through a hosted amp, stereo, 256 frames each. */
std::vector<float> playRecording (juce::AudioPluginInstance& amp)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (
        new juce::FileInputStream (juce::File (qmtest::fixture ("audio/di_guitar_lead.wav").string())), true));
    constexpr int length = 94 * 256;
    juce::AudioBuffer<float> di (1, length);
    reader->read (&di, 0, length, 0, true, false);
    amp.prepareToPlay (48000.0, 256);
    std::vector<float> out;
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += 256)
    {
        juce::AudioBuffer<float> block (2, 256);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, di, 0, start, 256);
        amp.processBlock (block, midi);
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + 256);
    }
    amp.releaseResources();
    return out;
}

TEST_F (Vst3State, AUserImpulseResponseAndTheParametersComeBackWithTheSameSound)
{
    const juce::File cab (qmtest::fixture ("ir/cab_eminence_44k1.wav").string());
    for (const auto& row : productTable())
    {
        SCOPED_TRACE (row.name);
        // A project made with a user file for the cabinet; the amp block and the echoes are off,
        // so that the cabinet is what is heard.
        auto direct = ProductRegistry (row);
        for (const auto& [id, plain] : { std::pair { "preamp_on", 0.0f }, { "reverb_on", 0.0f }, { "delay_on", 0.0f }, { "in_trim", 4.0f }, { "cab_lpf_on", 1.0f }, { "cab_lpf_hz", 5000.0f } })
            if (auto* p = direct->parameters().getParameter (id))
                p->setValueNotifyingHost (p->convertTo0to1 (plain));
        ASSERT_TRUE (direct->loadUserIr (cab));
        juce::MemoryBlock block;
        direct->getStateInformation (block);

        // Into a hosted amp, saved by the host, reopened in another.
        auto first = open (row.name);
        ASSERT_NE (first, nullptr);
        juce::MemoryBlock empty;
        first->getStateInformation (empty);
        const auto project = withAmpBlock (empty, block);
        first->setStateInformation (project.getData(), (int) project.getSize());
        pump (100);
        juce::MemoryBlock saved;
        first->getStateInformation (saved);
        auto second = open (row.name);
        ASSERT_NE (second, nullptr);
        second->setStateInformation (saved.getData(), (int) saved.getSize());
        pump (100);

        for (int i = 0; i < direct->getParameters().size(); ++i)
            EXPECT_EQ (second->getParameters()[i]->getValue(), direct->getParameters()[i]->getValue())
                << direct->getParameters()[i]->getName (64);
        juce::MemoryBlock reopened;
        second->getStateInformation (reopened);
        const auto irs = ampTreeOf (reopened).getChildWithName ("EmbeddedIRs");
        ASSERT_EQ (irs.getNumChildren(), 1);
        juce::MemoryBlock file;
        ASSERT_TRUE (cab.loadFileAsData (file));
        EXPECT_EQ (*irs.getChild (0)["data"].getBinaryData(), file);

        // Both hosted amps play the file's cabinet alike, and it is heard.
        const auto heard = playRecording (*second), meant = playRecording (*first);
        const std::vector<double> reference (meant.begin(), meant.end());
        EXPECT_LT (qmtest::relativeErrorDb (heard, reference), -90.0);
        second->getParameters()[direct->getParameters().indexOf (direct->parameters().getParameter ("cab_on"))]->setValueNotifyingHost (0.0f);
        const auto uncabineted = playRecording (*second);
        EXPECT_GT (qmtest::relativeErrorDb (uncabineted, reference), -20.0) << "the cabinet is heard";
    }
}

// A console's channel chosen through the host and saved 0, 10, 50 or 100 ms later, before or
// after the amp's own timer has switched to it: a fresh instance reopens on that channel, and
// once both have settled it reads every parameter as the first instance does.
TEST_F (Vst3State, AChannelChosenJustBeforeASaveIsTheOneReopened)
{
    // A channel switch needs its channel's device: the factory data the build writes.
    const qmtest::ScopedEnv folder { mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR) };
    for (const auto& row : productTable())
    {
        auto direct = ProductRegistry (row);
        const int channel = channelParameterIndex (*direct);
        if (channel < 0)
            continue;
        auto* own = static_cast<juce::RangedAudioParameter*> (direct->getParameters()[channel]);
        const int count = (int) own->getNormalisableRange().end + 1;
        for (const int waitMs : { 0, 10, 50, 100 })
        {
            SCOPED_TRACE (juce::String (row.name) + ", saved after " + juce::String (waitMs) + " ms");
            auto source = open (row.name);
            ASSERT_NE (source, nullptr);
            pump (300);
            auto* hosted = source->getParameters()[channel];
            const int before = (int) std::nearbyint (own->convertFrom0to1 (hosted->getValue()));
            const int chosen = (before + 1) % count;
            hosted->setValueNotifyingHost (own->convertTo0to1 ((float) chosen));
            if (waitMs > 0)
                juce::Thread::sleep (waitMs);
            juce::MemoryBlock saved;
            source->getStateInformation (saved);

            auto fresh = open (row.name);
            ASSERT_NE (fresh, nullptr);
            fresh->setStateInformation (saved.getData(), (int) saved.getSize());
            pump (600);
            EXPECT_EQ ((int) std::nearbyint (own->convertFrom0to1 (fresh->getParameters()[channel]->getValue())), chosen)
                << "reopened on another channel; the first plays "
                << (int) std::nearbyint (own->convertFrom0to1 (hosted->getValue())) << ", was on " << before;
            int wrong = 0;
            for (int i = 0; i < direct->getParameters().size(); ++i)
            {
                const float mine = source->getParameters()[i]->getValue(), theirs = fresh->getParameters()[i]->getValue();
                if (std::abs (mine - theirs) > 1e-6f && ++wrong <= 5)
                    ADD_FAILURE() << direct->getParameters()[i]->getName (64) << ": " << theirs << " reopened, " << mine << " in the first";
            }
            EXPECT_EQ (wrong, 0);
        }
    }
}

TEST_F (Vst3State, TheFirstBlockAfterReopeningPlaysTheRestoredSound)
{
    // Mono from the right input: a sound a default amp does not make.
    const auto& row = productTable()[1];
    auto direct = ProductRegistry (row);
    auto* mode = direct->parameters().getParameter ("stereo_mode");
    mode->setValueNotifyingHost (mode->convertTo0to1 (0.0f));
    // The console's drawn cabinet, which a fresh instance may already hold, is not what is listened for.
    direct->parameters().getParameter ("cab_on")->setValueNotifyingHost (0.0f);
    direct->setInputChoice (1);
    juce::MemoryBlock block;
    direct->getStateInformation (block);

    for (int attempt = 0; attempt < 5; ++attempt)
    {
        auto host = open (row.name);
        ASSERT_NE (host, nullptr);
        juce::MemoryBlock empty;
        host->getStateInformation (empty);
        const auto project = withAmpBlock (empty, block);

        // Create, restore, prepare, play: no message-loop turn in between.
        auto fresh = open (row.name);
        ASSERT_NE (fresh, nullptr);
        fresh->setStateInformation (project.getData(), (int) project.getSize());
        fresh->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> audio (2, 256);
        for (int i = 0; i < 256; ++i)
        {
            audio.setSample (0, i, 0.25f);
            audio.setSample (1, i, -0.5f);
        }
        juce::MidiBuffer midi;
        fresh->processBlock (audio, midi);
        fresh->releaseResources();
        // The left side carries the fold: the right input where the state was restored, late
        // by the amp's latency, through the guitar input's 50 Hz high-pass and settled through
        // the limiter's filters.
        // The host takes the latency's news on its message loop, which may turn only now; the
        // plug-in sends it from its own message thread, so on a busy machine it can take a while.
        for (int wait = 0; wait < 500 && fresh->getLatencySamples() == 0; ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        const int late = fresh->getLatencySamples();
        ASSERT_GT (late, 0);
        ASSERT_LT (late, 128);
        std::vector<double> heard (256, 0.0);
        std::fill (heard.begin() + late, heard.end(), -0.5);
        heard = qmtest::butterworthHighPass (heard, 50.0, 48000.0);
        for (int i = 128; i < 256; ++i)
            ASSERT_NEAR (audio.getSample (0, i), heard[(size_t) i], 1e-3f) << "attempt " << attempt << ", sample " << i;
    }
}
/** Two seconds of the guitar recording, 256-frame blocks, both channels, from the first block a
    hosted amp plays after preparing in the mode asked for. */
std::vector<float> renderAtOnce (juce::AudioPluginInstance& amp, bool offline, bool prepare = true)
{
    constexpr int blocks = 375, block = 256;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (
        new juce::FileInputStream (juce::File (qmtest::fixture ("audio/di_guitar_lead.wav").string())), true));
    juce::AudioBuffer<float> di (1, blocks * block);
    reader->read (&di, 0, blocks * block, 0, true, false);
    amp.setNonRealtime (offline);
    if (prepare)
        amp.prepareToPlay (48000.0, block);
    std::vector<float> out;
    juce::MidiBuffer midi;
    for (int start = 0; start < blocks * block; start += block)
    {
        juce::AudioBuffer<float> audio (2, block);
        for (int ch = 0; ch < 2; ++ch)
            audio.copyFrom (ch, 0, di, 0, start, block);
        amp.processBlock (audio, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.insert (out.end(), audio.getReadPointer (ch), audio.getReadPointer (ch) + block);
    }
    amp.releaseResources();
    return out;
}

/** Brings a hosted amp to rest the way a user's session does: it plays silence in real time,
    at most as fast as real time, for four seconds, while its own message thread lands the
    capture, the cabinet and the channel it asked for and every ramp runs out. */
void settleInRealTime (juce::AudioPluginInstance& amp)
{
    constexpr int block = 256;
    amp.setNonRealtime (false);
    amp.prepareToPlay (48000.0, block);
    juce::MidiBuffer midi;
    for (int i = 0; i < 4 * 48000 / block; ++i)
    {
        juce::AudioBuffer<float> audio (2, block);
        audio.clear();
        amp.processBlock (audio, midi);
        juce::Thread::sleep (6);
    }
    amp.releaseResources();
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = a.size() == b.size() ? 0.0f : 1e9f;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}

/** A sound away from each amp's defaults: a louder input, the cabinet's low-pass, a slower
    delay, more reverb; a console on its next channel. */
juce::MemoryBlock movedState (AmpProcessor& direct, juce::AudioPluginInstance& host)
{
    for (const auto& [id, plain] : { std::pair { "in_trim", 6.0f }, { "cab_lpf_on", 1.0f }, { "cab_lpf_hz", 4000.0f }, { "delay_mix", 30.0f }, { "reverb_mix", 45.0f }, { "cab_ir", 3.0f } })
        if (auto* p = direct.parameters().getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
    if (const int channel = channelParameterIndex (direct); channel >= 0)
    {
        auto* p = static_cast<juce::RangedAudioParameter*> (direct.getParameters()[channel]);
        p->setValueNotifyingHost (p->convertTo0to1 (1.0f));
        direct.productEngine()->followChannel();
    }
    juce::MemoryBlock block;
    direct.getStateInformation (block);
    juce::MemoryBlock empty;
    host.getStateInformation (empty);
    return withAmpBlock (empty, block);
}

// A bounce made at once after loading an amp, or right after restoring a project into one,
// is what the same amp plays once it has settled, from its first sample: each amp, with the
// factory captures and cabinets. In real time nothing waits: the same render at once is the
// unsettled sound, so the test also shows what the offline start mends.
TEST_F (Vst3State, AnOfflineRenderAtOnceIsTheSettledAmpFromItsFirstSample)
{
    const qmtest::ScopedEnv folder { mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR) };
    for (const auto& row : productTable())
    {
        SCOPED_TRACE (row.name);
        auto settled = open (row.name);
        ASSERT_NE (settled, nullptr);
        settleInRealTime (*settled);
        const auto reference = renderAtOnce (*settled, true);
        const float peak = largestDifference (reference, std::vector<float> (reference.size(), 0.0f));
        EXPECT_GT (peak, 1e-3f) << "the settled amp is heard";

        auto loaded = open (row.name);
        ASSERT_NE (loaded, nullptr);
        EXPECT_LT (largestDifference (renderAtOnce (*loaded, true), reference), 1e-5f) << "loaded and bounced at once; peak " << peak;

        // A real-time start at once is not the settled sound (how far it is depends on when the
        // message thread lands the loads, so only far beyond the tolerance is asked).
        auto live = open (row.name);
        ASSERT_NE (live, nullptr);
        EXPECT_GT (largestDifference (renderAtOnce (*live, false), reference), 1e-4f) << "played at once in real time";

        // A project restored into an amp already prepared for the bounce, and into a fresh one.
        auto direct = ProductRegistry (row);
        const auto project = movedState (*direct, *settled);
        ASSERT_GT (project.getSize(), 0u);
        auto restoredSettled = open (row.name);
        ASSERT_NE (restoredSettled, nullptr);
        restoredSettled->setStateInformation (project.getData(), (int) project.getSize());
        settleInRealTime (*restoredSettled);
        const auto restoredReference = renderAtOnce (*restoredSettled, true);
        EXPECT_GT (largestDifference (restoredReference, reference), 0.1f * peak) << "the project sounds like the defaults";

        auto prepared = open (row.name);
        ASSERT_NE (prepared, nullptr);
        prepared->setNonRealtime (true);
        prepared->prepareToPlay (48000.0, 256);
        prepared->setStateInformation (project.getData(), (int) project.getSize());
        EXPECT_LT (largestDifference (renderAtOnce (*prepared, true, false), restoredReference), 1e-5f)
            << "restored after preparing, bounced at once";

        auto fresh = open (row.name);
        ASSERT_NE (fresh, nullptr);
        fresh->setStateInformation (project.getData(), (int) project.getSize());
        EXPECT_LT (largestDifference (renderAtOnce (*fresh, true), restoredReference), 1e-5f) << "restored, bounced at once";
    }
}

/** Plays silence through a hosted amp on a thread of its own, as a host's audio thread does,
    for as long as it lives. */
class PlayedOn
{
public:
    explicit PlayedOn (juce::AudioPluginInstance& amp) : amp_ (amp)
    {
        amp_.prepareToPlay (48000.0, 256);
        audio = std::thread ([this] {
            juce::AudioBuffer<float> block (2, 256);
            juce::MidiBuffer midi;
            while (! stop.load())
            {
                block.clear();
                amp_.processBlock (block, midi);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });
    }
    ~PlayedOn()
    {
        stop.store (true);
        audio.join();
        amp_.releaseResources();
    }

private:
    juce::AudioPluginInstance& amp_;
    std::atomic<bool> stop { false };
    std::thread audio;
};

// As a DAW does it: only the channel moved, the amp played on for 10 ms to 1 s, the state saved
// and loaded into a fresh instance. Once both have followed the channel they read the same on
// every parameter, on every channel of every console.
TEST_F (Vst3State, OnlyTheChannelMovedWhilePlayingReopensAsSaved)
{
    const qmtest::ScopedEnv folder { mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR) };
    for (const auto& row : productTable())
    {
        auto direct = ProductRegistry (row);
        const int channel = channelParameterIndex (*direct);
        if (channel < 0)
            continue;
        auto* own = static_cast<juce::RangedAudioParameter*> (direct->getParameters()[channel]);
        const int count = (int) own->getNormalisableRange().end + 1;
        for (int chosen = 0; chosen < count; ++chosen)
        {
            const int playedMs = std::array { 10, 1000, 100 }[(size_t) chosen % 3];
            SCOPED_TRACE (juce::String (row.name) + ", channel " + juce::String (chosen) + ", played "
                          + juce::String (playedMs) + " ms");
            auto source = open (row.name);
            ASSERT_NE (source, nullptr);
            juce::MemoryBlock saved;
            {
                const PlayedOn playing (*source);
                pump (300);
                source->getParameters()[channel]->setValueNotifyingHost (own->convertTo0to1 ((float) chosen));
                pump (playedMs);
                source->getStateInformation (saved);
            }

            auto fresh = open (row.name);
            ASSERT_NE (fresh, nullptr);
            fresh->setStateInformation (saved.getData(), (int) saved.getSize());
            {
                const PlayedOn playing (*fresh);
                pump (600);
            }
            EXPECT_EQ ((int) std::nearbyint (own->convertFrom0to1 (fresh->getParameters()[channel]->getValue())), chosen);
            int wrong = 0;
            for (int i = 0; i < direct->getParameters().size(); ++i)
            {
                const float mine = source->getParameters()[i]->getValue(), theirs = fresh->getParameters()[i]->getValue();
                if (std::abs (mine - theirs) > 1e-6f && ++wrong <= 5)
                    ADD_FAILURE() << direct->getParameters()[i]->getName (64) << ": " << theirs << " reopened, " << mine
                                  << " in the first";
            }
            EXPECT_EQ (wrong, 0);
        }
    }
}

/** Each amp of the bundle, its row in the product table, for the tests run once per product. */
class Vst3StatePerAmp : public Vst3State, public ::testing::WithParamInterface<size_t>
{
};

// A validator's round trip with random values on every parameter, 100 seeds: a state saved once
// the amp has settled on them, more random values set that the amp has not followed yet (a
// channel among them), then the state restored. The saved values read back at once and after
// the amp's own message thread has run, so no channel switch left over from the values the
// restore replaced writes over it.
TEST_P (Vst3StatePerAmp, RandomValuesOnEveryParameterComeBackOverMovesNotYetFollowed)
{
    const qmtest::ScopedEnv folder { mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR) };
    const auto* row = &productTable()[GetParam()];
    auto direct = ProductRegistry (*row);
    const auto& own = direct->getParameters();
    auto amp = open (row->name);
    ASSERT_NE (amp, nullptr);
    const auto& hosted = amp->getParameters();
    // Compared on each parameter's own grid: the host keeps what it set, the amp what it snapped to.
    const auto plain = [&] (int i) {
        const auto* p = static_cast<juce::RangedAudioParameter*> (own[i]);
        return p->getNormalisableRange().snapToLegalValue (p->convertFrom0to1 (hosted[i]->getValue()));
    };
    int failures = 0;
    for (int seed = 0; seed < 100 && failures < 10; ++seed)
    {
        juce::Random random (seed);
        for (int i = 0; i < own.size(); ++i)
            hosted[i]->setValueNotifyingHost (random.nextFloat());
        pump (100);
        juce::MemoryBlock saved;
        amp->getStateInformation (saved);
        std::vector<float> wanted;
        for (int i = 0; i < own.size(); ++i)
            wanted.push_back (plain (i));

        for (int i = 0; i < own.size(); ++i)
            hosted[i]->setValueNotifyingHost (random.nextFloat());
        amp->setStateInformation (saved.getData(), (int) saved.getSize());
        for (const bool settled : { false, true })
        {
            if (settled)
                pump (200);
            for (int i = 0; i < own.size(); ++i)
            {
                const float got = plain (i), want = wanted[(size_t) i];
                if (std::abs (got - want) > 1e-4f * std::max (1.0f, std::abs (want)) && ++failures <= 10)
                    ADD_FAILURE() << "seed " << seed << (settled ? ", once settled, " : ", at once, ")
                                  << own[i]->getName (64) << ": " << got << " instead of " << want;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryAmp, Vst3StatePerAmp, ::testing::Range<size_t> (0, productTable().size()),
                          [] (const auto& tested) { return std::string (productTable()[tested.param].name); });
} // namespace
