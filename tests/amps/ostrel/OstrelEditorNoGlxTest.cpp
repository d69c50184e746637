// Where the display offers no GL the family's editor paints itself the ordinary way: the
// dashboard and the "1993" glass show in the window as the X server holds it.

#include "amps/ostrel/OstrelEditor.h"
#include "products/Products.h"
#include "support/PlayingAmp.h"
#include "support/ui/FaceMatch.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/UiKit.h"
#include "support/ui/WindowGrab.h"

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Status, KeyPress) would clash with the names above.
#include <X11/Xlib.h>

namespace
{
TEST (OstrelEditorNoGlx, OnADisplayWithoutGlxTheDashboardAndThe1993GlassShow)
{
    qmtest::ScopedDisplay display (false);
    QM_SKIP_WITHOUT_DISPLAY (display);
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::PlayingAmp amp (products::tamsel(), 48000.0, 256, QM_TEST_FACTORY_DIR);
    ostrel::OstrelEditor editor (*amp.processor);
    EXPECT_FALSE (editor.paintsThroughGl());
    EXPECT_TRUE (editor.windscreen->renderSide.failed.load());
    EXPECT_EQ (editor.windscreen->messageSide.view, scenery::View::cpu1993);

    editor.addToDesktop (0);
    editor.setVisible (true);
    Display* x = XOpenDisplay (nullptr);
    ASSERT_NE (x, nullptr);
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto window = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    const auto dashboard = qmtest::factoryPicture (QM_TEST_FACTORY_DIR, "TamselAmp", "dashboard.webp");
    ASSERT_TRUE (dashboard.isValid());
    const juce::Rectangle<int> stage (0, 0, 1024, 576);
    juce::Image grab;
    double like = 0.0;
    for (int attempt = 0; attempt < 100 && like < 0.5; ++attempt)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        XSync (x, False);
        grab = qmtest::grabWindow (x, window);
        like = qmtest::shareLike (grab, stage.withTrimmedTop (262), dashboard, stage, 40);
    }
    qmtest::saveShot (grab, "TamselAmp-no-glx");
    EXPECT_GE (like, 0.5) << "the dashboard does not show";
    EXPECT_LT (qmtest::shareNear (grab, stage.withHeight (250), juce::Colours::black, 6), 0.9) << "the glass is blank";
    editor.removeFromDesktop();
    XCloseDisplay (x);
}
} // namespace
