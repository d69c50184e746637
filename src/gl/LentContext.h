#pragma once

// An editor that draws itself and its windscreen through one GL context of its own.

#include "gl/Windscreen.h"

#include <juce_opengl/juce_opengl.h>

namespace scenery
{
/** Sets the editor's context up for a lent windscreen (OpenGL 3.2, the editor's components
    painted by it, frames only when asked) and attaches it to the editor and the windscreen.
    Where the display offers no GL it attaches nothing and marks the windscreen failed, so the
    editor paints the ordinary way; true when attached. */
bool attachLentContext (juce::OpenGLContext& context, juce::OpenGLRenderer& renderer, juce::Component& editor,
                        Windscreen& windscreen);
} // namespace scenery
