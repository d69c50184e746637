// The MIDI panel: the command text laid out as numbers from the layout rules (columns, gaps,
// headings, wrapped paragraphs), its size and keys, Copy read back from the X clipboard with
// xclip, Save through the dialog seam (line feeds only, a read-only folder, a panel closed
// before the answer), the device column with inputs of the test's own, and its pictures.

#include "face/Dialogs.h"
#include "face/MidiMap.h"
#include "face/MidiPanel.h"
#include "support/Fixtures.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using face::MidiInputs;
using face::MidiPanel;
using Row = MidiPanel::Row;

struct Expected
{
    int kind;
    const char* text;
    const char* detail;
    int x, y, height;
};

void expectRows (const MidiPanel& panel, std::initializer_list<Expected> expected)
{
    const auto& rows = panel.laidOut();
    ASSERT_EQ (rows.size(), expected.size());
    size_t i = 0;
    for (const auto& e : expected)
    {
        SCOPED_TRACE (i);
        const auto& r = rows[i++];
        EXPECT_EQ (r.kind, e.kind);
        EXPECT_EQ (r.text, juce::String (e.text));
        EXPECT_EQ (r.detail, juce::String (e.detail));
        EXPECT_EQ (r.x, e.x);
        EXPECT_EQ (r.y, e.y);
        EXPECT_EQ (r.height, e.height);
    }
}

TEST (MidiPanelLayout, RowsFromTheTextsLines)
{
    juce::ScopedJuceInitialiser_GUI gui;
    {
        // Three commands under a heading: two left, one at 184; the text grows by 22 + 40.
        MidiPanel p ("Amp", "Head\nPC\tChannel\nCC20\tTurbo\nCC21\tLow cut");
        expectRows (p, { { Row::heading, "Head", "", 0, 0, 22 },
                         { Row::command, "PC", "Channel", 0, 22, 20 },
                         { Row::command, "CC20", "Turbo", 0, 42, 20 },
                         { Row::command, "CC21", "Low cut", 184, 22, 20 } });
        EXPECT_EQ (p.textHeight(), 62);
        EXPECT_EQ (p.getWidth(), 400);
        EXPECT_EQ (p.getHeight(), 62 + 58);
    }
    {
        // Two tabs in a row: the second starts the description and is trimmed away; a further
        // tab belongs to the description. A line of spaces is a gap; every line end counts; a
        // run of four fills two rows in each column; the run ends where another row begins.
        MidiPanel p ("Amp", "A\t\tone two  \r\n   \r\nB\tx\ty\rC\tc\nD\td\nE\te\nTail  \n\n\n");
        expectRows (p, { { Row::command, "A", "one two", 0, 0, 20 },
                         { Row::gap, "", "", 0, 20, 10 },
                         { Row::command, "B", "x\ty", 0, 30, 20 },
                         { Row::command, "C", "c", 0, 50, 20 },
                         { Row::command, "D", "d", 184, 30, 20 },
                         { Row::command, "E", "e", 184, 50, 20 },
                         { Row::heading, "Tail", "", 0, 70, 22 } });
        EXPECT_EQ (p.textHeight(), 92);
    }
    {
        // A line ending in a full stop is a paragraph wrapped at 368: each line fits.
        const juce::String long_ = "Any MIDI channel works and every controller listens at once, so a pedal board can switch "
                                   "the amp while the knobs turn.";
        MidiPanel p ("Amp", "Title.\n" + long_);
        ASSERT_EQ (p.laidOut().size(), 2u);
        const auto& para = p.laidOut()[1];
        EXPECT_EQ (para.kind, Row::paragraph);
        EXPECT_GE (para.layout.getNumLines(), 3);
        for (int i = 0; i < para.layout.getNumLines(); ++i)
            EXPECT_LE (para.layout.getLine (i).getLineBoundsX().getEnd(), 368.0f + 0.5f) << i;
        EXPECT_EQ (para.height, (int) std::ceil (para.layout.getHeight()) + 2);
        EXPECT_EQ (para.y, p.laidOut()[0].height);
        EXPECT_EQ (p.laidOut()[0].kind, Row::paragraph);
        EXPECT_EQ (p.textHeight(), p.laidOut()[0].height + para.height);
    }
    {
        // Nothing to show: only the keys.
        MidiPanel p ("Amp", " \n\t\n");
        MidiPanel empty ("Amp", "");
        EXPECT_TRUE (empty.laidOut().empty());
        EXPECT_EQ (empty.getBounds(), juce::Rectangle<int> (0, 0, 400, 58));
        EXPECT_EQ (empty.copy().getBounds(), juce::Rectangle<int> (202, 20, 86, 28));
        EXPECT_EQ (empty.save().getBounds(), juce::Rectangle<int> (298, 20, 86, 28));
        EXPECT_TRUE (p.laidOut().empty()) << "a text of white space alone is trimmed away whole";
    }
}

