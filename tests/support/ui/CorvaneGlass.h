#pragma once

// CorvaneAmp's cabin as a host shows it: where its window rows and the panel below them lie in
// a grab of the editor, whether the window shows the sky on OpenGL (worldInGlass), how bright
// that sky is at its top (dim in the storm of CLEAN, bright in the calm of DIRTY), and whether
// the panel round the wheel matches the factory folder's cabin art.

#include "support/ui/FaceMatch.h"
#include "support/ui/SceneGlass.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace qmtest
{
/** The window rows (40, 58, 1592, 584 of the 1672 x 941 design) in a stage of the grab, less a
    few pixels of their frame. */
inline juce::Rectangle<int> corvaneWindowIn (juce::Rectangle<int> stage)
{
    const double s = stage.getWidth() / 1672.0;
    return juce::Rectangle<double> (40.0 * s, 58.0 * s, 1592.0 * s, 584.0 * s).toNearestInt().reduced (4).translated (stage.getX(), stage.getY());
}

struct CorvaneView
{
    double like = 0.0;       // the share of the panel, left and right of the wheel, like the art
    std::string sky;         // empty when the window shows the sky on OpenGL, else what it shows
    double brightness = 0.0; // the window's top rows, 0 … 255
};

/** The grab's view of the stage; the art is the cabin's dashboard picture of the shown light. */
inline CorvaneView viewOfCorvane (const juce::Image& grab, juce::Rectangle<int> stage, const juce::Image& art)
{
    const double s = stage.getWidth() / 1672.0;
    const auto part = [&] (double x, double w) {
        return juce::Rectangle<double> (x * s, 660.0 * s, w * s, 281.0 * s).toNearestInt().translated (stage.getX(), stage.getY());
    };
    const double like = 0.5 * (shareLike (grab, part (0, 520), art, stage, 40) + shareLike (grab, part (1152, 520), art, stage, 40));
    const auto window = corvaneWindowIn (stage);
    return { like, worldInGlass (grab, window, "CorvaneAmp"), glassTopBrightness (grab, window) };
}
} // namespace qmtest
