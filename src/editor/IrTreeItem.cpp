/*
 * Shows a folder of IR files as a tree whose rows can be dragged, dropped on, renamed and given a
 * context menu. A drag travels as prefixed text holding one path per line: dragTextOf() writes it
 * and filesOf() reads it back. movable() decides which entries may go to a folder, and both drop
 * targets and the "Move to" menu rely on it. Removing, moving and importing are handed to the
 * host; a rename is carried out by the row, which then tells the host.
 */
#include "editor/IrTreeItem.h"

#include "face/Menus.h"
#include "processor/ConstantTables.h"
#include "synth/IrFiles.h"

#include <atomic>
#include <filesystem>

namespace irtree
{
namespace
{
namespace fs = std::filesystem;

// Counts the calls of probe() and resolvedFolder(), not single system calls; diskProbes() reports
// it.
std::atomic<int> probes { 0 };

// What one look at the disk tells of an entry: where it really is (its folder's links
// resolved, not its own, so that a link moves as a link) and whether it is a folder.
struct Probe
{
    juce::String real;
    bool isFolder = false;
};

Probe probe (const juce::File& file)
{
    ++probes;
    const fs::path path (file.getFullPathName().toStdString());
    std::error_code error;
    // Looks at the entry without following it, so a link whose target is gone still counts as
    // existing.
    const auto status = fs::symlink_status (path, error);
    if (error || ! fs::exists (status))
        return {};
    // Only the parent is resolved and the entry's own name is put back: if /irs leads to
    // /data/irs, then /irs/link becomes /data/irs/link, wherever link points. The status call
    // below does follow it, so a link to a folder counts as a folder.
    const auto folder = fs::canonical (path.parent_path(), error);
    if (error)
        return {};
    return { juce::String ((folder / path.filename()).string()), fs::is_directory (fs::status (path, error)) };
}

bool same (const juce::String& a, const juce::String& b)
{
    return juce::File::areFileNamesCaseSensitive() ? a == b : a.equalsIgnoreCase (b);
}

// True when inner lies below outer (not outer itself); both resolved.
bool below (const juce::String& inner, const juce::String& outer)
{
    // The closing slash keeps siblings apart: /irs/abc starts with /irs/a but not with /irs/a/.
    const auto prefix = outer.endsWithChar ('/') ? outer : outer + "/";
    if (inner.length() <= prefix.length())
        return false;
    return same (inner.substring (0, prefix.length()), prefix);
}

juce::String parentOf (const juce::String& real)
{
    return real.upToLastOccurrenceOf ("/", false, false);
}

// A root or target resolved fully, itself included.
juce::String resolvedFolder (const juce::File& folder)
{
    ++probes;
    std::error_code error;
    const auto real = fs::canonical (fs::path (folder.getFullPathName().toStdString()), error);
    // An empty string stands for a folder that is missing or cannot be resolved; movable() then
    // allows nothing.
    return error ? juce::String() : juce::String (real.string());
}
} // namespace

// Returns the entries that may move into target, in their given order and with the paths the
// caller passed, not the resolved ones.
juce::Array<juce::File> movable (const juce::File& root, const juce::Array<juce::File>& items, const juce::File& target)
{
    juce::Array<juce::File> result;
    const auto realRoot = resolvedFolder (root);
    const auto realTarget = resolvedFolder (target);
    if (realRoot.isEmpty() || realTarget.isEmpty())
        return result;

    // Each entry is looked up once here, so the pairwise comparison below works on strings and
    // does not touch the disk again.
    std::vector<Probe> found;
    found.reserve ((size_t) items.size());
    for (const auto& item : items)
        found.push_back (probe (item));

    std::vector<juce::String> taken;
    for (size_t i = 0; i < found.size(); ++i)
    {
        const auto& entry = found[i];
        // Drops entries that do not exist, lie outside the root (or are the root) or already sit
        // directly in the target.
        if (entry.real.isEmpty() || ! below (entry.real, realRoot) || same (parentOf (entry.real), realTarget))
            continue;
        // A folder cannot move into itself or into a folder below it: /irs/a is refused for the
        // target /irs/a/b.
        if (entry.isFolder && (same (entry.real, realTarget) || below (realTarget, entry.real)))
            continue;
        // An entry below another chosen folder travels with that folder. With /irs/a and
        // /irs/a/x.wav both chosen, only /irs/a is returned; moving x.wav as well would flatten it
        // out of its folder.
        bool carried = false;
        for (size_t k = 0; k < found.size() && ! carried; ++k)
            carried = k != i && found[k].isFolder && below (found[k].real, realRoot) && below (entry.real, found[k].real);
        if (carried)
            continue;
        // Two paths can resolve to the same entry, for instance through a linked parent; the first
        // one wins.
        bool already = false;
        for (const auto& t : taken)
            already = already || same (t, entry.real);
        if (already)
            continue;
        taken.push_back (entry.real);
        result.add (items[(int) i]);
    }
    return result;
}

// Returns the created folder, or an empty File when the parent is outside the root or no folder,
// the name is unusable or creation fails. Callers should go on with the returned path, as the
// legalised name can differ from the typed one.
juce::File newFolder (const juce::File& root, const juce::File& parent, const juce::String& name)
{
    if (parent != root && ! irfiles::isInside (root, parent))
        return {};
    const auto legal = juce::File::createLegalFileName (name.trim());
    // "." and ".." would name the parent or the folder above it.
    if (legal.isEmpty() || legal.containsOnly ("."))
        return {};
    if (! parent.isDirectory())
        return {};
    const auto folder = irfiles::uniqueTarget (parent, legal);
    if (folder.createDirectory().failed() || ! folder.isDirectory())
        return {};
    return folder;
}

juce::String dragTextOf (const juce::Array<juce::File>& entries)
{
    juce::StringArray paths;
    for (const auto& entry : entries)
        paths.add (entry.getFullPathName());
    return texts::irSourcePrefix + paths.joinIntoString ("\n");
}

// The reverse of dragTextOf(). A drag without the prefix came from elsewhere and yields no files,
// which makes the folder rows refuse it.
juce::Array<juce::File> filesOf (const juce::DragAndDropTarget::SourceDetails& source)
{
    juce::Array<juce::File> files;
    const auto text = source.description.toString();
    if (! text.startsWith (texts::irSourcePrefix))
        return files;
    juce::StringArray lines;
    lines.addLines (text.substring (texts::irSourcePrefix.length()));
    for (const auto& line : lines)
        if (line.isNotEmpty() && juce::File::isAbsolutePath (line))
            files.add (juce::File (line));
    return files;
}

// A running total that is not reset here, so the cost of an operation is the difference between
// two readings.
int diskProbes()
{
    return probes.load();
}
} // namespace irtree

