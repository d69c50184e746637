/*
 * Measures how loud the input is while the player keeps still and turns that into a noise gate
 * threshold, then offers the result and the other gate settings through a popup menu. A run starts
 * in start(), takes one meter reading per timer tick, and ends through finish(), which makes the
 * report. GateConsole owns one learner and turns its reports into short text lines. The menu is
 * rebuilt from the live parameters each time, and apply() acts on the id the player picked.
 */
#include "face/sources/GateLearner.h"

#include "face/Menus.h"
#include "dsp/core/DspMath.h"
#include "processor/ConstantTables.h"

#include <cmath>

namespace
{
using dsp::sameValue;

// Adds the margin before clamping: a loudest level of -58 dB gives -52, while -5 gives +1 and is
// held at -10.
float learntThreshold (float loudestDb) noexcept
{
    return juce::jlimit (GateLearner::floorDb, GateLearner::ceilingDb, loudestDb + GateLearner::marginDb);
}

// The parameter's value in its own units, unsnapped.
float unitsOf (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p.getValue()));
}

// Whole numbers as the shell shows them: halves to even.
int whole (float x)
{
    return (int) std::nearbyint (x);
}
} // namespace

// Both parameter ids must exist in the tree, since the pointers are dereferenced here. The
// attachments have empty callbacks because they serve only to write values. The meter is kept by
// reference and must outlive the learner.
GateLearner::GateLearner (juce::AudioProcessorValueTreeState& parameters, const std::atomic<float>& levelDb)
    : level (levelDb),
      onParameter (parameters.getParameter ("gate_on")),
      thresholdParameter (parameters.getParameter ("gate_threshold")),
      onAttachment (*onParameter, [] (float) {}),
      thresholdAttachment (*thresholdParameter, [] (float) {})
{
}

GateLearner::~GateLearner()
{
    stopTimer();
}

// Every field is reset and the parameters' normalised values are noted before the timer starts, so
// the first tick compares against this run's state. onStarted comes last and finds the run already
// active.
void GateLearner::start()
{
    running = true;
    ticks = 0;
    loudest = -120.0f;
    levels.clear();
    levels.reserve ((size_t) runTicks);
    onAtStart = onParameter->getValue();
    thresholdAtStart = thresholdParameter->getValue();
    startTimer (33);
    if (onStarted)
        onStarted();
}

// Replaces both callbacks, including the ones GateConsole installs on its own learner. An empty
// ended leaves no report at all.
void GateLearner::follow (std::function<void()> started, std::function<void (const Ending&)> ended)
{
    onStarted = std::move (started);
    onDone = nullptr;
    if (ended)
        onDone = [ended = std::move (ended)] (Take take) {
            Ending e;
            e.kind = take.kind;
            e.threshold = take.threshold;
            e.success = take.kind == 0;
            ended (e);
        };
}

void GateLearner::cancel()
{
    if (! running)
        return;
    finish ({ 2, -999.0f });
}

float GateLearner::suggestedThreshold() const noexcept
{
    // The loudest level stays at -120 until tick 16, so the first 15 ticks have no suggestion.
    if (! running || loudest <= -119.0f)
        return -999.0f;
    return learntThreshold (loudest);
}

void GateLearner::timerCallback()
{
    if (! running)
    {
        stopTimer();
        return;
    }
    // Checked before the reading is taken, so a run the player interrupts never goes on to write
    // its own values.
    if (! sameValue (onParameter->getValue(), onAtStart) || ! sameValue (thresholdParameter->getValue(), thresholdAtStart))
    {
        cancel(); // the player took the gate over
        return;
    }

    const float now = level.load();
    ++ticks;
    levels.push_back (now);
    // Ticks count from 1, so 16 to 75 are 60 readings, about two seconds at 33 ms. The 15 readings
    // at either end are kept in levels but do not affect the threshold.
    if (ticks >= 16 && ticks <= 75)
        loudest = std::max (loudest, now);
    if (ticks < runTicks)
        return;

    // Quieter than this counts as nothing heard and leaves both parameters untouched. The lowest
    // threshold a run can set is therefore -69 dB; the -80 floor only shows in
    // suggestedThreshold().
    if (loudest >= -75.0f)
    {
        const float threshold = learntThreshold (loudest);
        // The threshold is written before the gate goes on, so the gate does not switch on with
        // the old one.
        thresholdAttachment.setValueAsCompleteGesture (threshold);
        onAttachment.setValueAsCompleteGesture (1.0f);
        finish ({ 0, threshold });
    }
    else
        finish ({ 1, -999.0f });
}

// The run is fully ended before the report, so a callback may call start() without its new timer
// being stopped here. The levels stay readable until the next start.
void GateLearner::finish (Take take)
{
    running = false;
    stopTimer();
    if (onDone)
        onDone (take);
}

// ---------------------------------------------------------------------------------------------

GateConsole::GateConsole (juce::AudioProcessorValueTreeState& parameters, const std::atomic<float>& levelDb)
    : gateLearner (parameters, levelDb),
      onParameter (*parameters.getParameter ("gate_on")),
      thresholdParameter (*parameters.getParameter ("gate_threshold")),
      decayParameter (*parameters.getParameter ("gate_decay")),
      positionParameter (*parameters.getParameter ("gate_pos")),
      onAttachment (onParameter, [] (float) {}),
      thresholdAttachment (thresholdParameter, [] (float) {}),
      decayAttachment (decayParameter, [] (float) {}),
      positionAttachment (positionParameter, [] (float) {})
{
    // The console's own callbacks are looked up when the event happens, so they can be set or
    // changed after construction.
    gateLearner.onStarted = [this] {
        if (onStarted)
            onStarted();
    };
    gateLearner.onDone = [this] (GateLearner::Take take) {
        if (! onMessage)
            return;
        if (take.kind == 0)
            onMessage ("SET " + juce::String (whole (take.threshold)) + " DB");
        else if (take.kind == 2)
            onMessage ("CANCELLED");
        else
            onMessage ("NOTHING HEARD");
    };
}

