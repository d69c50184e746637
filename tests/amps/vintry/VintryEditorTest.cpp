// The Vintry editor over a real, prepared VintryAmp on the built test factory folder: what
// construction reads, the sky kinds, the lever's keys, the guard and the corner faders, the
// sky's places in window pixels, steering across the clear glass and the window menu.

#include "VintryTestArt.h"

#include "amps/vintry/CockpitArt.h"
#include "amps/vintry/Layout.h"
#include "amps/vintry/VintryEditor.h"
#include "appkit/SettingsStore.h"
#include "editor/FactoryMissingEditor.h"
#include "face/MidiPanel.h"
#include "processor/Workspace.h"
#include "processor/channels/Channels.h"
#include "products/Products.h"
#include "support/JuceFixtures.h"
#include "support/PlayingAmp.h"
#include "support/ScopedEnv.h"
#include "gl/Gpu.h"
#include "support/Gestures.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/CockpitGlass.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/StandInProgram.h"
#include "support/ui/UiKit.h"
#include "support/ui/WindowGrab.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

// Xlib's own header defines names (KeyPress) that the framework's classes use.
extern "C" int XCloseDisplay (_XDisplay*);

namespace
{
using vintry::VintryEditor;

mirelka::appkit::SettingsStore& store()
{
    return mirelka::appkit::SettingsStore::storeFor (juce::String (products::vintry().name));
}

/** A prepared VintryAmp with its own home on the test factory folder, and its editor. */
using Settings = std::map<juce::String, juce::var>;

struct Rig
{
    explicit Rig (const Settings& settings = {})
    {
        for (const auto& [key, value] : settings)
            store().set (juce::Identifier (key), value);
    }
    VintryEditor& open()
    {
        editor = std::make_unique<VintryEditor> (*played.processor);
        return *editor;
    }
    AmpProcessor& processor() { return *played.processor; }
    size_t undoSteps()
    {
        processor().workspace().commit();
        return processor().workspace().activeSlot().history.size();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::ScopedEnv art { vintry::artDirVariable, std::nullopt };
    qmtest::PlayingAmp played { products::vintry(), 48000.0, 256, QM_TEST_FACTORY_DIR };
    std::unique_ptr<VintryEditor> editor;
};

/** The editor on the test's display in a window of its own, with a pointer that the window's
    peer dispatches as the framework dispatches a real mouse. */
struct Shown
{
    explicit Shown (const Settings& settings = { { "stars", "cpu" } }) : rig (settings) {}
    VintryEditor& open()
    {
        auto& e = rig.open();
        e.addToDesktop (0);
        e.setVisible (true);
        return e;
    }
    juce::ComponentPeer& peer() { return *rig.editor->getPeer(); }
    juce::Point<float> at (juce::Component& part, juce::Point<float> p) { return rig.editor->getLocalPoint (&part, p); }
    void send (juce::Component& part, juce::Point<float> p, juce::ModifierKeys mods)
    {
        time += 30;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at (part, p), mods, 0, 0, time);
    }
    void press (juce::Component& part, juce::Point<float> p, juce::ModifierKeys mods = qmtest::leftButton) { send (part, p, mods); }
    void release (juce::Component& part, juce::Point<float> p) { send (part, p, {}); }
    void click (juce::Component& part, juce::Point<float> p, juce::ModifierKeys mods = qmtest::leftButton)
    {
        press (part, p, mods);
        release (part, p);
        // A later click is not the second of a double click.
        time += 1000;
    }
    ~Shown()
    {
        if (rig.editor != nullptr)
            rig.editor->removeFromDesktop();
    }

    qmtest::ScopedDisplay display;
    Rig rig;
    juce::int64 time = juce::Time::currentTimeMillis();
};

std::optional<qmtest::MenuEntry> entryOf (const std::vector<qmtest::MenuEntry>& menu, const juce::String& text)
{
    for (const auto& e : menu)
        if (e.text == text)
            return e;
    return std::nullopt;
}
} // namespace

TEST (VintryEditor, TheProductOpensItsCockpitOrTheFactoryMissingNote)
{
    Rig rig;
    std::unique_ptr<juce::AudioProcessorEditor> editor (rig.processor().createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (dynamic_cast<VintryEditor*> (editor.get()), nullptr);
    editor.reset();

    vintrytest::ArtFolder folder; // an empty art folder before an empty factory folder
    std::unique_ptr<juce::AudioProcessorEditor> made (vintry::makeEditor (rig.processor()));
    EXPECT_EQ (made, nullptr) << "no cockpit.webp";
    folder.art.getChildFile ("cockpit.webp").createDirectory();
    made.reset (vintry::makeEditor (rig.processor()));
    EXPECT_EQ (made, nullptr) << "a folder of that name";
    editor.reset (rig.processor().createEditor());
    EXPECT_NE (dynamic_cast<ui::FactoryMissingEditor*> (editor.get()), nullptr);
}

TEST (VintryEditor, AsAProgramItSetsTheStereoSpaceOnceAndItsMidiPanelListsTheInputs)
{
    juce::ScopedJuceInitialiser_GUI gui;
    {
        qmtest::StandInProgram program;
        program.midi.plug ("Keys", "keys");
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        Rig rig;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        auto& e = rig.open();
        EXPECT_TRUE (program.store.getBoolValue ("stereoSpaceSet"));
        EXPECT_NEAR (e.parameterValue ("stereo_mode"), 2.0f, 1e-4f) << "the first run's stereo space";
        e.showMidiPanel();
        ASSERT_NE (e.sheet(), nullptr);
        auto* panel = dynamic_cast<face::MidiPanel*> (e.sheet()->content());
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getWidth(), 720);
        EXPECT_EQ (panel->save().getX(), 618);
        ASSERT_EQ (panel->shownDevices().size(), 1u);
        panel->mouseDown (qmtest::mouseAt (*panel, { 100.0f, 40.0f }));
        EXPECT_TRUE (program.midi.isEnabled ("keys"));
        EXPECT_EQ (program.deviceStateSaves, 1);
    }
    {
        // A plug-in: no column, no first run.
        Rig rig;
        auto* mode = rig.processor().parameters().getParameter ("stereo_mode");
        ASSERT_NE (mode, nullptr);
        const float before = mode->getValue();
        auto& e = rig.open();
        EXPECT_EQ (mode->getValue(), before);
        e.showMidiPanel();
        ASSERT_NE (e.sheet(), nullptr);
        auto* panel = dynamic_cast<face::MidiPanel*> (e.sheet()->content());
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getWidth(), 400);
        panel->mouseDown (qmtest::mouseAt (*panel, { 100.0f, 40.0f }));
        EXPECT_TRUE (panel->shownDevices().empty());
        EXPECT_EQ (mode->getValue(), before);
    }
}

