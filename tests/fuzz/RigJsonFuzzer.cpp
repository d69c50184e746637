// Any bytes as a rig description.

#include "capture/rig/Rig.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    bool valid = true;
    const auto rig = device::readRigJson (std::string_view (reinterpret_cast<const char*> (data), size), &valid);
    // A rejected document is empty; only an accepted one may hold stages.
    if (! valid && ! rig.chain.empty())
        __builtin_trap();
    return 0;
}
