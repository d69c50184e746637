#pragma once

#include <juce_core/juce_core.h>

namespace mirelka::appkit
{
/** The desktop's trash, to which the user's own files are moved instead of being deleted, so
    that a removal can be undone from the file manager. On Linux this is the freedesktop.org
    home trash, written here because the framework's move leaves no restore record there.
    Keeps no state; the message thread. */
namespace trash
{
/** The home trash folder: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash when that variable is
    unset or not an absolute path. Creates nothing; empty when no home folder is known. */
juce::File homeTrashFolder();

/** The text of a restore record for a file that stood at originalPath and was trashed at
    deletionTime: its path percent-encoded and the time in local time. */
juce::String trashInfoText (const juce::File& originalPath, const juce::Time& deletionTime);

/** Moves a file or folder to the trash, creating the trash's "files" and "info" folders when
    missing and writing the restore record; a name already in the trash gets " 2", " 3" and
    on before its extension. False, with the reason in words when asked, and the item left
    where it was when anything fails. */
bool moveToTrash (const juce::File& item, juce::String* whyNot = nullptr);
} // namespace trash
} // namespace mirelka::appkit
