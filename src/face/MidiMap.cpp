/*
 * Reads a received MIDI value by its rule, matches tone knobs by name, and writes the player's
 * text from the same entries table, so a row changed there changes the text with it. The three
 * functions keep no state and can be called in any order.
 */
#include "face/MidiMap.h"

#include <algorithm>

namespace face::midimap
{
float valueOf (Rule rule, int value) noexcept
{
    const int v = std::clamp (value, 0, 127);
    switch (rule)
    {
        case Rule::program:
            return (float) v;
        case Rule::toggle:
            return v >= 64 ? 1.0f : 0.0f;
        case Rule::share:
            return (float) v / 127.0f;
        case Rule::tone:
            // Each half has its own slope, because 64 steps lie below the middle and 63 above it:
            // 32 gives 0.25, 64 exactly 0.5, 96 about 0.754 and 127 reaches 1.
            return std::clamp (v <= 64 ? (float) v / 128.0f : 0.5f + (float) (v - 64) * 0.5f / 63.0f, 0.0f, 1.0f);
    }
    return 0.0f;
}

bool knobAnswers (Target target, const juce::String& knobName)
{
    switch (target)
    {
        case Target::bass:
            return knobName.equalsIgnoreCase ("Bass");
        case Target::middle:
            return knobName.equalsIgnoreCase ("Middle") || knobName.equalsIgnoreCase ("Mid");
        case Target::treble:
            return knobName.equalsIgnoreCase ("Treble");
        case Target::channel:
        case Target::turbo:
        case Target::lowCut:
        case Target::highCut:
        case Target::gain:
            break;
    }
    return false;
}

juce::String commandText (bool hasTurbo)
{
    juce::String text;
    text << "MIDI control\r\n"
         << "Any MIDI channel. Controllers switch at 64, knobs sit in the middle at 64.\r\n"
         << "\r\n";
    for (const auto& e : entries)
        if (e.target != Target::turbo || hasTurbo)
            text << e.command << "\t" << e.description << "\r\n";
    return text;
}
} // namespace face::midimap
