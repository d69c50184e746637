// A close request that a round trip on the message thread read into Xlib's queue, leaving the
// display connection empty: the program's window still hears it.

// Before the X11 headers, whose macros (None, Bool, Status) clash with it.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "standalone/shell/QueuedEventWake.h"
#include "support/ui/DisplayTest.h"

#include <chrono>
#include <memory>
#include <poll.h>

namespace
{
using Clock = std::chrono::steady_clock;

/** A window that notes the window manager's close request. */
class ClosableWindow final : public juce::DocumentWindow
{
public:
    ClosableWindow() : DocumentWindow ("Wake", juce::Colours::black, DocumentWindow::allButtons, true)
    {
        setUsingNativeTitleBar (true);
        setBounds (100, 100, 300, 200);
    }

    void closeButtonPressed() override { closed = true; }

    bool closed = false;
};

/** Runs the message loop until the window has been asked to close or the limit passes. */
bool closesWithin (ClosableWindow& window, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    while (! window.closed && Clock::now() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return window.closed;
}

/** True when the connection has bytes waiting to be read. */
bool connectionReadable (::Display* display)
{
    pollfd fd { juce::X11Symbols::getInstance()->xConnectionNumber (display), POLLIN, 0 };
    return poll (&fd, 1, 0) > 0;
}

class QueuedEventWakeTest : public ::testing::TestWithParam<bool>
{
};

TEST_P (QueuedEventWakeTest, ACloseRequestLeftInXlibsQueueReachesTheWindow)
{
    const bool quietDisplay = GetParam();
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);

    auto* x = juce::X11Symbols::getInstance();
    ASSERT_TRUE (x->loadAllSymbols());
    // The test's own connection plays the window manager. The framework knows the close
    // request's atoms only when they exist before it starts, as a window manager makes them.
    ::Display* manager = x->xOpenDisplay (nullptr);
    ASSERT_NE (manager, nullptr);
    const Atom protocols = x->xInternAtom (manager, "WM_PROTOCOLS", False);
    const Atom deleteWindow = x->xInternAtom (manager, "WM_DELETE_WINDOW", False);
    x->xSync (manager, False);

    {
        juce::ScopedJuceInitialiser_GUI gui;
        auto window = std::make_unique<ClosableWindow>();
        window->setVisible (true);
        standaloneShell::QueuedEventWake wake (*window);
        // Let the window's own first events (mapping, exposure) be read and handled.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        ASSERT_FALSE (window->closed);

        ::Display* framework = juce::XWindowSystem::getInstance()->getDisplay();
        const auto handle = (::Window) window->getPeer()->getNativeHandle();
        XEvent close {};
        close.xclient.type = ClientMessage;
        close.xclient.window = handle;
        close.xclient.message_type = protocols;
        close.xclient.format = 32;
        close.xclient.data.l[0] = (long) deleteWindow;
        close.xclient.data.l[1] = CurrentTime;
        x->xSendEvent (manager, handle, False, NoEventMask, &close);
        x->xSync (manager, False);

        // A round trip on the framework's connection outside its event handler, as a repaint
        // waiting for its completion makes: the server sends the request before the reply, so
        // it is in Xlib's queue now, and the connection holds nothing more to read.
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            x->xSync (framework, False);
        }
        ASSERT_GE (x->xEventsQueued (framework, QueuedAlready), 1);
        ASSERT_FALSE (connectionReadable (framework));

        if (quietDisplay)
        {
            // Nothing else arrives: only the wake brings the request to the window.
            EXPECT_TRUE (closesWithin (*window, std::chrono::seconds (5)));
        }
        else
        {
            // A check made at once sends a wake, and the whole queue is read, not only the
            // close request.
            EXPECT_TRUE (wake.check());
            EXPECT_TRUE (closesWithin (*window, std::chrono::seconds (5)));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (3 * standaloneShell::QueuedEventWake::intervalMs);
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            EXPECT_EQ (x->xEventsQueued (framework, QueuedAlready), 0);
        }
        window = nullptr;
    }
    x->xCloseDisplay (manager);
}

INSTANTIATE_TEST_SUITE_P (Wake, QueuedEventWakeTest, ::testing::Values (true, false),
                          [] (const auto& tested) { return tested.param ? std::string ("ByItsTimer") : std::string ("ByACheck"); });
} // namespace
