// Whole console face exports of a VintryAmp through the environment variable, the stars on
// the CPU: every file decoded by the tests' own WebP reader, the places in the document, the
// export without its grip, guard and still pictures, and our preview page over an export in
// headless Chromium with real clicks, its pixels set against the export's own posters.

#include "amps/vintry/CockpitArt.h"
#include "amps/vintry/VintryEditor.h"
#include "appkit/SettingsStore.h"
#include "face/Art.h"
#include "products/Products.h"
#include "support/PlayingAmp.h"
#include "support/ScopedEnv.h"
#include "support/ui/UiKit.h"
#include "support/web/Browser.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace
{
using vintry::VintryEditor;

const std::filesystem::path page = std::filesystem::path (QM_SOURCE_DIR) / "tools" / "webpreview" / "cockpit.html";

juce::Image decoded (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    return art::decodeImage (file.getFileName(), bytes.getData(), bytes.getSize());
}

/** A whole export of a VintryAmp on the factory folder into the folder, through
    VARNELAMP_WEB_EXPORT as a host opening the editor starts it, the editor opened on the
    channel; true once "done.txt" was written (ten minutes at most: the encoding alone takes a
    minute on a loaded machine). */
bool exportWhole (const juce::File& folder, const std::string& factory, int channel)
{
    qmtest::ScopedHome home;
    qmtest::ScopedEnv art { vintry::artDirVariable, std::nullopt };
    qmtest::PlayingAmp amp (products::vintry(), 48000.0, 256, factory.c_str());
    mirelka::appkit::SettingsStore::storeFor (juce::String (products::vintry().name)).set ("stars", "cpu");
    qmtest::ScopedEnv variable ("VARNELAMP_WEB_EXPORT", folder.getFullPathName().toStdString());
    qmtest::ScopedEnv detent ("VINTRY_DETENT", std::to_string (channel));
    // The editor as a host opens it.
    std::unique_ptr<juce::AudioProcessorEditor> made (amp.processor->createEditor());
    auto* editor = dynamic_cast<VintryEditor*> (made.get());
    EXPECT_NE (editor, nullptr) << "the product's cockpit";
    if (editor == nullptr)
        return false;
    editor->exporter().setDelays ({ 50, 500 });
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 600000.0;
    while (! folder.getChildFile ("done.txt").existsAsFile() && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return folder.getChildFile ("done.txt").existsAsFile();
}

/** The mean difference per channel of two pictures over an area of the first, the second
    scaled by the factor onto it. */
double meanDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, float bScale = 1.0f)
{
    double sum = 0.0;
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt ((int) ((float) x * bScale), (int) ((float) y * bScale));
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
            n += 3;
        }
    return n > 0 ? sum / n : 0.0;
}


/** The export without the grip, the three guard pictures and the four stills: none of their
    files is written, the export still ends, and each poster, having no still, is its hole on
    black. Exits with 0 when every check held. */
