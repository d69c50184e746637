#pragma once

#include "editor/widgets/Selector.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AmpProcessor;

/** The bottom line of the flagship editor: a play/stop button, the riff selector and the word
    "Demo". It holds no playing state: the icon follows the processor's demo player at each
    repaint. Message thread. */
class DemoStrip : public juce::Component
{
public:
    /** Lists the product kind's riffs and loads riff 0. */
    explicit DemoStrip (AmpProcessor& processor);
    ~DemoStrip() override;

    /** The play button: (0, 2, the width clamped to 0 … 46, the height − 4, not below 0). */
    juce::Rectangle<int> buttonArea() const;
    /** Starts the riff, or stops it and has it start again from its first sample; the editor's
        Space key calls this too. */
    void toggle();

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    AmpProcessor& processor;
    /** Picks the riff; loading one does not start it. */
    Selector selector;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DemoStrip)
};
