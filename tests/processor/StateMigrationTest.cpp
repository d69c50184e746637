// Older states brought up to date by the restore (the input offset, the opening factory
// cabinet), the user impulse responses a saved state embeds, and a state with a user IR
// restored into a fresh amp of each product.

#include "BassProduct.h"
#include "CabinetPlay.h"
#include "processor/AmpProcessor.h"
#include "processor/PluginState.h"
#include "products/Products.h"
#include "support/Fixtures.h"
#include "support/Measure.h"
#include "support/ScopedEnv.h"
#include "synth/FactoryIrTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <optional>
#include <vector>

namespace
{
const juce::Identifier cabIrUser { "cab_ir_user" }, cabIrName { "cab_ir_name" }, cabIrFrom { "cab_ir_from" };

/** A parameter tree of an older shape: the named PARAM values and state properties. */
juce::ValueTree oldState (std::initializer_list<std::pair<const char*, float>> values,
                          std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree tree ("state");
    for (const auto& [key, value] : properties)
        tree.setProperty (key, value, nullptr);
    for (const auto& [id, value] : values)
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", id, nullptr);
        param.setProperty ("value", value, nullptr);
        tree.appendChild (param, nullptr);
    }
    return tree;
}

void restore (AmpProcessor& amp, const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    pluginstate::blockFromTree (tree, block);
    amp.setStateInformation (block.getData(), (int) block.getSize());
}

float plain (AmpProcessor& amp, const char* id)
{
    return amp.parameters().getRawParameterValue (id)->load();
}

/** A renamed copy of a product, so that its factory list is read from the test's folder; a
    console amp's copy gets an engine hook (one that builds none), which is what marks the
    console amps' migration. */
const Product& renamed (const Product& base, const char* name)
{
    static std::map<std::string, Product> made;
    auto [it, fresh] = made.try_emplace (name, base);
    if (fresh)
    {
        it->second.name = it->first.c_str();
        if (base.console != 0)
            it->second.makeEngine = [] (AmpProcessor&) { return std::unique_ptr<ProductEngine>(); };
    }
    return it->second;
}

/** A factory folder holding the default factory IR for the named products. */
struct DefaultFactoryIr
{
    qmtest::TempDir dir;
    qmtest::ScopedEnv variable { "QUILLMOOR_FACTORY_DIR", dir.path().string() };

    explicit DefaultFactoryIr (std::initializer_list<const char*> names)
    {
        const juce::File root (dir.path().string());
        const auto& row = factoryIrTable()[29];
        const auto path = juce::String ("IRs/") + row.group + "/" + row.file;
        root.getChildFile (path).getParentDirectory().createDirectory();
        juce::File (qmtest::fixture ("ir/cab_celestion_48k.wav").string()).copyFileTo (root.getChildFile (path));
        root.getChildFile ("sets").createDirectory();
        for (const char* name : names)
            root.getChildFile ("sets").getChildFile (juce::String (name) + ".txt").replaceWithText (path + "\n");
    }
};

class StateMigration : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    qmtest::ScopedHome home;
};

TEST_F (StateMigration, TheOpeningFactoryCabinetBecomesTheDefaultOnce)
{
    struct Case
    {
        const char* what;
        std::optional<int> opening;
        float cabIr;
        float expected;
    };
    const Case cases[] = {
        { "no opening, the old default", std::nullopt, 21.0f, 29.0f },
        { "opened on today's default, the old one chosen", 29, 21.0f, 21.0f },
        { "no opening, another row", std::nullopt, 5.0f, 5.0f },
        { "an opening beyond the table", 40, 21.0f, 21.0f },
    };
    for (const auto& c : cases)
    {
        AmpProcessor amp (products::vintry());
        auto tree = oldState ({ { "cab_ir", c.cabIr } }, {});
        if (c.opening)
            tree.setProperty ("cab_opening", *c.opening, nullptr);
        restore (amp, tree);
        EXPECT_EQ (plain (amp, "cab_ir"), c.expected) << c.what;
        EXPECT_EQ ((int) amp.parameters().state["cab_opening"], 29) << c.what;

        // A state written since restores as it was.
        juce::MemoryBlock saved;
        amp.getStateInformation (saved);
        AmpProcessor again (products::vintry());
        again.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (plain (again, "cab_ir"), c.expected) << c.what;
    }
}

