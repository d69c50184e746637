// The Corvane editor's web export on a display, as a host opens the editor: the stops shot as
// GPU frames of the sky scene on Mesa's software renderer and the still they keep, the whole
// export through VARNELAMP_WEB_EXPORT ending in "done.txt", the export where the display offers
// no GL and over an undecodable needle, and an editor closed in the middle of its export.

#include "amps/halvor/Cabin.h"
#include "amps/halvor/HalvorEditor.h"
#include "amps/halvor/HalvorWeb.h"
#include "CorvaneArtFiles.h"
#include "face/Art.h"
#include "processor/channels/Channels.h"
#include "products/Products.h"
#include "support/PlayingAmp.h"
#include "support/ScopedEnv.h"
#include "support/gl/GlKit.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace
{
using halvor::HalvorEditor;

/** Turns the message loop until the condition holds, for at most this long. */
bool waitFor (const std::function<bool()>& done, double timeoutMs)
{
    auto* loop = juce::MessageManager::getInstance();
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done() && juce::Time::getMillisecondCounterHiRes() < deadline)
        loop->runDispatchLoopUntil (20);
    return done();
}

juce::Image decoded (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    return art::decodeImage (file.getFileName(), bytes.getData(), bytes.getSize());
}

/** Mean difference of the colour channels of two pictures of one size over a grid of every
    8th pixel of the area, in 8-bit steps. */
double meanDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    double sum = 0.0;
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); y += 8)
        for (int x = area.getX(); x < area.getRight(); x += 8)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
            n += 3;
        }
    return n > 0 ? sum / n : 0.0;
}

const juce::Rectangle<int> wholeStill (0, 0, 3344, 1882);
// The sky above the dashboard, at scale 2.
const juce::Rectangle<int> skyArea (200, 150, 2900, 800);

/** A prepared CorvaneAmp and its editor made as a host makes it, on the desktop. */
struct Hosted
{
    Hosted() : amp (products::corvane(), 48000.0, 256, QM_TEST_FACTORY_DIR) {}

    HalvorEditor& open()
    {
        made.reset (amp.processor->createEditor());
        editor = dynamic_cast<HalvorEditor*> (made.get());
        if (editor == nullptr)
            return *editor;
        editor->addToDesktop (0);
        editor->setVisible (true);
        return *editor;
    }
    void close()
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        made.reset();
        editor = nullptr;
    }
    ~Hosted() { close(); }

    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::PlayingAmp amp;
    std::unique_ptr<juce::AudioProcessorEditor> made;
    HalvorEditor* editor = nullptr;
};

/** The stop shot through the editor's hooks, as the poster run shoots it; the frame waited for. */
std::optional<juce::Image> shoot (HalvorEditor& editor, int stop)
{
    auto& posing = editor.exporter().posing();
    posing.pose (stop);
    std::optional<juce::Image> frame;
    posing.grabLive (stop, [&frame] (juce::Image image) { frame = image; });
    waitFor ([&] { return frame.has_value(); }, 240000);
    return frame;
}

