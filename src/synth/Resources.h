#pragma once

#include <span>

// The two embedded resource sets. Identifiers are made from the source file names: letters
// and digits kept, dashes dropped, the extension's dot an underscore, and an underscore in
// front of a name that would start with a digit ("guitar-cabinets.txt" is guitarcabinets_txt).

namespace pallon
{
/** The bytes of one resource (followed by a zero byte) and their count; nothing and 0 when the
    identifier is unknown. */
struct Resource
{
    const char* data = nullptr; ///< the bytes, or null
    int size = 0;               ///< the byte count
};
} // namespace pallon

namespace mainData
{
/** The bytes of the main set's resource with that identifier, its size in `size`; null and 0
    for an unknown, empty or null identifier. Compares hashes only (31 h + c over signed bytes). */
const char* find (const char* identifier, int& size) noexcept;

/** The same as a record. */
pallon::Resource resource (const char* identifier) noexcept;

/** The identifiers of the set, in table order. */
std::span<const char* const> names() noexcept;

/** The source file name of each identifier, index for index. */
std::span<const char* const> fileNames() noexcept;
} // namespace mainData

namespace guitarData
{
/** The bytes of the guitar set's resource with that identifier (see mainData::find). */
const char* find (const char* identifier, int& size) noexcept;

/** The same as a record. */
pallon::Resource resource (const char* identifier) noexcept;

/** The identifiers of the set, in table order. */
std::span<const char* const> names() noexcept;

/** The source file name of each identifier, index for index. */
std::span<const char* const> fileNames() noexcept;
} // namespace guitarData
