/*
 * Keeps named records inside the processor's parameter state, moves parameters to plain values and
 * words a tone switch's positions for display. A caller takes the root from memoryRoot and passes
 * it to memoryChild; a ValueTree is a handle to shared data, so properties written to the returned
 * child land in the state itself. The edits here pass no undo manager.
 */
#include "editor/amp/DeviceMemory.h"

#include "face/PlainValue.h"
#include "processor/AmpChannels.h"
#include "processor/AmpProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ampmemory
{
namespace
{
const juce::Identifier keyId { "id" };
} // namespace

juce::ValueTree memoryRoot (AmpProcessor& processor)
{
    auto& state = processor.parameters().state;
    auto root = state.getChildWithName (device::ampChannelsId());
    if (! root.isValid())
    {
        root = juce::ValueTree (device::ampChannelsId());
        state.appendChild (root, nullptr);
    }
    return root;
}

juce::ValueTree memoryChild (juce::ValueTree root, const juce::String& name, bool create)
{
    // The first match wins, so of two children with the same id the later one is never returned.
    for (auto child : root)
        if (child.getProperty (keyId).toString() == name)
            return child;
    if (! create || ! root.isValid())
        return {};
    juce::ValueTree child (device::channelNodeId());
    child.setProperty (keyId, name, nullptr);
    root.appendChild (child, nullptr);
    return child;
}

void setParameterValue (AmpProcessor& processor, const juce::String& id, double value)
{
    auto* p = processor.parameters().getParameter (id);
    if (p == nullptr)
        return;
    const auto& range = p->getNormalisableRange();
    const float normalised = range.convertTo0to1 (range.snapToLegalValue ((float) value));
    const float current = p->getValue();
    // One float epsilon relative to the larger magnitude, about 6e-8 around 0.5: rounding noise
    // counts as already there, while a real step goes through.
    const float tolerance = std::max (std::numeric_limits<float>::min(),
                                      std::numeric_limits<float>::epsilon() * std::max (std::abs (normalised), std::abs (current)));
    if (std::abs (normalised - current) <= tolerance)
        return;
    setPlainValue (*p, (float) value);
}

juce::String positionName (const device::TonePosition& position)
{
    return juce::String::fromUTF8 (position.label.empty() ? position.value.c_str() : position.label.c_str());
}

juce::String toneSwitchText (const juce::String& name, const device::ToneControl& control)
{
    juce::StringArray positions;
    for (const auto& position : control.positions)
    {
        juce::StringArray phrases;
        for (const auto& section : position.sections)
        {
            // A gain within half a dB of zero is left out; a position with nothing else reads
            // "flat".
            if (std::abs (section.gain_db) < 0.5)
                continue;
            juce::String word;
            if (section.type == device::ToneSection::Type::low_shelf)
                word = "lows";
            else if (section.type == device::ToneSection::Type::high_shelf)
                word = "highs";
            else
                word = section.hz < 250.0 ? "low mids" : section.hz < 2500.0 ? "mids"
                                                                             : "highs";
            // The sign picks the wording and repeats merge: boosts at 400 Hz and 1000 Hz give a
            // single "more mids", but a boost and a cut there give both phrases.
            phrases.addIfNotAlreadyThere ((section.gain_db > 0.0 ? "more " : "less ") + word);
        }
        positions.add (positionName (position).toUpperCase()
                       + "  " + (phrases.isEmpty() ? juce::String ("flat") : phrases.joinIntoString (", ")));
    }
    return name.toUpperCase() + ":   " + positions.joinIntoString (juce::String::fromUTF8 ("   \xc2\xb7   "));
}
} // namespace ampmemory