TEST (HalvorWebGl, ShotStopsAreGpuFramesAndADirtyOneBecomesTheStill)
{
    qmtest::ScopedDisplay screen;
    QM_SOFTWARE_GL_OR_SKIP (screen);
    Hosted hosted;
    auto& editor = hosted.open();
    ASSERT_TRUE (editor.paintsThroughGl());
    qmtest::TempDir dir;
    const auto folder = juce::File (dir.path().string()).getChildFile ("face");
    folder.createDirectory();
    juce::DynamicObject::Ptr document = new juce::DynamicObject(), world = new juce::DynamicObject();
    editor.webExtras (folder, *document, *world);
    ASSERT_EQ (editor.channels()->currentChannel(), 0);
    const auto paintedSky = halvor::standInSkyImage (0.0f, 2.0f);
    auto& cabin = static_cast<halvor::Cabin&> (*editor.picture());

    // PARK over channel 0: a frame, but channel 0's, so nothing is kept.
    const auto parked = shoot (editor, 0);
    ASSERT_TRUE (parked.has_value());
    ASSERT_TRUE (parked->isValid()) << editor.windscreen->stats().status;
    EXPECT_EQ (parked->getBounds(), wholeStill);
    EXPECT_GT (meanDifference (*parked, paintedSky, skyArea), 4.0) << "the scene's sky, not the painted one";
    EXPECT_FALSE (editor.still.isValid());
    EXPECT_LT (meanDifference (decoded (folder.getChildFile ("still.webp")), paintedSky, skyArea), 3.0);

    // DIRTY: its frame is the still, in "still.webp" and behind the cabin sprite.
    const auto dirty = shoot (editor, 2);
    ASSERT_TRUE (dirty.has_value() && dirty->isValid());
    EXPECT_EQ (dirty->getBounds(), wholeStill);
    ASSERT_TRUE (editor.still.isValid());
    EXPECT_EQ (editor.still.getPixelData(), dirty->getPixelData());
    EXPECT_EQ (cabin.still.getPixelData(), dirty->getPixelData());
    EXPECT_LT (meanDifference (decoded (folder.getChildFile ("still.webp")), *dirty, skyArea), 4.0);
    const auto sprite = decoded (folder.getChildFile ("cabin.webp"));
    ASSERT_TRUE (sprite.isValid());
    EXPECT_LT (meanDifference (sprite, *dirty, { 1400, 200, 500, 300 }), 6.0) << "the still through the cabin's window";
    EXPECT_EQ (halvor::stillForStop (editor, 0).getPixelData(), dirty->getPixelData());

    // CLEAN leaves the kept still alone.
    const auto clean = shoot (editor, 1);
    ASSERT_TRUE (clean.has_value() && clean->isValid());
    EXPECT_EQ (editor.still.getPixelData(), dirty->getPixelData());

    // A second export forgets the still; its first DIRTY shot keeps a new one.
    editor.webExtras (folder, *document, *world);
    EXPECT_FALSE (editor.still.isValid());
    EXPECT_LT (meanDifference (decoded (folder.getChildFile ("still.webp")), paintedSky, skyArea), 3.0);
    const auto next = shoot (editor, 2);
    ASSERT_TRUE (next.has_value() && next->isValid());
    EXPECT_EQ (editor.still.getPixelData(), next->getPixelData());
    qmtest::keepGlLibrariesMapped();
}

TEST (HalvorWebGl, AWholeExportEndsWithDoneAndKeepsTheDirtyFrame)
{
    qmtest::ScopedDisplay screen;
    QM_SOFTWARE_GL_OR_SKIP (screen);
    qmtest::TempDir dir;
    const auto folder = juce::File (dir.path().string()).getChildFile ("face");
    qmtest::ScopedEnv variable ("VARNELAMP_WEB_EXPORT", folder.getFullPathName().toStdString());
    Hosted hosted;
    auto& editor = hosted.open();
    ASSERT_TRUE (editor.paintsThroughGl());
    // The poster run's waits shortened; a frame the loaded software renderer has not made by
    // the grab's time-out leaves its poster to the still.
    editor.exporter().setDelays ({ 50, 90000 });
    ASSERT_TRUE (waitFor ([&] { return folder.getChildFile ("done.txt").existsAsFile(); }, 600000));

    const auto doc = juce::JSON::parse (folder.getChildFile ("places.json"));
    ASSERT_TRUE (doc.isObject());
    EXPECT_EQ (doc["emblemFace"].size(), 48);
    EXPECT_EQ ((double) doc["emblemFace"][0]["x"], 896.0);
    EXPECT_EQ ((double) doc["emblemMark"]["w"], 120.0);
    EXPECT_EQ ((int) doc["world"]["gears"], 2);
    EXPECT_EQ (doc["world"]["columns"].size(), 3);
    EXPECT_EQ (juce::JSON::toString (doc["stills"], true), "[\"still.webp\"]");
    EXPECT_TRUE (doc["posterWindow"].toString().startsWith ("live: the view's first frame for the stop")) << doc["posterWindow"].toString();
    EXPECT_EQ (doc["posters"].size(), 3);
    // The base's keys first: the medallion's entries where the base put them.
    juce::StringArray keys;
    for (const auto& p : doc.getDynamicObject()->getProperties())
        keys.add (p.name.toString());
    EXPECT_LT (keys.indexOf ("emblemFace"), keys.indexOf ("version"));
    EXPECT_LT (keys.indexOf ("emblemLit"), keys.indexOf ("version"));
    EXPECT_GT (keys.indexOf ("window"), keys.indexOf ("lineup"));

    // The still is DIRTY's frame once it came (even after its poster's time-out), else the
    // painted sky; the cabin sprite has it behind.
    const auto still = decoded (folder.getChildFile ("still.webp"));
    ASSERT_TRUE (still.isValid());
    EXPECT_EQ (still.getBounds(), wholeStill);
    const auto cabin = decoded (folder.getChildFile ("cabin.webp"));
    ASSERT_TRUE (cabin.isValid());
    if (editor.still.isValid())
    {
        EXPECT_LT (meanDifference (still, editor.still, skyArea), 4.0);
        EXPECT_GT (meanDifference (still, halvor::standInSkyImage (0.0f, 2.0f), skyArea), 4.0);
        EXPECT_LT (meanDifference (cabin, editor.still, { 1400, 200, 500, 300 }), 6.0);
    }
    else
    {
        EXPECT_FALSE (editor.exporter().shotLive ("poster-2")) << "DIRTY's live poster without its still";
        EXPECT_LT (meanDifference (still, halvor::standInSkyImage (0.0f, 2.0f), skyArea), 3.0);
    }
    const auto poster = decoded (folder.getChildFile (editor.exporter().shotLive ("poster") ? "poster.webp" : "poster-still.webp"));
    ASSERT_TRUE (poster.isValid());
    EXPECT_EQ (poster.getBounds(), wholeStill);
    // The notes' pictures only from a run whose main poster and still were live.
    if (editor.exporter().shotLive ("poster") && editor.still.isValid())
    {
        corvanetest::saveNoteShot (poster, "poster", "167");
        corvanetest::saveNoteShot (cabin, "cabin", "167");
    }
    hosted.close();
    qmtest::keepGlLibrariesMapped();
}

