#pragma once

#include <cstddef>

/** File operations on the user's impulse-response folders. */
namespace irfiles
{
/** Largest impulse-response file taken in, in bytes: a cabinet travels inside the session it
    plays in, so a larger file is neither imported nor embedded. */
inline constexpr size_t maxBytes = 8 * 1024 * 1024;
} // namespace irfiles
