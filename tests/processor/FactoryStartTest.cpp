// Every product started on the factory folder the build writes, through the factory-folder
// override: the device it starts on and the factory impulse responses it finds.

#include "processor/AmpProcessor.h"
#include "processor/ParameterLayout.h"
#include "products/Lineups.h"
#include "products/ProductRegistry.h"
#include "products/ProductTable.h"

#include "appkit/Folders.h"
#include "support/ScopedEnv.h"
#include "synth/FactoryIrTable.h"
#include "synth/IrLists.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
const std::map<juce::String, const channels::Lineup& (*)()> lineups {
    { "VintryAmp", channels::vintryLineup }, { "OstrelAmp", channels::ostrelLineup },
    { "KelbryAmp", channels::kelbryLineup }, { "TamselAmp", channels::tamselLineup },
    { "CorvaneAmp", channels::corvaneLineup },
};
} // namespace

TEST (FactoryStart, EveryProductStartsOnItsDefaultDeviceAndFindsEveryChannelsDevice)
{
    juce::ScopedJuceInitialiser_GUI juce;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    for (const auto& row : productTable())
    {
        const juce::String name (row.name);
        auto processor = ProductRegistry (row);
        ASSERT_NE (processor, nullptr);
        auto packs = device::DeviceLibrary::scan (name, device::DeviceLibrary::Slot::any, true);
        const auto* device = processor->parameters().getRawParameterValue ("preamp_device");
        ASSERT_NE (device, nullptr);
        const int index = (int) device->load();
        ASSERT_GE (index, 0) << name;
        ASSERT_LT (index, packs.size()) << name;
        const auto& started = packs.getReference (index);

        if (! lineups.count (name))
        {
            EXPECT_EQ (started.displayName(), params::defaultCaptureName) << name;
            EXPECT_TRUE (started.isFactory);
            continue;
        }
        const auto& lineup = lineups.at (name)();
        EXPECT_EQ (started.rigId, lineup.channels[(size_t) lineup.defaultChannel].capture) << name;
        // A channel is refused when no device carries its capture's name.
        for (const auto& channel : lineup.channels)
        {
            const auto* pack = std::find_if (packs.begin(), packs.end(),
                                             [&] (const auto& p) { return p.name == channel.capture; });
            ASSERT_NE (pack, packs.end()) << name << " channel " << channel.name;
            // A selector the lineup fixes is one of the device's own, at a position it has.
            if (channel.selectorName.isEmpty())
                continue;
            const auto& stage = pack->rig.chain.front();
            const auto control = std::find_if (stage.captures.controls.begin(), stage.captures.controls.end(),
                                               [&] (const auto& c) { return juce::String (c.name) == channel.selectorName; });
            ASSERT_NE (control, stage.captures.controls.end()) << name << " " << channel.name;
            EXPECT_NE (std::find (control->values.begin(), control->values.end(), channel.selectorPosition.toStdString()),
                       control->values.end());
        }
    }
}

TEST (FactoryStart, EveryProductFindsAllFactoryImpulseResponses)
{
    const juce::File folder { QM_FACTORY_BUILD_DIR };
    for (const auto& row : productTable())
    {
        const auto list = irs::readFactoryList (folder, row.name);
        for (size_t i = 0; i < factoryIrTable().size(); ++i)
        {
            EXPECT_EQ (list[i].fileName, juce::String (factoryIrTable()[i].file)) << row.name;
            EXPECT_GT (list[i].size, 44) << row.name << " " << factoryIrTable()[i].file;
        }
    }
}
