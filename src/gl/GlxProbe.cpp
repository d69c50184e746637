// Kept apart: the X11 and GLX headers define names (None, Bool, Status) that clash with the
// rest of the code.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <GL/glx.h>

#include "gl/GlxProbe.h"

namespace gpu
{
bool displayOffersGl()
{
    // The framework takes GL for granted on X: on a server without GLX its render thread
    // would use a frame-buffer configuration it never got. Ask the server first, once.
    static const bool offered = [] {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        if (display == nullptr)
            return false;
        juce::XWindowSystemUtilities::ScopedXLock lock;
        int errorBase = 0, eventBase = 0;
        if (! glXQueryExtension (display, &errorBase, &eventBase))
            return false;
        const int attributes[] { GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_DOUBLEBUFFER, True, None };
        int count = 0;
        auto* configs = glXChooseFBConfig (display, juce::X11Symbols::getInstance()->xDefaultScreen (display), attributes, &count);
        if (configs != nullptr)
            juce::X11Symbols::getInstance()->xFree (configs);
        return configs != nullptr && count > 0;
    }();
    return offered;
}
} // namespace gpu
