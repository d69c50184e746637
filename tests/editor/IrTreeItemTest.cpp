// The impulse-response tree's items and rows: what may move where, new folders, the drag text,
// the rows as numbers and pixels, their menus through the test hook, drags with the pointer in
// a real window, and renames; the rows sit in a real TreeView over a recording host.

#include "editor/IrTreeItem.h"

#include "face/Menus.h"
#include "face/Theme.h"
#include "support/Fixtures.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Fully opaque, so blending a translucent colour over it gives an exact expected pixel. TreePage
// paints with it and the golden test computes its expectations from it, so both must keep sharing
// this one constant.
const juce::Colour well (0xff050509);

juce::File fileOf (const std::filesystem::path& path)
{
    return juce::File (juce::String (path.string()));
}

// A failed ASSERT here leaves only this helper, not its caller, so a test carries on after a
// failed touch, though it is still reported as failed. The content is just the four characters
// RIFF whatever the extension, so no test may expect audio that can be decoded.
void touch (const juce::File& file)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithText ("RIFF"));
}

// Turns files into paths relative to the root, in the order given, so that expectations can be
// short literals. The order matters to the callers, since they compare whole vectors.
std::vector<std::string> namesOf (const juce::Array<juce::File>& files, const juce::File& root)
{
    std::vector<std::string> names;
    for (const auto& f : files)
        names.push_back (f.getRelativePathFrom (root).toStdString());
    return names;
}

// The view's side as the rows see it, recording every call; the selection and the folders are
// read from the real tree.
struct RecordingHost : IrTreeHost
{
    juce::File root;
    // Not owned. TreePage's constructor fills it in; selectedFiles and allFolders follow it
    // without a null check, so a host without a page must not be asked for either.
    juce::TreeView* tree = nullptr;
    // One entry per call in the order received, as a verb and a path relative to the root, such as
    // "move Cabs"; changedLater adds the bare word "changed". Tests clear it when they want to
    // look at later calls alone.
    std::vector<std::string> calls;
    // Replaced by each moveInto, so it holds the entries of the latest move only.
    juce::Array<juce::File> movedEntries;
    juce::File lastFolder;
    juce::StringArray importedPaths;

    juce::File rootFolder() const override { return root; }
    // Asks the tree for its selected items by index, so the files come back in tree order and not
    // in the order in which they were selected. The tests of moves with several entries depend on
    // this.
    juce::Array<juce::File> selectedFiles() const override
    {
        juce::Array<juce::File> files;
        for (int i = 0; i < tree->getNumSelectedItems(); ++i)
            if (auto* item = dynamic_cast<IrTreeItem*> (tree->getSelectedItem (i)))
                files.add (item->node.file);
        return files;
    }
    juce::Array<juce::File> allFolders() const override
    {
        juce::Array<juce::File> folders;
        // Depth first, a folder before its sub-folders: Cabs, cabs, cabs/sub, empty and so on. The
        // root is where the walk starts and is not listed itself. A std::function is used because
        // the lambda has to call itself.
        std::function<void (juce::TreeViewItem&)> walk = [&] (juce::TreeViewItem& parent) {
            for (int i = 0; i < parent.getNumSubItems(); ++i)
                if (auto* item = dynamic_cast<IrTreeItem*> (parent.getSubItem (i)); item != nullptr && item->node.isFolder)
                {
                    folders.add (item->node.file);
                    walk (*item);
                }
        };
        walk (*tree->getRootItem());
        return folders;
    }
    void addClicked (const juce::File& folder) override { record ("add", folder); }
    void newFolderPrompt (const juce::File& parent) override { record ("newFolder", parent); }
    void moveInto (const juce::Array<juce::File>& entries, const juce::File& folder) override
    {
        // Stored before the call is recorded, so that a "move" entry in calls and these entries
        // belong together.
        movedEntries = entries;
        record ("move", folder);
    }
    void importInto (const juce::StringArray& paths, const juce::File& folder) override
    {
        importedPaths = paths;
        record ("import", folder);
    }
    void changedLater() override { calls.push_back ("changed"); }
    void removeEntry (const juce::File& entry) override { record ("remove", entry); }

    // Needs root to be set first, as the path is written relative to it: "add" with the folder
    // IRs/cabs becomes "add cabs".
    void record (const char* what, const juce::File& file)
    {
        lastFolder = file;
        calls.push_back (std::string (what) + " " + file.getRelativePathFrom (root).toStdString());
    }
};

// A root folder with cabs/ (a.wav, sub/x.wav), Cabs/ (c.wav), empty/ (two empty folders) and
// b.wav; a file outside it.
class IrTreeFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        touch (root.getChildFile ("cabs/a.wav"));
        touch (root.getChildFile ("cabs/sub/x.wav"));
        // Differs from cabs above in letter case only. The tests count on two separate folders, so
        // the temporary folder has to be on a file system that tells case apart.
        touch (root.getChildFile ("Cabs/c.wav"));
        touch (root.getChildFile ("b.wav"));
        // Folders without files, to show that a count is of files and that empty folders are still
        // offered as targets.
        ASSERT_TRUE (root.getChildFile ("empty/one").createDirectory().wasOk());
        ASSERT_TRUE (root.getChildFile ("empty/two").createDirectory().wasOk());
        touch (outside.getChildFile ("o.wav"));
    }

    juce::File at (const char* relative) const { return root.getChildFile (relative); }

    // Must stay above root and outside: members are initialised in the order of their declaration,
    // and both of those call temp.path().
    qmtest::TempDir temp;
    juce::File root = fileOf (temp.path() / "IRs");
    // A sibling of the root in the same temporary folder, so its files really exist and are turned
    // down for where they are, not for being absent.
    juce::File outside = fileOf (temp.path() / "elsewhere");
};

