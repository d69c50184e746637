// The console's delay legends with their tempo source, tap tempo, the tuner face's flags and
// the hum learn's start.

#include "face/console/Console.h"

#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "processor/ProductPrefs.h"
#include "processor/Workspace.h"

#include <cmath>

namespace face
{
// ---- Delay --------------------------------------------------------------------------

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
