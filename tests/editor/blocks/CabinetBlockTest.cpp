// The CAB panel on real amps with the factory data installed in the test's folder: its layout
// as numbers, stepping through the catalogue and the user's files (cabinet jobs awaited), the
// names it shows, its menu through the test hook, drops, the user folder's rescans, and two
// kinds alive together.

#include "editor/blocks/CabinetBlock.h"
#include "editor/blocks/CabinetPanel.h"
#include "panel/Labels.h"
#include "panel/ui/CabPicker.h"
#include "processor/BassProduct.h"
#include "processor/ProductPrefs.h"
#include "support/JuceFixtures.h"
#include "support/PlayingAmp.h"
#include "support/ui/MenuHook.h"
#include "support/ui/DisplayTest.h"
#include "synth/FactoryIrTable.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using qmtest::writeWav;
using Panel = qmtest::CabinetPanel;

// The frame width whose body is the given width.
int widthForBody (CabinetBlock& block, int body)
{
    // The margin is measured at a trial width of 400 and taken to be the same at other widths. The
    // check below fails if it isn't, so the tests that use this helper can rely on the body width
    // they asked for.
    block.setSize (400, block.getHeight());
    const int margin = 400 - block.bodyArea().getWidth();
    block.setSize (body + margin, block.getHeight());
    EXPECT_EQ (block.bodyArea().getWidth(), body);
    return body + margin;
}

TEST (CabinetBlockLayout, NarrowAndWideBodies)
{
    Panel panel;
    auto& block = *panel.block;
    // The widths 280 and 300 lie on either side of the point where the title and the filter
    // captions appear. Both must be moved if that point leaves the range between them.
    widthForBody (block, 280);
    const auto narrow = block.bodyArea();
    EXPECT_FALSE (block.showTitle);
    for (int j = 0; j < 2; ++j)
    {
        EXPECT_FALSE (block.filterToggle (j).caption.isVisible());
        EXPECT_TRUE (block.filterToggle (j).toggle.isVisible());
    }
    // Without captions the tooltips are what names the switches. The wide layout below shows
    // captions and expects the tooltips to be empty.
    EXPECT_EQ (block.filterToggle (0).toggle.getTooltip(), "HPF");
    EXPECT_EQ (block.filterToggle (1).toggle.getTooltip(), "LPF");
    // Switches 30 × 16 at the row's ends, the row 20 high at the bottom.
    const int rowTop = narrow.getBottom() - 20;
    // A switch 16 high in a row 20 high is centred by the 2 added to the row's top: (20 - 16) / 2.
    EXPECT_EQ (block.filterToggle (0).toggle.getBounds(), juce::Rectangle<int> (narrow.getX(), rowTop + 2, 30, 16));
    EXPECT_EQ (block.filterToggle (1).toggle.getBounds(), juce::Rectangle<int> (narrow.getRight() - 30, rowTop + 2, 30, 16));
    // The catalogue strip between them, 8 in from each side, arrows 16 wide.
    EXPECT_EQ (block.arrow (false, -1).getBounds(), juce::Rectangle<int> (narrow.getX() + 38, rowTop, 16, 20));
    // Counted from the right edge: 30 for the switch, 8 for the gap, then the arrow's own 16,
    // because getBounds is compared by its left edge.
    EXPECT_EQ (block.arrow (false, 1).getBounds(), juce::Rectangle<int> (narrow.getRight() - 38 - 16, rowTop, 16, 20));
    // The response takes the body less the row's 20 and a gap of 8 above it, hence 28. The drawn
    // cabinet covers exactly the same area.
    EXPECT_EQ (block.view().getBounds(), narrow.withTrimmedBottom (28));
    EXPECT_EQ (block.sketchView().getBounds(), block.view().getBounds());

    widthForBody (block, 300);
    const auto wide = block.bodyArea();
    EXPECT_TRUE (block.showTitle);
    for (int j = 0; j < 2; ++j)
    {
        EXPECT_TRUE (block.filterToggle (j).caption.isVisible());
        EXPECT_EQ (block.filterToggle (j).toggle.getTooltip(), "");
    }
    const int top = wide.getBottom() - 20;
    // With captions each filter takes 70: the switch's 30, a gap of 6 and the caption's 34. The
    // caption therefore starts 36 in, and the right-hand filter starts at the right edge less 70.
    EXPECT_EQ (block.filterToggle (0).caption.getBounds(), juce::Rectangle<int> (wide.getX() + 36, top, 34, 20));
    EXPECT_EQ (block.filterToggle (1).caption.getBounds(), juce::Rectangle<int> (wide.getRight() - 70 + 36, top, 34, 20));
    // 70 for the captioned filter plus the gap of 8, where the narrow layout had 30 + 8 = 38.
    EXPECT_EQ (block.arrow (false, -1).getX(), wide.getX() + 78);
    // The phase switch is never shown, yet follows its parameter.
    EXPECT_FALSE (block.filterToggle (2).toggle.isVisible());
    panel.amp->set ("cab_phase", 1.0f);
    EXPECT_TRUE (block.filterToggle (2).toggle.isOn());
    EXPECT_FALSE (block.filterToggle (2).toggle.isVisible());
    // The title button centred in the header slot, and no user row while no files exist.
    EXPECT_EQ (block.titleButton().getBounds().getCentreX(), block.headerSlot().getCentreX());
    EXPECT_FALSE (block.userRow().isVisible());
    writeWav (panel.folder(), "Room.wav", 100);
    // Writing the file alone changes nothing in the block; the row appears through a rescan,
    // called here directly instead of waiting for the timer's.
    block.rescanUserIrs();
    EXPECT_TRUE (block.userRow().isVisible());
    // The user row stands on top of the catalogue row with a gap of 8, and starts after the
    // strip's inset of 8 and its left arrow of 16.
    EXPECT_EQ (block.userRow().getBounds().getBottom(), top - 8);
    EXPECT_EQ (block.userRow().getX(), wide.getX() + 8 + 16);
}

