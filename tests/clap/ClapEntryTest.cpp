// The built CLAP file as a host sees it: entry, factory and descriptors.

#include "ClapTestHost.h"
#include "clap/ClapFactory.h"
#include "clap/ClapJuceWrapper.h"
#include "processor/AmpProcessor.h"
#include "products/ProductRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using clapHost::builtEntry;
using clapHost::builtFactory;

// One product's identity written out by hand, so the tests do not take their expectations from the
// table they check. The code finds the product in the linked program's registry.
struct Expected
{
    const char* id;
    const char* name;
    const char* code;
};

// The order counts: row i is held against descriptor i of the factory and row i of the product
// table. The tests loop to a literal 6, so a new product needs its row here and those counts
// raised.
constexpr Expected products[] = {
    { "com.quillmoor.varnelamp", "VarnelAmp", "Vamp" },
    { "com.quillmoor.vintryamp", "VintryAmp", "Vntr" },
    { "com.quillmoor.ostrelamp", "OstrelAmp", "Ostr" },
    { "com.quillmoor.kelbryamp", "KelbryAmp", "Klby" },
    { "com.quillmoor.tamselamp", "TamselAmp", "Tmsl" },
    { "com.quillmoor.corvaneamp", "CorvaneAmp", "Hlvr" },
};

void expectVersion (const clap_version& v)
{
    EXPECT_EQ (v.major, 1u);
    EXPECT_EQ (v.minor, 2u);
    EXPECT_EQ (v.revision, 7u);
}

TEST (ClapEntry, EntryInitialisesAndOffersOnlyThePluginFactory)
{
    const auto& entry = builtEntry();
    expectVersion (entry.clap_version);
    // The path names no real place, and init has to succeed all the same.
    EXPECT_TRUE (entry.init ("/somewhere/else.clap"));
    entry.deinit();

    // Asked for after the deinit above, which must undo only its own init and leave the factory
    // reachable.
    EXPECT_NE (entry.get_factory ("clap.plugin-factory"), nullptr);
    // Ids match exactly: other case, a trailing blank, a suffix or an empty text gets null, and so
    // do two factories that CLAP defines beside this one.
    for (const char* other : { "Clap.plugin-factory", "CLAP.PLUGIN-FACTORY", "clap.plugin-factory ", "clap.plugin-factory-v2",
                               "clap.plugin-invalidation-factory/1", "clap.preset-discovery-factory/2", "" })
        EXPECT_EQ (entry.get_factory (other), nullptr) << '"' << other << '"';
}

TEST (ClapEntry, SixDescriptorsWithTheProductsFields)
{
    const auto& factory = builtFactory();
    ASSERT_EQ (factory.get_plugin_count (&factory), 6u);

    for (uint32_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (products[i].name);
        const auto* d = factory.get_plugin_descriptor (&factory, i);
        ASSERT_NE (d, nullptr);
        expectVersion (d->clap_version);
        EXPECT_STREQ (d->id, products[i].id);
        EXPECT_STREQ (d->name, products[i].name);
        EXPECT_STREQ (d->vendor, "Quillmoor");
        EXPECT_STREQ (d->url, "");
        EXPECT_STREQ (d->manual_url, "");
        EXPECT_STREQ (d->support_url, "");
        EXPECT_STREQ (d->version, "0.13.0");
        EXPECT_STREQ (d->description, "Quillmoor Amps");
        ASSERT_NE (d->features, nullptr);
        EXPECT_STREQ (d->features[0], "audio-effect");
        EXPECT_STREQ (d->features[1], "guitar");
        EXPECT_STREQ (d->features[2], "amplifier");
        // The feature list ends with a null pointer, so this also proves there are exactly three.
        EXPECT_EQ (d->features[3], nullptr);
    }

    // 6 is the first index past the end. UINT32_MAX would become -1 if the index were narrowed to
    // int, and so slip under a check against the count alone.
    for (uint32_t index : { 6u, 7u, 1000u, UINT32_MAX })
        EXPECT_EQ (factory.get_plugin_descriptor (&factory, index), nullptr) << index;
}

TEST (ClapEntry, UnknownIdsAreRefusedWithAWarning)
{
    const auto& factory = builtFactory();
    clapHost::TestHost host;

    for (const char* id : { "com.quillmoor.VintryAmp", "COM.QUILLMOOR.VINTRYAMP", "com.quillmoor.vintryamp ",
                            "com.quillmoor.vintry", "VintryAmp", "" })
    {
        // The capture spans just the create call and ends before the expectations, so the whole
        // output has to be the one warning line, newline included.
        testing::internal::CaptureStdout();
        const auto* plugin = factory.create_plugin (&factory, host.clap(), id);
        const auto printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ (plugin, nullptr) << id;
        EXPECT_EQ (printed, std::string ("Warning: CLAP asked for plugin_id '") + id
                                + "', which is not in this binary's plug-in list\n");
    }
}

TEST (ClapEntry, EachIdCreatesAPluginCarryingItsDescriptor)
{
    const auto& factory = builtFactory();
    // One host serves all 24 plug-ins (2 rounds of 6 pairs), so its list at the end shows a
    // descriptor left by any of them.
    clapHost::TestHost host;

    // Twice over, and two at once, so that the framework comes and goes between them.
    for (int round = 0; round < 2; ++round)
        for (uint32_t i = 0; i < 6; ++i)
        {
            const auto* a = host.create (factory, products[i].id);
            // The partner is the next product, wrapping round: at i = 5 it is row 0.
            const auto* b = host.create (factory, products[(i + 1) % 6].id);
            ASSERT_NE (a, nullptr) << products[i].id;
            ASSERT_NE (b, nullptr);
            EXPECT_EQ (a->desc, factory.get_plugin_descriptor (&factory, i));
            EXPECT_EQ (b->desc, factory.get_plugin_descriptor (&factory, (i + 1) % 6));
            // Two live plug-ins must not share one instance behind their C structs.
            EXPECT_NE (a->plugin_data, b->plugin_data);
            a->destroy (a);
            b->destroy (b);
        }
    EXPECT_TRUE (host.fds.empty()) << "a destroyed plug-in left file descriptors with the host";
}

// The same factory linked into this program, where the processor can be looked at.
TEST (ClapEntry, CreatedProcessorIsTheProductAskedFor)
{
    const auto& factory = clapentry::factory();
    const auto& rows = productTable();
    clapHost::TestHost host;

    for (uint32_t i = 0; i < 6; ++i)
    {
        const auto& d = clapentry::descriptors()[i];
        // The descriptor shares the table's texts rather than copies of them.
        EXPECT_EQ (d.name, rows[i].name);
        // EXPECT_EQ on C strings compares addresses, where EXPECT_STREQ would accept an equal
        // copy.
        EXPECT_EQ (d.id, rows[i].bundleId);
        EXPECT_EQ (d.features, rows[i].clapFeatures);

        const auto* plugin = host.create (factory, products[i].id);
        ASSERT_NE (plugin, nullptr);
        auto* wrapper = ClapJuceWrapper::fromPlugin (plugin);
        // Addresses again: the processor must refer to the very product object the registry
        // returns for the code.
        EXPECT_EQ (&wrapper->processor().product(), productForCode (products[i].code)) << products[i].name;
        EXPECT_EQ (wrapper->processor().getName(), juce::String (products[i].name));
        EXPECT_EQ (plugin->desc, &d);
        plugin->destroy (plugin);
    }
}
} // namespace
