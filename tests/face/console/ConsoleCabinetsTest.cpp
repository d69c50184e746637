// The console's cabinets on real amps with the sample console's art: drawn cabinets on every
// shipped lineup (a processor that records the drawings asked for), impulse-response files on
// the Vintry lineup made to play files, with the dialogs answered through the test seam, and
// the tone knobs' bindings as the channel changes.

#include "CabinetConsole.h"
#include "appkit/Folders.h"
#include "appkit/SettingsStore.h"
#include "appkit/Trash.h"
#include "capture/device/DeviceLibrary.h"
#include "face/console/CabPanel.h"
#include "processor/CabinetPlay.h"
#include "processor/PluginState.h"
#include "processor/channels/Channels.h"
#include "processor/channels/Engine.h"
#include "processor/channels/UserIrList.h"
#include "products/Products.h"
#include "support/CabinetRigs.h"
#include "support/JuceFixtures.h"
#include "support/ui/DialogHook.h"
#include "support/ui/MenuHook.h"
#include "support/ui/SampleConsole.h"
#include "support/ui/UiKit.h"
#include "synth/Cabinets.h"
#include "synth/WavWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using namespace qmtest;
using ::testing::ElementsAre;

// An unreadable file fails the expectation here, so two unreadable files cannot pass a later
// comparison merely because both blocks came back empty.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
    return bytes;
}

/** Runs the menu item with that text as the framework runs a chosen item: its own action. */
bool choose (const juce::PopupMenu& menu, const juce::String& text)
{
    // The iterator stays on this menu's own level and does not enter submenus. An item counts only
    // when it has both the text and an action, and the first such item is taken.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text && it.getItem().action)
        {
            // The action runs synchronously, before this function returns, so a caller can check
            // its effects on the next line without draining the message loop.
            it.getItem().action();
            return true;
        }
    // False lets the ASSERT_TRUE around a call tell an entry that is missing from an entry that
    // ran and did nothing.
    return false;
}

// ---------------------------------------------------------------------------------------------
// Drawn cabinets

