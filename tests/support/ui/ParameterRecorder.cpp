/*
 * Registers as a listener on each watched parameter and turns every callback into a line of text,
 * with the raw values and gesture counts kept beside it.
 */
#include "support/ui/ParameterRecorder.h"

namespace qmtest
{
ParameterRecorder::ParameterRecorder (juce::AudioProcessorParameter& parameter) : ParameterRecorder ({ &parameter }) {}

ParameterRecorder::ParameterRecorder (std::initializer_list<juce::AudioProcessorParameter*> parameters)
    : watched (parameters)
{
    for (auto* p : watched)
        p->addListener (this);
}

ParameterRecorder::ParameterRecorder (const juce::Array<juce::AudioProcessorParameter*>& parameters)
    : watched (parameters.begin(), parameters.end())
{
    for (auto* p : watched)
        p->addListener (this);
}

// Dereferences the stored pointers, so the watched parameters must outlive the recorder.
ParameterRecorder::~ParameterRecorder()
{
    for (auto* p : watched)
        p->removeListener (this);
}

// Leaves the registrations alone, so recording goes on from empty.
void ParameterRecorder::clear()
{
    events.clear();
    values.clear();
    begins = ends = 0;
}

juce::String ParameterRecorder::prefix (int index) const
{
    if (watched.size() < 2)
        return {};
    // The callback brings only an index, so the id is looked up; a parameter without one falls
    // through to its number, as in "3 begin".
    for (auto* p : watched)
        if (p->getParameterIndex() == index)
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                return withId->paramID + " ";
    return juce::String (index) + " ";
}

void ParameterRecorder::parameterValueChanged (int index, float value)
{
    // Kept unrounded: 0.12345 stays whole here, while its event text has four decimals.
    values.push_back (value);
    events.push_back (prefix (index) + "value " + juce::String (value, 4));
}

void ParameterRecorder::parameterGestureChanged (int index, bool starting)
{
    ++(starting ? begins : ends);
    events.push_back (prefix (index) + (starting ? "begin" : "end"));
}
} // namespace qmtest
