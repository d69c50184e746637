// The console's effect, tuner, gate and output menus read and answered through the menu hook
// on real Tamsel processors, the delay legends' row and tempo source with a host's play
// head, tap tempo on the test's clock with its undo step, the presses that open the menus,
// and the host tempo read while the audio thread plays (ThreadSanitizer).

#include "face/console/Console.h"
#include "processor/ConstantTables.h"
#include "processor/ProductPrefs.h"
#include "processor/Workspace.h"
#include "products/Products.h"
#include "support/HostTempo.h"
#include "editor/widgets/ProcessorParameters.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/SampleConsole.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace
{
using namespace qmtest;
using face::Console;
using widgettest::parameterOf;

/** The item of a menu reached through the texts of its submenus, or null. */
const juce::PopupMenu::Item* itemAt (const juce::PopupMenu& menu, std::initializer_list<juce::String> path)
{
    // Walks down one level per text: level is the menu searched now, and after a match it becomes
    // the submenu of the item found. A leaf has no submenu, so a path that goes on past a leaf
    // ends with null at the next text. An empty path gives null too, as found is never set.
    const juce::PopupMenu* level = &menu;
    const juce::PopupMenu::Item* found = nullptr;
    for (const auto& text : path)
    {
        if (level == nullptr)
            return nullptr;
        found = nullptr;
        // Without its recursive flag the iterator stays on this one level, so a text that also
        // occurs deeper down cannot match too early. With equal texts on a level the first one
        // wins.
        for (juce::PopupMenu::MenuItemIterator it (*level); it.next();)
            if (it.getItem().text == text)
            {
                // Points into the menu itself, so the result holds only as long as that menu lives
                // unchanged.
                found = &it.getItem();
                break;
            }
        if (found == nullptr)
            return nullptr;
        level = found->subMenu.get();
    }
    return found;
}

/** Chooses an item as a real menu does: runs its own action. */
void choose (const juce::PopupMenu& menu, std::initializer_list<juce::String> path)
{
    // The fatal checks leave this helper only, not the test that calls it; that test goes on with
    // its next expectation. The item's enabled state is not looked at, which lets the gate and
    // output tests choose from a menu that was built while its items were still greyed.
    const auto* item = itemAt (menu, path);
    ASSERT_NE (item, nullptr) << path.begin()->toStdString();
    ASSERT_TRUE (static_cast<bool> (item->action));
    item->action();
}

/** The entries of the submenu with that title. */
std::vector<MenuEntry> entriesUnder (const juce::PopupMenu& menu, const juce::String& title)
{
    // A title that is not there and an item without a submenu both give an empty list, so a
    // comparison with the expected texts fails instead of crashing.
    const auto* item = itemAt (menu, { title });
    if (item == nullptr || item->subMenu == nullptr)
        return {};
    return entriesOf (*item->subMenu);
}

/** The texts of the entries that are items (no separators, no headers). */
std::vector<juce::String> textsOf (const std::vector<MenuEntry>& entries)
{
    std::vector<juce::String> texts;
    for (const auto& e : entries)
        if (! e.separator && ! e.header)
            texts.push_back (e.text);
    return texts;
}

// The texts of the ticked entries in menu order. Tests compare the whole list, so a second tick
// beside the right one fails as well as none.
std::vector<juce::String> tickedOf (const std::vector<MenuEntry>& entries)
{
    std::vector<juce::String> texts;
    for (const auto& e : entries)
        if (e.ticked)
            texts.push_back (e.text);
    return texts;
}

/** A console over a Tamsel that plays through a play head of the test's own, its taps and
    flashes on the test's clock. */
struct TempoRig
{
    // The wrapper type is fixed for the life of the rig, so a test that wants both a plug-in and a
    // program builds two rigs.
    explicit TempoRig (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
        : wrapper (type), rig (products::tamsel())
    {
        rig.amp.processor->setPlayHead (&head);
        console = rig.open();
        // Both clocks read the same member through this, so one change of now moves the taps and
        // the flash together. The rig must stay where it was built, since a copy or a move would
        // leave the clocks reading the old object.
        console->setTapClock ([this] { return now; });
        console->tempoLegend().clock = [this] { return now; };
    }
    ~TempoRig()
    {
        // The console goes first, since its clocks read this rig. The play head is taken off the
        // processor next: members are destroyed in reverse order, so head dies before rig and the
        // processor would otherwise keep a pointer to a dead object.
        console.reset();
        rig.amp.processor->setPlayHead (nullptr);
    }
    /** One block at the play head's tempo, then one tick of the console's reading timer. */
    void hostAt (double bpm)
    {
        // The order matters: the tempo has to be set before the block that reads it, and the block
        // has to be played before the tick that shows its result to the console. A bpm of 0.0
        // plays the part of a host that gives no tempo.
        head.bpm = bpm;
        rig.amp.play (1, [] (int) { return 0.0f; });
        console->timerCallback();
    }
    AmpProcessor& processor() { return *rig.amp.processor; }

    // Members are built in this order, so the wrapper type is in place before the rig makes its
    // processor. Moving it below rig would change what the processor is created as.
    AsWrapper wrapper;
    SampleRig rig;
    TempoHead head;
    std::unique_ptr<SampleConsole> console;
    // In milliseconds. It moves only when a test changes it, so no result depends on how fast the
    // machine runs.
    double now = 10000.0;
};

TEST (ConsoleEffectMenus, ReverbMenuNamesTheTypesAndPlaceAndEachChoiceIsOneGesture)
{
    // Declared first and therefore destroyed last: the console's components and the message queue
    // behind the menus need JUCE up until they are gone.
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    auto& processor = *rig.amp.processor;
    auto& type = parameterOf (processor, "reverb_type");
    auto& place = parameterOf (processor, "reverb_place");
    // The starting values decide the ticks expected below: type 3 ticks the fourth item, place 0
    // ticks PRE.
    rig.amp.set ("reverb_type", 3.0f);
    rig.amp.set ("reverb_place", 0.0f);

    {
        // Without an answer the hook just records what was shown: menus holds the entries of each
        // menu in the order of opening, shown the menus themselves.
        MenuHook hook;
        console->menus().showReverbMenu();
        ASSERT_EQ (hook.menus.size(), 1u);
        const auto& e = hook.menus[0];
        ASSERT_EQ (e.size(), 10u) << "six types, a separator, PLACE and its two items";
        for (int i = 0; i < 6; ++i)
        {
            // Ids are the choice's index plus one, because 0 is what a JUCE menu returns when it
            // is dismissed. Id 4 is therefore choice 3, the ticked one.
            EXPECT_EQ (e[(size_t) i].id, i + 1);
            EXPECT_EQ (e[(size_t) i].text, choices::reverbType[i]);
            EXPECT_EQ (e[(size_t) i].colour, juce::Colour (0xffb9a6ff));
            EXPECT_EQ (e[(size_t) i].ticked, i == 3) << i;
            EXPECT_TRUE (e[(size_t) i].enabled);
        }
        EXPECT_TRUE (e[6].separator);
        EXPECT_TRUE (e[7].header);
        EXPECT_EQ (e[7].text, "PLACE");
        // The two places have ids far from the types' 1 to 6, so one answer handler can tell the
        // two groups apart by number.
        EXPECT_EQ (e[8].id, 9001);
        EXPECT_EQ (e[8].text, "PRE, before the cabinet");
        EXPECT_TRUE (e[8].ticked);
        EXPECT_EQ (e[9].id, 9002);
        EXPECT_FALSE (e[9].ticked);
    }

    // Each answer is one gesture on its own parameter; a dismissed menu changes nothing.
    struct Answer
    {
        int id;
        const char* changed;
        float plain;
    };
    // Ordered so that each answer really changes its parameter: the type goes from 3 to 1 to 5,
    // the place from 0 to 1 and back to 0. With 9001 before 9002 the first place answer would
    // choose the value already set.
    const Answer answers[] = { { 2, "reverb_type", 1.0f }, { 6, "reverb_type", 5.0f }, { 9002, "reverb_place", 1.0f }, { 9001, "reverb_place", 0.0f } };
    for (const auto& a : answers)
    {
        SCOPED_TRACE (a.id);
        ParameterRecorder typeHeard (type), placeHeard (place);
        MenuHook hook (a.id);
        console->menus().showReverbMenu();
        // The answer arrives after showReverbMenu has returned, so it has to be let through before
        // the values are read.
        settleMenus();
        auto& heard = juce::String (a.changed) == "reverb_type" ? typeHeard : placeHeard;
        // The parameter that was not answered. It must hear no value at all, which shows that a
        // choice of type does not rewrite the place, nor the other way round.
        auto& quiet = &heard == &typeHeard ? placeHeard : typeHeard;
        EXPECT_FLOAT_EQ (rig.amp.plain (a.changed), a.plain);
        EXPECT_EQ (heard.begins, 1);
        EXPECT_EQ (heard.ends, 1);
        EXPECT_TRUE (quiet.values.empty());
    }
    {
        ParameterRecorder heard ({ &type, &place });
        MenuHook hook (0);
        console->menus().showReverbMenu();
        settleMenus();
        EXPECT_TRUE (heard.values.empty());
    }
    // The console closed while its menu was up: the late answer does nothing.
    {
        ParameterRecorder heard ({ &type, &place });
        // Answer 1 would move the type from 5, left by the answers above, to 0. The recorder would
        // hear that, so its silence means the answer was dropped and not merely that nothing
        // differed.
        MenuHook hook (1);
        console->menus().showReverbMenu();
        console.reset();
        settleMenus();
        EXPECT_TRUE (heard.values.empty());
    }
}

TEST (ConsoleEffectMenus, DelayMenuHoldsTheDivisionsAndInAPlugInTheHostsTempo)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        const char* name;
        juce::AudioProcessor::WrapperType type;
        double bpm;
        std::optional<juce::String> hostLine;
    };
    // 99.96 shows that the tempo is rounded to one decimal and keeps its zero: 100.0. The program
    // gets the same 128 BPM as the first plug-in, so the lack of a host line there comes from the
    // wrapper type and not from the tempo.
    const Case cases[] = {
        { "plug-in at 128", juce::AudioProcessor::wrapperType_VST3, 128.0, juce::String ("HOST  128.0 BPM") },
        { "plug-in at 99.96", juce::AudioProcessor::wrapperType_VST3, 99.96, juce::String ("HOST  100.0 BPM") },
        { "plug-in without tempo", juce::AudioProcessor::wrapperType_VST3, 0.0, juce::String ("HOST  (no tempo)") },
        { "program", juce::AudioProcessor::wrapperType_Standalone, 128.0, std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempoRig t (c.type);
        t.rig.amp.set ("delay_div", 8.0f);
        // The menu's host line depends on a block having been played and a tick having passed, so
        // this comes before the menu is opened.
        t.hostAt (c.bpm);
        MenuHook hook;
        t.console->menus().showDelayMenu();
        ASSERT_EQ (hook.menus.size(), 1u);
        const auto& e = hook.menus[0];
        // Thirteen divisions, and in a plug-in a separator and the host line after them.
        ASSERT_EQ (e.size(), c.hostLine ? 15u : 13u);
        for (int i = 0; i < 13; ++i)
        {
            EXPECT_EQ (e[(size_t) i].id, i + 1);
            EXPECT_EQ (e[(size_t) i].text, choices::delayDivisions[i]);
            EXPECT_EQ (e[(size_t) i].ticked, i == 8) << i;
            EXPECT_EQ (e[(size_t) i].colour, juce::Colour (0xffb9a6ff));
        }
        if (c.hostLine)
        {
            EXPECT_TRUE (e[13].separator);
            // The host line is there to be read: it is disabled, and its id lies outside the
            // divisions' 1 to 13.
            EXPECT_EQ (e[14].id, -1);
            EXPECT_EQ (e[14].text, *c.hostLine);
            EXPECT_FALSE (e[14].enabled);
            EXPECT_FALSE (e[14].ticked);
        }
    }

    // Answers 1 … 13 set the division as one gesture; the host line and others do nothing.
    TempoRig t;
    auto& division = parameterOf (t.processor(), "delay_div");
    // The rows build on each other: answer 13 leaves the division at 12, and the three answers
    // after it must leave that 12 alone. 14 is the first number past the last division, 0 a
    // dismissed menu.
    for (const auto& [answer, expected] : { std::pair { 3, 2.0f }, { 13, 12.0f }, { -1, 12.0f }, { 14, 12.0f }, { 0, 12.0f } })
    {
        SCOPED_TRACE (answer);
        ParameterRecorder heard (division);
        MenuHook hook (answer);
        t.console->menus().showDelayMenu();
        settleMenus();
        EXPECT_FLOAT_EQ (t.rig.amp.plain ("delay_div"), expected);
        const bool sets = answer >= 1 && answer <= 13;
        // An answer that sets nothing must not open a gesture either, since a host could record
        // even an empty one as a touch of the parameter.
        EXPECT_EQ (heard.begins, sets ? 1 : 0);
        EXPECT_EQ (heard.ends, sets ? 1 : 0);
    }
}

TEST (ConsoleDelayLegends, OneCentredLineWhoseTempoHidesWhileTheHostGivesIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TempoRig t;
    auto& c = *t.console;
    const auto row = factoryart::samplePlaces().sliderNames[1];
    t.rig.amp.set ("delay_div", 3.0f);
    t.rig.amp.set ("delay_bpm", 97.6f);

    // Each bound from the row's rectangle and the legends' text widths; a line wider than the
    // row is narrowed as a whole to the row's width.
    const auto expectRow = [&] (bool withTempo) {
        // Each legend is its text plus 8 units. With text widths of 40, 30 and 50 the parts are
        // 48, 38 and 58, and the line is 48 + 6 + 38 + 22 + 58 = 172 units long. Without the tempo
        // both its width and the 22 before it fall away, leaving 92.
        const float a = c.tempoLegend().textWidth() + 8.0f, b = c.divisionLegend().textWidth() + 8.0f;
        const float bpm = withTempo ? c.bpmLegend().textWidth() + 8.0f : 0.0f;
        const float total = a + 6.0f + b + (withTempo ? bpm + 22.0f : 0.0f);
        // The factor shrinks but never stretches. In a row 150 wide the 172 of the example give k
        // = 0.872; widths and gaps all shrink by it, and the line then fills the row from edge to
        // edge. The 92 keep k = 1 and sit in the middle.
        const float k = total > row.getWidth() ? row.getWidth() / total : 1.0f;
        const float x0 = row.getCentreX() - k * total / 2.0f;
        const auto at = [&] (float x, float w) {
            // Position and width are rounded separately, so a right edge can land one unit beside
            // the rounded true edge. That is why the gaps checked further down have a tolerance of
            // 1 while the bounds themselves must match exactly.
            return juce::Rectangle<int> ((int) std::lround (x0 + k * x), (int) std::lround (row.getY()),
                                         (int) std::lround (k * w), (int) std::lround (row.getHeight()));
        };
        EXPECT_EQ (c.tempoLegend().getBounds(), at (0.0f, a));
        EXPECT_EQ (c.divisionLegend().getBounds(), at (a + 6.0f, b));
        if (withTempo)
        {
            EXPECT_EQ (c.bpmLegend().getBounds(), at (a + 6.0f + b + 22.0f, bpm));
        }
        // The gaps read as the layout means them, within a unit of rounding, and the line
        // stays within the row.
        EXPECT_NEAR (c.divisionLegend().getX() - c.tempoLegend().getRight(), 6.0f * k, 1);
        // The last visible legend ends the line, so the centre is taken without the hidden tempo
        // reading.
        const int right = withTempo ? c.bpmLegend().getRight() : c.divisionLegend().getRight();
        EXPECT_NEAR ((c.tempoLegend().getX() + right) / 2.0f, row.getCentreX(), 1.0f);
        EXPECT_LE (right - c.tempoLegend().getX(), row.getWidth() + 1.0f);
        if (withTempo)
        {
            EXPECT_NEAR (c.bpmLegend().getX() - c.divisionLegend().getRight(), 22.0f * k, 1);
        }
    };

    EXPECT_EQ (c.tempoLegend().labelText(), "DELAY");
    EXPECT_TRUE (c.tempoLegend().valueText().isEmpty());
    EXPECT_EQ (c.divisionLegend().valueText(), "1/2T");
    // The reading shows whole numbers, 97.6 as 98; the parameter itself keeps its fraction.
    EXPECT_EQ (c.bpmLegend().valueText(), "98 BPM");
    EXPECT_TRUE (c.followsOwnTempo());
    EXPECT_TRUE (c.bpmLegend().isVisible());
    expectRow (true);

    // A host change of the division rewrites and re-centres the row at once.
    t.rig.amp.set ("delay_div", 11.0f);
    // Read with no timer tick in between: the division reaches the legend through the parameter
    // change itself, unlike the host's tempo, which waits for the tick.
    EXPECT_EQ (c.divisionLegend().valueText(), "1/16");
    expectRow (true);

    // The host starts giving a tempo: one timer tick hides the reading and re-centres.
    t.hostAt (128.0);
    EXPECT_FALSE (c.followsOwnTempo());
    EXPECT_FALSE (c.bpmLegend().isVisible());
    expectRow (false);
    // The name is asked for by a new hover after each change of tempo source, so the test covers
    // what the tag says when the pointer arrives, not a tag that is already up.
    c.tempoLegend().onHover (true);
    EXPECT_EQ (c.nameTag().text(), "HOST TEMPO");
    // It stops: the reading is back within one tick.
    t.hostAt (0.0);
    EXPECT_TRUE (c.followsOwnTempo());
    EXPECT_TRUE (c.bpmLegend().isVisible());
    expectRow (true);
    c.tempoLegend().onHover (true);
    EXPECT_EQ (c.nameTag().text(), "TAP TEMPO");
    c.tempoLegend().onHover (false);
    EXPECT_TRUE (c.nameTag().text().isEmpty());
    (void) snapshot (c, "delay-row-own-tempo");

    // A standalone program never follows a host's tempo.
    TempoRig program (juce::AudioProcessor::wrapperType_Standalone);
    // The same block and tick that hid the reading in the plug-in above.
    program.hostAt (128.0);
    EXPECT_TRUE (program.console->followsOwnTempo());
    EXPECT_TRUE (program.console->bpmLegend().isVisible());
}

TEST (ConsoleTapTempo, TapsSetTheTempoOfTheirLastFourIntervals)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TempoRig t;
    auto& c = *t.console;
    // 60000 / 597.01 ms = 100.5 BPM, a value that lies on the half and so shows which way it is
    // rounded.
    const double m = 120000.0 / 201.0; // an interval of 100.5 BPM
    // Cannot be mistaken for a result, since the tapped tempo is held between 40 and 240.
    constexpr float unchanged = -1.0f;
    struct Case
    {
        const char* name;
        std::vector<double> taps;    // ms
        std::vector<float> expected; // BPM after each tap; unchanged: the tap sets nothing
    };
    // With taps up to 3000 the intervals are 500, 500, 500, 500 and 1000; the last four have a
    // mean of 625 ms, which is 96 BPM, while all five would give 100. 200 ms would be 300 BPM and
    // is held at 240, 1600 ms would be 37.5 and is held at 40. After the 2500 ms pause the tap
    // counts as a first one, so the 1000 ms that follow stand alone and give 60.
    const Case cases[] = {
        { "500 ms apart", { 0, 500, 1000 }, { unchanged, 120, 120 } },
        { "250 ms apart", { 0, 250 }, { unchanged, 240 } },
        { "200 ms apart, held at the fastest", { 0, 200 }, { unchanged, 240 } },
        { "1600 ms apart, held at the slowest", { 0, 1600 }, { unchanged, 40 } },
        { "a fifth interval pushes out the first", { 0, 500, 1000, 1500, 2000, 3000 }, { unchanged, 120, 120, 120, 120, 96 } },
        { "100.5 rounds up", { 0, m, 2 * m }, { unchanged, 101, 101 } },
        { "62.5 rounds away from zero", { 0, 960 }, { unchanged, 63 } },
        { "a pause of 2.5 s starts over", { 0, 250, 2750, 3750 }, { unchanged, 240, unchanged, 60 } },
        { "no time between taps", { 0, 0 }, { unchanged, 240 } },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        // Closes the sequence of the previous case. The clock jumps back to 0 for the next one,
        // and without this its first tap would be measured against an old tap that lies later in
        // time.
        c.finishGesture();
        // No case expects 77, so a tap that sets a tempo can be told from one that leaves it.
        t.rig.amp.set ("delay_bpm", 77.0f);
        // Each sequence starts at 0, so that the intervals are the table's to the last bit.
        const double start = 0.0;
        for (size_t i = 0; i < k.taps.size(); ++i)
        {
            SCOPED_TRACE (i);
            // Taken before each tap and not once per case: in the case with the pause the third
            // tap must leave the 240 of the second one, not the 77 from the start.
            const float before = t.rig.amp.plain ("delay_bpm");
            t.now = start + k.taps[i];
            c.tapTempo();
            EXPECT_FLOAT_EQ (t.rig.amp.plain ("delay_bpm"), k.expected[i] == unchanged ? before : k.expected[i]);
        }
    }
    // The last case leaves its sequence open; the static checks below need no console.
    c.finishGesture();

    // The mean as a number: halves away from zero, the ends held, no division by zero.
    for (const auto& [intervals, bpm] : std::initializer_list<std::pair<std::vector<double>, float>> {
             { { 500 }, 120 },
             { { 960 }, 63 },
             { { 0 }, 240 },
             { {}, 240 },
             { { -5 }, 240 },
             { { 1e9 }, 40 },
             { { 500, 500, 500, 1000 }, 96 } })
        EXPECT_FLOAT_EQ (Console::tappedTempo (intervals), bpm) << intervals.size();
}

