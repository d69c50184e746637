// The gate learner and the gate console on a real VarnelAmp's (and the test bass amp's)
// parameter tree: learnt thresholds from scripted levels, cancelling, the menu through the
// test hook, its items applied, and the whole road from noise through processBlock.

#include "face/sources/GateLearner.h"

#include "support/Gestures.h"
#include "support/PlayingAmp.h"
#include "face/Menus.h"
#include "processor/BassProduct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <random>

namespace
{
using qmtest::Gestures;

// Runs a learning run over one level per tick (ticks 1 .. 90) and returns its report.
std::optional<GateLearner::Take> learn (GateLearner& learner, std::atomic<float>& level, const std::function<float (int)>& levelAt)
{
    std::optional<GateLearner::Take> take;
    int reports = 0;
    // The report is stored and counted rather than checked here, so a run that reports nothing
    // comes back as an empty optional and the caller can tell it from a report of kind 1.
    learner.onDone = [&] (GateLearner::Take t) { take = t; ++reports; };
    learner.start();
    // The ticks are made by hand, so the result doesn't depend on real time. The bound keeps a
    // learner that fails to finish from looping forever.
    for (int tick = 1; tick <= GateLearner::runTicks && learner.active(); ++tick)
    {
        // The level goes in before the tick because the tick is what reads it.
        level.store (levelAt (tick));
        learner.timerCallback();
    }
    EXPECT_LE (reports, 1);
    return take;
}

// Each case scripts 90 levels, and the learner listens to ticks 16 to 75. The threshold is the
// loudest of those levels plus 6 dB, capped at -10. Kind 0 means a threshold was set. Kind 1 means
// nothing loud enough was heard, and it comes with -999.
TEST (GateLearner, LearntThresholdsFromTheLoudestLevelOfTheMiddleTwoSeconds)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::PlayingAmp amp;
    auto& processor = *amp.processor;
    // Declared ahead of every learner, which keeps reading it by reference, so it must outlive
    // them.
    std::atomic<float> level { -90.0f };

    struct Case
    {
        const char* what;
        std::function<float (int)> levelAt;
        int kind;
        float threshold;
    };
    // Both values are captured by copy, since the returned function is used long after loudAt has
    // returned.
    const auto loudAt = [] (int at, float db) { return [at, db] (int tick) { return tick == at ? db : -90.0f; }; };
    // The edges are tested from both sides: ticks 16 and 75 count, 15 and 76 don't. At the low end
    // -75 still gives -69 while -75.1 counts as nothing. At the top -2 + 6 would be 4, which is
    // held to -10.
    const Case cases[] {
        { "-75 at the window's start", loudAt (16, -75.0f), 0, -69.0f },
        { "-75.1 is nothing", loudAt (40, -75.1f), 1, -999.0f },
        { "-2 meets the ceiling", loudAt (75, -2.0f), 0, -10.0f },
        { "-70", loudAt (50, -70.0f), 0, -64.0f },
        { "loud before and after the window", [] (int t) { return t <= 15 || t >= 76 ? -1.0f : -90.0f; }, 1, -999.0f },
        { "silence", [] (int) { return -90.0f; }, 1, -999.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        amp.set ("gate_on", 0.0f);
        amp.set ("gate_threshold", -50.0f);
        GateLearner learner (processor.parameters(), level);
        // Created after the starting values are set, so only the learner's own changes are
        // counted.
        Gestures gestures (processor);
        const auto take = learn (learner, level, c.levelAt);
        ASSERT_TRUE (take.has_value());
        EXPECT_EQ (take->kind, c.kind);
        EXPECT_FLOAT_EQ (take->threshold, c.threshold);
        // The history takes in every tick of the run, including those outside the listening
        // window.
        EXPECT_EQ ((int) learner.history().size(), GateLearner::runTicks);
        if (c.kind == 0)
        {
            EXPECT_FLOAT_EQ (amp.plain ("gate_threshold"), c.threshold);
            EXPECT_GT (amp.plain ("gate_on"), 0.5f);
            // One complete gesture per parameter: a host sees one edit of the threshold and one of
            // the switch, and nothing else.
            EXPECT_EQ (gestures.whole["gate_threshold"], 1);
            EXPECT_EQ (gestures.whole["gate_on"], 1);
            EXPECT_EQ (gestures.total(), 2);
        }
        else
        {
            // Without a usable level the run must leave the user's settings alone, down to not
            // opening a gesture.
            EXPECT_EQ (gestures.total(), 0);
            EXPECT_FLOAT_EQ (amp.plain ("gate_threshold"), -50.0f);
            EXPECT_LT (amp.plain ("gate_on"), 0.5f);
        }
    }
}

// The suggestion is readable while a run is still going. -999 stands for none: before the window
// opens, and again once the run is over.
TEST (GateLearner, TheRunningSuggestionReachesTheFloorAndIsNoneWhenIdle)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::PlayingAmp amp;
    std::atomic<float> level { -87.0f };
    GateLearner learner (amp.processor->parameters(), level);
    EXPECT_FLOAT_EQ (learner.suggestedThreshold(), -999.0f);
    learner.start();
    for (int tick = 1; tick <= 15; ++tick)
        learner.timerCallback();
    EXPECT_FLOAT_EQ (learner.suggestedThreshold(), -999.0f) << "nothing taken in the first half second";
    learner.timerCallback();
    // Tick 16 is the first one taken: -87 + 6 is -81, which the floor raises to -80. The -75 limit
    // that decides the final report doesn't apply to this running value.
    EXPECT_FLOAT_EQ (learner.suggestedThreshold(), -80.0f);
    level.store (-60.0f);
    learner.timerCallback();
    // A louder level moves the suggestion at once: -60 + 6 is -54.
    EXPECT_FLOAT_EQ (learner.suggestedThreshold(), -54.0f);
    learner.cancel();
    EXPECT_FLOAT_EQ (learner.suggestedThreshold(), -999.0f);
}

