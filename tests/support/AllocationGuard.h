#pragma once

#include <cstddef>

namespace qmtest
{
/** Counts the heap calls (every allocator: malloc, calloc, realloc, posix_memalign,
    aligned_alloc, memalign, valloc, pvalloc and operator new, which goes through them) and
    the frees and mutex locks made by the current thread while it is alive. Real-time code is
    run inside one to prove that it neither allocates, frees nor locks. The allocators are
    replaced in the test executable and exported, so calls made inside a plug-in file the test
    opens are seen too. Under a sanitizer, which owns the allocator, the counts come from its
    allocation hooks; lock counting needs the plain build (the sanitizers own the pthread
    entry points), so there it reports 0. */
class AllocationGuard
{
public:
    AllocationGuard() noexcept;
    ~AllocationGuard();

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;

    /** Allocating calls by this thread since construction (a realloc counts as one). */
    std::size_t allocations() const noexcept;
    /** Frees of a block (free or operator delete of a non-null pointer) by this thread
        since construction. */
    std::size_t frees() const noexcept;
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
    std::size_t freesAtStart;
    std::size_t locksAtStart;
    std::size_t largestBefore;
    bool wasActive;
};
} // namespace qmtest
