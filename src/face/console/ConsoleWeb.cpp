/*
 * Small conversions from lineup values to names, step counts and channel partners, with a defined
 * answer for values outside the lists.
 */
#include "face/console/ConsoleWeb.h"

#include "face/Draw.h"
#include "face/console/Console.h"
#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "processor/ParameterIds.h"
#include "processor/channels/Channels.h"
#include "processor/channels/Engine.h"
#include "processor/channels/UserIrList.h"

#include <cmath>

namespace face
{
// Relies on the default floating-point rounding mode, which sends ties to even.
int roundHalfEven (float value) { return (int) std::nearbyint ((double) value); }

namespace
{
juce::String listed (const juce::StringArray& list, float value)
{
    // Converting NaN or infinity to int is undefined, so they are turned away first.
    if (! std::isfinite (value))
        return {};
    const int n = roundHalfEven (value);
    return n >= 0 && n < list.size() ? list[n] : juce::String();
}
} // namespace

juce::String reverbTypeName (float value) { return listed (choices::reverbType, value); }
juce::String delayDivisionName (float value) { return listed (choices::delayDivisions, value); }

bool lineupOptionPresent (const channels::Lineup& lineup, const juce::String& name)
{
    for (const auto& option : lineup.presets)
        if (option.id == name)
            return option.value > 0.5f;
    return true;
}

int cabinetSteps (int cabinets) { return cabinets >= 3 ? cabinets : 2; }

juce::var pairOf (const channels::Lineup& lineup, int channel)
{
    // Flipping the lowest bit pairs 0 with 1 and 2 with 3.
    return lineup.pairs ? juce::var (channel ^ 1) : juce::var();
}
} // namespace face
