#pragma once

#include <cstddef>

namespace qmtest
{
/** Counts heap allocations (global operator new) and mutex locks made by the current
    thread while it is alive. Real-time code is run inside one to prove that it neither
    allocates nor locks. Lock counting needs the plain build: sanitizers own the pthread
    entry points, so there it reports 0. */
class AllocationGuard
{
public:
    AllocationGuard() noexcept;
    ~AllocationGuard();

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;

    /** Allocations by this thread since construction. */
    std::size_t allocations() const noexcept;
    /** The largest single allocation in bytes by this thread since construction, so that
        a test can show a reader refusing input before it takes memory in proportion. */
    std::size_t largestAllocation() const noexcept;
    /** Mutex locks (pthread_mutex_lock and trylock) by this thread since construction. */
    std::size_t locks() const noexcept;

    /** Whether locks are counted in this build. */
    static bool countsLocks() noexcept;

    /** Mutexes the current thread holds now, guard or not (0 where locks are not counted),
        so that a test host can show that a plug-in calls it with none of its locks held. */
    static std::size_t locksHeld() noexcept;

private:
    std::size_t allocationsAtStart;
    std::size_t locksAtStart;
    std::size_t largestBefore;
    bool wasActive;
};
} // namespace qmtest