TEST (MidiPanelLayout, EachAmpsCommandTextGivesOneCommandPerMappedMessageItAnswers)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (const bool turbo : { true, false })
    {
        SCOPED_TRACE (turbo);
        MidiPanel p ("Amp", face::midimap::commandText (turbo));
        juce::StringArray commands;
        for (const auto& r : p.laidOut())
            if (r.kind == Row::command)
                commands.add (r.text);
        juce::StringArray expected;
        for (const auto& e : face::midimap::entries)
            if (turbo || e.target != face::midimap::Target::turbo)
                expected.add (e.command);
        EXPECT_EQ (commands, expected);
        EXPECT_EQ (p.laidOut().front().kind, Row::heading);
        EXPECT_EQ (p.laidOut()[1].kind, Row::paragraph);
    }
}

TEST (MidiPanelLayout, TheToneRuleAndTheKnobNames)
{
    using face::midimap::Rule;
    using face::midimap::Target;
    struct Case
    {
        Rule rule;
        int value;
        float expected;
    };
    for (const auto& c : { Case { Rule::tone, 0, 0.0f }, Case { Rule::tone, 32, 0.25f }, Case { Rule::tone, 64, 0.5f },
                           Case { Rule::tone, 127, 1.0f }, Case { Rule::tone, 95, 0.5f + 31.0f * 0.5f / 63.0f },
                           Case { Rule::toggle, 63, 0.0f }, Case { Rule::toggle, 64, 1.0f }, Case { Rule::share, 127, 1.0f },
                           Case { Rule::share, 100, 100.0f / 127.0f }, Case { Rule::share, 300, 1.0f }, Case { Rule::tone, -5, 0.0f } })
        EXPECT_FLOAT_EQ (face::midimap::valueOf (c.rule, c.value), c.expected) << (int) c.rule << " " << c.value;

    EXPECT_TRUE (face::midimap::knobAnswers (Target::bass, "BASS"));
    EXPECT_TRUE (face::midimap::knobAnswers (Target::middle, "MID"));
    EXPECT_TRUE (face::midimap::knobAnswers (Target::middle, "middle"));
    EXPECT_TRUE (face::midimap::knobAnswers (Target::treble, "Treble"));
    EXPECT_FALSE (face::midimap::knobAnswers (Target::bass, "Bass boost"));
    EXPECT_FALSE (face::midimap::knobAnswers (Target::middle, "Midrange"));
    EXPECT_FALSE (face::midimap::knobAnswers (Target::gain, "Gain"));
}

/** Every file chooser answered with the file given, recorded. */
struct Chooser
{
    explicit Chooser (juce::File answer) : file (std::move (answer))
    {
        face::dialogs::Script script;
        script.file = [this] (const face::dialogs::FileAsk& ask) {
            asks.push_back (ask);
            return file;
        };
        face::dialogs::setScriptForTests (std::move (script));
    }
    ~Chooser() { face::dialogs::setScriptForTests ({}); }

    juce::File file;
    std::vector<face::dialogs::FileAsk> asks;
};

void turnLoop() { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); }

