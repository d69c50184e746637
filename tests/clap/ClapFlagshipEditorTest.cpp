// VarnelAmp's own editor in the CLAP test host, embedded in the host's X11 window on a
// private 1280 x 1024 server with a temporary home: the size it asks for, the sizes it turns
// proposals into (its aspect range), a host-set size drawn at twice the scale, and the IN
// column lighting while the plug-in plays a direct-input recording.

#include "ClapEditorWindow.h"
#include "ClapTestHost.h"
#include "Blocks.h"
#include "appkit/Folders.h"
#include "support/Fixtures.h"
#include "support/JuceFixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/HostWindow.h"
#include "support/ui/UiKit.h"
#include "support/ui/WindowGrab.h"


#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
using namespace clapHost;

const juce::Colour backdrop { 0xff08080d };

/** Pumps the host until the grab at the point shows the backdrop (the editor has painted). */
juce::Image grabWhenPainted (TestHost& host, const clap_plugin* plugin, Display* display, Window window, juce::Point<int> gap)
{
    juce::Image image;
    pumpUntil (
        host, plugin, [&] {
            XSync (display, False);
            image = qmtest::grabWindow (display, window);
            return image.isValid() && image.getBounds().contains (gap) && qmtest::near (image.getPixelAt (gap.x, gap.y), backdrop, 3);
        },
        60000, 100);
    return image;
}

