// The Vintry editor over a real, prepared VintryAmp on the built test factory folder: what
// construction reads, the sky kinds, the lever's keys, the guard and the corner faders, the
// sky's places in window pixels, steering across the clear glass and the window menu.

#include "VintryTestArt.h"

#include "amps/vintry/CockpitArt.h"
#include "amps/vintry/VintryEditor.h"
#include "appkit/SettingsStore.h"
#include "editor/FactoryMissingEditor.h"
#include "processor/Workspace.h"
#include "processor/channels/Channels.h"
#include "products/Products.h"
#include "support/PlayingAmp.h"
#include "support/ScopedEnv.h"
#include "support/ui/MenuHook.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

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
        EXPECT_EQ (e.learnGlass.getBounds(), juce::Rectangle<int> (635, 799, 402, 104));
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
        ASSERT_NE (e.channels, nullptr);
        EXPECT_EQ (e.channels->currentChannel(), 2);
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
        EXPECT_EQ (e.channels->currentChannel(), channel);
        EXPECT_EQ (e.lever.getDetent(), channel);
        EXPECT_EQ (rig.undoSteps(), before + 1) << channel;
    }
    EXPECT_FALSE (e.channelKey (juce::KeyPress ('5', {}, '5')));
    EXPECT_EQ (e.channels->currentChannel(), 1);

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
    EXPECT_EQ (e.channels->currentChannel(), 0);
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
    e.mouseDown (qmtest::mouseAt (e.stage, clear, qmtest::leftButton, clear));
    EXPECT_TRUE (e.dragging);
    e.mouseUp (qmtest::mouseAt (e.stage, clear, {}, clear));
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
        e.mouseDown (qmtest::mouseAt (e.stage, clear, qmtest::leftButton, clear));
        const juce::Point<float> to (clear.x + dx, clear.y);
        e.mouseDrag (qmtest::mouseAt (e.stage, to, qmtest::leftButton, clear));
        EXPECT_FLOAT_EQ (e.steering.inputs[face::Steering::drag].load(), input) << dx;
        EXPECT_FLOAT_EQ (e.starField.steer, input) << dx;
        e.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), to, {}, 1.0f, 0, 0, 0, 0, &e.stage, &e.stage,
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