// Where the display offers no GL, over needle pictures that do not decode: the stills are the
// painted sky under the face, the cabin sprite is drawn without the needles, and the export
// still ends.
TEST (HalvorWebNoGlx, WithoutGlTheStillsAreThePaintedSkyAndTheExportEnds)
{
    qmtest::ScopedDisplay display (false);
    QM_SKIP_WITHOUT_DISPLAY (display);
    qmtest::TempDir dir;
    const auto root = juce::File (dir.path().string());
    const auto art = root.getChildFile ("art");
    art.createDirectory();
    for (const char* needle : { "needle_compass", "needle_gas_main", "needle_vario" })
        for (const char* light : { "_clean", "_dirty", "_flash" })
            ASSERT_TRUE (art.getChildFile (juce::String (needle) + light + ".webp").replaceWithText ("RIFF not a picture"));
    const auto folder = root.getChildFile ("face");
    qmtest::ScopedEnv artDir ("HALVOR_ART_DIR", art.getFullPathName().toStdString());
    qmtest::ScopedEnv variable ("VARNELAMP_WEB_EXPORT", folder.getFullPathName().toStdString());
    Hosted hosted;
    auto& editor = hosted.open();
    ASSERT_FALSE (editor.paintsThroughGl());
    editor.exporter().setDelays ({ 50, 500 });
    ASSERT_TRUE (waitFor ([&] { return folder.getChildFile ("done.txt").existsAsFile(); }, 600000));

    const auto doc = juce::JSON::parse (folder.getChildFile ("places.json"));
    ASSERT_TRUE (doc.isObject());
    EXPECT_TRUE (doc["posterWindow"].toString().startsWith ("still: ")) << doc["posterWindow"].toString();
    EXPECT_FALSE (folder.getChildFile ("poster.webp").exists()) << "no live frame";
    EXPECT_FALSE (editor.still.isValid());
    const auto paintedSky = halvor::standInSkyImage (0.0f, 2.0f);
    EXPECT_LT (meanDifference (decoded (folder.getChildFile ("still.webp")), paintedSky, skyArea), 3.0);
    // The main poster's still: the painted sky in channel 0's light, under the face.
    const auto poster = decoded (folder.getChildFile ("poster-still.webp"));
    ASSERT_TRUE (poster.isValid());
    EXPECT_EQ (poster.getBounds(), wholeStill);
    EXPECT_LT (meanDifference (poster, halvor::standInSkyImage (1.0f, 2.0f), { 1500, 200, 300, 150 }), 8.0);

    // The needles that did not decode are left out; the rest of the cabin is drawn.
    const auto* light = editor.lightSets.get (1, true);
    ASSERT_NE (light, nullptr);
    int emptyNeedles = 0;
    for (const auto& needle : light->needles)
        emptyNeedles += needle.isEmpty() ? 1 : 0;
    EXPECT_EQ (emptyNeedles, 3);
    EXPECT_FALSE (light->dashboard.isEmpty());
    const auto cabin = decoded (folder.getChildFile ("cabin.webp"));
    ASSERT_TRUE (cabin.isValid());
    EXPECT_EQ (cabin.getBounds(), wholeStill);
}

