#pragma once

// What the web faceplate's describers share inside the editor library: a key set on a JSON
// object, a rectangle aligned to the sprites' pixels, a live object, and a parameter moved for
// one picture and put back.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace web
{
inline void put (juce::var& object, const juce::Identifier& key, const juce::var& value)
{
    object.getDynamicObject()->setProperty (key, value);
}

/** A rectangle doubled, grown to whole pixels and halved: its edges on the sprites' pixels. */
inline juce::Rectangle<float> snappedOutward (juce::Rectangle<float> r)
{
    return (r * 2.0f).getSmallestIntegerContainer().toFloat() / 2.0f;
}

/** {"at", "opens"}: where the page shows a part and the sprite it shows there first. */
inline juce::var liveAt (const juce::var& at, const juce::String& opens)
{
    auto live = juce::var (new juce::DynamicObject());
    put (live, "at", at);
    put (live, "opens", opens);
    return live;
}

/** Sets a parameter for one picture and back: the value it had is put back, host told. */
class Moved
{
public:
    Moved (juce::RangedAudioParameter& p, float normalised) : parameter (p), before (p.getValue())
    {
        parameter.setValueNotifyingHost (normalised);
    }
    ~Moved() { parameter.setValueNotifyingHost (before); }
    Moved (const Moved&) = delete;
    Moved& operator= (const Moved&) = delete;

private:
    juce::RangedAudioParameter& parameter;
    const float before;
};
} // namespace web