//==============================================================================
IrTreeItem::IrTreeItem (IrTreeHost& owner, device::IrLibrary::Node shown) : host (owner), node (std::move (shown))
{
    // Builds the whole subtree at once, one item per node; addSubItem() takes ownership. It reads
    // node and not shown, which has been moved from by now.
    for (const auto& child : node.children)
        addSubItem (new IrTreeItem (host, child));
}

bool IrTreeItem::mightContainSubItems()
{
    // Goes by the kind of node and not by its children, so an empty folder still gets an
    // open/close button.
    return node.isFolder;
}

juce::String IrTreeItem::getUniqueName() const
{
    // The tree saves and restores open folders by this name. The full path tells apart folders of
    // the same name in different places.
    return node.file.getFullPathName();
}

int IrTreeItem::getItemHeight() const
{
    return rowHeight;
}

std::unique_ptr<juce::Component> IrTreeItem::createItemComponent()
{
    return std::make_unique<RowComponent> (*this);
}

bool IrTreeItem::customComponentUsesTreeViewMouseHandler() const
{
    // Lets the tree view handle clicks and drags on the row, so selecting and dragging work
    // although a custom component covers it.
    return true;
}

void IrTreeItem::paintOpenCloseButton (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour,
                                       bool isMouseOver)
{
    const float w = area.getWidth();
    // The chevron fills the middle 36% of the width: at 20 pixels the inset is 6.4 and the mark
    // 7.2 wide. It points down when open and right when closed.
    const float d = 0.32f * w;
    const juce::Rectangle<float> inner (area.getX() + d, area.getY() + d, 0.36f * w,
                                        juce::jmax (0.0f, area.getHeight() - 0.64f * w));
    juce::Path chevron;
    chevron.startNewSubPath (inner.getTopLeft());
    if (isOpen())
    {
        chevron.lineTo (inner.getCentreX(), inner.getBottom());
        chevron.lineTo (inner.getTopRight());
    }
    else
    {
        chevron.lineTo (inner.getRight(), inner.getCentreY());
        chevron.lineTo (inner.getBottomLeft());
    }
    g.setColour (isMouseOver ? ui::theme::text : ui::theme::textMuted);
    g.strokePath (chevron, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::var IrTreeItem::getDragSourceDescription()
{
    // An empty description starts no drag. Dragging must not begin while a name is being edited,
    // or when the press landed on one of the row's buttons.
    if (renaming)
        return {};
    if (dynamic_cast<juce::Button*> (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse()) != nullptr)
        return {};
    // Dragging a selected row takes the whole selection; an unselected row goes alone.
    return irtree::dragTextOf (isSelected() ? host.selectedFiles() : juce::Array<juce::File> { node.file });
}

bool IrTreeItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& source)
{
    // A folder shows interest as soon as one dragged entry could move there. The answer comes from
    // movable(), so asking costs disk lookups.
    return node.isFolder && ! irtree::movable (host.rootFolder(), irtree::filesOf (source), node.file).isEmpty();
}

void IrTreeItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& source, int)
{
    host.moveInto (irtree::filesOf (source), node.file);
}