// Taps write the parameter again and again, yet the history must get one step for the whole
// sequence. Each round opens a sequence, checks that nothing has been recorded yet, ends it in one
// of the listed ways and looks for exactly one new step.
TEST (ConsoleTapTempo, ASequenceIsOneUndoStepEndedByTheTimerAKeyAMenuOrAClick)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TempoRig t;
    auto& c = *t.console;
    auto& workspace = t.processor().workspace();
    const auto bare = juce::Point<float> (5.0f, 5.0f);
    struct Ender
    {
        // More than a label for the trace: a name that starts with "a pause" selects the
        // expectations for the one ender that leaves a new sequence open.
        const char* name;
        std::function<void()> end;
    };
    // The timer's callback is called by hand, so no case waits for real time. The pause differs
    // from the others: its own tap first closes the old sequence and then begins the next, so one
    // step is written while a gesture is still open.
    const Ender enders[] = {
        { "the timer 2000 ms after the last tap", [&] { c.after().timerCallback(); } },
        { "a key", [&] { c.keyPressed (juce::KeyPress ('x')); } },
        { "a menu", [&] {
             MenuHook hook;
             c.menus().showTunerMenu();
         } },
        { "a press on the stage", [&] { c.mouseDown (mouseAt (c.stage(), bare, leftButton, bare)); } },
        { "a double click on the tempo reading", [&] { c.bpmLegend().onDoubleClick(); } },
        { "a pause of 2.5 s before the next tap", [&] {
             t.now += 2500.0;
             c.tapTempo();
         } },
    };
    for (const auto& e : enders)
    {
        SCOPED_TRACE (e.name);
        // Finish, set, commit, count, in this order. A sequence still open is closed first, and
        // the commit then puts the 77 into the history, so that neither can add to the steps
        // counted before the taps.
        c.finishGesture();
        t.rig.amp.set ("delay_bpm", 77.0f);
        workspace.commit();
        const size_t steps = workspace.activeSlot().history.size();
        // Four taps 250 ms apart end at 240 BPM, away from the 77, so the sequence has a change to
        // record.
        for (int i = 0; i < 4; ++i)
        {
            t.now += 250.0;
            c.tapTempo();
        }
        EXPECT_TRUE (c.gesturePending());
        // One gesture for the sequence, not one per tap.
        EXPECT_EQ (workspace.gestures(), 1);
        EXPECT_EQ (workspace.activeSlot().history.size(), steps) << "no step while the sequence is open";
        e.end();
        // Fatal, because the label below is read from the step that has to be there.
        ASSERT_EQ (workspace.activeSlot().history.size(), steps + 1);
        EXPECT_EQ (workspace.activeSlot().history.back().label, "Tap tempo");
        EXPECT_EQ (workspace.gestures(), juce::String (e.name).startsWith ("a pause") ? 1 : 0);
        EXPECT_EQ (c.gesturePending(), juce::String (e.name).startsWith ("a pause"));
        // Holds after the pause as well: the tap that began the new sequence has no interval yet.
        EXPECT_TRUE (c.tapIntervals().empty());
    }
    // The pause is the last ender and leaves its new sequence open, so it is closed here before
    // the gestures are counted.
    c.finishGesture();
    EXPECT_EQ (workspace.gestures(), 0);
    EXPECT_FALSE (c.after().isTimerRunning());

    // Undo takes the whole sequence back to the tempo before it; redo brings its last tempo.
    t.rig.amp.set ("delay_bpm", 77.0f);
    // Makes the 77 the state that one undo must return to.
    workspace.commit();
    for (int i = 0; i < 3; ++i)
    {
        t.now += 500.0;
        c.tapTempo();
    }
    // Ends the sequence as the timer would, which turns the three taps into a step before undo is
    // called.
    c.after().timerCallback();
    workspace.undo();
    // Back over both tempo changes at once; redo then gives the 120 BPM of taps 500 ms apart.
    EXPECT_FLOAT_EQ (t.rig.amp.plain ("delay_bpm"), 77.0f);
    workspace.redo();
    EXPECT_FLOAT_EQ (t.rig.amp.plain ("delay_bpm"), 120.0f);
}

