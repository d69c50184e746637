#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AmpEditor;

/** The developer switches' hand-over of an open editor: each waits 3000 ms, then works on
    the editor only when it still exists. Until the web export itself exists, both write a
    picture of the whole editor as it is drawn then. Message thread. */
namespace WebFaceplate
{
/** The milliseconds both wait after the editor opened. */
inline constexpr int delayMs = 3000;

/** Writes the faceplate into the folder ("faceplate.png") 3000 ms later. */
void exportAfterOpening (AmpEditor& editor, const juce::File& folder);
/** Writes the live shot of the editor into the file 3000 ms later; the direct-input
    recording is the one the shot is to play (not played yet). */
void liveShotAfterOpening (AmpEditor& editor, const juce::File& shot, const juce::File& directInput);
} // namespace WebFaceplate