TEST (VintryEditor, BuildingReadsTheSettingsAndMakesNoUndoStep)
{
    {
        Rig rig (Settings { { "stars", "opengl" }, { "window", 9 } });
        const auto before = rig.undoSteps();
        auto& e = rig.open();
        EXPECT_EQ (rig.undoSteps(), before);
        EXPECT_EQ (e.skyKind, VintryEditor::openGl);
        EXPECT_EQ (e.monitor.getMode(), 5) << "a stored window 9 is the last view";
        EXPECT_EQ (e.monitor.getBounds(), juce::Rectangle<int> (152, 60, 1368, 210));
        EXPECT_EQ (e.monitor.band, juce::Rectangle<float> (0, 40, 1368, 134));
        EXPECT_EQ (e.starField.getBounds(), juce::Rectangle<int> (152, 29, 1368, 241));
        EXPECT_EQ (e.starField.composedArea(), juce::Rectangle<float> (0, 31, 1368, 210));
        EXPECT_EQ (e.lever.getBounds(), juce::Rectangle<int> (220, 376, 295, 217));
        EXPECT_EQ (e.guard.getBounds(), juce::Rectangle<int> (799, 401, 165, 180));
        EXPECT_EQ (e.learnGlass().getBounds(), juce::Rectangle<int> (635, 799, 402, 104));
        // Either the GL sky runs or, where it cannot, the star field shows; never neither.
        EXPECT_TRUE ((e.glSky != nullptr) != e.starField.isVisible());
        EXPECT_FALSE (e.stillSky.isVisible());
    }
    {
        qmtest::ScopedEnv detent ("VINTRY_DETENT", "2");
        qmtest::ScopedEnv sky ("VINTRY_SKY", "cpu");
        Rig rig (Settings { { "stars", "opengl" }, { "window", -1 } });
        const auto before = rig.undoSteps();
        auto& e = rig.open();
        EXPECT_EQ (rig.undoSteps(), before) << "the detent chosen joins the step before";
        ASSERT_NE (e.channels(), nullptr);
        EXPECT_EQ (e.channels()->currentChannel(), 2);
        EXPECT_EQ (e.lever.getDetent(), 2);
        EXPECT_EQ (e.skyKind, VintryEditor::cpu);
        EXPECT_EQ (e.glSky, nullptr);
        EXPECT_TRUE (e.starField.isVisible());
        EXPECT_EQ (store().get ("stars", "").toString(), "opengl") << "the variable changes no setting";
        EXPECT_FALSE (e.monitor.isVisible()) << "a negative window hides the monitor";
    }
    for (const auto& [asked, stored, kind] : { std::tuple { "CPU", "off", 2 }, { "", "bogus", 0 }, { "off", "cpu", 2 } })
    {
        qmtest::ScopedEnv sky ("VINTRY_SKY", std::string (asked));
        Rig rig (Settings { { "stars", stored } });
        EXPECT_EQ (rig.open().skyKind, kind) << asked << " over " << stored;
    }
}

TEST (VintryEditor, DigitsPickChannelsAndTheHostMovesTheLeverSilently)
{
    Rig rig;
    auto& e = rig.open();
    for (const int channel : { 3, 0, 2, 1 })
    {
        const auto before = rig.undoSteps();
        EXPECT_TRUE (e.channelKey (juce::KeyPress ('1' + channel, {}, (juce::juce_wchar) ('1' + channel))));
        EXPECT_EQ (e.channels()->currentChannel(), channel);
        EXPECT_EQ (e.lever.getDetent(), channel);
        EXPECT_EQ (rig.undoSteps(), before + 1) << channel;
    }
    EXPECT_FALSE (e.channelKey (juce::KeyPress ('5', {}, '5')));
    EXPECT_EQ (e.channels()->currentChannel(), 1);

    // A host's channel moves the lever and the still sky without a word back.
    int told = 0;
    const auto onDetent = e.lever.onDetent;
    e.lever.onDetent = [&told, onDetent] (int d) {
        ++told;
        onDetent (d);
    };
    e.channelShown (3);
    EXPECT_EQ (e.lever.getDetent(), 3);
    EXPECT_EQ (e.stillSky.channelShown(), 3);
    EXPECT_EQ (told, 0);
    e.chooseChannel (7);
    EXPECT_EQ (e.lever.getDetent(), 3) << "no such channel";
    e.chooseChannel (0);
    EXPECT_EQ (e.channels()->currentChannel(), 0);
}

