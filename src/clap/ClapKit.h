#pragma once

#include "clap/ClapAbi.h"

/** What the CLAP wrapper kit knows while the entry constructs a processor: code that runs
    inside a processor's constructor can ask whether it is being built for a CLAP host and
    which. Main thread only. */
namespace clapkit
{
/** The kit's creation state. */
struct CreationState
{
    /** True only while the entry constructs a processor. */
    bool buildingWithClap = false;
    /** The CLAP version the entry implements, set with the flag. */
    clap_version version { 0, 0, 0 };
    /** The host the processor is being built for, or null. */
    const clap_host* host = nullptr;
};

/** The one creation state of this module. */
CreationState& creationState() noexcept;

/** Sets the creation state for its lifetime and clears the flag and host when it ends. */
class ScopedCreation
{
public:
    /** Marks a construction for this host as running. */
    explicit ScopedCreation (const clap_host* host) noexcept;
    /** Clears the building flag and the host pointer. */
    ~ScopedCreation();

    ScopedCreation (const ScopedCreation&) = delete;
    ScopedCreation& operator= (const ScopedCreation&) = delete;
};
} // namespace clapkit
