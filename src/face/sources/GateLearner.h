#pragma once

#include "appkit/SharedTimer.h"
#include "face/LearnGlass.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

/** Sets the noise gate's threshold from what it hears: for about three seconds it watches the
    input meter while the player keeps still, then places the threshold 6 dB above the loudest
    level of the middle two seconds (clamped to -80 .. -10 dB) and switches the gate on.
    Moving gate_on or gate_threshold meanwhile cancels the run. Message thread. */
class GateLearner : public face::LearnSource, private mirelka::appkit::SharedTimer
{
public:
    /** How a run ended. */
    struct Take
    {
        int kind = 1;              ///< 0 a threshold was set, 1 nothing heard, 2 cancelled
        float threshold = -999.0f; ///< the threshold set in dB (kind 0), else -999
    };

    /** A learner over the tree's gate_on and gate_threshold and the input meter in dB. */
    GateLearner (juce::AudioProcessorValueTreeState& parameters, const std::atomic<float>& levelDb);
    ~GateLearner() override;

    /** Begins a run; a run under way is replaced without a report. */
    void start();
    /** Ends a run under way with a cancelled report; nothing when idle. */
    void cancel();
    /** The threshold the run would set now, or -999 when idle or nothing was taken yet. */
    float suggestedThreshold() const noexcept;
    /** Whether a run is under way. */
    bool active() const noexcept { return running; }
    /** Every level read during the run, one per tick. */
    const std::vector<float>& history() const noexcept { return levels; }

    /** Called when a run starts. */
    std::function<void()> onStarted;
    /** Called once when a run ends by itself or is cancelled. */
    std::function<void (Take)> onDone;

    /** The measuring tick (33 ms); tests call it by hand. */
    void timerCallback() override;

    // What the learn glass reads: these, and the start and end it takes over.
    bool learning() const override { return running; }
    void cancelLearning() override { cancel(); }
    const std::vector<float>& heardLevels() const override { return levels; }
    float suggestion() const override { return suggestedThreshold(); }
    int runLength() const override { return runTicks; }
    void follow (std::function<void()> started, std::function<void (const Ending&)> ended) override;

    static constexpr float marginDb = 6.0f;
    static constexpr float floorDb = -80.0f;
    static constexpr float ceilingDb = -10.0f;
    /** Ticks of a whole run; the loudest level counts over ticks 16 to 75. */
    static constexpr int runTicks = 90;

private:
    void finish (Take take);

    const std::atomic<float>& level;
    juce::RangedAudioParameter* onParameter;
    juce::RangedAudioParameter* thresholdParameter;
    juce::ParameterAttachment onAttachment;
    juce::ParameterAttachment thresholdAttachment;
    bool running = false;
    int ticks = 0;
    float loudest = -120.0f;
    std::vector<float> levels;
    float onAtStart = 0.0f, thresholdAtStart = 0.0f;
};

/** The gate's four parameters with one learner and the gate menu: on and off, LEARN, three
    presets, the decay and position submenus and, where offered, a reset. Message thread. */
class GateConsole
{
public:
    /** A console over the tree's gate parameters and the input meter in dB. */
    GateConsole (juce::AudioProcessorValueTreeState& parameters, const std::atomic<float>& levelDb);
    ~GateConsole();

    /** Called when a learning run starts. */
    std::function<void()> onStarted;
    /** Gets the result line of a learning run ("SET -64 DB", "CANCELLED", "NOTHING HEARD"). */
    std::function<void (const juce::String&)> onMessage;
    /** Offers RESET (the bass amp's menu). */
    bool offerReset = false;

    /** The learner. */
    GateLearner& learner() noexcept { return gateLearner; }

    /** Shows the gate menu at a screen point; a threshold offered adds the ON item. */
    void showMenu (juce::Point<int> screenPoint, std::optional<float> offeredDb);
    /** The menu showMenu shows. */
    juce::PopupMenu buildMenu (std::optional<float> offeredDb) const;
    /** Carries out a chosen item (0: dismissed). */
    void apply (int itemId, std::optional<float> offeredDb);

    /** The menu's item ids. */
    enum Item : int
    {
        off = 1,
        soft = 2,
        medium = 3,
        hard = 4,
        learn = 5,
        decayNormal = 10,
        decayMetal = 11,
        mutesAtStart = 12,
        mutesAtEnd = 13,
        on = 20,
        reset = 30
    };

private:
    juce::RangedAudioParameter& parameter (const char* id);

    GateLearner gateLearner;
    juce::RangedAudioParameter& onParameter;
    juce::RangedAudioParameter& thresholdParameter;
    juce::RangedAudioParameter& decayParameter;
    juce::RangedAudioParameter& positionParameter;
    juce::ParameterAttachment onAttachment;
    juce::ParameterAttachment thresholdAttachment;
    juce::ParameterAttachment decayAttachment;
    juce::ParameterAttachment positionAttachment;

    juce::WeakReference<GateConsole>::Master masterReference;
    friend class juce::WeakReference<GateConsole>;
};