TEST (ConsoleTapTempo, TapsDoNothingWhileTheHostGivesTheTempoAndFlashTheLegendOtherwise)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TempoRig t;
    auto& c = *t.console;
    auto& workspace = t.processor().workspace();
    // The legend's colour at rest. tint gives it back unchanged when no flash is running, so equal
    // means no flash and unequal a flash.
    const auto colour = c.tempoLegend().labelColour;

    t.hostAt (128.0);
    t.rig.amp.set ("delay_bpm", 77.0f);
    for (int i = 0; i < 3; ++i)
    {
        t.now += 500.0;
        c.tapTempo();
    }
    // Three taps 500 ms apart would have set 120, had they counted.
    EXPECT_FLOAT_EQ (t.rig.amp.plain ("delay_bpm"), 77.0f);
    EXPECT_FALSE (c.gesturePending());
    EXPECT_EQ (workspace.gestures(), 0);
    EXPECT_EQ (c.tempoLegend().tint (colour), colour) << "no flash for an ignored tap";

    t.hostAt (0.0);
    for (int i = 0; i < 2; ++i)
    {
        t.now += 500.0;
        c.tapTempo();
        EXPECT_NE (c.tempoLegend().tint (colour), colour) << "flashed at tap " << i;
        // The flash is read from the test's clock, so moving it 120 ms on ends the flash without a
        // wait. The taps are then 620 ms apart, still well within one sequence.
        t.now += 120.0;
        EXPECT_EQ (c.tempoLegend().tint (colour), colour) << "over after 110 ms";
    }
    // The sequence stays open after the last tap until this timer fires or something else ends it,
    // as finishGesture does here.
    EXPECT_TRUE (c.after().isTimerRunning());
    EXPECT_EQ (c.after().getTimerInterval(), 2000);
    c.finishGesture();
}