const juce::String crlfText = "Control\r\nPC\tChannel\r\nCC23\tGain\r\n";

TEST (MidiPanelKeys, CopyKeepsTheTextAndSaveWritesLineFeedsOnly)
{
    qmtest::ScopedDisplay display;
    QM_SKIP_WITHOUT_DISPLAY (display);
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::TempDir folder;
    MidiPanel panel ("OstrelAmp", crlfText);

    panel.copy().onClick();
    EXPECT_EQ (qmtest::readClipboard(), crlfText);
    EXPECT_EQ (panel.copy().shownText(), "Copied");
    EXPECT_EQ (panel.copy().getTimerInterval(), 1400);
    panel.copy().timerCallback();
    EXPECT_EQ (panel.copy().shownText(), "Copy");

    const juce::File target ((folder.path() / "commands.txt").string());
    {
        Chooser chooser (target);
        panel.save().onClick();
        turnLoop();
        ASSERT_EQ (chooser.asks.size(), 1u);
        EXPECT_EQ (chooser.asks[0].title, "Save the MIDI commands");
        EXPECT_EQ (chooser.asks[0].patterns, "*.txt");
        EXPECT_TRUE (chooser.asks[0].saving);
        EXPECT_EQ (chooser.asks[0].start.getFileName(), "OstrelAmp MIDI commands.txt");
    }
    EXPECT_EQ (panel.save().shownText(), "Saved");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "Control\nPC\tChannel\nCC23\tGain\n");
    // No temporary file is left beside it.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // A folder that refuses writing: "Not saved", the old content kept (root writes anyway).
    if (::geteuid() != 0)
    {
        ::chmod (target.getParentDirectory().getFullPathName().toRawUTF8(), 0555);
        {
            MidiPanel other ("OstrelAmp", "Other\r\n");
            Chooser chooser (target);
            other.save().onClick();
            turnLoop();
            EXPECT_EQ (other.save().shownText(), "Not saved");
        }
        ::chmod (target.getParentDirectory().getFullPathName().toRawUTF8(), 0755);
        ASSERT_TRUE (target.loadFileAsData (bytes));
        EXPECT_EQ (bytes.toString(), "Control\nPC\tChannel\nCC23\tGain\n");
    }
    // A target the written file cannot replace (a folder holding a file) and one in a folder
    // that is not there: "Not saved", nothing changed, no temporary file left.
    const auto blocked = target.getSiblingFile ("blocked.txt");
    ASSERT_TRUE (blocked.getChildFile ("keep").create().wasOk());
    for (const auto& refused : { blocked, target.getSiblingFile ("missing").getChildFile ("c.txt") })
    {
        MidiPanel other ("OstrelAmp", "Other\r\n");
        Chooser chooser (refused);
        other.save().onClick();
        turnLoop();
        EXPECT_EQ (other.save().shownText(), "Not saved") << refused.getFullPathName();
    }
    EXPECT_TRUE (blocked.getChildFile ("keep").existsAsFile());
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);

    // The chooser answers after the panel closed: nothing is written.
    const auto late = target.getSiblingFile ("late.txt");
    {
        Chooser chooser (late);
        auto gone = std::make_unique<MidiPanel> ("OstrelAmp", crlfText);
        gone->save().onClick();
        gone.reset();
        turnLoop();
    }
    EXPECT_FALSE (late.exists());
}

/** Inputs of the test's own: a list it changes and the switches recorded. */
struct FakeInputs
{
    MidiInputs inputs()
    {
        MidiInputs m;
        m.list = [this] { return devices; };
        m.toggle = [this] (const juce::String& id) {
            toggled.add (id);
            for (auto& d : devices)
                if (d.identifier == id)
                    d.enabled = ! d.enabled;
        };
        // The program's column: rows of 30 from 34, x 8 to 311; one row at least under 44.
        m.rowAt = [] (juce::Point<int> p, int count) {
            const int row = p.y >= 34 ? (p.y - 34) / 30 : -1;
            return p.x >= 8 && p.x <= 311 && row >= 0 && row < count ? row : -1;
        };
        m.columnHeight = [] (int count) { return std::max (count, 1) * 30 + 44; };
        return m;
    }
    std::vector<MidiInputs::Device> devices;
    juce::StringArray toggled;
};