// A change to the switch or the threshold during a run ends it with kind 2, because the run would
// otherwise overwrite what the user just chose. Decay and position aren't written by the learner,
// so moving them lets it go on.
TEST (GateLearner, OneReportPerRunAndTheUsersMovesCancelIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::PlayingAmp amp;
    std::atomic<float> level { -60.0f };

    struct Case
    {
        const char* id;
        float value;
        bool cancels;
    };
    // Each value differs from the start set in the loop below, so every move is a real change of
    // the parameter.
    const Case moves[] { { "gate_on", 1.0f, true }, { "gate_threshold", -30.0f, true }, { "gate_decay", 1.0f, false }, { "gate_pos", 0.0f, false } };
    for (const auto& m : moves)
    {
        SCOPED_TRACE (m.id);
        amp.set ("gate_on", 0.0f);
        amp.set ("gate_threshold", -50.0f);
        amp.set ("gate_decay", 0.0f);
        amp.set ("gate_pos", 1.0f);
        GateLearner learner (amp.processor->parameters(), level);
        std::vector<GateLearner::Take> takes;
        learner.onDone = [&] (GateLearner::Take t) { takes.push_back (t); };
        learner.start();
        // Tick 40 is well inside the window, so -60 has already been taken and a threshold is
        // there to be applied if the cancel doesn't work.
        for (int tick = 1; tick <= 40; ++tick)
            learner.timerCallback();
        amp.set (m.id, m.value);
        // Ticking on to 200, far past the end at 90, would bring out a second report or a late
        // write.
        for (int tick = 41; tick <= 200; ++tick)
            learner.timerCallback();
        ASSERT_EQ (takes.size(), 1u);
        EXPECT_EQ (takes[0].kind, m.cancels ? 2 : 0);
        EXPECT_FLOAT_EQ (amp.plain (m.id), m.value) << "the user's value stands";
        if (! m.cancels)
        {
            EXPECT_FLOAT_EQ (amp.plain ("gate_threshold"), -54.0f);
        }
    }

    // A restart drops the run under way without a report; cancel reports once, then idles.
    GateLearner learner (amp.processor->parameters(), level);
    // The starts are counted apart from the reports, as a restart adds a start but no report.
    int starts = 0;
    std::vector<int> kinds;
    learner.onStarted = [&] { ++starts; };
    learner.onDone = [&] (GateLearner::Take t) { kinds.push_back (t.kind); };
    learner.start();
    for (int tick = 1; tick <= 50; ++tick)
        learner.timerCallback();
    learner.start();
    // Thirty ticks leave the second run unfinished, so the one report expected can come only from
    // cancel.
    for (int tick = 1; tick <= 30; ++tick)
        learner.timerCallback();
    learner.cancel();
    // The second cancel and the tick after it meet an idle learner and must add no report.
    learner.cancel();
    learner.timerCallback();
    EXPECT_EQ (starts, 2);
    // The braces make a list with the single element 2, not two zeros.
    EXPECT_EQ (kinds, std::vector<int> { 2 });
}

