/*
 * Two sets of embedded resources get the same four accessors, stamped out by one macro that opens
 * a namespace and forwards to the generated lookup and tables inside it. A lookup by identifier
 * goes through find, which zeroes the size before the call and again on a miss, so a null pointer
 * comes with a count of 0. The record form hands its own size field to find by reference, so both
 * halves come from one call. The two list accessors return views over the generated tables and
 * copy nothing.
 */
#include "synth/Resources.h"

#include <GuitarData.h>
#include <MainData.h>

// Thin wrappers over the tables and the lookup that the build generates for each set.
#define QM_RESOURCE_SET(set)                                                                                                 \
    namespace set                                                                                                            \
    {                                                                                                                        \
    const char* find (const char* identifier, int& size) noexcept                                                            \
    {                                                                                                                        \
        size = 0;                                                                                                            \
        const char* data = getNamedResource (identifier, size);                                                              \
        if (data == nullptr)                                                                                                 \
            size = 0;                                                                                                        \
        return data;                                                                                                         \
    }                                                                                                                        \
    pallon::Resource resource (const char* identifier) noexcept                                                              \
    {                                                                                                                        \
        pallon::Resource r;                                                                                                  \
        r.data = find (identifier, r.size);                                                                                  \
        return r;                                                                                                            \
    }                                                                                                                        \
    std::span<const char* const> names() noexcept { return { namedResourceList, (std::size_t) namedResourceListSize }; }     \
    std::span<const char* const> fileNames() noexcept { return { originalFilenames, (std::size_t) namedResourceListSize }; } \
    }

// The argument must be the exact namespace of the generated header, because the macro body uses
// getNamedResource, namedResourceList and originalFilenames unqualified and they resolve only
// there. Both spans take their length from namedResourceListSize, so the two tables have to stay
// equally long and in the same order.
QM_RESOURCE_SET (mainData)
QM_RESOURCE_SET (guitarData)
