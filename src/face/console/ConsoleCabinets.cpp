// The console's cabinets: the cabinet slider and legend, the
// cabinet panel with its keys handed to the user's files, and the binding of the tone knobs
// that follows every channel change.

#include "face/console/Console.h"

#include "face/Dialogs.h"
#include "face/console/CabPanel.h"
#include "processor/AmpProcessor.h"
#include "processor/channels/Channels.h"
#include "processor/channels/UserIrList.h"

namespace face
{
void notSaved (const juce::String& path, juce::Component* owner) { dialogs::refuse ("Not saved", path, owner); }

void Console::cabinetsChanged()
{
    // Without channels there is no list to read, so the slider keeps the state it had.
    if (channels_ == nullptr)
        return;
    auto& slider = *sliders_[2];
    if (drawnCabinets())
    {
        slider.setStepCount (juce::jmax (2, (int) channels_->channelLineup().cabinets.size()));
        slider.onStep = [this] (int n) {
            // An open tap-tempo sequence is closed first, so that it stays a history step of its
            // own and does not take the cabinet change in.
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
        // At least two steps even for an empty or single-entry list, which keeps the slider a
        // valid range; the choice flag then decides whether it can be moved at all.
        slider.setStepCount (juce::jmax (2, entries));
        const bool choice = entries >= 2;
        // Cleared first, so that a list shrunk below two entries leaves no handler from the longer
        // list behind.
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
    // Last, because the slider's position for the current cabinet depends on the step count set
    // above.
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
        // The slider's 0 to 1 value becomes a step number: with 5 steps, 0.7 gives 4 * 0.7 = 2.8,
        // so entry 3.
        const int k = steps >= 2 ? juce::roundToInt ((float) (steps - 1) * slider.getValue()) : 0;
        const auto& list = channels_->userIrPaths();
        // A step beyond the list, such as step 0 of an empty one, shows "CAB" over an empty name.
        text = k >= 0 && k < list.size() ? channels::displayName (list[k]) : juce::String();
    }
    cabinetLegend_.show ("CAB", text);
}

void Console::selectUserCabinet (int n)
{
    if (channels_ == nullptr)
        return;
    const auto& list = channels_->userIrPaths();
    // An index outside the list or the entry already chosen loads nothing, but the cabinet is
    // still switched on below.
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

void Console::showCabs()
{
    finishGesture();
    if (channels_ == nullptr)
        return;
    auto panel = std::make_unique<CabPanel> (*channels_, juce::Point<int> (getWidth() - 72, getHeight() - 72));
    // selectUserCabinet does not move the slider; syncToChannel brings it to the picked entry.
    panel->onPick = [this] (int k) {
        selectUserCabinet (k);
        syncToChannel();
    };
    panel->onAdd = [this] { chooseCabsToAdd(); };
    panel->onSave = [this] { saveCab(); };
    panel->onRename = [this] { renameCab(); };
    panel->onRemove = [this] { removeCab(); };
    panel->onClose = [this] {
        // The sheet is looked up when the key is pressed, and closing goes through the sheet's own
        // dismissal.
        if (sheet_ != nullptr && sheet_->onDismiss)
            sheet_->onDismiss();
    };
    panel->onBypass = [this] { switchCabinet(); };
    showSheet (std::move (panel));
}

void Console::chooseCabsToAdd()
{
    finishGesture();
    cabinetFiles.chooseToAdd();
}

void Console::addCabinets (const juce::StringArray& files) { cabinetFiles.add (files); }

void Console::renameCab()
{
    finishGesture();
    cabinetFiles.rename();
}

void Console::removeCab()
{
    finishGesture();
    cabinetFiles.remove();
}

void Console::saveCab()
{
    finishGesture();
    cabinetFiles.save();
}

// Rebinds only the knobs whose parameter differs from the one noted in toneBound_. Without
// channels the ids are empty and each knob ends up unbound.
void Console::bindToneKnobs()
{
    const int channel = channels_ != nullptr ? channels_->currentChannel() : 0;
    for (size_t i = 0; i < toneKnobs_.size(); ++i)
    {
        const auto id = channels_ != nullptr ? channels_->toneParameterId (channel, (int) i) : juce::String();
        // Already bound to this parameter, so a channel change that keeps it leaves the binding
        // alone.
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
        // Noted only once the binding exists: attach returns null for an unknown id, and the empty
        // entry makes the next call try again.
        if (toneAttachments_[i] != nullptr)
            toneBound_[i] = id;
    }
}
} // namespace face