TEST (ConsoleDrawnCabinets, TheSliderAndTheMenuChooseTheDrawingAndSwitchTheCabinetOn)
{
    // Each product gets a fresh console. A failed ASSERT leaves the whole test, not just this
    // pass, so the products after it are then not tried.
    for (const auto* product : { &products::corvane(), &products::tamsel(), &products::ostrel(), &products::kelbry(),
                                 &products::vintry() })
    {
        SCOPED_TRACE (product->name);
        CabConsole c (*product);
        auto& memory = c.memory();
        ASSERT_TRUE (memory.channelLineup().cabinetSlots);
        // The modulo steps and the menu positions below are all built on twelve slots, so a
        // different count has to stop the test here.
        ASSERT_EQ (memory.channelLineup().cabinets.size(), 12u);
        EXPECT_EQ (c.slider().getStepCount(), 12);
        EXPECT_TRUE (c.slider().isEnabled());
        EXPECT_FLOAT_EQ (c.slider().getAlpha(), 1.0f);
        EXPECT_EQ (c.console->cabinetLegend().labelText(), "CAB");
        EXPECT_EQ (c.legendText(), memory.cabinetName (memory.drawnCabinet()));

        // Off: the legend says so; a slider move draws that slot and switches the cabinet on.
        c.setCabOn (false);
        EXPECT_EQ (c.legendText(), "OFF");
        // requests() waits for the queued drawings first, so the ones asked for while the console
        // opened are already in this count and the next step has to add exactly one.
        const auto asked = c.requests().size();
        // Five slots on, wrapping at the end: a drawn cabinet 9 gives (9 + 5) % 12 = 2. The result
        // is never the current slot, so the slider really moves.
        const int slot = (memory.drawnCabinet() + 5) % 12;
        // With true the step is passed on to the console as a user's move would be; with false, as
        // in the legend test below, only the position changes and nothing is loaded.
        c.slider().setStep (slot, true);
        const auto after = c.requests();
        // One drawing for the two effects of a move: choosing the slot and switching the cabinet
        // on must not ask twice. The ASSERT also keeps back() off an empty vector.
        ASSERT_EQ (after.size(), asked + 1);
        EXPECT_EQ (after.back().description, memory.cabinetDescription (slot));
        EXPECT_TRUE (c.cabOn());
        EXPECT_EQ (memory.drawnCabinet(), slot);
        // The expected name is taken from the device library instead of memory.cabinetName, so the
        // legend is checked against a second source.
        EXPECT_EQ (c.legendText(),
                   juce::String::fromUTF8 (device::Cabinets::list (2)[(size_t) slot].name.c_str()));

        // The menu, opened by a right press on the legend.
        MenuHook hook;
        // The legend's bounds are relative to its parent, the stage, so the press is built with
        // the stage as the receiving component. Console coordinates would miss the legend once the
        // stage is scaled.
        const auto legendCentre = c.console->cabinetLegend().getBounds().getCentre().toFloat();
        c.console->mouseDown (mouseAt (c.console->stage(), legendCentre, rightButton));
        ASSERT_EQ (hook.menus.size(), 1u);
        const auto& entries = hook.menus[0];
        // Fifteen is the header, twelve cabinets, a separator and the off entry. Cabinet i
        // therefore stands at i + 1, and the last two entries at 13 and 14.
        ASSERT_EQ (entries.size(), 15u);
        EXPECT_TRUE (entries[0].header);
        EXPECT_EQ (entries[0].text, "CABINET");
        for (int i = 0; i < 12; ++i)
        {
            EXPECT_EQ (entries[(size_t) i + 1].text, memory.cabinetName (i)) << i;
            EXPECT_EQ (entries[(size_t) i + 1].ticked, i == slot) << i;
        }
        EXPECT_TRUE (entries[13].separator);
        EXPECT_EQ (entries[14].text, "CABINET OFF");
        EXPECT_FALSE (entries[14].ticked);

        // A menu choice while off draws it and switches on; "CABINET OFF" toggles both ways.
        const int other = (slot + 3) % 12;
        // The cabinet goes off first so that the choice has two things to prove: that it draws the
        // other slot and that it switches the cabinet on again.
        c.setCabOn (false);
        ASSERT_TRUE (choose (hook.shown[0], memory.cabinetName (other)));
        EXPECT_EQ (c.requests().back().description, memory.cabinetDescription (other));
        EXPECT_TRUE (c.cabOn());
        EXPECT_EQ (c.slider().step(), other);
        // This is still the menu opened before the cabinet was switched off and on. Its action
        // works on the state at the moment it runs, so here it turns the cabinet off.
        ASSERT_TRUE (choose (hook.shown[0], "CABINET OFF"));
        EXPECT_FALSE (c.cabOn());
        EXPECT_EQ (c.legendText(), "OFF");
        // The ticks recorded by the hook belong to the moment a menu opened, so the off state
        // needs a second menu, found at index 1.
        c.console->menus().showDrawnCabs();
        ASSERT_EQ (hook.menus.size(), 2u);
        // No slot is ticked while the cabinet is off, yet the chosen slot is remembered: switching
        // on below brings back its name without a new choice.
        for (int i = 0; i < 12; ++i)
            EXPECT_FALSE (hook.menus[1][(size_t) i + 1].ticked) << i;
        EXPECT_TRUE (hook.menus[1][14].ticked);
        ASSERT_TRUE (choose (hook.shown[1], "CABINET OFF"));
        EXPECT_TRUE (c.cabOn());
        EXPECT_EQ (c.legendText(), memory.cabinetName (other));

        // A drawing lineup takes no dropped files.
        const auto files = memory.userIrPaths().size();
        // The files go straight to the adding call, past the drag check that would normally turn
        // them away, so the refusal has to come from the adding itself.
        c.console->addCabinets ({ juce::File (QM_FIXTURES_DIR).getChildFile ("ir/cab_celestion_48k.wav").getFullPathName() });
        EXPECT_EQ (memory.userIrPaths().size(), files);
    }
}

// ---------------------------------------------------------------------------------------------
// Impulse-response files

