#pragma once

#include <filesystem>
#include <string>

namespace qmtest
{
/** The shared fixtures folder (QM_FIXTURES overrides the built-in path). */
std::filesystem::path fixturesDir();

/** A file below the fixtures folder, e.g. fixture ("nam/ac10.nam"). */
std::filesystem::path fixture (const std::string& relative);

/** A fresh temporary folder, removed when the object goes. */
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir (const TempDir&) = delete;
    TempDir& operator= (const TempDir&) = delete;

    const std::filesystem::path& path() const noexcept { return dir; }

private:
    std::filesystem::path dir;
};

/** Points HOME and the XDG folders at a temporary folder for its lifetime, so that tests
    never touch the real user's settings, captures or impulse responses. */
class ScopedHome
{
public:
    ScopedHome();
    ~ScopedHome();
    ScopedHome (const ScopedHome&) = delete;
    ScopedHome& operator= (const ScopedHome&) = delete;

    const std::filesystem::path& path() const noexcept { return home.path(); }

private:
    TempDir home;
    std::string oldHome, oldConfig, oldData;
    bool hadHome, hadConfig, hadData;
};
} // namespace qmtest
