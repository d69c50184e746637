#include "gl/Gpu.h"

#include "appkit/Folders.h"

#include <mutex>

#if ! JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace gpu
{
namespace
{
constexpr juce::int64 trimAbove = 262144; // an append past this trims first
constexpr juce::int64 keepBytes = 131072; // what a trim keeps at most
constexpr int maxCharacters = 3000;
constexpr int lockWaitMs = 1000;

juce::String oneLine (const juce::String& text)
{
    auto t = text.trim().replace ("\r\n", "\n").replace ("\r", "\n").replace ("\t", " ");
    t = juce::StringArray::fromLines (t).joinIntoString (" / ").trim();
    if (t.length() > maxCharacters)
        t = t.substring (0, maxCharacters) + "...";
    return t;
}

/** Every writer of the log on the machine, in any module (the plug-ins, each standalone
    program) and any process, one at a time: a trim reads, rewrites and replaces the file, and
    an append between its read and its replace would be lost. A lock file beside the log,
    held with flock, which (unlike fcntl's locks) also excludes another module of the same
    process. The process's own writers queue on a mutex first. */
class LogLock
{
public:
    explicit LogLock (const juce::File& log)
    {
#if JUCE_WINDOWS
        lock = std::make_unique<juce::InterProcessLock> ("Quillmoor.gpulog." + juce::String::toHexString (log.getFullPathName().hashCode64()));
        held = lock->enter (lockWaitMs);
#else
        const auto path = log.getFullPathName() + ".lock";
        descriptor = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (descriptor < 0)
            return;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + lockWaitMs;
        for (;;)
        {
            if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
            {
                held = true;
                return;
            }
            if ((errno != EWOULDBLOCK && errno != EINTR) || juce::Time::getMillisecondCounterHiRes() >= deadline)
                return;
            juce::Thread::sleep (1);
        }
#endif
    }

    ~LogLock()
    {
#if JUCE_WINDOWS
        if (held)
            lock->exit();
#else
        if (descriptor >= 0)
            ::close (descriptor); // releases the flock
#endif
    }

    LogLock (const LogLock&) = delete;
    LogLock& operator= (const LogLock&) = delete;

    bool held = false;

private:
#if JUCE_WINDOWS
    std::unique_ptr<juce::InterProcessLock> lock;
#else
    int descriptor = -1;
#endif
};

std::mutex& processMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

juce::File logFile()
{
    const auto folder = mirelka::appkit::userAppDataFolder();
    if (folder.getFullPathName().isEmpty())
        return {};
    return folder.getChildFile (mirelka::appkit::makerFolderName).getChildFile ("gpu.log");
}

void trimLog (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() <= keepBytes)
        return;
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();
    // The tail starts at a line: where a line begins at the cut, else after the next line end.
    size_t start = size - (size_t) keepBytes;
    if (data[start - 1] != '\n')
    {
        while (start < size && data[start] != '\n')
            ++start;
        start = std::min (start + 1, size);
    }
    juce::TemporaryFile temporary (file);
    // An empty tail is an empty file (replaceWithData would delete it instead).
    const bool written = start == size ? temporary.getFile().create().wasOk()
                                       : temporary.getFile().replaceWithData (data + start, size - start);
    if (! written)
        return;
    temporary.overwriteTargetFileWithTemporary();
}

void writeLog (const juce::String& label, const juce::String& versionText, const juce::String& message)
{
    try
    {
        const auto version = oneLine (versionText);
        const auto entry = oneLine (label) + "  |  GL: " + (version.isEmpty() ? juce::String ("no context") : version)
                           + "  |  " + oneLine (message);
        const auto file = logFile();
        if (file.getFullPathName().isEmpty())
            return;

        const std::scoped_lock guard (processMutex());
        const auto line = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S") + "  " + oneLine (entry) + "\n";
        const auto folder = file.getParentDirectory();
        if (! folder.isDirectory() && ! folder.createDirectory())
            return;
        const LogLock lock (file);
        if (! lock.held)
            return;
        const auto lineBytes = (juce::int64) line.getNumBytesAsUTF8();
        if (file.getSize() + lineBytes > trimAbove)
            trimLog (file);
        juce::FileOutputStream out (file, 16384);
        if (out.openedOk())
            out.writeText (line, false, false, nullptr);
    }
    catch (...)
    {
        // The log is a help for finding faults, never a new one.
    }
}
} // namespace gpu
