#pragma once

// The plug-in harnesses run the processor with its folders in a temporary home, never the
// user's, as the tests do.

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace fuzzhome
{
inline void useTemporaryHome()
{
    char folder[] = "/tmp/qm-fuzz-home-XXXXXX";
    if (::mkdtemp (folder) == nullptr)
        std::abort();
    const std::string home = folder;
    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv ("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
}
} // namespace fuzzhome
