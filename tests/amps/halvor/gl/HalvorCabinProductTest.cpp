// The Corvane cabin from the pictures the build drew into its test factory folder, read by the
// product's own picture reader: a still frame waits for them, the dashboard's window gives the
// starting window rows, and the frame shows the dashboard's colours round the sky.

#include "HalvorGlKit.h"
#include "amps/halvor/CorvaneArt.h"
#include "amps/halvor/sky/Cockpit.h"
#include "appkit/Folders.h"
#include "gl/Gpu.h"
#include "support/ScopedEnv.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

using namespace juce::gl;

TEST (HalvorCabinProduct, TheFirstStillShowsTheBuiltDashboardRoundTheSky)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedEnv factory { mirelka::appkit::factoryFolderVariable, std::string (QM_TEST_FACTORY_DIR) };
    ASSERT_TRUE (screen.run (
        [] {
            using namespace halvortest;
            constexpr int W = 1672, H = 941;
            HalvorView::Options options;
            options.quality = 3;
            const auto before = qmtest::liveGlNames();
            // The dashboard as the reader gives it, at twice the stage.
            HalvorGl::Picture dashboard;
            ASSERT_TRUE (halvor::readLayerPicture ("dashboard", 0, dashboard));
            ASSERT_EQ (dashboard.width, 3344);

            Built b (options, halvor::shippedArt());
            Built sky (options);
            ASSERT_TRUE (b.gl.build()) << b.gl.error;
            ASSERT_TRUE (sky.gl.build()) << sky.gl.error;
            std::vector<std::uint8_t> cabin, alone;
            {
                qmtest::Offscreen target (W, H);
                b.gl.render (W, H, target.framebufferName(), 0, 0, true);
                cabin = target.bytes();
                sky.gl.render (W, H, target.framebufferName(), 0, 0, true);
                alone = target.bytes();
            }
            EXPECT_TRUE (b.gl.layersActive()) << "the cabin is in the first still";
            EXPECT_FALSE (b.gl.layersFailed);
            EXPECT_EQ (b.gl.layerSets[0].ready.count, 13);
            // The drawn window gives the starting rows, so the sky kept its place.
            EXPECT_TRUE (b.gl.windowSeen);
            EXPECT_EQ (b.gl.windowTop, 54);
            EXPECT_EQ (b.gl.windowBottom, 646);
            qmtest::saveShot (gpu::imageFromPixels (cabin, W, H), "corvane-cabin-1672x941");

            // Round the window, where only the dashboard is drawn: its colours (premultiplied
            // over black, then halved by the art scale's box filter, so a tolerance).
            int checked = 0;
            for (const auto& [x, y] : { std::pair { 20, 300 }, std::pair { 1650, 300 }, std::pair { 836, 20 }, std::pair { 420, 880 },
                                        std::pair { 1450, 860 }, std::pair { 20, 700 }, std::pair { 1650, 700 } })
            {
                const auto* d = &dashboard.pixels[((std::size_t) (2 * y) * 3344 + (std::size_t) (2 * x)) * 4];
                if (d[3] != 255)
                    continue;
                const auto got = pixelAt (cabin, W, x, H - 1 - y);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR (got[(std::size_t) c], d[c], 24) << x << ", " << y << " channel " << c;
                ++checked;
            }
            EXPECT_GE (checked, 4);
            // Inside the window, away from the wheel, the sky shows through the faint glass.
            int skyLike = 0, total = 0;
            for (int y = 120; y < 560; y += 40)
                for (int x = 120; x < 1560; x += 80)
                {
                    const auto& wheel = halvor::wheelArea; // the wheel's rim stands in the window
                    if (x >= wheel.x && x < wheel.x + wheel.w && y >= wheel.y)
                        continue;
                    const auto got = pixelAt (cabin, W, x, H - 1 - y), want = pixelAt (alone, W, x, H - 1 - y);
                    int worst = 0;
                    for (std::size_t c = 0; c < 3; ++c)
                        worst = std::max (worst, std::abs (got[c] - want[c]));
                    skyLike += worst <= 48;
                    ++total;
                }
            EXPECT_GE (skyLike * 10, total * 9) << skyLike << " of " << total;
            b.gl.release();
            sky.gl.release();
            EXPECT_EQ (qmtest::liveGlNames(), before);
        },
        240000));
}
