#include "appkit/Trash.h"

#include <cerrno>
#include <cstdlib>

#if JUCE_LINUX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#endif

namespace mirelka::appkit::trash
{
namespace
{
// Bytes a path keeps as they are in a restore record; everything else is percent-encoded.
bool keptAsIs (unsigned char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || juce::CharPointer_ASCII ("/-_.~!*'()").indexOf ((juce::juce_wchar) c) >= 0;
}

juce::String percentEncoded (const juce::String& path)
{
    juce::String result;
    for (const auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = static_cast<unsigned char> (*p);
        if (keptAsIs (c))
            result << juce::String::charToString ((juce::juce_wchar) c);
        else
            result << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }
    return result;
}

juce::String quoted (const juce::File& item)
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9c")) + item.getFileName()
           + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d"));
}

bool fail (juce::String* whyNot, const juce::String& reason)
{
    if (whyNot != nullptr)
        *whyNot = reason;
    return false;
}

#if JUCE_LINUX
// The trash folders hold what the user threw away, so only the user may look into them.
bool makePrivateFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;
    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory();
}

// The name the item takes in the trash: its own, or with " 2", " 3" and on before the
// extension, so that no earlier item of the same name is replaced.
juce::String candidateName (const juce::File& item, int attempt)
{
    const auto name = item.getFileName();
    if (attempt < 2)
        return name;
    const auto dot = name.lastIndexOfChar ('.');
    if (dot <= 0 || item.isDirectory())
        return name + " " + juce::String (attempt);
    return name.substring (0, dot) + " " + juce::String (attempt) + name.substring (dot);
}

// Creates the restore record under a name not yet taken, in files nor in info: the record is
// made exclusively first, so that two removals at once never take the same name.
juce::File reserveRecord (const juce::File& item, const juce::File& files, const juce::File& info,
                          const juce::String& text, juce::String& name)
{
    const auto bytes = text.toStdString();
    for (int attempt = 1; attempt < 10000; ++attempt)
    {
        name = candidateName (item, attempt);
        if (files.getChildFile (name).exists() || files.getChildFile (name).isSymbolicLink())
            continue;
        const auto record = info.getChildFile (name + ".trashinfo");
        const int fd = ::open (record.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return {};
        }
        const auto written = ::write (fd, bytes.data(), bytes.size());
        const bool closed = ::close (fd) == 0;
        if (written != static_cast<ssize_t> (bytes.size()) || ! closed)
        {
            record.deleteFile();
            return {};
        }
        return record;
    }
    return {};
}

// Moves the item, copying it across file systems when a plain rename cannot reach the trash.
// 0 when done, else the error number of what failed.
int moveInto (const juce::File& item, const juce::File& target)
{
    if (::renameat2 (AT_FDCWD, item.getFullPathName().toRawUTF8(), AT_FDCWD, target.getFullPathName().toRawUTF8(),
                     RENAME_NOREPLACE)
        == 0)
        return 0;
    const int error = errno;
    // A folder is not copied across: were its removal to stop half-way, neither place would
    // hold it whole.
    if (error != EXDEV || item.isDirectory())
        return error;
    if (item.copyFileTo (target) && item.deleteFile())
        return 0;
    target.deleteFile();
    return EXDEV;
}
#endif
} // namespace

juce::File homeTrashFolder()
{
    if (const char* data = std::getenv ("XDG_DATA_HOME"); data != nullptr && *data == '/')
        return juce::File (juce::String::fromUTF8 (data)).getChildFile ("Trash");
    const char* home = std::getenv ("HOME");
    if (home == nullptr || *home != '/')
        return {};
    return juce::File (juce::String::fromUTF8 (home)).getChildFile (".local/share/Trash");
}

juce::String trashInfoText (const juce::File& originalPath, const juce::Time& deletionTime)
{
    return "[Trash Info]\nPath=" + percentEncoded (originalPath.getFullPathName())
           + "\nDeletionDate=" + deletionTime.formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
}

bool moveToTrash (const juce::File& item, juce::String* whyNot)
{
    if (item == juce::File() || ! (item.exists() || item.isSymbolicLink()))
        return fail (whyNot, quoted (item) + " is not there any more.");
#if JUCE_LINUX
    const auto trash = homeTrashFolder();
    const auto files = trash.getChildFile ("files");
    const auto info = trash.getChildFile ("info");
    if (trash == juce::File() || ! trash.getParentDirectory().createDirectory().wasOk() || ! makePrivateFolder (trash)
        || ! makePrivateFolder (files) || ! makePrivateFolder (info))
        return fail (whyNot, "The trash folder " + trash.getFullPathName() + " could not be made.");

    juce::String name;
    const auto record = reserveRecord (item, files, info, trashInfoText (item, juce::Time::getCurrentTime()), name);
    if (record == juce::File())
        return fail (whyNot, "The trash could not record " + quoted (item) + ".");
    if (const int error = moveInto (item, files.getChildFile (name)); error != 0)
    {
        record.deleteFile();
        return fail (whyNot, quoted (item) + " could not be moved to the trash ("
                                 + juce::String (std::strerror (error)).toLowerCase() + ").");
    }
    return true;
#else
    if (! item.moveToTrash())
        return fail (whyNot, quoted (item) + " could not be moved to the trash.");
    return true;
#endif
}
} // namespace mirelka::appkit::trash
