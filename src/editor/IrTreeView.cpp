/*
 * Shows one user folder as a tree and carries out the file actions its rows ask for through the
 * host interface. A refresh scans the folder into nodes, wraps them in a new root item and hands
 * that to the tree, so between refreshes the rows show the last scan rather than the disk. Adding,
 * moving, importing and removing check their paths against the root folder, change the disk, and
 * then ask for a refresh through changedLater if anything came of it. The tree merely points at
 * the root item, which the view owns, so the two must be detached before an item is freed.
 */
#include "editor/IrTreeView.h"

#include "appkit/Folders.h"
#include "appkit/Trash.h"
#include "face/TextPrompt.h"
#include "editor/LibraryPage.h"
#include "face/Theme.h"
#include "synth/IrFiles.h"

#include <filesystem>
#include <functional>

namespace
{

// Equal paths settle it without the disk; otherwise the file system decides, so a folder reached
// through a link still matches. The error argument makes a missing path give false instead of an
// exception.
bool sameFolder (const juce::File& a, const juce::File& b)
{
    std::error_code error;
    return a == b || std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error);
}

bool isImportable (const juce::String& path)
{
    // Checked before a File is made, since juce::File expects an absolute path.
    if (! juce::File::isAbsolutePath (path))
        return false;
    const juce::File file (path);
    return device::IrLibrary::isIrFile (file) || file.isDirectory() || (file.existsAsFile() && file.hasFileExtension ("zip"));
}
} // namespace