TEST (ConsoleTunerMenu, OnMuteReferenceAndDisplayStoredInTheSettings)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    const auto& product = rig.amp.processor->product();
    auto& store = mirelka::appkit::SettingsStore::storeFor (product.name);
    rig.amp.set ("tuner_on", 0.0f);
    rig.amp.set ("tuner_mute", 0.0f);
    // Reference and display live in the product's settings and not in the rig, so an earlier
    // test's values would still be there. They are set to a known start here and put back at the
    // end.
    prefs::humtune::setTunerReferenceHz (product, 440);
    prefs::humtune::setTunerDisplay (product, 0);

    // One hook stays for the whole test, so an index into menus or shown counts the openings: 0 is
    // the menu with the tuner off, 1 the one after On, and so on up to 5.
    MenuHook hook;
    console->menus().showTunerMenu();
    ASSERT_EQ (hook.shown.size(), 1u);
    {
        // The reference is kept to this block, since later menus join the same list and may move
        // its entries.
        const auto& e = hook.menus[0];
        ASSERT_EQ (e.size(), 5u);
        EXPECT_TRUE (e[0].header);
        EXPECT_EQ (e[0].text, "TUNER");
        EXPECT_EQ (e[1].text, "On");
        EXPECT_FALSE (e[1].ticked);
        EXPECT_EQ (e[2].text, "Mute the amp");
        EXPECT_FALSE (e[2].enabled) << "greyed while the tuner is off";
        EXPECT_EQ (e[3].text, "Reference  A = 440 Hz");
        EXPECT_TRUE (e[3].enabled);
        EXPECT_EQ (e[4].text, "Display  Needle");
        // Submenus are found by the full title, value included, so a wrong value in the title
        // shows up here as an empty list.
        const auto references = entriesUnder (hook.shown[0], "Reference  A = 440 Hz");
        EXPECT_EQ (textsOf (references), (std::vector<juce::String> { "432 Hz", "436 Hz", "437 Hz", "438 Hz", "439 Hz", "440 Hz",
                                                                      "441 Hz", "442 Hz", "443 Hz", "444 Hz", "445 Hz" }));
        EXPECT_EQ (tickedOf (references), (std::vector<juce::String> { "440 Hz" }));
        const auto displays = entriesUnder (hook.shown[0], "Display  Needle");
        EXPECT_EQ (textsOf (displays), (std::vector<juce::String> { "Needle", "Strobe" }));
        EXPECT_EQ (tickedOf (displays), (std::vector<juce::String> { "Needle" }));
    }

    // On turns the tuner on; the next menu offers the mute, which then toggles.
    choose (hook.shown[0], { "On" });
    EXPECT_FLOAT_EQ (rig.amp.plain ("tuner_on"), 1.0f);
    console->menus().showTunerMenu();
    EXPECT_TRUE (hook.menus[1][1].ticked);
    EXPECT_TRUE (hook.menus[1][2].enabled);
    choose (hook.shown[1], { "Mute the amp" });
    EXPECT_FLOAT_EQ (rig.amp.plain ("tuner_mute"), 1.0f);

    // 442 goes to the cell the tuner reads and to the settings file.
    choose (hook.shown[1], { "Reference  A = 440 Hz", "442 Hz" });
    EXPECT_EQ (*prefs::humtune::tunerReferenceHz (product), 442);
    // The fallback of 0 is not a pitch on offer, so a key that was never written cannot pass.
    EXPECT_EQ ((int) store.get (prefs::keys::tunerReferenceHz, 0), 442);
    console->menus().showTunerMenu();
    EXPECT_EQ (hook.menus[2][3].text, "Reference  A = 442 Hz");

    // A stored value between the pitches shows as the nearest one: 434 is 432.
    *prefs::humtune::tunerReferenceHz (product) = 434;
    // 434 lies 2 Hz from both 432 and 436, and the lower one wins. The value was written straight
    // into the cell, so the menu must read the cell each time it is built.
    console->menus().showTunerMenu();
    EXPECT_EQ (hook.menus[3][3].text, "Reference  A = 432 Hz");
    EXPECT_EQ (tickedOf (entriesUnder (hook.shown[3], "Reference  A = 432 Hz")), (std::vector<juce::String> { "432 Hz" }));

    // Poly names itself in the title only; Strobe is stored as 1.
    prefs::humtune::setTunerDisplay (product, 2);
    console->menus().showTunerMenu();
    // The title is checked first, so that the empty tick list on the next line means a submenu
    // without a tick and not a submenu that was not found. Display 2 has a name but no item, as
    // the submenu offers just 0 and 1.
    EXPECT_EQ (hook.menus[4][4].text, "Display  Poly");
    EXPECT_TRUE (tickedOf (entriesUnder (hook.shown[4], "Display  Poly")).empty());
    choose (hook.shown[4], { "Display  Poly", "Strobe" });
    EXPECT_EQ (*prefs::humtune::tunerDisplay (product), 1);
    // The fallback is -1 here, because 0 would be a real display, the needle.
    EXPECT_EQ ((int) store.get (prefs::keys::tunerDisplay, -1), 1);
    prefs::humtune::setTunerDisplay (product, 3);
    console->menus().showTunerMenu();
    EXPECT_EQ (hook.menus[5][4].text, "Display  Auto");

    prefs::humtune::setTunerReferenceHz (product, 440);
    prefs::humtune::setTunerDisplay (product, 0);
}