//==============================================================================
MiniPlus::MiniPlus (const juce::String& name) : juce::Button (name) {}

void MiniPlus::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // Each arm is 0.3 of the shorter side: a 20 × 20 button gets a plus 12 pixels across.
    const float e = 0.3f * juce::jmin (w, h);
    juce::Path plus;
    plus.startNewSubPath (w / 2 - e, h / 2);
    plus.lineTo (w / 2 + e, h / 2);
    plus.startNewSubPath (w / 2, h / 2 - e);
    plus.lineTo (w / 2, h / 2 + e);
    const float share = highlighted || down ? 1.0f : 0.6f;
    // At rest the alpha drops to 60%, so an opaque 255 becomes 153.
    g.setColour (colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (colour.getAlpha() * share))));
    g.strokePath (plus, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
namespace
{
constexpr int countWidth = 34;
} // namespace

IrTreeItem::RowComponent::RowComponent (IrTreeItem& shown) : item (shown)
{
    label.setText (item.node.file.getFileName(), juce::dontSendNotification);
    label.setFont (juce::Font (13.0f));
    label.setBorderSize ({ 1, 2, 1, 2 });
    label.setColour (juce::Label::textColourId, isFolder() ? ui::theme::text : ui::theme::textMuted);
    label.setColour (juce::Label::textWhenEditingColourId, ui::theme::text);
    label.setColour (juce::TextEditor::highlightColourId, ui::theme::accent.withAlpha ((juce::uint8) 0x66));
    if (isFolder())
    {
        // A double click opens the name editor, a single click does not, and losing focus keeps
        // the typed text.
        label.setEditable (false, true, false);
        label.addListener (this);
        // The label takes the mouse events over its own area, so the row listens to it as well;
        // without this a right click on the name would not open the menu.
        label.addMouseListener (this, false);
    }
    else
        label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);

    removeButton.colour = juce::Colour (0xffe06a6a);
    removeButton.onClick = [this] { item.host.removeEntry (item.node.file); };
    addAndMakeVisible (removeButton);

    addButton.colour = ui::theme::textMuted;
    addButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addButton.setTooltip ("Add IRs into this folder");
    addButton.onClick = [this] { item.host.addClicked (item.node.file); };
    addChildComponent (addButton);
    addButton.setVisible (isFolder());
}

IrTreeItem::RowComponent::~RowComponent()
{
    label.removeMouseListener (this);
    label.removeListener (this);
}

// Fills the row from the right: remove button, then for folders the add button and the count, and
// the label takes the rest. A folder row of 300 × 26 puts remove at x 278, add at 254 and the
// count at 218, and leaves a label 218 wide; a file row's label gets 276.
IrTreeItem::RowComponent::Layout IrTreeItem::RowComponent::layoutOf (int w, int h, bool folder)
{
    Layout layout;
    const int b = juce::jmin (w, 24);
    // Buttons keep 4 pixels free above and below; rows lower than 9 get height 0 instead of a
    // negative one.
    const int bh = h < 9 ? 0 : h - 8;
    layout.remove = { w - b + 2, 4, juce::jmax (0, b - 4), bh };
    int c = w - b;
    if (folder)
    {
        const int b2 = juce::jmin (c, 24);
        // The add button appears only when a full 24 pixels remain; otherwise its area stays
        // empty.
        if (c >= 24)
            layout.add = { c - 22, 4, juce::jmax (0, b2 - 4), bh };
        c -= b2;
        const int count = juce::jmax (0, juce::jmin (c, countWidth));
        c -= count;
        layout.count = { juce::jmax (0, w - 82), 2, juce::jmax (0, juce::jmin (w - 48, countWidth)), juce::jmax (0, h - 4) };
    }
    layout.label = { 0, 0, juce::jmax (0, c), h };
    return layout;
}

