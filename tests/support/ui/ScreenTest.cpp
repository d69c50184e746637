#include "support/ui/ScreenTest.h"
#include "support/ui/DisplayTest.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace qmtest
{
void ScreenTest::SetUp()
{
    if (! screen.available)
        GTEST_SKIP() << noDisplay;
    gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    int event, error, major, minor;
    if (! XTestQueryExtension (display, &event, &error, &major, &minor))
        GTEST_SKIP() << "the display has no XTEST extension";
}

void ScreenTest::TearDown()
{
    // A fade still running (a dropped drag's image fades out for 120 ms, longer when the loop
    // is starved) keeps a window of its own on the desktop; ended by the framework's
    // shutdown, after its X connection closed, it would write to the closed connection.
    // Ended here, it goes while the connection is still up.
    if (gui != nullptr)
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (false);
    if (display != nullptr)
        XCloseDisplay (display);
    display = nullptr;
    if (window != nullptr)
        window->removeFromDesktop();
    window.reset();
}

void ScreenTest::showWindow()
{
    window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window->setVisible (true);
    pump (200);
    ASSERT_NE (window->getPeer(), nullptr);
}

void ScreenTest::pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

void ScreenTest::movePointer (juce::Point<int> globalPoint, int settleMs)
{
    XTestFakeMotionEvent (display, -1, globalPoint.x, globalPoint.y, CurrentTime);
    XSync (display, False);
    pump (settleMs);
}

void ScreenTest::pressButton (unsigned int which, bool down, int settleMs)
{
    XTestFakeButtonEvent (display, which, down ? True : False, CurrentTime);
    XSync (display, False);
    pump (settleMs);
    // On a loaded machine the framework may not have read the event yet. It reads a display's
    // events in order, so once it holds the button as sent, every motion before it was seen too.
    // A press over none of the program's windows is never seen: that only costs the wait.
    const auto& mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto until = juce::Time::getMillisecondCounter() + 3000;
    while (mouse.isDragging() != down && juce::Time::getMillisecondCounter() < until)
        pump (5);
}
} // namespace qmtest