TEST (CabinetBlockLayout, BassHasAMixRailAndNoSwitches)
{
    Panel panel (qmtest::bassProduct());
    auto& block = *panel.block;
    const auto body = block.bodyArea();
    // Fatal, because the pointer is dereferenced in the lines that follow.
    ASSERT_NE (block.mix(), nullptr);
    EXPECT_EQ (block.mix()->getBounds(), juce::Rectangle<int> (body.getRight() - 46, body.getY(), 46, body.getHeight()));
    // The text rounds to the nearest whole percent: 62.4 gives 62 and 62.6 gives 63, so cutting
    // off the decimals would fail the second check.
    EXPECT_EQ (block.mix()->valueText (62.4f), "62%");
    EXPECT_EQ (block.mix()->valueText (62.6f), "63%");
    // Three here and not two: index 2 is the phase switch, which must stay hidden as well.
    for (int j = 0; j < 3; ++j)
    {
        EXPECT_FALSE (block.filterToggle (j).toggle.isVisible()) << j;
        EXPECT_FALSE (block.filterToggle (j).caption.isVisible()) << j;
    }
    int menus = 0;
    // The callback is set after the rail was built, so the rail has to look it up at the time of
    // the click; a copy taken at construction would leave the count at 0.
    block.onRightClick = [&] { ++menus; };
    block.mix()->onClickAt ({ 3, 3 });
    EXPECT_EQ (menus, 1);
    // The catalogue strip spans what the rail leaves.
    EXPECT_EQ (block.arrow (false, -1).getX(), body.getX());
    EXPECT_EQ (block.arrow (false, 1).getRight(), body.getRight() - 46 - 8);
}

