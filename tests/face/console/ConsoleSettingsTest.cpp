// The console's settings, input and drive menus on real amps, read and answered through the
// menu hook: which sections a plug-in and a program show, the input lines and what the host
// hears of them, how the drive turns (settings file read back), the demo player's items, and
// saving the capture that plays.

#include "appkit/SettingsStore.h"
#include "capture/nam/Model.h"
#include "face/Dialogs.h"
#include "face/console/Console.h"
#include "processor/ConstantTables.h"
#include "processor/Workspace.h"
#include "products/Products.h"
#include "standalone/inputs/InputMenus.h"
#include "support/JuceFixtures.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/SampleConsole.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/StandInProgram.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace
{
using namespace qmtest;
using face::Console;

/** One item of a menu or a submenu, found by its path of titles; null when absent. */
const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::StringArray& path)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.text != path[0])
            continue;
        if (path.size() == 1)
            return &item;
        if (item.subMenu != nullptr)
        {
            auto rest = path;
            rest.remove (0);
            return findItem (*item.subMenu, rest);
        }
    }
    return nullptr;
}

/** Runs the item's own action, as a real menu does when it is chosen. */
void choose (const juce::PopupMenu& menu, const juce::StringArray& path)
{
    const auto* item = findItem (menu, path);
    ASSERT_NE (item, nullptr) << path.joinIntoString (" / ");
    ASSERT_TRUE (item->action != nullptr) << path.joinIntoString (" / ");
    item->action();
}

/** The texts of the top-level items, headers and separators ("-") included. */
juce::StringArray textsOf (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (const auto& e : entriesOf (menu))
        texts.add (e.separator ? juce::String ("-") : e.text);
    return texts;
}

/** Switches the rig's prepared amp to two input and output channels. */
void makeStereo (AmpProcessor& processor)
{
    processor.releaseResources();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (48000.0, 256);
    ASSERT_EQ (processor.getTotalNumInputChannels(), 2);
}

/** Counts what the host is told about state outside the parameters. */
struct HostListener : juce::AudioProcessorListener
{
    explicit HostListener (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostListener() override { processor.removeListener (this); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        nonParameterChanges += details.nonParameterStateChanged ? 1 : 0;
    }
    juce::AudioProcessor& processor;
    int nonParameterChanges = 0;
};

/** A console on a prepared TamselAmp with the menus hooked. */
struct Tamsel
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig { products::tamsel() };
    std::unique_ptr<SampleConsole> console = rig.open();
    MenuHook hook;

    AmpProcessor& processor() { return *rig.amp.processor; }
    /** The last menu shown. */
    const juce::PopupMenu& shown() const { return hook.shown.back(); }
    juce::PopupMenu settingsMenu()
    {
        console->menus().showSettingsMenu();
        return shown();
    }
};

TEST (ConsoleSettings, APlugInsMenuFromInputToGate)
{
    Tamsel t;
    t.rig.amp.set ("stereo_mode", 2.0f);
    const auto menu = t.settingsMenu();
    // One input channel: no line to choose, no IN submenu; no demo tracks in this home.
    EXPECT_EQ (textsOf (menu), juce::StringArray ({ "INPUT", "DRIVE turns  Smoothly", "OUTPUT", "Mono", "Stereo",
                                                    "Stereo Space", "GATE", "Learn", "On" }));
    const auto entries = entriesOf (menu);
    EXPECT_TRUE (entries[0].header);
    EXPECT_TRUE (entries[2].header);
    EXPECT_TRUE (entries[5].ticked) << "Stereo Space is the mode";
    EXPECT_FALSE (entries[3].ticked);
    EXPECT_EQ (entries[8].ticked, t.rig.amp.plain ("gate_on") > 0.5f);

    // The input menu has nothing to offer with one channel and opens the settings instead;
    // a right press on the input meter asks for it, one on the bare art for the settings.
    t.console->menus().showInputMenu();
    EXPECT_EQ (textsOf (t.shown())[0], "INPUT");
    const auto meter = t.console->inMeter().getBounds().toFloat().getCentre();
    t.console->mouseDown (mouseAt (t.console->stage(), meter, rightButton));
    EXPECT_EQ (textsOf (t.shown())[0], "INPUT");
    EXPECT_EQ (t.hook.shown.size(), 3u);

    // The items: a stereo mode tells the host, the gate switches, Learn starts the learner.
    choose (menu, { "Mono" });
    EXPECT_NEAR (t.rig.amp.plain ("stereo_mode"), 0.0f, 1e-4f);
    const bool gateWas = t.rig.amp.plain ("gate_on") > 0.5f;
    choose (menu, { "On" });
    EXPECT_EQ (t.rig.amp.plain ("gate_on") > 0.5f, ! gateWas);
    t.console->humLearner().start();
    choose (menu, { "Learn" });
    EXPECT_TRUE (t.console->gateLearner().active());
    EXPECT_FALSE (t.console->humLearner().active()) << "a hum learn gives way";
    EXPECT_TRUE (findItem (t.settingsMenu(), { "Learn" })->isTicked);
    t.console->gateLearner().cancel();

    // Chosen after the console went, an item does nothing.
    t.console.reset();
    choose (menu, { "Stereo" });
    EXPECT_NEAR (t.rig.amp.plain ("stereo_mode"), 0.0f, 1e-4f);
}