TEST (GateLearnerLifetime, ALearnerOrConsoleDestroyedMidRunCallsNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::PlayingAmp amp;
    std::atomic<float> level { -60.0f };
    // Counts calls from both owners below. It is declared outside their scopes so that a late
    // callback would still have a valid counter to raise.
    int calls = 0;
    {
        auto learner = std::make_unique<GateLearner> (amp.processor->parameters(), level);
        learner->onDone = [&] (GateLearner::Take) { ++calls; };
        learner->start();
        learner->timerCallback();
    }
    {
        auto console = std::make_unique<GateConsole> (amp.processor->parameters(), level);
        console->onMessage = [&] (const juce::String&) { ++calls; };
        // The learner is started through the console here, so destroying the console must also
        // stop the learner it owns.
        console->apply (GateConsole::learn, std::nullopt);
        console->learner().timerCallback();
    }
    // The timers would have fired in this time had they outlived their owners.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (calls, 0);

    // A menu answer that arrives after its console is gone is dropped.
    amp.set ("gate_on", 0.0f);
    int asked = 0;
    // SOFT is the answer because it would switch the gate on, which makes an answer that still got
    // through visible in gate_on.
    ui::setListAnswerForTests ([&] (const juce::PopupMenu&, const juce::PopupMenu::Options&) { ++asked; return (int) GateConsole::soft; });
    {
        GateConsole console (amp.processor->parameters(), level);
        console.showMenu ({ 10, 10 }, std::nullopt);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // The hook outlives the test unless it is cleared, and it refers to the local counter.
    ui::setListAnswerForTests ({});
    EXPECT_EQ (asked, 1);
    EXPECT_LT (amp.plain ("gate_on"), 0.5f);
}

// The menu as lines: "id text" with "*" when ticked, "# header", "---", "> submenu" and its
// items indented.
juce::StringArray linesOf (const juce::PopupMenu& menu, const juce::String& indent = {})
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Separators and headers are sorted out first, since they aren't choices and their ids
        // mean nothing here.
        if (item.isSeparator)
            lines.add (indent + "---");
        else if (item.isSectionHeader)
            lines.add (indent + "# " + item.text);
        else if (item.subMenu != nullptr)
        {
            lines.add (indent + "> " + item.text);
            // The iterator doesn't enter submenus by itself, so the function calls itself with two
            // more spaces of indent. That is how End becomes "  13 End *".
            lines.addArray (linesOf (*item.subMenu, indent + "  "));
        }
        else
            lines.add (indent + juce::String (item.itemID) + " " + item.text + (item.isTicked ? " *" : "")
                       + (item.isEnabled ? "" : " (off)"));
    }
    return lines;
}

