// The console over MIDI on a real Tamsel amp: messages recorded by processBlock and applied by
// the console's pulse through the fixed mapping (program changes, switches, gain and the tone
// knobs found by name), the history steps they make, values waiting from before the console
// opened, and an audio thread writing while pulses consume.

#include "face/MidiMap.h"
#include "face/MidiPanel.h"
#include "processor/ParameterIds.h"
#include "processor/Workspace.h"
#include "processor/channels/Channels.h"
#include "processor/channels/Engine.h"
#include "products/Lineups.h"
#include "products/Products.h"
#include "support/ui/SampleConsole.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace qmtest;

// Sends MIDI through a real processor and checks what the console makes of it. A test's send() has
// processBlock leave the messages in the processor's slots, one per controller and one for
// programs; pollMidi() then takes them out and changes parameters or the channel. A slot reads -1
// once its value is consumed. The results are read back through share(), memory() and the
// workspace's history, so a test has to send first, poll next and check last. The rig opens its
// console at construction, which is why the test of early messages builds its own parts.
struct MidiRig
{
    MidiRig() : console (rig.open()) {}

    AmpProcessor& processor() { return *rig.amp.processor; }
    // The cast to a reference throws std::bad_cast if the product's engine is of another type, so
    // a wrong product fails the test here instead of going on with a null pointer.
    channels::Channels& memory() { return dynamic_cast<channels::Engine&> (*processor().productEngine()).channels(); }
    Workspace& workspace() { return processor().workspace(); }
    // Reads the normalised value from 0 to 1, not the parameter's own unit, so that it compares
    // directly with controller shares such as 100 / 127.
    float share (const juce::String& id) { return processor().parameters().getParameter (id)->getValue(); }
    void setShare (const juce::String& id, float v) { processor().parameters().getParameter (id)->setValueNotifyingHost (v); }

