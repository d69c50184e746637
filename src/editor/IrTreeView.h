#pragma once

#include "appkit/ui/Chrome.h"
#include "editor/IrTreeItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The setup panel's impulse-response page: the user's IR folder as a tree of folders and
    files, with "Add…", "New folder…" and "Reveal folder". Rows are dragged onto folders inside
    it, and files, folders and zips dropped from outside are imported. Every action stays
    inside the root folder, never overwrites and sends removals to the trash. Reads the disk
    when shown and after a change, never when it is only laid out. Message thread. */
class IrTreeView : public juce::Component,
                   public juce::FileDragAndDropTarget,
                   public juce::DragAndDropContainer,
                   public IrTreeHost
{
public:
    using Item = IrTreeItem;

    /** The page of the user's folder of that name ("IRs", or "Bass IRs" for bass). */
    explicit IrTreeView (const juce::String& folderName);
    ~IrTreeView() override;

    /** Rescans the root and rebuilds the tree, keeping open folders, selection and scroll. */
    void refresh();
    /** The user's folder of the view's name, created when missing. */
    juce::File rootFolder() const override;

    juce::Array<juce::File> selectedFiles() const override;
    /** The paths of the selected items. */
    juce::StringArray selectedPaths() const;
    juce::Array<juce::File> allFolders() const override;
    void addClicked (const juce::File& folder) override;
    void newFolderPrompt (const juce::File& parent) override;
    void moveInto (const juce::Array<juce::File>& entries, const juce::File& folder) override;
    void importInto (const juce::StringArray& paths, const juce::File& folder) override;
    void changedLater() override;
    void removeEntry (const juce::File& entry) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails&) override;

    /** True while a drop from outside hovers. */
    bool dropHovering() const noexcept { return dropHover; }
    /** How many factory IRs the product's cabinet menu offers; the empty page says where they are. */
    int factoryIrCount = 0;
    /** What the empty page says: that the user has no IRs of their own yet, and where the
        factory ones are; empty while the tree shows items. */
    juce::String emptyText() const;
    /** True when the root holds anything the tree shows. */
    bool hasItems() const noexcept { return hasItems_; }
    /** How often the root was scanned; the tests hold it against what they did. */
    int scans() const noexcept { return scanCount; }
    /** The item of the root folder; null before the first refresh. */
    Item* rootItem() const noexcept { return root.get(); }

    /** A tree whose file drops fall through to the view, so that a drop between rows imports
        into the root; item drags it hands to its folders. */
    struct Tree : juce::TreeView
    {
        bool isInterestedInFileDrag (const juce::StringArray&) override { return false; }
    };
    Tree tree;
    mirelka::appkit::chrome::FlatItem addButton, newFolderButton, revealButton;

private:
    const juce::String folderName;
    std::unique_ptr<Item> root;
    std::unique_ptr<juce::FileChooser> chooser;
    bool dropHover = false;
    /** A drag started here, so its image may still fade out in a window of its own. */
    bool imageMayFade = false;
    bool hasItems_ = false;
    int scanCount = 0;
};
