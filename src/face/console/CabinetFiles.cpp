// The user's impulse-response files behind the cabinet panel's keys.

#include "face/console/CabinetFiles.h"

#include "appkit/SettingsStore.h"
#include "face/Dialogs.h"
#include "face/console/Console.h"
#include "processor/AmpProcessor.h"
#include "processor/Workspace.h"
#include "processor/channels/Channels.h"
#include "processor/channels/UserIrList.h"
#include "synth/IrFiles.h"

namespace face
{
namespace
{
// Written by save and read by startFolder, which serves both the add and the save dialog.
const juce::Identifier cabFolderKey { "cab_folder" };

// Where adding and saving start: the folder of the last saved cabinet while it exists, else
// the documents folder (empty when even that is unknown).
juce::File startFolder (const Product& product)
{
    const juce::File stored (mirelka::appkit::SettingsStore::storeFor (product).get (cabFolderKey, "").toString());
    // An unset entry gives an empty path, which is not absolute; a folder that has gone fails the
    // second test. Both fall through to the documents folder.
    if (juce::File::isAbsolutePath (stored.getFullPathName()) && stored.isDirectory())
        return stored;
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

// The path of the current cabinet when it is one of the user's own; empty otherwise, since
// factory cabinets keep their names and files.
juce::String ownCabinet (channels::Channels* list)
{
    if (list == nullptr)
        return {};
    const int k = list->userIrIndex();
    // User entries follow the factory ones: with 10 factory entries in a list of 12, only 10 and
    // 11 give a path. An index of -1 fails the first test even when there are no factory entries.
    return k >= list->factoryIrEntries() && k < list->userIrPaths().size() ? list->userIrPaths()[k] : juce::String();
}

// Replaces target with a copy of source whole or not at all.
bool copyOver (const juce::File& source, const juce::File& target)
{
    // Saving a cabinet onto its own file is already done; there is nothing to copy.
    if (source == target)
        return true;
    // The copy is written to a hidden file beside the target and takes its place only when
    // complete, so a copy that fails halfway leaves an existing target as it was.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    return source.copyFileTo (temporary.getFile()) && temporary.overwriteTargetFileWithTemporary();
}
} // namespace

CabinetFiles::CabinetFiles (AmpProcessor& p, channels::Channels* c, juce::Component& o, Hooks h)
    : processor_ (p), channels_ (c), owner (o), hooks (std::move (h))
{
}

void CabinetFiles::chooseToAdd()
{
    dialogs::FileAsk ask;
    ask.title = "Add cabinets";
    ask.start = startFolder (processor_.product());
    ask.patterns = "*.wav;*.aif;*.aiff;*.zip";
    ask.folders = true;
    dialogs::chooseFiles (ask, &owner, [weak = juce::WeakReference<CabinetFiles> (this)] (juce::Array<juce::File> chosen) {
        auto* files = weak.get();
        if (files == nullptr)
            return;
        juce::StringArray paths;
        for (const auto& file : chosen)
            paths.add (file.getFullPathName());
        files->add (paths);
    });
}

void CabinetFiles::add (const juce::StringArray& files)
{
    // Returns without a word when there is no channel list, when the lineup draws its own
    // cabinets, or when the list is empty.
    if (channels_ == nullptr || hooks.drawn() || files.isEmpty())
        return;
    const auto result = channels_->importUserIrs (files);
    // The console hears of the changed list before it is told which entry to take, since that
    // index may lie past the end of the old list. A negative first means there is no new entry to
    // select.
    hooks.changed();
    if (result.first >= 0)
        hooks.chosen (result.first);
    juce::StringArray why;
    if (! result.tooLarge.isEmpty())
        why.add (irfiles::notAddedMessage (result.tooLarge));
    if (! result.leftOut.isEmpty())
        why.add (result.leftOut.joinIntoString ("\n") + "\n\nOne drop adds at most "
                 + juce::String (channels::consoleDropFiles) + " files, from folders at most "
                 + juce::String (channels::consoleDropDepth) + " levels deep; the rest was left out.");
    if (! why.isEmpty())
        dialogs::refuse (irfiles::notAddedTitle, why.joinIntoString ("\n\n"), &owner);
}

void CabinetFiles::rename()
{
    const auto path = ownCabinet (channels_);
    if (path.isEmpty())
        return;
    // The answer carries the path, not the index, because an index could mean another file by
    // then. The callback needs no null test of channels_: a path came from ownCabinet only if the
    // list exists, and the pointer is const.
    dialogs::prompt ("Rename the cabinet", juce::File (path).getFileNameWithoutExtension(), &owner,
                     [weak = juce::WeakReference<CabinetFiles> (this), path] (juce::String typed) {
                         auto* files = weak.get();
                         if (files == nullptr)
                             return;
                         // The list may have changed while the prompt was open.
                         const int now = files->channels_->userIrPaths().indexOf (path);
                         bool renamed = false;
                         {
                             // The inner block ends the batch before the hook runs or the refusal
                             // is shown.
                             Workspace::Batch batch (files->processor_.workspace());
                             renamed = now >= 0 && files->channels_->renameUserIr (now, typed);
                         }
                         // A path that has left the list gives now = -1 and ends in the same
                         // refusal as a rename that failed.
                         if (renamed)
                             files->hooks.changed();
                         else
                             dialogs::refuse (
                                 "Not renamed",
                                 typed + "\n\nThere is a cabinet of that name already, or the file would not move.",
                                 &files->owner);
                     });
}

void CabinetFiles::remove()
{
    const auto path = ownCabinet (channels_);
    if (path.isEmpty())
        return;
    ui::Alert box;
    box.title = "Remove the cabinet?";
    box.message = channels::displayName (path) + "\n\nIts file goes to the Trash.";
    box.buttons = { "Remove", "Cancel" };
    box.question = true;
    dialogs::alert (std::move (box), &owner, [weak = juce::WeakReference<CabinetFiles> (this), path] (int button) {
        auto* files = weak.get();
        // Button 0 is "Remove", the first in box.buttons; any other answer leaves the file alone.
        if (files == nullptr || button != 0)
            return;
        auto& list = *files->channels_;
        // Looked up again by path for the same reason as in rename. A path no longer listed gives
        // -1, which the range test turns away.
        const int now = list.userIrPaths().indexOf (path);
        if (now < list.factoryIrEntries() || now >= list.userIrPaths().size())
            return;
        // Refuses a file that left the user's folder; a failed move changes nothing.
        if (! list.removeUserIr (now))
            return;
        files->hooks.changed();
        if (const int left = list.userIrPaths().size(); left > 0)
        {
            // Keeps the place in the list: removing entry 5 selects the one that moved up into 5,
            // while removing the last of 12 leaves 11 and selects entry 10. An emptied list
            // selects nothing.
            list.selectUserIr (juce::jmin (left - 1, now));
            files->hooks.follow();
        }
    });
}

void CabinetFiles::save()
{
    if (channels_ == nullptr)
        return;
    const int k = channels_->userIrIndex();
    // Any current entry can be saved, a factory one too, unlike rename and remove, which go
    // through ownCabinet.
    if (k < 0 || k >= channels_->userIrPaths().size())
        return;
    const auto path = channels_->userIrPaths()[k];
    const auto dot = path.lastIndexOfChar ('.');
    // A dot counts only after the last separator: "/a.b/cab" has no extension and gives the
    // pattern "*", while "/a/cab.wav" gives ".wav" and "*.wav".
    const auto extension = dot > path.lastIndexOfChar (juce::File::getSeparatorChar()) ? path.substring (dot) : juce::String();
    const auto& product = processor_.product();
    dialogs::FileAsk ask;
    ask.title = "Save the cabinet";
    ask.start = startFolder (product).getChildFile (juce::String (product.name) + "-IR-" + channels::plainName (path)
                                                    + extension);
    ask.patterns = "*" + extension;
    ask.saving = true;
    dialogs::chooseFile (ask, &owner, [weak = juce::WeakReference<CabinetFiles> (this), path] (juce::File chosen) {
        auto* files = weak.get();
        if (files == nullptr)
            return;
        mirelka::appkit::SettingsStore::storeFor (files->processor_.product())
            .set (cabFolderKey, chosen.getParentDirectory().getFullPathName());
        if (! copyOver (juce::File (path), chosen))
            notSaved (chosen.getFullPathName(), &files->owner);
    });
}
} // namespace face
