// The parameters of each amp as a VST3 host sees them, against the processor's own tree.

#include "processor/ParameterTable.h"

#include "processor/AmpProcessor.h"
#include "products/ProductRegistry.h"

#include <gtest/gtest.h>

namespace
{
// Each product is built twice, once through the bundle and once directly from its row, and both
// are held against the fixed rows for that name.
TEST (Vst3HostedParameters, MatchTheDirectTree)
{
    // Declared first so that it is destroyed last, after the plug-in instances and the format that
    // need JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, QM_VST3_BUNDLE);
    ASSERT_EQ (found.size(), (int) productTable().size());

    for (const auto& row : productTable())
    {
        SCOPED_TRACE (row.name);
        const juce::PluginDescription* description = nullptr;
        for (const auto* d : found)
            if (d->name == row.name)
                description = d;
        ASSERT_NE (description, nullptr);

        juce::String error;
        auto hosted = format.createInstanceFromDescription (*description, 48000.0, 512, error);
        ASSERT_NE (hosted, nullptr) << error;
        auto direct = ProductRegistry (row);
        ASSERT_NE (direct, nullptr);
        const auto expected = qmtest::productRows (row.name);

        // Both lists belong to their processors, so hosted and direct must outlive the comparison.
        const auto& seen = hosted->getParameters();
        const auto& own = direct->getParameters();
        // Checked before the loops, which index expected by the amp's parameter number.
        ASSERT_EQ ((size_t) own.size(), expected.size());
        // The amp's own parameters come first, in order; behind them the wrapper lists one
        // stand-in per MIDI channel and controller, through which VST3 hosts send controllers.
        constexpr int midiStandIns = 16 * 130;
        // 16 * 130 is 2080, so an amp with 20 parameters of its own must show 2100 to the host.
        ASSERT_EQ (seen.size(), own.size() + midiStandIns) << "the wrapper adds or hides parameters";
        for (int i = own.size(); i < seen.size(); ++i)
            ASSERT_TRUE (seen[i]->getName (100).startsWith ("MIDI CC ")) << seen[i]->getName (100);
        for (int i = 0; i < own.size(); ++i)
        {
            SCOPED_TRACE (expected[(size_t) i].id);
            EXPECT_EQ (seen[i]->getName (100), juce::String (expected[(size_t) i].name));
            // The hosted text is compared with the direct processor and then with the table, so a
            // default changed in both builds alike still shows.
            EXPECT_EQ (seen[i]->getCurrentValueAsText(), own[i]->getCurrentValueAsText());
            EXPECT_EQ (seen[i]->getCurrentValueAsText(), juce::String (expected[(size_t) i].text));
            EXPECT_EQ (seen[i]->getLabel(), juce::String (expected[(size_t) i].label));
        }
        ASSERT_NE (hosted->getBypassParameter(), nullptr);
        // Compares pointers, not names: the host's bypass must be the very object at the amp's
        // last own position.
        EXPECT_EQ (hosted->getBypassParameter(), seen[own.size() - 1]) << "the amp's own bypass, not one of the wrapper's";
    }
}
} // namespace