TEST (ConsoleSettings, AProgramsMenuBeginsWithTheWindowAndOffersMidiAfterTheGate)
{
    // The display comes first, so the framework finds its screens.
    ScopedDisplay display;
    juce::ScopedJuceInitialiser_GUI gui;
    StandInProgram program;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    SampleRig rig (products::tamsel());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    auto console = rig.open();
    MenuHook hook;

    console->menus().showSettingsMenu();
    const auto texts = textsOf (hook.shown.back());
    ASSERT_GE (texts.size(), 4);
    EXPECT_EQ (texts[0], "WINDOW");
    EXPECT_EQ (texts[1], "Full screen");
    EXPECT_EQ (texts[2], "INPUT");
    const int on = texts.indexOf ("On");
    ASSERT_GT (on, texts.indexOf ("GATE"));
    EXPECT_EQ (texts[on + 1], "-");
    EXPECT_EQ (texts[on + 2], "MIDI...");
    const auto midi = entriesOf (hook.shown.back())[(size_t) on + 2];
    EXPECT_TRUE (midi.enabled);
    EXPECT_FALSE (midi.ticked);
    EXPECT_FALSE (findItem (hook.shown.back(), { "Full screen" })->isTicked);
    choose (hook.shown.back(), { "MIDI..." });
    EXPECT_NE (console->sheet(), nullptr) << "the MIDI panel on its sheet";

    // In a program's window the item switches full screen, and the menu ticks it meanwhile.
    QM_SKIP_WITHOUT_DISPLAY (display);
    ProgramWindow window;
    window.setContentNonOwned (console.get(), true);
    window.addToDesktop();
    window.setVisible (true);
    choose (hook.shown.back(), { "Full screen" });
    ASSERT_TRUE (console->isFullScreen());
    console->menus().showSettingsMenu();
    EXPECT_TRUE (findItem (hook.shown.back(), { "Full screen" })->isTicked);
    choose (hook.shown.back(), { "Full screen" });
    EXPECT_FALSE (console->isFullScreen());
    window.clearContentComponent();
}

TEST (ConsoleSettings, InputLinesOfTwoChannelsAndWhatTheHostHears)
{
    Tamsel t;
    makeStereo (t.processor());
    t.rig.amp.set ("stereo_mode", 0.0f);
    t.processor().setInputChoice (0);

    auto menu = t.settingsMenu();
    ASSERT_EQ (textsOf (menu)[1], "IN  Left");
    const auto* in = findItem (menu, { "IN  Left" });
    ASSERT_NE (in, nullptr);
    EXPECT_TRUE (in->isEnabled);
    const auto lines = entriesOf (*in->subMenu);
    ASSERT_EQ (lines.size(), 3u) << "no header inside the submenu";
    EXPECT_EQ (lines[2].text, "L+R, combs a DI with a mic");
    EXPECT_TRUE (lines[0].ticked && lines[0].enabled);
    EXPECT_FALSE (lines[1].ticked);

    // The current line again tells the host nothing; another one exchanges the choice and
    // tells it once.
    HostListener host (t.processor());
    choose (menu, { "IN  Left", "Left" });
    EXPECT_EQ (host.nonParameterChanges, 0);
    EXPECT_EQ (t.processor().inputChoice(), 0);
    choose (menu, { "IN  Left", "Right" });
    EXPECT_EQ (host.nonParameterChanges, 1);
    EXPECT_EQ (t.processor().inputChoice(), 1);

    // The input menu names the line in its header; a right press on the input fader opens it.
    t.console->inFader().mouseDown (mouseAt (t.console->inFader(), { 2.0f, 2.0f }, rightButton));
    const auto inputMenu = entriesOf (t.shown());
    ASSERT_EQ (inputMenu.size(), 4u);
    EXPECT_TRUE (inputMenu[0].header);
    EXPECT_EQ (inputMenu[0].text, "IN  Right");
    EXPECT_TRUE (inputMenu[2].ticked);

    // A guitar amp in Stereo plays both inputs as its pair: the lines are greyed and unticked.
    t.rig.amp.set ("stereo_mode", 1.0f);
    EXPECT_EQ (t.console->menus().inputSummary(), "both, in Stereo");
    menu = t.settingsMenu();
    const auto* pair = findItem (menu, { "IN  both, in Stereo" });
    ASSERT_NE (pair, nullptr);
    for (const auto& line : entriesOf (*pair->subMenu))
        EXPECT_FALSE (line.ticked || line.enabled) << line.text;
}

