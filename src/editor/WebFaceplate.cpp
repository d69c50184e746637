#include "editor/WebFaceplate.h"

#include "editor/AmpEditor.h"

namespace WebFaceplate
{
namespace
{
void writePicture (juce::Component& editor, const juce::File& file)
{
    if (editor.getWidth() <= 0 || editor.getHeight() <= 0 || ! file.getParentDirectory().createDirectory())
        return;
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    juce::PNGImageFormat png;
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        png.writeImageToStream (image, out);
}

void afterOpening (AmpEditor& editor, juce::File file)
{
    // The editor may be closed before the delay runs out; then there is nothing to draw.
    juce::Component::SafePointer<juce::Component> alive (&editor);
    juce::Timer::callAfterDelay (delayMs, [alive, file] {
        if (alive != nullptr)
            writePicture (*alive, file);
    });
}
} // namespace

void exportAfterOpening (AmpEditor& editor, const juce::File& folder)
{
    afterOpening (editor, folder.getChildFile ("faceplate.png"));
}

void liveShotAfterOpening (AmpEditor& editor, const juce::File& shot, const juce::File&)
{
    afterOpening (editor, shot);
}
} // namespace WebFaceplate