TEST (MidiPanelDevices, AProgramListsItsInputsAndAClickSwitchesOne)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeInputs fake;
    MidiPanel panel ("TamselAmp", crlfText, fake.inputs());
    EXPECT_EQ (panel.getWidth(), 720);
    EXPECT_EQ (panel.save().getBounds(), juce::Rectangle<int> (618, panel.getHeight() - 38, 86, 28));
    EXPECT_EQ (panel.copy().getX(), 522);
    EXPECT_TRUE (panel.shownDevices().empty());
    auto image = qmtest::snapshot (panel, "none-found");
    EXPECT_FALSE (qmtest::inkBounds (image, juce::Colours::transparentBlack, 40, { 40, 34, 264, 30 }).isEmpty()) << "None found";

    // Devices appear at the next refresh; the panel grows to hold them.
    fake.devices = { { "Pedal board", "pedal", false }, { "Keys", "keys", true }, { "Pads", "pads", false }, { "Floor", "floor", false }, { "Foot", "foot", false } };
    panel.timerCallback();
    ASSERT_EQ (panel.shownDevices().size(), 5u);
    EXPECT_EQ (panel.getHeight(), std::max (62 + 58, 5 * 30 + 44));
    const struct
    {
        juce::Point<float> at;
        int row;
    } hovers[] = { { { 100.0f, 36.0f }, 0 }, { { 100.0f, 65.0f }, 1 }, { { 100.0f, 20.0f }, -1 }, { { 320.0f, 40.0f }, -1 }, { { 100.0f, 183.0f }, 4 } };
    for (const auto& h : hovers)
    {
        panel.mouseMove (qmtest::mouseAt (panel, h.at));
        EXPECT_EQ (panel.hoveredRow(), h.row) << h.at.toString();
    }
    panel.mouseExit (qmtest::mouseAt (panel, { 0.0f, 0.0f }));
    EXPECT_EQ (panel.hoveredRow(), -1);

    panel.mouseDown (qmtest::mouseAt (panel, { 50.0f, 70.0f }));
    panel.mouseDown (qmtest::mouseAt (panel, { 50.0f, 40.0f }));
    panel.mouseDown (qmtest::mouseAt (panel, { 50.0f, 10.0f }));
    EXPECT_EQ (fake.toggled, juce::StringArray ({ "keys", "pedal" }));
    EXPECT_TRUE (panel.shownDevices()[0].enabled) << "the switch shows at once";
    EXPECT_FALSE (panel.shownDevices()[1].enabled);
    panel.mouseMove (qmtest::mouseAt (panel, { 100.0f, 100.0f }));
    image = qmtest::snapshot (panel, "program");
    expectMatchesGolden (image, "face", "midi-panel-program");
}

TEST (MidiPanelDevices, APlugInShowsNoDevicesAndPressesDoNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    MidiPanel panel ("CorvaneAmp", face::midimap::commandText (false));
    EXPECT_EQ (panel.getWidth(), 400);
    EXPECT_EQ (panel.getHeight(), panel.textHeight() + 58);
    panel.mouseMove (qmtest::mouseAt (panel, { 100.0f, 40.0f }));
    EXPECT_EQ (panel.hoveredRow(), -1);
    panel.mouseDown (qmtest::mouseAt (panel, { 100.0f, 40.0f }));
    // A refresh keeps the size the panel was given.
    panel.setSize (300, 300);
    panel.timerCallback();
    EXPECT_EQ (panel.getBounds().getWidth(), 300);
    panel.setSize (400, panel.textHeight() + 58);
    const auto image = qmtest::snapshot (panel, "plug-in");
    expectMatchesGolden (image, "face", "midi-panel");
}
} // namespace
