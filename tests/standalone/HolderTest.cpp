// The holder additions and the input picker against a fake interface: routes kept per
// device in the settings file, inputs enabled on a pick, device and stereo changes, what the
// processor hears, muting, the menus, and a picker deleted while the device runs.

#include "editor/RiffPlayer.h"
#include "face/console/ConsoleMidi.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "standalone/inputs/InputMenus.h"
#include "standalone/inputs/Program.h"
#include "standalone/shell/Holder.h"
#include "standalone/shell/Picker.h"
#include "support/FakeAudioDevice.h"
#include "support/JuceFixtures.h"
#include "support/QuietProcessor.h"
#include "support/ui/StandInProgram.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>

namespace
{
/** Passes its input through and keeps the first sample of each input channel it heard. */
class RecordingProcessor final : public qmtest::QuietProcessor
{
public:
    RecordingProcessor()
        : QuietProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo()).withOutput ("Out", juce::AudioChannelSet::stereo()))
    {
    }

    std::atomic<float> heard[2] { -1.0f, -1.0f };

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        for (int c = 0; c < 2 && c < buffer.getNumChannels(); ++c)
            heard[c] = buffer.getSample (c, buffer.getNumSamples() - 1);
    }
    const juce::String getName() const override { return "Recorder"; }
};

std::function<juce::AudioProcessor*()> nextProcessor;
} // namespace

// The framework's holder makes its processor through the program's factory.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return nextProcessor ? nextProcessor() : new RecordingProcessor();
}

namespace
{
using standaloneInputs::Mode;
using standaloneInputs::Route;
using standaloneShell::Holder;

const std::vector<qmtest::FakeInterface> interfaces {
    { "Fake 8", 8, 2 },
    { "Fake 64", 64, 2 },
    { "Fake 1", 1, 2 },
    { "Fake 0", 0, 2 },
};

/** A holder on the fake interfaces with a settings file in a temporary folder. */
class HolderTest : public ::testing::Test
{
protected:
    void SetUp() override { nextProcessor = nullptr; }

    void TearDown() override
    {
        holder.reset();
        nextProcessor = nullptr;
    }

    juce::PropertiesFile& settings()
    {
        if (settingsFile == nullptr)
        {
            juce::PropertiesFile::Options options;
            settingsFile = std::make_unique<juce::PropertiesFile> (settingsPath(), options);
        }
        return *settingsFile;
    }

    juce::File settingsPath() const { return folder.getChildFile ("Test.settings"); }

    /** Builds the holder on the named interface; the input is not muted unless asked. */
    void build (const juce::String& device, bool mute = false)
    {
        settings().setValue ("shouldMuteInput", mute);
        std::vector<std::unique_ptr<juce::AudioIODeviceType>> types;
        types.push_back (std::make_unique<qmtest::FakeAudioDeviceType> (interfaces));
        holder = std::make_unique<Holder> (&settings(), false, device, nullptr, juce::Array<Holder::PluginInOuts> {}, false,
                                           std::move (types));
        // The framework's flag follows the setting through a value listener on the message
        // loop, which the test does not run.
        holder->muteInput = mute;
    }

    qmtest::FakeAudioDevice& device()
    {
        auto* d = dynamic_cast<qmtest::FakeAudioDevice*> (holder->deviceManager().getCurrentAudioDevice());
        if (d == nullptr)
            throw std::runtime_error ("no fake device open");
        return *d;
    }

    /** Switches to the named interface with all its inputs on, as a user would in the
        framework's settings. */
    void useDevice (const juce::String& name)
    {
        auto setup = holder->deviceManager().getAudioDeviceSetup();
        setup.inputDeviceName = setup.outputDeviceName = name;
        setup.useDefaultInputChannels = false;
        setup.inputChannels.setRange (0, 64, true);
        EXPECT_EQ (holder->deviceManager().setAudioDeviceSetup (setup, true), "");
    }

    RecordingProcessor& recorder() { return dynamic_cast<RecordingProcessor&> (*holder->processor); }

    /** Plays past the 20 ms ramp and gives what the processor heard, in input levels. */
    std::pair<float, float> heard()
    {
        device().pump (20);
        return { recorder().heard[0] * 128.0f, recorder().heard[1] * 128.0f };
    }

