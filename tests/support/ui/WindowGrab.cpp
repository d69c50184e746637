/*
 * Copies the pixels of an X window into a JUCE image, and helps find the display and window to
 * copy from. The whole-window overload asks the server for the size and hands it to the rectangle
 * overload, which does the copying. Both report failure with an invalid image.
 */
#include "support/ui/WindowGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qmtest
{
juce::Image grabWindow (_XDisplay* display, unsigned long window)
{
    XWindowAttributes attributes {};
    if (display == nullptr || XGetWindowAttributes (display, window, &attributes) == 0)
        return {};
    return grabWindow (display, window, { 0, 0, attributes.width, attributes.height });
}

juce::Image grabWindow (_XDisplay* display, unsigned long window, juce::Rectangle<int> area)
{
    if (display == nullptr || area.isEmpty())
        return {};
    XImage* x = XGetImage (display, window, area.getX(), area.getY(), (unsigned) area.getWidth(),
                           (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (x == nullptr)
        return {};
    // The image may start uncleared because the loops below write each of its pixels.
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int px = 0; px < area.getWidth(); ++px)
        {
            const auto p = XGetPixel (x, px, y);
            // Red is read from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, so 0x336699
            // gives 0x33, 0x66 and 0x99.
            image.setPixelAt (px, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff), (juce::uint8) (p & 0xff)));
        }
    XDestroyImage (x);
    return image;
}

_XDisplay* openDisplayPatiently()
{
    Display* display = XOpenDisplay (nullptr);
    for (int attempt = 0; attempt < 50 && display == nullptr; ++attempt)
    {
        juce::Thread::sleep (100);
        display = XOpenDisplay (nullptr);
    }
    return display;
}

unsigned long onlyChildOf (_XDisplay* display, unsigned long parent)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    Window child = 0;
    if (display != nullptr && XQueryTree (display, parent, &root, &up, &children, &count) != 0)
    {
        if (count == 1)
            child = children[0];
        XFree (children);
    }
    return child;
}
} // namespace qmtest
