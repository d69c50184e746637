// The console's registers, undo history and presets: the register menus and their copies,
// the refresh that keeps the face in step with the workspace and repairs a channel an undo
// left out of line, and the preset menu with what its choices do.

#include "face/console/Console.h"

#include "face/Dialogs.h"
#include "processor/AmpProcessor.h"
#include "processor/Workspace.h"
#include "processor/channels/Channels.h"
#include "processor/channels/Engine.h"
#include "processor/channels/Presets.h"

namespace face
{
namespace
{
juce::String letter (int n) { return juce::String::charToString ((juce::juce_wchar) ('A' + n)); }

juce::RangedAudioParameter* smoothing (AmpProcessor& processor)
{
    return dynamic_cast<juce::RangedAudioParameter*> (processor.parameters().getParameter ("preamp_smooth"));
}

const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
} // namespace

void Console::showRegisterMenu (int n)
{
    const int count = processor_.workspace().config().registers;
    if (n < 0 || n >= count || n >= (int) registerKeys_.size())
        return;
    juce::PopupMenu menu;
    for (int i = 0; i < count; ++i)
        if (i != n)
            menu.addItem (i + 1, "Copy " + letter (n) + " to " + letter (i));
    ui::showListAt (menu, juce::PopupMenu::Options().withTargetComponent (registerKeys_[(size_t) n].get()),
                    [weak = juce::WeakReference<Console> (this), n] (int chosen) {
                        if (auto* console = weak.get(); console != nullptr && chosen > 0)
                            console->copyRegister (n, chosen - 1);
                    });
}

void Console::copyRegister (int from, int to)
{
    auto& workspace = processor_.workspace();
    // A copy that a workspace notification asks for inside another store is dropped.
    if (workspace.busy())
        return;
    const int count = workspace.config().registers;
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    workspace.placeSnap (from, to);
}

void Console::refreshHistory()
{
    auto& workspace = processor_.workspace();
    const auto& slot = workspace.activeSlot();
    if (picture_ != nullptr)
        picture_->setHistory (! slot.history.empty(), ! slot.redo.empty(), workspace.active());
    for (size_t k = 0; k < registerKeys_.size(); ++k)
        registerKeys_[k]->setOn ((int) k == workspace.active(), false);
    syncToChannel();

    if (channelInLine() || fixPending_)
        return;
    // One repair for a burst of changes, after they are done.
    fixPending_ = true;
    juce::MessageManager::callAsync ([weak = juce::WeakReference<Console> (this)] {
        if (auto* console = weak.get())
        {
            console->fixPending_ = false;
            console->fixChannel();
        }
    });
}

bool Console::channelInLine()
{
    if (channels_ != nullptr && (! channels_->hasChannelState() || channels_->userIrChanged()))
        return false;
    auto* smooth = smoothing (processor_);
    return smooth == nullptr || ! preampSmoothDisagrees (smooth->convertFrom0to1 (smooth->getValue()), driveSnaps_);
}

void Console::fixChannel()
{
    if (channelInLine())
        return;
    Workspace::Batch batch (processor_.workspace());
    if (channels_ != nullptr)
    {
        if (! channels_->hasChannelState())
            engine_->resetForChannel (channels_->initState());
        channels_->applyChannel();
    }
    syncPreampSmooth();
    syncToChannel();
}

void Console::syncPreampSmooth()
{
    if (auto* smooth = smoothing (processor_))
        if (preampSmoothDisagrees (smooth->convertFrom0to1 (smooth->getValue()), driveSnaps_))
            smooth->setValueNotifyingHost (smooth->convertTo0to1 (preampSmoothFor (driveSnaps_)));
}

void Console::showPresetMenu()
{
    if (presets_ == nullptr)
        return;
    const auto names = presets_->list();
    const auto current = presets_->current();
    const bool known = presets_->exists (current);

    juce::PopupMenu menu;
    menu.addSectionHeader (current.isEmpty() ? juce::String ("No preset") : presets_->changed() ? current + "  (changed)"
                                                                                                : current);
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (100 + i, names[i], true, names[i] == current);
    menu.addSeparator();
    menu.addItem (1, "Save");
    menu.addItem (2, "Save as" + ellipsis);
    menu.addItem (3, "Rename" + ellipsis, known);
    menu.addItem (4, "Delete", known);
    menu.addSeparator();
    menu.addItem (5, "Init");
    ui::showListAt (menu, juce::PopupMenu::Options().withTargetComponent (&presetLegend_),
                    [weak = juce::WeakReference<Console> (this), names, current, known] (int chosen) {
                        if (auto* console = weak.get())
                            console->choosePreset (chosen, names, current, known);
                    });
}

void Console::choosePreset (int result, const juce::StringArray& names, const juce::String& current, bool known)
{
    if (result < 1 || presets_ == nullptr)
        return;
    finishGesture();
    const juce::WeakReference<Console> weak (this);
    const auto afterwards = [weak] {
        if (auto* console = weak.get())
            console->timerCallback();
    };

    if (result >= 100 && result - 100 < names.size())
    {
        const auto& name = names[result - 100];
        if (! presets_->load (name))
            dialogs::refuse ("Not loaded", name + "\n\nThis preset is another amp's, or no preset at all.", this);
    }
    else if (result == 1 && known)
    {
        savePresetAs (current);
    }
    else if (result == 1 || result == 2)
    {
        dialogs::prompt ("Save preset", current, this, [weak, afterwards] (juce::String typed) {
            if (auto* console = weak.get())
                console->savePresetAs (typed);
            afterwards();
        });
    }
    else if (result == 3)
    {
        dialogs::prompt ("Rename preset", current, this, [weak, afterwards] (juce::String typed) {
            auto* console = weak.get();
            if (console == nullptr || console->presets_ == nullptr)
                return;
            if (const auto done = console->presets_->rename (typed); ! done.ok && typed.trim() != console->presets_->current())
                dialogs::refuse ("Not renamed", done.message, console);
            afterwards();
        });
    }
    else if (result == 4)
    {
        ui::Alert ask;
        ask.title = "Delete preset";
        ask.message = "Delete \"" + current + "\"? Its file is removed for good.";
        ask.buttons = { "Delete", "Cancel" };
        ask.question = true;
        dialogs::alert (std::move (ask), this, [weak, current, afterwards] (int button) {
            auto* console = weak.get();
            // Only the preset asked about goes, and only on "Delete".
            if (console != nullptr && button == 0 && console->presets_ != nullptr && console->presets_->current() == current)
                console->presets_->remove();
            afterwards();
        });
    }
    else if (result == 5)
    {
        presets_->init();
    }
    timerCallback();
}

void Console::savePresetAs (const juce::String& typed)
{
    if (presets_ == nullptr)
        return;
    if (const auto done = presets_->save (typed); ! done.ok)
        dialogs::refuse ("Not saved", done.message, this);
    timerCallback();
}
} // namespace face