    juce::ScopedJuceInitialiser_GUI gui;
    // A name of its own: tests of this suite run side by side, and two processes asking for the
    // next free "holder" folder at once would share one settings file.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("holder-" + juce::Uuid().toString());
    std::unique_ptr<juce::PropertiesFile> settingsFile;
    std::unique_ptr<Holder> holder;

public:
    HolderTest() { folder.createDirectory(); }
    ~HolderTest() override
    {
        holder.reset();
        settingsFile.reset();
        folder.deleteRecursively();
    }
};

TEST_F (HolderTest, RoutesAreKeptPerDeviceInTheSettingsFileAndReadBack)
{
    build ("Fake 8");
    ASSERT_TRUE (holder->deviceManager().getCurrentAudioDevice() != nullptr);
    EXPECT_FALSE (standaloneInputs::available()) << "no picker before an editor asks for one";
    standaloneInputs::ensurePicker();
    ASSERT_TRUE (standaloneInputs::available());

    // First sight: defaults saved for both uses, every input enabled.
    EXPECT_EQ (settings().getValue ("inputOf Fake 8"), "1");
    EXPECT_EQ (settings().getValue ("inputOf Fake 8 (STEREO)"), "1/2");
    EXPECT_EQ (device().getActiveInputChannels().countNumberOfSetBits(), 8);
    EXPECT_EQ (standaloneInputs::currentRouteText(), "IN 1");

    standaloneShell::pickInput (2, {});
    EXPECT_EQ (settings().getValue ("inputOf Fake 8"), "3");
    standaloneShell::pickInput (5, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (settings().getValue ("inputOf Fake 8"), "3+6");
    EXPECT_EQ (standaloneInputs::currentRouteText(), "IN 3 + IN 6");
    ASSERT_TRUE (settings().saveIfNeeded());

    // Read back from the file by a reader of its own.
    juce::PropertiesFile reread (settingsPath(), {});
    EXPECT_EQ (reread.getValue ("inputOf Fake 8"), "3+6");
    EXPECT_EQ (reread.getValue ("inputOf Fake 8 (STEREO)"), "1/2");

    // A new run of the program finds the same route.
    holder.reset();
    EXPECT_FALSE (standaloneShell::pickerExists()) << "the holder takes its picker with it";
    settingsFile.reset();
    build ("Fake 8");
    standaloneInputs::ensurePicker();
    EXPECT_EQ (standaloneInputs::currentRouteText(), "IN 3 + IN 6");
    const auto [left, right] = heard();
    EXPECT_NEAR (left, 0.5f * (3 + 6), 1.0e-4f);
    EXPECT_NEAR (right, 0.5f * (3 + 6), 1.0e-4f);
}

TEST_F (HolderTest, PickingAnInactiveInputEnablesItAndSavesTheDeviceState)
{
    build ("Fake 8");
    standaloneInputs::ensurePicker();
    auto setup = holder->deviceManager().getAudioDeviceSetup();
    setup.useDefaultInputChannels = false;
    setup.inputChannels = 0b11;
    ASSERT_EQ (holder->deviceManager().setAudioDeviceSetup (setup, true), "");
    standaloneShell::pickerTick();
    settings().removeValue ("audioSetup");

    standaloneShell::pickInput (5, {});
    EXPECT_TRUE (device().getActiveInputChannels()[5]);
    const auto saved = settings().getXmlValue ("audioSetup");
    ASSERT_NE (saved, nullptr);
    juce::BigInteger channels;
    channels.parseString (saved->getStringAttribute ("audioDeviceInChans"), 2);
    EXPECT_TRUE (channels[5]) << saved->toString();
    standaloneShell::pickerTick();
    EXPECT_EQ (standaloneInputs::currentRouteText(), "IN 6");
    EXPECT_NEAR (heard().first, 6.0f, 1.0e-4f);
}

TEST_F (HolderTest, TheProcessorHearsTheRoutedInputsAndSilenceWhenMuted)
{
    build ("Fake 64");
    standaloneInputs::ensurePicker();
    const struct
    {
        int pick;
        bool shift;
        float left, right;
    } steps[] = {
        { 2, false, 3.0f, 3.0f },
        { 62, true, 0.5f * (3 + 63), 0.5f * (3 + 63) },
        { 63, false, 64.0f, 64.0f },
        { 63, true, 64.0f, 64.0f },
    };
    for (const auto& s : steps)
    {
        standaloneShell::pickInput (s.pick, s.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys());
        const auto [left, right] = heard();
        EXPECT_NEAR (left, s.left, 1.0e-3f) << s.pick;
        EXPECT_NEAR (right, s.right, 1.0e-3f) << s.pick;
    }
    // The framework's flag, which its settings button sets through a value listener.
    holder->muteInput = true;
    EXPECT_EQ (heard(), std::make_pair (0.0f, 0.0f));
}

TEST_F (HolderTest, ADeviceStartAtItsRateSetsTheRampAndAppliesTheRouteAtOnce)
{
    for (const double rateHz : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rateHz);
        build ("Fake 8");
        standaloneInputs::ensurePicker();
        standaloneShell::pickInput (0, {});
        auto setup = holder->deviceManager().getAudioDeviceSetup();
        setup.sampleRate = rateHz;
        setup.bufferSize = 128;
        ASSERT_EQ (holder->deviceManager().setAudioDeviceSetup (setup, true), "");
        ASSERT_EQ (device().getCurrentSampleRate(), rateHz);
        // The restart applied the route without a ramp.
        device().pump();
        EXPECT_NEAR (recorder().heard[0] * 128.0f, 1.0f, 1.0e-5f);

        // A pick ramps over 20 ms of the device's rate: after one block of 128 samples,
        // 128 steps of 1 / (0.02 rate) have moved from input 1 to input 2.
        standaloneShell::pickInput (1, {});
        device().pump();
        const float moved = 128.0f / (float) (rateHz * 0.02);
        EXPECT_NEAR (recorder().heard[0] * 128.0f, (1.0f - moved) * 1.0f + moved * 2.0f, 1.0e-4f);
        holder.reset();
    }
}

TEST_F (HolderTest, ADeviceChangeLoadsThatDevicesRoutes)
{
    settings().setValue ("inputOf Fake 64", "40");
    build ("Fake 8");
    standaloneInputs::ensurePicker();
    standaloneShell::pickInput (4, {});
    useDevice ("Fake 64");
    standaloneShell::pickerTick();
    EXPECT_EQ (standaloneInputs::currentRouteText(), "IN 40");
    EXPECT_NEAR (heard().first, 40.0f, 1.0e-4f);
    useDevice ("Fake 8");
    standaloneShell::pickerTick();
    EXPECT_EQ (standaloneInputs::currentRouteText(), "IN 5");

    // One input: stereo defaults to that input on both sides.
    useDevice ("Fake 1");
    standaloneShell::pickerTick();
    EXPECT_EQ (settings().getValue ("inputOf Fake 1 (STEREO)"), "1/1");
    EXPECT_EQ (standaloneInputs::currentRouteText(), "IN 1");

    // No inputs: the editors fall back to the processor's own entries.
    useDevice ("Fake 0");
    standaloneShell::pickerTick();
    EXPECT_FALSE (standaloneInputs::available());
    EXPECT_EQ (standaloneInputs::currentRouteText(), "");
    juce::PopupMenu menu;
    EXPECT_FALSE (standaloneInputs::addToMenu (menu));
    EXPECT_EQ (menu.getNumItems(), 0);
}

/** The menu's items in order: id, text, enabled, and whether it holds a component. */
struct MenuLine
{
    int id;
    juce::String text;
    bool enabled, custom, header;
};
std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back ({ item.itemID, item.text, item.isEnabled, item.customComponent != nullptr, item.isSectionHeader });
        if (item.customComponent != nullptr)
        {
            EXPECT_FALSE (item.customComponent->isTriggeredAutomatically()) << "clicks on the list must not close the menu";
        }
    }
    return lines;
}

