// One parameter table for both plug-in formats: the built CLAP file and the built VST3
// bundle show each amp's parameters alike, and both match the table the VST3 tests use.

#include "ClapTestHost.h"
#include "clap/ClapJuceWrapper.h"
#include "processor/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace clapHost;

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
        const juce::PluginDescription* vst3 = nullptr;
        for (const auto* d : found)
            if (d->name == descriptor->name)
                vst3 = d;
        ASSERT_NE (vst3, nullptr);
        juce::String error;
        auto hosted = format.createInstanceFromDescription (*vst3, 48000.0, 512, error);
        ASSERT_NE (hosted, nullptr) << error;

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
} // namespace