TEST_F (IrTreeFiles, WhatMayMoveWhere)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> items;
        // Relative to the root. An empty string stands for the root itself, here and among the
        // items, and the loop below turns it into the root's own File.
        const char* target;
        std::vector<std::string> expected;
    };
    // For the third row, cabs/a.wav comes before cabs in the input, yet only cabs is expected: the
    // file travels with its folder, and the result must not depend on which of the two was listed
    // first. In the last row cabs/sub takes x.wav along in the same way.
    const std::vector<Case> cases {
        { "a folder into itself", { "cabs" }, "cabs", {} },
        { "a folder into its sub-folder", { "cabs" }, "cabs/sub", {} },
        { "a folder with a file inside it moves alone", { "cabs/a.wav", "cabs" }, "Cabs", { "cabs" } },
        { "an entry already in the target", { "cabs/a.wav", "b.wav" }, "cabs", { "b.wav" } },
        { "a missing entry", { "nothing.wav", "b.wav" }, "Cabs", { "b.wav" } },
        { "the root itself", { "", "b.wav" }, "Cabs", { "b.wav" } },
        { "duplicates once", { "b.wav", "b.wav", "cabs/../b.wav" }, "cabs", { "b.wav" } },
        { "letter case names another folder", { "cabs/a.wav" }, "Cabs", { "cabs/a.wav" } },
        { "Cabs is not inside cabs", { "Cabs" }, "cabs", { "Cabs" } },
        { "up to the top", { "cabs/sub/x.wav", "cabs/sub" }, "", { "cabs/sub" } },
    };
    for (const auto& c : cases)
    {
        juce::Array<juce::File> items;
        for (const auto* item : c.items)
            items.add (*item == 0 ? root : root.getChildFile (item));
        const auto target = *c.target == 0 ? root : at (c.target);
        EXPECT_EQ (namesOf (irtree::movable (root, items, target), root), c.expected) << c.what;
    }
    EXPECT_TRUE (irtree::movable (root, { outside.getChildFile ("o.wav") }, at ("cabs")).isEmpty()) << "outside the root";
}

TEST_F (IrTreeFiles, EachEntryIsLookedUpOnceWhateverTheSelection)
{
    // 500 files and then their folder, the folder last, so that movable cannot know while reading
    // the files that they will be covered by a later entry.
    juce::Array<juce::File> many;
    for (int i = 0; i < 500; ++i)
    {
        const auto file = at ("many").getChildFile ("ir " + juce::String (i) + ".wav");
        touch (file);
        many.add (file);
    }
    many.add (at ("many"));
    // The counter keeps running across calls, so only the difference around movable counts. With
    // 501 entries the limit is 501 + 2 = 503; a look at the disk for each pair of entry and parent
    // would go past it.
    const int before = irtree::diskProbes();
    const auto moved = irtree::movable (root, many, at ("Cabs"));
    const int probes = irtree::diskProbes() - before;
    EXPECT_LE (probes, many.size() + 2) << "one look per entry, and one each at the root and the target";
    ASSERT_EQ (moved.size(), 1) << "the folder takes its 500 files along";
    EXPECT_EQ (moved[0], at ("many"));
}

TEST_F (IrTreeFiles, NewFolders)
{
    // The blanks around the name are dropped first; Cabs then exists already, so the new folder
    // gets the number 2 instead of failing or reusing the old one.
    EXPECT_EQ (irtree::newFolder (root, root, "  Cabs "), at ("Cabs 2"));
    EXPECT_TRUE (at ("Cabs 2").isDirectory());
    // The slash and the colon are taken out of the name, not read as a path: "a/b:c" makes one
    // folder abc inside cabs, and no folder a.
    EXPECT_EQ (irtree::newFolder (root, at ("cabs"), "a/b:c"), at ("cabs/abc"));
    EXPECT_EQ (irtree::newFolder (root, at ("cabs/sub"), "Deep"), at ("cabs/sub/Deep"));
    // Names with nothing usable left: blank ones, one made of forbidden characters only, and ones
    // made of dots only. An empty File is how newFolder says that it refused.
    for (const char* refused : { "", "   ", "/:*?", ".", "..", "..." })
        EXPECT_EQ (irtree::newFolder (root, root, refused), juce::File()) << "'" << refused << "'";
    EXPECT_EQ (irtree::newFolder (root, outside, "Mine"), juce::File()) << "a parent outside the root";
    // The returned value alone would not show that the disk was left untouched.
    EXPECT_FALSE (outside.getChildFile ("Mine").exists());
    EXPECT_EQ (irtree::newFolder (root, at ("b.wav"), "Mine"), juce::File()) << "a parent that is a file";
    EXPECT_EQ (irtree::newFolder (root, at ("gone"), "Mine"), juce::File()) << "a parent that is missing";

    // A parent that cannot be written to (where permissions hold: not for the super-user).
    ASSERT_EQ (::chmod (at ("Cabs").getFullPathName().toRawUTF8(), 0555), 0);
    // Asks the system whether the folder is still writable for this user, because the mode bits do
    // not bind the super-user. The mode goes back to 0755 afterwards, since entries cannot be
    // deleted from a folder without write permission.
    if (::access (at ("Cabs").getFullPathName().toRawUTF8(), W_OK) != 0)
    {
        EXPECT_EQ (irtree::newFolder (root, at ("Cabs"), "Mine"), juce::File());
    }
    ::chmod (at ("Cabs").getFullPathName().toRawUTF8(), 0755);
}