TEST (ConsoleGateMenu, ThresholdsClosingAndMutingGreyedWhileOffAndTheLearn)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    rig.amp.set ("gate_on", 0.0f);
    // Between two steps on purpose: the title must show the -43 itself while the submenu ticks the
    // nearest step.
    rig.amp.set ("gate_threshold", -43.0f);
    rig.amp.set ("gate_decay", 1.0f);
    rig.amp.set ("gate_pos", 0.0f);

    MenuHook hook;
    console->menus().showGateMenu();
    const auto& e = hook.menus[0];
    ASSERT_EQ (e.size(), 6u);
    EXPECT_EQ (e[0].text, "GATE");
    EXPECT_TRUE (e[0].header);
    // These are entries 1 to 5, after the header, hence the i + 1 below. Learn can be chosen with
    // the gate off, while the three submenus cannot.
    const std::pair<const char*, bool> rows[] = { { "Learn", true },
                                                  { "On", true },
                                                  { "Threshold  -43 dB", false },
                                                  { "Closes  Metal", false },
                                                  { "Mutes at  Start", false } };
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (e[i + 1].text, rows[i].first);
        EXPECT_EQ (e[i + 1].enabled, rows[i].second) << rows[i].first << ": greyed with the gate off";
    }
    const auto thresholds = entriesUnder (hook.shown[0], "Threshold  -43 dB");
    std::vector<juce::String> expected;
    // Fifteen steps from -80 to -10. The value -43 is 2 dB from -45 and 3 dB from -40, so -45 has
    // the tick.
    for (int v = -80; v <= -10; v += 5)
        expected.push_back (juce::String (v) + " dB");
    EXPECT_EQ (textsOf (thresholds), expected);
    EXPECT_EQ (tickedOf (thresholds), (std::vector<juce::String> { "-45 dB" }));
    EXPECT_EQ (textsOf (entriesUnder (hook.shown[0], "Closes  Metal")), (std::vector<juce::String> { "Normal", "Metal" }));
    EXPECT_EQ (tickedOf (entriesUnder (hook.shown[0], "Closes  Metal")), (std::vector<juce::String> { "Metal" }));
    EXPECT_EQ (tickedOf (entriesUnder (hook.shown[0], "Mutes at  Start")), (std::vector<juce::String> { "Start" }));

    // Choices set their values notifying the host, without a gesture of their own.
    auto& threshold = parameterOf (*rig.amp.processor, "gate_threshold");
    ParameterRecorder heard (threshold);
    // The menu was built with the gate off, so this item is greyed, but choose runs its action all
    // the same. The path uses the titles the menu was built with; they do not follow the values
    // set since.
    choose (hook.shown[0], { "Threshold  -43 dB", "-20 dB" });
    EXPECT_FLOAT_EQ (rig.amp.plain ("gate_threshold"), -20.0f);
    EXPECT_EQ (heard.values.size(), 1u);
    // Unlike a choice in the reverb or delay menu, which begins and ends a gesture.
    EXPECT_EQ (heard.begins, 0);
    choose (hook.shown[0], { "Closes  Metal", "Normal" });
    EXPECT_FLOAT_EQ (rig.amp.plain ("gate_decay"), 0.0f);
    choose (hook.shown[0], { "Mutes at  Start", "End" });
    EXPECT_FLOAT_EQ (rig.amp.plain ("gate_pos"), 1.0f);
    choose (hook.shown[0], { "On" });
    EXPECT_FLOAT_EQ (rig.amp.plain ("gate_on"), 1.0f);
    console->menus().showGateMenu();
    for (size_t i = 3; i < 6; ++i)
        EXPECT_TRUE (hook.menus[1][i].enabled) << "the gate's submenus with the gate on";

    // Learn ends a hum learn and starts the gate's, which the glass shows.
    console->humLearner().start();
    ASSERT_TRUE (console->humLearner().active());
    choose (hook.shown[1], { "Learn" });
    EXPECT_FALSE (console->humLearner().active());
    EXPECT_TRUE (console->gateLearner().active());
    EXPECT_TRUE (console->learnGlass().isShown());
    EXPECT_FALSE (console->learnGlass().inHumMode());
    console->menus().showGateMenu();
    EXPECT_TRUE (hook.menus[2][1].ticked) << "Learn is ticked while it listens";
    // Ends the listening before the console is torn down.
    console->gateLearner().cancel();
}

