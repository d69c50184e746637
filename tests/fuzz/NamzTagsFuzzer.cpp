// Any bytes as a NAMZ container for the tag reader.

#include "capture/namz/Container.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto tags = namz::readTags (data, size);
    (void) tags;
    return 0;
}
