// The posters of the face's web export: the place sequence on the sample console over a real
// amp with a posing of the test's own that records every call, the composites by pixels, the
// written pictures read back with libwebp itself.

#include "face/console/ConsolePosters.h"
#include "face/console/ConsoleWeb.h"
#include "products/Products.h"
#include "support/Fixtures.h"
#include "support/WebpRead.h"
#include "support/ui/SampleConsole.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace qmtest;

juce::File folderOf (const TempDir& dir) { return juce::File (juce::String (dir.path().string())); }

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

bool waitFor (const std::function<bool()>& condition)
{
    for (int i = 0; i < 1200 && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return condition();
}

juce::Image plain (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, false);
    image.clear (image.getBounds(), colour);
    return image;
}

// The amp's side of the posters: a posing that records every call, answering its grabs as told.
enum class Answer
{
    noGrab,   // no grabLive at all
    never,    // asked, never answered: every shot waits for its timeout
    mainOnly, // the main poster's grab answers inside the call, the others never
    inCall,   // every grab answers inside the call
};

struct Posing
{
    std::vector<juce::String> events;
    std::vector<std::function<void (juce::Image)>> unanswered;
    int grabs = 0;

    void fill (SampleConsole& console, int places, Answer answer, juce::Rectangle<float> window)
    {
        console.extras = [this, &console, places, answer, window] (const juce::File&, juce::DynamicObject&, juce::DynamicObject&) {
            auto& p = console.exporter().posing();
            p.placeCount = places;
            p.posterPlace = 1;
            p.window = window;
            p.liveText = "the road at dusk";
            p.pose = [this] (int n) { events.push_back ("pose " + juce::String (n)); };
            p.still = [this] (int n) {
                events.push_back ("still " + juce::String (n));
                return plain (8, 4, juce::Colours::darkgreen);
            };
            if (answer != Answer::noGrab)
                p.grabLive = [this, answer] (int n, std::function<void (juce::Image)> done) {
                    events.push_back ("grab " + juce::String (n));
                    const bool first = grabs++ == 0;
                    const auto frame = plain (16, 9, juce::Colours::orange);
                    if (answer == Answer::inCall || (answer == Answer::mainOnly && first))
                        done (frame);
                    else
                        unanswered.push_back (done);
                };
            p.onShot = [this] (bool on) { events.push_back (on ? "shot on" : "shot off"); };
        };
        // The pictures themselves are checked on their own below; here each shot is recorded.
        console.shotWriter = [this, &console] (const juce::File&, const juce::String& name, const juce::Image& still,
                                               const juce::Image& live) {
            events.push_back ("write " + name + (live.isValid() ? " live" : "") + (still.isValid() ? " still" : ""));
            console.exporter().noteShot (name, live.isValid());
        };
    }

    long count (const juce::String& prefix) const
    {
        return std::count_if (events.begin(), events.end(), [&prefix] (const juce::String& e) { return e.startsWith (prefix); });
    }
};