TEST (ConsoleFileCabinets, FewerThanTwoEntriesLeaveTheSliderDisabledAndFaint)
{
    // The rig's constructor returns only when an entry is current, or records a failure, so the
    // list can be read at once.
    FileConsole c;
    // The factory entries take positions 0 to 30, and the first file of the user's lands at 31.
    // Other tests here lean on this: 31 is out of range until a file is added, and one added file
    // makes 32.
    ASSERT_EQ (c.factory(), 31);
    EXPECT_EQ (c.slider().getStepCount(), 31);
    EXPECT_TRUE (c.slider().isEnabled());
    EXPECT_FLOAT_EQ (c.slider().getAlpha(), 1.0f);

    // Without the factory responses, and then with one file of the user's.
    ASSERT_TRUE (mirelka::appkit::factoryFolder().getChildFile ("IRs").deleteRecursively());
    // The empty list has to come first, because the file written in the second pass stays on disk
    // and is the only entry the checks after the loop work with.
    for (int files : { 0, 1 })
    {
        SCOPED_TRACE (files);
        if (files == 1)
            c.addUserIr ("only.wav");
        // Files written or deleted behind the console's back show up only after this call: it
        // reads the folder again and then has the console take the new list to its slider.
        c.reread();
        EXPECT_EQ (c.list().size(), files);
        // The step count does not fall below two: lists of 0, 1 and 2 entries all give 2. Only the
        // enabled state, the alpha and the callback tell a list with a choice from one without.
        EXPECT_EQ (c.slider().getStepCount(), 2);
        EXPECT_FALSE (c.slider().isEnabled());
        // A component keeps its alpha in eight bits, so 0.35 becomes 89 / 255, about 0.349. An
        // exact comparison would fail, hence the tolerance.
        EXPECT_NEAR (c.slider().getAlpha(), 0.35f, 0.005f);
        // With no callback in place, a step cannot ask for position 1 of a list that has no such
        // entry.
        EXPECT_EQ (c.slider().onStep, nullptr);
    }
    // The only entry chosen: its name; the cabinet off: "OFF"; the list emptied: nothing.
    c.console->selectUserCabinet (0);
    c.console->syncToChannel();
    EXPECT_EQ (c.legendText(), "only");
    c.setCabOn (false);
    EXPECT_EQ (c.legendText(), "OFF");
    c.setCabOn (true);
    ASSERT_TRUE (c.userFolder().getChildFile ("only.wav").deleteFile());
    c.reread();
    // The cabinet is switched on here, so an empty legend means there is nothing to name, which is
    // kept apart from "OFF".
    EXPECT_EQ (c.legendText(), "");

    c.addUserIr ("one.wav");
    c.addUserIr ("two.wav");
    c.reread();
    EXPECT_EQ (c.slider().getStepCount(), 2);
    EXPECT_TRUE (c.slider().isEnabled());
    EXPECT_FLOAT_EQ (c.slider().getAlpha(), 1.0f);
}

TEST (ConsoleFileCabinets, TheLegendFollowsTheSliderAndAChoiceLoadsItAndSwitchesOn)
{
    FileConsole c;
    // Known factory names, as the factory data names its files.
    ASSERT_EQ (juce::File (c.list()[0]).getFileName(), "02-dark-matter.wav");
    // Switched off beforehand so that cabOn() below shows the effect of the step and not a state
    // left from opening.
    c.setCabOn (false);
    c.slider().setStep (0, true);
    EXPECT_TRUE (c.cabOn());
    EXPECT_EQ (c.current(), 0);
    // The legend drops the leading number and the extension and turns hyphens into spaces:
    // "02-dark-matter.wav" reads "dark matter". The session state, checked next, keeps the number
    // and the hyphens and loses only the extension.
    EXPECT_EQ (c.legendText(), "dark matter");
    EXPECT_EQ (c.processor().parameters().state[pluginstate::cabIrNameKey].toString(), "02-dark-matter");

    // The legend reads the slider's position, before the processor has anything to say.
    c.slider().setStep (30, false);
    c.console->showCabinetLegend();
    EXPECT_EQ (c.legendText(), channels::displayName (c.list()[30]));
    EXPECT_EQ (c.current(), 0);

    // The order matters for the check that follows: 19 is picked last and is the entry that must
    // survive the pick beyond the list.
    for (int k : { 7, 19 })
    {
        c.setCabOn (false);
        c.console->selectUserCabinet (k);
        EXPECT_EQ (c.current(), k);
        EXPECT_TRUE (c.cabOn());
    }
    // Out of the list: nothing loads, but the cabinet is still switched on.
    c.setCabOn (false);
    // 31 is one past the last position of a list of 31, the nearest index that is out of range.
    c.console->selectUserCabinet (31);
    EXPECT_EQ (c.current(), 19);
    EXPECT_TRUE (c.cabOn());
}

