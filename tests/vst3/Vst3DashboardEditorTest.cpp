// The Tamsel, Ostrel and Kelbry amps' dashboard editor as a VST3 host opens it: the built
// bundle through JUCE's VST3 hosting, on a private 1280 x 1024 X server with a temporary home.
// The window's pixels as the server holds them show the factory folder's dashboard picture
// below the glass, and a scene (not black) in the glass. VintryAmp's cockpit the same way: its
// picture below the glass and a sky that moves.

#include "vst3/HostedEditor.h"
#include "amps/ostrel/EditorPlaces.h"
#include "appkit/Folders.h"
#include "face/console/Console.h"
#include "processor/AmpProcessor.h"
#include "processor/channels/Channels.h"
#include "processor/channels/Engine.h"
#include "products/Products.h"
#include "products/Skin.h"
#include "support/Fixtures.h"
#include "support/JuceFixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/CockpitGlass.h"
#include "support/ui/CorvaneGlass.h"
#include "support/ui/FaceMatch.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/HostWindow.h"
#include "support/ui/SceneGlass.h"
#include "support/ui/UiKit.h"
#include "support/ui/WindowGrab.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <optional>


// Last: Xlib's macros (None, Status) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
/** The hosted amp's "Stereo Mode" (0 … 1), or -1 when it has none. */
float stereoModeOf (juce::AudioPluginInstance& amp)
{
    for (auto* p : amp.getParameters())
        if (p->getName (64) == "Stereo Mode")
            return p->getValue();
    return -1.0f;
}

/** The first blocks of the guitar recording through a hosted amp, stereo, 256 frames each. */
std::vector<float> playRecording (juce::AudioPluginInstance& amp, int blocks)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (
        new juce::FileInputStream (juce::File (qmtest::fixture ("audio/di_guitar_lead.wav").string())), true));
    const int length = blocks * 256;
    juce::AudioBuffer<float> di (1, length);
    reader->read (&di, 0, length, 0, true, false);
    std::vector<float> out;
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += 256)
    {
        juce::AudioBuffer<float> block (2, 256);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, di, 0, start, 256);
        amp.processBlock (block, midi);
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + 256);
    }
    return out;
}

double rmsOf (const std::vector<float>& a, const std::vector<float>& b = {})
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const double d = (double) a[i] - (b.empty() ? 0.0 : (double) b[i]);
        sum += d * d;
    }
    return std::sqrt (sum / (double) std::max<size_t> (1, a.size()));
}

/** Where the first tone knob of an amp's opening channel sits in an editor of that width and
    height, from the same places and tone layout the editor uses. */
juce::Point<int> firstToneKnobIn (const Product& product, int width, int height)
{
    AmpProcessor local (product);
    auto* engine = dynamic_cast<channels::Engine*> (local.productEngine());
    if (engine == nullptr)
        return {};
    auto& memory = engine->channels();
    face::ToneInputs inputs;
    inputs.knobNames = memory.knobNames (memory.currentChannel());
    const auto model = face::Console::toneModelOf (ostrel::placesFor (*ostrel::skinOf (product)), inputs);
    if (model.knobRows.empty())
        return {};
    const float s = face::Console::fitScale (width, height);
    return (model.knobRows[0].knob.getCentre() * s + face::Console::fitOrigin (width, height)).roundToInt();
}

