#pragma once

#include "face/Ink.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace solvey
{
/** One line of text, such as the cabinet's name above the cabinet screen: centred, or from
    the left edge, and squeezed sideways when it is wider than the read-out. It ignores the
    mouse. Message thread only. */
class Readout : public juce::Component
{
public:
    Readout (const face::Ink& ink, float fontHeight);
    ~Readout() override;

    juce::Colour textColour;     ///< the text's colour; the ink's text colour at first
    bool alignLeft = false;      ///< set: from x 0; clear: centred
    juce::Colour shadowOverride; ///< when not transparent, the shadow in place of the ink's
    face::Ink ink;
    float fontHeight;

    /** Stores the text and repaints, only when it differs. */
    void setText (const juce::String& text);
    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics&) override;

private:
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Readout)
};
} // namespace solvey