IrTreeView::IrTreeView (const juce::String& name)
    : addButton (juce::String::fromUTF8 ("Add\xe2\x80\xa6")), newFolderButton (juce::String::fromUTF8 ("New folder\xe2\x80\xa6")),
      revealButton ("Reveal folder"), folderName (name)
{
    tree.setRootItemVisible (false);
    tree.setMultiSelectEnabled (true);
    tree.setIndentSize (14);
    // Folders start closed, so one that appears for the first time in a refresh is collapsed.
    tree.setDefaultOpenness (false);
    tree.setColour (juce::TreeView::selectedItemBackgroundColourId, ui::theme::accent.withAlpha ((juce::uint8) 0x47));
    tree.setColour (juce::TreeView::dragAndDropIndicatorColourId, ui::theme::hot);
    tree.setColour (juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
    for (auto* item : { &addButton, &newFolderButton, &revealButton })
    {
        librarypage::styleItem (*item);
        addAndMakeVisible (*item);
    }
    addButton.onClick = [this] { addClicked (rootFolder()); };
    newFolderButton.onClick = [this] { newFolderPrompt (rootFolder()); };
    revealButton.onClick = [this] { rootFolder().revealToUser(); };
    addAndMakeVisible (tree);
}

IrTreeView::~IrTreeView()
{
    // Members are destroyed in reverse order, so root goes before tree; without this the tree
    // would still point at a deleted item.
    tree.setRootItem (nullptr);
    // A dropped row's image fades out for 120 ms in a desktop window that the framework's
    // animator owns. Should this view go with the host's last instance, that window would be
    // removed by the framework's shutdown after the display connection closed; ended now, it
    // goes while the connection is up.
    if (imageMayFade)
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (false);
}

void IrTreeView::dragOperationStarted (const juce::DragAndDropTarget::SourceDetails&)
{
    // Stays set for the rest of the view's life, as nothing here reports the end of the fade.
    imageMayFade = true;
}

juce::File IrTreeView::rootFolder() const
{
    return mirelka::appkit::userFolderFor (folderName);
}

void IrTreeView::refresh()
{
    ++scanCount;
    std::unique_ptr<juce::XmlElement> openness;
    // Has to be read while the old items are still in the tree; the first refresh has none and
    // keeps the defaults.
    if (root != nullptr)
        openness = tree.getOpennessState (true);
    // Detached before the assignment below frees the old root and its sub-items.
    tree.setRootItem (nullptr);
    auto fresh = std::make_unique<Item> (*this, device::IrLibrary::scan (rootFolder()));
    root = std::move (fresh);
    tree.setRootItem (root.get());
    root->setOpen (true);
    // Open folders and selection are found again by the items' unique names, so an entry whose
    // unique name changed comes back closed and unselected.
    if (openness != nullptr)
        tree.restoreOpennessState (*openness, true);
    // Kept from the scan so that painting and emptyText need not read the disk.
    hasItems_ = ! root->node.children.empty();
    repaint();
}

// A selected folder and a selected file inside it are both listed; moveInto leaves it to
// irtree::movable to drop the inner one.
juce::Array<juce::File> IrTreeView::selectedFiles() const
{
    juce::Array<juce::File> files;
    for (int i = 0; i < tree.getNumSelectedItems(); ++i)
        if (auto* item = dynamic_cast<Item*> (tree.getSelectedItem (i)))
            files.add (item->node.file);
    return files;
}

juce::StringArray IrTreeView::selectedPaths() const
{
    juce::StringArray paths;
    for (const auto& file : selectedFiles())
        paths.add (file.getFullPathName());
    return paths;
}

juce::Array<juce::File> IrTreeView::allFolders() const
{
    juce::Array<juce::File> folders;
    if (root == nullptr)
        return folders;
    // Depth first, parent before children: A holding B, followed by C, gives A, A/B, C. It is a
    // std::function because the lambda calls itself. The nodes come from the last scan, so a
    // folder made since then is absent until the next refresh.
    std::function<void (const device::IrLibrary::Node&)> walk = [&] (const device::IrLibrary::Node& node) {
        for (const auto& child : node.children)
            if (child.isFolder)
            {
                folders.add (child.file);
                walk (child);
            }
    };
    walk (root->node);
    return folders;
}

void IrTreeView::addClicked (const juce::File& folder)
{
    // Held in a member because launchAsync returns at once and the chooser must outlive the
    // dialog.
    chooser = std::make_unique<juce::FileChooser> (juce::String::fromUTF8 ("Add IRs \xe2\x80\x94 files, folders, or zips"), juce::File(),
                                                   "*.wav;*.aif;*.aiff;*.zip");
    const auto browseMode = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                            | juce::FileBrowserComponent::canSelectDirectories | juce::FileBrowserComponent::canSelectMultipleItems;
    juce::Component::SafePointer<IrTreeView> self (this);
    // The view may be gone when the dialog closes, hence the SafePointer; folder is copied for the
    // same reason. A cancelled dialog has no results, so nothing is imported and no refresh
    // follows.
    chooser->launchAsync (browseMode, [self, folder] (const juce::FileChooser& chosen) {
        if (self == nullptr)
            return;
        juce::StringArray paths;
        for (const auto& file : chosen.getResults())
            paths.add (file.getFullPathName());
        self->importInto (paths, folder);
    });
}

void IrTreeView::newFolderPrompt (const juce::File& parent)
{
    juce::Component::SafePointer<IrTreeView> self (this);
    // An empty File means that no folder was made, for instance for a blank name, and the tree is
    // then left alone.
    mirelka::appkit::textPrompt ("New folder", {}, [self, parent] (juce::String name) {
        if (self != nullptr && irtree::newFolder (self->rootFolder(), parent, name) != juce::File())
            self->changedLater();
    });
}

void IrTreeView::moveInto (const juce::Array<juce::File>& entries, const juce::File& folder)
{
    // The target must be the root or an existing folder inside it; otherwise nothing is moved.
    const auto top = rootFolder();
    if (folder != top && ! (irfiles::isInside (top, folder) && folder.isDirectory()))
        return;
    int moved = 0;
    // An entry already in the folder counts as moved: the user sees it where it was asked to go.
    for (const auto& entry : entries)
        if (irfiles::isInside (top, entry) && sameFolder (entry.getParentDirectory(), folder))
            ++moved;
    // The list is settled before the first move. The target name is asked for entry by entry, so a
    // name taken by the previous move is already on disk. Entries counted above are not in this
    // list, as movable leaves out those whose parent is the target. With one entry already there
    // and one moved, the count is 2.
    for (const auto& entry : irtree::movable (top, entries, folder))
        if (irfiles::moveWithoutReplacing (entry, irfiles::uniqueTarget (folder, entry.getFileName())))
            ++moved;
    if (moved > 0)
        changedLater();
}

void IrTreeView::importInto (const juce::StringArray& paths, const juce::File& folder)
{
    const auto top = rootFolder();
    if (folder != top && ! irfiles::isInside (top, folder))
        return;
    int imported = 0;
    for (const auto& path : paths)
        if (juce::File::isAbsolutePath (path))
            imported += irfiles::importFiles (juce::File (path), folder);
    if (imported > 0)
        changedLater();
}

// Posted rather than run directly, because a refresh deletes the row components and the caller may
// be inside a mouse or drop callback of one of them. Should the view be deleted before the message
// arrives, the message does nothing.
void IrTreeView::changedLater()
{
    juce::Component::SafePointer<IrTreeView> self (this);
    juce::MessageManager::callAsync ([self] {
        if (self != nullptr)
            self->refresh();
    });
}

void IrTreeView::removeEntry (const juce::File& entry)
{
    // The order matters: an entry outside the root never reaches the trash call, and a failed
    // removal leaves the tree as it is.
    if (irfiles::isInside (rootFolder(), entry) && mirelka::appkit::trash::moveToTrash (entry))
        changedLater();
}

// One importable path is enough to accept the whole drag.
bool IrTreeView::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (isImportable (path))
            return true;
    return false;
}