TEST (ConsoleFileCabinets, AddingImportsTheSmallFileMakesItCurrentAndNamesTheBigOne)
{
    FileConsole c;
    DialogHook dialogs;
    TempDir source;
    const juce::File from (juce::String (source.path().string()));
    const auto big = from.getChildFile ("big.wav");
    {
        // The inner block closes the stream, so the whole size is on disk before the console looks
        // at the file.
        juce::FileOutputStream out (big);
        ASSERT_TRUE (out.openedOk());
        // Seeking to 8,999,999 and writing one byte gives a file of 9,000,000 bytes without
        // producing its content. That is over 8 MB whether a megabyte is counted as 1,000,000 or
        // 1,048,576 bytes.
        ASSERT_TRUE (out.setPosition (9 * 1000 * 1000 - 1));
        out.writeByte (0);
    }
    // A real response of about 1 MB: 1.35 s of stereo floats at 96 kHz, written by the
    // framework's own WAV writer.
    const auto small = from.getChildFile ("small one.wav");
    {
        // 130,000 frames of two channels at 4 bytes make 1,040,000 bytes plus a short header,
        // which falls between the two size bounds asserted below.
        juce::AudioBuffer<float> ir (2, 130000);
        // A new AudioBuffer holds whatever was in its memory, so it is cleared before the single
        // impulse of each channel is set.
        ir.clear();
        ir.setSample (0, 0, 0.7f);
        ir.setSample (1, 0, 0.6f);
        juce::WavAudioFormat format;
        std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (small);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 96000.0, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        // The writer owns the stream once it has been created. Releasing before the null check
        // would leak the stream on failure, and not releasing at all would delete it twice.
        stream.release();
        // The writer completes the header and closes the file when the block ends, so the size is
        // read only after that.
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples()));
    }
    ASSERT_GT (small.getSize(), 1000000);
    ASSERT_LT (small.getSize(), 1100000);
    c.setCabOn (false);
    // The answers are laid out before the question is asked. The oversized file comes first, so
    // its refusal must not stop the one after it.
    dialogs.chosenFiles = { big, small };
    c.console->chooseCabsToAdd();
    // The chooser's answer is handled in a later message, not inside this call, so the loop has to
    // be drained before results are read.
    drain();

    ASSERT_EQ (dialogs.asks.size(), 1u);
    EXPECT_EQ (dialogs.asks[0].title, "Add cabinets");
    EXPECT_EQ (dialogs.asks[0].patterns, "*.wav;*.aif;*.aiff;*.zip");
    EXPECT_FALSE (dialogs.asks[0].saving);
    EXPECT_TRUE (dialogs.asks[0].folders);
    EXPECT_EQ (dialogs.asks[0].start, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));

    // The 31 factory entries stay in front and the import is appended, so the new file is at
    // position 31. The refused one is not in the list at all.
    EXPECT_EQ (c.list().size(), 32);
    EXPECT_EQ (c.indexOf ("small one.wav"), 31);
    EXPECT_EQ (c.indexOf ("big.wav"), -1);
    EXPECT_EQ (c.current(), 31);
    EXPECT_TRUE (c.cabOn());
    EXPECT_EQ (c.slider().getStepCount(), 32);
    EXPECT_EQ (c.slider().step(), 31);
    EXPECT_EQ (c.legendText(), "small one");

    ASSERT_EQ (dialogs.alerts.size(), 1u);
    EXPECT_EQ (dialogs.alerts[0].title, "Not added");
    EXPECT_EQ (dialogs.alerts[0].message,
               "big.wav\n\nA cabinet is kept inside the session it plays in, and an IR over 8 MB does not fit.");
    EXPECT_TRUE (dialogs.alerts[0].warning);
    EXPECT_EQ (dialogs.alerts[0].buttons, juce::StringArray ("OK"));
    // Adding leaves the saving folder as it was.
    EXPECT_EQ (mirelka::appkit::SettingsStore::storeFor (c.processor().product()).get ("cab_folder", "").toString(), "");
}

TEST (ConsoleFileCabinets, ADroppedTreeIsBoundedAndWhatWasLeftOutIsNamed)
{
    FileConsole c;
    DialogHook dialogs;
    TempDir source;
    const juce::File from (juce::String (source.path().string()));
    const auto tree = from.getChildFile ("Home");
    const auto wav = pallon::writeWav ({ 0.5f, 0.1f });
    for (int i = 0; i < 300; ++i)
    {
        // Integer division spreads the files over "set 0", "set 1" and "set 2", a hundred each.
        // The tree is shallow, so only the limit on files is met, and 300 exceeds it by 44.
        const auto file = tree.getChildFile ("set " + juce::String (i / 100)).getChildFile ("ir " + juce::String (i) + ".wav");
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithData (wav.data(), wav.size()));
    }
    // A folder is accepted by the drag check too, whereas a console on a drawing lineup refuses
    // both files and folders.
    ASSERT_TRUE (c.console->isInterestedInFileDrag ({ tree.getFullPathName() }));
    // A single path is dropped, so the limit has to count the files found inside it and not the
    // paths handed over.
    c.console->filesDropped ({ tree.getFullPathName() }, 10, 10);
    drain();

    // The folder on disk and the list are counted separately, so a file copied but not listed, or
    // listed but not copied, would show.
    EXPECT_EQ (c.userFolder().findChildFiles (juce::File::findFiles, true, "*.wav").size(), 256);
    EXPECT_EQ (c.list().size() - c.factory(), 256);
    // After a drop of many files the first one added becomes current: its position equals the
    // number of factory entries.
    EXPECT_EQ (c.current(), c.factory());
    // One alert covers the whole drop and names the dropped folder, not each of the 44 files left
    // out.
    ASSERT_EQ (dialogs.alerts.size(), 1u);
    EXPECT_EQ (dialogs.alerts[0].title, "Not added");
    EXPECT_EQ (dialogs.alerts[0].message,
               "Home\n\nOne drop adds at most 256 files, from folders at most 8 levels deep; the rest was left out.");
}