void exportWithoutArt()
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::TempDir dir;
    const juce::File factory (juce::String ((dir.path() / "Factory").string()));
    ASSERT_TRUE (juce::File (QM_TEST_FACTORY_DIR).copyDirectoryTo (factory));
    const auto faces = factory.getChildFile ("Faces/VintryAmp");
    for (const char* gone : { "throttle-grip.webp", "guard-closed.webp", "guard-open.webp", "guard-on.webp", "sky-clean.jpg", "sky-edge.jpg",
                              "sky-crunch.jpg", "sky-hi-gain.jpg" })
        ASSERT_TRUE (faces.getChildFile (gone).deleteFile()) << gone;
    const juce::File folder (juce::String ((dir.path() / "face").string()));
    ASSERT_TRUE (exportWhole (folder, factory.getFullPathName().toStdString(), 0));

    for (const char* gone : { "lever-grip", "guard-closed", "guard-open", "guard-on" })
        EXPECT_FALSE (folder.getChildFile (juce::String ("sprites/") + gone + ".webp").exists()) << gone;
    EXPECT_TRUE (folder.getChildFile ("sprites/socket.webp").existsAsFile());
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false, "sky-*").isEmpty());
    const auto doc = juce::JSON::parse (folder.getChildFile ("places.json"));
    EXPECT_EQ (doc["stills"].size(), 4) << "the stills are named all the same";
    EXPECT_FALSE (doc["spriteBounds"].getDynamicObject()->hasProperty ("lever-grip"));
    EXPECT_TRUE (doc["posterWindow"].toString().startsWith ("still:"));
    ASSERT_EQ (doc["posters"].size(), 4);
    for (int i = -1; i < 4; ++i)
    {
        const auto entry = i < 0 ? doc : doc["posters"][i];
        const auto poster = decoded (folder.getChildFile (entry["poster"].toString()));
        const auto hole = decoded (folder.getChildFile (entry[i < 0 ? "posterHole" : "hole"]["poster"].toString()));
        ASSERT_TRUE (poster.isValid() && hole.isValid()) << i;
        juce::Image onBlack (juce::Image::ARGB, hole.getWidth(), hole.getHeight(), false);
        {
            juce::Graphics g (onBlack);
            g.fillAll (juce::Colours::black);
            g.drawImageAt (hole, 0, 0);
        }
        EXPECT_TRUE (qmtest::sameWithin (poster, onBlack, { 24, 0.01 })) << "poster " << i << " is its hole";
    }
}
} // namespace

TEST (VintryWebExport, WithoutTheGripGuardAndStillPicturesTheirFilesAreMissingThePostersAreTheHoleAndItEnds)
{
    // The art set is read once per process: the export runs in a process of its own.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            exportWithoutArt();
            std::fflush (stdout);
            std::_Exit (::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode (0), "");
}