    /** One block through processBlock carrying the messages. */
    void send (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::AudioBuffer<float> buffer (1, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        int at = 0;
        // The running index gives the messages sample positions 0, 1, 2 and so on, which keeps
        // them in the order of the list. The list has to stay shorter than the 256 samples of the
        // block.
        for (const auto& m : messages)
            midi.addEvent (m, at++);
        processor().processBlock (buffer, midi);
    }
    static juce::MidiMessage cc (int number, int value, int channel = 1)
    {
        return juce::MidiMessage::controllerEvent (channel, number, value);
    }

    // The order of these three members matters. JUCE has to be up before the rig is built, and the
    // console is opened from the rig in the constructor. Destruction runs backwards, so the
    // console goes first, while the processor under it still exists.
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig { products::tamsel() };
    std::unique_ptr<SampleConsole> console;
};

TEST (ConsoleMidi, ProgramChangesPickChannelsInsideTheLineup)
{
    MidiRig r;
    ASSERT_EQ (r.memory().channelLineup().channels.size(), 6u);
    const int before = r.memory().currentChannel();
    // Programs count from 0, so six channels answer to 0 to 5 and 9 must leave the channel as it
    // was. The slot is emptied nevertheless, or the same bad program would come up again at the
    // next pulse.
    r.send ({ juce::MidiMessage::programChange (3, 9) });
    r.console->pollMidi();
    EXPECT_EQ (r.memory().currentChannel(), before) << "program 9 lies outside six channels";
    EXPECT_EQ (r.processor().midiProgramSlot().load(), -1) << "consumed all the same";

    // Counted after the rejected program, so the two steps expected below come from the next pulse
    // alone.
    const auto steps = r.workspace().activeSlot().history.size();
    r.send ({ juce::MidiMessage::programChange (1, 2), MidiRig::cc (23, 127) });
    r.console->pollMidi();
    EXPECT_EQ (r.memory().currentChannel(), 2);
    EXPECT_FLOAT_EQ (r.share ("preamp_gain"), 1.0f);
    EXPECT_EQ (r.workspace().activeSlot().history.size(), steps + 2) << "the channel change is a step of its own";
    // The channel step lies beneath the gain step, so one undo reverts the gain and leaves channel
    // 2 chosen.
    ASSERT_TRUE (r.workspace().undo());
    EXPECT_EQ (r.memory().currentChannel(), 2) << "the first undo takes the gain back only";
}

TEST (ConsoleMidi, ControllersSetTheirTargetsByTheirRules)
{
    MidiRig r;
    struct Case
    {
        int controller, value;
        const char* id;
        float expected;
    };
    // The switches turn on from 64 upwards, hence the pair 63 and 64 on either side of the limit.
    // The gain is the plain share value / 127, so 100 gives about 0.787.
    for (const auto& c : { Case { 21, 63, "cab_hpf_on", 0.0f }, Case { 21, 64, "cab_hpf_on", 1.0f }, Case { 22, 64, "cab_lpf_on", 1.0f },
                           Case { 22, 0, "cab_lpf_on", 0.0f }, Case { 23, 0, "preamp_gain", 0.0f }, Case { 23, 100, "preamp_gain", 100.0f / 127.0f },
                           Case { 23, 127, "preamp_gain", 1.0f } })
    {
        SCOPED_TRACE (juce::String (c.controller) + " at " + juce::String (c.value));
        // The MIDI channel varies with the value to show that it plays no part: 63 goes out on
        // channel 16, 64 on channel 1 and 100 on channel 5.
        r.send ({ MidiRig::cc (c.controller, c.value, 1 + c.value % 16) });
        r.console->pollMidi();
        EXPECT_NEAR (r.share (c.id), c.expected, 1e-3f) << "within the parameter's step";
        EXPECT_EQ (r.processor().midiControllerSlot (c.controller).load(), -1);
    }

    // Several values between pulses: only the last applies. Unmapped controllers wait unread.
    r.send ({ MidiRig::cc (23, 10), MidiRig::cc (23, 90), MidiRig::cc (23, 40), MidiRig::cc (7, 99) });
    // A slot holds one value, so 10 and 90 are overwritten before the pulse and 40 / 127, about
    // 0.315, is what arrives.
    r.console->pollMidi();
    EXPECT_NEAR (r.share ("preamp_gain"), 40.0f / 127.0f, 1e-3f);
    EXPECT_EQ (r.processor().midiControllerSlot (7).load(), 99);
}

TEST (ConsoleMidi, ToneControllersFindTheChannelsKnobsByName)
{
    // The factory's captures hold their tone fixed, so the channels' knobs are scripted, each
    // on one of the amp's six tone parameters.
    MidiRig r;
    using Knobs = std::vector<std::pair<juce::String, juce::String>>;
    const auto meas = [] (int n) { return params::measId (n); };
    struct Case
    {
        const char* label;
        Knobs knobs;
        juce::String bass, middle, treble; // the parameter each controller should reach; empty: none
    };
    // The cases fix the matching rule: the whole name counts, upper and lower case are alike, and
    // "mid" and "middle" both mean the middle. Where two knobs fit, the earlier one wins, so "mid"
    // on parameter 3 beats "Middle" on parameter 4. "Midrange" fits nothing.
    const Case cases[] = {
        { "plain names", { { "Bass", meas (0) }, { "Middle", meas (1) }, { "Treble", meas (2) } }, meas (0), meas (1), meas (2) },
        { "capitals and Mid", { { "TREBLE", meas (0) }, { "MID", meas (1) }, { "BASS", meas (2) } }, meas (2), meas (1), meas (0) },
        { "no bass, the first middle", { { "Presence", meas (0) }, { "mid", meas (3) }, { "Middle", meas (4) } }, {}, meas (3), {} },
        { "names that only start alike", { { "Bass boost", meas (0) }, { "Midrange", meas (1) }, { "Treble cut", meas (2) } }, {}, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // The index passed in is ignored, so the scripted knobs hold whichever channel is current.
        r.console->setToneKnobsOf ([&c] (int) { return c.knobs; });
        // 0.3 is none of the values the controllers below produce, so a parameter that was moved
        // by mistake shows up.
        for (int n = 0; n < 6; ++n)
            r.setShare (meas (n), 0.3f);
        struct Value
        {
            int bass;
            float expected;
        };
        // The tone controllers put 64 at the middle: 0.5, where plain division by 127 gives about
        // 0.504. In the same way 32 stands for 0.25, while 0 and 127 still reach the ends.
        for (const auto& v : { Value { 64, 0.5f }, Value { 0, 0.0f }, Value { 127, 1.0f } })
        {
            r.send ({ MidiRig::cc (24, v.bass), MidiRig::cc (25, 127), MidiRig::cc (26, 32) });
            r.console->pollMidi();
            // With no knob to reach, the expected value itself is returned and the check passes.
            // Whether such a controller moved something else is left to the loop over all six
            // parameters below.
            const auto shareOr = [&] (const juce::String& id, float none) { return id.isEmpty() ? none : r.share (id); };
            EXPECT_NEAR (shareOr (c.bass, v.expected), v.expected, 1e-3f);
            EXPECT_NEAR (shareOr (c.middle, 1.0f), 1.0f, 1e-3f);
            EXPECT_NEAR (shareOr (c.treble, 0.25f), 0.25f, 1e-3f);
        }
        for (int n = 0; n < 6; ++n)
        {
            const auto id = meas (n);
            // Parameters that a controller reaches are replaced by 0.3 here, so the comparison
            // tests the remaining ones.
            EXPECT_FLOAT_EQ (id == c.bass || id == c.middle || id == c.treble ? 0.3f : r.share (id), 0.3f)
                << id << " answers no controller";
        }
    }
}

TEST (ConsoleMidi, GainAndBassInOnePulseAreOneUndoStep)
{
    MidiRig r;
    const auto bass = params::measId (0);
    r.console->setToneKnobsOf ([bass] (int) { return std::vector<std::pair<juce::String, juce::String>> { { "Bass", bass } }; });
    // Committing before the count keeps earlier changes out of the step that the pulse makes.
    r.workspace().commit();
    const float gain = r.share ("preamp_gain"), low = r.share (bass);
    const auto steps = r.workspace().activeSlot().history.size();
    // Both controllers arrive in one block and are taken by one pulse, so they share a step and a
    // single undo restores both. A program change in the same pulse would get its own step.
    r.send ({ MidiRig::cc (23, 127), MidiRig::cc (24, 0) });
    r.console->pollMidi();
    EXPECT_EQ (r.workspace().activeSlot().history.size(), steps + 1);
    ASSERT_TRUE (r.workspace().undo());
    EXPECT_FLOAT_EQ (r.share ("preamp_gain"), gain);
    EXPECT_FLOAT_EQ (r.share (bass), low);
}

TEST (ConsoleMidi, ValuesWaitingBeforeTheConsoleOpenedApplyAtItsFirstPulse)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig { products::tamsel() };
    juce::AudioBuffer<float> buffer (1, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (5, 21, 127), 0);
    midi.addEvent (juce::MidiMessage::programChange (5, 1), 1);
    // The block runs before any console exists, so the two values have to wait in the processor's
    // slots until the poll below.
    rig.amp.processor->processBlock (buffer, midi);
    auto console = rig.open();
    console->pollMidi();
    EXPECT_FLOAT_EQ (rig.amp.processor->parameters().getParameter ("cab_hpf_on")->getValue(), 1.0f);
    auto& memory = dynamic_cast<channels::Engine&> (*rig.amp.processor->productEngine()).channels();
    EXPECT_EQ (memory.currentChannel(), 1);
}

TEST (ConsoleMidi, ThePanelShowsTheLooksCommandText)
{
    MidiRig r;
    r.console->showMidiPanel();
    ASSERT_NE (r.console->sheet(), nullptr);
    auto* panel = dynamic_cast<face::MidiPanel*> (r.console->sheet()->content());
    // The checks for null stop the test before the panel is used, since the sheet could hold some
    // other content.
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getWidth(), 400) << "a plug-in has no device column";
    EXPECT_EQ (panel->defaultFile().getFileName(), "TamselAmp MIDI commands.txt");
}

