// The console over MIDI: the pulse applies what the audio callback recorded through the fixed
// mapping.

#include "face/console/MidiPolling.h"

#include "face/MidiMap.h"
#include "processor/AmpProcessor.h"
#include "processor/Workspace.h"
#include "processor/channels/Channels.h"

namespace face
{
MidiPolling::MidiPolling (AmpProcessor& p, channels::Channels* c, Editor e) : processor_ (p), channels_ (c), editor (std::move (e))
{
}

void MidiPolling::poll()
{
    using midimap::Rule;
    using midimap::Target;

    // A channel change makes its own history step, so it comes before the controllers.
    if (const int program = processor_.midiProgramSlot().exchange (-1); program >= 0)
        editor.chooseChannel (program);

    std::array<int, midimap::entries.size()> waiting {};
    bool any = false;
    for (size_t i = 0; i < midimap::entries.size(); ++i)
    {
        const int cc = midimap::entries[i].controller;
        waiting[i] = cc < 0 ? -1 : processor_.midiControllerSlot (cc).exchange (-1);
        any = any || waiting[i] >= 0;
    }
    if (! any)
        return;

    // What came before is a step of its own, and so is everything this pulse moves, unless a
    // gesture or a batch is open, which then takes the changes in.
    auto& workspace = processor_.workspace();
    const bool ownStep = workspace.gestures() == 0 && workspace.batches() == 0;
    if (ownStep)
        workspace.commit();
    KnobPairs knobPairs;
    bool knobsRead = false;
    const auto knobs = [&]() -> const KnobPairs& {
        if (! knobsRead)
        {
            knobsRead = true;
            const int channel = channels_->currentChannel();
            if (editor.toneKnobsOf)
                knobPairs = editor.toneKnobsOf (channel);
            else
            {
                const auto names = channels_->knobNames (channel);
                for (int k = 0; k < names.size(); ++k)
                    knobPairs.emplace_back (names[k], channels_->toneParameterId (channel, k));
            }
        }
        return knobPairs;
    };
    const auto set = [this] (const juce::String& id, float value) {
        if (auto* p = processor_.parameters().getParameter (id))
            p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
    };
    for (size_t i = 0; i < midimap::entries.size(); ++i)
    {
        const auto& e = midimap::entries[i];
        if (waiting[i] < 0)
            continue;
        const float value = midimap::valueOf (e.rule, waiting[i]);
        if (e.target == Target::turbo)
            editor.setTurbo (value > 0.5f);
        else if (e.parameterId != nullptr)
            set (e.parameterId, value);
        else if (e.rule == Rule::tone && channels_ != nullptr)
        {
            // The first knob of that name in knob order; a channel without one drops the value.
            for (const auto& [name, id] : knobs())
                if (midimap::knobAnswers (e.target, name))
                {
                    if (id.isNotEmpty())
                        set (id, value);
                    break;
                }
        }
    }
    if (ownStep)
        workspace.commit();
}
} // namespace face