TEST_F (HolderTest, MenusHoldTheListUnderTheRouteAndTheHintOfTheUse)
{
    nextProcessor = [] { return new AmpProcessor (products::varnel()); };
    build ("Fake 8");
    standaloneInputs::ensurePicker();
    standaloneShell::pickInput (2, {});
    auto& amp = dynamic_cast<AmpProcessor&> (*holder->processor);

    juce::PopupMenu menu;
    ASSERT_TRUE (standaloneInputs::addFlagshipInputSection (menu, amp));
    auto lines = linesOf (menu);
    ASSERT_EQ (lines.size(), 3u);
    EXPECT_TRUE (lines[0].header);
    EXPECT_EQ (lines[0].text, "IN  IN 3");
    EXPECT_EQ (lines[1].id, 0x7f000000);
    EXPECT_TRUE (lines[1].custom);
    EXPECT_EQ (lines[2].id, 0x7f000001);
    EXPECT_FALSE (lines[2].enabled);
    EXPECT_EQ (lines[2].text, "SHIFT-CLICK ADDS A SECOND INPUT: THE TWO TOGETHER, WHICH COMBS A DI WITH A MIC");

    // The list is sized to the device's inputs and draws the applied route.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        if (auto* custom = it.getItem().customComponent.get())
        {
            int w = 0, h = 0;
            custom->getIdealSize (w, h);
            EXPECT_EQ (w, 176);
            EXPECT_EQ (h, 8 * 28 + 48);
        }
    }

    // Stereo mode "Stereo": within one tick the stereo route is in use and the hint changes.
    auto* stereoMode = amp.parameters().getParameter ("stereo_mode");
    ASSERT_NE (stereoMode, nullptr);
    stereoMode->setValueNotifyingHost (stereoMode->convertTo0to1 (1.0f));
    EXPECT_FALSE (amp.hasStereoInput());
    standaloneShell::pickerTick();
    EXPECT_TRUE (standaloneShell::pickerStereo());
    EXPECT_EQ (standaloneInputs::currentRouteText(), "IN 1, IN 2");
    juce::PopupMenu console;
    ASSERT_TRUE (standaloneInputs::addConsoleInputLines (console, false, amp));
    lines = linesOf (console);
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_EQ (lines[1].text, "CLICK: THE LEFT AMP'S INPUT, SHIFT-CLICK: THE RIGHT ONE'S");
    // Stereo clicks: a plain click sets the left input, a shift-click the right one.
    standaloneShell::pickInput (4, {});
    EXPECT_EQ (settings().getValue ("inputOf Fake 8 (STEREO)"), "5/2");
    standaloneShell::pickInput (4, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (standaloneInputs::currentRouteText(), "IN 5, IN 5");
}

