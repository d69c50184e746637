// The wake for window events left unread in the X client library's queue, on a real window.

// The test framework first: X11's macros (None among them) would break its declarations.
#include <gtest/gtest.h>

// The framework's X11 declarations, for its own connection (compiled without the shared
// precompiled header, see the folder's list).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "face/WindowEventWake.h"
#include "support/ui/ScreenTest.h"

#include <X11/extensions/XTest.h>

namespace
{
struct Part : juce::Component
{
    int entered = 0;
    void mouseEnter (const juce::MouseEvent&) override { ++entered; }
};

class WindowEventWakeOnScreen : public qmtest::ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        auto owned = std::make_unique<Part>();
        part = owned.get();
        part->setBounds (100, 100, 200, 120);
        window = std::move (owned);
        movePointer ({ 20, 20 }, 10);
        showWindow();
        pump (100);
    }

    /** Moves the pointer onto the part, then has the framework's connection read the move
        into the library's queue before the loop runs again, as a call waiting for a reply
        does; true once the move waits there. */
    bool strandAMoveOntoThePart()
    {
        auto* own = juce::XWindowSystem::getInstance()->getDisplay();
        const auto queued = [own] {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            return juce::X11Symbols::getInstance()->xEventsQueued (own, QueuedAfterReading);
        };
        const int before = queued();
        XTestFakeMotionEvent (display, -1, 200, 160, CurrentTime);
        XSync (display, False);
        const auto until = juce::Time::getMillisecondCounter() + 3000;
        while (queued() == before && juce::Time::getMillisecondCounter() < until)
        {
        }
        return queued() > before;
    }

    bool entersWithin (int ms)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (part->entered == 0 && juce::Time::getMillisecondCounter() < until)
            pump (5);
        return part->entered > 0;
    }

    Part* part = nullptr;
};

TEST_F (WindowEventWakeOnScreen, AMoveLeftInTheQueueWaitsUnreadUntilTheWakeHasItRead)
{
    // The framework alone: the move waits unread while nothing else comes.
    ASSERT_TRUE (strandAMoveOntoThePart());
    EXPECT_FALSE (entersWithin (150)) << "the framework read a move left in the queue by itself";
    EXPECT_TRUE (face::WindowEventWake::wakeIfWaiting());

    // Held as an editor holds it, the wake looks every two frames, and sends again when a
    // reply wait (a paint's completion check) took its event into the queue as well.
    juce::SharedResourcePointer<face::WindowEventWake> held;
    EXPECT_TRUE (entersWithin (3000));
}

} // namespace
