#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The Corvane console's additions to the face's web export: the "cabin" sprite drawn from the
// whole cabin picture, and the hooks with which the export poses and shoots the three lever
// stops. Message thread only.
namespace halvor
{
class HalvorEditor;

/** The values as a JSON array. */
juce::var arrayVar (const juce::Array<juce::var>& values);
/** The component's bounds in its parent, under its transform when it has one. */
juce::Rectangle<float> boundsOf (const juce::Component& component);

/** Writes the "cabin" sprite set (id "cabin", quality 80) from the whole cabin picture at scale
    2, in the light the current channel gives (made at once), over the kept still or the
    painted sky. */
void writeCabinSprite (HalvorEditor& editor, const juce::File& folder);

/** Puts the console at lever stop s (clamped to the lever's stops) as the user's move does,
    the lever standing there at once, and the cabin in that stop's light. */
void selectStop (HalvorEditor& editor, int stop);
/** The view's first frame of a fresh sky scene at 3344 x 1882 for the channel selectStop made
    current, handed to done on the message thread (a null image when none could be had). The
    first valid frame of a channel other than 0 becomes the editor's still, "still.webp" and
    the cabin sprite's background. */
void shootStop (HalvorEditor& editor, int stop, std::function<void (juce::Image)> done);
/** The kept still, else the painted sky at the shown light (in 64ths) at scale 2. */
juce::Image stillForStop (HalvorEditor& editor, int stop);
/** While on, the editor counts the sky as showing: the cabin picture and layers stand aside. */
void forceSky (HalvorEditor& editor, bool on);
} // namespace halvor
