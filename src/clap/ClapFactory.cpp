/*
 * Offers a table of products to a CLAP host: descriptors are made once from the table's rows, and
 * a plug-in is created by finding the descriptor whose id the host names. The position in the
 * table ties the two together, so the descriptor and the processor at one index belong to the same
 * product. The processor is built first, while a shared record names the CLAP host, and is then
 * handed to a new wrapper whose C object goes back to the host.
 */
#include "clap/ClapFactory.h"

#include "clap/ClapJuceWrapper.h"
#include "clap/ClapKit.h"
#include "processor/AmpProcessor.h"
#include "products/ProductRegistry.h"

#include <cstdio>
#include <cstring>

#ifndef QM_VERSION_STRING
#error "QM_VERSION_STRING must come from the build"
#endif

namespace clapkit
{
CreationState& creationState() noexcept
{
    static CreationState state;
    return state;
}

ScopedCreation::ScopedCreation (const clap_host* host) noexcept
{
    auto& state = creationState();
    state.buildingWithClap = true;
    state.version = clapVersion;
    state.host = host;
}

// Resets the record rather than restoring earlier values, so these scopes must not be nested.
ScopedCreation::~ScopedCreation()
{
    auto& state = creationState();
    state.buildingWithClap = false;
    state.host = nullptr;
}
} // namespace clapkit

namespace clapentry
{
namespace
{
clap_plugin_descriptor descriptorFor (const ProductTableRow& row)
{
    clap_plugin_descriptor d {};
    d.clap_version = clapVersion;
    d.id = row.bundleId;
    d.name = row.name;
    d.vendor = "Quillmoor";
    d.url = "";
    d.manual_url = "";
    d.support_url = "";
    d.version = QM_VERSION_STRING;
    d.description = "Quillmoor Amps";
    d.features = row.clapFeatures;
    return d;
}

uint32_t getPluginCount (const clap_plugin_factory*)
{
    return pluginCount;
}

const clap_plugin_descriptor* getPluginDescriptor (const clap_plugin_factory*, uint32_t index)
{
    return index < pluginCount ? &descriptors()[index] : nullptr;
}

const clap_plugin* createPlugin (const clap_plugin_factory*, const clap_host* host, const char* pluginId)
{
    // Keeps the framework up for the whole call, also when nothing else holds it yet.
    const juce::ScopedJuceInitialiser_GUI juce;

    const auto& all = descriptors();
    // A null id matches no row: the search then runs to the end and takes the same path as an
    // unknown id.
    uint32_t index = 0;
    while (index < pluginCount && (pluginId == nullptr || std::strcmp (all[index].id, pluginId) != 0))
        ++index;

    if (index == pluginCount)
    {
        std::printf ("Warning: CLAP asked for plugin_id '%s', which is not in this binary's plug-in list\n",
                     pluginId != nullptr ? pluginId : "");
        std::fflush (stdout);
        return nullptr;
    }

    std::unique_ptr<AmpProcessor> processor;
    {
        // The record is cleared as soon as the processor exists, before the wrapper is built.
        const clapkit::ScopedCreation creation (host);
        processor = ProductRegistry (productTable()[index]);
    }

    if (processor == nullptr)
        return nullptr;

    // From here the host owns the wrapper and frees it through the plug-in's destroy. The
    // descriptor lies in a static table and outlives it.
    auto* wrapper = new ClapJuceWrapper (host, std::move (processor), &all[index]);
    return wrapper->plugin();
}
} // namespace

const std::array<clap_plugin_descriptor, pluginCount>& descriptors()
{
    static const std::array<clap_plugin_descriptor, pluginCount> table = [] {
        const auto& rows = productTable();
        // A product table with a different number of rows stops the build here.
        static_assert (std::tuple_size_v<std::decay_t<decltype (rows)>> == pluginCount);
        std::array<clap_plugin_descriptor, pluginCount> t {};
        for (uint32_t i = 0; i < pluginCount; ++i)
            t[i] = descriptorFor (rows[i]);
        return t;
    }();
    return table;
}

const clap_plugin_factory& factory()
{
    static const clap_plugin_factory f { getPluginCount, getPluginDescriptor, createPlugin };
    return f;
}

bool init (const char*)
{
    return true;
}

void deinit() {}

const void* getFactory (const char* factoryId)
{
    if (factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0)
        return &factory();
    return nullptr;
}
} // namespace clapentry
