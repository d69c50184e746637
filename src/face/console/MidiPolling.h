#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>
#include <vector>

class AmpProcessor;
namespace channels
{
class Channels;
}

namespace face
{
/** What MIDI the audio callback recorded, applied on the message thread through the fixed
    mapping: a program change picks a channel, then the mapped controllers move their targets
    as one history step. */
class MidiPolling
{
public:
    using KnobPairs = std::vector<std::pair<juce::String, juce::String>>;
    /** What the polling asks of its editor: a channel chosen, turbo switched, and where a
        channel's tone knobs come from as (name, parameter id) (empty: the channel's own). */
    struct Editor
    {
        std::function<void (int channel)> chooseChannel;
        std::function<void (bool on)> setTurbo;
        const std::function<KnobPairs (int channel)>& toneKnobsOf;
    };
    MidiPolling (AmpProcessor& processor, channels::Channels* channels, Editor editor);

    /** Takes and applies what was recorded since the last poll. */
    void poll();

private:
    AmpProcessor& processor_;
    channels::Channels* const channels_;
    Editor editor;
};
} // namespace face
