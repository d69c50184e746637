#pragma once

// Picture checks for UI tests: headless snapshots, pixel checks with tolerance and goldens.
// Every snapshot is also written under the build folder's ui-shots/ for a look by eye.
// Timers are stepped by calling their timerCallback, never by waiting.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <vector>

namespace qmtest
{
/** The component painted into an image at scale 1, with the project look and feel; saved as
    ui-shots/<suite>/<test>-<name>.png in the build folder. */
juce::Image snapshot (juce::Component& component, const juce::String& name);

/** Writes the image under ui-shots/ and returns the file. */
juce::File saveShot (const juce::Image& image, const juce::String& name);

/** True when every channel (alpha included) is within the tolerance. */
bool near (juce::Colour a, juce::Colour b, int tolerance);

/** Checks one pixel's colour, naming the point and both colours when it fails. */
::testing::AssertionResult colourNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance);

/** The share of the area's pixels within the tolerance of the colour. */
double shareNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance);

/** The smallest rectangle holding every pixel of the area that differs from the background by
    more than the tolerance: the ink. Empty when there is none. */
juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour background, int tolerance,
                                juce::Rectangle<int> area = {});

/** For each row of the area, whether it holds ink. */
std::vector<bool> inkRows (const juce::Image& image, juce::Colour background, int tolerance,
                           juce::Rectangle<int> area = {});

/** The highest alpha of any pixel: the ink of a picture drawn on a transparent image. */
int peakAlpha (const juce::Image& image);

/** The buttons of hand-made mouse events. */
inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

/** A mouse event at the point of the component, as the framework would deliver it to the
    component's own handlers: for widgets that are not on screen. clicks counts a double click
    as 2. */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys mods = {}, juce::Point<float> downAt = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &component, &component, now, downAt, now, clicks, false);
}

/** How far a picture may stray from its golden. */
struct GoldenTolerance
{
    /** Per-channel difference a pixel may have and still count as matching. */
    int channel = 24;
    /** Share of pixels that may be off by more than that. */
    double shareOff = 0.002;
};

/** Compares the image with tests/<suite>/golden/<name>.png. On failure the actual picture,
    the golden and their difference are written under ui-shots/golden-failures/. With
    QM_UPDATE_GOLDEN=1 the golden is rewritten from the image instead. */
::testing::AssertionResult matchesGolden (const juce::Image& image, const juce::String& suite,
                                          const juce::String& name, GoldenTolerance tolerance = {});

/** The same check against a given golden picture, without files: what matchesGolden does. */
::testing::AssertionResult sameWithin (const juce::Image& actual, const juce::Image& expected,
                                       GoldenTolerance tolerance, juce::Image* difference = nullptr);
} // namespace qmtest

/** Expects the image to match its golden picture (see qmtest::matchesGolden). */
#define expectMatchesGolden(image, suite, name, ...) \
    EXPECT_TRUE (::qmtest::matchesGolden ((image), (suite), (name) __VA_OPT__ (, ) __VA_ARGS__))
