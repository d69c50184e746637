#pragma once

// Helpers of the suites that run JUCE: a fixture recording read with JUCE's own WAV reader,
// and the message loop turned until a condition holds. Header-only, as only suites that link
// JUCE include it.

#include "support/Fixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qmtest
{
/** Channel 0 of a WAV fixture from sample `from`, at most maxSamples; empty when unreadable. */
inline std::vector<float> readWavFixture (const std::string& relative, int maxSamples, int from = 0)
{
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileInputStream> (juce::File (fixture (relative).string()));
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr || reader->lengthInSamples <= from)
        return {};
    const int n = (int) std::min<juce::int64> (reader->lengthInSamples - from, maxSamples);
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, n);
    reader->read (&buffer, 0, n, from, true, true);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + n };
}

/** Turns the message loop until done() holds or the time-out passes; false on time-out. */
inline bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    return true;
}
} // namespace qmtest