TEST (ConsoleFileCabinets, RenameAndRemoveLeaveFactoryEntriesAloneAndSayWhyTheyFail)
{
    FileConsole c;
    DialogHook dialogs;
    c.addUserIr ("alpha.wav");
    c.addUserIr ("beta.wav");
    c.addUserIr ("gamma.wav");
    c.reread();
    ASSERT_EQ (c.list().size(), 34);

    // Factory entries keep their names and their files.
    c.console->selectUserCabinet (4);
    // An answer is ready although none should be wanted: if the console did ask about factory
    // entry 4, the rename would go ahead and the prompt would be recorded.
    dialogs.typed = "Mine";
    c.console->renameCab();
    c.console->removeCab();
    drain();
    // Both calls leave a factory entry without a word: no prompt, no question, no error.
    EXPECT_TRUE (dialogs.prompts.empty());
    EXPECT_TRUE (dialogs.alerts.empty());

    // A name taken.
    c.console->selectUserCabinet (c.indexOf ("alpha.wav"));
    dialogs.typed = "beta";
    c.console->renameCab();
    drain();
    ASSERT_EQ (dialogs.prompts.size(), 1u);
    // The prompt starts from the name without its extension, and the answer is typed without one
    // as well: "beta" collides with beta.wav.
    EXPECT_EQ (dialogs.prompts[0], std::make_pair (juce::String ("Rename the cabinet"), juce::String ("alpha")));
    ASSERT_EQ (dialogs.alerts.size(), 1u);
    EXPECT_EQ (dialogs.alerts[0].title, "Not renamed");
    EXPECT_EQ (dialogs.alerts[0].message,
               "beta\n\nThere is a cabinet of that name already, or the file would not move.");
    EXPECT_TRUE (dialogs.alerts[0].warning);
    EXPECT_TRUE (c.userFolder().getChildFile ("alpha.wav").existsAsFile());

    // A free name: the file moves, the list and the legend follow.
    dialogs.typed = "  Delta  ";
    // The failed attempt left alpha.wav selected, so this renames the same entry. Surrounding
    // spaces are trimmed and the extension is kept, which turns "  Delta  " into Delta.wav.
    c.console->renameCab();
    drain();
    // Still the one alert from the name that was taken; the successful rename adds none.
    EXPECT_EQ (dialogs.alerts.size(), 1u);
    EXPECT_FALSE (c.userFolder().getChildFile ("alpha.wav").exists());
    EXPECT_TRUE (c.userFolder().getChildFile ("Delta.wav").existsAsFile());
    EXPECT_EQ (c.current(), c.indexOf ("Delta.wav"));
    EXPECT_EQ (c.legendText(), "Delta");
}

TEST (ConsoleFileCabinets, RemoveAsksMovesTheFileToTheTrashAndTakesTheNextEntry)
{
    FileConsole c;
    DialogHook dialogs;
    c.addUserIr ("1-alpha.wav");
    c.addUserIr ("2-beta.wav");
    c.addUserIr ("3-gamma.wav");
    c.reread();
    // The trash has the freedesktop.org layout: the file itself goes under "files", and a record
    // of the same name with ".trashinfo" added goes under "info".
    const auto trash = mirelka::appkit::trash::homeTrashFolder();

    // The rows run in order on one console, each starting from the list the row before left, so
    // they cannot be reordered freely. The answer is the index of the button pressed: 0 is Remove,
    // 1 is Cancel.
    struct Case
    {
        const char* file;
        int answer;
        bool removed;
        const char* next;
    } cases[] = {
        { "2-beta.wav", 1, false, "2-beta.wav" },  // Cancel
        { "2-beta.wav", 0, true, "3-gamma.wav" },  // the one after takes its place
        { "3-gamma.wav", 0, true, "1-alpha.wav" }, // the last: the new last
    };
    for (const auto& t : cases)
    {
        SCOPED_TRACE (t.file);
        // Cleared for each row so that the single question asserted below is this row's own.
        dialogs.alerts.clear();
        dialogs.alertAnswer = t.answer;
        c.console->selectUserCabinet (c.indexOf (t.file));
        const int before = c.list().size();
        c.console->removeCab();
        drain();
        ASSERT_EQ (dialogs.alerts.size(), 1u);
        const auto& box = dialogs.alerts[0];
        EXPECT_EQ (box.title, "Remove the cabinet?");
        EXPECT_EQ (box.message, channels::displayName (t.file) + "\n\nIts file goes to the Trash.");
        EXPECT_EQ (box.buttons, juce::StringArray ({ "Remove", "Cancel" }));
        EXPECT_TRUE (box.question);
        EXPECT_EQ (c.userFolder().getChildFile (t.file).exists(), ! t.removed);
        EXPECT_EQ (c.list().size(), before - (t.removed ? 1 : 0));
        // The user's files begin at 31, 32 and 33. Removing 32 puts 3-gamma at 32 and keeps the
        // position; removing that one, the last, falls back to 1-alpha at 31. A cancelled removal
        // leaves the selection where it was.
        EXPECT_EQ (c.current(), c.indexOf (t.next));
        if (t.removed)
        {
            EXPECT_TRUE (trash.getChildFile ("files").getChildFile (t.file).existsAsFile());
            // Its restore record names where it stood.
            const auto record = trash.getChildFile ("info").getChildFile (juce::String (t.file) + ".trashinfo");
            // The whole record cannot be compared because it also holds the time of deletion. Only
            // the Path line is cut out of a record built here with a dummy time, and it is then
            // looked for in the real one.
            const auto pathLine = mirelka::appkit::trash::trashInfoText (c.userFolder().getChildFile (t.file), juce::Time())
                                      .fromFirstOccurrenceOf ("Path=", true, false)
                                      .upToFirstOccurrenceOf ("\n", false, false);
            // Guards the next check: an empty pathLine would be found in whatever text the record
            // holds.
            EXPECT_TRUE (pathLine.endsWith (juce::String (t.file)));
            EXPECT_TRUE (record.loadFileAsString().contains (pathLine)) << record.loadFileAsString();
        }
    }
    EXPECT_EQ (c.slider().getStepCount(), 32);
}

