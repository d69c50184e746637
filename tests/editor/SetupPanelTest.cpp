// The setup overlay on real processors: its pages, layout, keys and mouse; its rows bound to
// parameters, the undo history and the settings file; the devices page with packs written on
// disk; the impulse-response page on the user's folder; and both pages in a real window.

#include "editor/SetupPanel.h"

#include "../capture/device/DeviceTestUtil.h"
#include "../processor/BassProduct.h"
#include "appkit/SettingsStore.h"
#include "appkit/Trash.h"
#include "face/Menus.h"
#include "face/Text.h"
#include "face/Theme.h"
#include "processor/ConstantTables.h"
#include "processor/ProductPrefs.h"
#include "support/Measure.h"
#include "support/PlayingAmp.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/ScopedDisplay.h"
#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
using Row = SettingsList::Row;

// juce::File wants an absolute path, which is what the fixtures and the home folders used here
// hand over as std::filesystem paths.
juce::File fileOf (const std::filesystem::path& path)
{
    return juce::File (juce::String (path.string()));
}

// Writes a file with its missing parent folders. The four letters are no playable sound, but the
// pages' lists and moves go by name and place, so they are enough. A failed ASSERT leaves only
// this helper: the test is marked failed, yet the caller runs on.
void touch (const juce::File& file, const juce::String& text = "RIFF")
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithText (text));
}

