// One parameter table for both plug-in formats: the built CLAP file and the built VST3
// bundle show each amp's parameters alike, and both match the table the VST3 tests use.

#include "Blocks.h"
#include "ClapTestHost.h"
#include "clap/ClapJuceWrapper.h"
#include "processor/AmpProcessor.h"
#include "processor/ParameterTable.h"
#include "products/ProductRegistry.h"
#include "products/ProductTable.h"
#include "support/JuceFixtures.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace
{
using namespace clapHost;

/** The bundle's amp of this name through JUCE's VST3 hosting; null (with a failure) when missing. */
std::unique_ptr<juce::AudioPluginInstance> openVst3 (juce::VST3PluginFormat& format, const juce::OwnedArray<juce::PluginDescription>& found,
                                                     const char* name, int blockSize)
{
    for (const auto* d : found)
        if (d->name == name)
        {
            juce::String error;
            auto hosted = format.createInstanceFromDescription (*d, 48000.0, blockSize, error);
            EXPECT_NE (hosted, nullptr) << error;
            return hosted;
        }
    ADD_FAILURE() << "no " << name << " in the bundle";
    return nullptr;
}

/** Whether a hosted amp's saved component state embeds a cabinet response. */
bool hostedStateHoldsCabinet (juce::AudioPluginInstance& hosted)
{
    juce::MemoryBlock saved;
    hosted.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return false;
    juce::MemoryBlock component;
    component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    const auto* begin = static_cast<const char*> (component.getData());
    const char* word = "<EmbeddedIRs";
    return std::search (begin, begin + component.getSize(), word, word + std::strlen (word)) != begin + component.getSize();
}

TEST (ClapVst3Parity, CountIdsRangesAndDefaultTextsMatch)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, QM_VST3_BUNDLE);

    const auto& factory = builtFactory();
    ASSERT_EQ ((uint32_t) found.size(), factory.get_plugin_count (&factory));
    TestHost host;

    for (uint32_t index = 0; index < factory.get_plugin_count (&factory); ++index)
    {
        const auto* descriptor = factory.get_plugin_descriptor (&factory, index);
        SCOPED_TRACE (descriptor->name);
        auto hosted = openVst3 (format, found, descriptor->name, 512);
        ASSERT_NE (hosted, nullptr);

        const auto* plugin = host.create (factory, descriptor->id);
        ASSERT_NE (plugin, nullptr);
        const auto& params = *extension<clap_plugin_params> (plugin, CLAP_EXT_PARAMS);
        const auto rows = qmtest::productRows (descriptor->name);
        const auto& seen = hosted->getParameters();
        ASSERT_EQ ((size_t) params.count (plugin), rows.size());
        // Behind the amp's own parameters the VST3 bundle lists its MIDI-controller stand-ins,
        // which a CLAP host has no use for.
        ASSERT_GE (seen.size(), (int) rows.size());
        for (int i = (int) rows.size(); i < seen.size(); ++i)
            ASSERT_TRUE (seen[i]->getName (100).startsWith ("MIDI CC ")) << seen[i]->getName (100);

        for (uint32_t i = 0; i < params.count (plugin); ++i)
        {
            const auto& row = rows[i];
            SCOPED_TRACE (row.id);
            clap_param_info info {};
            ASSERT_TRUE (params.get_info (plugin, i, &info));

            // Same parameter in the same place: the id is the hash of the table's string id.
            EXPECT_EQ (info.id, ClapJuceWrapper::idForParameter (row.id));
            EXPECT_STREQ (info.name, row.name);
            EXPECT_EQ (juce::String (info.name), seen[(int) i]->getName (1024));

            EXPECT_NEAR (info.min_value, row.start, 1e-6);
            EXPECT_NEAR (info.max_value, row.end, 1e-6);
            EXPECT_NEAR (info.default_value, row.value, 1e-4 * (row.end - row.start));

            char text[256] {};
            ASSERT_TRUE (params.value_to_text (plugin, info.id, info.default_value, text, sizeof (text)));
            EXPECT_STREQ (text, row.text);
            EXPECT_EQ (juce::String (text), seen[(int) i]->getCurrentValueAsText());

            // Whole-number parameters are stepped to a CLAP host; where the VST3 bundle shows
            // steps too, both have as many.
            const bool stepped = (info.flags & CLAP_PARAM_IS_STEPPED) != 0;
            EXPECT_EQ (stepped, row.kind != qmtest::Kind::Float || (row.step >= 1 && std::floor (row.start) == row.start));
            const int vst3Steps = seen[(int) i]->getNumSteps();
            if (vst3Steps != juce::AudioProcessor::getDefaultNumParameterSteps())
            {
                EXPECT_TRUE (stepped);
                EXPECT_EQ (vst3Steps, (int) std::lround (info.max_value - info.min_value) + 1);
            }
            EXPECT_EQ ((info.flags & CLAP_PARAM_IS_ENUM) != 0, row.kind == qmtest::Kind::Choice);
            EXPECT_EQ ((info.flags & CLAP_PARAM_IS_BYPASS) != 0, juce::String (row.id) == "bypass");
        }
        plugin->destroy (plugin);
    }
}