GateConsole::~GateConsole()
{
    masterReference.clear(); // a menu answer still on its way finds the console gone
}

void GateConsole::showMenu (juce::Point<int> screenPoint, std::optional<float> offeredDb)
{
    juce::WeakReference<GateConsole> self (this);
    // The offered threshold is captured by value, so the answer uses the same offer the menu was
    // built with.
    ui::showListAt (buildMenu (offeredDb),
                    juce::PopupMenu::Options().withTargetScreenArea ({ screenPoint.x, screenPoint.y, 1, 1 }),
                    [self, offeredDb] (int id) {
                        if (auto* console = self.get())
                            console->apply (id, offeredDb);
                    });
}

juce::PopupMenu GateConsole::buildMenu (std::optional<float> offeredDb) const
{
    const bool gateOn = onParameter.getValue() > 0.5f;
    const float threshold = unitsOf (thresholdParameter);
    const bool metal = decayParameter.getValue() > 0.5f;
    const bool end = positionParameter.getValue() > 0.5f;
    // A preset is ticked within half a decibel, so SOFT matches from -60.5 to -59.5, provided the
    // gate is on and the decay matches too.
    const auto near = [&] (float db) { return std::abs (threshold - db) <= 0.5f; };

    juce::PopupMenu menu;
    // With an offer, ON takes the place of OFF and acts as a toggle; without one, OFF appears only
    // while the gate is on.
    if (offeredDb.has_value())
    {
        menu.addItem (on, "ON", true, gateOn);
        menu.addSeparator();
    }
    menu.addSectionHeader (gateOn ? "GATE  " + juce::String (whole (threshold)) + " DB" : juce::String ("GATE  OFF"));
    if (gateOn && ! offeredDb.has_value())
    {
        menu.addItem (off, "OFF", true, false);
        menu.addSeparator();
    }
    // Picking this during a run starts the measurement over.
    menu.addItem (learn, "LEARN", true, gateLearner.active());
    menu.addItem (soft, "SOFT   -60", true, gateOn && near (-60.0f) && ! metal);
    menu.addItem (medium, "MEDIUM -50", true, gateOn && near (-50.0f) && ! metal);
    menu.addItem (hard, "HARD   -40", true, gateOn && near (-40.0f) && metal);

    juce::PopupMenu decay;
    decay.addItem (decayNormal, "NORMAL", true, ! metal);
    decay.addItem (decayMetal, "METAL", true, metal);
    menu.addSubMenu ("DECAY", decay);

    juce::PopupMenu mutesAt;
    mutesAt.addItem (mutesAtStart, choices::gateMuteAt[0], true, ! end);
    mutesAt.addItem (mutesAtEnd, choices::gateMuteAt[1], true, end);
    menu.addSubMenu ("MUTES AT", mutesAt);

    if (offerReset)
    {
        menu.addSeparator();
        menu.addItem (reset, "RESET");
    }
    return menu;
}

void GateConsole::apply (int itemId, std::optional<float> offeredDb)
{
    // The attachments take values in the parameter's own units, so db is passed as decibels. Each
    // of the three writes is a separate gesture.
    const auto preset = [this] (float db, float decay) {
        onAttachment.setValueAsCompleteGesture (1.0f);
        thresholdAttachment.setValueAsCompleteGesture (db);
        decayAttachment.setValueAsCompleteGesture (decay);
    };
    switch (itemId)
    {
        case off: onAttachment.setValueAsCompleteGesture (0.0f); break;
        case soft: preset (-60.0f, 0.0f); break;
        case medium: preset (-50.0f, 0.0f); break;
        case hard: preset (-40.0f, 1.0f); break;
        case learn: gateLearner.start(); break;
        case decayNormal: decayAttachment.setValueAsCompleteGesture (0.0f); break;
        case decayMetal: decayAttachment.setValueAsCompleteGesture (1.0f); break;
        case mutesAtStart: positionAttachment.setValueAsCompleteGesture (0.0f); break;
        case mutesAtEnd: positionAttachment.setValueAsCompleteGesture (1.0f); break;
        case on:
            if (onParameter.getValue() > 0.5f)
                onAttachment.setValueAsCompleteGesture (0.0f);
            else
            {
                // The offer is used only when switching on; without one the gate keeps its current
                // threshold.
                if (offeredDb.has_value())
                    thresholdAttachment.setValueAsCompleteGesture (*offeredDb);
                onAttachment.setValueAsCompleteGesture (1.0f);
            }
            break;
        case reset:
            // The gate's on state is left alone. Defaults are already normalised, so they go
            // straight to the parameter, with the gesture opened and closed by hand.
            for (auto* p : { &thresholdParameter, &decayParameter, &positionParameter })
            {
                p->beginChangeGesture();
                p->setValueNotifyingHost (p->getDefaultValue());
                p->endChangeGesture();
            }
            break;
        default: break;
    }
}
