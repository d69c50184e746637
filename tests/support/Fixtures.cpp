/*
 * Finds the tests' input files and gives tests private places to write. TempDir makes and removes
 * a randomly named folder; ScopedHome owns one, saves three environment variables, points them
 * into it and puts them back at the end. The environment belongs to the whole process, so nested
 * ScopedHome objects must end in reverse order.
 */
#include "support/Fixtures.h"

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace qmtest
{
fs::path fixturesDir()
{
    if (const char* env = std::getenv ("QM_FIXTURES"); env != nullptr && *env != 0)
        return fs::path (env);
    return fs::path (QM_FIXTURES_DIR);
}

fs::path fixture (const std::string& relative)
{
    return fixturesDir() / relative;
}

TempDir::TempDir()
{
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        auto candidate = fs::temp_directory_path() / ("qmtest-" + std::to_string (rd()));
        // False means the name is already there, so an existing folder is not adopted and another
        // random name is tried.
        if (fs::create_directory (candidate))
        {
            dir = candidate;
            return;
        }
    }
    throw std::runtime_error ("could not create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all (dir, ec);
}

namespace
{
bool save (const char* name, std::string& into)
{
    if (const char* v = std::getenv (name))
    {
        into = v;
        return true;
    }
    return false;
}

void restore (const char* name, bool had, const std::string& value)
{
    // An unset variable and an empty one differ, so the flag decides, not the value.
    if (had)
        setenv (name, value.c_str(), 1);
    else
        unsetenv (name);
}
} // namespace

ScopedHome::ScopedHome()
{
    hadHome = save ("HOME", oldHome);
    hadConfig = save ("XDG_CONFIG_HOME", oldConfig);
    hadData = save ("XDG_DATA_HOME", oldData);
    fs::create_directories (home.path() / ".config");
    fs::create_directories (home.path() / ".local/share");
    fs::create_directories (home.path() / "Documents");
    setenv ("HOME", home.path().c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home.path() / ".config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (home.path() / ".local/share").c_str(), 1);
}

ScopedHome::~ScopedHome()
{
    // The home member is destroyed after this body, so the variables stop naming the folder before
    // it is removed.
    restore ("HOME", hadHome, oldHome);
    restore ("XDG_CONFIG_HOME", hadConfig, oldConfig);
    restore ("XDG_DATA_HOME", hadData, oldData);
}
} // namespace qmtest