TEST (ConsoleSettings, ABassAmpInStereoStillOffersTheLines)
{
    // Only a guitar amp's stereo mode takes both inputs as a pair.
    static const Product bass = [] {
        Product p = products::tamsel();
        p.kind = ProductKind::bass;
        return p;
    }();
    juce::ScopedJuceInitialiser_GUI gui;
    for (const auto* product : { &products::tamsel(), &bass })
    {
        PlayingAmp amp (*product, 48000.0, 256, QM_TEST_FACTORY_DIR);
        makeStereo (*amp.processor);
        amp.set ("stereo_mode", 1.0f);
        juce::PopupMenu menu;
        ASSERT_TRUE (standaloneInputs::addConsoleInputLines (menu, true, *amp.processor));
        const bool offered = product == &bass;
        const auto entries = entriesOf (menu);
        EXPECT_EQ (entries[0].text, offered ? "IN  Left" : "IN  both, in Stereo");
        EXPECT_EQ (entries[1].enabled, offered);
        EXPECT_EQ (entries[1].ticked, offered);
    }
}

TEST (ConsoleSettings, APickerThatOffersInputsReplacesTheLines)
{
    juce::ScopedJuceInitialiser_GUI gui;
    StandInProgram program;
    program.offersInputs = true;
    program.route = { standaloneInputs::Mode::both, 0, 1 };
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    SampleRig rig (products::tamsel());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    auto console = rig.open();
    MenuHook hook;

    // Even on one amp channel the program's inputs are there to choose.
    EXPECT_EQ (console->menus().inputSummary(), "IN 1 + IN 2");
    console->menus().showSettingsMenu();
    const auto* in = findItem (hook.shown.back(), { "IN  IN 1 + IN 2" });
    ASSERT_NE (in, nullptr);
    EXPECT_EQ (textsOf (*in->subMenu), juce::StringArray ({ "PICKER LIST" }));

    program.route = { standaloneInputs::Mode::stereo, 2, 5 };
    console->menus().showInputMenu();
    EXPECT_EQ (textsOf (hook.shown.back()), juce::StringArray ({ "IN  IN 3, IN 6", "PICKER LIST" }));
    program.route = { standaloneInputs::Mode::single, 3, 0 };
    EXPECT_EQ (console->menus().inputSummary(), "IN 4");
}