TEST (Vst3DashboardEditors, EachOpensItsDashboardAndGlassInTheHostsWindow)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    juce::ScopedJuceInitialiser_GUI juce;
    const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (main == nullptr || main->userArea != juce::Rectangle<int> (0, 0, 1280, 1024))
        GTEST_SKIP() << "the display is not the private 1280 x 1024 server";

    juce::VST3PluginFormat format;
    qmtest::HostWindow hostWindow;
    QM_HOST_WINDOW_OR_SKIP (hostWindow);
    Display* display = hostWindow.display();
    auto* loop = juce::MessageManager::getInstance();

    for (const juce::String name : { "TamselAmp", "OstrelAmp", "KelbryAmp" })
    {
        SCOPED_TRACE (name);
        const auto description = qmtest::bundledAmp (format, name);
        ASSERT_EQ (description.name, name);
        const auto dashboard = qmtest::factoryPicture (QM_FACTORY_BUILD_DIR, name, "dashboard.webp");
        ASSERT_TRUE (dashboard.isValid());

        juce::String error;
        auto plugin = format.createInstanceFromDescription (description, 48000.0, 256, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->prepareToPlay (48000.0, 256);
        const float mode = stereoModeOf (*plugin);
        ASSERT_GE (mode, 0.0f) << "the host sees the stereo mode";
        {
            qmtest::PluginWindow window (*plugin, name);
            auto* editor = window.editor();
            ASSERT_NE (editor, nullptr);
            // The console's opening size, the stage's aspect.
            EXPECT_EQ (editor->getWidth(), 1024);
            EXPECT_EQ (editor->getHeight(), 576);
            // A plug-in's console leaves the stereo mode as the host has it: no first run.
            EXPECT_EQ (stereoModeOf (*plugin), mode);
            window.show();
            auto* peer = window.getPeer();
            ASSERT_NE (peer, nullptr);
            const auto xWindow = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();

            // The stage fills the width at 1024 / 1672; the glass is the top 418 units of it.
            const juce::Rectangle<int> stage (0, 0, 1024, 576);
            const juce::Rectangle<int> below (0, 262, 1024, 314), glass (0, 0, 1024, 250);
            juce::Image grab;
            // The scene's world may fail to build on this GL; the glass then falls to its "1993"
            // view after a window of a second. Until the world has joined the frames the glass
            // shows the still picture.
            double like = 0.0, dark = 1.0;
            const auto worldShown = [&] { return grab.isValid() && qmtest::worldInGlass (grab, glass, name).empty(); };
            for (int attempt = 0; attempt < 150 && (like < 0.5 || dark >= 0.9 || ! worldShown()); ++attempt)
            {
                loop->runDispatchLoopUntil (100);
                XSync (display, False);
                grab = qmtest::grabWindow (display, xWindow);
                like = qmtest::shareLike (grab, below, dashboard, stage, 40);
                dark = qmtest::shareNear (grab, glass, juce::Colours::black, 6);
            }
            ASSERT_TRUE (grab.isValid());
            qmtest::saveShot (grab, name + "-vst3");
            EXPECT_GE (like, 0.5) << "the dashboard does not show below the glass";
            EXPECT_LT (dark, 0.9) << "the glass shows nothing";
            EXPECT_EQ (qmtest::worldInGlass (grab, glass, name), "") << "the amp's own world in the glass";

            window.close (100);
        }
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
        EXPECT_EQ (stereoModeOf (*plugin), mode);
        plugin->releaseResources();
        plugin.reset();
        loop->runDispatchLoopUntil (50);
        EXPECT_FALSE (juce::File (home.path().string()).getChildFile (".config/" + name + ".settings").exists())
            << "a plug-in writes no program settings";
    }
}

