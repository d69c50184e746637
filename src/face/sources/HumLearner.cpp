/*
 * Runs a hum measurement as a timer-driven exchange with the processor: start() requests
 * listening, timerCallback() collects levels until listenMs() has passed, then requests a verdict
 * and polls for it, and finish() reports. waitingTicks splits the run in two: zero while
 * listening, above zero while the verdict is awaited. finish() and cancel() clear running and stop
 * the timer before calling onDone, so that callback finds the learner idle. The menu functions at
 * the end show the stored hum mode as entries and apply a chosen one.
 */
#include "face/sources/HumLearner.h"

#include "processor/ProductPrefs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

HumLearner::HumLearner (const Product& p, HumLearnExchange& x, const std::atomic<float>& levelDb,
                        const std::atomic<float>& quietWidthHz)
    : product (p), exchange (x), level (levelDb), quietWidth (quietWidthHz)
{
}

HumLearner::~HumLearner()
{
    stopTimer();
}

// A narrower quiet width needs longer: with extraMs at 0, 1 Hz gives 2228 + 250 + 500, about 2978
// ms, while 3 Hz gives 1750 and is raised to the 2500 floor.
float HumLearner::listenMs() const noexcept
{
    const float extra = exchange.extraMs.load();
    if (extra < 0.0f)
        return 3000.0f;
    double t = std::max (0.75, 7.0 / (std::numbers::pi * widthHz)) * 1000.0 + extra;
    t = std::max (t, 1000.0) + 250.0;
    return std::max ((float) t + 500.0f, 2500.0f);
}

int HumLearner::framesNeeded() const noexcept
{
    // 2500 ms gives 76 frames; a run that outlasts this grows with its levels, so the history
    // never exceeds the length.
    return std::max ((int) levels.size(), 1 + (int) std::floor (listenMs() * 30.0f / 1000.0f));
}

void HumLearner::start()
{
    using namespace prefs::humtune;
    if (running)
    {
        if (waitingTicks == 0)
            exchange.request.store (HumLearnExchange::stopListening);
        running = false;
    }
    if (*humMains (product) == humOff)
        setHumMode (product, *humLastOn (product));
    const float width = quietWidth.load();
    // Fixed for the run, so a width changed meanwhile doesn't move the listening time; the
    // fallback also keeps zero out of the division in listenMs().
    widthHz = width > 0.0f ? width : 3.0f;

    running = true;
    listeningTicks = waitingTicks = startWaitTicks = 0;
    verdict = {};
    levels.clear();
    levels.reserve (180);
    exchange.request.store (HumLearnExchange::listen);
    startTimer (33);
    if (onStarted)
        onStarted();
}

void HumLearner::follow (std::function<void()> started, std::function<void (const Ending&)> ended)
{
    onStarted = std::move (started);
    onDone = nullptr;
    if (ended)
        onDone = [ended = std::move (ended)] (Take take) {
            Ending e;
            e.kind = take.kind;
            e.success = take.kind == 0 && take.found;
            e.text = resultText (take);
            ended (e);
        };
}

void HumLearner::cancel()
{
    if (! running)
        return;
    if (waitingTicks == 0)
        exchange.request.store (HumLearnExchange::stopListening);
    running = false;
    stopTimer();
    if (onDone)
        onDone ({});
}

void HumLearner::timerCallback()
{
    if (! running)
        return;
    if (waitingTicks == 0)
    {
        ++listeningTicks;
        levels.push_back (level.load());
        const float elapsed = exchange.elapsedMs.load();
        if (elapsed < 0.0f)
        {
            // At 33 ms a tick, 30 ticks without a listening time end the run after about a second.
            if (++startWaitTicks >= startTicks)
            {
                exchange.request.store (HumLearnExchange::stopListening);
                finish();
            }
        }
        else if (elapsed >= listenMs())
        {
            // Noted before the request goes out, so a verdict already published isn't taken for
            // the answer.
            seenCount = exchange.verdictCount.load();
            exchange.request.store (HumLearnExchange::giveVerdict);
            waitingTicks = 1;
        }
        return;
    }

    const int count = exchange.completedCount();
    HumLearnExchange::Verdict v;
    // Read into a local, so a failed read leaves the member as start() cleared it and polling goes
    // on until the tick limit.
    if (count >= 0 && count != seenCount && exchange.read (count, v))
    {
        verdict = v;
        finish();
    }
    else if (++waitingTicks > verdictTicks)
        finish();
}

void HumLearner::finish()
{
    using namespace prefs::humtune;
    running = false;
    stopTimer();
    const int mode = *humMains (product);
    Take take;
    take.kind = verdict.outcome == HumLearnExchange::noOutcome ? 1 : 0;
    take.outcome = verdict.outcome;
    take.found = verdict.found;
    take.heardHz = verdict.heardHz;
    take.levelDb = verdict.levelDb;
    take.measuredHz = verdict.measuredHz;
    take.quietestDb = verdict.quietestDb;
    take.mainsHz = mode == hum50Hz ? 50 : mode == hum60Hz ? 60
                                                          : 0;
    if (onDone)
        onDone (take);
}

juce::String HumLearner::resultText (const Take& t)
{
    const auto hz = [] (int f) { return juce::String (f) + " Hz"; };
    if (t.kind == 1)
        return "CANCELLED";
    switch (t.outcome)
    {
        case HumLearnExchange::disturbed: return "DISTURBED";
        case HumLearnExchange::noHum: return "no hum";
        case HumLearnExchange::tooShort: return "TOO SHORT";
        case HumLearnExchange::heard: break;
        default: return "CANCELLED";
    }
    if (t.found)
        return "HUM " + hz (t.heardHz) + " " + juce::String ((int) std::nearbyint (t.levelDb)) + " dB";
    // With 50 Hz heard and the mode fixed at 60, neither test holds and the text names both; an
    // automatic mode has mainsHz 0 and ends here.
    if (t.mainsHz == 0 || t.mainsHz == t.heardHz)
        return "no hum";
    return "HUM " + hz (t.heardHz) + " heard, set to " + hz (t.mainsHz);
}

namespace prefs::humtune
{
std::array<MenuItem, 5> menuItems (const Product& product, int heardHz, bool learning)
{
    const int mode = *humMains (product);
    // While removal is off, the last mode keeps its tick, showing what On will restore.
    const int effective = mode != humOff ? mode : *humLastOn (product);
    return { {
        { "Learn", learning, false, humOff, true },
        { "On", mode != humOff, true, humOff, false },
        { "50 Hz", effective == hum50Hz, false, hum50Hz, false },
        { "60 Hz", effective == hum60Hz, false, hum60Hz, false },
        { humLabel (humAuto, heardHz), effective == humAuto, false, humAuto, false },
    } };
}

void applyMenuChoice (const Product& product, const MenuItem& item)
{
    if (item.learn)
        return;
    if (item.toggle)
        setHumMode (product, *humMains (product) != humOff ? (int) humOff : *humLastOn (product));
    else
        setHumMode (product, item.mode);
}
} // namespace prefs::humtune