TEST (VintryWebExport, AWholeExportDecodesEverywhereAndThePageShowsItsPostersWithTheGripAndTheGuard)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::TempDir dir;
    const juce::File folder (juce::String ((dir.path() / "face").string()));
    const int opening = 1;
    ASSERT_TRUE (exportWhole (folder, QM_TEST_FACTORY_DIR, opening));

    // The document: the cockpit's entries, the fader places after the console's eight, and
    // every sprite and still at its size (the art's own, twice a filter key's box).
    const auto doc = juce::JSON::parse (folder.getChildFile ("places.json"));
    ASSERT_TRUE (doc.isObject());
    EXPECT_TRUE (folder.getChildFile ("cockpit.json").existsAsFile());
    juce::StringArray patches;
    for (const auto& p : *doc["posterPatches"].getArray())
        patches.add (p["name"].toString());
    // The console's own first (its memory legend shows only in a program), then the two faders.
    EXPECT_EQ (patches.joinIntoString (","), "history,tuner,gate,limiter,version,preset,load,gateFader,limiterFader");
    EXPECT_EQ (doc["world"]["lever"]["box"]["x"], juce::var (220.0));
    EXPECT_EQ (doc["posters"].size(), 4);
    const auto& art = vintry::cockpitArt();
    const std::map<juce::String, const juce::Image*> pictures { { "lever-grip", &art.throttleGrip }, { "guard-closed", &art.guardClosed }, { "guard-open", &art.guardOpen }, { "guard-on", &art.guardOn }, { "socket", &art.socket } };
    int sprites = 0;
    for (const auto& p : doc["spriteBounds"].getDynamicObject()->getProperties())
    {
        const auto name = p.name.toString();
        const auto sprite = decoded (folder.getChildFile ("sprites/" + name + ".webp"));
        ASSERT_TRUE (sprite.isValid()) << name;
        ++sprites;
        const juce::Rectangle<float> opaque ((float) p.value["x"], (float) p.value["y"], (float) p.value["w"], (float) p.value["h"]);
        EXPECT_TRUE (sprite.getBounds().toFloat().contains (opaque)) << name << " holds its recorded opaque part";
        if (const auto it = pictures.find (name); it != pictures.end())
        {
            EXPECT_EQ (sprite.getBounds(), it->second->getBounds()) << name;
        }
        if (name.endsWith ("-key-off") || name.endsWith ("-key-on"))
        {
            const auto key = doc["world"]["filterKeys"][juce::Identifier (name.substring (0, 3))]["box"];
            EXPECT_EQ (sprite.getBounds(), juce::Rectangle<int> (juce::roundToInt (2.0 * (double) key["w"]), juce::roundToInt (2.0 * (double) key["h"])))
                << name;
        }
    }
    EXPECT_GE (sprites, 9);
    // The stills at the size of the factory's pictures, read by the framework's own decoder.
    const char* shipped[] = { "sky-clean.jpg", "sky-edge.jpg", "sky-crunch.jpg", "sky-hi-gain.jpg" };
    for (int i = 0; i < 4; ++i)
    {
        const auto picture = juce::ImageFileFormat::loadFrom (juce::File (QM_TEST_FACTORY_DIR).getChildFile ("Faces/VintryAmp").getChildFile (shipped[i]));
        ASSERT_TRUE (picture.isValid()) << shipped[i];
        EXPECT_EQ (decoded (folder.getChildFile (doc["stills"][i].toString())).getBounds(), picture.getBounds()) << i;
    }
    const auto mainPoster = decoded (folder.getChildFile (doc["poster1x"].toString()));
    ASSERT_EQ (mainPoster.getBounds(), juce::Rectangle<int> (1672, 941));
    qmtest::saveShot (decoded (folder.getChildFile (doc["poster"].toString())), "vintry-poster");

    // The page over the export.
    std::unique_ptr<qmtest::Browser> browser;
    try
    {
        browser = std::make_unique<qmtest::Browser> (dir.path() / "face", page);
        browser->load ("cockpit.html?channel=" + std::to_string (opening), 1672, 1100, "window.cockpitReady === true && window.cockpitPending === 0",
                       120000);
    }
    catch (const std::exception& failure)
    {
        FAIL() << "the page needs a browser: " << failure.what();
    }
    const auto report = browser->evaluate ("window.cockpitReport");
    EXPECT_EQ (report["failures"], nlohmann::json::array()) << "every picture decoded";
    EXPECT_EQ (report["format"], "varnelamp-web-face");
    // Chromium's decoder and ours agree on every size.
    int stills = 0;
    for (const auto& loaded : report["loaded"])
    {
        const auto path = juce::String (loaded["path"].get<std::string>());
        const auto ours = decoded (folder.getChildFile (path));
        EXPECT_EQ (juce::Rectangle<int> (loaded["w"].get<int>(), loaded["h"].get<int>()), ours.getBounds()) << path;
        stills += path.startsWith ("sky-");
    }
    EXPECT_GE (report["loaded"].size(), (size_t) sprites + 4);
    EXPECT_GE (stills, 4);
    EXPECT_EQ (report["channel"], opening);
    EXPECT_EQ (report["still"], "sky-1.webp");

    // The main poster, its still through the window, pixel for pixel.
    auto shot = browser->screenshot ({ 0, 0, 1672, 941 });
    qmtest::saveShot (shot, "vintry-cockpit");
    EXPECT_LT (meanDifference (shot, mainPoster, { 152, 29, 1368, 241 }), 4.0) << "the window shows the export's own still";
    EXPECT_LT (meanDifference (shot, mainPoster, { 0, 0, 1672, 941 }), 4.0);
    const auto lever = report["grip"];
    ASSERT_TRUE (lever.is_object());
    EXPECT_DOUBLE_EQ (lever["centreY"].get<double>(), 376.0 + 50.0 + 43.0 * opening);
    const auto grip = decoded (folder.getChildFile ("sprites/lever-grip.webp"));
    const auto gripAt = [&] (const nlohmann::json& g) {
        return juce::Rectangle<float> (g["x"].get<float>(), g["y"].get<float>(), g["w"].get<float>(), g["h"].get<float>());
    };
    // The grip's ink: its picture's opaque rows fall round the detent's line.
    const auto inkCentre = [&] (const juce::Image& picture, juce::Rectangle<float> at) {
        const auto area = at.getSmallestIntegerContainer().getIntersection (picture.getBounds());
        double weight = 0.0, sum = 0.0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const int gx = (int) (((float) x + 0.5f - at.getX()) / at.getWidth() * (float) grip.getWidth());
                const int gy = (int) (((float) y + 0.5f - at.getY()) / at.getHeight() * (float) grip.getHeight());
                const double a = grip.getPixelAt (std::clamp (gx, 0, grip.getWidth() - 1), std::clamp (gy, 0, grip.getHeight() - 1)).getFloatAlpha();
                weight += a;
                sum += a * (y + 0.5);
            }
        return weight > 0.0 ? sum / weight : -1.0;
    };
    EXPECT_NEAR (inkCentre (shot, gripAt (lever)), 376.0 + 50.0 + 43.0 * opening, 6.0);

    // A real click on another detent's name moves the grip there and shows that channel.
    const int other = 3;
    browser->click (220 + 136 + 40, 376 + 50 + 43 * other);
    browser->waitUntil ("cockpitReport.channel === 3 && window.cockpitPending === 0");
    const auto moved = browser->evaluate ("cockpitReport.grip");
    EXPECT_DOUBLE_EQ (moved["centreY"].get<double>(), 376.0 + 50.0 + 43.0 * other);
    EXPECT_GT (moved["w"].get<double>(), lever["w"].get<double>()) << "the grip grows nearer";
    EXPECT_EQ (browser->evaluate ("cockpitReport.still"), "sky-3.webp");
    shot = browser->screenshot ({ 0, 0, 1672, 941 });
    const auto posterThree = decoded (folder.getChildFile (doc["posters"][other]["still"]["poster1x"].toString()));
    ASSERT_TRUE (posterThree.isValid());
    EXPECT_LT (meanDifference (shot, posterThree, { 152, 29, 1368, 241 }), 4.0) << "HI-GAIN's still through the window";
    EXPECT_GT (meanDifference (shot, mainPoster, { 152, 29, 1368, 241 }), meanDifference (shot, posterThree, { 152, 29, 1368, 241 }));
    const auto movedAt = gripAt (moved);
    EXPECT_LT (meanDifference (shot, posterThree, movedAt.getSmallestIntegerContainer()), 8.0) << "the grip at HI-GAIN";

    // A click on the guard lifts it: guard-open over the cockpit beneath.
    browser->click (799 + 82, 401 + 130);
    browser->waitUntil ("cockpitReport.guard === 'open' && window.cockpitPending === 0");
    EXPECT_EQ (browser->evaluate ("document.querySelector ('.guard img').getAttribute ('src')"), "sprites/guard-open.webp");
    const auto lifted = browser->screenshot ({ 0, 0, 1672, 941 });
    EXPECT_GT (meanDifference (lifted, shot, { 799, 401, 165, 180 }), 2.0) << "the guard's picture changed";
    browser->click (799 + 82, 401 + 130);
    browser->waitUntil ("cockpitReport.guard === 'on' && window.cockpitPending === 0");
    browser->click (799 + 82, 401 + 130);
    browser->waitUntil ("cockpitReport.guard === 'closed' && window.cockpitPending === 0");
    EXPECT_LT (meanDifference (browser->screenshot ({ 0, 0, 1672, 941 }), shot, { 799, 401, 165, 180 }), 0.5) << "closed again";
    EXPECT_EQ (browser->evaluate ("cockpitReport.failures"), nlohmann::json::array());
}
