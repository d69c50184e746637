// The console's settings, input and drive menus, the demo player's items and the saving of
// the capture that plays.

#include "face/console/Console.h"

#include "appkit/SettingsStore.h"
#include "face/Dialogs.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "processor/ProductPrefs.h"
#include "processor/Workspace.h"
#include "standalone/inputs/InputMenus.h"
#include "standalone/inputs/Program.h"

#include <cmath>
#include <memory>

namespace face
{
juce::PopupMenu::Item Console::choiceItem (const juce::String& text, int itemId, bool ticked,
                                           std::function<void (Console&)> action)
{
    juce::PopupMenu::Item item (text);
    item.itemID = itemId;
    item.isTicked = ticked;
    item.colour = ui::theme::accentLight;
    item.action = [weak = juce::WeakReference<Console> (this), act = std::move (action)] {
        if (auto* console = weak.get(); console != nullptr && act)
            act (*console);
    };
    return item;
}

void Console::showAtMouse (juce::PopupMenu menu)
{
    // Every item carries its own action; the answer itself is not needed.
    ui::showListAt (std::move (menu), ui::atPointer (this), {});
}

void Console::addWindowSections (juce::PopupMenu& menu)
{
    if (! isProgram())
        return;
    menu.addSectionHeader ("WINDOW");
    addChoice (menu, "Full screen", fullScreen, [] (Console& c) { c.setFullScreen (! c.isFullScreen()); });
}

bool Console::addInputLines (juce::PopupMenu& menu, bool withHeader)
{
    return standaloneInputs::addConsoleInputLines (menu, withHeader, processor_);
}

juce::String Console::inputSummary() const { return standaloneInputs::consoleInputSummary (processor_); }

void Console::showInputMenu()
{
    finishGesture();
    juce::PopupMenu menu;
    if (! addInputLines (menu, true))
        return showSettingsMenu();
    showAtMouse (std::move (menu));
}

void Console::showSettingsMenu()
{
    finishGesture();
    juce::PopupMenu menu;
    addWindowSections (menu);

    menu.addSectionHeader ("INPUT");
    juce::PopupMenu lines;
    if (addInputLines (lines, false))
        menu.addSubMenu ("IN  " + inputSummary(), lines, true);
    juce::PopupMenu turns;
    addChoice (turns, ::choices::driveSteps[0], ! driveSnaps_, [] (Console& c) { c.setDriveSnaps (false); });
    addChoice (turns, ::choices::driveSteps[1], driveSnaps_, [] (Console& c) { c.setDriveSnaps (true); });
    menu.addSubMenu ("DRIVE turns  " + ::choices::driveSteps[driveSnaps_ ? 1 : 0], turns, true);

    menu.addSectionHeader ("OUTPUT");
    const int stereo = (int) std::lround (parameterValue ("stereo_mode"));
    for (int i = 0; i < ::choices::stereoMode.size(); ++i)
        addChoice (menu, ::choices::stereoMode[i], stereo == i, [i] (Console& c) { c.setParameter ("stereo_mode", (float) i); });

    menu.addSectionHeader ("GATE");
    addChoice (menu, "Learn", gateLearner_.active(), [] (Console& c) {
        c.humLearner_.cancel();
        c.gateLearner_.start();
    });
    const bool gateOn = parameterValue ("gate_on") > 0.5f;
    addChoice (menu, "On", gateOn, [gateOn] (Console& c) { c.setParameter ("gate_on", gateOn ? 0.0f : 1.0f); });

    if (isProgram() && standaloneInputs::program() != nullptr)
    {
        menu.addSeparator();
        addChoice (menu, "MIDI...", false, [] (Console& c) { c.showMidiPanel(); });
    }

    const bool bass = processor_.product().kind == ProductKind::bass;
    if (::demo::tracksAvailable (bass))
    {
        menu.addSectionHeader ("DEMO");
        addChoice (menu, "Play", processor_.chain().demo().isPlaying(), [] (Console& c) { c.playDemo(); });
        const auto& titles = ::demo::trackTitles (bass).titles;
        const int chosen = std::max (0, processor_.demoIndex());
        for (int i = 0; i < titles.size(); ++i)
            addChoice (menu, titles[i], i == chosen, [i] (Console& c) { c.selectDemoTrack (i); });
    }
    showAtMouse (std::move (menu));
}

void Console::setDriveSnaps (bool inSteps)
{
    driveSnaps_ = inSteps;
    prefs::writeBool (processor_.product(), ::keys::driveSteps, inSteps);
    Workspace::Batch batch (processor_.workspace());
    syncPreampSmooth();
    drive_.refresh();
}

void Console::playDemo()
{
    auto& demo = processor_.chain().demo();
    if (demo.isPlaying())
        return demo.stopAndRewind();
    if (processor_.demoIndex() < 0)
        processor_.loadDemoRiff (0);
    demo.setPlaying (true);
}

void Console::selectDemoTrack (int index)
{
    if (index < 0)
        return;
    processor_.loadDemoRiff (index);
    processor_.chain().demo().setPlaying (true);
}

void Console::showDriveMenu()
{
    finishGesture();
    juce::PopupMenu menu;
    menu.addSectionHeader ("DRIVE TURNS");
    menu.addItem (choiceItem (::choices::driveSteps[0], 1, ! driveSnaps_, [] (Console& c) { c.setDriveSnaps (false); }));
    menu.addItem (choiceItem (::choices::driveSteps[1], 2, driveSnaps_, [] (Console& c) { c.setDriveSnaps (true); }));
    menu.addSeparator();
    menu.addItem (choiceItem (driveSnaps_ ? "Save the current sound as .nam..." : "Save the nearest capture as .nam...", 3,
                              false, [] (Console& c) { c.saveCapture(); }));
    showAtMouse (std::move (menu));
}

void Console::saveCapture()
{
    auto model = processor_.capturedBlock().currentModelFile();
    if (model.bytes.isEmpty())
        return;
    const auto& product = processor_.product();
    const auto kept = mirelka::appkit::SettingsStore::storeFor (product).get (::keys::captureFolder, {}).toString();
    auto start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (juce::File::isAbsolutePath (kept) && juce::File (kept).isDirectory())
        start = juce::File (kept);
    // Only what stands before the first dot names the capture, so nothing reads as an extension.
    const auto name = juce::File::createLegalFileName (model.name).upToFirstOccurrenceOf (".", false, false);
    const auto suggested = start.getChildFile (juce::String (product.name) + "-NamA2-" + name + clockSuffix (model.dial) + ".nam");

    // The capture as it is now is what gets written, whatever plays when the answer comes.
    auto bytes = std::make_shared<const juce::MemoryBlock> (std::move (model.bytes));
    dialogs::chooseFile ({ "Save the capture", suggested, "*.nam", true }, this,
                         [weak = juce::WeakReference<Console> (this), bytes] (juce::File chosen) {
                             auto* console = weak.get();
                             if (console == nullptr)
                                 return;
                             mirelka::appkit::SettingsStore::storeFor (console->processor_.product())
                                 .set (::keys::captureFolder, chosen.getParentDirectory().getFullPathName());
                             if (! chosen.replaceWithData (bytes->getData(), bytes->getSize()))
                                 notSaved (chosen.getFullPathName(), console);
                         });
}
} // namespace face