TEST (PosterSequence, ShotsEntriesAndWaitsForEachKindOfScenery)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    const juce::Rectangle<float> window (120, 320, 30, 200);
    struct Case
    {
        const char* name;
        int places;
        Answer answer;
        juce::Rectangle<float> window;
    };
    const Case cases[] = {
        { "zero places and a window", 0, Answer::noGrab, window },
        { "three places without a grab", 3, Answer::noGrab, window },
        { "a grab answering the main poster only", 3, Answer::mainOnly, window },
        { "every grab answering in the call", 2, Answer::inCall, window },
        { "grabs that never answer", 2, Answer::never, window },
        { "a window of zero width", 2, Answer::noGrab, { 120, 320, 0, 200 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto console = rig.open();
        console->exporter().setDelays ({ 30, 120 });
        Posing posing;
        posing.fill (*console, c.places, c.answer, c.window);
        TempDir dir;
        const auto folder = folderOf (dir);
        console->exporter().exportTo (folder);
        ASSERT_TRUE (waitFor ([&] { return folder.getChildFile ("done.txt").existsAsFile(); }));
        const auto doc = juce::JSON::parse (folder.getChildFile ("places.json"));
        ASSERT_TRUE (doc.isObject());

        const bool windowed = ! c.window.isEmpty();
        const bool grabbed = c.answer != Answer::noGrab;
        // The shots in the order they were taken: the main poster at its place, then each place.
        std::vector<int> shotPlaces;
        if (windowed)
            shotPlaces.push_back (1);
        for (int i = 0; i < c.places; ++i)
            shotPlaces.push_back (i);
        const auto liveOf = [&] (size_t shot) {
            return c.answer == Answer::inCall || (c.answer == Answer::mainOnly && shot == 0);
        };

        // Each place posed once, before its still is asked; a still per shot, a grab per shot.
        std::vector<juce::String> expected;
        for (size_t k = 0; k < shotPlaces.size(); ++k)
        {
            const bool main = windowed && k == 0;
            const auto n = juce::String (shotPlaces[k]);
            if (! main)
                expected.push_back ("pose " + n);
            if (grabbed)
                expected.push_back ("grab " + n);
            expected.push_back ("still " + n);
            const auto name = main ? juce::String ("poster") : "poster-" + n;
            expected.push_back ("write " + name + (grabbed && liveOf (k) ? " live" : "") + " still");
        }
        EXPECT_EQ (posing.events, expected);

        // The document's poster keys, in their place after "world", and the entries.
        const auto keys = [&doc] {
            std::vector<juce::String> k;
            for (const auto& p : doc.getDynamicObject()->getProperties())
                k.push_back (p.name.toString());
            return k;
        }();
        const auto world = std::find (keys.begin(), keys.end(), "world") - keys.begin();
        if (windowed)
        {
            const std::vector<juce::String> posterKeys { "poster", "poster1x", "posterHalf", "posterStill", "posterHole", "posterWindow", "posters" };
            EXPECT_EQ (std::vector<juce::String> (keys.begin() + world + 1, keys.begin() + world + 8), posterKeys);
            const bool mainLive = grabbed && liveOf (0);
            EXPECT_EQ (doc["poster"].toString(), mainLive ? "poster.webp" : "poster-still.webp");
            EXPECT_EQ (doc["posterHalf"].toString(), mainLive ? "poster@half.webp" : "poster-still@half.webp");
            EXPECT_EQ (doc["posterStill"]["poster1x"].toString(), "poster-still@1x.webp");
            EXPECT_EQ (doc["posterHole"]["poster"].toString(), "poster-hole.webp");
            int live = 0;
            for (size_t k = 0; k < shotPlaces.size(); ++k)
                live += grabbed && liveOf (k) ? 1 : 0;
            const juce::String still ("the still the app ships, as its STILL mode shows it");
            const auto words = live == 0 ? "still: " + still
                               : live == (int) shotPlaces.size()
                                   ? juce::String ("live: the road at dusk")
                                   : "live: the road at dusk; where a place's frame could not be had, the still (" + still + ")";
            EXPECT_EQ (doc["posterWindow"].toString(), words);
        }
        else
        {
            for (const char* k : { "poster", "poster1x", "posterHalf", "posterStill", "posterHole", "posterWindow" })
                EXPECT_FALSE (doc.getDynamicObject()->hasProperty (k)) << k;
            EXPECT_EQ (keys[(size_t) world + 1], "posters");
        }
        const auto& posters = doc["posters"];
        ASSERT_EQ (posters.size(), c.places);
        for (int i = 0; i < c.places; ++i)
        {
            const auto name = "poster-" + juce::String (i);
            const bool live = grabbed && liveOf ((size_t) i + (windowed ? 1 : 0));
            EXPECT_EQ (posters[i]["poster"].toString(), (live ? name : name + "-still") + ".webp");
            EXPECT_EQ (posters[i]["still"]["posterHalf"].toString(), name + "-still@half.webp");
            EXPECT_EQ (posters[i]["hole"]["poster1x"].toString(), name + "-hole@1x.webp");
        }

        // The waits that ran out: p settles, and a timeout per shot only when no frame comes.
        int waited = 0;
        for (int w : console->exporter().waits())
            waited += w;
        int timeouts = 0;
        for (size_t k = 0; k < shotPlaces.size(); ++k)
            timeouts += grabbed && ! liveOf (k) ? 1 : 0;
        EXPECT_EQ (waited, c.places * 30 + timeouts * 120);

        // Frames that come after their timeout are dropped: nothing more is shot or written.
        const auto before = posing.events.size();
        folder.getChildFile ("places.json").deleteFile();
        for (auto& done : posing.unanswered)
            done (plain (16, 9, juce::Colours::orange));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_EQ (posing.events.size(), before);
        EXPECT_FALSE (folder.getChildFile ("places.json").exists());
    }
}

TEST (PosterSequence, TheDelaysAsTheSequenceSchedulesThem)
{
    // Unshortened lengths: 2.5 s to settle, at most 10 s for a frame. p places with prompt
    // frames wait p x 2.5 s; without answers p x 12.5 s + 10 s. Read from the waits the
    // sequence ran, with a clock of its own stepped through them.
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::vintry());
    auto console = rig.open();
    EXPECT_EQ (console->exporter().delays().settleMs, 2500);
    EXPECT_EQ (console->exporter().delays().grabTimeoutMs, 10000);
    for (const bool answers : { true, false })
    {
        SCOPED_TRACE (answers ? "prompt frames" : "no frames");
        Posing posing;
        posing.fill (*console, 2, Answer::never, { 120, 320, 30, 200 });
        TempDir dir;
        const auto folder = folderOf (dir);
        console->exporter().exportTo (folder);
        // Time stepped by hand: a frame asked for comes on a later message, long before its
        // timeout; a settling place's delay runs out at once, and so does a timeout when no
        // frame comes.
        ASSERT_TRUE (waitFor ([&] {
            if (answers && ! posing.unanswered.empty())
            {
                auto done = posing.unanswered.back();
                posing.unanswered.clear();
                done (plain (16, 9, juce::Colours::orange));
                EXPECT_FALSE (console->webTimeoutTimer().isTimerRunning()) << "the frame ends its timeout";
            }
            if (console->webSettleTimer().isTimerRunning())
                console->webSettleTimer().startTimer (1);
            if (! answers && console->webTimeoutTimer().isTimerRunning())
                console->webTimeoutTimer().startTimer (1);
            return folder.getChildFile ("done.txt").existsAsFile();
        }));
        int waited = 0;
        for (int w : console->exporter().waits())
            waited += w;
        EXPECT_EQ (waited, answers ? 2 * 2500 : 2 * 2500 + 3 * 10000);
        EXPECT_EQ (posing.count ("write"), 3) << "(p + 1) shots";
        EXPECT_EQ (posing.count ("write poster-1 live"), answers ? 1 : 0);
    }
}