TEST (ConsoleGateMenu, ThresholdTitleAndTicksForValuesBetweenTheSteps)
{
    struct Case
    {
        float threshold;
        int title;
        // A list, so that no tick and two ticks are told apart from the single right one.
        std::vector<float> ticked;
    };
    // In each row a step is ticked when it lies within 2 dB of the whole number in the title.
    // -42.5 is 2.5 dB from both -40 and -45, but its title is -42, so -40 alone is ticked. -7 and
    // -83 are 3 dB from the nearest step and tick nothing. Steps 5 dB apart can never both be that
    // near. The titles of -41.5 and -42.5 are both -42: halves go to the even number.
    const Case cases[] = {
        { -41.5f, -42, { -40.0f } },
        { -42.5f, -42, { -40.0f } },
        { -43.0f, -43, { -45.0f } },
        { -40.0f, -40, { -40.0f } },
        { -82.0f, -82, { -80.0f } },
        { -8.0f, -8, { -10.0f } },
        { -7.4f, -7, {} },
        { -83.0f, -83, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.threshold);
        EXPECT_EQ (Console::wholeDecibels (c.threshold), c.title);
        std::vector<float> ticked;
        for (int v = -80; v <= -10; v += 5)
            if (Console::thresholdTicked ((float) v, c.threshold))
                ticked.push_back ((float) v);
        EXPECT_EQ (ticked, c.ticked);
    }
}