TEST (ConsoleSettings, DriveTurnsInBothMenusAndTheSettingsFile)
{
    Tamsel t;
    const auto steps = [] { return mirelka::appkit::SettingsStore::storeFor (products::tamsel()).get (keys::driveSteps, "absent"); };
    ASSERT_FALSE (t.console->driveSnaps());
    ASSERT_GT (t.rig.amp.plain ("preamp_smooth"), 0.5f);

    // "Smoothly" when already smooth: no parameter moves, the file still says false.
    {
        ParameterRecorder heard (t.processor().getParameters());
        choose (t.settingsMenu(), { "DRIVE turns  Smoothly", "Smoothly" });
        EXPECT_TRUE (heard.events.empty()) << heard.events.front();
    }
    EXPECT_TRUE (steps().isBool());
    EXPECT_FALSE ((bool) steps());

    // The drive menu ticks and names its save item after the mode.
    const struct
    {
        bool inSteps;
        const char* ticked;
        const char* save;
    } modes[] = { { false, "Smoothly", "Save the nearest capture as .nam..." },
                  { true, "In steps", "Save the current sound as .nam..." } };
    for (const auto& mode : modes)
    {
        t.console->setDriveSnaps (mode.inSteps);
        t.console->menus().showDriveMenu();
        const auto entries = entriesOf (t.shown());
        ASSERT_EQ (entries.size(), 5u);
        EXPECT_TRUE (entries[0].header);
        EXPECT_EQ (entries[0].text, "DRIVE TURNS");
        EXPECT_EQ (entries[1].ticked, ! mode.inSteps);
        EXPECT_EQ (entries[2].ticked, mode.inSteps);
        EXPECT_TRUE (entries[3].separator);
        EXPECT_EQ (entries[4].text, mode.save);
        EXPECT_EQ (entries[4].id, 3);
        EXPECT_FALSE (entries[4].ticked);
        EXPECT_TRUE (findItem (t.settingsMenu(), { juce::String ("DRIVE turns  ") + mode.ticked, mode.ticked })->isTicked);
    }
    t.console->setDriveSnaps (false);

    // "In steps" from the drive menu: smoothing goes to 0, the one change the host hears,
    // inside one batch of the workspace.
    ParameterRecorder heard (t.processor().getParameters());
    auto& workspace = t.processor().workspace();
    struct BatchWatch : juce::AudioProcessorParameter::Listener
    {
        Workspace& workspace;
        int seen = -1;
        explicit BatchWatch (Workspace& w) : workspace (w) {}
        void parameterValueChanged (int, float) override { seen = workspace.batches(); }
        void parameterGestureChanged (int, bool) override {}
    } watch (workspace);
    auto* smooth = t.processor().parameters().getParameter ("preamp_smooth");
    smooth->addListener (&watch);
    t.console->menus().showDriveMenu();
    choose (t.shown(), { "In steps" });
    smooth->removeListener (&watch);
    const int batchesSeen = watch.seen;
    EXPECT_TRUE (t.console->driveSnaps());
    EXPECT_NEAR (t.rig.amp.plain ("preamp_smooth"), 0.0f, 1e-6f);
    EXPECT_EQ (heard.events, std::vector<juce::String> ({ "preamp_smooth value 0.0000" }));
    EXPECT_EQ (batchesSeen, 1);
    EXPECT_EQ (workspace.batches(), 0);
    EXPECT_TRUE ((bool) steps());
}

/** Writes every guitar riff as two seconds of a steady level, riff k at 0.1 × (k + 1). */
void writeRiffs()
{
    const auto& list = demo::trackTitles (false);
    const auto folder = demo::trackFile (false);
    ASSERT_TRUE (folder.createDirectory());
    for (int k = 0; k < list.files.size(); ++k)
    {
        juce::AudioBuffer<float> riff (1, 96000);
        for (int i = 0; i < riff.getNumSamples(); ++i)
            riff.setSample (0, i, 0.1f * (float) (k + 1));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (folder.getChildFile (list.files[k])), 48000.0, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (riff, 0, riff.getNumSamples()));
    }
}

/** The demo player's position, read under its lock as the audio thread writes it. */
double demoPosition (AmpProcessor& processor)
{
    auto& demo = processor.chain().demo();
    const juce::SpinLock::ScopedLockType hold (demo.lock());
    return demo.playPosition();
}