// The drawn cabinet lies over the response, which repaints with its live spectra: the drawing
// is kept as a picture, painted again only for another cabinet. Checked against the drawing
// painted directly.
TEST (CabinetBlockSketch, DrawnOnceWhileTheResponseUnderItRepaints)
{
    Panel panel;
    auto& block = *panel.block;
    auto& sketch = block.sketchView();
    // The drawn cabinet is made on another thread, so the refresh is repeated until the sketch has
    // an index. An index of -1 means that no cabinet is drawn.
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] {
        block.refresh (false, false);
        return sketch.index >= 0;
    })) << "the default cabinet is a drawn one";
    // Paints with the sketch's own index and setup at the time of the call, so the same lambda
    // serves both cabinets. The area leaves 14 free above and 8 below, 22 in all, and the maximum
    // keeps the height from going negative in a very low view.
    const auto direct = [&sketch] {
        juce::Image image (juce::Image::ARGB, sketch.getWidth(), sketch.getHeight(), true);
        juce::Graphics g (image);
        const juce::Rectangle<float> area (0.0f, 14.0f, (float) sketch.getWidth(), (float) std::max (sketch.getHeight() - 22, 0));
        pallon::CabPicker::paint (g, pallon::Panel::guitarSetup(), sketch.index, sketch.setup, area, 0.85f);
        return image;
    };
    const auto picture = [&sketch] { return sketch.createComponentSnapshot (sketch.getLocalBounds(), false); };

    auto shown = picture();
    // Read after the first snapshot, so the drawing that snapshot may have caused is already
    // counted and only further ones would show.
    const int first = sketch.drawings();
    EXPECT_TRUE (qmtest::sameWithin (shown, direct(), { 2, 0.0 }));
    for (int i = 0; i < 4; ++i)
        block.createComponentSnapshot (block.view().getBounds(), false); // the response and the sketch over it
    EXPECT_EQ (sketch.drawings(), first) << "the response's repaints draw the kept picture";

    // Another cabinet: drawn again, as it now is.
    const int before = block.currentIndex();
    // Kept only for the failure message below, which tells whether the microphone moved between
    // the two cabinets.
    const auto setupBefore = sketch.setup.a.x;
    block.step (false, 1);
    // Expects the plain next index, so the default cabinet must not be the last of the catalogue,
    // where a step would wrap to 0.
    ASSERT_TRUE (panel.settlesOn (before + 1));
    // The next entry has to be a drawn cabinet too, otherwise there would be no new drawing to
    // count or compare.
    ASSERT_TRUE (sketch.index != -1);
    shown = picture();
    EXPECT_GT (sketch.drawings(), first) << "index " << sketch.index << ", microphone at " << setupBefore << " then " << sketch.setup.a.x;
    EXPECT_TRUE (qmtest::sameWithin (shown, direct(), { 2, 0.0 }));
}

TEST (CabinetBlockChoice, StepsWrapAndEveryPartAgrees)
{
    Panel panel;
    auto& block = *panel.block;
    const int c = panel.catalogueSize();
    // The cases below write the last catalogue index as 11, so a catalogue of another size has to
    // stop the test here.
    ASSERT_EQ (c, 12);
    // Three different lengths, so the length in the view tells which file is really shown. File i
    // is expected at index c + i.
    const double lengths[] { 120, 250, 400 };
    const juce::String names[] { "A close.wav", "B room.wav", "C hall.wav" };
    for (int i = 0; i < 3; ++i)
        writeWav (panel.folder(), names[i], lengths[i]);
    block.rescanUserIrs();
    ASSERT_EQ (block.userFiles().size(), 3u);

    const auto& catalogue = device::Cabinets::list (device::Cabinets::kindFor (2));
    // One index covers both lists: 0 to c - 1 is the catalogue, c and up the user's files. The row
    // that holds the choice shows its position and the other shows -1; for c + 2 the user row has
    // 2 selected and the catalogue row -1.
    const auto expectShown = [&] (int index, const std::string& what) {
        // A fatal check inside a lambda leaves only the lambda, so after a failure the remaining
        // cases still run.
        ASSERT_TRUE (panel.settlesOn (index)) << what << ": " << block.currentIndex();
        EXPECT_EQ (block.catalogueRow().getSelected(), index < c ? index : -1) << what;
        EXPECT_EQ (block.userRow().getSelected(), index >= c ? index - c : -1) << what;
        // Fetched only once the choice has settled; before that the processor may still hold the
        // previous response.
        const auto cur = panel.processor().currentCabinetIr();
        if (index < c)
        {
            EXPECT_EQ (block.titleText(), juce::String::fromUTF8 (catalogue[(size_t) index].name.c_str())) << what;
            EXPECT_EQ (block.sketchView().index, pallon::Panel::guitarSetup().indexOf (catalogue[(size_t) index].state.box));
        }
        else
        {
            EXPECT_EQ (cur.from, names[index - c]) << what;
            EXPECT_EQ (block.titleText(), cur.name) << what;
            EXPECT_NEAR (block.view().lengthMs(), lengths[index - c], 0.1) << what;
            EXPECT_EQ (block.sketchView().index, -1) << what;
        }
    };
    struct Case
    {
        const char* what;
        int from;
        bool userList;
        int delta;
        int to;
    };
    // Wrapping stays inside the list being stepped, and a step into the other list enters it at an
    // end: +1 at its first entry, -1 at its last. For "second file, user -2" the position is 1 - 2
    // = -1, which wraps among three files to 2, so the index is c + 2.
    const Case cases[] {
        { "last catalogue entry, +1", 11, false, 1, 0 },
        { "first catalogue entry, -1", 0, false, -1, 11 },
        { "from a user file, catalogue +1", c, false, 1, 0 },
        { "from a user file, catalogue -1", c + 2, false, -1, c - 1 },
        { "second file, user -2", c + 1, true, -2, c + 2 },
        { "catalogue entry, user +1", 3, true, 1, c },
        { "catalogue entry, user -1", 3, true, -1, c + 2 },
    };
    for (const auto& k : cases)
    {
        // The start is checked as well, so the step begins from a settled choice and a wrong start
        // is not taken for a wrong step.
        block.select (k.from);
        expectShown (k.from, std::string (k.what) + " (start)");
        block.step (k.userList, k.delta);
        expectShown (k.to, k.what);
    }
    // The arrow keys step within the part that holds the choice.
    block.select (4);
    expectShown (4, "arrow start");
    block.stepCurrent (1);
    expectShown (5, "arrow right in the catalogue");
    block.select (c + 2);
    expectShown (c + 2, "arrow start on a file");
    block.stepCurrent (1);
    expectShown (c, "arrow right past the last file");
    // The arrows beside the rows do the same as step.
    block.arrow (true, -1).mouseDown (qmtest::mouseAt (block.arrow (true, -1), { 4, 4 }));
    // The choice was the first file, so one step left wraps to the last.
    expectShown (c + 2, "user arrow left");
}