TEST (ConsoleMidiConcurrency, AnAudioThreadWritesWhilePulsesConsumeEachValueOnce)
{
    MidiRig r;
    // The audio thread sends gain values 1..120 in turn, each block one; pulses consume them.
    // The gain's listener counts each distinct value applied; none may come twice or out of order.
    std::vector<float> applied;
    auto* gain = r.processor().parameters().getParameter ("preamp_gain");
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        // The callback runs on the thread that sets the parameter, which is the test's own thread
        // inside pollMidi(). The vector therefore needs no lock, and the audio thread must not
        // touch it.
        std::vector<float>* seen;
        void parameterValueChanged (int, float v) override { seen->push_back (v); }
        void parameterGestureChanged (int, bool) override {}
    } listener;
    listener.seen = &applied;
    gain->addListener (&listener);
    std::atomic<bool> done { false };
    // The thread uses the rig by reference, so it has to be joined before the rig goes out of
    // scope.
    std::thread audio ([&] {
        for (int v = 1; v <= 120; ++v)
        {
            r.send ({ MidiRig::cc (23, v) });
            std::this_thread::yield();
        }
        done = true;
    });
    // The deadline ends the polling if the writer never finishes; the join after it still waits
    // for the thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (! done.load() && std::chrono::steady_clock::now() < deadline)
        r.console->pollMidi();
    audio.join();
    // The writer may store 120 and set done just after the loop's last poll, so one more poll
    // after the join is needed to collect it.
    r.console->pollMidi();
    gain->removeListener (&listener);
    ASSERT_FALSE (applied.empty());
    EXPECT_NEAR (applied.back(), 120.0f / 127.0f, 1e-3f) << "the last value is never lost";
    // Skipped values are allowed, since a later block may overwrite an unread one: 3, 7, 8 passes.
    // Equal neighbours mean a value consumed twice, and a falling pair means an old one came back.
    for (size_t i = 1; i < applied.size(); ++i)
        EXPECT_GT (applied[i], applied[i - 1]) << "a value applied twice or out of order at " << i;
}
} // namespace

