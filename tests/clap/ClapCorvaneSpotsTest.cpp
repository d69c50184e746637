// The Corvane editor in the built CLAP file, in our CLAP test host's window on a display of its
// own: the pointer resting on the compressor knob brings up the COMP tag over it.

#include "ClapEditorWindow.h"
#include "ClapTestHost.h"
#include "appkit/Folders.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/CorvaneTag.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/HostWindow.h"
#include "support/ui/UiKit.h"
#include "support/ui/WindowGrab.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
using namespace clapHost;
using namespace qmtest::corvaneTag;

TEST (ClapCorvaneSpots, RestingOnTheCompressorKnobShowsItsTag)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));

    // The pointer is moved through XTEST below, so the window is asked for with it.
    qmtest::HostWindow hostWindow ({ .xtest = true, .quietErrors = true });
    QM_HOST_WINDOW_OR_SKIP (hostWindow);
    Display* display = hostWindow.display();
    const Window parent = hostWindow.openParent (1200, 700);

    TestHost host;
    const auto* plugin = host.create (builtFactory(), "com.quillmoor.corvaneamp");
    ASSERT_NE (plugin, nullptr);
    const auto* gui = extension<clap_plugin_gui> (plugin, CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    ASSERT_TRUE (host.activate (plugin, 48000.0, 256, 256));
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    // The child's handle is kept because pointer positions are given relative to it and the grabs
    // read it.
    const auto child = (Window) embedEditor (host, plugin, *gui, display, parent);
    ASSERT_NE (child, 0u) << "the editor is not inside the host's window";

    // Takes a point in the editor's own pixels. XTEST with screen -1 moves in root coordinates, so
    // the point is translated first: with the child's corner at (100, 50) on the root, (512, 150)
    // becomes (612, 200).
    const auto move = [&] (juce::Point<int> p) {
        int x = 0, y = 0;
        Window under = 0;
        XTranslateCoordinates (display, child, DefaultRootWindow (display), p.x, p.y, &x, &y, &under);
        XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
        XSync (display, False);
    };
    const auto grab = [&] {
        XSync (display, False);
        return qmtest::grabWindow (display, child);
    };

    // Away from every part first, until the cabin shows.
    move ({ 512, 150 });
    juce::Image before;
    // The wait's result is not checked: on a timeout the last grab stays in `before` and the
    // checks below judge it. The cabin counts as shown once under 60% of the area is near black.
    pumpUntil (
        host, plugin, [&] {
            before = grab();
            return qmtest::shareNear (before, { 0, 0, 1024, 576 }, juce::Colours::black, 8) < 0.6;
        },
        60000, 100);
    ASSERT_TRUE (before.isValid());
    // The limits leave a gap: a share of 0.25 fails here and would also fail as a shown tag below.
    EXPECT_LT (tagShare (before), 0.2) << "no tag before the pointer rests";

    move (compKnob());
    juce::Image after;
    // Declared outside the lambda so that the last measured share outlives the wait and is what
    // the final check reads.
    double share = 0.0;
    pumpUntil (
        host, plugin, [&] {
            after = grab();
            share = tagShare (after);
            return share > 0.3;
        },
        5000, 100);
    // Saved ahead of the check, so a failing run leaves its picture too.
    qmtest::saveShot (after, "CorvaneAmp-clap-comp-tag");
    EXPECT_GT (share, 0.3) << "the COMP tag over the knob";

    closeEditor (host, plugin, *gui);
}
} // namespace
