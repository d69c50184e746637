#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** "live still riff": loops a one-channel recording through a processor in 256-sample blocks
    under the processor's callback lock, kept to real time by a schedule on the
    high-resolution counter rather than by fixed sleeps, so timing errors never add up and a
    late player catches up with blocks back to back. The host's own callback is kept off the
    processor meanwhile (prepare, resume). Owns the riff; the processor is not owned and must
    outlive the running thread. */
class RiffPlayer : public juce::Thread
{
public:
    /** Samples per block the processor gets. */
    static constexpr int blockSize = 256;
    /** How long stop waits before it says the player was late to end. */
    static constexpr int stopPatienceMs = 2000;

    /** The riff is moved in; its first channel plays. A rate not above 0 plays nothing. */
    RiffPlayer (juce::AudioProcessor& processor, juce::AudioBuffer<float> riff, double sampleRate);
    /** Stops the thread (as stop does) and frees the riff. */
    ~RiffPlayer() override;

    /** One block's duration in milliseconds at the rate: 256000 / rate. */
    static double blockMs (double sampleRate) noexcept { return 256000.0 / sampleRate; }

    /** Suspends the processor for its host (whose player then renders silence) and prepares it
        for the riff's rate and 256-sample blocks, under its callback lock so a host or device
        inside processBlock never meets it half prepared. */
    static void prepare (juce::AudioProcessor& processor, double sampleRate);
    /** Prepares the processor for the host's rate and block size again, under its callback
        lock, and gives it back to the host. */
    static void resume (juce::AudioProcessor& processor, double hostRate, int hostBlock);

    /** Tells the thread to stop, wakes its wait and waits for its end: never killed, since a
        killed thread may hold the callback lock. False when that took more than
        stopPatienceMs (it has ended all the same). */
    bool stop();

    void run() override;

    /** Blocks handed to the processor since the thread started. */
    int blocksPlayed() const noexcept { return played.load (std::memory_order_relaxed); }
    /** The rate the riff plays at. */
    double rate() const noexcept { return sampleRate; }

private:
    juce::AudioProcessor& processor;
    juce::AudioBuffer<float> riff;
    const double sampleRate;
    std::atomic<int> played { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RiffPlayer)
};
