#pragma once

#include <juce_core/juce_core.h>

namespace mirelka::appkit
{
/** An exclusive lock between processes (and between holders in one process) on a lock file
    the user owns, held while the object lives. The file is made, readable by its owner
    only, with its folder when missing; a lock held elsewhere is waited on for a bounded time. */
class UserFileLock
{
public:
    /** Tries for the lock for at most waitMs milliseconds (0: once). */
    UserFileLock (const juce::File& lockFile, int waitMs);
    ~UserFileLock();
    UserFileLock (const UserFileLock&) = delete;
    UserFileLock& operator= (const UserFileLock&) = delete;

    /** The lock is held. */
    bool isLocked() const noexcept { return handle >= 0; }

private:
    int handle = -1;
};
} // namespace mirelka::appkit
