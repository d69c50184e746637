// The one symbol the CLAP file exports.

#include "clap/ClapFactory.h"

extern "C" __attribute__ ((visibility ("default"))) const clap_plugin_entry clap_entry {
    clapVersion,
    clapentry::init,
    clapentry::deinit,
    clapentry::getFactory,
};