TEST_F (HolderTest, WithoutInputsTheMenusOfferTheProcessorsOwnEntries)
{
    nextProcessor = [] { return new AmpProcessor (products::varnel()); };
    build ("Fake 0");
    standaloneInputs::ensurePicker();
    auto& amp = dynamic_cast<AmpProcessor&> (*holder->processor);
    EXPECT_FALSE (standaloneInputs::available());

    juce::PopupMenu menu;
    ASSERT_TRUE (standaloneInputs::addFlagshipInputSection (menu, amp));
    const auto lines = linesOf (menu);
    ASSERT_EQ (lines.size(), 4u);
    EXPECT_EQ (lines[0].text, amp.hasStereoInput() ? "IN" : "IN  BOTH, IN STEREO");
    EXPECT_EQ (lines[1].id, 1000);
    EXPECT_EQ (lines[1].text, "Left");
    EXPECT_EQ (lines[3].id, 1002);
    EXPECT_EQ (lines[3].text, "L+R, combs a DI with a mic");

    juce::PopupMenu console;
    ASSERT_TRUE (standaloneInputs::addConsoleInputLines (console, true, amp));
    EXPECT_EQ (linesOf (console).size(), 4u);
}

TEST_F (HolderTest, APickerDeletedWhileTheDeviceRunsIsNoLongerCalled)
{
    build ("Fake 8");
    standaloneInputs::ensurePicker();
    standaloneShell::pickInput (3, {});
    device().runThread (true);
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    standaloneShell::deletePicker();
    EXPECT_EQ (holder->inputPicker(), nullptr);
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    device().runThread (false);
    // Without a picker the processor hears the device's first inputs as they are.
    EXPECT_NEAR (heard().first, 1.0f, 1.0e-4f);
    EXPECT_FALSE (standaloneInputs::available());
}

