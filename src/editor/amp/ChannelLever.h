#pragma once

#include "face/DetentLever.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The amp block's upright lever: a slot with one detent per position, a handle that springs
    into them, and the positions' names with a lamp each to its right. It never keeps a choice
    of its own: a moved lever tells its owner, and springs back to the position the owner last
    confirmed unless the owner confirms the new one (setChannels) before onChange returns.
    Message thread. */
class ChannelLever : public face::DetentLever, public juce::SettableTooltipClient
{
public:
    /** A lever of max(1, positions) detents. */
    explicit ChannelLever (int positions);
    ~ChannelLever() override;

    /** Told the position the user chose, once per gesture. */
    std::function<void (int)> onChange;

    /** One name per position; fewer leave the lower detents unnamed. */
    juce::StringArray labels;
    /** The position the owner confirmed; −1 for none. */
    int selected = -1;
    /** The label row under the pointer; −1 for none. */
    int hover = -1;
    /** The label rows, one per detent, set by resized. */
    std::vector<juce::Rectangle<float>> rows;

    /** The width that shows the widest of the names upper-cased, slot and lamps included. */
    static float preferredWidth (const juce::StringArray& names);

    /** Shows the names and confirms a position; a position outside the detents changes only
        the names and the confirmation. The handle glides there while the lever shows, and
        stands there at once otherwise; never reported back through onChange. */
    void setChannels (const juce::StringArray& names, int current);

    /** Tells the owner of position k and springs back unless the owner confirmed it. */
    void commit (int k);

    /** The label row holding the point; −1 when none. */
    int rowAt (juce::Point<float> point) const;

    /** A name as drawn in the room: upper-cased, cut with "…" (keeping at least its first
        three characters) until it fits. */
    static juce::String fittedLabel (const juce::String& name, float room);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    float pixelFor (float position) const override;
    float positionAt (float pixel) const override;

private:
    /** Whether the pointer is over the lever: the slot lights only then. */
    bool pointerInside = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelLever)
};