// Runs the message loop for a moment. The views put off work such as rebuilding their rows to a
// later message, so a test pumps between an action and the check of its result.
void pump (int ms = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

std::vector<std::string> titlesOf (const std::vector<SetupPanel::Page>& pages)
{
    std::vector<std::string> titles;
    for (const auto& p : pages)
        titles.push_back (p.title.toStdString());
    return titles;
}

// The first row with this title, or null when there is none. The pointer goes into the list's own
// rows, so it must be looked up again once the list has been given new ones.
const Row* rowTitled (const SettingsList& list, const juce::String& title)
{
    for (const auto& row : list.rows)
        if (row.title == title)
            return &row;
    return nullptr;
}

// The width the panel should give a title: 13 px font, letter spacing 0.15, rounded to a whole
// pixel. All expected tab places are built on it, so font and spacing must agree with the panel's.
int trackedWidth (const juce::String& text)
{
    return juce::roundToInt (face::trackedTextWidth (text, ui::font (13.0f), 0.15f));
}

// Depth-first search below the parent, which is not itself compared; closed folders are searched
// like open ones. The tree owns the item found and a refresh frees it, so look it up again after
// each refresh.
IrTreeItem* findItem (juce::TreeViewItem& parent, const juce::File& file)
{
    for (int i = 0; i < parent.getNumSubItems(); ++i)
    {
        auto* item = dynamic_cast<IrTreeItem*> (parent.getSubItem (i));
        if (item->node.file == file)
            return item;
        if (auto* found = findItem (*item, file))
            return found;
    }
    return nullptr;
}

// A processor of the product on the factory data the build writes, in a home of its own.
struct Amp
{
    explicit Amp (const Product& product = products::varnel()) : processor (product) {}
    // Members are built in this order and destroyed in reverse: the home and the factory data are
    // in place before the processor starts, and outlast it.
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::InstalledFactory factory;
    AmpProcessor processor;
};

TEST (SetupPanelPages, WhatEachProductOffers)
{
    {
        // Each product gets a block of its own, so the first processor and its home are gone
        // before the second pair is made.
        Amp amp;
        SetupPanel panel (amp.processor);
        // The order matters beyond this test: pages are picked by index, here 0 LIBRARY, 1 VIEW, 2
        // TUNER. Without PEDALS, as on the bass below, EFFECTS moves from 4 to 3.
        EXPECT_EQ (titlesOf (panel.pages()), (std::vector<std::string> { "LIBRARY", "VIEW", "TUNER", "PEDALS", "EFFECTS" }));
        EXPECT_EQ (titlesOf (panel.subPages()), (std::vector<std::string> { "AMP", "IR" }));
        EXPECT_EQ (panel.irs.rootFolder().getFileName(), "IRs");
        // The tuner's rows are also reached by index: 0 is the floor, 1 the display, 2 the tuning.
        EXPECT_EQ (panel.tunerList.rows[2].choices, (juce::StringArray { "STANDARD", "DROP D", "HALF DOWN", "WHOLE DOWN" }));
        // A parameter the processor lacks gives no row.
        std::vector<Row> rows;
        EXPECT_FALSE (panel.addPlaceRow (rows, "no_such_place", "NOWHERE"));
        EXPECT_TRUE (rows.empty());
        // The row is appended to the vector handed in, not to the panel's own list, which still
        // has its two rows below.
        EXPECT_TRUE (panel.addPlaceRow (rows, "delay_place", "DELAY"));
        EXPECT_EQ (rows.size(), 1u);
        EXPECT_EQ (panel.effectsList.rows.size(), 2u);
        EXPECT_EQ (panel.currentPage(), 0);
        EXPECT_EQ (panel.currentSubPage(), 0);
    }
    {
        Amp amp (qmtest::bassProduct());
        SetupPanel panel (amp.processor);
        EXPECT_EQ (titlesOf (panel.pages()), (std::vector<std::string> { "LIBRARY", "VIEW", "TUNER", "EFFECTS" }));
        EXPECT_EQ (panel.tunerList.rows[2].choices, (juce::StringArray { "4 STR", "5 STR", "6 STR", "DROP D", "HALF DOWN" }));
        EXPECT_EQ (panel.irs.rootFolder().getFileName(), "Bass IRs");
    }
}

TEST (SetupPanelLayout, CardTabsNotesKeysAndPresses)
{
    Amp amp;
    SetupPanel panel (amp.processor);
    panel.setSize (600, 400);
    // A margin of 12 px on each side: 600 - 24 = 576 and 400 - 24 = 376. The larger panel further
    // down meets the card's limit of 720 by 440 and centres it instead.
    EXPECT_EQ (panel.card(), juce::Rectangle<int> (12, 12, 576, 376));

    // The tabs follow the title, each its tracked title's width and 22.
    int x = 12 + 16 + trackedWidth ("SETUP") + 28;
    // x runs on from tab to tab without a gap, so a title measured one pixel off would shift each
    // tab after it as well.
    for (const auto& page : panel.pages())
    {
        EXPECT_EQ (page.tab, juce::Rectangle<int> (x, 24, trackedWidth (page.title) + 22, 30)) << page.title;
        x += trackedWidth (page.title) + 22;
    }
    // Every page gets the area below the header; a list keeps the height of its rows.
    for (const auto& page : panel.pages())
    {
        const auto bounds = page.component->getBounds();
        // Replacing the height leaves only position and width to compare, since a list is as tall
        // as its rows. The numbers follow from the card: 12 + 16 = 28 on the left, 576 - 32 = 544
        // wide, and 60 + 316 = 376, which is 12 px above the card's bottom at 388.
        EXPECT_EQ (bounds.withHeight (316), juce::Rectangle<int> (28, 60, 544, 316)) << page.title;
        if (dynamic_cast<SettingsList*> (page.component) == nullptr)
        {
            EXPECT_EQ (bounds.getHeight(), 316) << page.title;
        }
    }
    // Sub-tabs are placed relative to the library page, not to the panel, hence the start at 0, 0.
    EXPECT_EQ (panel.subPages()[0].tab, juce::Rectangle<int> (0, 0, trackedWidth ("AMP") + 22, 24));
    // The library page from top to bottom: 24 px of sub-tabs, 252 px of devices, then one 40 px
    // settings row from 276 to 316.
    EXPECT_EQ (panel.devices.getBounds(), juce::Rectangle<int> (0, 24, 544, 316 - 24 - 40));
    EXPECT_EQ (panel.libraryList.getBounds(), juce::Rectangle<int> (0, 276, 544, 40));
    // Ten less than the page's 544, so the component that fills this page is not the list itself
    // but something around it.
    EXPECT_EQ (panel.viewList.getWidth(), 534);
    // Centred on the tabs, which run from 24 to 54 and so have their middle at 39, and 28 px in
    // from the card's right edge at 588.
    EXPECT_EQ (panel.closeButton.getBounds(), juce::Rectangle<int> (22, 22).withCentre ({ 560, 39 }));

    // The note, at the widest card: right-aligned 30 px short of the close button, its words
    // by the page.
    panel.setSize (1000, 500);
    const auto card = panel.card();
    ASSERT_EQ (card, juce::Rectangle<int> (140, 30, 720, 440));
    // With this card: 860 - 16 - 30 = 814.
    const int noteRight = card.getRight() - 16 - 30;
    const int tabsEnd = panel.pages().back().tab.getRight();
    // Shows the page, paints the panel and measures what stands out from the card's colour right
    // of the last tab. The strip begins one pixel past that tab, so its title is not counted, and
    // ends 5 px beyond the note's place, so a note drawn slightly too far right is noticed.
    const auto noteInk = [&] (int page, const char* name) {
        panel.selectPage (page);
        const auto image = qmtest::snapshot (panel, name);
        return qmtest::inkBounds (image, juce::Colour (0xff111119), 30, { tabsEnd + 1, card.getY() + 12, noteRight - tabsEnd + 4, 30 });
    };
    for (const auto& [page, text] : std::vector<std::pair<int, const char*>> {
             { 1, "THIS MACHINE ONLY" },
             { 0, "FOLDERS: THIS MACHINE" },
             { 2, "FOLDERS: THIS MACHINE" } })
    {
        // Each note ends at its place and keeps 16 px clear of the last tab: the longer one,
        // which would reach the tab at this font, is drawn narrower.
        const auto ink = noteInk (page, text);
        EXPECT_NEAR (ink.getRight(), noteRight, 2) << text;
        // A note that fits starts its own width left of its end; a longer one is held at 16 px
        // after the tab, which is the larger of the two values. The few pixels of tolerance are
        // for letters whose ink does not fill their advance width.
        EXPECT_NEAR (ink.getX(), juce::jmax (tabsEnd + 16, noteRight - trackedWidth (text)), 3) << text;
        EXPECT_GE (ink.getX(), tabsEnd + 15) << text;
    }
    // Back to the small size, as the fixed points pressed below assume a card from 12 to 588
    // across and 12 to 388 down.
    panel.setSize (600, 400);

    // A press on a tab picks its page; inside the card nothing; outside it hides the panel.
    panel.setVisible (true);
    // Calls the handler directly with a point in the panel's coordinates, so no window is needed.
    const auto press = [&] (juce::Point<int> at) { panel.mouseDown (qmtest::mouseAt (panel, at.toFloat())); };
    press (panel.pages()[2].tab.getCentre());
    EXPECT_EQ (panel.currentPage(), 2);
    press (panel.pages()[0].tab.getCentre());
    // The sub-tab's rectangle is relative to the library page, so the page's position is added to
    // get a point on the panel. The library page has to be chosen first, as the press before this
    // one does.
    press (panel.subPages()[1].tab.getCentre() + panel.devices.getParentComponent()->getPosition());
    EXPECT_EQ (panel.currentSubPage(), 1);
    EXPECT_TRUE (panel.irs.isVisible());
    EXPECT_FALSE (panel.devices.isVisible());
    press ({ 300, 200 });
    EXPECT_TRUE (panel.isVisible());
    press ({ 5, 5 });
    EXPECT_FALSE (panel.isVisible());

    // Escape alone closes; with control it is not the panel's.
    panel.setVisible (true);
    // False tells JUCE that the key was not used, so it is offered to the parent components.
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (panel.isVisible());
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (panel.isVisible());
}

TEST (SetupPanelRows, ParametersUndoStepsAndSettings)
{
    Amp amp;
    auto& processor = amp.processor;
    SetupPanel panel (processor);
    int viewChanges = 0;
    panel.onViewChanged = [&] { ++viewChanges; };
    auto& workspace = processor.workspace();
    // Counts the steps of the slot that is active at the moment of the call.
    const auto steps = [&] { return workspace.activeSlot().history.size(); };

    // PACK LEVEL COMP: one host gesture, and no undo step of its own.
    auto& levelComp = *processor.parameters().getParameter ("pack_level_comp");
    const auto* pack = rowTitled (panel.libraryList, "PACK LEVEL COMP");
    ASSERT_NE (pack, nullptr);
    {
        // Recorded from here to the end of the block, so the changes made further down are not
        // among the counts.
        qmtest::ParameterRecorder heard (levelComp);
        const auto before = steps();
        const bool was = pack->isOn();
        // The new value is the opposite of what was read, so the test does not depend on the
        // parameter's default.
        pack->setOn (! was);
        EXPECT_EQ (heard.begins, 1);
        EXPECT_EQ (heard.ends, 1);
        EXPECT_EQ (heard.values.size(), 1u);
        EXPECT_EQ (pack->isOn(), ! was);
        EXPECT_EQ (steps(), before);
    }

    // DRIVE and DELAY POST: one undo step each, and undone whole.
    const auto* drive = rowTitled (panel.pedalsList, "DRIVE");
    const auto* delay = rowTitled (panel.effectsList, "DELAY");
    ASSERT_NE (drive, nullptr);
    ASSERT_NE (delay, nullptr);
    // Committed before the count is taken, so that anything this adds to the history is not
    // mistaken for DRIVE's step.
    workspace.commit();
    const auto before = steps();
    const bool driveWas = drive->isOn();
    drive->setOn (! driveWas);
    EXPECT_EQ (steps(), before + 1);
    EXPECT_EQ (delay->selected(), 0);
    {
        qmtest::ParameterRecorder heard (*processor.parameters().getParameter ("delay_place"));
        // From choice 0, checked just above, to choice 1, so there is a real change to record.
        delay->select (1);
        EXPECT_EQ (heard.begins, 1);
        EXPECT_EQ (heard.ends, 1);
    }
    EXPECT_EQ (steps(), before + 2);
    EXPECT_EQ (delay->selected(), 1);
    // The steps come off in reverse: this one takes back the delay's place and must leave DRIVE as
    // it was switched; the next one takes back DRIVE.
    ASSERT_TRUE (workspace.undo());
    EXPECT_EQ (delay->selected(), 0);
    EXPECT_EQ (drive->isOn(), ! driveWas);
    ASSERT_TRUE (workspace.undo());
    EXPECT_EQ (drive->isOn(), driveWas);

    // VIEW switches reach the settings file and tell the editor.
    const auto& store = mirelka::appkit::SettingsStore::storeFor (processor.product().name);
    panel.selectPage (1);
    EXPECT_EQ (rowTitled (panel.viewList, "SHOW DEMO PLAYER"), nullptr) << "no riff on this machine";
    const auto* spectra = rowTitled (panel.viewList, "SHOW SPECTRA");
    const auto* eq = rowTitled (panel.viewList, "EQ HANDS OVER THE CURVE");
    ASSERT_NE (spectra, nullptr);
    ASSERT_NE (eq, nullptr);
    const bool spectraWas = spectra->isOn();
    spectra->setOn (! spectraWas);
    // The second argument is what a missing key would give. It is the old value here, so the check
    // fails if nothing was written to the file.
    EXPECT_EQ ((bool) store.get ("show_spectra", spectraWas), ! spectraWas);
    // The running value is kept apart from the file and has to follow the switch too.
    EXPECT_EQ (prefs::showSpectra (processor.product())->load(), ! spectraWas);
    EXPECT_FALSE (eq->isOn());
    eq->setOn (true);
    EXPECT_TRUE ((bool) store.get ("eq_row_on_top", false));
    EXPECT_TRUE (eq->isOn());
    // One call for each of the two switches; the parameter rows used earlier do not call it.
    EXPECT_EQ (viewChanges, 2);
    // The running values are kept by product name for the whole test run, so the switch is put
    // back for the tests that follow.
    spectra->setOn (spectraWas);

    // A riff file on this machine brings the demo player's switch.
    touch (demo::trackFile (false).getChildFile (demo::trackTitles (false).files[0]));
    // Chosen again, although it is already the current page, so that the new file is noticed. The
    // row pointers taken before this are not used after it.
    panel.selectPage (1);
    const auto* demoRow = rowTitled (panel.viewList, "SHOW DEMO PLAYER");
    ASSERT_NE (demoRow, nullptr);
    demoRow->setOn (true);
    EXPECT_TRUE ((bool) store.get ("show_demo_player", false));

    // The floor is stored as a whole number.
    panel.selectPage (2);
    const auto& floor = panel.tunerList.rows[0];
    floor.select (1);
    // With an empty fallback a missing key has no type and fails the next check. The type is
    // tested before the value because -70.0 would pass the cast to int as well.
    const auto stored = store.get ("tuner_floor_db", {});
    EXPECT_TRUE (stored.isInt() || stored.isInt64()) << stored.toString();
    EXPECT_EQ ((int) stored, -70);
    EXPECT_EQ (floor.selected(), 1);
    EXPECT_EQ (*prefs::humtune::tunerFloorDb (processor.product()), -70);
    panel.tunerList.rows[1].select (1);
    // The display is stored as the index of its choice, while the tuning below is stored as a
    // name, which does not depend on the order of the choices.
    EXPECT_EQ ((int) store.get ("tuner_display", 0), 1);
    panel.tunerList.rows[2].select (1);
    EXPECT_EQ (store.get ("tuner_tuning", {}).toString(), "guitar-drop-d");
    EXPECT_EQ (panel.tunerList.rows[2].selected(), 1);
}

TEST (SetupPanelRows, AStoredFloorBetweenTheChoicesReadsAsTheNearest)
{
    // A product of its own name, so that no earlier test has cached its floor.
    static const Product variant = [] {
        // A copy that differs only in its name, which picks the settings file and the cached
        // values. It is static so that it outlives the processor built on it.
        Product p = products::varnel();
        p.name = "VarnelFloorTest";
        return p;
    }();
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    const auto& store = mirelka::appkit::SettingsStore::storeFor (variant.name);
    // A fresh home has no settings folder yet. The value has to be in the file before the
    // processor and the panel are made, as they read it.
    ASSERT_TRUE (store.file().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (store.set ("tuner_floor_db", -65));
    AmpProcessor processor (variant);
    SetupPanel panel (processor);
    EXPECT_EQ (panel.tunerList.rows[0].selected(), 1) << "-65 is read as -70";
}

// Every page as it shows on a VarnelAmp with packs and responses of the user's own, written
// under ui-shots/ for a look by eye.
TEST (SetupPanelPictures, EveryPage)
{
    Amp amp;
    // The packs and responses are written before the panel exists, so its first look at the
    // folders finds them.
    const auto devices = device::DeviceLibrary::userDevicesFolder ("VarnelAmp");
    devicetest::writeZip (devices.getChildFile ("Lead Stack.varnelrig.zip"),
                          { { "rig.json", devicetest::rigJson ("lead-stack", "Lead Stack",
                                                               devicetest::namChain (R"("slot":"amp","tone_type":"high gain")")) } });
    devicetest::writeZip (devices.getChildFile ("Any Slot.varnelrig.zip"),
                          { { "rig.json", devicetest::rigJson ("any-slot", "Any Slot", devicetest::namChain (R"("tone_type":"edge")")) } });
    // A bare model file counts as a pack of its own: with the two archives that makes the three
    // rows expected below.
    ASSERT_TRUE (fileOf (qmtest::fixture ("nam/wavenet.nam")).copyFileTo (devices.getChildFile ("Clean DI.nam")));
    const auto irs = amp.processor.userIrFolder();
    for (const char* name : { "Cabs/4x12 Close.wav", "Cabs/4x12 Room.wav", "Cabs/Open/1x12.wav", "Bass/8x10.wav", "Loose.wav" })
        touch (irs.getChildFile (name));

    SetupPanel panel (amp.processor);
    panel.setSize (900, 520);
    panel.open();
    // Taken while the AMP sub-page shows, and kept for the colour check at the end.
    const auto amp0 = qmtest::snapshot (panel, "library-amp");
    EXPECT_EQ (panel.devices.rows().size(), 3u);
    panel.selectSubPage (1);
    auto* cabs = findItem (*panel.irs.rootItem(), irs.getChildFile ("Cabs"));
    ASSERT_NE (cabs, nullptr);
    // A folder starts closed; opened, it puts its responses and the folder inside it into the
    // picture.
    cabs->setOpen (true);
    pump();
    qmtest::snapshot (panel, "library-ir");
    // Starts at 1 because the library page has already been drawn, once for each of its sub-pages.
    for (int page = 1; page < (int) panel.pages().size(); ++page)
    {
        panel.selectPage (page);
        qmtest::snapshot (panel, panel.pages()[(size_t) page].title.toLowerCase());
    }
    // The card and the backdrop where the Part's colours say.
    EXPECT_TRUE (qmtest::colourNear (amp0, panel.card().getX() + 40, panel.card().getBottom() - 6, juce::Colour (0xff111119), 2));
}

//==============================================================================
// The devices page over a library of the test's own.
class DevicesPage : public ::testing::Test
{
protected:
    // Two shipped packs, each named in the list and present in the factory folder. Their ids are
    // what the copies dropped later have in common with them.
    void SetUp() override
    {
        lib.setList ("Crunch.varnelrig.zip\nClean.varnelrig.zip\n");
        archive (lib.factory().getChildFile ("Crunch.varnelrig.zip"), "factory-crunch");
        archive (lib.factory().getChildFile ("Clean.varnelrig.zip"), "factory-clean");
        view.setSize (500, 300);
    }

    // The id also serves as the rig's display name, so a message that says "Crunch" rather than
    // "factory-crunch" has taken it from the shipped file's name.
    static void archive (const juce::File& file, const std::string& rigId)
    {
        devicetest::writeZip (file, { { "rig.json", devicetest::rigJson (rigId, rigId, devicetest::namChain (R"("slot":"amp")")) } },
                              devicetest::Zip::pythonDeflated);
    }

    // Only names a place in the test's home, outside the devices folder; the caller writes the
    // file.
    juce::File drop (const char* name) const { return fileOf (lib.home.path() / "drops" / name); }

    juce::ScopedJuceInitialiser_GUI gui;
    devicetest::Library lib;
    // Declared after the library, so the folders are set up before the view is built and outlast
    // it.
    DeviceListView view { devicetest::Library::product, device::DeviceLibrary::Slot::any };
};

TEST_F (DevicesPage, DroppedPacksLandAndShippedOnesAreNamed)
{
    view.rebuild();
    ASSERT_TRUE (view.rows().empty()) << "factory packs are not listed";
    const auto empty = qmtest::snapshot (view, "empty");
    EXPECT_FALSE (qmtest::inkBounds (empty, juce::Colour (0xff050509), 30, view.viewport.getBounds().reduced (8)).isEmpty())
        << "the no-devices text";

    // Three forms of pack are taken: a folder holding rig.json, a lone model file and an archive.
    // The plain folder holds a model but no rig.json, so it must stay out.
    const auto folder = drop ("Pack Folder");
    touch (folder.getChildFile ("rig.json"), devicetest::rigJson ("folder-rig", "Pack Folder", devicetest::namChain (R"("slot":"amp")")));
    ASSERT_TRUE (fileOf (qmtest::fixture ("nam/wavenet.nam")).copyFileTo (drop ("lone.nam")));
    archive (drop ("Zipped.varnelrig.zip"), "zipped-rig");
    const auto plain = drop ("Plain Folder");
    touch (plain.getChildFile ("m.nam"), "{}");

    EXPECT_TRUE (view.isInterestedInFileDrag ({ folder.getFullPathName() }));
    EXPECT_TRUE (view.isInterestedInFileDrag ({ drop ("lone.nam").getFullPathName() }));
    EXPECT_FALSE (view.isInterestedInFileDrag ({ plain.getFullPathName() })) << "no rig.json: no outline";

    // One vector checks both how often and when onChange runs: { 0 } is one call while the old,
    // empty rows are still there, whereas a call after the rebuild would have added a 3.
    std::vector<size_t> rowsWhenTold;
    view.onChange = [&] { rowsWhenTold.push_back (view.rows().size()); };
    view.fileDragEnter ({ folder.getFullPathName() }, 5, 5);
    EXPECT_TRUE (view.dropHovering());
    view.filesDropped ({ folder.getFullPathName(), drop ("lone.nam").getFullPathName(), drop ("Zipped.varnelrig.zip").getFullPathName(),
                         plain.getFullPathName() },
                       5, 5);
    // The outline goes away with the drop itself; only the rows have to wait for the message loop.
    EXPECT_FALSE (view.dropHovering());
    pump();
    EXPECT_EQ (rowsWhenTold, (std::vector<size_t> { 0 })) << "told once, before the rebuild";
    EXPECT_EQ (view.rows().size(), 3u);
    for (const char* name : { "Pack Folder", "lone.nam", "Zipped.varnelrig.zip" })
        EXPECT_TRUE (lib.devices().getChildFile (name).exists()) << name;
    // The refused folder does not stop the other three, and it leaves no message.
    EXPECT_FALSE (lib.devices().getChildFile ("Plain Folder").exists());
    EXPECT_EQ (view.status(), "");

    // Copies of shipped packs: one message naming each once.
    archive (drop ("My Crunch.varnelrig.zip"), "factory-crunch");
    archive (drop ("My Clean.varnelrig.zip"), "factory-clean");
    // The file names are new, so it is the ids inside that give these away as shipped packs.
    view.importPaths ({ drop ("My Crunch.varnelrig.zip").getFullPathName(), drop ("My Clean.varnelrig.zip").getFullPathName() });
    EXPECT_EQ (view.status(), "Crunch, Clean already ship with TestAmp - not added");
    // The same path twice: the name appears once, and the verb is singular because names are
    // counted, not files.
    view.importPaths ({ drop ("My Crunch.varnelrig.zip").getFullPathName(), drop ("My Crunch.varnelrig.zip").getFullPathName() });
    EXPECT_EQ (view.status(), "Crunch already ships with TestAmp - not added");
    pump();
    EXPECT_EQ (rowsWhenTold.size(), 1u) << "nothing added, nothing told";
}

TEST_F (DevicesPage, TheCrossSendsAPackToTheTrashAndResizesReadNothing)
{
    // Written straight to disk behind the view's back, so it takes a rebuild to list it.
    archive (lib.devices().getChildFile ("Mine.varnelrig.zip"), "mine");
    view.rebuild();
    ASSERT_EQ (view.rows().size(), 1u);
    const int scans = view.scans();
    // Twenty different sizes, from 300 by 200 to 490 by 219, so each call is a real resize.
    for (int i = 0; i < 20; ++i)
        view.setSize (300 + 10 * i, 200 + i);
    EXPECT_EQ (view.scans(), scans) << "a resize lays out only";
    EXPECT_EQ (view.rows()[0]->getWidth(), view.viewport.getWidth());

    // triggerClick only posts the click, so nothing has happened until the loop has run.
    view.rows()[0]->removeButton.triggerClick();
    pump();
    EXPECT_FALSE (lib.devices().getChildFile ("Mine.varnelrig.zip").exists());
    EXPECT_TRUE (view.rows().empty());
    // The desktop trash keeps a .trashinfo file beside each entry; its Path line says where to
    // restore the entry, with special characters percent-encoded.
    const auto info = mirelka::appkit::trash::homeTrashFolder().getChildFile ("info/Mine.varnelrig.zip.trashinfo");
    // Read by an independent parser. Interpolation is off because configparser would otherwise
    // take the percent signs of the encoded path for its own syntax.
    const auto path = qmtest::runPython ("import configparser, urllib.parse\n"
                                         "c = configparser.ConfigParser(interpolation=None)\n"
                                         "c.read('"
                                         + info.getFullPathName().toStdString()
                                         + "')\n"
                                           "print(urllib.parse.unquote(c['Trash Info']['Path']))\n");
    EXPECT_EQ (juce::String (path).trim(), lib.devices().getChildFile ("Mine.varnelrig.zip").getFullPathName());
}

//==============================================================================
// The impulse-response page on the user's folder of a home of the test's own.
class IrPage : public ::testing::Test
{
protected:
    void SetUp() override { view.setSize (400, 300); }

    juce::File at (const juce::String& relative) const { return root.getChildFile (relative); }

    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    IrTreeView view { "IRs" };
    // Taken from the view, so it has to be declared after it, and the view after the home in which
    // it looks for its folder.
    juce::File root = view.rootFolder();
};

TEST_F (IrPage, MovesImportsAndTheEmptyText)
{
    EXPECT_EQ (root, fileOf (home.path() / ".config/Quillmoor/IRs"));
    view.refresh();
    EXPECT_FALSE (view.hasItems());
    const auto empty = qmtest::snapshot (view, "empty");
    EXPECT_FALSE (qmtest::inkBounds (empty, juce::Colour (0xff050509), 30, view.tree.getBounds().reduced (8)).isEmpty());

    touch (at ("A/B/inner.wav"));
    touch (at ("A/a.wav"));
    view.refresh();
    EXPECT_TRUE (view.hasItems());
    // Each later check compares with this count, which shows whether an action made the view read
    // the folder again.
    int scans = view.scans();

    // A folder into its own sub-folder is skipped: nothing moves, nothing is refreshed.
    view.moveInto ({ at ("A") }, at ("A/B"));
    pump();
    EXPECT_TRUE (at ("A/B").isDirectory());
    // An unchanged count shows that the refused move did not even cause a new read.
    EXPECT_EQ (view.scans(), scans);
    // A file moved to the folder it is in counts as done.
    view.moveInto ({ at ("A/a.wav") }, at ("A"));
    pump();
    // Nothing changes on disk, yet the move counts as a success and brings one refresh, unlike the
    // refused one before.
    EXPECT_EQ (view.scans(), scans + 1);
    // A move out of the root or into a folder outside it does nothing.
    touch (fileOf (home.path() / "outside/o.wav"));
    // Moving is for files already inside the root; files from elsewhere come in through a drop, as
    // the archive further down does.
    view.moveInto ({ fileOf (home.path() / "outside/o.wav") }, root);
    view.moveInto ({ at ("A/a.wav") }, fileOf (home.path() / "outside"));
    pump();
    EXPECT_TRUE (at ("A/a.wav").existsAsFile());
    EXPECT_TRUE (fileOf (home.path() / "outside/o.wav").existsAsFile());
    // A move never overwrites: the clash gets a free name.
    touch (at ("a.wav"), "top");
    view.moveInto ({ at ("A/a.wav") }, root);
    pump();
    EXPECT_TRUE (at ("a 2.wav").existsAsFile());
    // The contents tell the two files apart: the one that was there first keeps its name, and the
    // newcomer gets the number, placed before the extension.
    EXPECT_EQ (at ("a.wav").loadFileAsString(), "top");

    // A zip dropped from outside imports the responses it holds into the root.
    const auto zip = fileOf (home.path() / "drops/Cabs.zip");
    devicetest::writeZip (zip, { { "Cabs/one.wav", "RIFF1" }, { "Cabs/two.wav", "RIFF2" }, { "Cabs/notes.txt", "x" } },
                          devicetest::Zip::pythonDeflated);
    EXPECT_TRUE (view.isInterestedInFileDrag ({ zip.getFullPathName() }));
    view.fileDragEnter ({ zip.getFullPathName() }, 5, 5);
    EXPECT_TRUE (view.dropHovering());
    // Read anew, since the moves in between have refreshed the view.
    scans = view.scans();
    view.filesDropped ({ zip.getFullPathName() }, 5, 5);
    EXPECT_FALSE (view.dropHovering());
    pump();
    // One read for the whole drop, although it brings in two files.
    EXPECT_EQ (view.scans(), scans + 1);
    EXPECT_TRUE (at ("Cabs/one.wav").existsAsFile());
    EXPECT_TRUE (at ("Cabs/two.wav").existsAsFile());
    EXPECT_FALSE (at ("Cabs/notes.txt").exists());
    EXPECT_NE (findItem (*view.rootItem(), at ("Cabs/two.wav")), nullptr);
    // Folders inside folders are included, each after its parent; the root itself is left out.
    EXPECT_EQ (view.allFolders(), (juce::Array<juce::File> { at ("A"), at ("A/B"), at ("Cabs") }));
}

TEST_F (IrPage, OpenFoldersSelectionAndScrollSurviveARefresh)
{
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < 6; ++i)
            touch (at ("F" + juce::String (f) + "/ir " + juce::String (i) + ".wav"));
    view.refresh();
    // With two of the six folders open the tree shows 6 + 12 = 18 rows, enough to scroll at this
    // height.
    findItem (*view.rootItem(), at ("F2"))->setOpen (true);
    findItem (*view.rootItem(), at ("F4"))->setOpen (true);
    // The second argument clears any earlier selection. The next call passes false and so adds to
    // it. The order, F4 before F2, is the reverse of the tree's on purpose: the lists checked
    // below come in tree order.
    findItem (*view.rootItem(), at ("F4/ir 3.wav"))->setSelected (true, true);
    findItem (*view.rootItem(), at ("F2/ir 1.wav"))->setSelected (true, false);
    pump();
    view.tree.getViewport()->setViewPosition (0, 60);
    // The viewport limits the position to what its content allows, so the place actually reached
    // is read back and compared later.
    const int scrolled = view.tree.getViewport()->getViewPositionY();
    ASSERT_GT (scrolled, 0);

    // This frees the tree's items, which is why each check below looks its item up again instead
    // of keeping a pointer.
    view.refresh();
    pump();
    EXPECT_TRUE (findItem (*view.rootItem(), at ("F2"))->isOpen());
    EXPECT_TRUE (findItem (*view.rootItem(), at ("F4"))->isOpen());
    // A folder that was closed stays closed; a refresh that opened everything would pass the two
    // checks above.
    EXPECT_FALSE (findItem (*view.rootItem(), at ("F3"))->isOpen());
    EXPECT_EQ (view.selectedFiles(), (juce::Array<juce::File> { at ("F2/ir 1.wav"), at ("F4/ir 3.wav") }));
    EXPECT_EQ (view.selectedPaths(), (juce::StringArray { at ("F2/ir 1.wav").getFullPathName(), at ("F4/ir 3.wav").getFullPathName() }));
    EXPECT_EQ (view.tree.getViewport()->getViewPositionY(), scrolled);

    const int scans = view.scans();
    for (int i = 0; i < 20; ++i)
        view.setSize (300 + 7 * i, 240 + i);
    EXPECT_EQ (view.scans(), scans) << "a resize lays out only";
}

TEST_F (IrPage, RemovalGoesToTheTrashAndStaysInside)
{
    touch (at ("Cabs/c.wav"));
    view.refresh();
    // Neither a path outside the root nor the root itself may be removed through the page.
    view.removeEntry (fileOf (home.path() / "elsewhere.wav"));
    view.removeEntry (root);
    EXPECT_TRUE (root.isDirectory());
    view.removeEntry (at ("Cabs"));
    pump();
    EXPECT_FALSE (at ("Cabs").exists());
    // The folder goes to the trash whole, with its contents, and not as single files.
    EXPECT_TRUE (mirelka::appkit::trash::homeTrashFolder().getChildFile ("files/Cabs/c.wav").existsAsFile());
    EXPECT_FALSE (view.hasItems());
}

// A row's menu answered after a refresh has freed the row: nothing happens, nothing is read
// from freed memory (the suite runs under AddressSanitizer).
class IrPageLifetime : public IrPage
{
};

TEST_F (IrPageLifetime, MenuAnsweredAfterARefresh)
{
    touch (at ("Cabs/c.wav"));
    touch (at ("b.wav"));
    view.refresh();
    std::vector<juce::PopupMenu> kept;
    // Stands in for showing the menu: it keeps a copy and answers 0, which means that nothing was
    // chosen. The actions in the copy can then be run later.
    ui::setListAnswerForTests ([&] (const juce::PopupMenu& menu, const juce::PopupMenu::Options&) {
        kept.push_back (menu);
        return 0;
    });
    // The tree makes the components of its rows from a message, so they exist only after this.
    pump();
    auto* item = findItem (*view.rootItem(), at ("Cabs"));
    auto* row = dynamic_cast<IrTreeItem::RowComponent*> (view.tree.getItemComponent (item)->getChildComponent (0));
    ASSERT_NE (row, nullptr);
    item->setSelected (true, true);
    row->mouseDown (qmtest::mouseAt (*row, { 30.0f, 12.0f }, qmtest::rightButton));
    // The function refers to a local of this test, so it must not stay in place after the test.
    ui::setListAnswerForTests ({});
    ASSERT_EQ (kept.size(), 1u);

    // Frees the item and its row, so neither pointer may be used from here on. The actions in the
    // kept menu are now older than the tree.
    view.refresh();
    pump();
    // Passing true makes the iterator enter sub-menus, so each action the row offered is run,
    // whatever it would do to the files.
    for (juce::PopupMenu::MenuItemIterator it (kept[0], true); it.next();)
        if (it.getItem().action)
            it.getItem().action();
    pump();
    EXPECT_TRUE (at ("Cabs/c.wav").existsAsFile());
    EXPECT_TRUE (at ("b.wav").existsAsFile());
}

//==============================================================================
// The panel over a real VarnelAmp in a window: the pointer drags on its impulse-response page.
class SetupPanelWindow : public qmtest::ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // A skip or failure in the base SetUp does not end this one by itself, so it is asked for
        // before anything is built.
        if (IsSkipped() || HasFailure())
            return;
        home = std::make_unique<qmtest::ScopedHome>();
        factory = std::make_unique<qmtest::InstalledFactory>();
        processor = std::make_unique<AmpProcessor> (products::varnel());
        const auto irs = processor->userIrFolder();
        touch (irs.getChildFile ("Cabs/c.wav"));
        touch (irs.getChildFile ("b.wav"));
        touch (irs.getChildFile ("d.wav"));
        auto owned = std::make_unique<SetupPanel> (*processor);
        // Kept as a plain pointer to the panel's own type, since the window takes over ownership
        // on the next line.
        panel = owned.get();
        window = std::move (owned);
        window->setBounds (60, 60, 720, 480);
        showWindow();
    }

    // The base goes first, while the processor that the panel refers to still exists; the rest
    // follows in the reverse of the order it was made in. After a skip the pointers are empty and
    // resetting them does nothing.
    void TearDown() override
    {
        ScreenTest::TearDown();
        processor.reset();
        factory.reset();
        home.reset();
    }

    std::unique_ptr<qmtest::ScopedHome> home;
    std::unique_ptr<qmtest::InstalledFactory> factory;
    std::unique_ptr<AmpProcessor> processor;
    SetupPanel* panel = nullptr;
};