TEST_F (HolderTest, ConsoleExtrasUseTheProgramsSettingsAndAreInertWithoutAHolder)
{
    EXPECT_EQ (consoleStandalone::deviceManager(), nullptr);
    EXPECT_FALSE (consoleStandalone::firstRunStereoSpace());
    consoleStandalone::storeWindowPosition ({ 5, 6 });
    consoleStandalone::saveDeviceState();
    standaloneInputs::ensurePicker();
    EXPECT_FALSE (standaloneShell::pickerExists());
    EXPECT_FALSE (standaloneInputs::available());

    build ("Fake 8");
    EXPECT_EQ (consoleStandalone::deviceManager(), &holder->deviceManager());
    EXPECT_TRUE (consoleStandalone::firstRunStereoSpace());
    EXPECT_TRUE (settings().getBoolValue ("stereoSpaceSet"));
    // The next run of the program on the same settings file keeps the user's choice.
    holder.reset();
    build ("Fake 8");
    EXPECT_FALSE (consoleStandalone::firstRunStereoSpace());
    consoleStandalone::storeWindowPosition ({ 120, -40 });
    EXPECT_TRUE (settings().getValue ("windowX") == "120" && settings().getValue ("windowY") == "-40");
    useDevice ("Fake 64");
    settings().removeValue ("audioSetup");
    consoleStandalone::saveDeviceState();
    const auto saved = settings().getXmlValue ("audioSetup");
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("audioOutputDeviceName"), "Fake 64");
}
TEST_F (HolderTest, TheMidiDeviceColumnExistsOnlyInAProgram)
{
    EXPECT_EQ (consoleStandalone::midiListWidth(), 0);
    EXPECT_EQ (consoleStandalone::midiListHeight (3), 0);
    EXPECT_TRUE (consoleStandalone::midiInputs().empty());
    consoleStandalone::toggleMidiInput ("any");

    build ("Fake 8");
    EXPECT_EQ (consoleStandalone::midiListWidth(), 320);
    EXPECT_EQ (consoleStandalone::midiListHeight (0), 74);
    EXPECT_EQ (consoleStandalone::midiListHeight (3), 134);
    const struct
    {
        juce::Point<int> press;
        int row;
    } presses[] = {
        { { 8, 34 }, 0 },
        { { 311, 63 }, 0 },
        { { 312, 40 }, -1 },
        { { 7, 40 }, -1 },
        { { 100, 33 }, -1 },
        { { 100, 64 }, 1 },
        { { 100, 123 }, 2 },
        { { 100, 124 }, -1 },
        { { 100, 10 }, -1 },
    };
    for (const auto& p : presses)
        EXPECT_EQ (consoleStandalone::midiRowAt (p.press, 3), p.row) << p.press.toString();
}

/** The holder's MIDI inputs taken from a list the test keeps; the fake stays the test's. */
qmtest::FakeMidiInputs& fakeMidiOf (Holder& holder)
{
    auto fake = std::make_unique<qmtest::FakeMidiInputs>();
    auto& kept = *fake;
    holder.useMidiInputs (std::move (fake));
    return kept;
}

