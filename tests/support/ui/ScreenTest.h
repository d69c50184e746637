#pragma once

// A fixture for tests that drive a real window with the pointer: a display, JUCE's GUI, and
// pointer motion and button presses sent through the XTEST extension.

#include "support/ui/ScopedDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>

struct _XDisplay;

namespace qmtest
{
/** Skips the test when there is no display or it has no XTEST extension. A derived SetUp
    calls this one first and returns when it skipped or failed. */
class ScreenTest : public ::testing::Test
{
protected:
    void SetUp() override;
    /** Closes the connection and takes the window off the desktop. */
    void TearDown() override;

    /** Puts the window on the desktop and waits until it has a peer. */
    void showWindow();

    /** Runs the message loop for ms milliseconds. */
    void pump (int ms);

    /** Moves the display's pointer to the global point, then runs the loop for settleMs. */
    void movePointer (juce::Point<int> globalPoint, int settleMs);

    /** Presses or releases X button which (1 left, 3 right), then runs the loop for settleMs
        and on, up to 3 s, until the framework holds the button as sent. */
    void pressButton (unsigned int which, bool down, int settleMs);

    ScopedDisplay screen;                                 ///< the display the window opens on
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui; ///< JUCE's GUI, started in SetUp
    std::unique_ptr<juce::Component> window;              ///< the test's window, if it opened one
    _XDisplay* display = nullptr;                         ///< the connection XTEST events go through
};
} // namespace qmtest
