// The hum learner: its listening time against Python's arithmetic, the request protocol over
// an exchange the test answers, the verdict lines and the hum menu; then the whole road on a
// real VarnelAmp that a test thread plays, and the exchange under a publishing, preparing
// thread while the learner ticks.

#include "face/sources/HumLearner.h"

#include "support/PlayingAmp.h"
#include "processor/ProductPrefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace
{
using namespace prefs::humtune;

// The listening time as Python computes it from the rule.
double pythonListenMs (double widthHz, double extraMs)
{
    // The width and the extra travel as text with nine decimals. At 1 Hz and no extra, 7 / pi
    // gives 2228.2 ms, 250 makes 2478.2 and 500 makes 2978.2. At 3 Hz the quotient is 743 ms, so
    // the 750 floor, then the 1000 floor, and at last the 2500 floor decide.
    juce::ChildProcess python;
    const juce::StringArray args { "python3", "-c",
                                   "import math, sys\n"
                                   "w, e = float(sys.argv[1]), float(sys.argv[2])\n"
                                   "t = max(0.75, 7 / (math.pi * w)) * 1000 + e\n"
                                   "t = max(t, 1000) + 250\n"
                                   "print(repr(max(t + 500, 2500)))\n",
                                   juce::String (widthHz, 9), juce::String (extraMs, 9) };
    // No listening time is below 2500, so -1 can't come near one: a machine without python3 fails
    // the comparison instead of passing it.
    if (! python.start (args))
        return -1.0;
    return python.readAllProcessOutput().trim().getDoubleValue();
}

// A learner over an exchange, level and quiet width the test holds.
struct Bench
{
    // Members are built in the order they are declared, so the exchange, level and width must stay
    // above the learner that is built on them; they also outlive it when the bench is destroyed.
    Bench() : learner (products::varnel(), exchange, level, quietWidth) {}

    qmtest::ScopedHome home;
    HumLearnExchange exchange;
    std::atomic<float> level { -70.0f };
    std::atomic<float> quietWidth { 3.0f };
    HumLearner learner;
};

TEST (HumLearner, ListeningTimeAndFramesFollowTheWidthAndTheProcessorsExtra)
{
    Bench b;
    b.learner.start();
    // The same 3 Hz gives 2500 once an extra of 0 is stored, so the 500 more here comes from the
    // extra being unknown.
    EXPECT_FLOAT_EQ (b.learner.listenMs(), 3000.0f) << "no extra known yet";
    b.learner.cancel();

    struct Case
    {
        float widthHz;
        float extraMs;
    };
    // The cases fall on both sides of the floors: 3 Hz and 6 Hz end at 2500, while 1 Hz with 400
    // extra gives 3378.2 and 0.5 Hz with 12.5 gives 5218.8.
    const Case cases[] { { 3.0f, 5.333f }, { 1.0f, 0.0f }, { 1.0f, 5.333f }, { 6.0f, 0.0f }, { 1.0f, 400.0f }, { 0.5f, 12.5f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.widthHz) + " Hz, extra " + juce::String (c.extraMs));
        b.quietWidth.store (c.widthHz);
        b.exchange.extraMs.store (c.extraMs);
        b.learner.start();
        // The learner answers in float, whose neighbours lie about 0.0005 apart near 5000, so a
        // tolerance of 0.001 ms leaves room for little more than that rounding.
        EXPECT_NEAR (b.learner.listenMs(), pythonListenMs (c.widthHz, c.extraMs), 1.0e-3);
        b.learner.cancel();
    }
    // A width that is not positive counts as 3 Hz.
    b.quietWidth.store (0.0f);
    b.exchange.extraMs.store (0.0f);
    b.learner.start();
    EXPECT_FLOAT_EQ (b.learner.listenMs(), 2500.0f);
    // 2500 ms at 33 ms a tick is 75.8, so 76 whole frames are needed.
    EXPECT_EQ (b.learner.framesNeeded(), 76);
    b.learner.cancel();
}

