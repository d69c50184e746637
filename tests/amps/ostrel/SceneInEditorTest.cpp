// The Kelbry and Ostrel amps' editors as a host opens them (createEditor on a prepared amp of
// the built test factory folder), shown on the test's display: the windscreen runs its GPU view
// and the glass shows the world's own scene, the Ice's black sky over bright ice and the Plains'
// warm sky, not the "1993" view's palette.

#include "amps/ostrel/ice/IceDrive.h"
#include "OpenedDashboard.h"
#include "amps/ostrel/plains/PlainsDrive.h"
#include "products/Products.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/SceneGlass.h"
#include "support/ui/UiKit.h"
#include "support/ui/WindowGrab.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// Last: Xlib's macros (None, Status) would clash with the names above.
#include <X11/Xlib.h>

namespace
{
TEST (SceneInEditorGl, KelbryAndOstrelShowTheirOwnScenesInTheGlass)
{
    qmtest::ScopedDisplay screen;
    QM_SOFTWARE_GL_OR_SKIP (screen);
    for (const Product* product : { &products::kelbry(), &products::ostrel() })
    {
        const juce::String name (product->name);
        SCOPED_TRACE (name);
        dashhost::OpenedDashboard opened (*product);
        auto* console = opened.console;
        auto& editor = opened.editor;
        ASSERT_NE (console, nullptr);
        ASSERT_TRUE (console->paintsThroughGl()) << "the test display offers GL";
        auto& ws = *console->windscreen;

        opened.show();
        auto& window = *opened.window;
        auto* loop = juce::MessageManager::getInstance();
        // Frames on a loaded machine's software renderer: wait for the first ones generously.
        const auto drawing = [&] { return ws.renderSide.renderWidth.load() > 0 && ws.renderSide.ringWritten.load() > 2; };
        for (int i = 0; i < 600 && ! drawing(); ++i)
            loop->runDispatchLoopUntil (50);
        const auto stats = ws.stats();
        EXPECT_EQ (stats.view, scenery::View::gpu) << stats.status;
        EXPECT_FALSE (stats.failed) << stats.status;
        ASSERT_TRUE (drawing()) << "the scene draws frames and times them";
        loop->runDispatchLoopUntil (300);

        Display* display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
        XSync (display, False);
        const auto xWindow = (Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
        const auto grab = qmtest::grabWindow (display, xWindow);
        XCloseDisplay (display);
        ASSERT_TRUE (grab.isValid());
        qmtest::saveShot (grab, name + "-editor-scene");

        const auto area = editor->getBounds().getPosition();
        const juce::Rectangle<int> glass (console->glassArea[0] + area.x, console->glassArea[1] + area.y, console->glassArea[2],
                                          console->glassArea[3]);
        ASSERT_GT (glass.getWidth(), 100);
        EXPECT_EQ (qmtest::worldInGlass (grab, glass, name), "");
    }
}
} // namespace