TEST_F (IrTreeFiles, TheDragTextAndTheFileCounts)
{
    // Wraps a text as a drag would carry it. There is no source component, so filesOf has to work
    // from the description alone.
    const auto details = [] (const juce::String& text) {
        return juce::DragAndDropTarget::SourceDetails (text, nullptr, {});
    };
    const auto text = irtree::dragTextOf ({ at ("b.wav"), at ("cabs") });
    // The format in full: a prefix, then full paths parted by single line breaks, with none at the
    // end.
    EXPECT_EQ (text, "varnelamp-ir:" + at ("b.wav").getFullPathName() + "\n" + at ("cabs").getFullPathName());
    EXPECT_EQ (namesOf (irtree::filesOf (details (text)), root), (std::vector<std::string> { "b.wav", "cabs" }));
    EXPECT_EQ (namesOf (irtree::filesOf (details (text + "\n\n\nrelative/x.wav\n")), root),
               (std::vector<std::string> { "b.wav", "cabs" }))
        << "blank lines and paths that are not full drop out";
    // Another kind of drag in the same container carries a text without the prefix and must yield
    // no files, as must an empty text.
    EXPECT_TRUE (irtree::filesOf (details ("mirelka.appkit.chrome/register:1")).isEmpty());
    EXPECT_TRUE (irtree::filesOf (details ("")).isEmpty());

    touch (at ("six/one/1.wav"));
    touch (at ("six/one/2.wav"));
    touch (at ("six/one/3.wav"));
    touch (at ("six/two/4.wav"));
    touch (at ("six/two/5.wav"));
    touch (at ("six/two/6.wav"));
    EXPECT_EQ (device::IrLibrary::scan (at ("six")).fileCount(), 6);
    EXPECT_EQ (device::IrLibrary::scan (at ("empty")).fileCount(), 0);
    // The four files of the fixture and the six made above. The folders under empty add nothing.
    EXPECT_EQ (device::IrLibrary::scan (root).fileCount(), 10);
}

TEST (IrTreeRows, PartsAsNumbers)
{
    using R = juce::Rectangle<int>;
    using Row = IrTreeItem::RowComponent;
    const auto folder = Row::layoutOf (400, 24, true);
    // From the right edge: 400 - 2 - 20 = 378 for the remove button. The add button ends 4 pixels
    // before it, at 374, and so starts at 354. The count ends 2 pixels before that, at 352, and is
    // 34 wide, which puts it at 318. The label takes what is left.
    EXPECT_EQ (folder.remove, R (378, 4, 20, 16));
    EXPECT_EQ (folder.add, R (354, 4, 20, 16));
    EXPECT_EQ (folder.count, R (318, 2, 34, 20));
    EXPECT_EQ (folder.label, R (0, 0, 318, 24));
    const auto file = Row::layoutOf (400, 24, false);
    EXPECT_EQ (file.remove, R (378, 4, 20, 16));
    // Without an add button and a count the label runs to 2 pixels before the remove button: 378 -
    // 2 = 376.
    EXPECT_EQ (file.label, R (0, 0, 376, 24));
    EXPECT_TRUE (file.add.isEmpty());

    // Too narrow for all parts: the remove button keeps its full 20 pixels at 30 - 2 - 20 = 8,
    // while the others shrink to nothing. A file's label still gets 8 - 2 = 6.
    const auto thirty = Row::layoutOf (30, 24, true);
    EXPECT_EQ (thirty.remove, R (8, 4, 20, 16));
    EXPECT_TRUE (thirty.add.isEmpty()) << "no room for the add button";
    EXPECT_EQ (thirty.label.getWidth(), 0);
    EXPECT_EQ (thirty.count.getWidth(), 0);
    EXPECT_EQ (Row::layoutOf (30, 24, false).label.getWidth(), 6);
    // Sizes stop at zero and never go negative. In a row 8 high, the 4 pixels kept free above and
    // below the button leave it no height.
    const auto none = Row::layoutOf (0, 24, true);
    EXPECT_EQ (none.remove, R (2, 4, 0, 16));
    EXPECT_EQ (none.label.getWidth(), 0);
    EXPECT_EQ (Row::layoutOf (400, 8, true).remove.getHeight(), 0);
}