TEST (VintryEditor, TheGuardFollowsTheBoostAndTheCornerFadersSitInTheirSlots)
{
    Rig rig;
    auto& e = rig.open();
    auto* boost = rig.processor().parameters().getParameter ("preamp_boost");
    ASSERT_NE (boost, nullptr);
    boost->setValueNotifyingHost (1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_TRUE (e.guard.isOpen() && e.guard.isOn());
    boost->setValueNotifyingHost (0.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_FALSE (e.guard.isOn());
    EXPECT_FALSE (e.guard.isOpen());
    e.setTurbo (true);
    EXPECT_EQ (boost->getValue(), 1.0f);

    EXPECT_EQ (e.gateFader.getBounds(), juce::Rectangle<int> (146, 828, 20, 75));
    EXPECT_EQ (e.limiterFader.getBounds(), juce::Rectangle<int> (1506, 828, 20, 75));
    // The limiter's slot is the gate's mirrored: its transform maps the gate's centre line
    // across the stage's middle.
    const auto gateCentre = juce::Point<float> (155.5f, 865.0f), limiterCentre = juce::Point<float> (1515.5f, 865.0f);
    const auto local = juce::Point<float> (10.0f, 37.5f);
    EXPECT_LT ((local + e.gateFader.getPosition().toFloat()).transformedBy (e.gateFader.getTransform()).getDistanceFrom (gateCentre), 0.6f);
    EXPECT_LT ((local + e.limiterFader.getPosition().toFloat()).transformedBy (e.limiterFader.getTransform()).getDistanceFrom (limiterCentre), 0.6f);
    // -50 dB is where a double click goes on the gate.
    EXPECT_NEAR (-70.0f + 30.0f * e.gateFader.defaultValue, rig.played.processor->parameters().getParameter ("gate_threshold") != nullptr ? dynamic_cast<juce::RangedAudioParameter*> (rig.processor().parameters().getParameter ("gate_threshold"))->convertFrom0to1 (rig.processor().parameters().getParameter ("gate_threshold")->getDefaultValue()) : 0.0f,
                 1e-4f);
    rig.played.set ("gate_on", 0.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_FLOAT_EQ (e.gateFader.getAlpha(), 0.6f);
    rig.played.set ("gate_on", 1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_FLOAT_EQ (e.gateFader.getAlpha(), 1.0f);
}

TEST (VintryEditor, TheSkysPlacesFollowTheStagesFitAndLetterbox)
{
    const float s = 1000.0f / 1672.0f;
    const float oy = (float) juce::roundToInt ((941.0f - 941.0f * s) / 2.0f);
    const auto places = VintryEditor::skyPlacesFor (1000, 941);
    EXPECT_FLOAT_EQ (places.sky.getX(), 152.0f * s);
    EXPECT_FLOAT_EQ (places.sky.getY(), 29.0f * s + oy);
    EXPECT_FLOAT_EQ (places.sky.getWidth(), 1368.0f * s);
    EXPECT_FLOAT_EQ (places.windshield.getY(), 60.0f * s + oy);
    EXPECT_FLOAT_EQ (places.windshield.getHeight(), 210.0f * s);
    // Held by the height: centred across.
    const float t = 941.0f / 941.0f;
    const auto wide = VintryEditor::skyPlacesFor (2000, 941);
    EXPECT_FLOAT_EQ (wide.sky.getX(), 152.0f * t + (float) juce::roundToInt ((2000.0f - 1672.0f) / 2.0f));
    EXPECT_FLOAT_EQ (wide.sky.getY(), 29.0f);
}

TEST (VintryEditor, AClickOnClearGlassOpensTheWindowMenuAndADragSteers)
{
    Rig rig (Settings { { "stars", "cpu" } });
    auto& e = rig.open();
    ASSERT_TRUE (vintry::cockpitArt().cockpit.isValid());
    const juce::Point<float> clear (836.0f, 150.0f);
    ASSERT_TRUE (e.seesSky (clear));
    EXPECT_FALSE (e.seesSky ({ 836.0f, 600.0f })) << "the panel below the glass is opaque";

    qmtest::MenuHook hook;
    e.mouseDown (qmtest::mouseAt (e.stage(), clear, qmtest::leftButton, clear));
    EXPECT_TRUE (e.dragging);
    e.mouseUp (qmtest::mouseAt (e.stage(), clear, {}, clear));
    EXPECT_FALSE (e.dragging);
    ASSERT_EQ (hook.menus.size(), 1u);
    const auto& menu = hook.menus[0];
    ASSERT_TRUE (entryOf (menu, "WINDOW").has_value());
    ASSERT_TRUE (entryOf (menu, "STARS").has_value());
    for (const char* view : { "Stars only", "Spectrum", "Wave", "Shape", "Envelope", "Transfer", "OpenGL", "CPU", "Off", "Lit by the guitar" })
        EXPECT_TRUE (entryOf (menu, view).has_value()) << view;
    EXPECT_FALSE (entryOf (menu, "Full screen").has_value()) << "only in a program";
    EXPECT_TRUE (entryOf (menu, "CPU")->ticked);
    EXPECT_FALSE (entryOf (menu, "Lit by the guitar")->enabled) << "only while OpenGL shows";

    for (const auto& [dx, input] : { std::pair { 342.0f, 1.0f }, { 684.0f, 1.0f }, { -171.0f, -0.5f } })
    {
        e.mouseDown (qmtest::mouseAt (e.stage(), clear, qmtest::leftButton, clear));
        const juce::Point<float> to (clear.x + dx, clear.y);
        e.mouseDrag (qmtest::mouseAt (e.stage(), to, qmtest::leftButton, clear));
        EXPECT_FLOAT_EQ (e.steering.inputs[face::Steering::drag].load(), input) << dx;
        EXPECT_FLOAT_EQ (e.starField.steer, input) << dx;
        e.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), to, {}, 1.0f, 0, 0, 0, 0, &e.stage(), &e.stage(),
                                     juce::Time::getCurrentTime(), clear, juce::Time::getCurrentTime(), 1, true));
        EXPECT_EQ (e.steering.inputs[face::Steering::drag].load(), 0.0f);
    }
    EXPECT_EQ (hook.menus.size(), 1u) << "a drag opens no menu";

    // "Off" shows the still of the channel; OpenGL failing leaves the setting and says so.
    e.setSkyKind (VintryEditor::off);
    EXPECT_TRUE (e.stillSky.isVisible());
    EXPECT_FALSE (e.starField.isVisible());
    EXPECT_EQ (store().get ("stars", "").toString(), "off");
    e.glFailed = true;
    e.setSkyKind (VintryEditor::openGl);
    EXPECT_EQ (e.glSky, nullptr);
    EXPECT_TRUE (e.starField.isVisible());
    EXPECT_EQ (store().get ("stars", "").toString(), "opengl");
    juce::PopupMenu failed;
    e.addWindowSections (failed);
    const auto entries = qmtest::entriesOf (failed);
    const auto gl = entryOf (entries, juce::String::fromUTF8 ("OpenGL \xe2\x80\x94 not available here"));
    ASSERT_TRUE (gl.has_value());
    EXPECT_FALSE (gl->enabled);
    EXPECT_TRUE (entryOf (entries, "CPU")->ticked);
}

TEST (VintryEditor, AScreenshotOfTheCockpitWithItsStarField)
{
    Rig rig (Settings { { "stars", "cpu" } });
    auto& e = rig.open();
    e.setSize (1672, 941);
    for (int i = 0; i < 120; ++i)
    {
        e.starField.clock = [i] { return 10.0 + i / 60.0; };
        e.starField.step();
    }
    const auto image = qmtest::snapshot (e, "VintryAmp-editor");
    // The sky shows through the glass: dark, and violet where a nebula passes.
    int violet = 0, dark = 0, counted = 0;
    for (int y = 40; y < 260; y += 4)
        for (int x = 160; x < 1510; x += 4)
        {
            const auto c = image.getPixelAt (x, y);
            violet += c.getBlue() > c.getRed() + 8;
            dark += c.getBrightness() < 0.4f;
            ++counted;
        }
    EXPECT_GT (dark, counted * 8 / 10);
    EXPECT_GT (violet, counted / 10);
}

TEST (VintryEditorGestures, AGuardClickAndAFaderDragAreEachOneHostGestureAndADoubleClickResetsTheGate)
{
    Shown shown;
    QM_SKIP_WITHOUT_DISPLAY (shown.display);
    auto& e = shown.open();
    auto& processor = shown.rig.processor();
    qmtest::Gestures gestures (processor);
    auto* boost = processor.parameters().getParameter ("preamp_boost");
    ASSERT_NE (boost, nullptr);
    ASSERT_LT (boost->getValue(), 0.5f);

    // The first click lifts the guard and sets nothing; one on the switch below turns it on.
    const juce::Point<float> lid (82.0f, 30.0f), toggle (82.0f, 130.0f);
    shown.click (e.guard, toggle);
    EXPECT_TRUE (e.guard.isOpen());
    EXPECT_EQ (gestures.total(), 0);
    shown.click (e.guard, toggle);
    EXPECT_GT (boost->getValue(), 0.5f);
    EXPECT_EQ (gestures.whole["preamp_boost"], 1);
    EXPECT_EQ (gestures.changes["preamp_boost"], 1);
    // Closing the raised guard turns the switch off, again as one gesture.
    shown.click (e.guard, lid);
    EXPECT_LT (boost->getValue(), 0.5f);
    EXPECT_FALSE (e.guard.isOpen());
    EXPECT_EQ (gestures.whole["preamp_boost"], 2);

    // A drag up the tilted gate fader: one gesture, every value inside -70..-40 dB.
    auto* gate = processor.parameters().getParameter ("gate_threshold");
    ASSERT_NE (gate, nullptr);
    qmtest::ParameterRecorder heard (*gate);
    const float before = shown.rig.played.plain ("gate_threshold");
    const juce::Point<float> handle (10.0f, 75.0f * (1.0f - e.gateFader.getValue()));
    shown.press (e.gateFader, handle);
    for (const float y : { 50.0f, 30.0f, 10.0f, -20.0f })
        shown.press (e.gateFader, { 10.0f, y });
    shown.release (e.gateFader, { 10.0f, -20.0f });
    EXPECT_EQ (heard.begins, 1);
    EXPECT_EQ (heard.ends, 1);
    ASSERT_FALSE (heard.values.empty());
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (gate);
    for (const float v : heard.values)
    {
        const float dB = ranged->convertFrom0to1 (v);
        EXPECT_GE (dB, -70.0f - 1e-3f);
        EXPECT_LE (dB, -40.0f + 1e-3f);
    }
    const float dragged = shown.rig.played.plain ("gate_threshold");
    EXPECT_GT (dragged, before) << "up is higher";
    EXPECT_NEAR (dragged, -40.0f, 0.5f) << "dragged past the top";
    EXPECT_EQ (gestures.whole["gate_threshold"], 1);

    // A double click on the cap goes back to -50 dB, as one gesture of its own.
    heard.clear();
    const juce::Point<float> top (10.0f, 75.0f * (1.0f - e.gateFader.getValue()));
    shown.press (e.gateFader, top);
    shown.release (e.gateFader, top);
    shown.press (e.gateFader, top);
    shown.release (e.gateFader, top);
    EXPECT_NEAR (shown.rig.played.plain ("gate_threshold"), -50.0f, 0.05f);
    EXPECT_EQ (heard.begins, heard.ends);
    EXPECT_EQ (gestures.whole["gate_threshold"], 1 + heard.ends);
}

TEST (VintryEditorGestures, ARightPressOnTheTunerOpensTunerAndADigitDuringALeverDragIsIgnored)
{
    Shown shown;
    QM_SKIP_WITHOUT_DISPLAY (shown.display);
    auto& e = shown.open();
    {
        qmtest::MenuHook hook;
        shown.click (e.stage(), vintry::layout::tunerStrip.getCentre(), qmtest::rightButton);
        ASSERT_EQ (hook.menus.size(), 1u);
        EXPECT_TRUE (entryOf (hook.menus[0], "TUNER").has_value());
        EXPECT_TRUE (entryOf (hook.menus[0], "TUNER")->header);
    }

    // Hold the grip at CLEAN and press 2: taken, and nothing moves.
    ASSERT_EQ (e.channels()->currentChannel(), 0);
    const juce::Point<float> grip (60.0f, vintry::Lever::positionToY (0.0f));
    shown.press (e.lever, grip);
    ASSERT_TRUE (e.lever.isDragging());
    const auto steps = shown.rig.undoSteps();
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('2', {}, '2')));
    EXPECT_EQ (e.channels()->currentChannel(), 0);
    EXPECT_EQ (e.lever.getDetent(), 0);
    EXPECT_EQ (shown.rig.undoSteps(), steps);
    shown.release (e.lever, grip);
    EXPECT_FALSE (e.lever.isDragging());
    // Released, the key picks its channel.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('2', {}, '2')));
    EXPECT_EQ (e.channels()->currentChannel(), 1);
}

