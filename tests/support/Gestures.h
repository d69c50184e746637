#pragma once

// Whole change gestures a processor's host would see, per parameter id.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <map>

namespace qmtest
{
/** Counts whole change gestures per parameter id and the value changes. Listens to a processor for its lifetime; checks that gestures neither nest nor end unopened. */
class Gestures : public juce::AudioProcessorListener
{
public:
    explicit Gestures (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~Gestures() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[idOf (index)]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        EXPECT_FALSE (open[idOf (index)]) << "a gesture began inside another";
        open[idOf (index)] = true;
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        EXPECT_TRUE (open[idOf (index)]) << "a gesture ended that never began";
        open[idOf (index)] = false;
        ++whole[idOf (index)];
    }

    int total() const
    {
        int n = 0;
        for (const auto& [id, count] : whole)
            n += count;
        return n;
    }

    std::map<juce::String, int> whole, changes;

private:
    juce::String idOf (int index)
    {
        auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
        return p != nullptr ? p->paramID : juce::String (index);
    }

    juce::AudioProcessor& processor;
    std::map<juce::String, bool> open;
};

} // namespace qmtest
