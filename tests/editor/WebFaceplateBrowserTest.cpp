// The web faceplate export as a page shows it: the export of a real VarnelAmp editor, served
// with our preview page on 127.0.0.1 and opened in headless Chromium, whose own report and
// screenshot are set against the export's files.

#include "editor/EditorOnAnAmp.h"
#include "editor/WebFaceplate.h"

#include "support/Fixtures.h"
#include "support/ui/UiKit.h"
#include "support/web/Browser.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace
{
const std::filesystem::path page = std::filesystem::path (QM_SOURCE_DIR) / "tools" / "webpreview" / "faceplate.html";

using WebExportInChromium = qmtest::EditorOnAnAmp;

TEST_F (WebExportInChromium, ThePageShowsTheCabinAtTheStageAndReportsWhatItLoaded)
{
    qmtest::TempDir out;
    auto& e = open();
    WebFaceplate (e, juce::File (juce::String (out.path().string()))).write();
    const auto cabin1x = juce::ImageFileFormat::loadFrom (juce::File (juce::String ((out.path() / "cabin@1x.png").string())));
    ASSERT_EQ (cabin1x.getBounds(), juce::Rectangle<int> (0, 0, 884, 540));

    std::unique_ptr<qmtest::Browser> browser;
    try
    {
        browser = std::make_unique<qmtest::Browser> (out.path(), page);
        browser->load ("faceplate.html", 884, 760, "window.faceplateReady === true");
    }
    catch (const std::exception& failure)
    {
        FAIL() << "the page needs a browser: " << failure.what();
    }

    const auto report = browser->evaluate ("window.faceplateReport");
    EXPECT_EQ (report["format"], "varnelamp-web-faceplate");
    EXPECT_EQ (report["schema"], 1);
    EXPECT_EQ (report["stage"], (nlohmann::json { { "x", 0.0 }, { "y", 0.0 }, { "w", 884.0 }, { "h", 540.0 } }));
    EXPECT_EQ (report["cabin"], (nlohmann::json { { "w", 1768 }, { "h", 1080 } })) << "decoded at twice the stage";
    EXPECT_EQ (report["cabin1x"], (nlohmann::json { { "w", 884 }, { "h", 540 } }));
    EXPECT_EQ (report["failures"], nlohmann::json::array());

    // The page's pixels over the stage are the export's own picture at the stage units.
    const auto shot = browser->screenshot ({ 0, 0, 884, 540 });
    ASSERT_EQ (shot.getBounds(), cabin1x.getBounds());
    qmtest::saveShot (shot, "web-core");
    for (const auto& p : { juce::Point<int> (10, 10), { 100, 40 }, { 442, 270 }, { 200, 300 }, { 700, 480 }, { 870, 520 } })
        EXPECT_TRUE (qmtest::colourNear (shot, p.x, p.y, cabin1x.getPixelAt (p.x, p.y), 6));
    EXPECT_TRUE (qmtest::sameWithin (shot, cabin1x, { 8, 0.001 }));

    // The pointer and the keys reach the page as a user's would.
    browser->evaluate ("window.heard = []; addEventListener ('mousedown', (e) => heard.push (['down', e.clientX, "
                       "e.clientY, e.isTrusted])); addEventListener ('keydown', (e) => heard.push (['key', e.key, "
                       "e.isTrusted])); true");
    browser->click (120, 45);
    browser->press ("g", "KeyG", 'G', "g");
    EXPECT_EQ (browser->evaluate ("heard"), (nlohmann::json { { "down", 120, 45, true }, { "key", "g", true } }));
}
} // namespace