TEST (ConsoleLifetime, ClosingTheEditorDuringAPlacesWaitWritesNothingMore)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    for (const auto answer : { Answer::noGrab, Answer::never })
    {
        auto console = rig.open();
        // Long delays: the close lands inside the first of them however slow the machine.
        console->exporter().setDelays ({ 5000, 5000 });
        Posing posing;
        posing.fill (*console, 2, answer, { 120, 320, 30, 200 });
        TempDir dir;
        const auto folder = folderOf (dir);
        console->exporter().exportTo (folder);
        // Inside the first wait: a place settling, or the main poster's frame awaited.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (posing.count ("write poster-"), 0);
        console.reset();
        // A frame handed back after the editor went, and the delays' time passing.
        for (auto& done : posing.unanswered)
            done (plain (16, 9, juce::Colours::orange));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_FALSE (folder.getChildFile ("places.json").exists());
        EXPECT_FALSE (folder.getChildFile ("done.txt").exists());
        EXPECT_LE (posing.count ("write poster-"), 0);
    }
}

TEST (PosterPictures, CompositesPutTheSceneInTheWindowAndTheFaceOverIt)
{
    // A face of 3344 x 1882, opaque blue but clear inside the window (100, 50, 200, 100) x 2;
    // the scene has a red left half and a green right half.
    const juce::Rectangle<float> window (100, 50, 200, 100);
    auto face = plain (3344, 1882, juce::Colours::blue);
    face.clear ((window * 2.0f).toNearestInt());
    juce::Image scene (juce::Image::ARGB, 20, 10, false);
    scene.clear ({ 0, 0, 10, 10 }, juce::Colours::red);
    scene.clear ({ 10, 0, 10, 10 }, juce::Colours::lime);

    const auto live = face::posterCanvas (2.0f, window, face, scene);
    ASSERT_EQ (live.getWidth(), 3344);
    ASSERT_EQ (live.getHeight(), 1882);
    struct Probe
    {
        int x, y;
        juce::Colour colour;
    };
    // Window 200..600 x 100..300 in pixels: its left half red, its right half green.
    for (const auto& p : { Probe { 250, 200, juce::Colours::red }, Probe { 350, 120, juce::Colours::red },
                           Probe { 450, 280, juce::Colours::lime }, Probe { 580, 200, juce::Colours::lime },
                           Probe { 150, 200, juce::Colours::blue }, Probe { 400, 320, juce::Colours::blue },
                           Probe { 3000, 1800, juce::Colours::blue } })
        EXPECT_TRUE (near (live.getPixelAt (p.x, p.y), p.colour, 2)) << p.x << ", " << p.y;

    // No scene: black behind the face; the poster is opaque everywhere.
    const auto still = face::posterCanvas (2.0f, window, face, {});
    EXPECT_EQ (still.getPixelAt (400, 200), juce::Colour (0xff000000));
    EXPECT_EQ (still.getPixelAt (100, 100), juce::Colours::blue);
    const auto empty = face::posterCanvas (2.0f, window, juce::Image(), juce::Image());
    EXPECT_EQ (empty.getPixelAt (3343, 0), juce::Colour (0xff000000));

    // An entry names the live files only when the live frame was had.
    EXPECT_EQ (face::webJsonText (face::posterEntry ("poster-2", true)),
               "{\n  \"poster\": \"poster-2.webp\",\n  \"poster1x\": \"poster-2@1x.webp\",\n  \"posterHalf\": "
               "\"poster-2@half.webp\",\n  \"still\": {\n    \"poster\": \"poster-2-still.webp\",\n    \"poster1x\": "
               "\"poster-2-still@1x.webp\",\n    \"posterHalf\": \"poster-2-still@half.webp\"\n  },\n  \"hole\": {\n    "
               "\"poster\": \"poster-2-hole.webp\",\n    \"poster1x\": \"poster-2-hole@1x.webp\",\n    \"posterHalf\": "
               "\"poster-2-hole@half.webp\"\n  }\n}");
    EXPECT_EQ (face::posterEntry ("poster", false)["poster1x"].toString(), "poster-still@1x.webp");
}

