#pragma once

// What a host hands a processor: the wrapper type it reports and a play head with a tempo.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace qmtest
{
/** The wrapper type the processors made while it lives report: a plug-in or the standalone program. */
struct AsWrapper
{
    explicit AsWrapper (juce::AudioProcessor::WrapperType type) { juce::AudioProcessor::setTypeOfNextNewPlugin (type); }
    ~AsWrapper() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
    AsWrapper (const AsWrapper&) = delete;
    AsWrapper& operator= (const AsWrapper&) = delete;
};

/** A play head that reports a tempo (none at 0 or below). The tempo may change on another
    thread while the audio thread reads it. */
struct TempoHead : juce::AudioPlayHead
{
    std::atomic<double> bpm { 0.0 };
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (const double b = bpm.load(); b > 0.0)
            info.setBpm (b);
        return info;
    }
};
} // namespace qmtest
