// Kept apart: the X11 headers this needs define names (None, Bool, Status) that clash with
// the rest of the code.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "clap/ClapDisplay.h"

namespace clapdisplay
{
void flushFrameworkDisplay() noexcept
{
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windows == nullptr)
        return;
    if (auto* display = windows->getDisplay())
        juce::X11Symbols::getInstance()->xFlush (display);
}
} // namespace clapdisplay