TEST (HumLearner, RequestsListenThenAskForTheVerdictAndReportIt)
{
    Bench b;
    const auto& product = products::varnel();
    // Setting 60 Hz before switching off leaves 60 as the remembered mode. start() brings it back,
    // and the take further down carries it as mainsHz.
    setHumMode (product, hum60Hz);
    setHumMode (product, humOff);
    std::vector<HumLearner::Take> takes;
    int starts = 0;
    b.learner.onStarted = [&] { ++starts; };
    b.learner.onDone = [&] (HumLearner::Take t) { takes.push_back (t); };

    b.learner.start();
    EXPECT_EQ (*humMains (product), hum60Hz) << "switched on to the last mode used";
    EXPECT_EQ (b.exchange.request.load(), (int) HumLearnExchange::listen);
    EXPECT_EQ (starts, 1);

    // The processor begins: elapsed counts up; at the listening time the verdict is asked for.
    b.exchange.extraMs.store (0.0f);
    int ticks = 0;
    // Elapsed runs from 0 to 2475 in steps of 33, which makes 76 ticks, all of them short of the
    // 2500 limit, so the request has to stay at listen throughout.
    for (float elapsed = 0.0f; elapsed < 2500.0f; elapsed += 33.0f, ++ticks)
    {
        b.exchange.elapsedMs.store (elapsed);
        // Each tick gets its own level, so history()[3] being -73 shows one entry per tick, kept
        // in order from the first.
        b.level.store (-70.0f - (float) ticks);
        b.learner.timerCallback();
        EXPECT_EQ (b.exchange.request.load(), (int) HumLearnExchange::listen);
    }
    // Exactly 2500 is enough, so the limit is inclusive. The tick that asks for the verdict still
    // records its level, which is why the history holds ticks + 1 entries.
    b.exchange.elapsedMs.store (2500.0f);
    b.learner.timerCallback();
    EXPECT_EQ (b.exchange.request.load(), (int) HumLearnExchange::giveVerdict);
    EXPECT_EQ ((int) b.learner.history().size(), ticks + 1);
    EXPECT_FLOAT_EQ (b.learner.history()[3], -73.0f);
    // With the verdict asked for but not yet published, a tick only waits and reports nothing.
    b.learner.timerCallback();
    EXPECT_TRUE (takes.empty());

    // The fields are outcome, found, heard mains, level, measured frequency and quietest level.
    // Each has a value of its own, so a swapped pair would show in the checks below.
    b.exchange.publish ({ HumLearnExchange::heard, false, 50, -48.4f, 50.02f, -61.0f });
    b.learner.timerCallback();
    ASSERT_EQ (takes.size(), 1u);
    const auto& t = takes[0];
    // Kind 0 means a verdict arrived and kind 1 that the run ended without one; the outcome is
    // only worth reading for kind 0.
    EXPECT_EQ (t.kind, 0);
    EXPECT_EQ (t.outcome, 0);
    EXPECT_FALSE (t.found);
    EXPECT_EQ (t.heardHz, 50);
    EXPECT_FLOAT_EQ (t.levelDb, -48.4f);
    EXPECT_FLOAT_EQ (t.measuredHz, 50.02f);
    EXPECT_FLOAT_EQ (t.quietestDb, -61.0f);
    EXPECT_EQ (t.mainsHz, 60);
    EXPECT_EQ (HumLearner::resultText (t), "HUM 50 Hz heard, set to 60 Hz");
    EXPECT_FALSE (b.learner.active());
    // The run is over, so a late tick must not report the same verdict a second time, although it
    // still lies in the exchange.
    b.learner.timerCallback();
    EXPECT_EQ (takes.size(), 1u);
    EXPECT_EQ (b.exchange.request.load(), (int) HumLearnExchange::giveVerdict) << "left in place after the verdict";
}

