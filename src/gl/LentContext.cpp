#include "gl/LentContext.h"

#include "gl/GlxProbe.h"

namespace scenery
{
bool attachLentContext (juce::OpenGLContext& context, juce::OpenGLRenderer& renderer, juce::Component& editor,
                        Windscreen& windscreen)
{
    context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    context.setRenderer (&renderer);
    context.setComponentPaintingEnabled (true);
    context.setContinuousRepainting (false);
    // A context that can never be made would leave the whole editor blank.
    if (! gpu::displayOffersGl())
    {
        windscreen.renderSide.failed = true;
        return false;
    }
    context.attachTo (editor);
    windscreen.attach();
    return true;
}
} // namespace scenery
