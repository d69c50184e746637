/*
 * Reads the resident page count from a Linux statm file and multiplies it by the system's page
 * size to get bytes; other platforms get 0.
 */
#include "appkit/WorkingSet.h"

#include <cstdio>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace mirelka::appkit
{
std::uint64_t residentBytesFrom (const char* statmPath)
{
#if defined(__linux__)
    std::FILE* file = std::fopen (statmPath, "r");
    if (file == nullptr)
        return 0;
    unsigned long long sizePages = 0, residentPages = 0;
    // Resident pages are the second field, so the first is read just to step over it.
    const int read = std::fscanf (file, "%llu %llu", &sizePages, &residentPages);
    std::fclose (file);
    const long pageBytes = sysconf (_SC_PAGESIZE);
    if (read != 2 || pageBytes <= 0)
        return 0;
    return (std::uint64_t) residentPages * (std::uint64_t) pageBytes;
#else
    (void) statmPath;
    return 0;
#endif
}

std::uint64_t workingSetBytes()
{
    return residentBytesFrom ("/proc/self/statm");
}
} // namespace mirelka::appkit
