#pragma once

#include "dsp/core/Spec.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>

/** Plays one decoded demo riff, looped, in place of the live input. The message thread
    decodes a riff and swaps it in under the spin lock; the audio thread only ever tries
    that lock, so while a swap is under way the live input plays for that chunk.

    Audio thread: safe (render); install runs on the message thread. */
class DemoPlayer
{
public:
    /** The spec's sample rate becomes the processor's; position restarts. Call while audio
        is stopped. */
    void prepare (const dsp::Spec& spec) noexcept;

    /** Moves a decoded riff in (message thread): spins for the lock, which the audio thread
        holds for one chunk at most. A rate that is not positive keeps the previous rate. */
    void install (juce::AudioBuffer<float>&& decodedRiff, double riffSampleRate);

    /** Starts or stops playing (editor). */
    void setPlaying (bool shouldPlay) noexcept { playing.store (shouldPlay, std::memory_order_release); }

    /** Asks for the riff to go on from its first sample (editor): the audio thread takes the
        request at the next chunk it plays, so the editor never writes the position itself. */
    void rewind() noexcept { rewindWanted.store (true, std::memory_order_release); }

    /** Stops playing and puts the position back at the first sample (editor). It waits for
        the chunk the audio thread may be playing, so the next start always begins at the
        riff's start and the position is 0 as soon as this returns. */
    void stopAndRewind() noexcept;

    /** Whether the riff replaces the input. */
    bool isPlaying() const noexcept { return playing.load (std::memory_order_acquire); }

    /** Overwrites every channel of `chunk` with the riff, looped, when playing and the lock
        is free; the riff is read at the rate ratio, nearest lower sample. */
    void render (juce::AudioBuffer<float>& chunk) noexcept;

    /** The spin lock that guards the riff, its rate and the position. */
    juce::SpinLock& lock() noexcept { return riffLock; }

    /** Read position in riff samples (for tests and displays; read under the lock). */
    double playPosition() const noexcept { return position; }

private:
    juce::AudioBuffer<float> riff;
    juce::SpinLock riffLock;
    double processRate = 48000.0;
    double riffRate = 48000.0;
    double position = 0.0;
    std::atomic<bool> playing { false };
    std::atomic<bool> rewindWanted { false };
};