TEST (CabinetBlockNames, ComposedDescriptionsAndNoIr)
{
    Panel panel;
    auto& block = *panel.block;
    const auto& guitar = pallon::Panel::guitarSetup();
    struct Case
    {
        const char* box;
        int back;
        const char* speaker;
        // Mind the order: the second microphone's switch comes before the first's in every row of
        // the table.
        bool wall, bOn, aOn;
        const char* cone;
        const char* aModel;
        juce::String expected;
    };
    // The middle dot is two bytes in UTF-8, so the text must go through fromUTF8; the plain
    // juce::String constructor expects ASCII.
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    // Values that match the box's own add no word, and neither do an unknown speaker ("nope") or a
    // back out of range (7). With both microphones off nothing follows the dot. A box not in the
    // catalogue shows its id, and its microphone is left out although it is on.
    const Case cases[] {
        // 4x12-closed: closed and "mid" of its own, sm57 by default.
        { "4x12-closed", -1, "", false, false, true, "", "", "4x12" + dot + "SM57" },
        { "4x12-closed", 0, "mid", false, false, true, "", "", "4x12" + dot + "SM57" },
        { "4x12-closed", 2, "bright", true, true, true, "paper", "u87", "4x12 OPEN BRIGHT WALL PAPER" + dot + "U87+U87" },
        { "2x12-vertical", 1, "nope", false, true, false, "", "", "2x12 PORTED" + dot + "U87" },
        { "1x12-open", 7, "", false, false, false, "", "", "1x12" + dot },
        { "unknown-box", 0, "", false, false, true, "", "", "unknown-box" + dot },
    };
    for (const auto& c : cases)
    {
        pallon::State s;
        s.box = c.box;
        s.back = c.back;
        s.speaker = c.speaker;
        s.wall = c.wall;
        s.cone = c.cone;
        s.a.on = c.aOn;
        s.a.model = c.aModel;
        // No model is set for the second microphone, so the second U87 in "U87+U87" and the lone
        // one in the 2x12-vertical row come from the default of pallon::State.
        s.b.on = c.bOn;
        EXPECT_EQ (block.composedDescription (s), c.expected) << c.box << " " << c.back;
    }
    // The parts come from the catalogue rows: the size label is the name's start.
    pallon::State s;
    s.box = "2x12-open";
    EXPECT_TRUE (block.composedDescription (s).startsWith (pallon::Panel::sizeLabel (guitar, guitar.indexOf ("2x12-open"))));

    // A factory row of the other kind, with no user response, shows "NO IR"; a row of the
    // product's own kind shows its name.
    Panel bare (qmtest::bassProduct());
    // Something on screen from before: "NO IR" must not keep showing it.
    juce::MemoryBlock earlier;
    ASSERT_TRUE (writeWav (bare.folder(), "Earlier.wav", 120).loadFileAsData (earlier));
    bare.block->view().loadFromMemory (earlier.getData(), earlier.getSize());
    // Proves that a response is on screen first; without it the length of 0 expected below would
    // say nothing.
    ASSERT_GT (bare.block->view().lengthMs(), 0.0);
    bare.amp->set ("cab_ir", 3.0f);
    bare.block->refresh (true, false);
    ASSERT_EQ (bare.processor().currentCabinetIr().userIr, nullptr);
    // Guards the premise: row 3 must be a guitar row, so that it is of the other kind for the bass
    // product here and of the own kind for the plain guitar below.
    ASSERT_FALSE (factoryIrTable()[3].bass);
    EXPECT_EQ (bare.block->titleText(), "NO IR");
    EXPECT_EQ (bare.block->view().lengthMs(), 0.0) << "the response shown before stays on screen";
    Panel plain (qmtest::plainGuitar());
    plain.amp->set ("cab_ir", 3.0f);
    plain.block->refresh (true, false);
    ASSERT_EQ (plain.processor().currentCabinetIr().userIr, nullptr);
    EXPECT_EQ (plain.block->titleText(), juce::String (factoryIrTable()[3].displayName));
    // A factory row shown by name has no drawn cabinet over it.
    EXPECT_EQ (plain.block->sketchView().index, -1);
}

