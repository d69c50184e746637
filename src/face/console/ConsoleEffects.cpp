// The console's effect, tuner, gate and output menus, the delay legends with their tempo
// source, tap tempo and the hum learn's start.

#include "face/console/Console.h"

#include "face/Menus.h"
#include "face/PhaserMenu.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "processor/ProductPrefs.h"
#include "processor/Workspace.h"

#include <cmath>

namespace face
{
namespace
{
const juce::Colour itemColour { ui::theme::argb::accentLight };
constexpr std::array<float, 15> gateThresholds { -80.0f, -75.0f, -70.0f, -65.0f, -60.0f, -55.0f, -50.0f, -45.0f,
                                                 -40.0f, -35.0f, -30.0f, -25.0f, -20.0f, -15.0f, -10.0f };
constexpr std::array<float, 6> limiterCeilings { -0.1f, -0.3f, -0.5f, -1.0f, -2.0f, -3.0f };
constexpr std::array<int, 5> boostLevels { -3, 0, 3, 6, 9 };

juce::PopupMenu::Item idItem (const juce::String& text, int id, bool ticked)
{
    juce::PopupMenu::Item item (text);
    item.itemID = id;
    item.isTicked = ticked;
    item.colour = itemColour;
    return item;
}

juce::String displayName (int display)
{
    switch (display)
    {
        case 3: return "Auto";
        case 2: return "Poly";
        case 1: return "Strobe";
        default: return "Needle";
    }
}

} // namespace

// ---- Reverb and delay --------------------------------------------------------------------------

void Console::showReverbMenu()
{
    finishGesture();
    juce::PopupMenu menu;
    const int current = juce::roundToInt (parameterValue ("reverb_type"));
    for (int i = 0; i < choices::reverbType.size(); ++i)
        menu.addItem (idItem (choices::reverbType[i], i + 1, i == current));
    if (auto* place = processor_.parameters().getParameter ("reverb_place"))
    {
        menu.addSeparator();
        phasermenu::addPlace (menu, *place);
    }
    ui::showListAt (menu, juce::PopupMenu::Options().withTargetComponent (&reverbLegend_),
                    [weak = juce::WeakReference<Console> (this)] (int result) {
                        auto* console = weak.get();
                        if (console == nullptr || result <= 0)
                            return;
                        if (auto* place = console->processor_.parameters().getParameter ("reverb_place"))
                            if (phasermenu::applyPlace (result, *place))
                                return;
                        if (console->reverbAttachment != nullptr)
                            console->reverbAttachment->setValueAsCompleteGesture ((float) (result - 1));
                    });
}

void Console::addDelayDivisions (juce::PopupMenu& menu)
{
    const int current = juce::roundToInt (parameterValue ("delay_div"));
    for (int i = 0; i < choices::delayDivisions.size(); ++i)
        menu.addItem (idItem (choices::delayDivisions[i], i + 1, i == current));
    if (isProgram())
        return;
    menu.addSeparator();
    const float bpm = processor_.hostTempo();
    juce::PopupMenu::Item host (bpm > 0.0f ? "HOST  " + juce::String (bpm, 1) + " BPM" : juce::String ("HOST  (no tempo)"));
    host.itemID = -1;
    host.isEnabled = false;
    menu.addItem (std::move (host));
}

void Console::showDelayMenu()
{
    finishGesture();
    juce::PopupMenu menu;
    addDelayDivisions (menu);
    ui::showListAt (menu, juce::PopupMenu::Options().withTargetComponent (&divisionLegend_),
                    [weak = juce::WeakReference<Console> (this)] (int result) {
                        if (auto* console = weak.get())
                            console->chooseDelayDivision (result - 1);
                    });
}

void Console::chooseDelayDivision (int index)
{
    if (index >= 0 && index < choices::delayDivisions.size() && divisionAttachment != nullptr)
        divisionAttachment->setValueAsCompleteGesture ((float) index);
}

bool Console::hostGivesTempo() const { return ! isProgram() && processor_.hostTempo() > 0.0f; }

void Console::refreshDelayLegends()
{
    tempoLegend_.show ("DELAY", {});
    const int division = juce::jlimit (0, choices::delayDivisions.size() - 1, juce::roundToInt (parameterValue ("delay_div")));
    divisionLegend_.show ({}, choices::delayDivisions[division]);
    noHostTempo = ! hostGivesTempo();
    bpmLegend_.setVisible (noHostTempo && places_.effectsShown);
    bpmLegend_.show ({}, juce::String (juce::roundToInt (parameterValue ("delay_bpm"))) + " BPM");

    // One centred line: DELAY, 6 units, the division, then 22 units before the tempo.
    const auto row = places_.sliderNames[1];
    const float a = tempoLegend_.textWidth() + 8.0f, b = divisionLegend_.textWidth() + 8.0f;
    const float c = noHostTempo ? bpmLegend_.textWidth() + 8.0f : 0.0f;
    const float m = a + 6.0f;
    const float total = m + b + (noHostTempo ? c + 22.0f : 0.0f);
    // A line wider than the row is drawn narrower as a whole, so that it stays within the
    // row and clear of the reverb and cabinet legends beside it; each legend squeezes its text.
    const float k = total > row.getWidth() && total > 0.0f ? row.getWidth() / total : 1.0f;
    const float x0 = row.getX() + row.getWidth() / 2.0f - k * total / 2.0f;
    const auto place = [&row, x0, k] (juce::Component& legend, float x, float width) {
        legend.setBounds ((int) std::lround (x0 + k * x), (int) std::lround (row.getY()), (int) std::lround (k * width),
                          (int) std::lround (row.getHeight()));
    };
    place (tempoLegend_, 0.0f, a);
    place (divisionLegend_, m, b);
    place (bpmLegend_, m + b + 22.0f, c);
}

void Console::tapTempo()
{
    if (! noHostTempo)
        return;
    taps.tap();
    tempoLegend_.flash();
}

// ---- Tuner, gate and output -------------------------------------------------------------------

void Console::showTunerMenu()
{
    finishGesture();
    ui::showListAt (tunerMenu(), ui::atPointer (this), {});
}

juce::PopupMenu Console::tunerMenu()
{
    const bool on = parameterValue ("tuner_on") > 0.5f, muted = parameterValue ("tuner_mute") > 0.5f;
    juce::PopupMenu menu;
    menu.addSectionHeader ("TUNER");
    addChoice (menu, "On", on, [on] (Console& c) { c.setParameter ("tuner_on", on ? 0.0f : 1.0f); });
    addChoice (
        menu, "Mute the amp", muted, [muted] (Console& c) { c.setParameter ("tuner_mute", muted ? 0.0f : 1.0f); }, on);

    const auto& product = processor_.product();
    // A stored pitch between the allowed ones shows as the nearest of them.
    const int reference = prefs::humtune::nearestReferenceHz (*prefs::humtune::tunerReferenceHz (product));
    juce::PopupMenu references;
    for (const int hz : prefs::humtune::referenceHz)
        addChoice (references, juce::String (hz) + " Hz", hz == reference,
                   [hz] (Console& c) { prefs::humtune::setTunerReferenceHz (c.processor_.product(), hz); });
    menu.addSubMenu ("Reference  A = " + juce::String (reference) + " Hz", references);

    // Poly and Auto are chosen elsewhere; here they only name themselves in the title.
    const int display = *prefs::humtune::tunerDisplay (product);
    juce::PopupMenu displays;
    for (const int d : { 0, 1 })
        addChoice (displays, displayName (d), d == display,
                   [d] (Console& c) { prefs::humtune::setTunerDisplay (c.processor_.product(), d); });
    menu.addSubMenu ("Display  " + displayName (display), displays);
    return menu;
}

void Console::showGateMenu()
{
    finishGesture();
    const bool on = parameterValue ("gate_on") > 0.5f;
    juce::PopupMenu menu;
    menu.addSectionHeader ("GATE");
    addChoice (menu, "Learn", gateLearner_.active(), [] (Console& c) {
        c.humLearner_.cancel();
        c.gateLearner_.start();
    });
    addChoice (menu, "On", on, [on] (Console& c) { c.setParameter ("gate_on", on ? 0.0f : 1.0f); });

    const float threshold = parameterValue ("gate_threshold");
    juce::PopupMenu thresholds;
    for (const float v : gateThresholds)
        addChoice (thresholds, juce::String ((int) v) + " dB", thresholdTicked (v, threshold),
                   [v] (Console& c) { c.setParameter ("gate_threshold", v); });
    menu.addSubMenu ("Threshold  " + juce::String (wholeDecibels (threshold)) + " dB", thresholds, on);

    // The closing and the muting point: a submenu of the choice's names, titled by the current one.
    const auto addNames = [this, &menu, on] (const char* id, const juce::String& title, const juce::StringArray& names) {
        const int current = juce::roundToInt (parameterValue (id));
        juce::PopupMenu sub;
        for (int i = 0; i < names.size(); ++i)
            addChoice (sub, names[i], i == current, [id, i] (Console& c) { c.setParameter (id, (float) i); });
        menu.addSubMenu (title + (juce::isPositiveAndBelow (current, names.size()) ? names[current] : juce::String()), sub, on);
    };
    addNames ("gate_decay", "Closes  ", choices::gateDecay);
    addNames ("gate_pos", "Mutes at  ", choices::gateMuteAt);
    ui::showListAt (menu, ui::atPointer (this), {});
}

void Console::showOutputMenu()
{
    finishGesture();
    const bool on = parameterValue ("limiter_on") > 0.5f;
    const float ceiling = parameterValue ("limiter_ceiling");
    juce::PopupMenu menu;
    menu.addSectionHeader ("LIMITER");
    addChoice (menu, "On", on, [on] (Console& c) { c.setParameter ("limiter_on", on ? 0.0f : 1.0f); });
    menu.addSectionHeader ("CEILING");
    for (const float e : limiterCeilings)
        addChoice (
            menu, juce::String (e, 1) + " dB", ceilingTicked (e, ceiling),
            [e] (Console& c) { c.setParameter ("limiter_ceiling", e); }, on);
    ui::showListAt (menu, ui::atPointer (this), {});
}

void Console::addBoostLevels (juce::PopupMenu& menu)
{
    menu.addSectionHeader ("TURBO OUTPUT");
    const int current = juce::roundToInt (parameterValue ("out_boost"));
    for (const int v : boostLevels)
        addChoice (menu, (v > 0 ? "+" : "") + juce::String (v) + " dB", v == current,
                   [v] (Console& c) { c.setParameter ("out_boost", (float) v); });
}

void Console::showBoostMenu()
{
    finishGesture();
    juce::PopupMenu menu;
    addBoostLevels (menu);
    ui::showListAt (menu, ui::atPointer (this), {});
}

void Console::refreshTunerFace()
{
    const bool lit = parameterValue ("tuner_on") > 0.5f;
    const bool muted = lit && parameterValue ("tuner_mute") > 0.5f;
    if (lit != tunerFace_.isOn() || muted != tunerFace_.isMuted())
        tunerFace_.setStatus (lit, muted);
}

void Console::startHumLearn()
{
    // The gate's own cancel stops its run and tells the glass it ended without a result.
    gateLearner_.cancel();
    humLearner_.start();
}
} // namespace face