TEST_F (HolderTest, TogglingAMidiInputTwiceRestoresItAndSavesTheDeviceStateEachTime)
{
    build ("Fake 8");
    useDevice ("Fake 8");
    auto& midi = fakeMidiOf (*holder);
    midi.plug ("Pedal board", "pedal");
    midi.plug ("Keys", "keys");
    midi.devices[1].enabled = true;
    for (const bool before : { false, true })
    {
        const auto id = before ? juce::String ("keys") : juce::String ("pedal");
        for (int i = 0; i < 2; ++i)
        {
            settings().removeValue ("audioSetup");
            settings().removeValue ("shouldMuteInput");
            consoleStandalone::toggleMidiInput (id);
            EXPECT_EQ (midi.isEnabled (id), i == 0 ? ! before : before) << id;
            EXPECT_NE (settings().getXmlValue ("audioSetup"), nullptr) << "saved at each switch";
            EXPECT_TRUE (settings().containsKey ("shouldMuteInput"));
        }
    }
    EXPECT_EQ (midi.switched, juce::StringArray ({ "pedal", "pedal", "keys", "keys" }));
    // A device that is gone by the time of the press switches nothing and saves nothing.
    settings().removeValue ("audioSetup");
    consoleStandalone::toggleMidiInput ("gone");
    EXPECT_EQ (midi.switched.size(), 4);
    EXPECT_EQ (settings().getXmlValue ("audioSetup"), nullptr);

    // Without a source of its own the holder lists the system's devices in its device manager.
    holder->useMidiInputs (nullptr);
    const auto system = juce::MidiInput::getAvailableDevices();
    const auto rows = consoleStandalone::midiInputs();
    ASSERT_EQ ((int) rows.size(), system.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].device, system[(int) i]);
        EXPECT_EQ (rows[i].enabled, holder->deviceManager().isMidiInputDeviceEnabled (system[(int) i].identifier));
    }
}

TEST_F (HolderTest, TheMidiPanelListsTheProgramsInputsOnlyInAProgram)
{
    juce::ScopedJuceInitialiser_GUI framework;
    {
        face::MidiPanel plugIn ("TamselAmp", "Control\nPC\tChannel\n", face::programMidiInputs());
        EXPECT_EQ (plugIn.getWidth(), 400);
        plugIn.mouseDown (qmtest::mouseAt (plugIn, { 100.0f, 40.0f }));
        EXPECT_TRUE (plugIn.shownDevices().empty());
    }
    build ("Fake 8");
    useDevice ("Fake 8");
    auto& midi = fakeMidiOf (*holder);
    face::MidiPanel panel ("TamselAmp", "Control\nPC\tChannel\n", face::programMidiInputs());
    EXPECT_EQ (panel.getWidth(), 720);
    EXPECT_EQ (panel.save().getX(), 618);
    EXPECT_TRUE (panel.shownDevices().empty());
    EXPECT_EQ (panel.getHeight(), std::max (74, panel.textHeight() + 58));
    const auto none = qmtest::snapshot (panel, "holder-none-found");
    EXPECT_FALSE (qmtest::inkBounds (none, juce::Colours::transparentBlack, 40, { 16, 34, 296, 30 }).isEmpty()) << "None found";

    // A device plugged in shows at the next tick; a click on its row switches it in the
    // program and saves the device state, a second click switches it back.
    midi.plug ("Pedal board", "pedal");
    panel.timerCallback();
    ASSERT_EQ (panel.shownDevices().size(), 1u);
    for (const bool on : { true, false })
    {
        settings().removeValue ("audioSetup");
        panel.mouseDown (qmtest::mouseAt (panel, { 100.0f, 40.0f }));
        EXPECT_EQ (midi.isEnabled ("pedal"), on);
        EXPECT_EQ (panel.shownDevices().front().enabled, on);
        EXPECT_NE (settings().getXmlValue ("audioSetup"), nullptr);
    }
}

