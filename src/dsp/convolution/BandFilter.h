#pragma once

#include "dsp/convolution/PartitionedConvolver.h"
#include "dsp/core/Spec.h"

#include <vector>

namespace mirelka::rigplayer
{
/** Convolver whose impulse response can be replaced at any time from a non-audio thread:
    a new response is converted to the running rate, parked, loaded into the convolver's
    inactive side when no swap runs, and faded in on the audio thread over 50 ms.
    setResponse and commit run on one loading thread at a time (the owner's lock).
    Audio thread: safe (process, reset). */
class BandFilter
{
public:
    /** Sets up for responses of up to the given seconds (audio stopped). False for channels
        other than 1 or 2, a rate outside (0, 3 MHz], negative seconds or a failed set-up. Any
        block size works. */
    bool prepare (const dsp::Spec& spec, double maxSeconds);

    /** Takes the first channel of a response at its rate, converts it to the running rate
        (keeping its gain) and commits it. Null or empty responses are ignored. */
    void setResponse (const float* const* channelData, int length, double responseRate);

    /** Hands a pending response to the convolver; true when nothing is left pending. False
        while a swap runs (retry later) or when unprepared. */
    bool commit();

    /** Convolves n samples of every channel in place; false (untouched) when unprepared or the
        channel count differs from the prepared one. */
    bool process (float* const* channelData, int channelCount, int n) noexcept;

    /** Silences the convolver's histories and outputs; the loaded responses stay. */
    void reset() noexcept { convolution.reset(); }

    /** Before any audio since preparation or reset: a response handed to the convolver plays at
        once, without its fade. Audio thread. */
    void takeWaitingAtOnce() noexcept { convolution.takeWaitingAtOnce(); }

    /** Forgets a response that waits to be handed over (the played one stays). */
    void dropPending() noexcept { hasWaiting = false; }

    /** A response waits to be handed over (commit). */
    bool hasPending() const noexcept { return hasWaiting; }

    /** Samples of the last response set, converted to the running rate. */
    int responseLength() const noexcept { return pendingLength; }

    /** Channels prepared (1 or 2). */
    int channelCount() const noexcept { return channels; }

    /** The two-sided convolver, for its swap state and partition plan. */
    const dsp::PartitionedConvolver& convolver() const noexcept { return convolution; }

private:
    double sampleRate = 48000.0;             // running rate
    int channels = 2;                        // 1 or 2
    bool ready = false;                      // preparation succeeded
    dsp::PartitionedConvolver convolution;   // the two-sided convolver
    std::vector<std::vector<float>> pending; // the response waiting to be handed over
    int pendingLength = 0;                   // samples in pending
    bool hasWaiting = false;                 // a response waits
};
} // namespace mirelka::rigplayer
