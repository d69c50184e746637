#pragma once

// What a host hears of parameters: every value change and gesture end, in order.

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace qmtest
{
/** Listens to one or more parameters while it lives and records what a host would hear:
    "begin", "value 0.5000" (the normalised value, four decimals), "end", each prefixed with
    the parameter's id when more than one is watched. */
class ParameterRecorder : public juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterRecorder (juce::AudioProcessorParameter& parameter);
    ParameterRecorder (std::initializer_list<juce::AudioProcessorParameter*> parameters);
    /** Every parameter of a list, such as a processor's getParameters(). */
    explicit ParameterRecorder (const juce::Array<juce::AudioProcessorParameter*>& parameters);
    ~ParameterRecorder() override;

    /** Everything heard, in order. */
    std::vector<juce::String> events;
    /** The normalised values heard, in order. */
    std::vector<float> values;
    int begins = 0, ends = 0;

    /** Forgets what was heard so far. */
    void clear();

    void parameterValueChanged (int index, float value) override;
    void parameterGestureChanged (int index, bool starting) override;

private:
    juce::String prefix (int index) const;
    std::vector<juce::AudioProcessorParameter*> watched;
};
} // namespace qmtest