void IrTreeView::fileDragEnter (const juce::StringArray&, int, int)
{
    dropHover = true;
    repaint();
}

void IrTreeView::fileDragExit (const juce::StringArray&)
{
    dropHover = false;
    repaint();
}

void IrTreeView::filesDropped (const juce::StringArray& files, int, int)
{
    // A drop ends the hover without a fileDragExit, so the outline is reset here.
    dropHover = false;
    importInto (files, rootFolder());
    repaint();
}

juce::String IrTreeView::emptyText() const
{
    if (hasItems_)
        return {};
    auto text = juce::String::fromUTF8 ("No IRs of your own yet \xe2\x80\x94 Add\xe2\x80\xa6 or drop wavs, folders, or zips here.");
    // The page holds the user's own only: the factory ones are chosen in the cabinet's menu.
    if (factoryIrCount > 0)
        text << "\n"
             << "The " << factoryIrCount << " factory IRs are in the CAB IR menu, under FACTORY IRS.";
    return text;
}

void IrTreeView::paint (juce::Graphics& g)
{
    // Growing the tree's bounds by 4 px undoes the inset that resized gives it, so the well frames
    // the tree.
    librarypage::paintWell (g, tree.getBounds().expanded (4).toFloat(), dropHover, emptyText(), tree.getBounds());
}

void IrTreeView::resized()
{
    librarypage::Bar bar (getWidth(), getHeight());
    addButton.setBounds (bar.take (0, 56));
    newFolderButton.setBounds (bar.take (6, 96));
    revealButton.setBounds (bar.take (6, 92));
    // In a page of 300 × 200 the bar takes 26 px, which leaves 174 above. Less the 6 px gap and 4
    // px of inset at top and bottom, the tree is 160 high, and the well ends at 168. The clamps
    // keep sizes at 0 or more on a tiny page.
    const int above = getHeight() - bar.height;
    // Laying out reads nothing from disk.
    tree.setBounds (4, 4, juce::jmax (getWidth() - 8, 0), juce::jmax (above - juce::jmin (above, 6) - 8, 0));
}
