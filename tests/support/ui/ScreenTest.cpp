#include "support/ui/ScreenTest.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace qmtest
{
void ScreenTest::SetUp()
{
    if (! screen.available)
        GTEST_SKIP() << "no X display and no Xvfb";
    gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    int event, error, major, minor;
    if (! XTestQueryExtension (display, &event, &error, &major, &minor))
        GTEST_SKIP() << "the display has no XTEST extension";
}

void ScreenTest::TearDown()
{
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
    XFlush (display);
    pump (settleMs);
}

void ScreenTest::pressButton (unsigned int which, bool down, int settleMs)
{
    XTestFakeButtonEvent (display, which, down ? True : False, CurrentTime);
    XFlush (display);
    pump (settleMs);
}
} // namespace qmtest