TEST (ClapFlagshipEditor, AsksForItsDesignSizeKeepsItsAspectRangeAndDrawsAtTheHostsScale)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));

    qmtest::HostWindow hostWindow ({ .privateScreen = true, .quietErrors = true });
    QM_HOST_WINDOW_OR_SKIP (hostWindow);
    Display* display = hostWindow.display();
    const Window parent = hostWindow.openParent (1800, 1100);

    const auto recording = qmtest::readWavFixture ("audio/di_guitar_lead.wav", 48000 * 3);
    ASSERT_EQ (recording.size(), (size_t) 48000 * 3);

    {
        TestHost host;
        const auto* plugin = host.create (builtFactory(), "com.quillmoor.varnelamp");
        ASSERT_NE (plugin, nullptr);
        const auto* gui = extension<clap_plugin_gui> (plugin, CLAP_EXT_GUI);
        ASSERT_NE (gui, nullptr);
        ASSERT_TRUE (host.activate (plugin, 48000.0, 256, 256));
        ASSERT_TRUE (plugin->start_processing (plugin));

        ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui->get_size (plugin, &width, &height));
        EXPECT_EQ (width, 884u);
        EXPECT_EQ (height, 540u);
        EXPECT_TRUE (gui->can_resize (plugin));

        // Any proposal keeps the height and brings the width within 884 / 540 .. 2.2 of it.
        struct Proposal
        {
            uint32_t w, h, expectW, expectH;
        };
        for (const auto& p : { Proposal { 3000, 1000, 2200, 1000 }, Proposal { 1000, 1000, 1637, 1000 } })
        {
            uint32_t w = p.w, h = p.h;
            ASSERT_TRUE (gui->adjust_size (plugin, &w, &h));
            EXPECT_EQ (w, p.expectW) << p.w << " x " << p.h;
            EXPECT_EQ (h, p.expectH) << p.w << " x " << p.h;
        }

        const auto child = (Window) embedEditor (host, plugin, *gui, display, parent);
        ASSERT_NE (child, 0u) << "the editor is not inside the host's window";

        // Scale 1: the gaps beside the block strip hold the backdrop.
        const auto idle = grabWhenPainted (host, plugin, display, child, { 45, 300 });
        ASSERT_TRUE (idle.isValid());
        EXPECT_EQ (idle.getWidth(), 884);
        EXPECT_EQ (idle.getHeight(), 540);
        qmtest::saveShot (idle, "clap-varnelamp");
        for (const int y : { 100, 300, 470 })
        {
            EXPECT_TRUE (qmtest::colourNear (idle, 45, y, backdrop, 3));
            EXPECT_TRUE (qmtest::colourNear (idle, 839, y, backdrop, 3));
        }
        // The blocks fill the faceplate's place, (50, 70, W - 96, R) = (50, 70, 784, 416): the
        // outlines at its sides and bottom, the first row's titles within its 22 px header at y 72.
        const auto blocks = qmtest::inkBounds (idle, backdrop, 20, { 42, 71, 800, 420 });
        EXPECT_NEAR (blocks.getX(), 50, 3) << blocks.toString();
        EXPECT_NEAR (blocks.getRight(), 834, 3) << blocks.toString();
        EXPECT_GE (blocks.getY(), 72) << blocks.toString();
        EXPECT_LE (blocks.getY(), 72 + 13) << "the titles and outlines of the first row's 22 px header";
        EXPECT_NEAR (blocks.getBottom(), 486, 3) << blocks.toString();
        EXPECT_GT (qmtest::inkBounds (idle, backdrop, 20, { 2, 2, 880, 68 }).getWidth(), 600);

        // The IN column lights while the plug-in plays the recording.
        const juce::Rectangle<int> inColumn { 2, 84, 38, 400 };
        const auto before = idle.getClippedImage (inColumn);
        Block block (256, 2, false);
        int changed = 0;
        for (int at = 0; at + 256 <= (int) recording.size() && changed < 40; at += 256)
        {
            for (auto& channel : block.in)
                std::copy_n (recording.data() + at, 256, channel.begin());
            EXPECT_NE (plugin->process (plugin, &block.process), CLAP_PROCESS_ERROR);
            if ((at / 256) % 8 == 7)
            {
                host.pump (plugin, 30);
                XSync (display, False);
                const auto now = qmtest::grabWindow (display, child, inColumn);
                changed = 0;
                for (int y = 0; y < now.getHeight(); ++y)
                    for (int x = 0; x < now.getWidth(); ++x)
                        changed += qmtest::near (now.getPixelAt (x, y), before.getPixelAt (x, y), 12) ? 0 : 1;
            }
        }
        EXPECT_GE (changed, 40) << "the IN column never lit";

        // The host sets twice the design size: the same face at scale 2. The server can read
        // back only what lies on its 1280 x 1024 screen.
        const auto chromeInk = qmtest::inkBounds (idle, backdrop, 20, { 2, 2, 880, 68 });
        ASSERT_TRUE (gui->set_size (plugin, 1768, 1080));
        const juce::Rectangle<int> onScreen { 0, 0, 1280, 1024 };
        juce::Image doubled;
        pumpUntil (
            host, plugin, [&] {
                XSync (display, False);
                XWindowAttributes attributes {};
                XGetWindowAttributes (display, child, &attributes);
                if (attributes.width != 1768 || attributes.height != 1080)
                    return false;
                doubled = qmtest::grabWindow (display, child, onScreen);
                return doubled.isValid() && qmtest::near (doubled.getPixelAt (90, 600), backdrop, 3)
                       && ! qmtest::inkBounds (doubled, backdrop, 20, { 4, 4, 1276, 136 }).isEmpty();
            },
            60000, 100);
        ASSERT_TRUE (doubled.isValid());
        qmtest::saveShot (doubled, "clap-varnelamp-scale-2");
        for (const int y : { 200, 600, 940 })
            EXPECT_TRUE (qmtest::colourNear (doubled, 90, y, backdrop, 3));
        // The chrome bar's ink starts twice as far in and is twice as tall.
        const auto doubledInk = qmtest::inkBounds (doubled, backdrop, 20, { 4, 4, 1276, 136 });
        EXPECT_NEAR (doubledInk.getX(), 2 * chromeInk.getX(), 3) << chromeInk.toString() << " / " << doubledInk.toString();
        EXPECT_NEAR (doubledInk.getY(), 2 * chromeInk.getY(), 3);
        EXPECT_NEAR (doubledInk.getHeight(), 2 * chromeInk.getHeight(), 4);

        closeEditor (host, plugin, *gui, true);
    }
}
} // namespace
