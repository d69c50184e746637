// Every product started on the factory folder the build writes, through the factory-folder
// override: the device it starts on and the factory impulse responses it finds.

#include "processor/AmpProcessor.h"
#include "processor/ParameterLayout.h"
#include "products/Lineups.h"
#include "products/ProductFaces.h"
#include "products/Products.h"
#include "products/ProductRegistry.h"
#include "products/ProductTable.h"

#include "appkit/Folders.h"
#include "capture/rigplayer/RigPlayer.h"
#include "support/ScopedEnv.h"
#include "synth/FactoryIrTable.h"
#include "synth/IrLists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

namespace
{
// The map holds functions, so a lineup is fetched when a test calls for it and not while the
// statics are set up. A product absent from the map is treated as one without a lineup and is
// expected to start on the default capture.
const std::map<juce::String, const channels::Lineup& (*) ()> lineups {
    { "VintryAmp", channels::vintryLineup },
    { "OstrelAmp", channels::ostrelLineup },
    { "KelbryAmp", channels::kelbryLineup },
    { "TamselAmp", channels::tamselLineup },
    { "CorvaneAmp", channels::corvaneLineup },
};

// A channel's device played through the rig player at the channel's fixed selector: a plucked
// chord's first half second.
std::vector<float> channelSound (const device::DeviceLibrary::Pack& pack, const channels::LineupChannel& channel)
{
    mirelka::rigplayer::RigPlayer player;
    const int block = 256;
    EXPECT_TRUE (player.prepare ({ 48000.0, block, 1 }));
    // The reader passed to loadStage owns a share of this copy, so it stays valid even if the
    // player calls it after loadStage has returned.
    auto shared = std::make_shared<const device::DeviceLibrary::Pack> (pack);
    EXPECT_TRUE (player.loadStage (pack.rig.chain.front(), [shared] (const std::string& name) {
        const auto bytes = shared->readFile (name);
        const auto* p = static_cast<const std::uint8_t*> (bytes.getData());
        return std::vector<std::uint8_t> (p, p + bytes.getSize());
    }));
    // An empty selector name means that the lineup fixes none, and the control is left as the
    // player has it.
    if (channel.selectorName.isNotEmpty())
    {
        EXPECT_TRUE (player.setControlText (channel.selectorName.toStdString(), channel.selectorPosition.toStdString()));
    }

    std::vector<float> io ((size_t) block), out;
    // Takes at most one pending job, runs it on this thread and hands the result back. Calling it
    // after each block lets loading advance in step with the audio, with no second thread to wait
    // for.
    const auto load = [&] {
        if (auto job = player.nextLoadJob())
            player.accept (mirelka::rigplayer::RigPlayer::load (std::move (*job)));
    };
    // A hundred silent blocks, 25600 samples or about 0.53 s, give the player time to finish its
    // load jobs before the chord. Their output is dropped.
    for (int round = 0; round < 100; ++round)
    {
        // The player works in place, so the buffer holds its last output and must be cleared
        // before each round.
        std::fill (io.begin(), io.end(), 0.0f);
        float* p[1] { io.data() };
        player.process (p, 1, block);
        load();
    }
    // The loop runs in whole blocks: 24000 / 256 is 93.75, so 94 blocks and 24064 samples are
    // returned. The length is the same for each channel, which the sample-by-sample comparison of
    // two sounds depends on.
    for (int done = 0; done < 24000; done += block)
    {
        for (int i = 0; i < block; ++i)
        {
            // Time counts from the start of the chord and not of the block, which keeps the phase
            // and the decay continuous across block edges.
            const double t = (done + i) / 48000.0;
            double x = 0.0;
            for (double hz : { 82.4, 123.5, 164.8, 207.7 })
                x += std::sin (2.0 * std::numbers::pi * hz * t) + 0.3 * std::sin (2.0 * std::numbers::pi * 3.0 * hz * t);
            // Four notes, each with a third harmonic at 0.3, sum to at most 5.2, so the input
            // stays within 0.624. The decay brings it to about 14 % after half a second.
            io[(size_t) i] = (float) (0.12 * x * std::exp (-4.0 * t));
        }
        float* p[1] { io.data() };
        player.process (p, 1, block);
        load();
        out.insert (out.end(), io.begin(), io.end());
    }
    return out;
}

// The root mean square of a sound. It divides by the length, so v must not be empty. The sum is
// kept in double so that thousands of small squares add up without much rounding.
double rms (const std::vector<float>& v)
{
    double sum = 0.0;
    for (float x : v)
        sum += (double) x * x;
    return std::sqrt (sum / (double) v.size());
}
} // namespace