TEST (ConsoleSettings, TheDemoSectionPlaysSwitchesAndStops)
{
    Tamsel t;
    EXPECT_EQ (textsOf (t.settingsMenu()).indexOf ("DEMO"), -1) << "no track files in this home";

    writeRiffs();
    const auto& titles = demo::trackTitles (false).titles;
    ASSERT_GE (titles.size(), 3);
    auto& demo = t.processor().chain().demo();
    ASSERT_EQ (t.processor().demoIndex(), -1);
    auto menu = t.settingsMenu();
    const auto texts = textsOf (menu);
    const int header = texts.indexOf ("DEMO");
    ASSERT_GE (header, 0);
    EXPECT_EQ (texts[header + 1], "Play");
    for (int i = 0; i < titles.size(); ++i)
        EXPECT_EQ (texts[header + 2 + i], titles[i]);
    EXPECT_TRUE (findItem (menu, { titles[0] })->isTicked) << "the first title before any was chosen";
    EXPECT_FALSE (findItem (menu, { "Play" })->isTicked);

    choose (menu, { "Play" });
    EXPECT_EQ (t.processor().demoIndex(), 0);
    EXPECT_TRUE (demo.isPlaying());
    menu = t.settingsMenu();
    EXPECT_TRUE (findItem (menu, { "Play" })->isTicked);
    EXPECT_TRUE (findItem (menu, { titles[0] })->isTicked);
    EXPECT_FALSE (findItem (menu, { titles[1] })->isTicked);
    t.rig.amp.play (20, [] (int) { return 0.0f; });
    EXPECT_GT (demoPosition (t.processor()), 0.0);

    choose (menu, { titles[2] });
    EXPECT_EQ (t.processor().demoIndex(), 2);
    EXPECT_TRUE (demo.isPlaying()) << "another title plays on";
    EXPECT_TRUE (findItem (t.settingsMenu(), { titles[2] })->isTicked);

    t.rig.amp.play (20, [] (int) { return 0.0f; });
    ASSERT_GT (demoPosition (t.processor()), 0.0);
    choose (t.settingsMenu(), { "Play" });
    EXPECT_FALSE (demo.isPlaying());
    EXPECT_EQ (demoPosition (t.processor()), 0.0) << "stopped at the riff's start";
    choose (t.settingsMenu(), { titles[1] });
    EXPECT_TRUE (demo.isPlaying()) << "a title plays even when the demo was stopped";
    EXPECT_EQ (t.processor().demoIndex(), 1);
}

TEST (ConsoleDemoConcurrency, PlayToggledWhileTheAudioThreadRendersTheRiff)
{
    Tamsel t;
    writeRiffs();
    auto& processor = t.processor();
    auto& demo = processor.chain().demo();
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (1, 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            ++blocks;
        }
    });
    for (int i = 0; i < 60; ++i)
    {
        t.console->playDemo();
        const int seen = blocks.load();
        while (blocks.load() < seen + 2)
            std::this_thread::yield();
        // Every stop leaves the riff at its start, however the chunks fell.
        if (! demo.isPlaying())
        {
            EXPECT_EQ (demoPosition (processor), 0.0) << i;
        }
    }
    stop = true;
    audio.join();
}

TEST (ConsoleSettings, ClockTextOfASavedCapture)
{
    const struct
    {
        double hours;
        const char* text;
    } cases[] = { { 2.25, "-2h15" }, { 12.0, "-12h" }, { 0.2, "-12h12" }, { 7.5, "-7h30" }, { 0.0, "" }, { -3.0, "" }, { 11.999, "-12h" }, { 1.0 / 60.0, "-12h01" } };
    for (const auto& c : cases)
        EXPECT_EQ (Console::clockSuffix (c.hours), c.text) << c.hours;
}

/** The dialogs answered by the test: the file chooser's question kept, the given file chosen. */
struct ScriptedDialogs
{
    explicit ScriptedDialogs (juce::File answer)
    {
        face::dialogs::Script script;
        script.file = [this, answer] (const face::dialogs::FileAsk& ask) {
            asks.push_back (ask);
            return answer;
        };
        script.alert = [this] (const ui::Alert& alert) {
            alerts.push_back (alert);
            return 0;
        };
        face::dialogs::setScriptForTests (std::move (script));
    }
    ~ScriptedDialogs() { face::dialogs::setScriptForTests ({}); }
    std::vector<face::dialogs::FileAsk> asks;
    std::vector<ui::Alert> alerts;
};

/** The bytes of a file in a pack archive, read straight from the archive. */
juce::MemoryBlock entryOf (const juce::File& archive, const juce::String& name)
{
    juce::ZipFile zip (archive);
    juce::MemoryBlock bytes;
    if (const auto* entry = zip.getEntry (name))
        if (std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (*entry)); in != nullptr)
            in->readIntoMemoryBlock (bytes);
    return bytes;
}

