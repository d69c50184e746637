/*
 * Builds the default look on the first call and returns that same mutable object by reference from
 * then on, so a function or colour assigned through it reaches later readers.
 */
#include "face/HostLook.h"

#include "face/Text.h"

namespace pallon
{
Look& hostLook()
{
    static Look look = [] {
        Look made;
        // A height of 0 becomes 0.1 here.
        made.font = [] (float height) { return juce::Font (juce::jlimit (0.1f, 10000.0f, height), juce::Font::plain); };
        made.drawText = [] (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                            const juce::Font& font, float tracking, int justification) { face::drawTrackedText (g, text, area, font, tracking, justification); };
        made.measure = [] (const juce::String& text, const juce::Font& font, float tracking) { return face::trackedTextWidth (text, font, tracking); };
        return made;
    }();
    return look;
}
} // namespace pallon
