// Any bytes as a cabinet preset document. A state that reads must write to a text that reads
// back; the written text may drop a filter block that differed only below its written digits,
// so from the second writing on the text must be a fixed point.

#include "synth/Cabinets.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto state = device::Cabinets::readDescription (std::string_view (reinterpret_cast<const char*> (data), size));
    if (! state)
        return 0;
    const auto first = device::Cabinets::writeDescription (*state);
    if (first.empty())
        __builtin_trap();
    const auto read = device::Cabinets::readDescription (first);
    if (! read)
        __builtin_trap();
    const auto text = device::Cabinets::writeDescription (*read);
    const auto again = device::Cabinets::readDescription (text);
    if (text.empty() || ! again || device::Cabinets::writeDescription (*again) != text)
        __builtin_trap();
    return 0;
}