/** One automation point: a parameter's plain value from a frame of the whole render on. */
struct Move
{
    int frame;
    const char* id;
    float plain;
};

TEST (ClapVst3Parity, TheSameAutomationRendersTheSameThroughBothFormats)
{
    constexpr int blockSize = 256, blocks = 4, frames = blockSize * blocks;
    // Mid-block moves of the stereo mode and the input trim, and one on a block's first frame.
    const std::vector<Move> moves { { 0, "stereo_mode", 1.0f }, { 10, "in_trim", 6.0f }, { 10, "stereo_mode", 0.0f }, { 300, "in_trim", -3.0f }, { 512, "stereo_mode", 2.0f }, { 700, "stereo_mode", 1.0f } };
    std::vector<float> left (frames), right (frames);
    for (int i = 0; i < frames; ++i)
    {
        left[(size_t) i] = 0.4f * std::sin (0.031f * (float) i);
        right[(size_t) i] = -0.3f * std::sin (0.017f * (float) i + 1.0f);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, QM_VST3_BUNDLE);
    const auto& factory = builtFactory();

    for (uint32_t index = 0; index < factory.get_plugin_count (&factory); ++index)
    {
        const auto* descriptor = factory.get_plugin_descriptor (&factory, index);
        SCOPED_TRACE (descriptor->name);

        // CLAP: each move an event on its frame.
        TestHost host;
        const auto* plugin = host.create (factory, descriptor->id);
        ASSERT_NE (plugin, nullptr);
        // The drawn cabinet (the flagship's default, a console's channel cabinet) lands after
        // construction in each format's own module; both render once it has, so both play it.
        const bool drawn = drawsDefaultCabinet (index);
        if (drawn)
        {
            ASSERT_TRUE (pumpUntilCabinetDrawn (host, plugin)) << "the CLAP amp's cabinet was not drawn within a minute";
        }
        ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, blockSize));
        std::vector<float> clapOut[2] = { std::vector<float> (frames), std::vector<float> (frames) };
        Block block (blockSize, 2, true);
        for (int b = 0; b < blocks; ++b)
        {
            InputEvents events;
            for (const auto& m : moves)
                if (m.frame / blockSize == b)
                    events.addValue ((uint32_t) (m.frame % blockSize), ClapJuceWrapper::idForParameter (m.id), m.plain);
            for (int i = 0; i < blockSize; ++i)
            {
                block.in[0][(size_t) i] = left[(size_t) (b * blockSize + i)];
                block.in[1][(size_t) i] = right[(size_t) (b * blockSize + i)];
            }
            block.process.in_events = events.clap();
            ASSERT_EQ (plugin->process (plugin, &block.process), CLAP_PROCESS_CONTINUE);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    clapOut[ch][(size_t) (b * blockSize + i)] = block.outAt ((uint32_t) ch, (uint32_t) i);
        }
        plugin->deactivate (plugin);
        plugin->destroy (plugin);

        // VST3 through JUCE's hosting: the host's block is cut at each move, as a DAW cuts it
        // for sample-accurate automation, and the change goes in with the next piece.
        auto hosted = openVst3 (format, found, descriptor->name, blockSize);
        ASSERT_NE (hosted, nullptr);
        if (drawn)
        {
            ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return hostedStateHoldsCabinet (*hosted); }, 60000))
                << "the VST3 amp's cabinet was not drawn within a minute";
        }
        auto direct = ProductRegistry (productTable()[index]);
        std::map<juce::String, int> indexOf;
        for (int i = 0; i < direct->getParameters().size(); ++i)
            if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (direct->getParameters()[i]))
                indexOf[p->getParameterID()] = i;
        hosted->prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> audio (2, frames);
        audio.copyFrom (0, 0, left.data(), frames);
        audio.copyFrom (1, 0, right.data(), frames);
        juce::MidiBuffer midi;
        int position = 0;
        for (size_t k = 0; k <= moves.size(); ++k)
        {
            const int until = k < moves.size() ? moves[k].frame : frames;
            for (int start = position; start < until;)
            {
                const int length = std::min (until, (start / blockSize + 1) * blockSize) - start;
                juce::AudioBuffer<float> piece (audio.getArrayOfWritePointers(), 2, start, length);
                hosted->processBlock (piece, midi);
                start += length;
            }
            position = until;
            if (k < moves.size())
            {
                auto* own = static_cast<juce::RangedAudioParameter*> (direct->getParameters()[indexOf.at (moves[k].id)]);
                hosted->getParameters()[indexOf.at (moves[k].id)]->setValue (own->convertTo0to1 (moves[k].plain));
            }
        }
        hosted->releaseResources();

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                ASSERT_EQ (clapOut[ch][(size_t) i], audio.getSample (ch, i)) << "channel " << ch << ", frame " << i;
    }
}
} // namespace
