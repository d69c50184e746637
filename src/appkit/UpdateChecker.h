#pragma once

#include <cstddef>
#include <cstdint>

namespace mirelka::appkit
{
/** Asks the release service whether a newer version exists. For now only the version
    parsing that the check compares with. */
class UpdateChecker
{
public:
    /** A version as three numbers; {0, 0, 0} also stands for a text that is no version. */
    struct Version
    {
        int32_t major = 0;
        int32_t minor = 0;
        int32_t patch = 0;

        friend bool operator== (const Version&, const Version&) = default;
    };

    /** Reads a release tag or version text such as "v1.2.3" or "0.13.0" (no terminator
        needed). Reading stops at the first byte that is neither a digit nor a point, or at a
        third point; a component of seven or more digits makes the whole text no version.
        Pure: no allocation, no state, any thread. */
    static Version parseVersion (const char* text, std::size_t length) noexcept;
};
} // namespace mirelka::appkit