TEST (Vst3DashboardEditors, VintryOpensItsCockpitWithAMovingSkyInTheHostsWindow)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    juce::ScopedJuceInitialiser_GUI juce;
    const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (main == nullptr || main->userArea != juce::Rectangle<int> (0, 0, 1280, 1024))
        GTEST_SKIP() << "the display is not the private 1280 x 1024 server";

    juce::VST3PluginFormat format;
    const auto description = qmtest::bundledAmp (format, "VintryAmp");
    ASSERT_EQ (description.name, "VintryAmp");
    const auto cockpit = qmtest::factoryPicture (QM_FACTORY_BUILD_DIR, "VintryAmp", "cockpit.webp");
    ASSERT_TRUE (cockpit.isValid());
    qmtest::HostWindow hostWindow;
    QM_HOST_WINDOW_OR_SKIP (hostWindow);
    Display* display = hostWindow.display();
    auto* loop = juce::MessageManager::getInstance();

    juce::String error;
    auto plugin = format.createInstanceFromDescription (description, 48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 256);
    // Opened and closed twenty times, as a player shows and hides it; the last one is looked at.
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        qmtest::PluginWindow window (*plugin, "VintryAmp");
        auto* editor = window.editor();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1024);
        EXPECT_EQ (editor->getHeight(), 576);
        window.show();
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto xWindow = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();
        if (round < 19)
        {
            loop->runDispatchLoopUntil (150);
        }
        else
        {
            const juce::Rectangle<int> stage (0, 0, 1024, 576);
            const auto glass = qmtest::cockpitGlassIn (stage);
            juce::Image grab;
            qmtest::CockpitView view;
            for (int attempt = 0; attempt < 150 && (view.like < 0.5 || view.dark >= 0.9); ++attempt)
            {
                loop->runDispatchLoopUntil (100);
                XSync (display, False);
                grab = qmtest::grabWindow (display, xWindow);
                view = qmtest::viewOfCockpit (grab, stage, cockpit);
            }
            ASSERT_TRUE (grab.isValid());
            qmtest::saveShot (grab, "VintryAmp-vst3");
            EXPECT_GE (view.like, 0.5) << "the cockpit does not show below the glass";
            EXPECT_LT (view.dark, 0.9) << "the glass shows nothing";
            // Half a second later the sky has flown on: the still picture never moves, and its dark nebula
            // lies within tolerance of the flying sky's over most of the glass, so this is what tells them apart.
            // A loaded machine's software GL may miss one such interval, so it is asked a few times.
            double moved = 0.0;
            for (int pair = 0; pair < 20 && moved <= 0.003; ++pair)
            {
                loop->runDispatchLoopUntil (500);
                XSync (display, False);
                const auto later = qmtest::grabWindow (display, xWindow);
                moved = qmtest::shareMoved (grab, later, glass, 16);
                grab = later;
            }
            EXPECT_GT (moved, 0.003) << "the sky stands still: " << moved;
        }
        window.close (50);
        ASSERT_EQ (plugin->getActiveEditor(), nullptr);
    }
    plugin->releaseResources();
    plugin.reset();
    loop->runDispatchLoopUntil (50);
}