// An offered threshold puts item 20 at the top in place of the plain OFF item, ticked while the
// gate is on. The header goes on showing the current threshold, -55, not the offered -48.
TEST (GateConsole, TheMenuByGateStateOfferAndProduct)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // This part is the same in every case, because each one starts with decay 0 (NORMAL) and
    // position 1 (End).
    const juce::StringArray tail { "5 LEARN", "> DECAY", "  10 NORMAL *", "  11 METAL", "> MUTES AT", "  12 Start", "  13 End *" };
    struct Case
    {
        const char* what;
        bool bassAmp, gateOn;
        std::optional<float> offered;
        juce::StringArray head;
    };
    const Case cases[] {
        { "off, none", false, false, std::nullopt, { "# GATE  OFF" } },
        { "on, none", false, true, std::nullopt, { "# GATE  -55 DB", "1 OFF", "---" } },
        { "off, offered", false, false, -48.0f, { "20 ON", "---", "# GATE  OFF" } },
        { "on, offered", false, true, -48.0f, { "20 ON *", "---", "# GATE  -55 DB" } },
        { "bass off, none", true, false, std::nullopt, { "# GATE  OFF" } },
        { "bass on, offered", true, true, -48.0f, { "20 ON *", "---", "# GATE  -55 DB" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        qmtest::PlayingAmp amp (c.bassAmp ? qmtest::bassProduct() : products::varnel());
        std::atomic<float> level { -90.0f };
        amp.set ("gate_on", c.gateOn ? 1.0f : 0.0f);
        amp.set ("gate_threshold", -55.0f);
        amp.set ("gate_decay", 0.0f);
        amp.set ("gate_pos", 1.0f);
        GateConsole console (amp.processor->parameters(), level);
        console.offerReset = c.bassAmp;

        // An optional keeps a hook that wasn't called apart from a menu with no lines.
        std::optional<juce::StringArray> shown;
        // Answering 0 dismisses the menu, so looking at it changes no parameter.
        ui::setListAnswerForTests ([&] (const juce::PopupMenu& m, const juce::PopupMenu::Options&) { shown = linesOf (m); return 0; });
        console.showMenu ({ 40, 50 }, c.offered);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        ui::setListAnswerForTests ({});

        auto expected = c.head;
        expected.addArray (tail);
        // The presets are inserted after LEARN, so its index stays put and the offsets 1, 2 and 3
        // keep their order. None is ticked, as -55 is 5 dB from both SOFT and MEDIUM.
        expected.insert (expected.indexOf ("5 LEARN") + 1, "2 SOFT   -60");
        expected.insert (expected.indexOf ("5 LEARN") + 2, "3 MEDIUM -50");
        expected.insert (expected.indexOf ("5 LEARN") + 3, "4 HARD   -40");
        if (c.bassAmp)
            expected.addArray ({ "---", "30 RESET" });
        ASSERT_TRUE (shown.has_value());
        EXPECT_EQ (shown->joinIntoString ("\n"), expected.joinIntoString ("\n"));
    }
}

// A preset shows a tick only while the gate is on and both its threshold and its decay match: SOFT
// is -60 NORMAL, MEDIUM -50 NORMAL and HARD -40 METAL. The cases break one condition at a time,
// and a threshold 1 dB off is already too far.
TEST (GateConsole, PresetTicksNeedTheirThresholdWithinHalfADecibelAndTheirDecay)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::PlayingAmp amp;
    std::atomic<float> level { -90.0f };
    GateConsole console (amp.processor->parameters(), level);
    const auto ticked = [&] (int id) {
        for (juce::PopupMenu::MenuItemIterator it (console.buildMenu (std::nullopt)); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem().isTicked;
        return false;
    };
    struct Case
    {
        bool on;
        float db;
        float decay;
        bool soft, medium, hard;
    };
    const Case cases[] {
        { true, -60, 0, true, false, false },
        { true, -59, 0, false, false, false },
        { true, -61, 0, false, false, false },
        { true, -60, 1, false, false, false },
        { false, -60, 0, false, false, false },
        { true, -50, 0, false, true, false },
        { true, -40, 1, false, false, true },
        { true, -40, 0, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.db) + (c.decay > 0.5f ? " METAL" : " NORMAL") + (c.on ? " on" : " off"));
        amp.set ("gate_on", c.on ? 1.0f : 0.0f);
        amp.set ("gate_threshold", c.db);
        amp.set ("gate_decay", c.decay);
        EXPECT_EQ (ticked (GateConsole::soft), c.soft);
        EXPECT_EQ (ticked (GateConsole::medium), c.medium);
        EXPECT_EQ (ticked (GateConsole::hard), c.hard);
    }
}