TEST_F (SetupPanelWindow, OpensWithFocusAndMovesADraggedFile)
{
    panel->open();
    // Focus comes from the window system some time after it is asked for, hence the longer wait.
    pump (100);
    EXPECT_TRUE (panel->hasKeyboardFocus (false));
    panel->selectSubPage (1);
    pump (50);
    const auto irs = processor->userIrFolder();
    ASSERT_EQ (panel->irs.rootFolder(), irs);
    auto* fileItem = findItem (*panel->irs.rootItem(), irs.getChildFile ("d.wav"));
    auto* folderItem = findItem (*panel->irs.rootItem(), irs.getChildFile ("Cabs"));
    ASSERT_NE (fileItem, nullptr) << "the tree shows the folder's responses";
    ASSERT_NE (folderItem, nullptr);
    auto* fileRow = panel->irs.tree.getItemComponent (fileItem);
    auto* folderRow = panel->irs.tree.getItemComponent (folderItem);
    ASSERT_NE (fileRow, nullptr);
    ASSERT_NE (folderRow, nullptr);

    // Real pointer events need screen coordinates. The same spot is used in both rows, 80 px in
    // and 12 px down.
    const auto from = fileRow->getScreenPosition() + juce::Point<int> (80, 12);
    const auto to = folderRow->getScreenPosition() + juce::Point<int> (80, 12);
    movePointer (from, 60);
    pressButton (1, true, 60);
    // Moves in eight steps, so that the movement is taken for a drag and the folder's row sees the
    // pointer arrive before the release. Step 8 lands exactly on the target.
    for (int step = 1; step <= 8; ++step)
        movePointer (from + (to - from) * step / 8, 40);
    pressButton (1, false, 200);
    pump (100);
    EXPECT_TRUE (irs.getChildFile ("Cabs/d.wav").existsAsFile()) << "moved on disk";
    EXPECT_FALSE (irs.getChildFile ("d.wav").exists());
    EXPECT_NE (findItem (*panel->irs.rootItem(), irs.getChildFile ("Cabs/d.wav")), nullptr) << "and the tree shows it there";
}
TEST_F (SetupPanelWindow, NewFoldersFromThePrompt)
{
    auto& view = panel->irs;
    const auto root = view.rootFolder();
    view.refresh();
    // Opens the prompt, finds it as the current modal component, types the name and ends it with
    // 1, the result that accepts it. The prompt opens and closes through messages, hence a pump
    // after each. The ASSERT leaves only this lambda, not the test.
    const auto answer = [&] (const juce::String& text) {
        view.newFolderPrompt (root);
        pump (80);
        auto* prompt = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (prompt, nullptr);
        EXPECT_EQ (prompt->getName(), "New folder");
        prompt->getTextEditor ("v")->setText (text);
        prompt->exitModalState (1);
        pump (80);
    };
    answer ("Crates");
    answer ("Crates");
    // The slash and the colon are dropped, giving "abc", so a typed path cannot make a folder
    // inside another.
    answer ("a/b:c");
    answer ("..");
    EXPECT_TRUE (root.getChildFile ("Crates").isDirectory());
    EXPECT_TRUE (root.getChildFile ("Crates 2").isDirectory()) << "a taken name: a free variant";
    EXPECT_TRUE (root.getChildFile ("abc").isDirectory());
    // The whole list is compared, which also shows that ".." made no folder. Cabs comes from
    // SetUp, and "abc" stands before it because the order ignores case.
    EXPECT_EQ (view.allFolders(), (juce::Array<juce::File> { root.getChildFile ("abc"), root.getChildFile ("Cabs"),
                                                             root.getChildFile ("Crates"), root.getChildFile ("Crates 2") }));
}
} // namespace
