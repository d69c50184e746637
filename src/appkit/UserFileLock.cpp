#include "appkit/UserFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace mirelka::appkit
{
UserFileLock::UserFileLock (const juce::File& lockFile, int waitMs)
{
    if (lockFile == juce::File() || ! lockFile.getParentDirectory().createDirectory())
        return;
    const int fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    // flock, not fcntl: its lock belongs to this open file, so a second holder in the same
    // process waits too and closing another descriptor of the file does not drop it.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (waitMs, 0);
    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            handle = fd;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            break;
        juce::Thread::sleep (5);
    }
    ::close (fd);
}

UserFileLock::~UserFileLock()
{
    if (handle >= 0)
    {
        ::flock (handle, LOCK_UN);
        ::close (handle);
    }
}
} // namespace mirelka::appkit