// A part that fills itself with a colour and notes when it is painted.
class Probe : public juce::Component
{
public:
    Probe (juce::Colour c, std::vector<juce::String>& log, juce::String name) : colour (c), events (log), label (std::move (name)) {}
    void paint (juce::Graphics& g) override
    {
        events.push_back ("paint " + label);
        g.fillAll (colour);
    }
    juce::Colour colour;
    std::vector<juce::String>& events;
    juce::String label;
};

TEST (PosterPictures, AShotPhotographsTheFaceWithoutItsHiddenPartsAndWritesThreeSets)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    std::vector<juce::String> events;
    Probe shown (juce::Colours::magenta, events, "shown"), hidden (juce::Colours::cyan, events, "hidden");
    console->addOverlay (shown);
    console->addOverlay (hidden);
    shown.setBounds (1200, 850, 40, 40);
    hidden.setBounds (1300, 850, 40, 40);
    console->exporter().posing().onShot = [&events] (bool on) { events.push_back (on ? "shot on" : "shot off"); };

    // The picture is hidden too, so the face is clear wherever no part lies.
    const juce::Rectangle<float> window (120, 320, 30, 200);
    TempDir dir;
    const auto folder = folderOf (dir);
    face::writePosters (*console, folder, window, plain (8, 4, juce::Colours::darkgreen), plain (16, 9, juce::Colours::orange),
                        { console->picture(), &hidden, nullptr }, "poster");

    EXPECT_EQ (events, (std::vector<juce::String> { "shot on", "paint shown", "shot off" }));
    EXPECT_TRUE (hidden.isVisible());
    EXPECT_TRUE (console->picture()->isVisible());
    EXPECT_EQ (console->exporter().shots(), (std::map<juce::String, bool> { { "poster", true } }));

    for (const char* base : { "poster", "poster-still", "poster-hole" })
    {
        SCOPED_TRACE (base);
        EXPECT_EQ (webpSize (folder.getChildFile (juce::String (base) + ".webp")), juce::Point<int> (3344, 1882));
        EXPECT_EQ (webpSize (folder.getChildFile (juce::String (base) + "@1x.webp")), juce::Point<int> (1672, 941));
        EXPECT_EQ (webpSize (folder.getChildFile (juce::String (base) + "@half.webp")), juce::Point<int> (836, 470));
    }

    // The hole: clear in the window and where the hidden part lies, the shown part kept.
    const auto hole = readWebp (folder.getChildFile ("poster-hole.webp"));
    ASSERT_EQ (hole.width, 3344);
    EXPECT_EQ (hole.at (270, 840).getAlpha(), 0) << "inside the window";
    EXPECT_EQ (hole.at (2640, 1740).getAlpha(), 0) << "where the hidden part lies";
    EXPECT_TRUE (near (hole.at (2440, 1740), juce::Colours::magenta, 24)) << "the shown part";

    // The live poster: the frame inside the window, the face over it; the still: its picture.
    const auto live = readWebp (folder.getChildFile ("poster.webp"));
    EXPECT_TRUE (near (live.at (270, 840), juce::Colours::orange, 24));
    EXPECT_TRUE (near (live.at (2440, 1740), juce::Colours::magenta, 24));
    EXPECT_TRUE (near (live.at (2640, 1740), juce::Colours::black, 24)) << "no face there, no scene: black";
    const auto still = readWebp (folder.getChildFile ("poster-still.webp"));
    EXPECT_TRUE (near (still.at (270, 840), juce::Colours::darkgreen, 24));
}