TEST (HumLearner, NoListeningOrNoVerdictEndsWithoutOne)
{
    Bench b;
    std::vector<HumLearner::Take> takes;
    b.learner.onDone = [&] (HumLearner::Take t) { takes.push_back (t); };

    // The processor never begins listening: after 30 ticks the learner cancels.
    b.learner.start();
    // Counting from 1 makes startTicks - 1 calls, which must stay silent; the single call after
    // the loop is the one that gives up.
    for (int tick = 1; tick < HumLearner::startTicks; ++tick)
        b.learner.timerCallback();
    EXPECT_TRUE (takes.empty());
    b.learner.timerCallback();
    ASSERT_EQ (takes.size(), 1u);
    EXPECT_EQ (takes[0].kind, 1);
    EXPECT_EQ (b.exchange.request.load(), (int) HumLearnExchange::stopListening);
    EXPECT_EQ (HumLearner::resultText (takes[0]), "CANCELLED");

    // The verdict never comes: 15 ticks of waiting, then kind 1 with the request left at 2.
    takes.clear();
    b.exchange.extraMs.store (0.0f);
    // 5000 is already past the 2500 limit, so the very first tick asks for the verdict and the
    // waiting count starts there.
    b.exchange.elapsedMs.store (5000.0f);
    b.learner.start();
    b.learner.timerCallback();
    ASSERT_EQ (b.exchange.request.load(), (int) HumLearnExchange::giveVerdict);
    for (int tick = 1; tick < HumLearner::verdictTicks; ++tick)
        b.learner.timerCallback();
    EXPECT_TRUE (takes.empty());
    b.learner.timerCallback();
    ASSERT_EQ (takes.size(), 1u);
    EXPECT_EQ (takes[0].kind, 1);
    EXPECT_EQ (b.exchange.request.load(), (int) HumLearnExchange::giveVerdict);

    // A restart drops the run without a report; cancel reports kind 1 once.
    takes.clear();
    // 10 ms is far below the limit, so the tick between the two starts leaves the run listening
    // and the second start() really interrupts one.
    b.exchange.elapsedMs.store (10.0f);
    b.learner.start();
    b.learner.timerCallback();
    b.learner.start();
    EXPECT_EQ (b.exchange.request.load(), (int) HumLearnExchange::listen);
    b.learner.cancel();
    // The second cancel finds no run. One take in all shows that neither it nor the restart
    // reported anything.
    b.learner.cancel();
    ASSERT_EQ (takes.size(), 1u);
    EXPECT_EQ (takes[0].kind, 1);
    EXPECT_EQ (b.exchange.request.load(), (int) HumLearnExchange::stopListening);
}

