#pragma once

#include "appkit/ui/Chrome.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What the setup panel's two library pages share: their bottom bar of flat items, the dark
    well of their list and its drop outline. Message thread. */
namespace librarypage
{
/** The bottom bar of a page w × h: 26 px (less on a lower page), filled left to right. */
struct Bar
{
    Bar (int w, int h);

    /** The next slot after a gap: as wide as wanted and what is left allows. */
    juce::Rectangle<int> take (int gap, int wanted);
    /** What is left of the bar after a gap. */
    juce::Rectangle<int> rest (int gap);

    int width, y, height, x = 0;
};

/** The items' text colours: bright under the pointer, caption grey at rest. */
void styleItem (mirelka::appkit::chrome::FlatItem& item);

/** The list's well with its outline, orange and thicker while a drop hovers; the text in the
    middle when the list is empty. */
void paintWell (juce::Graphics& g, juce::Rectangle<float> area, bool dropHover, const juce::String& emptyText,
                juce::Rectangle<int> textArea);
} // namespace librarypage