TEST (ConsoleOutputMenu, LimiterCeilingsAndBoostLevels)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    rig.amp.set ("limiter_on", 0.0f);
    rig.amp.set ("limiter_ceiling", -0.3f);

    MenuHook hook;
    console->menus().showOutputMenu();
    {
        const auto& e = hook.menus[0];
        // Two headers, the switch and six ceilings; the ceilings are entries 3 to 8.
        ASSERT_EQ (e.size(), 9u);
        EXPECT_TRUE (e[0].header);
        EXPECT_EQ (e[0].text, "LIMITER");
        EXPECT_EQ (e[1].text, "On");
        EXPECT_TRUE (e[1].enabled);
        EXPECT_TRUE (e[2].header);
        EXPECT_EQ (e[2].text, "CEILING");
        const char* texts[] = { "-0.1 dB", "-0.3 dB", "-0.5 dB", "-1.0 dB", "-2.0 dB", "-3.0 dB" };
        for (size_t i = 0; i < 6; ++i)
        {
            EXPECT_EQ (e[i + 3].text, texts[i]);
            EXPECT_FALSE (e[i + 3].enabled) << "greyed with the limiter off";
            EXPECT_EQ (e[i + 3].ticked, i == 1);
        }
    }
    choose (hook.shown[0], { "On" });
    EXPECT_FLOAT_EQ (rig.amp.plain ("limiter_on"), 1.0f);
    // Chosen from the first menu, where the ceilings were greyed. The menu opened next shows the
    // result at entry 7, the fifth ceiling.
    choose (hook.shown[0], { "-2.0 dB" });
    EXPECT_FLOAT_EQ (rig.amp.plain ("limiter_ceiling"), -2.0f);
    console->menus().showOutputMenu();
    EXPECT_TRUE (hook.menus[1][1].ticked);
    EXPECT_TRUE (hook.menus[1][7].enabled);
    EXPECT_TRUE (hook.menus[1][7].ticked);

    // Ceilings between the items: within 0.05 dB ticks.
    for (const auto& [ceiling, ticked] : { std::pair { -0.96f, 3 }, { -0.9f, -1 }, { -1.04f, 3 }, { -0.1f, 0 }, { -3.0f, 5 } })
    {
        // -0.96 and -1.04 are 0.04 dB from the -1.0 at index 3 and tick it. -0.9 is 0.1 dB away
        // and ticks nothing, for which -1 stands, an index no item has.
        SCOPED_TRACE (ceiling);
        const float items[] = { -0.1f, -0.3f, -0.5f, -1.0f, -2.0f, -3.0f };
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (Console::ceilingTicked (items[i], ceiling), i == ticked) << items[i];
    }

    // The boost levels, alone in the boost menu: 2.6 dB is the +3 of the menu's rounding.
    auto& boost = parameterOf (*rig.amp.processor, "out_boost");
    // setValueNotifyingHost takes a value from 0 to 1, so the decibels go through the parameter's
    // own range first.
    boost.setValueNotifyingHost (boost.getNormalisableRange().convertTo0to1 (2.6f));
    console->menus().showBoostMenu();
    {
        const auto& e = hook.menus[2];
        ASSERT_EQ (e.size(), 6u);
        EXPECT_TRUE (e[0].header);
        EXPECT_EQ (e[0].text, "TURBO OUTPUT");
        EXPECT_EQ (textsOf (e), (std::vector<juce::String> { "-3 dB", "0 dB", "+3 dB", "+6 dB", "+9 dB" }));
        EXPECT_EQ (tickedOf (e), (std::vector<juce::String> { "+3 dB" }));
    }
    choose (hook.shown[2], { "-3 dB" });
    EXPECT_FLOAT_EQ (rig.amp.plain ("out_boost"), -3.0f);
}

