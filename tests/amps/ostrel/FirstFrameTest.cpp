// The dashboard amps' first frames as a host opens the editor (createEditor on a prepared amp of
// the built test factory folder, shown on the test's display): the world is held back after its
// preparation, and the first frame the X server shows already holds the whole dashboard, with
// the still picture standing in on the glass; once the world is let go it joins the frames.
// And an editor whose glass fell to the "1993" view for slow frames, on a clock the test steps.

#include "OpenedDashboard.h"
#include "appkit/SettingsStore.h"
#include "products/Products.h"
#include "support/ui/SceneGlass.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/UiKit.h"
#include "support/ui/WindowGrab.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

// Last: Xlib's macros (None, Status) would clash with the names above.
#include <X11/Xlib.h>

namespace
{
bool dark (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue() < 24; }

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// A grid of points across an area, inset from its edges.
std::vector<juce::Point<int>> grid (juce::Rectangle<int> area, int across, int down)
{
    std::vector<juce::Point<int>> points;
    for (int j = 0; j < down; ++j)
        for (int i = 0; i < across; ++i)
            points.push_back ({ area.getX() + area.getWidth() * (2 * i + 1) / (2 * across),
                                area.getY() + area.getHeight() * (2 * j + 1) / (2 * down) });
    return points;
}

// How many of the points show the reference's colour in the grab (offset by where the editor
// lies in the window); any point the reference paints that the grab leaves dark is named.
int matching (const juce::Image& grab, juce::Point<int> offset, const juce::Image& reference, const std::vector<juce::Point<int>>& points,
              juce::String& darkPoints)
{
    int n = 0;
    for (const auto p : points)
    {
        const auto want = reference.getPixelAt (p.x, p.y), got = grab.getPixelAt (p.x + offset.x, p.y + offset.y);
        if (! dark (want) && dark (got))
            darkPoints << p.toString() << " ";
        n += near (want, got, 24) ? 1 : 0;
    }
    return n;
}

TEST (FirstFrameGl, TheFirstFrameShowsTheDashboardAndTheStandInWhileTheWorldBuilds)
{
    qmtest::ScopedDisplay screen;
    QM_SOFTWARE_GL_OR_SKIP (screen);
    for (const Product* product : { &products::tamsel(), &products::ostrel() })
    {
        const juce::String name (product->name);
        SCOPED_TRACE (name);
        dashhost::OpenedDashboard opened (*product);
        auto* console = opened.console;
        auto& editor = opened.editor;
        ASSERT_NE (console, nullptr);
        ASSERT_TRUE (console->paintsThroughGl()) << "the test display offers GL";
        auto& ws = *console->windscreen;
        ws.messageSide.sceneHeld = true;
        ASSERT_EQ (ws.messageSide.view, scenery::View::gpu);

        // The editor painted the ordinary way: what its first frame must show.
        const auto reference = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const juce::Rectangle<int> glass (console->glassArea[0], console->glassArea[1], console->glassArea[2], console->glassArea[3]);
        ASSERT_GT (glass.getWidth(), 100);
        const auto below = editor->getLocalBounds().withTrimmedTop (editor->getHeight() * 6 / 10);
        const auto dashboardPoints = grid (below, 8, 3), glassPoints = grid (glass.reduced (glass.getWidth() / 10, glass.getHeight() / 10), 4, 2);
        int painted = 0;
        for (const auto p : dashboardPoints)
            painted += dark (reference.getPixelAt (p.x, p.y)) ? 0 : 1;
        ASSERT_GE (painted, 20) << "the dashboard paints most of its lower part";

        opened.show();
        auto& window = *opened.window;
        auto* loop = juce::MessageManager::getInstance();
        Display* display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
        const auto xWindow = (Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
        const auto offset = editor->getBounds().getPosition();
        const auto grab = [&] {
            XSync (display, False);
            return qmtest::grabWindow (display, xWindow);
        };
        const auto anyShown = [&] (const juce::Image& image) {
            for (const auto p : dashboardPoints)
                if (image.isValid() && ! dark (image.getPixelAt (p.x + offset.x, p.y + offset.y)))
                    return true;
            return false;
        };

        // The first frame the X server shows, on a loaded machine's software renderer.
        juce::Image first;
        for (int i = 0; i < 1500 && ! anyShown (first); ++i)
        {
            loop->runDispatchLoopUntil (10);
            first = grab();
        }
        ASSERT_TRUE (anyShown (first)) << "a frame came";
        EXPECT_FALSE (ws.canRender()) << "the world is still held back";
        qmtest::saveShot (first, name + "-first-frame");
        juce::String darkPoints;
        EXPECT_GE (matching (first, offset, reference, dashboardPoints, darkPoints), (int) dashboardPoints.size() * 9 / 10);
        EXPECT_TRUE (darkPoints.isEmpty()) << "dark in the first frame where the dashboard paints: " << darkPoints;
        juce::String darkGlass;
        EXPECT_EQ (matching (first, offset, reference, glassPoints, darkGlass), (int) glassPoints.size()) << "the still stands in";

        // Let go, the world builds and joins the frames; the dashboard stays.
        ws.messageSide.sceneHeld = false;
        for (int i = 0; i < 600 && ! ws.canRender(); ++i)
            loop->runDispatchLoopUntil (50);
        ASSERT_TRUE (ws.canRender()) << ws.stats().status;
        const auto frames = ws.renderSide.ringWritten.load();
        for (int i = 0; i < 600 && ws.renderSide.ringWritten.load() < frames + 3; ++i)
            loop->runDispatchLoopUntil (50);
        const auto joined = grab();
        XCloseDisplay (display);
        qmtest::saveShot (joined, name + "-world-joined");
        EXPECT_EQ (qmtest::worldInGlass (joined, glass.translated (offset.x, offset.y), name), "");
        juce::String darkLater;
        matching (joined, offset, reference, dashboardPoints, darkLater);
        EXPECT_TRUE (darkLater.isEmpty()) << darkLater;
    }
}

// Frames too slow for the rate at the lowest scale: the glass falls to the "1993" view and the
// editor stops compositing through GL; choosing the world again takes GL up again and keeps it.
TEST (FirstFrameGl, AnEditorWhoseGlassFellPaintsTheOrdinaryWayUntilTheWorldIsChosenAgain)
{
    qmtest::ScopedDisplay screen;
    QM_SOFTWARE_GL_OR_SKIP (screen);
    dashhost::OpenedDashboard opened (products::ostrel());
    auto* console = opened.console;
    ASSERT_NE (console, nullptr);
    ASSERT_TRUE (console->paintsThroughGl()) << "the test display offers GL";
    auto& ws = *console->windscreen;
    double clock = 100.0;
    ws.messageSide.now = [&] { return clock; };
    ws.resetClock();
    const auto slowWindows = [&] (int n) {
        for (int w = 0; w < n; ++w)
        {
            clock += 1.0;
            for (int i = 0; i < 4; ++i)
                ws.renderSide.frameRing[ws.renderSide.ringWritten.fetch_add (1) % 256] = 80.0f;
            ws.renderSide.gpuFrames = 4;
            ws.onVBlank();
        }
    };
    slowWindows (14);
    EXPECT_EQ (ws.messageSide.view, scenery::View::gpu);
    EXPECT_TRUE (console->paintsThroughGl());
    slowWindows (1);
    EXPECT_EQ (ws.messageSide.view, scenery::View::cpu1993);
    EXPECT_EQ (ws.messageSide.status, "1993: 80.0 ms a frame at scale 0.5");
    EXPECT_FALSE (console->paintsThroughGl());

    console->chooseView (scenery::View::gpu);
    EXPECT_EQ (ws.messageSide.view, scenery::View::gpu);
    EXPECT_TRUE (console->paintsThroughGl());
    EXPECT_TRUE (ws.messageSide.keepsGpuView);
    EXPECT_EQ (mirelka::appkit::SettingsStore::storeFor ("OstrelAmp").get ("landscape", juce::String()).toString(), "plains");
    slowWindows (20);
    EXPECT_EQ (ws.messageSide.view, scenery::View::gpu) << "chosen again, it stays";
    EXPECT_TRUE (console->paintsThroughGl());
}
} // namespace
