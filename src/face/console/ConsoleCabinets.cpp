// The console's cabinets: the cabinet slider and legend, the menu of drawn cabinets, the
// cabinet panel and what its keys do to the user's impulse-response files, and the binding of
// the tone knobs that follows every channel change.

#include "face/console/Console.h"

#include "appkit/SettingsStore.h"
#include "face/Dialogs.h"
#include "face/console/CabPanel.h"
#include "processor/AmpProcessor.h"
#include "processor/Workspace.h"
#include "processor/channels/Channels.h"
#include "processor/channels/UserIrList.h"
#include "synth/IrFiles.h"

namespace face
{
namespace
{
const juce::Identifier cabFolderKey { "cab_folder" };

// Where adding and saving start: the folder of the last saved cabinet while it exists, else
// the documents folder (empty when even that is unknown).
juce::File startFolder (const Product& product)
{
    const juce::File stored (mirelka::appkit::SettingsStore::storeFor (product).get (cabFolderKey, "").toString());
    if (juce::File::isAbsolutePath (stored.getFullPathName()) && stored.isDirectory())
        return stored;
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

// The path of the current cabinet when it is one of the user's own; empty otherwise, since
// factory cabinets keep their names and files.
juce::String ownCabinet (channels::Channels* list)
{
    if (list == nullptr)
        return {};
    const int k = list->userIrIndex();
    return k >= list->factoryIrEntries() && k < list->userIrPaths().size() ? list->userIrPaths()[k] : juce::String();
}

// Replaces target with a copy of source whole or not at all.
bool copyOver (const juce::File& source, const juce::File& target)
{
    if (source == target)
        return true;
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    return source.copyFileTo (temporary.getFile()) && temporary.overwriteTargetFileWithTemporary();
}
} // namespace

void notSaved (const juce::String& path, juce::Component* owner) { dialogs::refuse ("Not saved", path, owner); }

void Console::cabinetsChanged()
{
    if (channels_ == nullptr)
        return;
    auto& slider = *sliders_[2];
    if (drawnCabinets())
    {
        slider.setStepCount (juce::jmax (2, (int) channels_->channelLineup().cabinets.size()));
        slider.onStep = [this] (int n) {
            finishGesture();
            channels_->selectCabinet (n);
            channels_->setCabOn (true);
            showCabinetLegend();
        };
        slider.setEnabled (true);
        slider.setAlpha (1.0f);
    }
    else
    {
        const int entries = channels_->userIrPaths().size();
        slider.setStepCount (juce::jmax (2, entries));
        const bool choice = entries >= 2;
        slider.onStep = nullptr;
        if (choice)
            slider.onStep = [this] (int n) {
                finishGesture();
                selectUserCabinet (n);
                showCabinetLegend();
            };
        slider.setEnabled (choice);
        slider.setAlpha (choice ? 1.0f : 0.35f);
    }
    syncToChannel();
}

void Console::showCabinetLegend()
{
    if (channels_ == nullptr)
        return;
    const bool on = channels_->cabOn();
    juce::String text = "OFF";
    if (drawnCabinets())
    {
        if (on)
            text = channels_->cabinetName (channels_->drawnCabinet());
    }
    else if (on)
    {
        // The slider, not the processor, says which entry: the legend follows a drag at once.
        const auto& slider = *sliders_[2];
        const int steps = slider.getStepCount();
        const int k = steps >= 2 ? juce::roundToInt ((float) (steps - 1) * slider.getValue()) : 0;
        const auto& list = channels_->userIrPaths();
        text = k >= 0 && k < list.size() ? channels::displayName (list[k]) : juce::String();
    }
    cabinetLegend_.show ("CAB", text);
}

void Console::selectUserCabinet (int n)
{
    if (channels_ == nullptr)
        return;
    const auto& list = channels_->userIrPaths();
    if (n >= 0 && n < list.size() && n != channels_->userIrIndex())
        processor_.loadUserIr (juce::File (list[n]));
    // Choosing a cabinet always lets it be heard.
    channels_->setCabOn (true);
}

void Console::switchCabinet()
{
    if (channels_ == nullptr)
        return;
    channels_->setCabOn (! channels_->cabOn());
    showCabinetLegend();
}

void Console::showCabinetMenu()
{
    if (drawnCabinets())
        showDrawnCabs();
    else
        showCabs();
}

void Console::showCabs()
{
    finishGesture();
    if (channels_ == nullptr)
        return;
    auto panel = std::make_unique<CabPanel> (*channels_, juce::Point<int> (getWidth() - 72, getHeight() - 72));
    panel->onPick = [this] (int k) {
        selectUserCabinet (k);
        syncToChannel();
    };
    panel->onAdd = [this] { chooseCabsToAdd(); };
    panel->onSave = [this] { saveCab(); };
    panel->onRename = [this] { renameCab(); };
    panel->onRemove = [this] { removeCab(); };
    panel->onClose = [this] {
        if (sheet_ != nullptr && sheet_->onDismiss)
            sheet_->onDismiss();
    };
    panel->onBypass = [this] { switchCabinet(); };
    showSheet (std::move (panel));
}

void Console::showDrawnCabs()
{
    finishGesture();
    if (channels_ == nullptr)
        return;
    const bool on = channels_->cabOn();
    const int current = channels_->drawnCabinet();
    juce::PopupMenu menu;
    menu.addSectionHeader ("CABINET");
    const int count = (int) channels_->channelLineup().cabinets.size();
    for (int i = 0; i < count; ++i)
        addChoice (menu, channels_->cabinetName (i), on && i == current, [i] (Console& console) {
            console.channels_->selectCabinet (i);
            console.channels_->setCabOn (true);
            console.syncToChannel();
        });
    menu.addSeparator();
    addChoice (menu, "CABINET OFF", ! on, [] (Console& console) { console.switchCabinet(); });
    ui::showListAt (menu, ui::atPointer (this), [] (int) {});
}

void Console::chooseCabsToAdd()
{
    finishGesture();
    dialogs::FileAsk ask;
    ask.title = "Add cabinets";
    ask.start = startFolder (processor_.product());
    ask.patterns = "*.wav;*.aif;*.aiff;*.zip";
    ask.folders = true;
    dialogs::chooseFiles (ask, this, [weak = juce::WeakReference<Console> (this)] (juce::Array<juce::File> chosen) {
        auto* console = weak.get();
        if (console == nullptr)
            return;
        juce::StringArray paths;
        for (const auto& file : chosen)
            paths.add (file.getFullPathName());
        console->addCabinets (paths);
    });
}

void Console::addCabinets (const juce::StringArray& files)
{
    if (channels_ == nullptr || drawnCabinets() || files.isEmpty())
        return;
    const auto result = channels_->importUserIrs (files);
    cabinetsChanged();
    if (result.first >= 0)
    {
        selectUserCabinet (result.first);
        syncToChannel();
    }
    juce::StringArray why;
    if (! result.tooLarge.isEmpty())
        why.add (irfiles::notAddedMessage (result.tooLarge));
    if (! result.leftOut.isEmpty())
        why.add (result.leftOut.joinIntoString ("\n") + "\n\nOne drop adds at most "
                 + juce::String (channels::consoleDropFiles) + " files, from folders at most "
                 + juce::String (channels::consoleDropDepth) + " levels deep; the rest was left out.");
    if (! why.isEmpty())
        dialogs::refuse (irfiles::notAddedTitle, why.joinIntoString ("\n\n"), this);
}

void Console::renameCab()
{
    finishGesture();
    const auto path = ownCabinet (channels_);
    if (path.isEmpty())
        return;
    dialogs::prompt ("Rename the cabinet", juce::File (path).getFileNameWithoutExtension(), this,
                     [weak = juce::WeakReference<Console> (this), path] (juce::String typed) {
                         auto* console = weak.get();
                         if (console == nullptr)
                             return;
                         // The list may have changed while the prompt was open.
                         const int now = console->channels_->userIrPaths().indexOf (path);
                         bool renamed = false;
                         {
                             Workspace::Batch batch (console->processor_.workspace());
                             renamed = now >= 0 && console->channels_->renameUserIr (now, typed);
                         }
                         if (renamed)
                             console->cabinetsChanged();
                         else
                             dialogs::refuse (
                                 "Not renamed",
                                 typed + "\n\nThere is a cabinet of that name already, or the file would not move.",
                                 console);
                     });
}

void Console::removeCab()
{
    finishGesture();
    const auto path = ownCabinet (channels_);
    if (path.isEmpty())
        return;
    ui::Alert box;
    box.title = "Remove the cabinet?";
    box.message = channels::displayName (path) + "\n\nIts file goes to the Trash.";
    box.buttons = { "Remove", "Cancel" };
    box.question = true;
    dialogs::alert (std::move (box), this, [weak = juce::WeakReference<Console> (this), path] (int button) {
        auto* console = weak.get();
        if (console == nullptr || button != 0)
            return;
        auto& list = *console->channels_;
        const int now = list.userIrPaths().indexOf (path);
        if (now < list.factoryIrEntries() || now >= list.userIrPaths().size())
            return;
        // Refuses a file that left the user's folder; a failed move changes nothing.
        if (! list.removeUserIr (now))
            return;
        console->cabinetsChanged();
        if (const int left = list.userIrPaths().size(); left > 0)
        {
            list.selectUserIr (juce::jmin (left - 1, now));
            console->syncToChannel();
        }
    });
}

void Console::saveCab()
{
    finishGesture();
    if (channels_ == nullptr)
        return;
    const int k = channels_->userIrIndex();
    if (k < 0 || k >= channels_->userIrPaths().size())
        return;
    const auto path = channels_->userIrPaths()[k];
    const auto dot = path.lastIndexOfChar ('.');
    const auto extension = dot > path.lastIndexOfChar (juce::File::getSeparatorChar()) ? path.substring (dot) : juce::String();
    const auto& product = processor_.product();
    dialogs::FileAsk ask;
    ask.title = "Save the cabinet";
    ask.start = startFolder (product).getChildFile (juce::String (product.name) + "-IR-" + channels::plainName (path)
                                                    + extension);
    ask.patterns = "*" + extension;
    ask.saving = true;
    dialogs::chooseFile (ask, this, [weak = juce::WeakReference<Console> (this), path] (juce::File chosen) {
        auto* console = weak.get();
        if (console == nullptr)
            return;
        mirelka::appkit::SettingsStore::storeFor (console->processor_.product())
            .set (cabFolderKey, chosen.getParentDirectory().getFullPathName());
        if (! copyOver (juce::File (path), chosen))
            notSaved (chosen.getFullPathName(), console);
    });
}

void Console::bindToneKnobs()
{
    const int channel = channels_ != nullptr ? channels_->currentChannel() : 0;
    for (size_t i = 0; i < toneKnobs_.size(); ++i)
    {
        const auto id = channels_ != nullptr ? channels_->toneParameterId (channel, (int) i) : juce::String();
        if (id.isNotEmpty() && id == toneBound_[i])
            continue;
        auto& knob = *toneKnobs_[i];
        // The old binding's callbacks go before the binding does.
        knob.onBegin = nullptr;
        knob.onChange = nullptr;
        knob.onEnd = nullptr;
        toneAttachments_[i].reset();
        toneBound_[i] = {};
        if (id.isEmpty())
            continue;
        toneAttachments_[i] = attach (knob, id);
        if (toneAttachments_[i] != nullptr)
            toneBound_[i] = id;
    }
}
} // namespace face