TEST (CabinetBlockNames, TheListAChoiceCameFromNamesIt)
{
    Panel panel;
    auto& block = *panel.block;
    const int& kind = device::Cabinets::kindFor (2);
    // Two saved presets with the same description under different files.
    const auto folder = device::Cabinets::userFolder (kind);
    // A copy, so changing the blend leaves the catalogue entry as it was.
    auto state = device::Cabinets::list (kind)[2].state;
    state.blend = 0.37;
    auto text = device::Cabinets::writeDescription (state);
    ASSERT_FALSE (text.empty());
    for (const char* name : { "First", "Second" })
    {
        // The name line is the only difference between the two files; the state read from them is
        // the same.
        auto withName = "name = \"" + std::string (name) + "\"\n" + text;
        folder.getChildFile (juce::String (name) + ".toml").replaceWithText (juce::String::fromUTF8 (withName.c_str()));
    }
    const auto presets = block.presetList();
    ASSERT_GE (presets.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& preset = presets[i];
        // Both presets carry an equal state, so only the file in the choice can tell them apart.
        // The second choice must change the title although the cabinet itself stays the same.
        block.choosePreset ({ 3, -1, juce::String (preset.file) }, preset.state);
        ASSERT_TRUE (qmtest::runMessageLoopUntil (
            [&] {
                block.refresh (false, false);
                return block.titleText() == juce::String (preset.name);
            },
            60000))
            << preset.name << " shows " << block.titleText();
    }
}