// A tree of the root's items in a real TreeView, shown by a component that is the drag
// container and paints the page's well.
class TreePage : public juce::Component, public juce::DragAndDropContainer
{
public:
    // The host has to have its root set already, because rebuild scans it here. The host's tree
    // pointer is set before any item exists, so items can ask the host about the tree from the
    // start.
    explicit TreePage (RecordingHost& host) : hostRef (host)
    {
        tree.setRootItemVisible (false);
        // Needed by the tests that select several entries; without it a TreeView keeps a single
        // selected item.
        tree.setMultiSelectEnabled (true);
        tree.setIndentSize (14);
        tree.setColour (juce::TreeView::selectedItemBackgroundColourId, ui::theme::accent.withAlpha ((juce::uint8) 0x47));
        host.tree = &tree;
        addAndMakeVisible (tree);
        rebuild();
    }
    // The TreeView does not own its root item. rootItem is declared after tree and so is destroyed
    // first, which would leave the tree with a dangling pointer if it were not detached here.
    ~TreePage() override { tree.setRootItem (nullptr); }

    // Scans the disk again and replaces all items. Pointers to items or rows taken earlier are
    // invalid afterwards, and folders that a test had opened must be opened again.
    void rebuild()
    {
        // Detached before the assignment below, which destroys the old root item while the tree
        // would still be pointing to it.
        tree.setRootItem (nullptr);
        rootItem = std::make_unique<IrTreeItem> (hostRef, device::IrLibrary::scan (hostRef.root));
        tree.setRootItem (rootItem.get());
        // The root has no row of its own to click, and its children are shown only while it is
        // open.
        rootItem->setOpen (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (well); }
    void resized() override { tree.setBounds (getLocalBounds()); }

    // Depth-first search by file, in closed folders too; the root itself is not considered.
    // Returns null when the file has no item, for instance when it was made after the last
    // rebuild. Items below the root are taken to be IrTreeItems without a check.
    IrTreeItem* itemFor (const juce::File& file) const
    {
        std::function<IrTreeItem*(juce::TreeViewItem&)> find = [&] (juce::TreeViewItem& parent) -> IrTreeItem* {
            for (int i = 0; i < parent.getNumSubItems(); ++i)
            {
                auto* item = dynamic_cast<IrTreeItem*> (parent.getSubItem (i));
                if (item->node.file == file)
                    return item;
                if (auto* found = find (*item))
                    return found;
            }
            return nullptr;
        };
        return find (*rootItem);
    }

    IrTreeItem::RowComponent* rowFor (const juce::File& file)
    {
        // The TreeView makes its row components asynchronously, so messages have to run for a
        // moment after an item was opened, selected or rebuilt before its row can be found.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        // The tree hands out its own wrapper for an item, and the row is the wrapper's first
        // child. The wrapper is null for an item that is not on show, such as one in a closed
        // folder, so callers must be ready for null.
        auto* wrapper = tree.getItemComponent (itemFor (file));
        return wrapper == nullptr ? nullptr : dynamic_cast<IrTreeItem::RowComponent*> (wrapper->getChildComponent (0));
    }

    RecordingHost& hostRef;
    juce::TreeView tree;
    std::unique_ptr<IrTreeItem> rootItem;
};

class IrTreeView : public IrTreeFiles
{
protected:
    void SetUp() override
    {
        // The order matters: the files must exist and the host must know the root before the page
        // is made, because its constructor scans the disk.
        IrTreeFiles::SetUp();
        host.root = root;
        page = std::make_unique<TreePage> (host);
        page->setSize (400, 240);
        // Opens cabs so that a.wav and sub have rows the tests can fetch.
        page->itemFor (at ("cabs"))->setOpen (true);
    }
    void TearDown() override { page.reset(); }

    // Declared first, so that it is destroyed last and JUCE outlives the host and the components.
    juce::ScopedJuceInitialiser_GUI gui;
    RecordingHost host;
    std::unique_ptr<TreePage> page;
};

// Every menu shown, kept whole so that its items' own actions can be run.
struct KeptMenus
{
    // From here until destruction the hook catches menus instead of showing them. Menus are
    // copied, as the tests run their actions after the call has returned; the answer 0 means that
    // nothing was chosen, so no action runs by itself.
    KeptMenus()
    {
        ui::setListAnswerForTests ([this] (const juce::PopupMenu& menu, const juce::PopupMenu::Options&) {
            menus.push_back (menu);
            return 0;
        });
    }
    // The hook is global and holds this object's address, so it must be cleared before the object
    // goes.
    ~KeptMenus() { ui::setListAnswerForTests ({}); }

    // The top-level texts, "-" for a separator.
    static std::vector<std::string> textsOf (const juce::PopupMenu& menu)
    {
        std::vector<std::string> texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.push_back (it.getItem().isSeparator ? "-" : it.getItem().text.toStdString());
        return texts;
    }
    // The first top-level item with exactly this text, or null. The pointer leads into the given
    // menu and is good only as long as that menu is; as kept menus sit in a vector, use it before
    // another menu is shown.
    static const juce::PopupMenu::Item* find (const juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == text)
                return &it.getItem();
        return nullptr;
    }
    std::vector<juce::PopupMenu> menus;
};