TEST (Vst3DashboardEditors, TheToneKnobDraggedInTheEditorMovesTheHostsParameterAndTheSoundAndComesBack)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    juce::ScopedJuceInitialiser_GUI juce;
    qmtest::HostWindow hostWindow ({ .xtest = true });
    QM_HOST_WINDOW_OR_SKIP (hostWindow);
    Display* display = hostWindow.display();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, QM_VST3_BUNDLE);
    auto* loop = juce::MessageManager::getInstance();
    const auto open = [&] (const juce::String& name) -> std::unique_ptr<juce::AudioPluginInstance> {
        for (const auto* d : found)
            if (d->name == name)
            {
                juce::String why;
                auto instance = format.createInstanceFromDescription (*d, 48000.0, 256, why);
                EXPECT_NE (instance, nullptr) << why;
                if (instance != nullptr)
                    instance->prepareToPlay (48000.0, 256);
                return instance;
            }
        return nullptr;
    };
    // Played a while with the message loop turning, so that the capture has loaded, then
    // from silence.
    const auto settled = [&] (juce::AudioPluginInstance& amp) {
        for (int round = 0; round < 4; ++round)
        {
            playRecording (amp, 40);
            loop->runDispatchLoopUntil (150);
        }
        amp.reset();
        return playRecording (amp, 188);
    };
    const auto bassOf = [] (juce::AudioPluginInstance& amp) -> juce::AudioProcessorParameter* {
        for (auto* p : amp.getParameters())
            if (p->getName (64) == "Amp 1")
                return p;
        return nullptr;
    };

    for (const auto* product : { &products::tamsel(), &products::ostrel(), &products::kelbry() })
    {
        const juce::String name (product->name);
        SCOPED_TRACE (name);
        auto plugin = open (name);
        ASSERT_NE (plugin, nullptr);
        auto* bass = bassOf (*plugin);
        ASSERT_NE (bass, nullptr) << "the first tone knob's parameter is the host's";
        const float before = bass->getValue();
        const auto plain = settled (*plugin);

        {
            qmtest::PluginWindow window (*plugin, name);
            auto* editor = window.editor();
            ASSERT_NE (editor, nullptr);
            window.showAt ({ 20, 20 });
            ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return editor->isShowing(); }));
            loop->runDispatchLoopUntil (500);

            // Pressed on the knob and pulled up through the window, as a player turns it up.
            const auto knob = firstToneKnobIn (*product, editor->getWidth(), editor->getHeight());
            ASSERT_NE (knob, juce::Point<int>());
            const auto at = editor->localPointToGlobal (knob);
            const auto move = [&] (juce::Point<int> p) {
                XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
                XSync (display, False);
                loop->runDispatchLoopUntil (40);
            };
            move (at);
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XSync (display, False);
            loop->runDispatchLoopUntil (100);
            for (int dy = 10; dy <= 200; dy += 10)
                move (at.translated (0, -dy));
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            XSync (display, False);
            EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return bass->getValue() > before + 0.3f; }, 5000))
                << "the host hears the knob turn: " << bass->getValue();
            qmtest::saveShot (qmtest::grabWindow (display, (Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle()),
                              name + "-vst3-tone-knob");

            window.close (100);
        }
        const float turned = bass->getValue();
        const auto louder = settled (*plugin);
        EXPECT_GT (rmsOf (louder, plain), 0.05 * rmsOf (plain)) << "the sound follows the knob";

        // Saved with the project and reopened: the knob and its sound come back.
        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        plugin->releaseResources();
        plugin.reset();
        auto reopened = open (name);
        ASSERT_NE (reopened, nullptr);
        reopened->setStateInformation (saved.getData(), (int) saved.getSize());
        loop->runDispatchLoopUntil (200);
        auto* again = bassOf (*reopened);
        ASSERT_NE (again, nullptr);
        EXPECT_NEAR (again->getValue(), turned, 1e-3f);
        const auto back = settled (*reopened);
        EXPECT_LT (rmsOf (back, louder), 0.05 * rmsOf (louder)) << "the reopened amp sounds as it was left";
        reopened->releaseResources();
        reopened.reset();
        loop->runDispatchLoopUntil (50);
    }
}
} // namespace

