#include "dsp/core/DemoPlayer.h"

#include <algorithm>
#include <cmath>

void DemoPlayer::prepare (const dsp::Spec& spec) noexcept
{
    const juce::SpinLock::ScopedLockType hold (riffLock);
    processRate = spec.sampleRateHz;
    position = 0.0;
}

void DemoPlayer::install (juce::AudioBuffer<float>&& decodedRiff, double riffSampleRate)
{
    juce::AudioBuffer<float> previous;
    {
        const juce::SpinLock::ScopedLockType hold (riffLock);
        std::swap (riff, previous);
        riff = std::move (decodedRiff);
        if (riffSampleRate > 0.0)
            riffRate = riffSampleRate;
        position = 0.0;
    }
    // The old riff is freed here, outside the lock, so the audio thread is never kept out longer than the swap.
}

void DemoPlayer::stopAndRewind() noexcept
{
    playing.store (false, std::memory_order_release);
    const juce::SpinLock::ScopedLockType hold (riffLock);
    position = 0.0;
    rewindWanted.store (false, std::memory_order_relaxed);
}

void DemoPlayer::render (juce::AudioBuffer<float>& chunk) noexcept
{
    if (! isPlaying())
        return;

    const juce::SpinLock::ScopedTryLockType attempt (riffLock);
    // Asked again under the lock: a stop that rewound meanwhile must not be played past.
    if (! attempt.isLocked() || ! isPlaying())
        return;

    if (rewindWanted.exchange (false, std::memory_order_acq_rel))
        position = 0.0;

    const int length = riff.getNumSamples();
    const int riffChannels = riff.getNumChannels();
    if (length <= 0 || riffChannels <= 0)
        return;

    const double step = (riffRate > 0.0 && processRate > 0.0) ? riffRate / processRate : 1.0;
    const int n = chunk.getNumSamples();
    const int outChannels = chunk.getNumChannels();
    const double end = (double) length;
    double pos = position;

    // Taking the write pointers also marks the chunk as holding sound.
    float* const* out = chunk.getArrayOfWritePointers();
    const float* const* source = riff.getArrayOfReadPointers();

    for (int i = 0; i < n; ++i)
    {
        const int k = (int) std::floor (pos) % length;
        for (int c = 0; c < outChannels; ++c)
            out[c][i] = source[std::min (c, riffChannels - 1)][k];
        pos += step;
        if (pos >= end)
            pos -= end;
    }

    position = pos;
}
