#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace face
{
/** A word in the plate typeface with the keys' letter spacing, cut with an ellipsis when it
    does not fit the area. */
void drawKeyWord (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float heightPx,
                  juce::Colour colour, juce::Justification justification);

namespace panel
{
/** A flat rounded key showing one word ("Add", "Save", "Copy"): lit on hover or when held lit,
    clicks on a release inside, and can flash a short confirmation in place of its word for
    1.4 s. Message thread only. */
class WordKey : public juce::Component, public juce::Timer
{
public:
    /** A key showing the word, not lit, with the pointing hand. */
    explicit WordKey (juce::String word);
    ~WordKey() override;

    /** A press released inside the key, while it is enabled. */
    std::function<void()> onClick;

    /** Holds the key lit, or lets it go. */
    void setLit (bool shouldBeLit);
    /** Shows the text in place of the word for 1400 ms; another flash starts the period again. */
    void flash (const juce::String& text);
    /** What the key shows now: the flash text while there is one, else the word. */
    juce::String shownText() const { return flashText.isNotEmpty() ? flashText : word; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    /** The flash is over: the word again. */
    void timerCallback() override;

private:
    juce::String word;
    juce::String flashText;
    bool lit = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WordKey)
};
} // namespace panel
} // namespace face