TEST_F (HolderTest, AVirtualMidiPortIsEnabledFromTheColumnAndAgainAtTheNextStart)
{
    juce::ScopedJuceInitialiser_GUI framework;
    // A port this process opens on the ALSA sequencer shows as an input of the system. Without
    // the sequencer the framework's attempt leaks its port record, so it is not made at all.
    if (! juce::File ("/dev/snd/seq").exists())
        GTEST_SKIP() << "no ALSA sequencer on this machine (/dev/snd/seq): no virtual MIDI port can be opened";
    const auto port = juce::MidiOutput::createNewDevice ("Quillmoor test port");
    if (port == nullptr)
        GTEST_SKIP() << "the ALSA sequencer opened no virtual MIDI port";
    const auto systemInput = []() -> std::optional<juce::MidiDeviceInfo> {
        for (const auto& d : juce::MidiInput::getAvailableDevices())
            if (d.name.contains ("Quillmoor test port"))
                return d;
        return std::nullopt;
    };
    const auto device = systemInput();
    ASSERT_TRUE (device.has_value()) << "the port is not listed as a MIDI input";

    build ("Fake 8");
    useDevice ("Fake 8");
    face::MidiPanel panel ("TamselAmp", "Control\nPC\tChannel\n", face::programMidiInputs());
    const auto& shown = panel.shownDevices();
    const auto row = std::find_if (shown.begin(), shown.end(), [&] (const auto& d) { return d.identifier == device->identifier; });
    ASSERT_NE (row, shown.end()) << "the port is in the program's column";
    ASSERT_FALSE (row->enabled);
    const int i = (int) std::distance (shown.begin(), row);
    panel.mouseDown (qmtest::mouseAt (panel, { 100.0f, 34.0f + 30.0f * (float) i + 15.0f }));
    EXPECT_TRUE (holder->deviceManager().isMidiInputDeviceEnabled (device->identifier));

    const auto saved = settings().getXmlValue ("audioSetup");
    ASSERT_NE (saved, nullptr);
    bool kept = false;
    for (auto* input : saved->getChildWithTagNameIterator ("MIDIINPUT"))
        kept = kept || input->getStringAttribute ("identifier") == device->identifier;
    EXPECT_TRUE (kept) << saved->toString();

    // The program's next start opens it again from the settings.
    holder.reset();
    build ("Fake 8");
    EXPECT_TRUE (holder->deviceManager().isMidiInputDeviceEnabled (device->identifier));
}

TEST_F (HolderTest, AnEditorMadeWhileTheWindowsContentIsRebuiltReachesTheProgramsSettings)
{
    // The program window's content, and with it the console, is made inside the rebuild, where
    // the framework's reset must not see the settings.
    build ("Fake 8");
    bool firstRun = false;
    holder->rebuildWindowContent ([&] {
        EXPECT_EQ (holder->StandalonePluginHolder::settings.get(), nullptr) << "hidden from the framework";
        firstRun = consoleStandalone::firstRunStereoSpace();
        consoleStandalone::storeWindowPosition ({ 70, 50 });
    });
    EXPECT_TRUE (firstRun);
    EXPECT_EQ (holder->settings(), &settings());
    EXPECT_TRUE (settings().getBoolValue ("stereoSpaceSet"));
    EXPECT_EQ (settings().getIntValue ("windowX"), 70);
    EXPECT_EQ (settings().getIntValue ("windowY"), 50);
}

TEST_F (HolderTest, WithoutSettingsTheExtrasStoreNothingAndTheColumnStillSwitches)
{
    std::vector<std::unique_ptr<juce::AudioIODeviceType>> types;
    types.push_back (std::make_unique<qmtest::FakeAudioDeviceType> (interfaces));
    holder = std::make_unique<Holder> (nullptr, false, "Fake 8", nullptr, juce::Array<Holder::PluginInOuts> {}, false,
                                       std::move (types));
    ASSERT_EQ (holder->settings(), nullptr);
    EXPECT_FALSE (consoleStandalone::firstRunStereoSpace());
    consoleStandalone::storeWindowPosition ({ 10, 20 });
    consoleStandalone::saveDeviceState();
    auto& midi = fakeMidiOf (*holder);
    midi.plug ("Keys", "keys");
    consoleStandalone::toggleMidiInput ("keys");
    EXPECT_TRUE (midi.isEnabled ("keys"));
    EXPECT_FALSE (consoleStandalone::firstRunStereoSpace()) << "never, however often asked";
}

TEST_F (HolderTest, ASettingsFileThatCannotBeWrittenKeepsTheProgramGoing)
{
    // A folder stands where the settings file would be written.
    ASSERT_TRUE (settingsPath().createDirectory());
    build ("Fake 8");
    EXPECT_TRUE (consoleStandalone::firstRunStereoSpace());
    EXPECT_FALSE (consoleStandalone::firstRunStereoSpace()) << "the running program keeps what it stored";
    consoleStandalone::storeWindowPosition ({ 30, 40 });
    auto& midi = fakeMidiOf (*holder);
    midi.plug ("Keys", "keys");
    consoleStandalone::toggleMidiInput ("keys");
    EXPECT_TRUE (midi.isEnabled ("keys"));
    EXPECT_FALSE (settings().saveIfNeeded());
    EXPECT_TRUE (settingsPath().isDirectory());
    holder.reset();
    EXPECT_TRUE (settingsPath().isDirectory()) << "the folder is left as it was";
}
} // namespace

