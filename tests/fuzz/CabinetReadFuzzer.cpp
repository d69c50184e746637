// Any bytes as a cabinet preset document. A state that reads must write to a text that
// reads back to the same state.

#include "synth/Cabinets.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto state = device::Cabinets::readDescription (std::string_view (reinterpret_cast<const char*> (data), size));
    if (! state)
        return 0;
    const auto text = device::Cabinets::writeDescription (*state);
    if (text.empty())
        __builtin_trap();
    const auto again = device::Cabinets::readDescription (text);
    if (! again || device::Cabinets::writeDescription (*again) != text)
        __builtin_trap();
    return 0;
}
