// Any bytes as a NAMZ container for the parts reader, with the load limit; a document it
// accepts also goes through the model figures. Nothing may crash, leak, read out of bounds
// or invoke undefined behaviour.

#include "capture/namz/Container.h"
#include "capture/namz/ModelTraits.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto parts = namz::decodeNamzParts (data, size, namz::kLoadWeightLimit);
    if (parts)
    {
        const auto traits = namz::modelTraits (parts->document);
        if (traits.signature == 0)
            __builtin_trap();
    }
    return 0;
}
