#pragma once

#include "appkit/SharedTimer.h"
#include "face/LearnGlass.h"
#include "processor/HumLearnExchange.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

struct Product;

/** Finds out which mains hum the instrument picks up: switches the hum remover on when it is
    off, asks the processor to listen while the player keeps still, waits long enough for its
    analysis to settle, asks for the verdict and reports it. It measures nothing itself; the
    processor listens and answers through its exchange record. Message thread. */
class HumLearner : public face::LearnSource, private mirelka::appkit::SharedTimer
{
public:
    /** How a run ended. */
    struct Take
    {
        int kind = 1;               ///< 0 a verdict came, 1 none (cancelled, timed out)
        int outcome = -1;           ///< a HumLearnExchange::Outcome
        bool found = false;         ///< the hum heard is where the remover is set
        int heardHz = 0;            ///< mains fundamental heard
        float levelDb = -200.0f;    ///< its level
        float measuredHz = -1.0f;   ///< passed through from the verdict
        float quietestDb = -200.0f; ///< passed through from the verdict
        int mainsHz = 0;            ///< 50 or 60 for a fixed hum mode when the run ended, else 0
    };

    /** A learner for the product's hum settings over the processor's exchange, its input
        meter in dB and its hum remover's quiet width in Hz. */
    HumLearner (const Product& product, HumLearnExchange& exchange, const std::atomic<float>& levelDb,
                const std::atomic<float>& quietWidthHz);
    ~HumLearner() override;

    /** Begins a run; a run under way is dropped without a report. */
    void start();
    /** Ends a run under way with a report of kind 1; nothing when idle. */
    void cancel();
    /** How long to listen, in ms. */
    float listenMs() const noexcept;
    /** The 30-per-second frames a run's progress spans. */
    int framesNeeded() const noexcept;
    /** Whether a run is under way. */
    bool active() const noexcept { return running; }
    /** The input level at every listening tick. */
    const std::vector<float>& history() const noexcept { return levels; }

    /** The one-line verdict of a run ("HUM 50 Hz -52 dB", "TOO SHORT", "CANCELLED" …). */
    static juce::String resultText (const Take& take);

    /** Called when a run starts. */
    std::function<void()> onStarted;
    /** Called once when a run ends. */
    std::function<void (Take)> onDone;

    /** The 33 ms tick; tests call it by hand. */
    void timerCallback() override;

    // What the learn glass reads: these, and the start and end it takes over.
    bool learning() const override { return running; }
    void cancelLearning() override { cancel(); }
    const std::vector<float>& heardLevels() const override { return levels; }
    int runLength() const override { return framesNeeded(); }
    void follow (std::function<void()> started, std::function<void (const Ending&)> ended) override;

    /** Ticks the processor may take to begin listening, and to publish a verdict. */
    static constexpr int startTicks = 30, verdictTicks = 15;

private:
    void finish();

    const Product& product;
    HumLearnExchange& exchange;
    const std::atomic<float>& level;
    const std::atomic<float>& quietWidth;
    bool running = false;
    int listeningTicks = 0, waitingTicks = 0, startWaitTicks = 0;
    float widthHz = 3.0f;
    int seenCount = 0;
    HumLearnExchange::Verdict verdict;
    std::vector<float> levels;
};

namespace prefs::humtune
{
/** One entry of the hum menu. */
struct MenuItem
{
    juce::String label;
    bool ticked = false;
    bool toggle = false; ///< switches hum removal off, or on to the last mode
    int mode = 0;        ///< the mode it chooses (a HumMode)
    bool learn = false;  ///< starts or cancels the learner (its owner's part)
};

/** "Learn", "On", "50 Hz", "60 Hz" and the automatic mode's label for the mains heard. */
std::array<MenuItem, 5> menuItems (const Product& product, int heardHz, bool learning);
/** Applies an entry: the toggle or its mode; a learn entry does nothing here. */
void applyMenuChoice (const Product& product, const MenuItem& item);
} // namespace prefs::humtune