namespace
{
/** Records where the console's own picture presses land. */
struct WatchedEditor : VintryEditor
{
    using VintryEditor::VintryEditor;
    bool pressOnPicture (juce::Point<int> p) override
    {
        pressed.push_back (p);
        return VintryEditor::pressOnPicture (p);
    }
    std::vector<juce::Point<int>> pressed;
};
} // namespace

namespace
{
/** In a process of its own (the art set is read once per process): the editor over a cockpit
    picture written into an art folder of the test's, clicked through its window's peer. With a
    bar painted across the glass, a click on the bar goes to the console and one on clear glass
    steers and opens the window menu; with a file that does not decode, no click steers. Exits
    with 0 when every check held. */
void clickTheGlassOver (bool corrupt)
{
    Rig rig (Settings { { "stars", "cpu" } });
    qmtest::TempDir dir;
    const juce::File art (juce::String ((dir.path() / "art").string()));
    art.createDirectory();
    qmtest::ScopedEnv artEnv (vintry::artDirVariable, art.getFullPathName().toStdString());
    const auto cockpitFile = art.getChildFile ("cockpit.webp");
    const juce::Rectangle<float> bar (800.0f, 100.0f, 40.0f, 100.0f);
    if (corrupt)
        vintrytest::writeBytes (cockpitFile, "RIFF\x10\0\0\0WEBPnot a picture", 24);
    else
    {
        auto picture = vintry::loadArt ("cockpit.webp").createCopy();
        ASSERT_TRUE (picture.isValid()) << "the factory's cockpit";
        const float f = (float) picture.getWidth() / 1672.0f;
        {
            juce::Graphics g (picture);
            g.setColour (juce::Colours::darkgrey);
            g.fillRect (bar * f);
        }
        vintrytest::writeWebp (cockpitFile, picture);
    }
    {
        std::unique_ptr<juce::AudioProcessorEditor> made (rig.processor().createEditor());
        EXPECT_NE (dynamic_cast<VintryEditor*> (made.get()), nullptr) << "a cockpit, its picture being there as a file";
    }
    // The same editor, its console's presses watched.
    WatchedEditor e (rig.processor());
    EXPECT_EQ (vintry::cockpitArt().cockpit.isValid(), ! corrupt);
    e.addToDesktop (0);
    e.setVisible (true);
    auto* peer = e.getPeer();
    ASSERT_NE (peer, nullptr);
    auto time = juce::Time::currentTimeMillis();
    const auto click = [&] (juce::Point<float> stagePoint) {
        const auto p = e.getLocalPoint (&e.stage(), stagePoint);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, qmtest::leftButton, 0, 0, time += 30);
        const bool steered = e.dragging;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, {}, 0, 0, time += 30);
        time += 1000;
        return steered;
    };
    qmtest::MenuHook hook;
    const juce::Point<float> clear (400.0f, 150.0f);
    if (corrupt)
    {
        EXPECT_FALSE (e.seesSky (clear));
        EXPECT_FALSE (click (clear)) << "no click steers without the picture";
        EXPECT_EQ (e.pressed.size(), 1u) << "the console had it";
        EXPECT_TRUE (hook.menus.empty());
        // The cockpit skips its art: the panel below the glass is not the picture's.
        e.setSize (1672, 941);
        const auto image = qmtest::snapshot (e, "VintryAmp-corrupt-cockpit");
        EXPECT_TRUE (image.isValid());
    }
    else
    {
        EXPECT_FALSE (click (bar.getCentre()));
        ASSERT_EQ (e.pressed.size(), 1u) << "the console had the press on the bar";
        // The window's pixels are coarser than the stage's units.
        EXPECT_LE (e.pressed[0].getDistanceFrom (bar.getCentre().toInt()), 1);
        EXPECT_TRUE (hook.menus.empty());
        EXPECT_TRUE (click (clear));
        EXPECT_EQ (e.pressed.size(), 1u);
        ASSERT_EQ (hook.menus.size(), 1u);
        EXPECT_TRUE (entryOf (hook.menus[0], "WINDOW").has_value());
    }
    e.removeFromDesktop();
}

