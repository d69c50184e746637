/*
 * Plays a riff in a loop through an audio processor from a thread of its own, paced by the clock
 * as a device would do it. Prepare suspends the processor for the host and sets it to the player's
 * block size; resume restores the host's settings and lifts the suspension.
 */
#include "editor/RiffPlayer.h"

#include <cmath>

RiffPlayer::RiffPlayer (juce::AudioProcessor& p, juce::AudioBuffer<float> r, double rate)
    : juce::Thread ("live still riff"), processor (p), riff (std::move (r)), sampleRate (rate)
{
}

RiffPlayer::~RiffPlayer()
{
    stop();
}

void RiffPlayer::prepare (juce::AudioProcessor& p, double rate)
{
    p.suspendProcessing (true);
    // Keeps prepareToPlay from overlapping a block that is being processed.
    const juce::ScopedLock lock (p.getCallbackLock());
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
}

void RiffPlayer::resume (juce::AudioProcessor& p, double hostRate, int hostBlock)
{
    {
        const juce::ScopedLock lock (p.getCallbackLock());
        // Without a valid host rate and block size there is nothing to restore, but the suspension
        // still ends.
        if (hostRate > 0.0 && hostBlock > 0)
        {
            p.setRateAndBufferSizeDetails (hostRate, hostBlock);
            p.prepareToPlay (hostRate, hostBlock);
        }
    }
    p.suspendProcessing (false);
}

// The thread has ended on return either way; false says that it took longer than the patience.
bool RiffPlayer::stop()
{
    signalThreadShouldExit();
    notify();
    if (waitForThreadToExit (stopPatienceMs))
        return true;
    // Late (a slow block): keep waking it and waiting, never kill it.
    while (! waitForThreadToExit (100))
        notify();
    return false;
}

void RiffPlayer::run()
{
    const int inputs = processor.getTotalNumInputChannels();
    const int channels = juce::jmax (1, inputs, processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    const int length = riff.getNumChannels() > 0 ? riff.getNumSamples() : 0;
    // The negated comparison also catches NaN.
    if (length <= 0 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;
    const auto* samples = riff.getReadPointer (0);
    const double step = blockMs (sampleRate);
    double schedule = juce::Time::getMillisecondCounterHiRes();
    int position = 0;

    while (! threadShouldExit())
    {
        block.clear();
        for (int i = 0; i < blockSize; ++i)
        {
            // The riff's first channel feeds all inputs.
            for (int c = 0; c < inputs && c < channels; ++c)
                block.setSample (c, i, samples[position]);
            if (++position >= length)
                position = 0;
        }
        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.processBlock (block, midi);
        }
        played.fetch_add (1, std::memory_order_relaxed);
        // The processor may have written events into the buffer, which must not feed the next
        // block.
        midi.clear();

        // The schedule advances by whole steps from the start, so waits cut to whole milliseconds
        // do not add up to drift. After a late block there is no wait until it has caught up.
        schedule += step;
        const double ahead = schedule - juce::Time::getMillisecondCounterHiRes();
        if (ahead > 1.0)
            wait ((int) juce::jmin (ahead, 1.0e9));
    }
}