TEST (ConsoleSettings, SavingTheFactoryCaptureThatPlays)
{
    Tamsel t;
    // The settings store stays in the folder of the first home of the process.
    t.console->setDriveSnaps (false);
    mirelka::appkit::SettingsStore::storeFor (products::tamsel()).set (keys::captureFolder, "");
    auto& block = t.processor().capturedBlock();
    ASSERT_TRUE (block.player().isLoaded());
    TempDir out;
    const juce::File target ((out.path() / "saved" / "mine.nam").string());
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ScriptedDialogs dialogs (target);

    t.console->menus().showDriveMenu();
    choose (t.shown(), { "Save the nearest capture as .nam..." });
    ASSERT_EQ (dialogs.asks.size(), 1u);
    const auto& ask = dialogs.asks[0];
    EXPECT_EQ (ask.title, "Save the capture");
    EXPECT_EQ (ask.patterns, "*.nam");
    EXPECT_TRUE (ask.saving);
    EXPECT_EQ (ask.start.getParentDirectory(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory))
        << "no folder kept yet";
    // The factory's captures have no dial sweep: no clock text.
    const auto name = ask.start.getFileName();
    ASSERT_TRUE (name.startsWith ("TamselAmp-NamA2-") && name.endsWith (".nam")) << name;
    const auto capture = name.fromFirstOccurrenceOf ("-NamA2-", false, false).upToLastOccurrenceOf (".nam", false, false);
    EXPECT_FALSE (capture.containsChar ('.')) << name;

    ASSERT_TRUE (runMessageLoopUntil ([&] { return target.existsAsFile(); }));
    // The file is the pack's own capture, byte for byte, and loads as a model.
    const auto pack = block.packs()[juce::jmax (0, block.selectedIndex())].file;
    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    EXPECT_EQ (written, entryOf (pack, capture + ".nam")) << pack.getFullPathName();
    EXPECT_NE (nam::loadModelFile (target.getFullPathName().toStdString()), nullptr);
    EXPECT_EQ (mirelka::appkit::SettingsStore::storeFor (products::tamsel()).get (keys::captureFolder, {}).toString(),
               target.getParentDirectory().getFullPathName());

    // The next save starts in the kept folder.
    t.console->saveCapture();
    ASSERT_EQ (dialogs.asks.size(), 2u);
    EXPECT_EQ (dialogs.asks[1].start.getParentDirectory(), target.getParentDirectory());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (dialogs.alerts.empty());
}

TEST (ConsoleSettings, ASavedCaptureNamedFromItsDialWithSeveralDots)
{
    Tamsel t;
    t.console->setDriveSnaps (false);
    // A pack of the test's own in the amp's block: a 300-degree dial, a capture at noon.
    TempDir packs;
    const auto folder = packs.path() / "Dial";
    std::filesystem::create_directories (folder);
    std::ofstream (folder / "rig.json") << R"({"format":"varnelrig","rig_id":"dial","chain":[{"kind":"nam",
        "controls":[{"name":"Gain","role":"gain","sweep":300,"values":["0","150","300"]}],
        "files":[{"file":"amp v1.2 take.3.nam","settings":{"Gain":"150"}},{"file":"low.nam","settings":{"Gain":"0"}}]}]})";
    for (const char* file : { "amp v1.2 take.3.nam", "low.nam" })
        std::filesystem::copy_file (fixture ("nam/lstm.nam"), folder / file);
    juce::Array<device::DeviceLibrary::Pack> found;
    device::DeviceLibrary::scanFolder (juce::File (packs.path().string()), false, found, {}, 0, nullptr);
    ASSERT_EQ (found.size(), 1);
    auto& block = t.processor().capturedBlock();
    block.setPacks (found);
    block.select (0);
    ASSERT_TRUE (block.player().setControl ("Gain", 140.0));

    // A folder that cannot take the file: "Not saved" with the path, and the folder kept.
    TempDir out;
    const juce::File blocker ((out.path() / "a file").string());
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    const auto target = blocker.getChildFile ("capture.nam");
    ScriptedDialogs dialogs (target);
    t.console->saveCapture();
    ASSERT_EQ (dialogs.asks.size(), 1u);
    EXPECT_EQ (dialogs.asks[0].start.getFileName(), "TamselAmp-NamA2-amp v1-12h.nam");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! dialogs.alerts.empty(); }));
    EXPECT_EQ (dialogs.alerts[0].title, "Not saved");
    EXPECT_EQ (dialogs.alerts[0].message, target.getFullPathName());
    EXPECT_TRUE (dialogs.alerts[0].warning);

    // No capture playing: nothing is asked.
    block.setPacks ({});
    block.select (0);
    t.console->menus().showDriveMenu();
    choose (t.shown(), { "Save the nearest capture as .nam..." });
    EXPECT_EQ (dialogs.asks.size(), 1u);
}
} // namespace
