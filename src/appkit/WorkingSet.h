#pragma once

#include <cstdint>

namespace mirelka::appkit
{
/** The process's memory use in bytes for the monitor readouts. Linux has no working-set
    figure, so this is the resident size; 0 when it cannot be read. Keeps no state; any thread. */
std::uint64_t workingSetBytes();

/** The resident size read from a statm-format file (fields in pages); 0 when the file is
    missing or malformed. The seam through which tests point the reading elsewhere. */
std::uint64_t residentBytesFrom (const char* statmPath);
} // namespace mirelka::appkit