TEST (CabinetBlockMenu, CatalogueBuilderAndFilesThroughTheHook)
{
    Panel panel;
    auto& block = *panel.block;
    writeWav (panel.folder().getChildFile ("Sub"), "Deep.wav", 80);
    writeWav (panel.folder(), "Top.wav", 90);
    panel.folder().getChildFile ("Empty").createDirectory();
    // The folder is not empty on disk but holds no response, which is the case that must not
    // produce a submenu.
    panel.folder().getChildFile ("Empty").getChildFile ("notes.txt").replaceWithText ("x");
    block.select (3);
    ASSERT_TRUE (panel.settlesOn (3));

    std::vector<juce::File> files;
    device::Cabinets::List presets;
    // Fills the list of files along with the menu: a file's id is 1000 plus its position in that
    // list, and a catalogue entry's id is 500 plus its index.
    const auto menu = CabinetBlock::irMenu (panel.processor(), files, &presets);
    const auto entries = qmtest::entriesOf (menu);
    const int c = panel.catalogueSize();
    for (int i = 0; i < c; ++i)
    {
        EXPECT_EQ (entries[(size_t) i].id, 500 + i);
        EXPECT_EQ (entries[(size_t) i].ticked, i == 3) << i;
        EXPECT_EQ (entries[(size_t) i].colour, juce::Colour (0xffff8a3d));
    }
    // BUILDER: one submenu per style in capitals, no "Typical", none empty.
    bool builderFound = false;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "BUILDER")
        {
            builderFound = true;
            for (juce::PopupMenu::MenuItemIterator group (*it.getItem().subMenu); group.next();)
            {
                const auto& g = group.getItem();
                // Plain items among the groups have no submenu and are passed over; only the style
                // groups are checked.
                if (g.subMenu == nullptr)
                    continue;
                EXPECT_EQ (g.text, g.text.toUpperCase());
                EXPECT_NE (g.text, "TYPICAL");
                EXPECT_GT (g.subMenu->getNumItems(), 0) << g.text;
            }
        }
    EXPECT_TRUE (builderFound);
    // The files: Sub's submenu (only folders holding files), then Top; ids 1000 on.
    ASSERT_EQ (files.size(), 2u);
    // Files in subfolders come before those at the top, so Deep.wav has id 1000 and Top.wav 1001.
    EXPECT_EQ (files[0].getFileName(), "Deep.wav");
    EXPECT_EQ (files[1].getFileName(), "Top.wav");
    bool sub = false, empty = false;
    for (const auto& e : entries)
    {
        sub = sub || e.text == "Sub";
        empty = empty || e.text == "Empty";
    }
    EXPECT_TRUE (sub);
    EXPECT_FALSE (empty);

    // The answers: a file, then a catalogue entry, through the hooked menu.
    {
        // 1001 answers with the second file, Top.wav, which is index c + 1 in the block. The hook
        // has to outlive settleMenus, where the answer is delivered.
        qmtest::MenuHook hook (1001);
        block.showIrMenu();
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u);
        EXPECT_EQ (hook.menus[0][0].text, "ON"); // the block's power item first
    }
    ASSERT_TRUE (panel.settlesOn (c + 1)) << block.currentIndex();
    std::vector<juce::File> again;
    const auto ticked = qmtest::entriesOf (CabinetBlock::irMenu (panel.processor(), again, nullptr));
    for (const auto& e : ticked)
        if (e.text == "Top")
        {
            EXPECT_TRUE (e.ticked);
        }
    {
        qmtest::MenuHook hook (500 + 7);
        block.showIrMenu();
        qmtest::settleMenus();
    }
    EXPECT_TRUE (panel.settlesOn (7));
    // An answer after the block is gone does nothing.
    {
        qmtest::MenuHook hook (500 + 2);
        block.showIrMenu();
        // The menu is already open when the block is deleted, so the answer arrives with nothing
        // left to receive it. From here on the reference to the block dangles, which is why this
        // step comes last.
        panel.block.reset();
        qmtest::settleMenus();
    }
}

TEST (CabinetBlockDrops, AWavIsAddedAndSelectedATextFileChangesNothing)
{
    Panel panel;
    auto& block = *panel.block;
    qmtest::TempDir outside;
    const auto wav = writeWav (juce::File (outside.path().string()), "Dropped.wav", 150);
    const auto txt = juce::File (outside.path().string()).getChildFile ("notes.txt");
    txt.replaceWithText ("no response");

    EXPECT_FALSE (block.isInterestedInFileDrag ({ txt.getFullPathName() }));
    // One response among the dragged files is enough to accept the drag.
    EXPECT_TRUE (block.isInterestedInFileDrag ({ txt.getFullPathName(), wav.getFullPathName() }));
    const auto before = block.currentIndex();
    // Called directly although the drag would have been refused, so filesDropped has to sort out
    // unsuitable files itself.
    block.filesDropped ({ txt.getFullPathName() }, 5, 5);
    EXPECT_FALSE (block.userRow().isVisible());
    EXPECT_EQ (block.currentIndex(), before);

    // The outline only while a drag hovers.
    const auto outlineAt = [&] {
        auto image = qmtest::snapshot (block, "drop");
        // One pixel in from the left edge at half height, where the outline runs when it is drawn.
        return image.getPixelAt (1, block.getHeight() / 2);
    };
    block.fileDragEnter ({ wav.getFullPathName() }, 5, 5);
    EXPECT_TRUE (block.isDragHovering());
    EXPECT_TRUE (qmtest::near (outlineAt(), juce::Colour (0xffff8a3d), 60));
    block.fileDragExit ({ wav.getFullPathName() });
    EXPECT_FALSE (block.isDragHovering());
    EXPECT_FALSE (qmtest::near (outlineAt(), juce::Colour (0xffff8a3d), 60));

    block.filesDropped ({ wav.getFullPathName() }, 5, 5);
    // No rescan is called here: the drop itself must copy the file into the user folder, update
    // the row and select the new file.
    EXPECT_TRUE (block.userRow().isVisible());
    ASSERT_EQ (block.userFiles().size(), 1u);
    EXPECT_TRUE (panel.settlesOn (panel.catalogueSize()));
    EXPECT_NEAR (block.view().lengthMs(), 150, 0.1);
    EXPECT_TRUE (panel.folder().getChildFile ("Dropped.wav").existsAsFile());
}

