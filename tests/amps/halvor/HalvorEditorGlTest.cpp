// The Corvane editor on a display, as a host shows it: the sky scene renders through the
// editor's own context on Mesa's software renderer; the editor opens and closes during frames
// with its context detached first; where the display offers no GL it paints itself the
// ordinary way, with the painted sunset behind the cabin.

#include "amps/halvor/HalvorEditor.h"
#include "products/Products.h"
#include "support/PlayingAmp.h"
#include "support/gl/GlKit.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/UiKit.h"
#include "support/ui/WindowGrab.h"

#include <gtest/gtest.h>

#include <functional>

// Last: Xlib's macros (None, Status, KeyPress) would clash with the names above.
#include <X11/Xlib.h>

namespace
{
/** Turns the message loop until the condition holds, for at most this long. */
bool waitFor (const std::function<bool()>& done, int timeoutMs)
{
    auto* loop = juce::MessageManager::getInstance();
    for (int waited = 0; waited < timeoutMs && ! done(); waited += 20)
        loop->runDispatchLoopUntil (20);
    return done();
}

/** The share of the area's pixels darker than a few steps above black. */
double blackShare (const juce::Image& image, juce::Rectangle<int> area)
{
    int dark = 0, all = 0;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = area.getY(); y < area.getBottom(); y += 4)
        for (int x = area.getX(); x < area.getRight(); x += 4)
        {
            const auto c = data.getPixelColour (x, y);
            ++all;
            dark += c.getRed() < 8 && c.getGreen() < 8 && c.getBlue() < 8 ? 1 : 0;
        }
    return all > 0 ? (double) dark / all : 1.0;
}

void keepShot (const juce::Image& image, const char* name)
{
    const juce::File folder ("/work/notes/shots/164");
    if (! image.isValid() || ! folder.getParentDirectory().isDirectory())
        return;
    folder.createDirectory();
    juce::FileOutputStream out (folder.getChildFile (juce::String (name) + ".png"));
    if (out.openedOk())
    {
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

juce::Image grabOf (juce::Component& editor)
{
    Display* x = XOpenDisplay (nullptr);
    if (x == nullptr)
        return {};
    XSync (x, False);
    const auto window = (Window) (juce::pointer_sized_uint) editor.getPeer()->getNativeHandle();
    auto image = qmtest::grabWindow (x, window);
    XCloseDisplay (x);
    return image;
}

TEST (HalvorEditorNoGlx, WithoutGlxTheEditorPaintsTheCabinItself)
{
    qmtest::ScopedDisplay display (false);
    QM_SKIP_WITHOUT_DISPLAY (display);
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::PlayingAmp amp (products::corvane(), 48000.0, 256, QM_TEST_FACTORY_DIR);
    std::unique_ptr<juce::AudioProcessorEditor> made (amp.processor->createEditor());
    auto* editor = dynamic_cast<halvor::HalvorEditor*> (made.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_FALSE (editor->paintsThroughGl());
    EXPECT_TRUE (editor->windscreen->stats().failed);
    EXPECT_FALSE (editor->skyShowing());

    editor->addToDesktop (0);
    editor->setVisible (true);
    juce::Image grab;
    const juce::Rectangle<int> stage (0, 0, 1024, 576);
    // Painted the ordinary way: the window holds the cabin, not the context's black.
    waitFor (
        [&] {
            editor->onVBlank();
            grab = grabOf (*editor);
            return grab.isValid() && blackShare (grab, stage) < 0.6;
        },
        20000);
    keepShot (grab, "corvane-no-glx");
    ASSERT_TRUE (grab.isValid());
    EXPECT_LT (blackShare (grab, stage), 0.6) << "a blank editor";
    editor->removeFromDesktop();
}

TEST (HalvorEditorGl, TheSkyRendersThroughTheEditorsContext)
{
    qmtest::ScopedDisplay screen;
    QM_SOFTWARE_GL_OR_SKIP (screen);
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::PlayingAmp amp (products::corvane(), 48000.0, 256, QM_TEST_FACTORY_DIR);
    std::unique_ptr<juce::AudioProcessorEditor> made (amp.processor->createEditor());
    auto* editor = dynamic_cast<halvor::HalvorEditor*> (made.get());
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (editor->paintsThroughGl()) << "the test display offers GL";
    EXPECT_FALSE (editor->windscreen->context.isAttached()) << "the windscreen gave its own context up";
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& ws = *editor->windscreen;
    // Frames timed so far: the per-window frame count is emptied every second, and on a software
    // renderer the sky's frames may lie more than a second apart.
    ASSERT_TRUE (waitFor ([&] { return ws.renderSide.ringWritten.load() >= 3 || ws.stats().failed; }, 120000)) << ws.stats().status;
    EXPECT_FALSE (ws.stats().failed) << ws.stats().status;
    EXPECT_TRUE (editor->glContext.isAttached());
    qmtest::keepGlLibrariesMapped();
    waitFor ([&] { return editor->skyShowing(); }, 20000);
    keepShot (grabOf (*editor), "corvane-gl");
    editor->removeFromDesktop();
}

TEST (HalvorEditorGlLifecycle, OpensAndClosesDuringFramesContextFirst)
{
    qmtest::ScopedDisplay screen;
    QM_SOFTWARE_GL_OR_SKIP (screen);
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::PlayingAmp amp (products::corvane(), 48000.0, 256, QM_TEST_FACTORY_DIR);
    // Each round closes the editor while its context renders. The first lets the sky build and
    // closes among its frames; the others hold the prepared scene back from its slow software
    // build, so that fifty rounds stay short, and close at different stages of the context's
    // start and its component frames.
    for (int round = 0; round < 50; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        std::unique_ptr<juce::AudioProcessorEditor> made (amp.processor->createEditor());
        auto* editor = dynamic_cast<halvor::HalvorEditor*> (made.get());
        ASSERT_NE (editor, nullptr);
        auto& ws = *editor->windscreen;
        ws.messageSide.sceneHeld = round > 0;
        editor->addToDesktop (0);
        editor->setVisible (true);
        if (round == 0)
            EXPECT_TRUE (waitFor ([&] { return ws.renderSide.ringWritten.load() >= 2 || ws.stats().failed; }, 120000)) << ws.stats().status;
        else
            waitFor ([&] { return editor->glContext.isActive(); }, 2000);
        for (int i = 0; i < round % 4; ++i)
        {
            editor->onVBlank();
            editor->glContext.triggerRepaint();
            waitFor ([] { return false; }, 20);
        }
        made.reset();
    }
    qmtest::keepGlLibrariesMapped();
}
} // namespace
