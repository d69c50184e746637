// What the console's settings and drive menus set: the window's sections, how the drive turns,
// the demo player and the saving of the capture that plays.

#include "face/console/Console.h"

#include "appkit/SettingsStore.h"
#include "face/Dialogs.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "processor/ProductPrefs.h"
#include "processor/Workspace.h"
#include "standalone/inputs/Program.h"

#include <cmath>
#include <memory>

namespace face
{
void Console::addWindowSections (juce::PopupMenu& menu)
{
    if (! isProgram())
        return;
    menu.addSectionHeader ("WINDOW");
    menus_.addChoice (menu, "Full screen", fullScreen, [] (Console& c) { c.setFullScreen (! c.isFullScreen()); });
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