TEST (GateConsole, EveryItemSetsItsParametersAsWholeGestures)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        int id;
        bool startOn;
        std::optional<float> offered;
        std::map<juce::String, float> expected; // plain values afterwards
        // The total over all parameters, so it also catches a change the map doesn't list. SOFT
        // from off at -55 METAL changes three values. HARD changes two, as METAL is already set.
        int gestures;
    };
    // Start: off or on at -55, METAL, End. A value the item leaves as it was makes no gesture.
    const Case cases[] {
        { 0, true, std::nullopt, { { "gate_on", 1 }, { "gate_threshold", -55 }, { "gate_decay", 1 }, { "gate_pos", 1 } }, 0 },
        { 1, true, std::nullopt, { { "gate_on", 0 }, { "gate_threshold", -55 } }, 1 },
        { 2, false, std::nullopt, { { "gate_on", 1 }, { "gate_threshold", -60 }, { "gate_decay", 0 } }, 3 },
        { 3, false, std::nullopt, { { "gate_on", 1 }, { "gate_threshold", -50 }, { "gate_decay", 0 } }, 3 },
        { 4, false, std::nullopt, { { "gate_on", 1 }, { "gate_threshold", -40 }, { "gate_decay", 1 } }, 2 },
        { 10, true, std::nullopt, { { "gate_decay", 0 } }, 1 },
        { 11, true, std::nullopt, { { "gate_decay", 1 } }, 0 },
        { 12, true, std::nullopt, { { "gate_pos", 0 } }, 1 },
        { 13, true, std::nullopt, { { "gate_pos", 1 } }, 0 },
        { 20, false, -48.0f, { { "gate_on", 1 }, { "gate_threshold", -48 } }, 2 },
        { 20, true, -48.0f, { { "gate_on", 0 }, { "gate_threshold", -55 } }, 1 },
        { 20, false, std::nullopt, { { "gate_on", 1 }, { "gate_threshold", -55 } }, 1 },
    };
    // One amp and console serve all cases, which works because the loop writes all four gate
    // parameters before each item.
    qmtest::PlayingAmp amp;
    std::atomic<float> level { -90.0f };
    GateConsole console (amp.processor->parameters(), level);
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("item " + juce::String (c.id) + (c.startOn ? " on" : " off"));
        amp.set ("gate_on", c.startOn ? 1.0f : 0.0f);
        amp.set ("gate_threshold", -55.0f);
        amp.set ("gate_decay", 1.0f);
        amp.set ("gate_pos", 1.0f);
        Gestures gestures (*amp.processor);
        // Item 20 is a toggle. From off it takes the offered threshold, if there is one, and
        // switches on. From on it only switches off, so -55 stays although -48 was offered.
        console.apply (c.id, c.offered);
        for (const auto& [id, value] : c.expected)
            EXPECT_FLOAT_EQ (amp.plain (id.toRawUTF8()), value) << id;
        EXPECT_EQ (gestures.total(), c.gestures);
    }

    // LEARN starts the learner; RESET brings threshold, decay and position to their defaults
    // and leaves the switch.
    console.apply (GateConsole::learn, std::nullopt);
    EXPECT_TRUE (console.learner().active());
    // The run is ended before the parameters are set up, so no learner is active while the reset's
    // gestures are counted.
    console.learner().cancel();
    amp.set ("gate_on", 1.0f);
    amp.set ("gate_threshold", -20.0f);
    // Decay is still at METAL from the last case, so all three values are away from their defaults
    // and the reset must make three gestures.
    amp.set ("gate_pos", 0.0f);
    Gestures gestures (*amp.processor);
    console.apply (GateConsole::reset, std::nullopt);
    auto& tree = amp.processor->parameters();
    for (const char* id : { "gate_threshold", "gate_decay", "gate_pos" })
        EXPECT_FLOAT_EQ (tree.getParameter (id)->getValue(), tree.getParameter (id)->getDefaultValue()) << id;
    EXPECT_GT (amp.plain ("gate_on"), 0.5f);
    EXPECT_EQ (gestures.total(), 3);
}

// Here the level comes from the processor's own input meter instead of a script. A peak of 0.01 is
// -40 dB, so the learnt threshold must be -34.
TEST (GateConsole, LearnFromTheMenuSetsTheThresholdSixAboveTheNoiseThroughTheProcessor)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::PlayingAmp amp;
    auto& processor = *amp.processor;
    amp.set ("gate_on", 0.0f);
    amp.set ("in_trim", 0.0f);
    const float peak = 0.01f; // -40 dBFS
    // A fixed seed makes the noise the same on every run. At half the peak it stays near -46 dB or
    // below, so the peak alone decides the level.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.5f * peak, 0.5f * peak);
    // The meter holds the latest block's peak: the peak sits in the second block of each pair.
    const auto noiseWithPeak = [&] (int i) { return i % 512 == 300 ? peak : noise (random); };

    GateConsole console (processor.parameters(), processor.chain().meters().inputLevelDb);
    juce::StringArray messages;
    console.onMessage = [&] (const juce::String& m) { messages.add (m); };
    ui::setListAnswerForTests ([] (const juce::PopupMenu&, const juce::PopupMenu::Options&) { return (int) GateConsole::learn; });
    console.showMenu ({ 100, 100 }, std::nullopt);
    // The menu's answer arrives through the message loop, so the learner isn't expected to be
    // active until this has run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    ui::setListAnswerForTests ({});
    ASSERT_TRUE (console.learner().active());

    for (int tick = 0; tick < GateLearner::runTicks && console.learner().active(); ++tick)
    {
        // Audio comes before the tick so that the tick reads a fresh meter value. With the peak in
        // the first block instead, the quieter second block would replace it and the result would
        // be about 6 dB too low.
        amp.play (2, noiseWithPeak); // 512 samples: one block holds the peak
        console.learner().timerCallback();
    }
    // Rounding to whole decibels also removes the small error from 0.01 not being exact as a
    // float.
    const float expected = std::round (20.0f * std::log10 (peak) + 6.0f);
    EXPECT_FLOAT_EQ (amp.plain ("gate_threshold"), expected);
    EXPECT_GT (amp.plain ("gate_on"), 0.5f);
    // Comparing the whole list shows that the run sent this one message and no other.
    EXPECT_EQ (messages, juce::StringArray { "SET -34 DB" });
}
} // namespace