namespace
{
/** Counts the blocks it is given by their size. */
class BlockSizeRecorder final : public qmtest::QuietProcessor
{
public:
    BlockSizeRecorder()
        : QuietProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo()).withOutput ("Out", juce::AudioChannelSet::stereo()))
    {
    }

    std::atomic<int> riffBlocks { 0 }, otherBlocks { 0 };

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        ++(buffer.getNumSamples() == RiffPlayer::blockSize ? riffBlocks : otherBlocks);
    }
};

/** A holder whose fake device runs its own thread at 512-sample blocks. */
class LiveShotConcurrency : public HolderTest
{
protected:
    void startDevice()
    {
        build ("Fake 1");
        auto setup = holder->deviceManager().getAudioDeviceSetup();
        setup.bufferSize = 512;
        ASSERT_EQ (holder->deviceManager().setAudioDeviceSetup (setup, true), "");
        ASSERT_EQ (device().getCurrentBufferSizeSamples(), 512);
        device().runThread (true);
    }

    static juce::AudioBuffer<float> pluck()
    {
        juce::AudioBuffer<float> riff (1, 4800);
        for (int i = 0; i < riff.getNumSamples(); ++i)
            riff.setSample (0, i, 0.3f * std::sin ((float) i * 0.0457f) * std::exp (-(float) i / 1500.0f));
        return riff;
    }
};
} // namespace

TEST_F (LiveShotConcurrency, TheAmpIsPreparedForTheRiffUnderItsCallbackLockWhileTheDevicePlaysIt)
{
    // The amp itself, so that its preparation and its block callback meet (ThreadSanitizer).
    nextProcessor = [] { return new AmpProcessor (products::varnel()); };
    startDevice();
    auto& amp = *holder->processor;
    ASSERT_NE (dynamic_cast<AmpProcessor*> (&amp), nullptr);
    const double hostRate = amp.getSampleRate();
    const int hostBlock = amp.getBlockSize();
    ASSERT_EQ (hostBlock, 512);

    RiffPlayer::prepare (amp, 44100.0);
    EXPECT_EQ (amp.getSampleRate(), 44100.0);
    EXPECT_EQ (amp.getBlockSize(), RiffPlayer::blockSize);
    EXPECT_TRUE (amp.isSuspended());
    {
        RiffPlayer player (amp, pluck(), 44100.0);
        ASSERT_TRUE (player.startThread (juce::Thread::Priority::highest));
        // Riff blocks while the device thread keeps calling the holder.
        ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return player.blocksPlayed() >= 20; }, 20000));
        EXPECT_TRUE (player.stop());
    }
    RiffPlayer::resume (amp, hostRate, hostBlock);
    EXPECT_FALSE (amp.isSuspended());
    EXPECT_EQ (amp.getBlockSize(), 512);
    device().runThread (false);
}

TEST_F (LiveShotConcurrency, TheDevicesBlocksNeverReachTheProcessorWhileTheRiffPlaysAndDoAgainAfter)
{
    nextProcessor = [] { return new BlockSizeRecorder(); };
    startDevice();
    auto& recorder = dynamic_cast<BlockSizeRecorder&> (*holder->processor);
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return recorder.otherBlocks > 0; }, 20000));

    RiffPlayer::prepare (recorder, 48000.0);
    const int before = recorder.otherBlocks;
    {
        RiffPlayer player (recorder, pluck(), 48000.0);
        ASSERT_TRUE (player.startThread (juce::Thread::Priority::highest));
        ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return recorder.riffBlocks >= 20; }, 20000));
        EXPECT_TRUE (player.stop());
    }
    EXPECT_EQ (recorder.otherBlocks.load(), before) << "the device's 512-sample blocks went to silence";
    RiffPlayer::resume (recorder, 48000.0, 512);
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return recorder.otherBlocks > before; }, 20000));
    device().runThread (false);
}