TEST (ConsoleMenuPresses, PartsOpenTheirMenusAndTheTunerFaceFollowsItsSwitches)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    auto& c = *console;
    const auto centreOf = [] (const juce::Component& part) { return part.getBounds().toFloat().getCentre(); };
    // Sent to the console with a point on the stage, not to the part, so the console has to work
    // out for itself which part lies under the press.
    const auto rightPress = [&] (juce::Point<float> at) { c.mouseDown (mouseAt (c.stage(), at, rightButton, at)); };

    struct Press
    {
        const char* name;
        std::function<void()> press;
        // The text of the menu's first entry. The reverb and delay menus have no header, so for
        // them it is the first choice. Each row gives one, and the loop reads it without asking.
        std::optional<juce::String> header;
    };
    const Press presses[] = {
        { "right press on the tuner face", [&] { rightPress (centreOf (c.tunerFace())); }, juce::String ("TUNER") },
        { "right press on the output meter", [&] { rightPress (centreOf (c.outMeter())); }, juce::String ("LIMITER") },
        { "right press on the output fader", [&] { c.outFader().onRightClick(); }, juce::String ("LIMITER") },
        { "click on the gate door", [&] { c.gateLegend().onClick(); }, juce::String ("GATE") },
        { "click on the limiter door", [&] { c.limiterLegend().onClick(); }, juce::String ("LIMITER") },
        { "click on the reverb legend", [&] { c.reverbLegend().onClick(); }, choices::reverbType[0] },
        { "click on the division legend", [&] { c.divisionLegend().onClick(); }, choices::delayDivisions[0] },
    };
    for (const auto& p : presses)
    {
        SCOPED_TRACE (p.name);
        // A new hook for each press, so that a size of 1 means this press opened exactly one menu.
        MenuHook hook;
        p.press();
        ASSERT_EQ (hook.menus.size(), 1u);
        EXPECT_EQ (hook.menus[0][0].text, *p.header);
    }

    // A left press on the tuner face switches the tuner, or opens its menu where the face asks.
    {
        // In place although no menu is expected: it would catch one opened by mistake.
        MenuHook hook;
        rig.amp.set ("tuner_on", 1.0f);
        c.mouseDown (mouseAt (c.stage(), centreOf (c.tunerFace()), leftButton, centreOf (c.tunerFace())));
        EXPECT_FLOAT_EQ (rig.amp.plain ("tuner_on"), 0.0f);
        EXPECT_TRUE (hook.menus.empty());
    }
    // Host changes reach the face's two flags; muted only while lit.
    struct Flags
    {
        float on, mute;
        bool lit, muted;
    };
    // The third row turns the tuner off with the mute still on, and muted must go out. The fourth
    // turns the tuner on again with the mute unchanged, and muted must come back, so the face has
    // to work out both flags when either parameter changes.
    for (const auto& f : { Flags { 1, 0, true, false }, Flags { 1, 1, true, true }, Flags { 0, 1, false, false },
                           Flags { 1, 1, true, true }, Flags { 0, 0, false, false } })
    {
        rig.amp.set ("tuner_on", f.on);
        rig.amp.set ("tuner_mute", f.mute);
        EXPECT_EQ (c.tunerFace().isOn(), f.lit) << f.on << f.mute;
        EXPECT_EQ (c.tunerFace().isMuted(), f.muted) << f.on << f.mute;
    }

    // The first console is closed before a second one is opened on the same processor.
    console.reset();
    auto places = factoryart::samplePlaces();
    places.tunerClickMenu = true;
    auto asking = rig.open (places);
    MenuHook hook;
    const auto tuner = centreOf (asking->tunerFace());
    asking->mouseDown (mouseAt (asking->stage(), tuner, leftButton, tuner));
    ASSERT_EQ (hook.menus.size(), 1u);
    EXPECT_EQ (hook.menus[0][0].text, "TUNER");
    // The last row of flags left the tuner off, so a press that also switched it would show as 1
    // here.
    EXPECT_FLOAT_EQ (rig.amp.plain ("tuner_on"), 0.0f) << "the menu opens instead of the switch";
}

TEST (ConsoleMenuPresses, TheHumLearnEndsAGateLearnFirst)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    auto& gate = console->gateLearner();
    auto& hum = console->humLearner();

    struct Heard
    {
        int kind;
        float threshold;
        bool humRunning;
    };
    std::vector<Heard> heard;
    // onDone holds a single handler, so replacing it would cut off the one already there. It is
    // copied first and called from the new one, which keeps the console working as usual.
    auto glassHears = gate.onDone;
    gate.onDone = [&, glassHears] (GateLearner::Take take) {
        // Whether the hum learn runs is noted at the moment the gate reports its end. Asked after
        // startHumLearn it would be true in either order and prove nothing.
        heard.push_back ({ take.kind, take.threshold, hum.active() });
        if (glassHears)
            glassHears (take);
    };

    // Idle gate: only the hum learn starts.
    console->startHumLearn();
    EXPECT_TRUE (heard.empty());
    EXPECT_TRUE (hum.active());
    hum.cancel();

    gate.start();
    ASSERT_TRUE (gate.active());
    console->startHumLearn();
    ASSERT_EQ (heard.size(), 1u);
    // A gate learn that is cut short still reports, with kind 2 and a threshold of -999.
    EXPECT_EQ (heard[0].kind, 2);
    EXPECT_FLOAT_EQ (heard[0].threshold, -999.0f);
    EXPECT_FALSE (heard[0].humRunning) << "the gate's end comes before the hum learn starts";
    EXPECT_FALSE (gate.active());
    EXPECT_TRUE (hum.active());
    EXPECT_TRUE (console->learnGlass().isShown());
    EXPECT_TRUE (console->learnGlass().inHumMode());
    hum.cancel();
}

TEST (ConsoleTempoConcurrency, TheHostTempoIsReadWhileTheAudioThreadPlays)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // As in TempoRig, the wrapper comes before the rig, because a standalone program would never
    // follow the host and sawHost would stay false.
    AsWrapper plugIn (juce::AudioProcessor::wrapperType_VST3);
    SampleRig rig (products::tamsel());
    TempoHead head;
    rig.amp.processor->setPlayHead (&head);
    auto console = rig.open();

    // The audio thread plays while the tempo comes and goes; the console reads it on its
    // ticks until it has seen both, however slowly the build plays.
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (1, rig.amp.blockSize);
        juce::MidiBuffer midi;
        // The flag is looked at between blocks, so a block that has begun is played to its end.
        for (int block = 0; ! stop.load(); ++block)
        {
            // Eight blocks with 128 BPM, then eight without a tempo, in turn. While this thread
            // runs, the head is written here alone, on the thread that plays the blocks; the test
            // writes it again after the join.
            head.bpm = (block / 8) % 2 == 0 ? 128.0 : 0.0;
            buffer.clear();
            rig.amp.processor->processBlock (buffer, midi);
        }
    });
    bool sawHost = false, sawOwn = false;
    // A limit for the case that one of the two states never shows: the loop then ends and the
    // expectation below fails, where the test would otherwise hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    while (! (sawHost && sawOwn) && std::chrono::steady_clock::now() < deadline)
    {
        console->timerCallback();
        juce::PopupMenu menu;
        // Built for the sake of what it reads while the audio thread plays; the menu is neither
        // shown nor checked.
        console->menus().addDelayDivisions (menu);
        if (console->followsOwnTempo())
            sawOwn = true;
        else
            sawHost = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    // Nothing that could leave the test early may stand between the start of the thread and this
    // join, since destroying a thread that is still joinable ends the whole program.
    stop = true;
    audio.join();
    EXPECT_TRUE (sawHost && sawOwn);

    // Played to a standstill without a tempo, the reading is back after one tick.
    head.bpm = 0.0;
    // The audio thread has been joined, so this thread may now play a block itself.
    rig.amp.play (1, [] (int) { return 0.0f; });
    console->timerCallback();
    EXPECT_TRUE (console->followsOwnTempo());
    EXPECT_TRUE (console->bpmLegend().isVisible());
    // The same order as in TempoRig's destructor: head was declared after rig and is destroyed
    // before it, so the processor must let go of it here.
    console.reset();
    rig.amp.processor->setPlayHead (nullptr);
}
} // namespace
