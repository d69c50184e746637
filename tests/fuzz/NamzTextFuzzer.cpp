// Any bytes as a NAMZ container for the text converter, with the load limit; a text it
// returns must parse as strict JSON again.

#include "capture/namz/Container.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = namz::decodeNamz (data, size, namz::kLoadTextLimit);
    if (! text.empty() && nlohmann::json::parse (text.begin(), text.end(), nullptr, false).is_discarded())
        __builtin_trap();
    return 0;
}