TEST (ConsoleFileCabinets, SaveSuggestsTheProductsNameStoresTheFolderAndSaysWhenItFails)
{
    FileConsole c;
    DialogHook dialogs;
    TempDir target;
    const juce::File out (juce::String (target.path().string()));
    const auto& store = mirelka::appkit::SettingsStore::storeFor (c.processor().product());

    // A factory entry, the first time: the documents folder.
    c.console->selectUserCabinet (0);
    dialogs.chosenFile = out.getChildFile ("mine.wav");
    c.console->saveCab();
    drain();
    ASSERT_EQ (dialogs.asks.size(), 1u);
    EXPECT_EQ (dialogs.asks[0].title, "Save the cabinet");
    EXPECT_TRUE (dialogs.asks[0].saving);
    EXPECT_EQ (dialogs.asks[0].patterns, "*.wav");
    // The suggested name joins the product's name, "-IR-" and the entry's file name without its
    // leading number. Hyphens stay here, unlike in the legend: "dark-matter", not "dark matter".
    EXPECT_EQ (dialogs.asks[0].start, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                          .getChildFile ("VintryAmp-IR-dark-matter.wav"));
    // Equal bytes show that the file is copied as it is and not decoded and written again.
    EXPECT_EQ (bytesOf (out.getChildFile ("mine.wav")), bytesOf (juce::File (c.list()[0])));
    EXPECT_EQ (store.get ("cab_folder", "").toString(), out.getFullPathName());
    EXPECT_TRUE (dialogs.alerts.empty());

    // A user's own, over an existing file: replaced; the next start is the stored folder.
    c.addUserIr ("07_Warm_Box.wav", 0.75f);
    c.reread();
    c.console->selectUserCabinet (c.indexOf ("07_Warm_Box.wav"));
    // The hook still answers with mine.wav, which now exists from the first save, so this call has
    // to replace it.
    c.console->saveCab();
    drain();
    ASSERT_EQ (dialogs.asks.size(), 2u);
    // The number is dropped when an underscore follows it as well, and the underscore inside the
    // name stays: "07_Warm_Box" gives "Warm_Box".
    EXPECT_EQ (dialogs.asks[1].start, out.getChildFile ("VintryAmp-IR-Warm_Box.wav"));
    const auto original = bytesOf (c.userFolder().getChildFile ("07_Warm_Box.wav"));
    EXPECT_EQ (bytesOf (out.getChildFile ("mine.wav")), original);

    // Saving onto the source itself succeeds and changes nothing.
    dialogs.chosenFile = c.userFolder().getChildFile ("07_Warm_Box.wav");
    c.console->saveCab();
    drain();
    EXPECT_TRUE (dialogs.alerts.empty());
    // Emptying the target before reading the source would destroy the only copy in this case, so
    // the bytes are compared and not just the absence of an alert.
    EXPECT_EQ (bytesOf (c.userFolder().getChildFile ("07_Warm_Box.wav")), original);

    // A file that cannot be written: a plain file stands where its folder should be.
    ASSERT_TRUE (out.getChildFile ("blocked").replaceWithText ("a file"));
    dialogs.chosenFile = out.getChildFile ("blocked").getChildFile ("x.wav");
    c.console->saveCab();
    drain();
    ASSERT_EQ (dialogs.alerts.size(), 1u);
    EXPECT_EQ (dialogs.alerts[0].title, "Not saved");
    EXPECT_EQ (dialogs.alerts[0].message, dialogs.chosenFile.getFullPathName());
    EXPECT_TRUE (dialogs.alerts[0].warning);

    // A stored folder that is gone: the documents folder again.
    ASSERT_TRUE (store.set ("cab_folder", out.getChildFile ("gone").getFullPathName()));
    // The hook still answers with the blocked path, so this save cannot succeed either; only the
    // folder the question starts from is of interest.
    c.console->saveCab();
    drain();
    EXPECT_EQ (dialogs.asks.back().start.getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
}

TEST (ConsoleFileCabinets, TheCabinetMenuOpensThePanelOnASheet)
{
    FileConsole c;
    MenuHook hook;
    const auto legendCentre = c.console->cabinetLegend().getBounds().getCentre().toFloat();
    c.console->mouseDown (mouseAt (c.console->stage(), legendCentre, rightButton));
    // The same right press that opens a popup menu on a drawing lineup opens a sheet when the
    // lineup plays files.
    EXPECT_TRUE (hook.menus.empty());
    ASSERT_NE (c.console->sheet(), nullptr);
    // The panel is the sheet's content and goes with it, so this pointer must not be used after OK
    // has closed the sheet.
    auto* panel = dynamic_cast<face::CabPanel*> (c.console->sheet()->content());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->currentEntry(), c.current());

    // Its keys reach the console: a pick, Bypass, then OK closes the sheet.
    panel->onPick (5);
    EXPECT_EQ (c.current(), 5);
    EXPECT_EQ (c.slider().step(), 5);
    panel->key (face::CabPanel::bypass).onClick();
    EXPECT_FALSE (c.cabOn());
    // The key is lit while the cabinet is off, the reverse of cabOn().
    EXPECT_TRUE (panel->bypassLit());
    EXPECT_EQ (c.legendText(), "OFF");
    panel->key (face::CabPanel::ok).onClick();
    drain();
    EXPECT_EQ (c.console->sheet(), nullptr);
}