// CorvaneAmp's cabin editor: once shown, its window rows hold the sky on OpenGL and its panel the factory folder's cabin art; the telegraph lever pulled to DIRTY through the X
// server sets the host's channel, and the sky leaves the storm for the brighter calm.
TEST (Vst3DashboardEditors, CorvaneShowsItsSkyAndItsLeverSwitchesTheHostsChannel)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    const auto description = qmtest::bundledAmp (format, "CorvaneAmp");
    ASSERT_EQ (description.name, "CorvaneAmp");
    // The cabin's art in CLEAN's light (the second of the cabin's lights).
    const auto art = qmtest::factoryPicture (QM_FACTORY_BUILD_DIR, "CorvaneAmp", "dashboard_dirty.webp");
    ASSERT_TRUE (art.isValid());
    qmtest::HostWindow hostWindow ({ .xtest = true });
    QM_HOST_WINDOW_OR_SKIP (hostWindow);
    Display* display = hostWindow.display();
    auto* loop = juce::MessageManager::getInstance();

    juce::String why;
    auto plugin = format.createInstanceFromDescription (description, 48000.0, 256, why);
    ASSERT_NE (plugin, nullptr) << why;
    plugin->prepareToPlay (48000.0, 256);
    juce::AudioProcessorParameter* channel = nullptr;
    for (auto* p : plugin->getParameters())
        if (p->getName (64) == "Channel")
            channel = p;
    ASSERT_NE (channel, nullptr) << "the host sees the channel";
    EXPECT_LT (channel->getValue(), 0.5f) << "CLEAN to begin with";
    {
        qmtest::PluginWindow window (*plugin, "CorvaneAmp");
        auto* editor = window.editor();
        ASSERT_NE (editor, nullptr);
        // The Corvane editor's own size: the framework's generic editor has another.
        EXPECT_EQ (editor->getWidth(), 1024);
        EXPECT_EQ (editor->getHeight(), 576);
        window.showAt ({ 20, 20 });
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto xWindow = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();
        const auto shown = juce::Time::getMillisecondCounterHiRes();
        const juce::Rectangle<int> stage (0, 0, 1024, 576);
        juce::Image grab;
        qmtest::CorvaneView view;
        const auto look = [&] {
            loop->runDispatchLoopUntil (100);
            XSync (display, False);
            grab = qmtest::grabWindow (display, xWindow);
            view = qmtest::viewOfCorvane (grab, stage, art);
        };
        // The scene builds beside the frames on a software renderer; the cabin waits for it.
        do
            look();
        while ((view.like < 0.5 || ! view.sky.empty()) && juce::Time::getMillisecondCounterHiRes() - shown < 60000);
        const double seconds = (juce::Time::getMillisecondCounterHiRes() - shown) / 1000.0;
        ASSERT_TRUE (grab.isValid());
        qmtest::saveShot (grab, "CorvaneAmp-vst3");
        EXPECT_GE (view.like, 0.5) << "the cabin's panel does not show";
        EXPECT_EQ (view.sky, "") << "the sky on OpenGL in the window";
        // The wait is bounded by the 20 s the bench confirms on two cores; beside other GL tests
        // a loaded software renderer takes longer, so it is only recorded here.
        ::testing::Test::RecordProperty ("sky_seconds", std::to_string (seconds));

        // The lever's knob pressed on CLEAN and pulled down past DIRTY.
        const double s = 1024.0 / 1672.0;
        const auto at = editor->localPointToGlobal (juce::Point<double> (210.0 * s, 842.0 * s).roundToInt());
        const auto move = [&] (juce::Point<int> p) {
            XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
            XSync (display, False);
            loop->runDispatchLoopUntil (40);
        };
        const double storm = view.brightness;
        move (at);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XSync (display, False);
        loop->runDispatchLoopUntil (100);
        for (int dy = 4; dy <= 40; dy += 4)
            move (at.translated (0, dy));
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XSync (display, False);
        EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return channel->getValue() > 0.5f; }, 10000))
            << "the host's channel follows the lever: " << channel->getValue();
        const auto pulled = juce::Time::getMillisecondCounterHiRes();
        do
            look();
        while (view.brightness < storm + 40.0 && juce::Time::getMillisecondCounterHiRes() - pulled < 30000);
        qmtest::saveShot (grab, "CorvaneAmp-vst3-dirty");
        EXPECT_GE (view.brightness, storm + 40.0) << "the sky stays in the storm";

        window.close (50);
    }
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    plugin->releaseResources();
    plugin.reset();
    loop->runDispatchLoopUntil (50);
}

