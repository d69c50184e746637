#include "support/AllocationGuard.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include <algorithm>
#include <new>

#include <dlfcn.h>
#if ! defined(QM_SANITIZER_BUILD)
#include <pthread.h>
#include <unistd.h>
#endif

namespace
{
// Plain counters of static TLS: reading them inside an allocator never allocates.
thread_local bool guardActive = false;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t freeCount = 0;
thread_local std::size_t lockCount = 0;
thread_local std::size_t heldCount = 0;
thread_local std::size_t largestSize = 0;

inline void noteAllocation (std::size_t size) noexcept
{
    if (guardActive)
    {
        ++allocationCount;
        if (size > largestSize)
            largestSize = size;
    }
}

inline void noteFree (const volatile void* p) noexcept
{
    if (guardActive && p != nullptr)
        ++freeCount;
}
} // namespace

namespace qmtest
{
AllocationGuard::AllocationGuard() noexcept
    : allocationsAtStart (allocationCount), freesAtStart (freeCount), locksAtStart (lockCount),
      largestBefore (largestSize), wasActive (guardActive)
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

std::size_t AllocationGuard::frees() const noexcept { return freeCount - freesAtStart; }

std::size_t AllocationGuard::locks() const noexcept { return lockCount - locksAtStart; }

std::size_t AllocationGuard::locksHeld() noexcept { return heldCount; }

bool AllocationGuard::countsLocks() noexcept
{
#if defined(QM_SANITIZER_BUILD)
    return false;
#else
    return true;
#endif
}
} // namespace qmtest

#if defined(QM_SANITIZER_BUILD)
// The sanitizer's allocator serves malloc, the aligned allocators and operator new alike, and
// calls these hooks for each of them.
// Declared here: GCC's packages do not ship the sanitizer interface headers.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*allocated) (const volatile void*, std::size_t),
                                                          void (*freed) (const volatile void*));

namespace
{
void allocationHook (const volatile void*, std::size_t size) { noteAllocation (size); }
void freeHook (const volatile void* p) { noteFree (p); }

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (allocationHook, freeHook);
} // namespace

#if defined(QM_THREAD_SANITIZER)
// ThreadSanitizer calls the hooks for malloc, calloc, realloc and plain operator new only: the
// aligned allocators are counted here on their way to its own. Exported, as in the plain build.
namespace
{
template <typename Fn>
Fn sanitizerOwn (const char* name) noexcept
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}
} // namespace

extern "C"
{
__attribute__ ((visibility ("default"))) int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    static const auto own = sanitizerOwn<int (*) (void**, std::size_t, std::size_t)> ("posix_memalign");
    noteAllocation (size);
    return own (out, alignment, size);
}

__attribute__ ((visibility ("default"))) void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    static const auto own = sanitizerOwn<void* (*) (std::size_t, std::size_t)> ("aligned_alloc");
    noteAllocation (size);
    return own (alignment, size);
}

__attribute__ ((visibility ("default"))) void* memalign (std::size_t alignment, std::size_t size)
{
    static const auto own = sanitizerOwn<void* (*) (std::size_t, std::size_t)> ("memalign");
    noteAllocation (size);
    return own (alignment, size);
}

__attribute__ ((visibility ("default"))) void* valloc (std::size_t size)
{
    static const auto own = sanitizerOwn<void* (*) (std::size_t)> ("valloc");
    noteAllocation (size);
    return own (size);
}
} // extern "C"

// Aligned operator new goes to the counted posix_memalign above; its blocks are freed by free.
void* operator new (std::size_t size, std::align_val_t alignment)
{
    void* p = nullptr;
    if (posix_memalign (&p, std::max (sizeof (void*), static_cast<std::size_t> (alignment)), size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}
void* operator new[] (std::size_t size, std::align_val_t alignment) { return operator new (size, alignment); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#endif
#else
// glibc's allocator under its own names. Replacing the public entry points in the executable
// (exported, so the dynamic linker binds every library and every opened plug-in file to them)
// routes libstdc++'s operator new, JUCE's HeapBlock and C code alike through the counters.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void* __libc_valloc (std::size_t);
void* __libc_pvalloc (std::size_t);
void __libc_free (void*);

#define QM_EXPORTED __attribute__ ((visibility ("default")))

QM_EXPORTED void* malloc (std::size_t size)
{
    noteAllocation (size);
    return __libc_malloc (size);
}

QM_EXPORTED void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation (count * size);
    return __libc_calloc (count, size);
}

QM_EXPORTED void* realloc (void* p, std::size_t size)
{
    noteAllocation (size);
    return __libc_realloc (p, size);
}

QM_EXPORTED void* reallocarray (void* p, std::size_t count, std::size_t size)
{
    std::size_t bytes = 0;
    if (__builtin_mul_overflow (count, size, &bytes))
    {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc (p, bytes);
}

QM_EXPORTED void free (void* p)
{
    noteFree (p);
    __libc_free (p);
}

QM_EXPORTED void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation (size);
    return __libc_memalign (alignment, size);
}

QM_EXPORTED void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation (size);
    return __libc_memalign (alignment, size);
}

QM_EXPORTED int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    noteAllocation (size);
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
        return EINVAL;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

QM_EXPORTED void* valloc (std::size_t size)
{
    noteAllocation (size);
    return __libc_valloc (size);
}

QM_EXPORTED void* pvalloc (std::size_t size)
{
    noteAllocation (size);
    return __libc_pvalloc (size);
}

} // extern "C"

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
