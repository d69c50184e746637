#pragma once

// Where the Corvane editor, open at its own 1024 x 576 in a host's window, shows its name tag
// for the compressor knob, for the hosts' tests that rest the pointer there.

#include "face/Theme.h"
#include "support/ui/UiKit.h"

#include <juce_graphics/juce_graphics.h>

namespace qmtest::corvaneTag
{
/** The stage is 1024 / 1672 of its size in the window, from the top left. */
inline juce::Point<int> windowPoint (double x, double y)
{
    constexpr double scale = 1024.0 / 1672.0;
    return { juce::roundToInt (x * scale), juce::roundToInt (y * scale) };
}

/** The compressor knob's middle in the window. */
inline juce::Point<int> compKnob() { return windowPoint (354.5, 843.5); }

/** The middle of the COMP tag's box: it stands centred 14 units above the knob (323, 812, 63, 63). */
inline juce::Rectangle<int> compTag() { return { windowPoint (334, 784), windowPoint (375, 800) }; }

/** How much of the tag's middle is the tag's dark fill in a grab of the editor: about half, round its
    letters, where the bare panel has none. */
inline double tagShare (const juce::Image& grab) { return shareNear (grab, compTag(), ::ui::theme::well, 40); }
} // namespace qmtest::corvaneTag
