#pragma once

// Playing a whole processor in tests: silence, a plucked chord, waiting for it to come to rest,
// and how far apart two renders are.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace qmtest
{
/** Plays this many samples of stereo silence through the processor in blocks of blockSize. */
inline void playSilence (juce::AudioProcessor& processor, int samples, int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int done = 0; done < samples; done += blockSize)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
}

/** A plucked E major chord, t seconds after the pluck. */
inline float chordAt (double t)
{
    double x = 0.0;
    for (double hz : { 82.4, 123.5, 164.8, 207.7 })
        x += std::sin (2.0 * std::numbers::pi * hz * t) + 0.3 * std::sin (2.0 * std::numbers::pi * 3.0 * hz * t);
    return (float) (0.12 * x * std::exp (-4.0 * t));
}

/** A plucked chord after half a second of silence, through the whole processor; the left
    output of the chord part. */
inline std::vector<float> renderChord (juce::AudioProcessor& processor, double rate, int blockSize)
{
    playSilence (processor, (int) rate / 2, blockSize);
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int done = 0; done < (int) rate / 2; done += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, chordAt ((done + i) / rate));
            buffer.setSample (1, i, buffer.getSample (0, i));
        }
        processor.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return out;
}

/** Plays silence with this process's message loop turning until busy has stayed false for
    200 ms, for at most a minute; true when it came to rest. */
template <typename Busy>
bool playUntilAtRest (juce::AudioProcessor& processor, int blockSize, Busy&& busy)
{
    const auto end = juce::Time::getMillisecondCounter() + 60000;
    auto quietSince = juce::Time::getMillisecondCounter();
    while (juce::Time::getMillisecondCounter() - quietSince < 200 && juce::Time::getMillisecondCounter() < end)
    {
        playSilence (processor, blockSize, blockSize);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        if (busy())
            quietSince = juce::Time::getMillisecondCounter();
    }
    return ! busy();
}

/** Root mean square of a render. */
inline double rms (const std::vector<float>& v)
{
    double sum = 0.0;
    for (float x : v)
        sum += (double) x * x;
    return std::sqrt (sum / (double) std::max<size_t> (1, v.size()));
}

/** The difference of two renders relative to the louder one. */
inline double apart (const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> difference (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        difference[i] = a[i] - b[i];
    return rms (difference) / std::max ({ rms (a), rms (b), 1e-12 });
}
} // namespace qmtest
