#include "support/AllocationGuard.h"

#include <cstdlib>
#include <new>

#if ! defined (QM_SANITIZER_BUILD)
 #include <dlfcn.h>
 #include <pthread.h>
#endif

namespace
{
thread_local bool guardActive = false;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t lockCount = 0;
thread_local std::size_t heldCount = 0;
thread_local std::size_t largestSize = 0;

void* countedAlloc (std::size_t size, std::size_t alignment)
{
    if (guardActive)
    {
        ++allocationCount;
        if (size > largestSize)
            largestSize = size;
    }

    if (size == 0)
        size = 1;

    void* p = nullptr;
    if (alignment <= alignof (std::max_align_t))
        p = std::malloc (size);
    else if (posix_memalign (&p, alignment, size) != 0)
        p = nullptr;
    return p;
}
} // namespace

namespace qmtest
{
AllocationGuard::AllocationGuard() noexcept
    : allocationsAtStart (allocationCount), locksAtStart (lockCount), largestBefore (largestSize), wasActive (guardActive)
{
    guardActive = true;
    largestSize = 0;
}

AllocationGuard::~AllocationGuard()
{
    guardActive = wasActive;
    if (largestBefore > largestSize)
        largestSize = largestBefore;
}

std::size_t AllocationGuard::largestAllocation() const noexcept { return largestSize; }

std::size_t AllocationGuard::allocations() const noexcept { return allocationCount - allocationsAtStart; }

std::size_t AllocationGuard::locks() const noexcept { return lockCount - locksAtStart; }

std::size_t AllocationGuard::locksHeld() noexcept { return heldCount; }

bool AllocationGuard::countsLocks() noexcept
{
#if defined (QM_SANITIZER_BUILD)
    return false;
#else
    return true;
#endif
}
} // namespace qmtest

void* operator new (std::size_t size)
{
    if (auto* p = countedAlloc (size, 0))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    if (auto* p = countedAlloc (size, 0))
        return p;
    throw std::bad_alloc();
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return countedAlloc (size, 0); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return countedAlloc (size, 0); }

void* operator new (std::size_t size, std::align_val_t al)
{
    if (auto* p = countedAlloc (size, static_cast<std::size_t> (al)))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t al)
{
    if (auto* p = countedAlloc (size, static_cast<std::size_t> (al)))
        return p;
    throw std::bad_alloc();
}

void* operator new (std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept
{
    return countedAlloc (size, static_cast<std::size_t> (al));
}

void* operator new[] (std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept
{
    return countedAlloc (size, static_cast<std::size_t> (al));
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

#if ! defined (QM_SANITIZER_BUILD)
namespace
{
using MutexCall = int (*) (pthread_mutex_t*);

// A lock attempt counts while a guard is active; a lock taken counts as held until unlocked.
int countedLock (MutexCall real, pthread_mutex_t* m)
{
    if (guardActive)
        ++lockCount;
    const int result = real (m);
    if (result == 0)
        ++heldCount;
    return result;
}
} // namespace

// Interposed on the executable so that every library's mutex goes through here; visible to
// the dynamic linker, so that plug-in files a test opens are counted too.
extern "C" __attribute__ ((visibility ("default"))) int pthread_mutex_lock (pthread_mutex_t* m)
{
    static auto real = reinterpret_cast<MutexCall> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    return countedLock (real, m);
}

extern "C" __attribute__ ((visibility ("default"))) int pthread_mutex_trylock (pthread_mutex_t* m)
{
    static auto real = reinterpret_cast<MutexCall> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
    return countedLock (real, m);
}

extern "C" __attribute__ ((visibility ("default"))) int pthread_mutex_unlock (pthread_mutex_t* m)
{
    static auto real = reinterpret_cast<MutexCall> (dlsym (RTLD_NEXT, "pthread_mutex_unlock"));
    const int result = real (m);
    if (result == 0 && heldCount > 0)
        --heldCount;
    return result;
}
#endif
