#pragma once

// Tests of files that cannot be written run as root in some sandboxes, and a folder's mode
// does not stop root. While this object lives, the calling thread's file accesses are made as
// the user "nobody", who meets every mode as an ordinary user would; outside root it changes
// nothing, since the test's own user already meets them.

#include <sys/fsuid.h>
#include <unistd.h>

#include <filesystem>

namespace qmtest
{
class OrdinaryUser
{
public:
    OrdinaryUser()
    {
        if (::geteuid() != 0)
            return;
        oldGroup = ::setfsgid (nobody);
        oldUser = ::setfsuid (nobody);
        active = true;
    }

    ~OrdinaryUser()
    {
        if (! active)
            return;
        ::setfsuid (oldUser);
        ::setfsgid (oldGroup);
    }

    OrdinaryUser (const OrdinaryUser&) = delete;
    OrdinaryUser& operator= (const OrdinaryUser&) = delete;

    /** Whether accesses are made as "nobody" (the tests run as root). */
    static bool needed() { return ::geteuid() == 0; }

    /** Lets "nobody" into a test's own temporary folder (made for its owner alone). */
    static void openToOthers (const std::filesystem::path& folder)
    {
        std::filesystem::permissions (folder, std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                      std::filesystem::perm_options::add);
    }

    static constexpr uid_t nobody = 65534;

private:
    bool active = false;
    int oldUser = 0, oldGroup = 0;
};
} // namespace qmtest