// Calls the row's handler directly, without a window or a real pointer. The point lies over the
// label, halfway down a 24-pixel row.
void rightClick (IrTreeItem::RowComponent& row)
{
    row.mouseDown (qmtest::mouseAt (row, { 40.0f, 12.0f }, qmtest::rightButton));
}

TEST_F (IrTreeView, RowMenusThroughTheHook)
{
    KeptMenus kept;
    auto* fileRow = page->rowFor (at ("b.wav"));
    ASSERT_NE (fileRow, nullptr);
    rightClick (*fileRow);
    ASSERT_EQ (kept.menus.size(), 1u);
    // A file offers no renaming, adding or new folder, only the move.
    EXPECT_EQ (KeptMenus::textsOf (kept.menus[0]), (std::vector<std::string> { "Move to" }));
    EXPECT_TRUE (page->itemFor (at ("b.wav"))->isSelected()) << "the row clicked becomes the selection";

    auto* folderRow = page->rowFor (at ("cabs"));
    ASSERT_NE (folderRow, nullptr);
    rightClick (*folderRow);
    ASSERT_EQ (kept.menus.size(), 2u);
    // The three escaped bytes are the UTF-8 form of one ellipsis character, which is why the
    // lookup further down goes through fromUTF8.
    EXPECT_EQ (KeptMenus::textsOf (kept.menus[1]),
               (std::vector<std::string> { "Rename", "Add IRs here\xe2\x80\xa6", "New folder inside\xe2\x80\xa6", "-", "Move to" }));
    EXPECT_EQ (page->tree.getNumSelectedItems(), 1);

    // The targets: the top, then every folder relative to the root, enabled as movable says.
    const auto* moveTo = KeptMenus::find (kept.menus[1], "Move to");
    ASSERT_NE (moveTo, nullptr);
    ASSERT_NE (moveTo->subMenu, nullptr);
    EXPECT_TRUE (moveTo->isEnabled);
    std::vector<std::pair<std::string, bool>> targets;
    for (juce::PopupMenu::MenuItemIterator it (*moveTo->subMenu); it.next();)
        targets.emplace_back (it.getItem().isSeparator ? "-" : it.getItem().text.toStdString(), it.getItem().isEnabled);
    // The selection is cabs alone. The top level is off because cabs is already there, cabs
    // because it is the folder itself, and cabs/sub because it lies inside. A separator counts as
    // enabled, since that is an item's default.
    const std::vector<std::pair<std::string, bool>> expected {
        { "Top level", false },
        { "-", true },
        { "Cabs", true },
        { "cabs", false },
        { "cabs/sub", false },
        { "empty", true },
        { "empty/one", true },
        { "empty/two", true },
    };
    EXPECT_EQ (targets, expected);

    // Each of the folder menu's entries does what it says.
    for (const char* text : { "Add IRs here\xe2\x80\xa6", "New folder inside\xe2\x80\xa6" })
        KeptMenus::find (kept.menus[1], juce::String::fromUTF8 (text))->action();
    KeptMenus::find (*moveTo->subMenu, "Cabs")->action();
    EXPECT_EQ (host.calls, (std::vector<std::string> { "add cabs", "newFolder cabs", "move Cabs" }));
    // Choosing a target hands over the selection, here one folder, and not the target's contents.
    EXPECT_EQ (namesOf (host.movedEntries, root), (std::vector<std::string> { "cabs" }));

    // Three selected: "Move 3 to", and a choice moves all three.
    page->itemFor (at ("b.wav"))->setSelected (true, true);
    // The second argument says whether to drop the other selections first. The call before passed
    // true to start afresh; these two pass false to add to it.
    page->itemFor (at ("cabs/a.wav"))->setSelected (true, false);
    page->itemFor (at ("Cabs"))->setSelected (true, false);
    // This row is already part of the selection, so the right click keeps all three. Clicking a
    // row outside the selection, as above, replaced it instead.
    rightClick (*page->rowFor (at ("cabs/a.wav")));
    ASSERT_EQ (kept.menus.size(), 3u);
    const auto* moveThree = KeptMenus::find (kept.menus[2], "Move 3 to");
    ASSERT_NE (moveThree, nullptr);
    KeptMenus::find (*moveThree->subMenu, "empty")->action();
    EXPECT_EQ (namesOf (host.movedEntries, root), (std::vector<std::string> { "Cabs", "cabs/a.wav", "b.wav" }))
        << "in tree order";
    EXPECT_EQ (host.calls.back(), "move empty");

    // Rename opens the label's editor, and the item knows it is being renamed.
    page->itemFor (at ("cabs"))->setSelected (true, true);
    rightClick (*folderRow);
    // The last menu kept is the one just caught, however many came before it.
    KeptMenus::find (kept.menus.back(), "Rename")->action();
    EXPECT_TRUE (folderRow->label.isBeingEdited());
    EXPECT_TRUE (page->itemFor (at ("cabs"))->renaming);
    EXPECT_TRUE (page->itemFor (at ("cabs"))->getDragSourceDescription().toString().isEmpty()) << "no drag while renaming";
    // True discards what was typed, so no rename takes place. The renaming mark has to be cleared
    // on this way out too, as it holds back drags.
    folderRow->label.hideEditor (true);
    EXPECT_FALSE (page->itemFor (at ("cabs"))->renaming);
}