TEST_F (StateMigration, AConsoleAmpsOldDefaultFileBecomesTheNewDefaultOrIsDropped)
{
    const DefaultFactoryIr factory { "MigratingTamsel" };
    const auto& withFile = renamed (products::tamsel(), "MigratingTamsel");
    const auto& withoutFile = renamed (products::tamsel(), "BareTamsel");

    // Saved while the factory IRs' group still had its former name, which the restore renames.
    const auto oldTree = [] {
        auto tree = oldState ({ { "cab_ir", 21.0f } }, { { "cab_ir_user", "0000000000000001-9" },
                                                         { "cab_ir_name", "02-dark-matter" },
                                                         { "cab_ir_from", "Orange PPC212V/02-dark-matter.wav" } });
        // The channels node keeps a cabinet per channel.
        juce::ValueTree channels ("zivuz"), channel ("channel");
        channel.setProperty ("cabinet", "02-dark-matter", nullptr);
        channels.appendChild (channel, nullptr);
        tree.appendChild (channels, nullptr);
        return tree;
    };

    AmpProcessor amp (withFile);
    restore (amp, oldTree());
    const auto& tree = amp.parameters().state;
    const auto red = AmpProcessor::factoryIrFor (withFile, 29);
    ASSERT_NE (red, nullptr);
    EXPECT_EQ (tree[cabIrName].toString(), "11-red-giant");
    EXPECT_EQ (tree[cabIrFrom].toString(), "Deep Field/11-red-giant.wav");
    EXPECT_EQ (tree[cabIrUser].toString(), embeddedIrId (red->getData(), red->getSize()));
    EXPECT_EQ (tree.getChildWithName ("zivuz").getChild (0)["cabinet"].toString(), "11-red-giant");
    EXPECT_EQ (plain (amp, "cab_ir"), 29.0f);

    // Without the new file the old choice goes, so the factory row plays.
    AmpProcessor bare (withoutFile);
    restore (bare, oldTree());
    for (const auto& key : { cabIrUser, cabIrName, cabIrFrom })
        EXPECT_FALSE (bare.parameters().state.hasProperty (key)) << key.toString();

    // The flagship has no channels: its file names stay.
    AmpProcessor flagship (renamed (products::varnel(), "MigratingVarnel"));
    restore (flagship, oldTree());
    EXPECT_EQ (flagship.parameters().state[cabIrName].toString(), "02-dark-matter");
}

TEST_F (StateMigration, AnOlderInputOffsetMovesIntoTheTrimAndTheGate)
{
    struct Case
    {
        const Product* product;
        int offset;
        float trim, gate;
        float trimAfter, gateAfter;
        bool kept;
    };
    const Case cases[] = {
        { &products::tamsel(), 6, 20.0f, -78.0f, 14.0f, -80.0f, false },
        { &products::tamsel(), -30, 0.0f, -40.0f, 24.0f, -10.0f, false },
        { &products::vintry(), 3, 2.0f, -50.0f, -1.0f, -53.0f, false },
        { &products::corvane(), 6, 20.0f, -50.0f, 20.0f, -50.0f, true }, // no legacy key of its own
    };
    for (const auto& c : cases)
    {
        const juce::String key = c.product->inputOffsetKey != nullptr ? c.product->inputOffsetKey : "zivuz_input_zero";
        AmpProcessor amp (*c.product);
        restore (amp, oldState ({ { "in_trim", c.trim }, { "gate_threshold", c.gate } }, { { key.toRawUTF8(), c.offset } }));
        const auto where = juce::String (c.product->name) + " " + juce::String (c.offset);
        EXPECT_FLOAT_EQ (plain (amp, "in_trim"), c.trimAfter) << where;
        EXPECT_FLOAT_EQ (plain (amp, "gate_threshold"), c.gateAfter) << where;
        EXPECT_EQ (amp.parameters().state.hasProperty (key), c.kept) << where;
    }
}

TEST_F (StateMigration, AStateEmbedsEachChosenUserIrOnceAndAFreshAmpPlaysIt)
{
    const juce::File cab (qmtest::fixture ("ir/cab_eminence_44k1.wav").string());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (cab.loadFileAsData (bytes));
    for (const Product* product : { &products::varnel(), &products::vintry(), &products::corvane(), &products::ostrel(),
                                    &products::kelbry(), &products::tamsel(), &qmtest::bassProduct() })
    {
        SCOPED_TRACE (product->name);
        AmpProcessor source (*product);
        source.prepareToPlay (48000.0, 64);
        ASSERT_TRUE (source.loadUserIr (cab));
        // The live state and register B choose the same file.
        source.workspace().storeSnap (1, source.parameters().copyState(), "B");
        juce::MemoryBlock saved;
        source.getStateInformation (saved);
        const auto tree = pluginstate::treeFromBlock (saved.getData(), (int) saved.getSize());
        const auto embedded = tree.getChildWithName ("EmbeddedIRs");
        ASSERT_EQ (embedded.getNumChildren(), 1);
        EXPECT_EQ (*embedded.getChild (0)["data"].getBinaryData(), bytes);

        AmpProcessor fresh (*product);
        fresh.prepareToPlay (48000.0, 64);
        fresh.setStateInformation (saved.getData(), (int) saved.getSize());
        fresh.timerCallback();
        EXPECT_EQ (fresh.currentCabinetIr().toText(), source.currentCabinetIr().toText());
        EXPECT_EQ (fresh.chain().cabinet().heldResponse(), source.chain().cabinet().heldResponse());
        // The same sound: the two cabinets' impulse responses agree within -90 dB.
        const auto heard = qmtest::playedResponse (fresh, 12000), meant = qmtest::playedResponse (source, 12000);
        std::vector<double> reference (meant.begin(), meant.end());
        EXPECT_LT (qmtest::relativeErrorDb (heard, reference), -90.0);
        juce::MemoryBlock again;
        fresh.getStateInformation (again);
        const auto backAgain = pluginstate::treeFromBlock (again.getData(), (int) again.getSize()).getChildWithName ("EmbeddedIRs");
        EXPECT_TRUE (backAgain.isEquivalentTo (embedded));
    }
}
} // namespace