TEST (CabinetBlockDrops, DraggingAcrossTheSlotsPreviewsEachSlotOnce)
{
    Panel panel;
    auto& block = *panel.block;
    // Lets the earlier cabinet work finish, so that the selection made in the constructor doesn't
    // disturb the count.
    ASSERT_TRUE (panel.settlesOn (block.currentIndex()));
    // Hold the cabinet pool so that every request stays queued and can be counted.
    auto& pool = panel.processor().cabinetPool();
    // The waiting job refers to these locals, so the test must not return before release is set.
    // For that reason the checks in between are EXPECT and not ASSERT.
    std::atomic<bool> started { false }, release { false };
    pool.addJob (
        [&] {
            started = true;
            while (! release)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        });
    while (! started)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    // Taken once the holding job runs, so that job is part of the base count; getNumJobs counts
    // running jobs as well as queued ones.
    const int before = pool.getNumJobs();
    auto& slots = block.catalogueRow();
    const auto at = [&] (int slot) { return qmtest::mouseAt (slots, { slots.tickX (slot), 5.0f }); };
    slots.mouseDown (at (0));
    // Five moves but only three new slots, as 1 and 3 each come twice. With slot 0 from the press
    // that makes four requests.
    for (int slot : { 1, 1, 2, 3, 3 })
        slots.mouseDrag (at (slot));
    EXPECT_EQ (pool.getNumJobs() - before, 4); // slots 0, 1, 2 and 3, each once
    slots.mouseUp (at (3));
    EXPECT_EQ (pool.getNumJobs() - before, 5); // and the release's own request
    release = true;
    EXPECT_TRUE (panel.settlesOn (3));
    EXPECT_EQ (block.remembered().list, 1);
    // The slot where the mouse was released is the one remembered, not the slot where the drag
    // began.
    EXPECT_EQ (block.remembered().index, 3);
}

TEST (CabinetBlockTimer, TheUserFolderIsScannedEvery90TicksOnlyWhileShowing)
{
    qmtest::ScopedDisplay display;
    QM_SKIP_WITHOUT_DISPLAY (display);
    Panel panel;
    auto& block = *panel.block;
    const int hidden = block.userScans();
    // 200 ticks would hold two scans if a hidden block counted them.
    for (int i = 0; i < 200; ++i)
        block.timerCallback();
    EXPECT_EQ (block.userScans(), hidden);
    ASSERT_TRUE (panel.showOnScreen());
    // Read after the block is on screen, because the message loop runs meanwhile and a scan made
    // then must not count.
    const int shown = block.userScans();
    for (int i = 0; i < 180; ++i)
        block.timerCallback();
    // Any 180 ticks in a row hold exactly two multiples of 90, wherever the counter stood at the
    // start. The message loop doesn't run during the calls, so no tick of a real timer is added.
    EXPECT_EQ (block.userScans() - shown, 2);
    block.removeFromDesktop();
}