/** The files under the folder, by name. */
juce::StringArray filesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
        names.add (f.getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

// Closed between the posters of its stops, the editor's export writes nothing more: the stop
// posed, its settle pending.
TEST (HalvorWebClosing, WithoutGlBetweenThePostersNothingMoreIsWritten)
{
    qmtest::ScopedDisplay display (false);
    QM_SKIP_WITHOUT_DISPLAY (display);
    qmtest::TempDir dir;
    const auto folder = juce::File (dir.path().string()).getChildFile ("face");
    Hosted hosted;
    auto& editor = hosted.open();
    ASSERT_FALSE (editor.paintsThroughGl());
    // A settle that cannot run out however slowly the loop turns: the wait below cannot pass it.
    editor.exporter().setDelays ({ 600000, 500 });
    editor.exporter().exportTo (folder);
    // The main poster written and PARK posed, its settle pending: read from the shots the
    // exporter keeps, since the main poster may be shot inside exportTo itself (then PARK is
    // posed before any hook set after it) or later, when its frame's wait runs out.
    auto& exporter = editor.exporter();
    ASSERT_TRUE (waitFor ([&] { return exporter.shots().count ("poster") == 1; }, 600000));
    ASSERT_EQ (exporter.shots().count ("poster-0"), 0u);
    ASSERT_TRUE (exporter.settleTimer().isTimerRunning());
    EXPECT_TRUE (folder.getChildFile ("poster-still@half.webp").existsAsFile());
    // The settle made due at once, then the editor closed before the loop turns again.
    exporter.settleTimer().startTimer (1);
    hosted.close();
    const auto before = filesIn (folder);
    waitFor ([] { return false; }, 2000);
    EXPECT_EQ (filesIn (folder), before);
    EXPECT_FALSE (folder.getChildFile ("poster-0-still.webp").exists());
    EXPECT_FALSE (folder.getChildFile ("done.txt").exists());
    EXPECT_FALSE (folder.getChildFile ("places.json").exists());
}

// Closed while the scene's first frame for the main poster is being made on the GL worker:
// the frame, if it comes, finds no editor and nothing is written.
TEST (HalvorWebClosing, WhileAStopsFrameIsPendingNothingMoreIsWritten)
{
    qmtest::ScopedDisplay screen;
    QM_SOFTWARE_GL_OR_SKIP (screen);
    qmtest::TempDir dir;
    const auto folder = juce::File (dir.path().string()).getChildFile ("face");
    Hosted hosted;
    auto& editor = hosted.open();
    ASSERT_TRUE (editor.paintsThroughGl());
    editor.exporter().setDelays ({ editor.exporter().delays().settleMs, 240000 });
    // The extras are written and the main poster's frame asked for, then the editor goes.
    editor.exporter().exportTo (folder);
    EXPECT_TRUE (folder.getChildFile ("still.webp").existsAsFile());
    EXPECT_TRUE (editor.exporter().shots().empty());
    hosted.close();
    const auto before = filesIn (folder);
    // Long enough for the frame the software renderer was making.
    waitFor ([] { return false; }, 20000);
    EXPECT_EQ (filesIn (folder), before);
    EXPECT_FALSE (folder.getChildFile ("poster.webp").exists());
    EXPECT_FALSE (folder.getChildFile ("done.txt").exists());
    qmtest::keepGlLibrariesMapped();
}
} // namespace