TEST (HumLearner, VerdictLines)
{
    struct Case
    {
        HumLearner::Take take;
        const char* text;
    };
    // The values are kind, outcome, found, heardHz, levelDb, measuredHz, quietestDb and mainsHz.
    // Kind 1 wins over a heard outcome, and an outcome outside 0 to 3 reads as cancelled. -52.5
    // and -51.5 both print -52 because halves round to the even number. "set to" needs a mainsHz
    // that is neither 0 nor the heard one.
    const Case cases[] {
        { { 1, 0, true, 50, -40.0f }, "CANCELLED" },
        { { 0, 1, false, 0 }, "DISTURBED" },
        { { 0, 2, false, 0 }, "no hum" },
        { { 0, 3, false, 0 }, "TOO SHORT" },
        { { 0, 4, true, 50 }, "CANCELLED" },
        { { 0, -2, true, 50 }, "CANCELLED" },
        { { 0, 0, true, 60, -52.5f }, "HUM 60 Hz -52 dB" },
        { { 0, 0, true, 50, -51.5f }, "HUM 50 Hz -52 dB" },
        { { 0, 0, false, 60, -52.0f, -1.0f, -200.0f, 50 }, "HUM 60 Hz heard, set to 50 Hz" },
        { { 0, 0, false, 60, -52.0f, -1.0f, -200.0f, 0 }, "no hum" },
        { { 0, 0, false, 60, -52.0f, -1.0f, -200.0f, 60 }, "no hum" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (HumLearner::resultText (c.take), c.text) << c.text;
}

TEST (HumLearner, MenuTicksTheLastModeWhileOffAndAppliesEntries)
{
    qmtest::ScopedHome home;
    const auto& product = products::varnel();
    const juce::String dash (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
    setHumMode (product, hum50Hz);
    setHumMode (product, humOff);

    auto items = menuItems (product, 0, true);
    const char* labels[] { "Learn", "On", "50 Hz", "60 Hz" };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (items[i].label, labels[i]);
    EXPECT_EQ (items[4].label, "Auto " + dash + " listening");
    // With the hum mode off, "On" has no tick but "50 Hz" keeps its own, since it marks the mode
    // that switching on would bring back.
    const bool ticks[] { true, false, true, false, false };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (items[i].ticked, ticks[i]) << items[i].label;
    EXPECT_TRUE (items[0].learn);
    EXPECT_TRUE (items[1].toggle);
    EXPECT_EQ (menuItems (product, 60, false)[4].label, "Auto " + dash + " 60 Hz");

    // A learn entry passes through without touching the mode, so whoever shows the menu has to
    // look at the learn flag and start the learner itself.
    applyMenuChoice (product, items[0]);
    EXPECT_EQ (*humMains (product), humOff) << "learn is the owner's";
    applyMenuChoice (product, items[1]);
    EXPECT_EQ (*humMains (product), hum50Hz) << "on again at the last mode";
    applyMenuChoice (product, items[1]);
    EXPECT_EQ (*humMains (product), humOff);
    applyMenuChoice (product, items[4]);
    EXPECT_EQ (*humMains (product), humAuto);
    items = menuItems (product, 50, false);
    EXPECT_TRUE (items[1].ticked);
    EXPECT_TRUE (items[4].ticked);
    EXPECT_FALSE (items[0].ticked);
}

// Hum at 50 Hz with harmonics 2 and 3, amplitudes a1, a2, a3.
constexpr float a1 = 0.004f, a2 = 0.002f, a3 = 0.001f;
float hum (int i)
{
    // i is the amp's running sample count, so the phase carries on across blocks and across runs
    // without a jump that could count as a disturbance.
    const double t = i / 48000.0, w = 2.0 * std::numbers::pi * 50.0 * t;
    return (float) (a1 * std::sin (w) + a2 * std::sin (2.0 * w + 0.3) + a3 * std::sin (3.0 * w + 1.1));
}

// Runs one learning run on the amp while a thread plays it in real time; the timers of the
// processor and the learner are stepped every 33 ms.
std::optional<HumLearner::Take> learnWhilePlaying (qmtest::PlayingAmp& amp, HumLearner& learner, const std::function<float (int)>& signal)
{
    std::optional<HumLearner::Take> take;
    learner.onDone = [&] (HumLearner::Take t) { take = t; };
    std::atomic<bool> stop { false };
    std::thread player ([&] {
        const auto start = std::chrono::steady_clock::now();
        const int first = amp.played;
        while (! stop.load())
        {
            amp.play (1, signal);
            // The wake-up time is worked out from the start and the samples played so far, so
            // sleep errors don't add up: 48000 samples are due after 1000000 microseconds. The
            // product needs long long, because an int would overflow after 2147 samples.
            std::this_thread::sleep_until (start + std::chrono::microseconds ((long long) (amp.played - first) * 1000000 / 48000));
        }
    });
    // The hum was there before the player asked: a second of it first.
    std::this_thread::sleep_for (std::chrono::seconds (1));
    learner.start();
    // 300 ticks of 33 ms end the wait after about ten seconds, so a learner that never reports
    // gives an empty optional instead of a hang.
    for (int tick = 0; tick < 300 && ! take.has_value(); ++tick)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (33));
        amp.processor->timerCallback();
        learner.timerCallback();
    }
    stop.store (true);
    // The thread uses amp, signal and stop by reference, so it must have ended before this
    // function returns.
    player.join();
    return take;
}

TEST (HumLearner, LearnsTheHumThatAPlayingAmpHears)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::PlayingAmp amp;
    auto& processor = *amp.processor;
    const auto& product = processor.product();
    setHumMode (product, humAuto);
    amp.set ("in_trim", 0.0f);
    HumLearner learner (product, processor.humLearnExchange(), processor.chain().meters().inputLevelDb,
                        processor.humQuietWidthHz());

    const auto take = learnWhilePlaying (amp, learner, hum);
    ASSERT_TRUE (take.has_value());
    EXPECT_EQ (take->kind, 0);
    EXPECT_EQ (take->outcome, 0);
    EXPECT_TRUE (take->found);
    EXPECT_EQ (take->heardHz, 50);
    EXPECT_NEAR (take->measuredHz, 50.0f, 0.05f);
    // The squares add up to 2.1e-5, which is -46.8 dB. This is the plain sum of squared
    // amplitudes, without the half that a mean square would bring.
    const double expectedDb = 10.0 * std::log10 (a1 * a1 + a2 * a2 + a3 * a3);
    EXPECT_NEAR (take->levelDb, expectedDb, 1.5);
    EXPECT_EQ (HumLearner::resultText (*take), "HUM 50 Hz " + juce::String ((int) std::nearbyint (take->levelDb)) + " dB");
    // 2500 ms would give about 76 entries at exact steps; real sleeps run longer than 33 ms, so
    // the bound is lower.
    EXPECT_GT (learner.history().size(), 60u);

    // At 60 Hz mode the same hum is heard but not where the remover is set.
    setHumMode (product, hum60Hz);
    const auto other = learnWhilePlaying (amp, learner, hum);
    ASSERT_TRUE (other.has_value());
    EXPECT_EQ (HumLearner::resultText (*other), "HUM 50 Hz heard, set to 60 Hz");

    // Silence holds no hum; a pluck during the listening disturbs it.
    setHumMode (product, humAuto);
    const auto none = learnWhilePlaying (amp, learner, [] (int) { return 0.0f; });
    ASSERT_TRUE (none.has_value());
    EXPECT_EQ (HumLearner::resultText (*none), "no hum");
    // The helper plays one second before it calls start(), so two seconds from now falls inside
    // the listening. No player thread runs between the calls, so played can be read here.
    const int pluckAt = amp.played + 2 * 48000; // a second into the listening
    const auto plucked = learnWhilePlaying (amp, learner, [pluckAt] (int i) {
        const double t = (i - pluckAt) / 48000.0;
        return hum (i) + (i >= pluckAt ? (float) (0.5 * std::exp (-3.0 * t) * std::sin (2.0 * std::numbers::pi * 196.0 * t)) : 0.0f);
    });
    ASSERT_TRUE (plucked.has_value());
    EXPECT_EQ (HumLearner::resultText (*plucked), "DISTURBED");
}

