#pragma once

// The pixels of an X window as the server holds them (what a host's window shows, a plug-in's
// embedded window included), for tests of editors opened by real hosts.

#include <juce_graphics/juce_graphics.h>

struct _XDisplay;

namespace qmtest
{
/** The window's pixels as an opaque image (XGetImage); an invalid image when it cannot be read. */
juce::Image grabWindow (_XDisplay* display, unsigned long window);

/** The window's pixels within the rectangle of its own coordinates. */
juce::Image grabWindow (_XDisplay* display, unsigned long window, juce::Rectangle<int> area);

/** A connection to the test's display; a server started for the test may still be busy on a
    loaded machine, so it is asked again for five seconds. Null when it never answers. */
_XDisplay* openDisplayPatiently();

/** The only child window of the parent (a plug-in's editor in a host's window); 0 when it has
    none or several. */
unsigned long onlyChildOf (_XDisplay* display, unsigned long parent);
} // namespace qmtest