TEST_F (IrTreeView, RenamesTypedIntoTheLabel)
{
    auto* row = page->rowFor (at ("Cabs"));
    ASSERT_NE (row, nullptr);
    // The synchronous notification runs the label's listeners before setText returns, so the disk
    // and the recorded calls can be checked at once.
    row->label.setText ("Cabinets", juce::sendNotificationSync);
    EXPECT_TRUE (at ("Cabinets").isDirectory());
    EXPECT_EQ (host.calls, (std::vector<std::string> { "changed" }));

    // The tree still shows the old entry; a clash with a neighbour shows its name again.
    host.calls.clear();
    auto* other = page->rowFor (at ("cabs/sub"));
    ASSERT_NE (other, nullptr);
    // Made after the tree was built, so no item knows of it; the clash can only be found by
    // looking at the disk.
    touch (at ("cabs/taken/t.wav"));
    other->label.setText ("taken", juce::sendNotificationSync);
    EXPECT_EQ (other->label.getText(), "sub");
    EXPECT_TRUE (at ("cabs/sub").isDirectory());
    // A refused rename must not report a change to the host.
    EXPECT_TRUE (host.calls.empty());

    // A file row's label ignores the mouse, a folder row's takes a double click to edit.
    bool self = false, children = false;
    // Fills both flags by reference. With the first one false the label lets presses through to
    // the row beneath it.
    page->rowFor (at ("b.wav"))->label.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (other->label.isEditableOnDoubleClick());
    EXPECT_FALSE (other->label.isEditableOnSingleClick());
}

TEST_F (IrTreeView, DropTargetsAndButtons)
{
    touch (outside.getChildFile ("notes.txt"));
    touch (outside.getChildFile ("pack.zip"));
    auto* folderRow = page->rowFor (at ("Cabs"));
    auto* fileRow = page->rowFor (at ("b.wav"));
    ASSERT_NE (folderRow, nullptr);
    ASSERT_NE (fileRow, nullptr);
    const auto path = [this] (const char* name) { return outside.getChildFile (name).getFullPathName(); };

    EXPECT_TRUE (folderRow->isInterestedInFileDrag ({ path ("pack.zip") }));
    // One usable entry among the paths is enough to accept the drag; notes.txt alone is refused
    // below.
    EXPECT_TRUE (folderRow->isInterestedInFileDrag ({ path ("notes.txt"), path ("o.wav") }));
    EXPECT_TRUE (folderRow->isInterestedInFileDrag ({ outside.getFullPathName() })) << "a folder";
    EXPECT_FALSE (folderRow->isInterestedInFileDrag ({ path ("notes.txt") }));
    // The ending fits but the file does not exist, so the name alone does not decide.
    EXPECT_FALSE (folderRow->isInterestedInFileDrag ({ path ("missing.wav") }));
    EXPECT_FALSE (fileRow->isInterestedInFileDrag ({ path ("pack.zip") })) << "files take no drops";

    folderRow->fileDragEnter ({ path ("pack.zip") }, 10, 10);
    EXPECT_TRUE (folderRow->dragHover);
    folderRow->filesDropped ({ path ("pack.zip") }, 10, 10);
    EXPECT_FALSE (folderRow->dragHover) << "hover cleared first";
    EXPECT_EQ (host.calls, (std::vector<std::string> { "import Cabs" }));
    EXPECT_EQ (host.importedPaths, juce::StringArray { path ("pack.zip") });

    // An item drag: taken by a folder only when something can move there.
    const juce::DragAndDropTarget::SourceDetails fromB (irtree::dragTextOf ({ at ("b.wav") }), nullptr, {});
    // c.wav lies in Cabs already, so nothing is left to move and the folder turns the drag down
    // before any drop.
    const juce::DragAndDropTarget::SourceDetails fromC (irtree::dragTextOf ({ at ("Cabs/c.wav") }), nullptr, {});
    EXPECT_TRUE (folderRow->isInterestedInDragSource (fromB));
    EXPECT_FALSE (folderRow->isInterestedInDragSource (fromC)) << "already there";
    EXPECT_FALSE (fileRow->isInterestedInDragSource (fromB));
    folderRow->itemDragEnter (fromB);
    EXPECT_TRUE (folderRow->dragHover);
    folderRow->itemDropped (fromB);
    EXPECT_FALSE (folderRow->dragHover);
    EXPECT_EQ (host.calls.back(), "move Cabs");
    EXPECT_EQ (namesOf (host.movedEntries, root), (std::vector<std::string> { "b.wav" }));

    host.calls.clear();
    // triggerClick only posts a message, so nothing is recorded until the dispatch loop runs
    // below. The clicks then arrive in the order in which they were posted.
    folderRow->removeButton.triggerClick();
    folderRow->addButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (host.calls, (std::vector<std::string> { "remove Cabs", "add Cabs" }));
    EXPECT_TRUE (folderRow->addButton.isVisible());
    EXPECT_FALSE (fileRow->addButton.isVisible());
    EXPECT_EQ (folderRow->addButton.getTooltip(), "Add IRs into this folder");
    EXPECT_EQ (folderRow->removeButton.colour, juce::Colour (0xffe06a6a));
}

