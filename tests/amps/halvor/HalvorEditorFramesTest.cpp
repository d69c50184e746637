// The Corvane editor's frames over a real, prepared CorvaneAmp on the built test factory folder:
// which areas an animation step repaints, what an undecodable needle picture leaves out, and on
// a display with GL the cabin's wait for the sky, the light sets let go while the sky shows, a
// broken sky shader, and resizing while the context renders.

#include "amps/halvor/Cabin.h"
#include "amps/halvor/CorvaneArt.h"
#include "amps/halvor/HalvorEditor.h"
#include "amps/halvor/Instruments.h"
#include "amps/halvor/sky/Cockpit.h"
#include "processor/channels/Channels.h"
#include "products/Products.h"
#include "support/PlayingAmp.h"
#include "support/ScopedEnv.h"
#include "support/gl/GlKit.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/RepaintLog.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>


namespace
{
using halvor::HalvorEditor;

using qmtest::RepaintLog;

/** A prepared CorvaneAmp with its own home and factory folder, and its editor on a test clock. */
struct Rig
{
    Rig() : played (products::corvane(), 48000.0, 256, QM_TEST_FACTORY_DIR) {}

    HalvorEditor& open()
    {
        made.reset (played.processor->createEditor());
        editor = dynamic_cast<HalvorEditor*> (made.get());
        if (editor != nullptr)
            editor->now = [this] { return clock; };
        return *editor;
    }
    void step (double seconds)
    {
        clock += seconds;
        editor->onVBlank();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::PlayingAmp played;
    double clock = 100.0;
    std::unique_ptr<juce::AudioProcessorEditor> made;
    HalvorEditor* editor = nullptr;
};

/** Turns the message loop until the condition holds, for at most this long by the clock: a
    turn of the loop can take far longer than its 20 ms while the context paints on a loaded
    software renderer (its render thread holds the message thread). */
bool waitFor (const std::function<bool()>& done, int timeoutMs)
{
    auto* loop = juce::MessageManager::getInstance();
    const double deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return false;
        loop->runDispatchLoopUntil (20);
    }
    return true;
}

TEST (HalvorEditorRepaints, EachStepRepaintsOnlyWhatChanged)
{
    Rig rig;
    auto& e = rig.open();
    ASSERT_FALSE (e.skyShowing()) << "not on screen";
    auto& cabin = *e.picture();
    ASSERT_EQ (cabin.getBounds(), juce::Rectangle<int> (0, 0, 1672, 941)) << "the cabin covers the stage in its units";
    auto &cabinLog = RepaintLog::on (cabin), &skyLog = RepaintLog::on (e.standInSky);
    const auto clear = [&] {
        cabinLog.areas.clear();
        skyLog.areas.clear();
    };
    const juce::Rectangle<int> whole (0, 0, 1672, 941);
    // The painted sky shows (and repaints) only where the windscreen's GPU view has not failed.
    const auto skyWhole = [&] { return e.standInSky.isVisible() ? std::vector<juce::Rectangle<int>> { whole } : std::vector<juce::Rectangle<int>> {}; };

    // Settled on CLEAN: a step where nothing moves repaints nothing.
    rig.step (0.0);
    rig.step (1.0 / 60);
    clear();
    rig.step (1.0 / 60);
    EXPECT_TRUE (cabinLog.areas.empty());
    EXPECT_TRUE (skyLog.areas.empty());

    // The light moving (CLEAN to DIRTY, once its set is made) repaints the painted sky and the
    // cabin whole, and nothing else that step.
    e.chooseChannel (1);
    e.lightSets.get (0, true);
    bool lightMoved = false;
    for (int i = 0; i < 120 && ! lightMoved; ++i)
    {
        clear();
        const float shown = e.shownLight;
        rig.step (1.0 / 60);
        lightMoved = juce::roundToInt (64 * e.shownLight) != juce::roundToInt (64 * shown);
    }
    ASSERT_TRUE (lightMoved);
    EXPECT_EQ (cabinLog.areas, std::vector<juce::Rectangle<int>> { whole });
    EXPECT_EQ (skyLog.areas, skyWhole());

    // The flash set's weight (the tour's glow) repaints both whole at once.
    for (int i = 0; i < 600; ++i)
        rig.step (0.1);
    clear();
    e.setGlow (0.6f);
    EXPECT_EQ (cabinLog.areas, std::vector<juce::Rectangle<int>> { whole });
    EXPECT_EQ (skyLog.areas, skyWhole());
    e.setGlow (0.0f);

    // While the sky shows: the cabin repaints whole once as it starts showing, then not even a
    // flash repaints it (the scene draws the cabin); when it stops, once more whole.
    for (int i = 0; i < 4; ++i)
        rig.step (0.1);
    e.skyShowing = [] { return true; };
    clear();
    rig.step (1.0 / 60);
    EXPECT_EQ (cabinLog.areas, std::vector<juce::Rectangle<int>> { whole });
    clear();
    e.glowLight = 0.5f;
    for (int i = 0; i < 3; ++i)
        rig.step (1.0 / 60);
    EXPECT_TRUE (cabinLog.areas.empty());
    EXPECT_TRUE (skyLog.areas.empty());
    e.skyShowing = [] { return false; };
    rig.step (1.0 / 60);
    ASSERT_FALSE (cabinLog.areas.empty());
    EXPECT_EQ (cabinLog.areas.front(), whole);
}

TEST (HalvorEditorRepaints, TheWheelTheGaugesAndTheDrumsRepaintOnlyTheirOwnAreas)
{
    Rig rig;
    auto& e = rig.open();
    ASSERT_FALSE (e.skyShowing());
    for (int i = 0; i < 4; ++i)
        rig.step (i == 0 ? 0.0 : 1.0 / 60);
    auto& layers = RepaintLog::on (e.cabinLayers);
    auto& cabin = RepaintLog::on (*e.picture());

    // The wheel's square about the hub (836, 577), 302 each way; the tuner's face; each gauge's
    // square (centre ± radius) grown by 2.
    const juce::Rectangle<int> wheel (836 - 302, 577 - 302, 604, 604), drums (232, 687, 70, 44);
    std::vector<juce::Rectangle<int>> named { wheel, drums };
    for (int k = 0; k < 7; ++k)
        named.push_back (halvor::gaugeBox (k).expanded (2.0f).getSmallestIntegerContainer());
    const auto onlyNamed = [&] (const std::vector<juce::Rectangle<int>>& areas) {
        return std::all_of (areas.begin(), areas.end(), [&] (const auto& a) { return std::find (named.begin(), named.end(), a) != named.end(); });
    };
    const auto has = [] (const std::vector<juce::Rectangle<int>>& areas, juce::Rectangle<int> a) {
        return std::find (areas.begin(), areas.end(), a) != areas.end();
    };
    // One step with both logs emptied first.
    const auto stepFresh = [&] {
        layers.areas.clear();
        cabin.areas.clear();
        rig.step (1.0 / 60);
    };
    // One fresh step that repaints the area among the layers, and nothing unnamed in either log.
    const auto expectNamedStep = [&] (juce::Rectangle<int> area, const char* what) {
        SCOPED_TRACE (what);
        stepFresh();
        EXPECT_TRUE (has (layers.areas, area));
        EXPECT_TRUE (onlyNamed (layers.areas));
        EXPECT_TRUE (onlyNamed (cabin.areas));
    };

    // A turn of the wheel by the pointer repaints the layers within the wheel's square.
    const juce::Point<float> grab (836.0f - 80.0f * std::sin (juce::degreesToRadians (150.0f)), 577.0f + 80.0f * std::cos (juce::degreesToRadians (150.0f)));
    e.mouseDown (qmtest::mouseAt (e.stage(), grab, qmtest::leftButton, grab));
    ASSERT_EQ (e.dragMode, 1) << "the press takes the wheel";
    layers.areas.clear();
    for (float a = -160.0f; a >= -190.0f; a -= 10.0f)
    {
        const auto r = juce::degreesToRadians (a);
        e.mouseDrag (qmtest::mouseAt (e.stage(), { 836.0f + 200.0f * std::sin (r), 577.0f - 200.0f * std::cos (r) }, qmtest::leftButton, grab));
    }
    ASSERT_NE (e.steerAngle, 0.0f);
    ASSERT_FALSE (layers.areas.empty());
    for (const auto& a : layers.areas)
        EXPECT_EQ (a, wheel);
    e.mouseUp (qmtest::mouseAt (e.stage(), grab, qmtest::leftButton, grab));

    // The wheel easing home afterwards repaints the wheel (and the gauges it steers) only.
    expectNamedStep (wheel, "the wheel easing home");
    for (int i = 0; i < 300; ++i)
        rig.step (1.0 / 60);

    // A note shown on the tuner rolls the drums: the drum window (and the tuner's needle), no
    // more; once the drums rest, nothing.
    // The step that takes the note gives the drums their new faces; they roll from the next.
    e.tunerNote = 2;
    rig.step (1.0 / 60);
    expectNamedStep (drums, "the drums rolling");
    for (int i = 0; i < 600; ++i)
        rig.step (1.0 / 60);
    stepFresh();
    EXPECT_TRUE (layers.areas.empty());
    EXPECT_TRUE (cabin.areas.empty());
}

TEST (HalvorEditorRepaints, AnInstrumentRepaintsWhenItsPictureHasMovedByAPixelAndNotBefore)
{
    Rig rig;
    auto& e = rig.open();
    ASSERT_FALSE (e.skyShowing());
    for (int i = 0; i < 4; ++i)
        rig.step (i == 0 ? 0.0 : 1.0 / 60);
    auto& layers = RepaintLog::on (e.cabinLayers);
    // Window pixels per stage unit: the stage fitted into the editor's size.
    const double ppu = std::min (e.getWidth() / 1672.0, e.getHeight() / 941.0);
    ASSERT_LT (ppu, 0.99) << "a window smaller than the design, where a unit is less than a pixel";
    // Where the farthest pixel of each picture is, in window pixels: the rim of the round
    // wheel (its 600-unit square's inscribed circle about the hub), a needle's tip (within the
    // radius that bounds its gauge's face), or the drums' roll of 32 units a face past the
    // window's middle row. The drum strip repeats every 8 faces: a roll of 8 shows the same picture.
    const auto turned = [ppu] (double degrees, double radius) { return degrees * juce::MathConstants<double>::pi / 180.0 * radius * ppu; };
    const double drumPeriod = 8.0 * 32.0 * ppu;
    const auto tuner = halvor::gaugeBox (6);

    struct Case
    {
        const char* what;
        juce::Rectangle<int> area;
        std::function<void()> start;
        std::vector<std::function<double()>> drawnAt; // each moving part's farthest pixel
        double period;                                // of the picture in those pixels, 0: none
        bool slow;                                    // most steps move it by less than a pixel
        std::function<void (int)> everyStep;
    };
    const Case cases[] = {
        { "the wheel easing to the arrow keys' turn", { 534, 275, 604, 604 }, [&] { e.steering.set (face::Steering::keys, 0.25f); }, { [&] { return turned (e.steerAngle, 300.0); } }, 0.0, true, {} },
        { "the tuner's needle following slowly rising cents", tuner.expanded (2.0f).getSmallestIntegerContainer(), [&] {
              e.tunerNote = 9;
              e.tunerCents = 0.0f; }, { [&] { return turned (halvor::gaugeAngle (e.readings, 6), tuner.getWidth() / 2.0); } }, 0.0, true, [&] (int i) { e.tunerCents = 0.02f * (float) i; } },
        { "the drums rolling to a new note", { 232, 687, 70, 44 }, [&] { e.tunerNote = 2; }, { [&] { return e.noteDrums.letter.position * 32.0 * ppu; }, [&] { return e.noteDrums.sharp.position * 32.0 * ppu; } }, drumPeriod, false, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto apart = [&c] (double a, double b) {
            const double d = a - b;
            return std::abs (c.period > 0.0 ? d - c.period * std::round (d / c.period) : d);
        };
        c.start();
        std::vector<double> asked, last;
        for (const auto& at : c.drawnAt)
            asked.push_back (at());
        last = asked;
        int repaints = 0, movingSteps = 0;
        double travel = 0.0, stalest = 0.0;
        for (int i = 0; i < 600; ++i)
        {
            if (c.everyStep)
                c.everyStep (i);
            // The amp plays a low E while the editor steps.
            rig.played.play (3, [] (int n) { return 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 82.41 * n / 48000.0); });
            layers.areas.clear();
            rig.step (1.0 / 60);
            bool moved = false;
            for (std::size_t k = 0; k < c.drawnAt.size(); ++k)
            {
                const double now = c.drawnAt[k]();
                travel += apart (now, last[k]);
                moved = moved || apart (now, last[k]) > 1e-9;
                last[k] = now;
            }
            movingSteps += moved ? 1 : 0;
            if (std::find (layers.areas.begin(), layers.areas.end(), c.area) != layers.areas.end())
            {
                ++repaints;
                asked = last;
            }
            for (std::size_t k = 0; k < c.drawnAt.size(); ++k)
                stalest = std::max (stalest, apart (last[k], asked[k]));
        }
        // Never a picture asked for a pixel or more behind the part, and about one repaint for
        // each pixel of travel.
        EXPECT_LT (stalest, 1.0);
        EXPECT_GE (travel, 4.0) << "the part moved several pixels";
        EXPECT_GE (repaints, 2);
        EXPECT_LE (repaints, (int) std::ceil (travel) + (int) c.drawnAt.size() + 1);
        if (c.slow)
        {
            EXPECT_GT (movingSteps, 2 * repaints) << "a step that moved it by less than a pixel repaints nothing";
        }
    }
    e.steering.set (face::Steering::keys, 0.0f);
}

TEST (HalvorEditorRepaints, AShowingSkyLetsTheLightSetsGoAndTheStillMakesOneAtOnce)
{
    Rig rig;
    auto& e = rig.open();
    rig.step (0.0);
    rig.step (0.1);
    ASSERT_EQ (e.lightSets.loadedCount(), 1);
    // A blend held too (half way between the lights), so both kinds of picture have to go.
    e.lightSets.get (0, true);
    e.shownLight = 0.5f;
    ASSERT_NE (e.cabinLight(), nullptr);
    e.blended = true;

    e.skyShowing = [] { return true; };
    rig.step (0.1);
    EXPECT_EQ (e.lightSets.loadedCount(), 0);
    EXPECT_FALSE (e.blended);
    EXPECT_FLOAT_EQ (e.shownLight, 1.0f) << "the light jumps to the channel's while the scene draws it";
    rig.step (0.1);
    EXPECT_EQ (e.lightSets.loadedCount(), 0);

    // The still landscape: the sky no longer shows, and the cabin's set is made on the next step.
    e.setLandscape (2);
    e.skyShowing = [] { return false; };
    rig.step (0.1);
    EXPECT_EQ (e.lightSets.loadedCount(), 1);
    EXPECT_TRUE (e.lightSets.isCurrent (1));
    EXPECT_NE (e.cabinLight(), nullptr);
}

/** The editor's whole cabin picture at the design size (wheel, front, needles and glass over
    the dashboard), lit as its light source gives it. */
juce::Image paintedCabin (Rig& rig)
{
    auto& e = rig.open();
    rig.step (0.0);
    rig.step (0.1);
    return static_cast<halvor::Cabin&> (*e.picture()).render (1.0f);
}

TEST (HalvorEditorRepaints, AFlashTooFaintToShowAsksForNoFlashSet)
{
    Rig rig;
    auto& e = rig.open();
    // The "1993" view: the cabin is drawn on the CPU and the glow is the editor's own.
    e.setLandscape (1);
    rig.step (0.0);
    rig.step (0.1);
    ASSERT_EQ (e.lightSets.loadedCount(), 1);
    auto& cabinLog = RepaintLog::on (*e.picture());
    cabinLog.areas.clear();
    // A fading flash's tail, below half a 64th: the mix shows none of the flash set, and the
    // settled light drops it at every step, so asking for it decoded it over and over.
    for (int i = 0; i < 30; ++i)
    {
        e.glowLight = 0.4f / 64.0f;
        rig.step (1.0 / 60);
        EXPECT_FALSE (e.lightSets.isPending (2)) << i;
        EXPECT_FALSE (e.lightSets.isCurrent (2)) << i;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    EXPECT_TRUE (cabinLog.areas.empty()) << "the cabin repaints for nothing it shows";
    // A 64th shows: the set is asked for.
    e.glowLight = 1.0f / 64.0f;
    rig.step (1.0 / 60);
    EXPECT_TRUE (e.lightSets.isPending (2) || e.lightSets.isCurrent (2));
}

TEST (HalvorEditorBadArt, AnUndecodableNeedleLeavesOnlyItselfUndrawn)
{
    const juce::Image good = [] {
        Rig rig;
        return paintedCabin (rig);
    }();

    // The incline's needle, in every light, as bytes no decoder takes; all other art as shipped.
    qmtest::TempDir dir;
    const juce::File art (juce::String (dir.path().string()));
    for (int light = 0; light < 3; ++light)
        ASSERT_TRUE (art.getChildFile (halvor::lightFileName ("needle_incline", light)).replaceWithText ("RIFF not a picture"));
    qmtest::ScopedEnv artDir (halvor::artDirVariable, art.getFullPathName().toStdString());
    Rig rig;
    const auto bad = paintedCabin (rig);
    ASSERT_NE (rig.editor, nullptr) << "the editor opens";
    ASSERT_NE (rig.editor->cabinLight(), nullptr);
    EXPECT_TRUE (rig.editor->cabinLight()->needles[1].isEmpty());
    EXPECT_FALSE (rig.editor->cabinLight()->needles[0].isEmpty());

    // Every pixel that differs lies on the incline's face (grown by 2 for the smoothing).
    const auto& incline = halvor::instruments[1];
    const auto face = juce::Rectangle<double> (incline.centreX - incline.radius, incline.centreY - incline.radius, 2 * incline.radius,
                                               2 * incline.radius)
                          .expanded (2)
                          .getSmallestIntegerContainer();
    int inside = 0, outside = 0;
    juce::Rectangle<int> firstOutside;
    for (int y = 0; y < 941; ++y)
        for (int x = 0; x < 1672; ++x)
            if (! qmtest::near (good.getPixelAt (x, y), bad.getPixelAt (x, y), 2))
            {
                if (face.contains (x, y))
                    ++inside;
                else if (outside++ == 0)
                    firstOutside = { x, y, 1, 1 };
            }
    qmtest::saveShot (bad, "corvane-no-incline-needle");
    EXPECT_GT (inside, 40) << "the needle was drawn with the good art";
    EXPECT_EQ (outside, 0) << "first at " << firstOutside.toString();
}

TEST (HalvorEditorSkyWait, TheCabinWaitsUnlitForTheSkyThreeSecondsAtMost)
{
    qmtest::ScopedDisplay screen;
    QM_SOFTWARE_GL_OR_SKIP (screen);
    Rig rig;
    auto& e = rig.open();
    ASSERT_TRUE (e.paintsThroughGl()) << "the test display offers GL";
    auto& ws = *e.windscreen;
    // The prepared scene is held back from its build, so the sky cannot show yet.
    ws.messageSide.sceneHeld = true;
    EXPECT_FALSE (e.waitingForSky()) << "not on screen yet";
    e.addToDesktop (0);
    e.setVisible (true);
    ASSERT_TRUE (e.waitingForSky());
    EXPECT_EQ (e.cabinLight(), nullptr) << "unlit while waiting";
    rig.clock += 2.9;
    e.advanceFrame (0.1f);
    EXPECT_TRUE (e.waitingForSky());
    EXPECT_EQ (e.lightSets.loadedCount(), 0) << "no light set is made while waiting";
    EXPECT_EQ (e.cabinLight(), nullptr);
    rig.clock += 0.2;
    EXPECT_FALSE (e.waitingForSky()) << "over after 3 s";
    rig.clock -= 1.0;
    EXPECT_FALSE (e.waitingForSky()) << "and over for good";
    const int revision = e.revision;
    e.advanceFrame (0.1f);
    EXPECT_EQ (e.lightSets.loadedCount(), 1) << "lit regardless after the wait";
    EXPECT_NE (e.cabinLight(), nullptr);
    EXPECT_GT (e.revision, revision) << "the cabin's art cached unlit is drawn again";

    // The sky allowed to build: once it shows, the next step lets the CPU light sets go.
    ws.messageSide.sceneHeld = false;
    ASSERT_TRUE (waitFor ([&] { return e.skyShowing() || ws.stats().failed; }, 120000)) << ws.stats().status;
    ASSERT_FALSE (ws.stats().failed) << ws.stats().status;
    e.advanceFrame (0.1f);
    EXPECT_EQ (e.lightSets.loadedCount(), 0);
    EXPECT_FALSE (e.standInSky.isVisible());
    qmtest::keepGlLibrariesMapped();
    e.removeFromDesktop();
}

TEST (HalvorEditorSkyWait, OnASoftwareRendererTheSceneShowsTheCabinFromItsFirstFrames)
{
    qmtest::ScopedDisplay screen;
    QM_SOFTWARE_GL_OR_SKIP (screen);
    Rig rig;
    rig.played.play (20, [] (int n) { return 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 82.41 * n / 48000.0); });
    auto& e = rig.open();
    ASSERT_TRUE (e.paintsThroughGl()) << "the test display offers GL";
    auto& ws = *e.windscreen;
    // The scene frames the windscreen had timed when its frame first showed the whole scene,
    // cabin included. Watched from a thread of its own: the message loop may be held for
    // seconds while the context paints, and frames come on without it.
    std::atomic<bool> stop { false };
    std::atomic<int> timedWhenShown { -1 };
    std::thread watch ([&] {
        for (int i = 0; i < 1200000 && ! stop; ++i)
        {
            const unsigned timed = ws.renderSide.ringWritten.load();
            if (ws.renderSide.drawn.load())
            {
                timedWhenShown = (int) timed;
                return;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });
    e.addToDesktop (0);
    e.setVisible (true);
    // The rig's clock stands still, so the cabin waits for the sky as long as it takes.
    const bool shown = waitFor ([&] { return e.skyShowing() || ws.stats().failed; }, 120000);
    // A sky that shows was drawn: the watch sees it on its next look, however late.
    if (! shown || ws.stats().failed)
        stop = true;
    watch.join();
    ASSERT_TRUE (shown) << ws.stats().status;
    ASSERT_FALSE (ws.stats().failed) << ws.stats().status;
    ASSERT_GT (ws.renderSide.softwareThreads.load(), 0) << "Mesa's software renderer";
    // Frames seconds apart took the cabin's thirteen layers one a frame: the editor drew the
    // cabin on the CPU for half a minute. The first frame's time is timed by the second.
    EXPECT_GE (timedWhenShown.load(), 0);
    EXPECT_LE (timedWhenShown.load(), 2);
    e.advanceFrame (0.1f);
    EXPECT_EQ (e.lightSets.loadedCount(), 0) << "no CPU light set was made";
    EXPECT_FALSE (e.standInSky.isVisible());
    qmtest::keepGlLibrariesMapped();
    e.removeFromDesktop();
}

TEST (HalvorEditorSkyWait, ASkyThatFailsEndsTheWaitAtOnce)
{
    qmtest::ScopedDisplay screen;
    QM_SOFTWARE_GL_OR_SKIP (screen);
    Rig rig;
    auto& e = rig.open();
    ASSERT_TRUE (e.paintsThroughGl());
    auto& ws = *e.windscreen;
    // The sky's scene program gets a fragment stage that does not compile.
    e.drive->gl.breakProgram = 0;
    e.addToDesktop (0);
    e.setVisible (true);
    ASSERT_TRUE (waitFor ([&] { return ws.stats().failed; }, 120000)) << "the windscreen fails";
    EXPECT_FALSE (e.waitingForSky());
    EXPECT_FALSE (e.skyShowing());
    e.onVBlank();
    EXPECT_FALSE (e.standInSky.isVisible()) << "the windscreen shows its own \"1993\" view";
    EXPECT_EQ (e.lightSets.loadedCount(), 1) << "the CPU cabin is lit";
    EXPECT_NE (e.cabinLight(), nullptr);

    // The editor keeps working: the lever still selects the channel.
    e.chooseChannel (1);
    EXPECT_EQ (e.channels()->currentChannel(), 1);

    // Its context painting the lit cabin over the windscreen's view is not grabbed here: the
    // wait for the grab turns the message loop, and the framework's queue, which it empties
    // in one turn, can hold that turn for good while the context paints every frame of the
    // "1993" view under the message lock on a loaded software renderer (seen in the whole
    // suite, never alone). The hosts' tests without GLX check the CPU cabin by its pixels.
    qmtest::keepGlLibrariesMapped();
    e.removeFromDesktop();
}

TEST (HalvorEditorResize, ResizedWhileTheContextRenders)
{
    qmtest::ScopedDisplay screen;
    QM_SOFTWARE_GL_OR_SKIP (screen);
    Rig rig;
    auto& e = rig.open();
    ASSERT_TRUE (e.paintsThroughGl());
    auto& ws = *e.windscreen;
    e.addToDesktop (0);
    e.setVisible (true);
    // The scene frames timed so far: the per-window count is emptied every second, and a
    // software renderer's scene frames may lie more than a second apart.
    ASSERT_TRUE (waitFor ([&] { return ws.renderSide.ringWritten.load() >= 1 || ws.stats().failed; }, 120000)) << ws.stats().status;
    // Sizes of both aspects, letterboxed either way; each resize lays the stage out, stores the
    // viewport and the editor's size for the render thread, and triggers a frame.
    const juce::Rectangle<int> sizes[] { { 0, 0, 1024, 576 }, { 0, 0, 1300, 600 }, { 0, 0, 900, 700 }, { 0, 0, 1672, 941 } };
    const auto before = ws.renderSide.ringWritten.load();
    for (int round = 0; round < 24; ++round)
    {
        const auto size = sizes[round % 4];
        e.setSize (size.getWidth(), size.getHeight());
        EXPECT_EQ (e.editorSize[0].load(), size.getWidth());
        EXPECT_EQ (e.editorSize[1].load(), size.getHeight());
        e.onVBlank();
        e.glContext.triggerRepaint();
        waitFor ([] { return false; }, 40);
    }
    EXPECT_TRUE (waitFor ([&] { return ws.renderSide.ringWritten.load() > before || ws.stats().failed; }, 60000))
        << "frames go on while resizing";
    EXPECT_FALSE (ws.stats().failed) << ws.stats().status;
    // At 1672 x 941 the viewport is the whole window.
    EXPECT_EQ (e.sceneViewport[2].load(), 1672);
    EXPECT_EQ (e.sceneViewport[3].load(), 941);
    qmtest::keepGlLibrariesMapped();
    e.removeFromDesktop();
}
} // namespace
