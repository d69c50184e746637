// The console's registers, undo history and presets: the registers' copies, the refresh that
// keeps the face in step with the workspace and repairs a channel an undo left out of line,
// and the saving of a preset under a typed name.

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
juce::RangedAudioParameter* smoothing (AmpProcessor& processor)
{
    return dynamic_cast<juce::RangedAudioParameter*> (processor.parameters().getParameter ("preamp_smooth"));
}
} // namespace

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

void Console::savePresetAs (const juce::String& typed)
{
    if (presets_ == nullptr)
        return;
    if (const auto done = presets_->save (typed); ! done.ok)
        dialogs::refuse ("Not saved", done.message, this);
    timerCallback();
}
} // namespace face
