#pragma once

#include "clap/ClapAbi.h"

#include <array>

/** The CLAP entry's factory: six plug-ins over the product table, descriptor i built from
    row i of the table. Stateless; called on the host's main thread. */
namespace clapentry
{
/** The number of plug-ins this file offers. */
inline constexpr uint32_t pluginCount = 6;

/** The six descriptors, constant for the life of the module. */
const std::array<clap_plugin_descriptor, pluginCount>& descriptors();

/** The plug-in factory behind "clap.plugin-factory". */
const clap_plugin_factory& factory();

/** The entry's init: succeeds and does nothing else. */
bool init (const char* pluginPath);

/** The entry's deinit: does nothing. */
void deinit();

/** The factory for "clap.plugin-factory" (exact comparison), else null. */
const void* getFactory (const char* factoryId);
} // namespace clapentry
