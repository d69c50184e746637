#pragma once

// VintryAmp's cockpit as a host shows it: where its glass and the art below it lie in a grab of
// the editor, whether the grab shows the factory folder's cockpit picture and a sky that is
// not black, and whether that sky moves between two grabs.

#include "support/ui/FaceMatch.h"
#include "support/ui/UiKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qmtest
{
/** The cockpit's glass (152, 29, 1368, 241 of its 1672 x 941 design) in a stage of the grab,
    less a few pixels of its frame. */
inline juce::Rectangle<int> cockpitGlassIn (juce::Rectangle<int> stage)
{
    const double s = stage.getWidth() / 1672.0;
    return juce::Rectangle<double> (152.0 * s, 29.0 * s, 1368.0 * s, 241.0 * s).toNearestInt().reduced (4).translated (stage.getX(), stage.getY());
}

/** The stage below the glass and the badge that hangs into it (from 330 of 941 down). */
inline juce::Rectangle<int> cockpitBelowIn (juce::Rectangle<int> stage)
{
    return stage.withTrimmedTop (juce::roundToInt (330.0 * stage.getWidth() / 1672.0));
}

struct CockpitView
{
    double like = 0.0; // the share below the glass like the cockpit picture
    double dark = 1.0; // the share of the glass that is black
};

inline CockpitView viewOfCockpit (const juce::Image& grab, juce::Rectangle<int> stage, const juce::Image& cockpit)
{
    return { shareLike (grab, cockpitBelowIn (stage), cockpit, stage, 40), shareNear (grab, cockpitGlassIn (stage), juce::Colours::black, 6) };
}

/** The share of the area's pixels (on a 3-pixel grid) that differ by more than the tolerance
    between two grabs of one window. */
inline double shareMoved (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance)
{
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    int moved = 0, all = 0;
    for (int y = area.getY(); y < area.getBottom(); y += 3)
        for (int x = area.getX(); x < area.getRight(); x += 3)
        {
            ++all;
            moved += near (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance) ? 0 : 1;
        }
    return all > 0 ? (double) moved / all : 0.0;
}
} // namespace qmtest