TEST (HumExchangeConcurrency, VerdictsPublishedWhileTheProcessorPreparesAreNeverReadTorn)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::PlayingAmp amp;
    auto& processor = *amp.processor;
    auto& exchange = processor.humLearnExchange();
    HumLearner learner (processor.product(), exchange, processor.chain().meters().inputLevelDb, processor.humQuietWidthHz());
    std::vector<HumLearner::Take> takes;
    learner.onDone = [&] (HumLearner::Take t) { takes.push_back (t); };

    std::atomic<bool> stop { false };
    std::thread host ([&] {
        for (int k = 1; ! stop.load(); ++k)
        {
            // Preparing alternates the rate: k = 50 gives 48000 and k = 100 gives 44100, so each
            // call changes it while the learner is ticking.
            if (k % 50 == 0)
                processor.prepareToPlay (k % 100 == 0 ? 44100.0 : 48000.0, 256);
            exchange.extraMs.store (0.0f);
            // A million milliseconds is past any listening time used here, so a learner tick that
            // sees it goes straight to asking for the verdict.
            exchange.elapsedMs.store (1.0e6f);
            // Every field is derived from k, so a mix of two verdicts contradicts itself. k = 2345
            // gives found, 345 Hz, -345 dB, 2345 measured and -2345 quietest.
            exchange.publish ({ HumLearnExchange::heard, (k & 1) != 0, k % 1000, (float) -(k % 1000),
                                (float) k, (float) -k });
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
    });
    // Runs go on until a hundred and one verdicts were taken, however slowly the machine (or a
    // sanitizer) lets the host thread publish; the count is what the checks below need.
    const auto whole = [&] {
        return std::count_if (takes.begin(), takes.end(), [] (const HumLearner::Take& t) { return t.kind == 0; });
    };
    for (int run = 0; run < 20000 && (run < 200 || whole() <= 100); ++run)
    {
        learner.start();
        for (int tick = 0; tick < 40 && learner.active(); ++tick)
        {
            std::this_thread::sleep_for (std::chrono::microseconds (200));
            learner.timerCallback();
        }
        // This ends a run that used up its 40 ticks and does nothing to one that has finished. The
        // kind 1 takes it leaves are skipped in the checks.
        learner.cancel();
    }
    stop.store (true);
    host.join();

    int verdicts = 0;
    for (const auto& t : takes)
    {
        if (t.kind != 0)
            continue;
        ++verdicts;
        // measuredHz carries k whole, as a float holds integers exactly up to 16777216, so the
        // other fields can be worked out again from it.
        const int k = (int) t.measuredHz;
        EXPECT_EQ (t.heardHz, k % 1000);
        EXPECT_FLOAT_EQ (t.levelDb, (float) -(k % 1000));
        EXPECT_FLOAT_EQ (t.quietestDb, (float) -k);
        EXPECT_EQ (t.found, (k & 1) != 0);
    }
    EXPECT_GT (verdicts, 100);
}
} // namespace