TEST (FactoryStart, EveryChannelOfALineupSoundsApartFromTheOthers)
{
    // What a channel switch will play: each channel's device at its fixed selector.
    juce::ScopedJuceInitialiser_GUI juce;
    // The override has to be in place before the scan, which is meant to read the built folder.
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    for (const auto& [product, lineupOf] : lineups)
    {
        const auto packs = device::DeviceLibrary::scan (product, device::DeviceLibrary::Slot::any, true);
        const auto& lineup = lineupOf();
        std::vector<std::vector<float>> sounds;
        for (const auto& channel : lineup.channels)
        {
            const auto* pack = std::find_if (packs.begin(), packs.end(), [&] (const auto& p) { return p.name == channel.capture; });
            // The pointer is dereferenced in the next step, so a missing device must end the test
            // here.
            ASSERT_NE (pack, packs.end()) << product << " " << channel.name;
            sounds.push_back (channelSound (*pack, channel));
            EXPECT_GT (rms (sounds.back()), 1e-3) << product << " " << channel.name << " is silent";
        }
        // Starting b after a compares each pair once and no sound with itself.
        for (size_t a = 0; a < sounds.size(); ++a)
            for (size_t b = a + 1; b < sounds.size(); ++b)
            {
                std::vector<float> difference (sounds[a].size());
                for (size_t i = 0; i < difference.size(); ++i)
                    difference[i] = sounds[a][i] - sounds[b][i];
                // The difference must exceed 5 % of the louder sound. With levels of 0.10 and 0.08
                // it has to be above 0.005. A plain change of level counts as a difference too, so
                // two channels may pass with the same tone at clearly different levels.
                EXPECT_GT (rms (difference), 0.05 * std::max (rms (sounds[a]), rms (sounds[b])))
                    << product << ": " << lineup.channels[a].name << " and " << lineup.channels[b].name;
            }
    }
}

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
        // The raw value is the plain one, here an index into the device list. The test looks it up
        // in its own scan, so it relies on both scans giving the same order.
        const int index = (int) device->load();
        ASSERT_GE (index, 0) << name;
        ASSERT_LT (index, packs.size()) << name;
        const auto& started = packs.getReference (index);

        if (! lineups.count (name))
        {
            EXPECT_EQ (started.displayName(), params::defaultCaptureName) << name;
            EXPECT_TRUE (started.isFactory);
            // A return to the defaults lands on the same device.
            const auto* parameter = processor->parameters().getParameter ("preamp_device");
            // Both sides are normalised values. The processor has just been built, so its current
            // value is the one it started on.
            EXPECT_FLOAT_EQ (processor->defaultFor (*parameter),
                             parameter->getValue());
            continue;
        }
        const auto& lineup = lineups.at (name)();
        // The started device is matched by its rigId, while the search below matches by name, so
        // the default channel's capture has to agree with both.
        EXPECT_EQ (started.rigId, lineup.channels[(size_t) lineup.defaultChannel].capture) << name;
        // A return to the defaults lands on the default channel's device too.
        const auto* parameter = processor->parameters().getParameter ("preamp_device");
        EXPECT_FLOAT_EQ (processor->defaultFor (*parameter), parameter->getValue()) << name;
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
            // Controls are looked up in the first stage of the chain, the same stage that
            // channelSound loads and sets.
            const auto control = std::find_if (stage.captures.controls.begin(), stage.captures.controls.end(),
                                               [&] (const auto& c) { return juce::String (c.name) == channel.selectorName; });
            ASSERT_NE (control, stage.captures.controls.end()) << name << " " << channel.name;
            // Positions are compared as text, so the lineup must spell one exactly as the device
            // does.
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
        // The list is read for each product and compared by position, so a right file in the wrong
        // place fails as well.
        const auto list = irs::readFactoryList (folder, row.name);
        for (size_t i = 0; i < factoryIrTable().size(); ++i)
        {
            EXPECT_EQ (list[i].fileName, juce::String (factoryIrTable()[i].file)) << row.name;
            EXPECT_GT (list[i].size, 44) << row.name << " " << factoryIrTable()[i].file;
        }
    }
}

TEST (FactoryStart, TheBuiltFolderHoldsTheArtOfTheConsolesDrawnSoFar)
{
    // The Ostrel family's dashboards, the Vintry cockpit and the Corvane cabin are drawn into
    // the folder.
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    // The variable is spelled out for each console because it does not always follow the folder's
    // name: CorvaneAmp goes with HALVOR_ART_DIR. A row with installed set to false would assert
    // that the art is absent.
    const struct
    {
        const char* folder;
        const char* file;
        const char* variable;
        bool installed;
    } consoles[] = {
        { "VintryAmp", "cockpit.webp", "VINTRY_ART_DIR", true },
        { "CorvaneAmp", "dashboard.webp", "HALVOR_ART_DIR", true },
        { "OstrelAmp", "dashboard.webp", "OSTREL_ART_DIR", true },
        { "KelbryAmp", "dashboard.webp", "KELBRY_ART_DIR", true },
        { "TamselAmp", "dashboard.webp", "TAMSEL_ART_DIR", true },
    };
    for (const auto& c : consoles)
    {
        // The console's own variable is given no value during the check, so that a setting in the
        // developer's environment does not decide the result.
        qmtest::ScopedEnv art (c.variable, std::nullopt);
        EXPECT_EQ (artIsInstalled (c.folder, c.file, c.variable), c.installed) << c.folder;
    }
}
