#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace face
{
/** Paints why a load failed on a plate of its own (so it reads over whatever lies under it):
    the words in lines that fit the area, at most px high. */
void paintProblemPlate (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, float px);

/** A plate showing why the last capture or cabinet load failed; hidden while there is none,
    clicks pass through it. Repaints only when its text changes. Message thread. */
class ProblemPlate : public juce::Component
{
public:
    ProblemPlate();

    /** Shows the text, or hides the plate for an empty one. */
    void setText (const juce::String& text);
    const juce::String& text() const noexcept { return shown; }

    void paint (juce::Graphics&) override;

    static constexpr float textPx = 12.0f;

private:
    juce::String shown;
};
} // namespace face