void IrTreeItem::RowComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;
    // A right click on an unselected row selects it alone, so "Move to" acts on the row under the
    // mouse; on a selected row the whole selection is kept.
    if (! item.isSelected())
        item.setSelected (true, true);

    auto& host = item.host;
    const auto root = host.rootFolder();
    const auto selected = host.selectedFiles();
    // The menu's choice arrives later, when the tree may have been rebuilt and this row deleted.
    // The actions therefore test this pointer and carry their own copies of the files.
    juce::Component::SafePointer<RowComponent> self (this);

    juce::PopupMenu menu;
    if (isFolder())
    {
        const auto folder = item.node.file;
        menu.addItem ("Rename", [self] {
            if (self != nullptr)
                self->label.showEditor();
        });
        menu.addItem (juce::String::fromUTF8 ("Add IRs here\xe2\x80\xa6"), [self, folder] {
            if (self != nullptr)
                self->item.host.addClicked (folder);
        });
        menu.addItem (juce::String::fromUTF8 ("New folder inside\xe2\x80\xa6"), [self, folder] {
            if (self != nullptr)
                self->item.host.newFolderPrompt (folder);
        });
        menu.addSeparator();
    }

    juce::PopupMenu targets;
    const auto addTarget = [&] (const juce::String& text, const juce::File& folder) {
        // Targets that could take none of the selected entries are listed but greyed out.
        const bool enabled = ! irtree::movable (root, selected, folder).isEmpty();
        targets.addItem (text, enabled, false, [self, selected, folder] {
            if (self != nullptr)
                self->item.host.moveInto (selected, folder);
        });
    };
    addTarget ("Top level", root);
    targets.addSeparator();
    for (const auto& folder : host.allFolders())
        addTarget (folder.getRelativePathFrom (root).replaceCharacter ('\\', '/'), folder);
    // One entry reads "Move to", three read "Move 3 to".
    menu.addSubMenu (selected.size() < 2 ? juce::String ("Move to") : "Move " + juce::String (selected.size()) + " to",
                     targets, true);

    // The final callback is empty because each menu item carries its own action.
    ui::showListAt (menu, juce::PopupMenu::Options().withTargetComponent (this), [] (int) {});
}

void IrTreeItem::RowComponent::paint (juce::Graphics& g)
{
    if (! isFolder())
        return;
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (dragHover)
    {
        g.setColour (ui::theme::hot.withAlpha ((juce::uint8) 0x29));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
        g.setColour (ui::theme::hot);
        // The half-pixel inset puts the 1-pixel outline on whole pixels and inside the row.
        g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 3.0f, 1.0f);
    }
    g.setColour (ui::theme::textDim);
    g.setFont (juce::Font (13.0f));
    g.drawText (juce::String (item.node.fileCount()), layoutOf (getWidth(), getHeight(), true).count,
                juce::Justification::centredRight, false);
}

void IrTreeItem::RowComponent::resized()
{
    const auto layout = layoutOf (getWidth(), getHeight(), isFolder());
    removeButton.setBounds (layout.remove);
    addButton.setBounds (layout.add);
    label.setBounds (layout.label);
}

bool IrTreeItem::RowComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (! isFolder())
        return false;
    for (const auto& path : files)
    {
        if (! juce::File::isAbsolutePath (path))
            continue;
        const juce::File file (path);
        // One usable path is enough: an IR file, a folder or an existing zip. The drop then passes
        // on the complete list, including paths that did not qualify.
        if (device::IrLibrary::isIrFile (file) || file.isDirectory() || (file.existsAsFile() && file.hasFileExtension ("zip")))
            return true;
    }
    return false;
}

void IrTreeItem::RowComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    dragHover = true;
    repaint();
}

void IrTreeItem::RowComponent::fileDragExit (const juce::StringArray&)
{
    dragHover = false;
    repaint();
}

void IrTreeItem::RowComponent::filesDropped (const juce::StringArray& files, int, int)
{
    dragHover = false;
    repaint();
    item.host.importInto (files, item.node.file);
}

bool IrTreeItem::RowComponent::isInterestedInDragSource (const SourceDetails& source)
{
    // The row is a drop target of its own above the tree's, so it asks its item to keep both
    // answers the same; file rows refuse.
    return item.isInterestedInDragSource (source);
}

void IrTreeItem::RowComponent::itemDragEnter (const SourceDetails&)
{
    dragHover = true;
    repaint();
}

void IrTreeItem::RowComponent::itemDragExit (const SourceDetails&)
{
    dragHover = false;
    repaint();
}

void IrTreeItem::RowComponent::itemDropped (const SourceDetails& source)
{
    dragHover = false;
    repaint();
    item.host.moveInto (irtree::filesOf (source), item.node.file);
}

void IrTreeItem::RowComponent::labelTextChanged (juce::Label*)
{
    // If the rename fails, the label goes back to the name on disk. That is done without
    // notification, as a notifying setText() would call this method again.
    if (irfiles::renameInFolder (item.host.rootFolder(), item.node.file, label.getText()))
        item.host.changedLater();
    else
        label.setText (item.node.file.getFileName(), juce::dontSendNotification);
}

void IrTreeItem::RowComponent::editorShown (juce::Label*, juce::TextEditor&)
{
    // While this is set getDragSourceDescription() returns nothing, so dragging the mouse to
    // select text in the editor does not drag the row.
    item.renaming = true;
}

void IrTreeItem::RowComponent::editorHidden (juce::Label*, juce::TextEditor&)
{
    item.renaming = false;
}