void runClickTheGlassOver (bool corrupt)
{
    {
        // A display of this process's own, whose X errors it answers itself.
        ::unsetenv ("DISPLAY");
        qmtest::ScopedDisplay display;
        if (! display.available)
            std::_Exit (0);
        juce::ScopedJuceInitialiser_GUI gui;
        clickTheGlassOver (corrupt);
    }
    std::fflush (stdout);
    std::_Exit (::testing::Test::HasFailure() ? 1 : 0);
}
} // namespace

TEST (VintryEditorGestures, OpaqueArtInsideTheGlassReachesTheConsoleAndACorruptCockpitPictureStopsSteering)
{
    qmtest::ScopedDisplay display;
    QM_SKIP_WITHOUT_DISPLAY (display);
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    for (const bool corrupt : { false, true })
        EXPECT_EXIT (runClickTheGlassOver (corrupt), ::testing::ExitedWithCode (0), "") << (corrupt ? "corrupt" : "a bar over the glass");
}

TEST (VintryEditorGestures, OpenGlChosenAgainBuildsASkyAtTheDetentAndTheLitFlagFlipsWithTheSettingsFileAFolder)
{
    qmtest::ScopedDisplay display;
    Rig rig (Settings { { "stars", "cpu" } });
    auto& e = rig.open();
    ASSERT_TRUE (e.channelKey (juce::KeyPress ('3', {}, '3')));
    ASSERT_EQ (e.lever.getDetent(), 2);
    e.setSkyKind (VintryEditor::openGl);
    if (e.glFailed)
        GTEST_SKIP() << "this display offers no GL";
    ASSERT_NE (e.glSky, nullptr);
    EXPECT_FLOAT_EQ (e.glSky->drive.load(), 2.0f / 3.0f);
    EXPECT_FALSE (e.starField.isVisible());
    EXPECT_EQ (store().get ("stars", "").toString(), "opengl");

    // The settings file cannot be written (a folder stands in its place): the menu's choice
    // still reaches the cell the sky listens to, and the next menu shows it.
    const auto file = store().file();
    file.deleteRecursively();
    ASSERT_TRUE (file.createDirectory());
    // Something of the user's inside, so that it is not an empty folder a write may replace.
    ASSERT_TRUE (file.getChildFile ("kept.txt").replaceWithText ("mine"));
    const auto litItem = [&e] {
        juce::PopupMenu menu;
        e.addWindowSections (menu);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == "Lit by the guitar")
                return it.getItem();
        return juce::PopupMenu::Item();
    };
    const bool before = e.glSky->listening();
    auto item = litItem();
    ASSERT_TRUE (item.isEnabled);
    EXPECT_EQ (item.isTicked, before);
    ASSERT_NE (item.action, nullptr);
    item.action();
    EXPECT_EQ (e.glSky->listening(), ! before);
    EXPECT_EQ (litItem().isTicked, ! before);
    EXPECT_TRUE (file.getChildFile ("kept.txt").existsAsFile()) << "the folder is left alone";
    litItem().action();
    EXPECT_EQ (e.glSky->listening(), before);
}

