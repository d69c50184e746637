/* A stand-in for a plug-in file: a shared module, opened at run time by the allocation
   guard's self-test, whose heap calls are bound by the dynamic linker like any plug-in's. */
#define _GNU_SOURCE
#include <malloc.h>
#include <stdlib.h>

#define PROBE __attribute__ ((visibility ("default")))

/* Calls one allocator by name (0 malloc, 1 calloc, 2 realloc, 3 posix_memalign,
   4 aligned_alloc, 5 memalign, 6 valloc) and returns the block. */
PROBE void* probeAllocate (int which)
{
    void* p = NULL;
    switch (which)
    {
        case 0: return malloc (100);
        case 1: return calloc (10, 10);
        case 2: return realloc (NULL, 100);
        case 3: return posix_memalign (&p, 64, 100) == 0 ? p : NULL;
        case 4: return aligned_alloc (64, 128);
        case 5: return memalign (64, 100);
        case 6: return valloc (100);
        default: return NULL;
    }
}

/* Frees a block the way the module's own code would. */
PROBE void probeFree (void* p) { free (p); }