TEST (CabinetBlockSpectra, MoveWhileOnAndShowingAndHideWithTheSetting)
{
    qmtest::ScopedDisplay display;
    QM_SKIP_WITHOUT_DISPLAY (display);
    Panel panel;
    auto& block = *panel.block;
    ASSERT_TRUE (panel.showOnScreen());
    ASSERT_TRUE (block.view().isShowing());
    const auto di = qmtest::readWavFixture ("audio/di_guitar_lead.wav", 48000 * 2);
    // Also keeps the modulo by the sample count below from dividing by zero.
    ASSERT_FALSE (di.empty());
    const auto peakOf = [&] (int i) {
        const auto& held = block.analyser (i).heldDb;
        // Only the first binCount values of the array are in use, so the search stops there.
        return *std::max_element (held.begin(), held.begin() + block.analyser (i).binCount);
    };
    const auto play = [&] (int ticks) {
        for (int t = 0; t < ticks; ++t)
        {
            panel.amp->play (6, [&] (int n) { return di[(size_t) n % di.size()]; });
            block.timerCallback();
        }
    };
    play (30);
    EXPECT_GT (peakOf (0), -120.0f);
    EXPECT_GT (peakOf (1), -120.0f);

    // Switched off, the spectra stand still.
    panel.amp->set ("cab_on", 0.0f);
    ASSERT_FALSE (block.isOn());
    // A copy, not a reference; otherwise the comparison below would be of the array with itself.
    const auto held = block.analyser (1).heldDb;
    // Sound and ticks go on as before, so if the spectrum stands still it is because the block is
    // off.
    play (10);
    EXPECT_EQ (block.analyser (1).heldDb, held);
    panel.amp->set ("cab_on", 1.0f);
    play (10);

    const auto picture = [&] { return block.view().createComponentSnapshot (block.view().getLocalBounds(), true, 1.0f); };
    auto* show = prefs::showSpectra (panel.processor().product());
    ASSERT_NE (show, nullptr);
    const auto withSpectra = picture();
    qmtest::saveShot (withSpectra, "spectra");
    // No tick runs between the two pictures, so the setting is the only thing that differs.
    show->store (false);
    const auto without = picture();
    show->store (true);
    EXPECT_FALSE (qmtest::sameWithin (withSpectra, without, { 8, 0.01 }));
    // Without the spectra the picture is the response alone: the same as before any sound.
    Panel quiet;
    // The two views must have the same size for their pictures to be compared.
    quiet.block->setBounds (block.getBounds());
    // The setting belongs to the product and not to a panel, so it hides the spectra in the second
    // panel too, and it has to be put back to true afterwards.
    show->store (false);
    const auto silent = quiet.block->view().createComponentSnapshot (quiet.block->view().getLocalBounds(), true, 1.0f);
    show->store (true);
    EXPECT_TRUE (qmtest::sameWithin (without, silent, { 0, 0.0 }));
    block.removeFromDesktop();
}

TEST (CabinetBlockKinds, AGuitarAndABassBlockAliveTogetherKeepTheirOwnCatalogues)
{
    Panel guitar;
    Panel bass (qmtest::bassProduct());
    // Both blocks are asked in turn, twice, so a catalogue kept in common and replaced by the last
    // block that asked would show up.
    for (int round = 0; round < 2; ++round)
    {
        pallon::State g;
        g.box = "4x12-closed";
        pallon::State b;
        b.box = "8x10-classic";
        EXPECT_TRUE (guitar.block->composedDescription (g).startsWith ("4x12")) << round;
        EXPECT_TRUE (bass.block->composedDescription (b).startsWith ("8x10")) << round;
        // Each other's boxes are not on their lists.
        EXPECT_TRUE (guitar.block->composedDescription (b).startsWith ("8x10-classic")) << round;
        // A box of the other kind falls back to its full id, "4x12-closed", where its own block
        // shortens it to "4x12".
        EXPECT_TRUE (bass.block->composedDescription (g).startsWith ("4x12-closed")) << round;
    }
    const auto guitarSketch = guitar.block->sketchView().index;
    EXPECT_GE (guitarSketch, 0);
    // The sketch's index must point into the guitar setup, at the box the guitar's processor
    // holds, even with a bass block alive.
    EXPECT_EQ (guitarSketch, pallon::Panel::guitarSetup().indexOf (
                                 guitar.processor().cabStateFor (guitar.processor().currentCabinetIr()).state.box));
    const auto shot = qmtest::snapshot (*guitar.block, "cabinet-block");
    expectMatchesGolden (shot, "editor/blocks", "cabinet-block");
}
} // namespace