namespace
{
juce::StringArray gpuLogLines()
{
    juce::StringArray lines;
    lines.addLines (gpu::logFile().loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

int linesWith (const juce::String& text)
{
    int n = 0;
    for (const auto& line : gpuLogLines())
        n += line.contains (text);
    return n;
}

/** The menu's STARS section as the musician sees it after OpenGL gave way. */
void expectStarsGaveWay (VintryEditor& e, bool unavailable)
{
    EXPECT_EQ (e.glSky, nullptr);
    EXPECT_TRUE (e.starField.isVisible());
    EXPECT_FALSE (e.stillSky.isVisible());
    EXPECT_EQ (e.skyKind, VintryEditor::openGl);
    EXPECT_EQ (store().get ("stars", "").toString(), "opengl") << "the setting stays";
    juce::PopupMenu menu;
    e.addWindowSections (menu);
    const auto entries = qmtest::entriesOf (menu);
    const auto gl = entryOf (entries, unavailable ? juce::String::fromUTF8 ("OpenGL \xe2\x80\x94 not available here") : juce::String ("OpenGL"));
    ASSERT_TRUE (gl.has_value());
    EXPECT_EQ (gl->enabled, ! unavailable);
    EXPECT_FALSE (gl->ticked);
    EXPECT_TRUE (entryOf (entries, "CPU")->ticked);
    EXPECT_FALSE (entryOf (entries, "Lit by the guitar")->enabled);
}
} // namespace

TEST (VintryEditorSky, WithoutGlxTheStarFieldShowsAtOnceAndNothingIsAttached)
{
    qmtest::ScopedDisplay display (false);
    QM_SKIP_WITHOUT_DISPLAY (display);
    Rig rig (Settings { { "stars", "opengl" } });
    auto& e = rig.open();
    EXPECT_TRUE (e.glFailed);
    EXPECT_FALSE (e.glContext.isAttached());
    expectStarsGaveWay (e, true);
    // Shown, the editor paints the ordinary way: the cockpit is there, not a blank window.
    e.setSize (1672, 941);
    const auto image = qmtest::snapshot (e, "VintryAmp-no-glx");
    EXPECT_LT (qmtest::shareNear (image, { 0, 300, 1672, 641 }, juce::Colours::black, 6), 0.5);
}

TEST (VintryEditorSky, AContextThatNeverStartsGivesWayToTheStarFieldThreeSecondsAfterShowing)
{
    qmtest::ScopedDisplay display;
    QM_SKIP_WITHOUT_DISPLAY (display);
    Rig rig (Settings { { "stars", "opengl" } });
    auto& e = rig.open();
    if (e.glFailed)
        GTEST_SKIP() << "this display offers no GL";
    ASSERT_NE (e.glSky, nullptr);
    // The context is never made: the host's window shows the editor, but nothing starts.
    e.glContext.detach();
    double now = 100.0;
    e.skyClock = [&now] { return now; };
    e.paceSky();
    EXPECT_NE (e.glSky, nullptr) << "not shown yet: no clock runs";
    e.addToDesktop (0);
    e.setVisible (true);
    for (const double t : { 0.0, 1.0, 2.9 })
    {
        now = 100.0 + t;
        e.paceSky();
        ASSERT_NE (e.glSky, nullptr) << t;
    }
    now = 103.0;
    e.paceSky();
    expectStarsGaveWay (e, true);
    EXPECT_EQ (linesWith ("the sky: no GL context could be made"), 1);
    now = 110.0;
    e.paceSky();
    EXPECT_EQ (linesWith ("the sky: no GL context could be made"), 1) << "said once";
    e.removeFromDesktop();
}

TEST (VintryEditorSky, AGlWithoutShadersGivesWayToTheStarFieldAndTheSettingStays)
{
    qmtest::ScopedDisplay display;
    QM_SKIP_WITHOUT_DISPLAY (display);
    Rig rig (Settings { { "stars", "opengl" } });
    auto& e = rig.open();
    if (e.glFailed)
        GTEST_SKIP() << "this display offers no GL";
    ASSERT_NE (e.glSky, nullptr);
    e.glSky->runsShaders = [] { return false; };
    e.addToDesktop (0);
    e.setVisible (true);
    auto* loop = juce::MessageManager::getInstance();
    for (int waited = 0; waited < 30000 && e.glSky != nullptr; waited += 20)
        loop->runDispatchLoopUntil (20);
    expectStarsGaveWay (e, true);
    EXPECT_EQ (linesWith ("the sky: this GL runs no shaders"), 1);
    e.removeFromDesktop();
}

TEST (VintryEditorSky, SlowFramesLowerTheRenderScaleAndAtHalfScaleTheStarFieldTakesOver)
{
    qmtest::ScopedDisplay display;
    Rig rig (Settings { { "stars", "opengl" } });
    auto& e = rig.open();
    if (e.glFailed)
        GTEST_SKIP() << "this display offers no GL";
    ASSERT_NE (e.glSky, nullptr);
    ASSERT_EQ (e.skyFrameRate, 60);
    // Seconds of frames: the sky's median draw time and the frames drawn.
    const auto seconds = [&e] (int n, float ms, int frames) {
        for (int i = 0; i < n && e.glSky != nullptr; ++i)
            e.judgeSkyFrames (ms, frames);
    };
    seconds (2, 12.0f, 60);
    EXPECT_FLOAT_EQ (e.glSky->renderScale.load(), 1.0f) << "two slow seconds are not enough";
    seconds (1, 12.0f, 60);
    EXPECT_FLOAT_EQ (e.glSky->renderScale.load(), 0.75f);
    seconds (3, 2.0f, 30); // quick quads, but half the frames: the editor's frames are slow
    EXPECT_FLOAT_EQ (e.glSky->renderScale.load(), 0.5f);
    seconds (4, 20.0f, 60);
    ASSERT_NE (e.glSky, nullptr) << "four seconds behind at half scale";
    seconds (1, 20.0f, 60);
    expectStarsGaveWay (e, false);
    EXPECT_TRUE (e.skyBehind);
    EXPECT_EQ (linesWith ("the star field draws it"), 1);

    // Chosen again, it stays whatever its frames, at the scale it reached.
    e.setSkyKind (VintryEditor::openGl);
    ASSERT_NE (e.glSky, nullptr);
    EXPECT_FLOAT_EQ (e.glSky->renderScale.load(), 0.5f);
    seconds (12, 20.0f, 60);
    ASSERT_NE (e.glSky, nullptr);
    // Calm seconds raise it again: thirty for each step, while the next step's cost fits.
    seconds (29, 1.0f, 60);
    EXPECT_FLOAT_EQ (e.glSky->renderScale.load(), 0.5f);
    seconds (1, 1.0f, 60);
    EXPECT_FLOAT_EQ (e.glSky->renderScale.load(), 0.75f);
    seconds (40, 4.0f, 60); // 4 ms at 0.75 would be 7 ms at 1: not calm enough
    EXPECT_FLOAT_EQ (e.glSky->renderScale.load(), 0.75f);
    seconds (30, 2.0f, 60);
    EXPECT_FLOAT_EQ (e.glSky->renderScale.load(), 1.0f);
}

TEST (VintryEditorSky, OnASoftwareRendererTheGlWorkOfEachSkyFrameKeepsTheNextBack)
{
    qmtest::ScopedDisplay display;
    Rig rig (Settings { { "stars", "opengl" } });
    auto& e = rig.open();
    if (e.glFailed)
        GTEST_SKIP() << "this display offers no GL";
    ASSERT_NE (e.glSky, nullptr);
    EXPECT_EQ (e.glSky->skyInterval.load(), 0.0) << "every frame until the GL work was measured";
    EXPECT_EQ (e.askedSkyRate(), 60.0);

    // Seconds of GL work (rasterisers, render thread) over the sky frames since the last
    // reading: the next frame waits work / 0.4, from a 60th of a second to half a second.
    const struct
    {
        double raster, render;
        int frames;
        float quadMs;
        double interval;
    } readings[] = {
        { 10.0, 1.0, 100, 5.0f, 0.0 },              // the first reading only starts the count
        { 10.25, 1.05, 110, 5.0f, 0.3 / 10 / 0.4 }, // 30 ms a frame: 75 ms apart
        { 10.25, 1.05, 110, 5.0f, 0.075 },          // no frame since: as it was
        { 10.26, 1.051, 120, 5.0f, 1.0 / 60 },      // 1.1 ms a frame: no sooner than 60 a second
        { 15.26, 1.051, 130, 5.0f, 0.5 },           // half a second a frame: at most 0.5 s apart
        { -1.0, -1.0, 140, 20.0f, 0.02 / 0.4 },     // unknown: the quad's 20 ms on one thread
        { 20.0, 2.0, 150, 20.0f, 0.05 },            // known again: starts a new count
        { 20.06, 2.02, 154, 20.0f, 0.08 / 4 / 0.4 },
    };
    for (const auto& r : readings)
    {
        e.paceSoftwareSky (r.raster, r.render, r.frames, r.quadMs);
        EXPECT_NEAR (e.glSky->skyInterval.load(), r.interval, 1e-9) << r.raster << ", " << r.frames;
    }
    EXPECT_NEAR (e.askedSkyRate(), 20.0, 1e-9);

    // At 20 frames a second asked, 16 are not few: quick quads leave the scale alone. Fewer
    // than three quarters of those asked are, and lower it after three such seconds.
    for (int i = 0; i < 5; ++i)
        e.judgeSkyFrames (2.0f, 16);
    EXPECT_FLOAT_EQ (e.glSky->renderScale.load(), 1.0f);
    for (int i = 0; i < 3; ++i)
        e.judgeSkyFrames (2.0f, 14);
    EXPECT_FLOAT_EQ (e.glSky->renderScale.load(), 0.75f);

    // A sky made anew starts unpaced and counts afresh.
    e.setSkyKind (VintryEditor::cpu);
    e.setSkyKind (VintryEditor::openGl);
    ASSERT_NE (e.glSky, nullptr);
    EXPECT_EQ (e.glSky->skyInterval.load(), 0.0);
    e.paceSoftwareSky (30.0, 3.0, 10, 5.0f);
    EXPECT_EQ (e.glSky->skyInterval.load(), 0.0);
}

TEST (VintryEditorSky, AShownSkyOnMesaIsPacedByTheWorkItsFramesTook)
{
    Shown shown (Settings { { "stars", "opengl" } });
    QM_SKIP_WITHOUT_DISPLAY (shown.display);
    auto& e = shown.open();
    if (e.glFailed)
        GTEST_SKIP() << "this display offers no GL";
    ASSERT_NE (e.glSky, nullptr);
    // The pace is set once a second from the frames of the second before.
    const bool paced = qmtest::runMessageLoopUntil ([&e] { return e.glSky == nullptr || e.glSky->skyInterval.load() > 0.0; }, 120000);
    ASSERT_NE (e.glSky, nullptr) << "the sky gave way";
    ASSERT_TRUE (paced);
    EXPECT_GT (e.glSky->softwareThreads(), 0) << "the tests run on Mesa's software GL";
    EXPECT_GE (e.glSky->renderSeconds(), 0.0);
    EXPECT_GE (e.glSky->skyInterval.load(), 1.0 / 60 - 1e-9);
    EXPECT_LE (e.glSky->skyInterval.load(), 0.5);
    EXPECT_GE (e.glSky->skyFramesDrawn(), 1);
}

TEST (VintryEditorSky, TwoSmallRepaintsFarApartBothReachTheGlFrameAndTheCockpitBetweenStaysAsItWas)
{
    Shown shown (Settings { { "stars", "opengl" } });
    QM_SKIP_WITHOUT_DISPLAY (shown.display);
    auto& e = shown.open();
    e.setSize (1672, 941);
    if (e.glFailed)
        GTEST_SKIP() << "this display offers no GL";
    ASSERT_NE (e.glSky, nullptr);
    const std::unique_ptr<_XDisplay, int (*) (_XDisplay*)> connection (qmtest::openDisplayPatiently(), XCloseDisplay);
    auto* display = connection.get();
    ASSERT_NE (display, nullptr);
    const auto window = (unsigned long) (juce::pointer_sized_uint) e.getWindowHandle();
    const auto grab = [&] { return qmtest::grabWindow (display, window); };
    const juce::Rectangle<int> below (0, 330, 1672, 611);
    const auto software = [&] { return e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f); };
    // The cockpit below the glass as the GL frames show it, against the editor painted in
    // software, which draws every part itself.
    const auto shownAsPainted = [&] (const juce::Image& frame, juce::Rectangle<int> area) {
        return 1.0 - qmtest::shareMoved (frame, software(), area, 24);
    };
    juce::Image before;
    ASSERT_TRUE (qmtest::runMessageLoopUntil (
        [&] {
            if (e.glSky == nullptr || e.glSky->skyFramesDrawn() < 2)
                return false;
            before = grab();
            return before.isValid() && shownAsPainted (before, below) > 0.99;
        },
        60000))
        << "the first GL frames never showed the cockpit";
    ASSERT_NE (e.glSky, nullptr) << "the sky gave way";

    // The gate's fader at the left corner and the limiter's at the right, each its own small
    // repaint, far apart: their union would be the whole stage.
    const auto slot = [&e] (juce::Component& fader) { return e.getLocalArea (&fader, fader.getLocalBounds()).expanded (4); };
    const auto gateSlot = slot (e.gateFader), limiterSlot = slot (e.limiterFader);
    shown.rig.played.set ("gate_threshold", -44.0f);
    shown.rig.played.set ("limiter_ceiling", -9.0f);
    juce::Image after;
    const bool moved = qmtest::runMessageLoopUntil (
        [&] {
            after = grab();
            return qmtest::shareMoved (before, after, gateSlot, 24) > 0.01 && qmtest::shareMoved (before, after, limiterSlot, 24) > 0.01;
        },
        20000);
    qmtest::saveShot (after, "VintryAmp-gl-two-repaints");
    ASSERT_TRUE (moved) << "a fader's new place never reached the GL frame";
    for (const auto& area : { gateSlot, limiterSlot })
        EXPECT_GT (shownAsPainted (after, area), 0.98) << area.toString();
    // Everything else below the glass as it was, pixel for pixel within the tolerance.
    int changed = 0, all = 0;
    for (int y = below.getY(); y < below.getBottom(); y += 3)
        for (int x = below.getX(); x < below.getRight(); x += 3)
            if (! gateSlot.contains (x, y) && ! limiterSlot.contains (x, y))
            {
                ++all;
                changed += qmtest::near (before.getPixelAt (x, y), after.getPixelAt (x, y), 24) ? 0 : 1;
            }
    EXPECT_LT ((double) changed / all, 0.001) << changed << " of " << all;
    EXPECT_GT (shownAsPainted (after, below), 0.99);
}

TEST (VintryEditor, TheFourLampWindowsLightWithTheInputsClipsTheClosedGateAndTheLimiter)
{
    Rig rig (Settings { { "stars", "cpu" } });
    auto& e = rig.open();
    e.setSize (1672, 941);
    const auto shot = [&e] (const char* name) {
        for (auto& lamp : e.lamps())
            lamp->timerCallback();
        return qmtest::snapshot (e, name);
    };
    const auto lit = [] (const juce::Image& image, size_t k) {
        return qmtest::shareNear (image, vintry::layout::lamps[k].toNearestInt().reduced (6), juce::Colours::black, 12) < 0.9;
    };
    // Nothing played: four dark windows.
    const auto dark = shot ("VintryAmp-lamps-dark");
    for (size_t k = 0; k < 4; ++k)
        EXPECT_FALSE (lit (dark, k)) << k;

    // Past full scale into the limiter: INPUT clips, the limiter works, and so OUTPUT stays
    // under full scale; then silence behind a closed gate lights GATE.
    rig.played.set ("gate_on", 1.0f);
    rig.played.set ("gate_threshold", -40.0f);
    rig.played.set ("limiter_on", 1.0f);
    rig.played.set ("limiter_ceiling", -3.0f);
    rig.played.play (40, [] (int i) { return (i / 40) % 2 == 0 ? 1.5f : -1.5f; });
    for (auto& lamp : e.lamps())
        lamp->timerCallback();
    rig.played.play (200, [] (int) { return 0.0f; });
    const auto image = shot ("VintryAmp-lamps-lit");
    for (const auto& [k, on] : { std::pair { 0, true }, { 1, false }, { 2, true }, { 3, true } })
    {
        EXPECT_EQ (e.lamps()[(size_t) k]->shownLevel() > 0.3f, on) << k;
        EXPECT_EQ (lit (image, (size_t) k), on) << "lamp " << k;
    }
}