TEST_F (IrTreeView, RowsPaintedAndGolden)
{
    touch (at ("six/one/1.wav"));
    touch (at ("six/one/2.wav"));
    touch (at ("six/one/3.wav"));
    touch (at ("six/two/4.wav"));
    touch (at ("six/two/5.wav"));
    touch (at ("six/two/6.wav"));
    // The page was built in SetUp, before the files under six were made, so it has to scan again.
    // The new items start without the open state set earlier, hence the calls after this one.
    page->rebuild();
    page->itemFor (at ("cabs"))->setOpen (true);
    page->itemFor (at ("six"))->setOpen (false);
    auto* six = page->rowFor (at ("six"));
    ASSERT_NE (six, nullptr);
    // Starts the hover by hand and leaves it on, so that the picture below shows the wash.
    six->itemDragEnter ({ irtree::dragTextOf ({ at ("b.wav") }), nullptr, {} });

    const auto image = qmtest::snapshot (*page, "tree");
    // Adds the row's place in its wrapper to the wrapper's place in the tree's content. This
    // equals page coordinates only while the tree sits at the page's corner and is not scrolled.
    const auto rowArea = six->getBoundsInParent() + six->getParentComponent()->getBoundsInParent().getPosition();
    // The count of the files below it, right-aligned in its column.
    const int countX = rowArea.getX() + juce::jmax (0, six->getWidth() - 82);
    // The 82 is the distance of the count column from the right edge, as in 400 - 318 = 82. Ink is
    // measured against the washed colour, not the bare well, or the hover itself would count as
    // ink. The area is 18 high, a pixel less above and below than the column's 20.
    const auto count = qmtest::inkBounds (image, well.overlaidWith (ui::theme::hot.withAlpha ((juce::uint8) 0x29)), 60,
                                          { countX, rowArea.getY() + 3, 34, 18 });
    ASSERT_FALSE (count.isEmpty());
    EXPECT_NEAR (count.getRight(), countX + 34, 2);
    EXPECT_LT (count.getWidth(), 12) << "one digit: 6";
    // The drag-hover wash in the hot colour at alpha 0x29, with its outline.
    EXPECT_TRUE (qmtest::colourNear (image, rowArea.getX() + 200, rowArea.getCentreY(),
                                     well.overlaidWith (ui::theme::hot.withAlpha ((juce::uint8) 0x29)), 2));
    EXPECT_TRUE (qmtest::colourNear (image, rowArea.getX() + 200, rowArea.getY(), ui::theme::hot, 40));
    // Empty folders count 0.
    auto* empty = page->rowFor (at ("empty"));
    const auto emptyArea = empty->getBoundsInParent() + empty->getParentComponent()->getBoundsInParent().getPosition();
    // This row is not hovered, so the plain well is its background. Any ink in the column means
    // that the zero is drawn and not left out.
    EXPECT_FALSE (qmtest::inkBounds (image, well, 40, { emptyArea.getX() + empty->getWidth() - 82, emptyArea.getY() + 3, 34, 18 })
                      .isEmpty());
    six->itemDragExit ({ irtree::dragTextOf ({ at ("b.wav") }), nullptr, {} });
    EXPECT_FALSE (six->dragHover);
    // The picture was taken before itemDragExit, so the stored image includes the hover on six.
    expectMatchesGolden (image, "editor", "ir-tree-rows");
}

TEST (IrTreeChevron, OpenAndClosedInk)
{
    juce::ScopedJuceInitialiser_GUI gui;
    RecordingHost host;
    // Filled in by hand, without a scan. The item is in no tree and the host's tree stays null, so
    // only drawing that needs neither can be tried here.
    device::IrLibrary::Node node;
    node.isFolder = true;
    node.children.resize (1);
    IrTreeItem item (host, node);
    // Drawn into a 25 × 24 area: the inner box is (8, 8) to (17, 16.0).
    const auto draw = [&] (bool open, bool over) {
        // Cleared to transparent, so a pixel's alpha tells directly how much ink it got.
        juce::Image image (juce::Image::ARGB, 25, 24, true);
        juce::Graphics g (image);
        item.setOpen (open);
        item.paintOpenCloseButton (g, { 0.0f, 0.0f, 25.0f, 24.0f }, {}, over);
        return image;
    };
    const auto open = draw (true, false);
    const auto closed = draw (false, false);
    // Open points down: ink at the middle of the inner bottom edge, none at the right middle.
    EXPECT_GT (open.getPixelAt (12, 15).getAlpha(), 100);
    EXPECT_LT (open.getPixelAt (17, 12).getAlpha(), 40);
    // Closed points right: the other way round.
    EXPECT_GT (closed.getPixelAt (16, 12).getAlpha(), 100);
    EXPECT_LT (closed.getPixelAt (12, 16).getAlpha(), 40);
    // Muted at rest, the text colour under the pointer.
    const auto inkOf = [] (const juce::Image& image) {
        // Takes the most opaque pixel, because the faint ones at smoothed edges give an unreliable
        // colour. Its alpha is then set to full, so that only the colour itself is compared.
        juce::Colour best;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);
        return best.withAlpha ((juce::uint8) 255);
    };
    EXPECT_TRUE (qmtest::near (inkOf (closed), ui::theme::textMuted, 12));
    EXPECT_TRUE (qmtest::near (inkOf (draw (false, true)), ui::theme::text, 12));

    // The plus: its colour at 0.6 of its alpha at rest, whole when highlighted.
    MiniPlus plus ("add");
    plus.colour = ui::theme::textMuted;
    plus.setSize (20, 16);
    juce::Image rest (juce::Image::ARGB, 20, 16, true), lit (juce::Image::ARGB, 20, 16, true);
    {
        juce::Graphics g (rest);
        plus.paintButton (g, false, false);
    }
    {
        juce::Graphics g (lit);
        plus.paintButton (g, true, false);
    }
    // If the highlighted peak were 255, the one at rest should be about 153. The cast keeps this
    // from being an integer division, which would give 0.
    EXPECT_NEAR (qmtest::peakAlpha (rest) / (double) qmtest::peakAlpha (lit), 0.6, 0.02);
    // Shows that the highlighted plus is strongly drawn; the ratio alone would also hold for two
    // faint ones.
    EXPECT_GT (qmtest::peakAlpha (lit), 230);
    EXPECT_TRUE (qmtest::near (lit.getPixelAt (10, 8).withAlpha ((juce::uint8) 255), ui::theme::textMuted, 8))
        << "the centre of the cross";
}