// CorvaneAmp's cabin editor on bad ground: on a display without GLX, and with the art folder
// override holding undecodable wheels, the host still opens it with the sky drawn on the
// CPU behind the CPU cabin (the panel as the art has it, the window neither black nor the sky on
// OpenGL), and the lever still sets the host's channel.
// A display of its own each (the hosted framework keeps its connection for the process).
static void corvaneOnTheCpu (bool glx)
{
    {
        qmtest::ScopedDisplay screen (glx);
        QM_SKIP_WITHOUT_DISPLAY (screen);
        if (! glx && std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no Xvfb without GLX";
        qmtest::ScopedHome home;
        qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
        qmtest::TempDir dir;
        const juce::File artDir (juce::String (dir.path().string()));
        // Both lights' wheels: a software renderer's world opens settled in the storm, whose light
        // is the dirty set's, and the clean one is not read until the calm.
        for (const char* name : { "wheel_clean.webp", "wheel_dirty.webp" })
            ASSERT_TRUE (artDir.getChildFile (name).replaceWithText ("RIFF not a picture"));
        qmtest::ScopedEnv artOverride ("HALVOR_ART_DIR", glx ? std::optional<std::string> (artDir.getFullPathName().toStdString()) : std::nullopt);
        juce::ScopedJuceInitialiser_GUI juce;
        juce::VST3PluginFormat format;
        const auto description = qmtest::bundledAmp (format, "CorvaneAmp");
        ASSERT_EQ (description.name, "CorvaneAmp");
        const auto art = qmtest::factoryPicture (QM_FACTORY_BUILD_DIR, "CorvaneAmp", "dashboard_dirty.webp");
        ASSERT_TRUE (art.isValid());
        qmtest::HostWindow hostWindow;
        QM_HOST_WINDOW_OR_SKIP (hostWindow);
        Display* display = hostWindow.display();
        int event, error, major, minor;
        ASSERT_TRUE (XTestQueryExtension (display, &event, &error, &major, &minor));
        auto* loop = juce::MessageManager::getInstance();

        juce::String why;
        auto plugin = format.createInstanceFromDescription (description, 48000.0, 256, why);
        ASSERT_NE (plugin, nullptr) << why;
        plugin->prepareToPlay (48000.0, 256);
        juce::AudioProcessorParameter* channel = nullptr;
        for (auto* p : plugin->getParameters())
            if (p->getName (64) == "Channel")
                channel = p;
        ASSERT_NE (channel, nullptr);
        {
            qmtest::PluginWindow window (*plugin, "CorvaneAmp");
            auto* editor = window.editor();
            ASSERT_NE (editor, nullptr);
            window.showAt ({ 20, 20 });
            const auto xWindow = (Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
            const juce::Rectangle<int> stage (0, 0, 1024, 576);
            const auto windowRows = qmtest::corvaneWindowIn (stage);
            juce::Image grab;
            qmtest::CorvaneView view;
            double dark = 1.0;
            // Past the cabin's 3 s wait for a sky that cannot show.
            const auto shown = juce::Time::getMillisecondCounterHiRes();
            do
            {
                loop->runDispatchLoopUntil (100);
                XSync (display, False);
                grab = qmtest::grabWindow (display, xWindow);
                view = qmtest::viewOfCorvane (grab, stage, art);
                dark = qmtest::shareNear (grab, windowRows, juce::Colours::black, 8);
            } while ((view.like < 0.5 || dark > 0.3 || juce::Time::getMillisecondCounterHiRes() - shown < 8000)
                     && juce::Time::getMillisecondCounterHiRes() - shown < 60000);
            qmtest::saveShot (grab, glx ? "CorvaneAmp-vst3-broken-wheel" : "CorvaneAmp-vst3-no-glx");
            EXPECT_GE (view.like, 0.5) << "the CPU cabin's panel does not show";
            EXPECT_LT (dark, 0.3) << "the window is black";
            EXPECT_NE (view.sky, "") << "the sky on OpenGL cannot show here";

            const double s = 1024.0 / 1672.0;
            const auto at = editor->localPointToGlobal (juce::Point<double> (210.0 * s, 842.0 * s).roundToInt());
            const auto move = [&] (juce::Point<int> p) {
                XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
                XSync (display, False);
                loop->runDispatchLoopUntil (40);
            };
            move (at);
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XSync (display, False);
            loop->runDispatchLoopUntil (100);
            for (int dy = 4; dy <= 40; dy += 4)
                move (at.translated (0, dy));
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            XSync (display, False);
            EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return channel->getValue() > 0.5f; }, 10000))
                << "the host's channel follows the lever: " << channel->getValue();

            window.close (50);
        }
        plugin->releaseResources();
        plugin.reset();
        loop->runDispatchLoopUntil (50);
    }
}

TEST (Vst3DashboardEditors, CorvaneOpensOnTheCpuWithoutGlx)
{
    corvaneOnTheCpu (false);
}

TEST (Vst3DashboardEditors, CorvaneOpensOnTheCpuWithAnUndecodableWheel)
{
    corvaneOnTheCpu (true);
}