namespace
{
// Compares two independent sources, the text shipped for each face and the table the poll works
// from, so changing a command or its description in one of them alone fails here.
TEST (ConsoleMidi, EachAmpsMidiTextReadByThePanelListsWhatItsPollAnswers)
{
    // The files the art tool wrote into the tests' factory folder, laid out by the panel: one
    // command per mapped message, the turbo only where the lineup pairs its channels.
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File faces = juce::File (QM_TEST_FACTORY_DIR).getChildFile ("Faces");
    const std::pair<const char*, bool> amps[] = {
        { "TamselAmp", channels::tamselLineup().pairs },
        { "OstrelAmp", channels::ostrelLineup().pairs },
        { "KelbryAmp", channels::kelbryLineup().pairs },
        { "CorvaneAmp", channels::corvaneLineup().pairs },
        { "VintryAmp", channels::vintryLineup().pairs },
        { "ConsoleSample", true },
    };
    EXPECT_TRUE (channels::tamselLineup().pairs);
    EXPECT_FALSE (channels::corvaneLineup().pairs) << "Corvane has no turbo";
    for (const auto& [folder, turbo] : amps)
    {
        SCOPED_TRACE (folder);
        const auto file = faces.getChildFile (folder).getChildFile ("midi.txt");
        ASSERT_TRUE (file.existsAsFile());
        face::MidiPanel panel (folder, file.loadFileAsString());
        juce::StringArray commands, details;
        // Headings and paragraphs are passed over; the command rows must match the table in
        // wording and in order.
        for (const auto& row : panel.laidOut())
            if (row.kind == face::MidiPanel::Row::command)
            {
                commands.add (row.text);
                details.add (row.detail);
            }
        juce::StringArray expected, expectedDetails;
        for (const auto& e : face::midimap::entries)
            if (turbo || e.target != face::midimap::Target::turbo)
            {
                expected.add (e.command);
                expectedDetails.add (e.description);
            }
        EXPECT_EQ (commands, expected);
        EXPECT_EQ (details, expectedDetails);
        // Guards the two index accesses that follow.
        ASSERT_GE (panel.laidOut().size(), 2u);
        EXPECT_EQ (panel.laidOut()[0].kind, face::MidiPanel::Row::heading);
        EXPECT_EQ (panel.laidOut()[1].kind, face::MidiPanel::Row::paragraph);
    }
}
} // namespace