// Drags made with the display's pointer in a window: the tree starts them, rows take them.
class IrTreeDrags : public qmtest::ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // A skip or a failure in the base SetUp only ends that function, so it has to be checked
        // here before the page is built and shown.
        if (IsSkipped() || HasFailure())
            return;
        touch (root.getChildFile ("Cabs/c.wav"));
        touch (root.getChildFile ("b.wav"));
        touch (root.getChildFile ("d.wav"));
        host.root = root;
        auto tree = std::make_unique<TreePage> (host);
        // Taken before the move, which leaves the local pointer empty. The window member owns the
        // page from then on, and this pointer only refers to it.
        page = tree.get();
        window = std::move (tree);
        window->setBounds (80, 80, 400, 200);
        showWindow();
    }

    juce::Point<int> centreOf (const char* relative, int x = 60)
    {
        auto* row = page->rowFor (root.getChildFile (relative));
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. With no row
        // the point falls back to (0, 0).
        EXPECT_NE (row, nullptr) << relative;
        return row == nullptr ? juce::Point<int>() : row->getScreenPosition() + juce::Point<int> (x, 12);
    }

    // Press, glide, release. The way is cut into eight steps so that the window sees movement with
    // the button held, which is what starts a drag, and not one jump. Multiplying before dividing
    // makes the last step land exactly on the target: for a distance of 100 the steps are 12, 25,
    // 37 and so on up to 100.
    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        movePointer (from, 60);
        pressButton (1, true, 60);
        for (int step = 1; step <= 8; ++step)
            movePointer (from + (to - from) * step / 8, 40);
        pressButton (1, false, 150);
    }

    qmtest::TempDir temp;
    juce::File root = fileOf (temp.path() / "IRs");
    RecordingHost host;
    TreePage* page = nullptr;
};

TEST_F (IrTreeDrags, ARowDraggedOntoAFolderMovesTheSelection)
{
    page->itemFor (root.getChildFile ("b.wav"))->setSelected (true, true);
    // Added to the selection of b.wav. The drag then starts on d.wav, one of the two, and must
    // take both along.
    page->itemFor (root.getChildFile ("d.wav"))->setSelected (true, false);
    drag (centreOf ("d.wav"), centreOf ("Cabs"));
    EXPECT_EQ (host.calls, (std::vector<std::string> { "move Cabs" })) << "one call, by the row under the pointer";
    EXPECT_EQ (namesOf (host.movedEntries, root), (std::vector<std::string> { "b.wav", "d.wav" }));
    // The drop has to end the hover too, as no separate exit is relied on here.
    EXPECT_FALSE (page->rowFor (root.getChildFile ("Cabs"))->dragHover);
}

TEST_F (IrTreeDrags, NoDragFromTheButtons)
{
    auto* row = page->rowFor (root.getChildFile ("b.wav"));
    ASSERT_NE (row, nullptr);
    // The button's centre on the screen, so that the press lands on the cross and not on the row
    // around it.
    const auto cross = row->removeButton.getScreenBounds().getCentre();
    drag (cross, centreOf ("Cabs"));
    // The press on the cross ends as a click on it, never as a move.
    for (const auto& call : host.calls)
        EXPECT_NE (call.rfind ("move", 0), 0u) << call;
    // Whatever the first press recorded is dropped, so the second check sees only the calls that
    // come from the add button.
    host.calls.clear();
    auto* folder = page->rowFor (root.getChildFile ("Cabs"));
    drag (folder->addButton.getScreenBounds().getCentre(), centreOf ("b.wav"));
    for (const auto& call : host.calls)
        EXPECT_NE (call.rfind ("move", 0), 0u) << call;
}
} // namespace