TEST (PosterPictures, TheMainPosterOfTheSampleConsole)
{
    // A whole export with a window and no places, the real pictures written: for a look by eye.
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    const juce::Rectangle<float> window (500, 50, 672, 170);
    console->extras = [&console, window] (const juce::File&, juce::DynamicObject&, juce::DynamicObject&) {
        console->exporter().posing().window = window;
        console->exporter().posing().hiddenParts = { &console->tunerFace() };
        console->exporter().posing().still = [] (int) {
            juce::Image sky (juce::Image::ARGB, 64, 16, false);
            juce::Graphics g (sky);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1d2b53), 0, 0, juce::Colour (0xffd98a4a), 0, 16, false));
            g.fillAll();
            return sky;
        };
    };
    TempDir dir;
    const auto folder = folderOf (dir);
    console->exporter().exportTo (folder);
    ASSERT_TRUE (folder.getChildFile ("done.txt").existsAsFile()) << "no places: finished at once";
    const auto doc = juce::JSON::parse (folder.getChildFile ("places.json"));
    EXPECT_EQ (doc["poster"].toString(), "poster-still.webp");
    EXPECT_EQ (doc["posters"].size(), 0);
    const auto poster = readWebp (folder.getChildFile ("poster-still@1x.webp"));
    ASSERT_EQ (poster.width, 1672);
    juce::Image shot (juce::Image::ARGB, poster.width, poster.height, false);
    for (int y = 0; y < poster.height; ++y)
        for (int x = 0; x < poster.width; ++x)
            shot.setPixelAt (x, y, poster.at (x, y));
    saveShot (shot, "web-main-poster");
    EXPECT_EQ (poster.at (5, 5).getAlpha(), 255);
    EXPECT_EQ (webpSize (folder.getChildFile ("poster-hole.webp")), juce::Point<int> (3344, 1882));
    EXPECT_FALSE (folder.getChildFile ("poster.webp").exists()) << "no live frame, no live poster";
}
} // namespace
