#pragma once

#include "editor/widgets/MiniClose.h"
#include "synth/IrLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** File helpers of the impulse-response tree: what may move where, new folders, and the text
    an item drag carries ("varnelamp-ir:" and one full path a line). Message thread. */
namespace irtree
{
/** The items that may move into target, in order, each once: existing entries inside root
    (not root itself) whose parent is not target, no folder into itself or below itself, and
    nothing that a folder of the list (inside root) takes along. Paths compare as the file system does, links resolved.
    Each item is looked up on disk once per call. */
juce::Array<juce::File> movable (const juce::File& root, const juce::Array<juce::File>& items, const juce::File& target);

/** Makes a folder named after name (trimmed, made legal) in parent, which must be root or a
    folder inside it; a taken name gets " 2", " 3"… Empty when nothing was made: an empty or
    dots-only name, a parent outside root or not a folder, a creation that failed. */
juce::File newFolder (const juce::File& root, const juce::File& parent, const juce::String& name);

/** The drag text listing the entries. */
juce::String dragTextOf (const juce::Array<juce::File>& entries);
/** The entries an item drag names; empty for any other drag. Lines that are no full path
    are left out. */
juce::Array<juce::File> filesOf (const juce::DragAndDropTarget::SourceDetails& source);

/** How many times movable has looked an entry up on disk since the process started; tests
    hold it against the entries they pass. */
int diskProbes();
} // namespace irtree

/** What the tree's rows ask of the view that holds them. */
class IrTreeHost
{
public:
    virtual ~IrTreeHost() = default;

    /** The impulse-response folder the tree shows. */
    virtual juce::File rootFolder() const = 0;
    /** The entries of the selected items, in tree order. */
    virtual juce::Array<juce::File> selectedFiles() const = 0;
    /** Every folder below the root, each before its own sub-folders, in tree order. */
    virtual juce::Array<juce::File> allFolders() const = 0;
    /** Asks for files to add into the folder. */
    virtual void addClicked (const juce::File& folder) = 0;
    /** Asks for the name of a new folder inside parent. */
    virtual void newFolderPrompt (const juce::File& parent) = 0;
    /** Moves the entries into the folder, never overwriting. */
    virtual void moveInto (const juce::Array<juce::File>& entries, const juce::File& folder) = 0;
    /** Imports dropped files, folders or zips into the folder. */
    virtual void importInto (const juce::StringArray& paths, const juce::File& folder) = 0;
    /** Rescans and rebuilds the tree later, on the message thread. */
    virtual void changedLater() = 0;
    /** Removes the entry (to the trash) and rebuilds the tree. */
    virtual void removeEntry (const juce::File& entry) = 0;
};

/** One folder or impulse-response file of the tree, with a sub-item per child. Rows are made
    by the tree and reach the view through its host. */
class IrTreeItem : public juce::TreeViewItem
{
public:
    class RowComponent;

    /** Height of every row. */
    static constexpr int rowHeight = 24;

    /** An item for the node and, below it, one for each of its children. */
    IrTreeItem (IrTreeHost& host, device::IrLibrary::Node node);

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    int getItemHeight() const override;
    std::unique_ptr<juce::Component> createItemComponent() override;
    /** Presses on the row reach the tree too, so that they select and drag. */
    bool customComponentUsesTreeViewMouseHandler() const override;
    void paintOpenCloseButton (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour background,
                               bool isMouseOver) override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex) override;

    /** The view the item belongs to; not owned. */
    IrTreeHost& host;
    /** The entry and, for a folder, everything below it as scanned. */
    const device::IrLibrary::Node node;
    /** True while the row's name is being edited. */
    bool renaming = false;
};

/** The small plus of a folder row: two strokes, fainter until the pointer is over it. */
class MiniPlus : public juce::Button
{
public:
    explicit MiniPlus (const juce::String& name);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    /** The colour of the strokes. */
    juce::Colour colour = ui::theme::textMuted;
};

/** The row an item shows: its name (editable for folders), a remove button, and for folders
    an add button, the number of files below and the targets of drops and moves. */
class IrTreeItem::RowComponent : public juce::Component,
                                 public juce::FileDragAndDropTarget,
                                 public juce::DragAndDropTarget,
                                 private juce::Label::Listener
{
public:
    explicit RowComponent (IrTreeItem& shown);
    ~RowComponent() override;

    /** Where the parts of a row of size w × h go. */
    struct Layout
    {
        juce::Rectangle<int> remove, add, count, label;
    };
    static Layout layoutOf (int w, int h, bool folder);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    /** The item shown; not owned. */
    IrTreeItem& item;
    juce::Label label;
    MiniClose removeButton;
    MiniPlus addButton { "add" };
    /** True while a drag hovers over the row. */
    bool dragHover = false;

private:
    bool isFolder() const noexcept { return item.node.isFolder; }
    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;
};