TEST (ConsoleFileCabinets, AnswersArrivingAfterTheConsoleClosedDoNothing)
{
    FileConsole c;
    DialogHook dialogs;
    const auto mine = c.addUserIr ("mine.wav");
    c.reread();
    TempDir source;
    const juce::File from (juce::String (source.path().string()));
    const auto extra = from.getChildFile ("extra.wav");
    const auto wav = pallon::writeWav ({ 0.5f, 0.1f });
    ASSERT_TRUE (extra.replaceWithData (wav.data(), wav.size()));
    const struct
    {
        const char* what;
        std::function<void (face::Console&)> ask;
    } cases[] = {
        { "rename", [] (face::Console& console) { console.renameCab(); } },
        { "remove", [] (face::Console& console) { console.removeCab(); } },
        { "add", [] (face::Console& console) { console.chooseCabsToAdd(); } },
        { "save", [] (face::Console& console) { console.saveCab(); } },
    };
    for (const auto& t : cases)
    {
        SCOPED_TRACE (t.what);
        // Without this, the assignment below would open the new console while the first one was
        // still alive, leaving two on one processor for a moment.
        c.console.reset();
        c.console = c.rig.open();
        drain();
        auto& console = c.console;
        // It must be an entry of the user's: for a factory entry rename and remove ask nothing,
        // and those rows would pass without proving anything.
        console->selectUserCabinet (c.indexOf ("mine.wav"));
        // All the answers are set to go ahead, with 0 meaning Remove, so an answer that still
        // reached its target would leave a visible change on disk.
        dialogs.typed = "Renamed";
        dialogs.alertAnswer = 0;
        dialogs.chosenFiles = { extra };
        dialogs.chosenFile = from.getChildFile ("saved.wav");
        t.ask (*console);
        // The heart of the test: the question has been asked and the console is destroyed before
        // the drain delivers the answer. A handler holding a plain pointer to the console would
        // then use freed memory.
        console.reset();
        drain();
        EXPECT_TRUE (mine.existsAsFile());
        EXPECT_FALSE (c.userFolder().getChildFile ("Renamed.wav").exists());
        EXPECT_FALSE (c.userFolder().getChildFile ("extra.wav").exists());
        EXPECT_FALSE (from.getChildFile ("saved.wav").exists());
    }
    // These lists are not cleared between rows. One prompt from rename and two file dialogs from
    // add and save prove that the questions were really asked.
    EXPECT_EQ (dialogs.prompts.size(), 1u);
    EXPECT_EQ (dialogs.asks.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Tone knobs

/** A device of the library whose capture stage has knobs of these names. */
device::DeviceLibrary::Pack packWithKnobs (const juce::String& name, std::initializer_list<const char*> knobs)
{
    // The pack carries a name and one stage with a tone control per given name, and no capture
    // file behind it.
    device::DeviceLibrary::Pack p;
    p.name = name;
    device::RigStage stage;
    stage.kind = device::RigStage::Kind::nam;
    for (const char* knob : knobs)
    {
        device::ToneControl c;
        c.name = knob;
        c.sweep = 10;
        stage.tones.push_back (c);
    }
    p.rig.chain = { stage };
    return p;
}

TEST (ConsoleToneKnobs, BindingsFollowTheChannelAndAnUnboundKnobSetsNothing)
{
    CabConsole c (products::vintry());
    auto& memory = c.memory();
    const auto& lineup = memory.channelLineup().channels;
    ASSERT_GE (lineup.size(), 2u);
    // Channel 0 plays a device of six knobs, channel 1 one of two.
    c.processor().capturedBlock().setPacks (
        { packWithKnobs (lineup[0].capture, { "Bass", "Middle", "Treble", "Presence", "Depth", "Air" }),
          packWithKnobs (lineup[1].capture, { "Drive", "Tone" }) });
    // Gives the parameter id behind each of the six knob positions of a channel; a position the
    // device has no control for gives an empty string.
    const auto knobsOf = [&] (int channel) {
        std::array<juce::String, 6> ids;
        for (size_t i = 0; i < 6; ++i)
            ids[i] = memory.toneParameterId (channel, (int) i);
        return ids;
    };
    // Confirms that the packs arrived and that channel 1 ends after two knobs. If all ids were
    // empty, the comparisons in the loop would hold without testing a binding.
    ASSERT_TRUE (knobsOf (1)[1].isNotEmpty());
    ASSERT_TRUE (knobsOf (1)[2].isEmpty());

    // Going from six knobs to two and back shows both directions: surplus bindings are dropped,
    // and they are made again on return.
    for (int channel : { 0, 1, 0 })
    {
        SCOPED_TRACE (channel);
        c.console->selectChannel (channel);
        ASSERT_EQ (memory.currentChannel(), channel);
        const auto ids = knobsOf (channel);
        for (size_t i = 0; i < 6; ++i)
        {
            EXPECT_EQ (c.console->toneBound()[i], ids[i]) << i;
            // The stored id, the attachment and the callback must agree for each knob; a callback
            // left without an attachment would act for the previous channel.
            EXPECT_EQ (c.console->toneAttachments()[i] != nullptr, ids[i].isNotEmpty()) << i;
            EXPECT_EQ ((bool) c.console->toneKnobs()[i]->onChange, ids[i].isNotEmpty()) << i;
        }
    }

    // The same ids again: the very same attachments.
    std::array<juce::ParameterAttachment*, 6> bound {};
    // Plain pointers for comparison only; the console keeps ownership of the attachments.
    for (size_t i = 0; i < 6; ++i)
        bound[i] = c.console->toneAttachments()[i].get();
    c.console->bindToneKnobs();
    c.console->syncToChannel();
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (c.console->toneAttachments()[i].get(), bound[i]) << i;

    // A bound knob moves its parameter as one gesture.
    auto& first = *c.console->toneKnobs()[0];
    // The three callbacks are called in the order of a drag: the gesture opens, the value moves,
    // the gesture closes.
    first.onBegin();
    first.onChange (0.9f);
    first.onEnd();
    EXPECT_NEAR (c.processor().parameters().getParameter (knobsOf (0)[0])->getValue(), 0.9f, 0.02f);

    // On the two-knob channel the fourth knob is unbound: a drag on it moves no parameter.
    c.console->selectChannel (1);
    auto& loose = *c.console->toneKnobs()[3];
    // An empty std::function throws when called, so the knob has to check each callback itself;
    // the drag below would reveal a missing check.
    EXPECT_FALSE (loose.onBegin || loose.onChange || loose.onEnd);
    // The size puts the press at (40, 40) in the knob's centre. The drag then goes 60 units up and
    // ends outside the bounds, where a component still receives its drag.
    loose.setBounds (0, 0, 80, 80);
    // Reads the processor's whole parameter list, not just the tone parameters, so a drag that
    // reached some other parameter would be noticed too.
    const auto values = [&] {
        std::vector<float> v;
        for (auto* p : c.processor().getParameters())
            v.push_back (p->getValue());
        return v;
    };
    const auto before = values();
    const juce::Point<float> centre (40.0f, 40.0f), up (40.0f, -20.0f);
    loose.mouseDown (mouseAt (loose, centre, leftButton, centre));
    loose.mouseDrag (mouseAt (loose, up, leftButton, centre));
    loose.mouseUp (mouseAt (loose, up, {}, centre));
    drain();
    EXPECT_EQ (values(), before);
}
} // namespace
