/*
 * Checks small signal-processing building blocks directly, mostly by setting their public fields
 * and comparing the results with worked tables. The ramp tests follow a fixed order: setTarget
 * moves the stored gain on by one chunk and returns a span, then apply crossfades the buffers over
 * that span. The envelope and buffer tests concentrate on limits, mode changes and cleared state.
 * The tap tests feed samples in and read finished entries back by sequence number, first on one
 * thread and then with a writer and a reader running together.
 */
#include "dsp/core/BlockPrimitives.h"
#include "dsp/core/BlockTap.h"
#include "dsp/core/DelayLine.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
using dsp::GainRamp;

// Runs a ramp towards a target in chunks and returns the weights it applied, one per sample,
// measured by crossfading a processed signal of 1 against a dry signal of 0.
std::vector<float> rampWeights (GainRamp& ramp, bool on, int chunk, int total)
{
    std::vector<float> weights;
    // With 1 in the processed buffer and 0 in the dry one, the crossfade leaves the weight itself
    // in each sample.
    std::vector<float> processed ((size_t) chunk), dry ((size_t) chunk, 0.0f);
    for (int done = 0; done < total; done += chunk)
    {
        const int n = std::min (chunk, total - done);
        // apply writes its result over the processed buffer, so the ones must be restored before
        // each chunk.
        std::fill (processed.begin(), processed.end(), 1.0f);
        const auto span = ramp.setTarget (n, on);
        float* p[] = { processed.data() };
        const float* d[] = { dry.data() };
        // A span that is not moving has one weight for the whole chunk, so its end value stands in
        // for a call to apply.
        if (span.moving)
            GainRamp::apply (p, d, 1, n, span);
        else
            std::fill (processed.begin(), processed.end(), span.end);
        weights.insert (weights.end(), processed.begin(), processed.begin() + n);
    }
    return weights;
}

TEST (GainRamp, FadesInOverExactlyFifteenMilliseconds)
{
    for (double fs : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (int chunk : { 1, 17, 64, 512 })
        {
            // A fractional length rounds up: at 44100 Hz, 15 ms is 661.5 samples, so full gain is
            // first due at sample 662.
            const int expected = (int) std::ceil (0.015 * fs);
            GainRamp ramp;
            ramp.step = GainRamp::stepFor (fs);
            // The three extra chunks leave room to see the ramp arrive and settle, whatever the
            // chunk size.
            const auto w = rampWeights (ramp, true, chunk, expected + 3 * chunk);
            // The last sample below full gain is sample expected - 1 (the first sample uses 0).
            int firstFull = -1;
            for (size_t i = 0; i < w.size(); ++i)
                if (w[i] >= 1.0f - 1e-6f)
                {
                    firstFull = (int) i;
                    break;
                }
            EXPECT_EQ (firstFull, expected) << fs << " Hz, chunks of " << chunk;
            EXPECT_EQ (w[0], 0.0f);
            // Rising in between, never faster than a full fade in 15 ms (the chunk holding the
            // final, partial step spreads it evenly).
            for (int i = 1; i < expected; ++i)
            {
                const double d = w[(size_t) i] - w[(size_t) i - 1];
                EXPECT_GT (d, 0.0) << fs << " " << chunk << " " << i;
                // The small allowance covers float rounding in the weights, which are stored in
                // single precision.
                EXPECT_LE (d, 1.0 / (0.015 * fs) + 2e-6) << fs << " " << chunk << " " << i;
            }
            EXPECT_FLOAT_EQ (ramp.value, 1.0f);
            EXPECT_FALSE (ramp.setTarget (chunk, true).moving);
        }
    // A rate that is zero or negative gives a step of 1, which completes a fade in a single
    // sample.
    EXPECT_EQ (GainRamp::stepFor (0.0), 1.0f);
    EXPECT_EQ (GainRamp::stepFor (-44100.0), 1.0f);
}

TEST (GainRamp, SpansFollowTheTarget)
{
    struct Case
    {
        const char* name;
        float value, step;
        int n;
        bool on;
        GainRamp::Span expected;
        float valueAfter;
    };
    // Moving spans change by step times count and stop at the target. From 1.0, 32 samples of 0.01
    // end at 0.68; from 0.05 only 5 samples are needed, so count is 5 although the chunk has 32.
    // An empty chunk away from its target still reports moving, with a count of 0.
    const Case cases[] = {
        { "already on", 1.0f, 0.01f, 64, true, { 1.0f, 1.0f, false, 0 }, 1.0f },
        { "already off", 0.0f, 0.01f, 64, false, { 0.0f, 0.0f, false, 0 }, 0.0f },
        { "off with 100 left, chunk 32", 1.0f, 0.01f, 32, false, { 1.0f, 0.68f, true, 32 }, 0.68f },
        { "tail shorter than the chunk", 0.05f, 0.01f, 32, false, { 0.05f, 0.0f, true, 5 }, 0.0f },
        { "empty chunk", 0.5f, 0.01f, 0, true, { 0.5f, 0.5f, true, 0 }, 0.5f },
        { "zero step never arrives", 0.0f, 0.0f, 64, true, { 0.0f, 0.0f, true, 64 }, 0.0f },
    };
    for (const auto& c : cases)
    {
        GainRamp r { c.value, c.step };
        const auto s = r.setTarget (c.n, c.on);
        EXPECT_FLOAT_EQ (s.start, c.expected.start) << c.name;
        EXPECT_NEAR (s.end, c.expected.end, 1e-6f) << c.name;
        EXPECT_EQ (s.moving, c.expected.moving) << c.name;
        EXPECT_EQ (s.count, c.expected.count) << c.name;
        EXPECT_NEAR (r.value, c.valueAfter, 1e-6f) << c.name;
    }
    // The next chunk continues where the last one stopped.
    GainRamp r { 1.0f, 0.01f };
    // The stored gain carries over between calls: the first chunk ends at 0.68, and another 32
    // steps of 0.01 bring it to 0.36.
    r.setTarget (32, false);
    const auto next = r.setTarget (32, false);
    EXPECT_NEAR (next.start, 0.68f, 1e-6f);
    EXPECT_NEAR (next.end, 0.36f, 1e-6f);
}

TEST (GainRamp, ApplyCrossfadesEveryChannel)
{
    const GainRamp::Span span { 0.0f, 1.0f, true, 4 };
    std::vector<float> p0 (8, 2.0f), p1 (8, -2.0f), d0 (8, 1.0f), d1 (8, 0.0f);
    float* p[] = { p0.data(), p1.data() };
    const float* d[] = { d0.data(), d1.data() };
    GainRamp::apply (p, d, 2, 8, span);
    // The weights are 0, 0.25, 0.5 and 0.75, then 1 once the span's 4 samples are used up. Channel
    // 0 goes from dry 1 to processed 2, so each value is 1 plus the weight.
    const float expected0[] = { 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.0f, 2.0f, 2.0f };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ (p0[(size_t) i], expected0[i]) << i;
        // Channel 1 fades from 0 to -2, so subtracting 1 from channel 0's value recovers the
        // weight both channels share.
        EXPECT_FLOAT_EQ (p1[(size_t) i], -2.0f * (expected0[i] - 1.0f)) << i;
    }
    // n of 0 leaves the buffers alone.
    GainRamp::apply (p, d, 2, 0, span);
    EXPECT_EQ (p0[0], 1.0f);
}

TEST (EnvelopeFollower, Coefficients)
{
    dsp::EnvelopeFollower f;
    f.sampleRate = 48000.0;
    struct Case
    {
        double ms;
        float expected;
    };
    // 10 ms at 48 kHz is 480 samples, hence exp(-1/480). A huge time would round to 1 in float and
    // freeze the follower, so the result stays at the largest float below 1. Zero, negative and
    // non-finite times give 0, which means no smoothing, and 1e-6 ms underflows to 0 as well.
    const Case cases[] = { { 0.0, 0.0f }, { -5.0, 0.0f }, { std::numeric_limits<double>::quiet_NaN(), 0.0f }, { std::numeric_limits<double>::infinity(), 0.0f }, { 1e9, 0.99999994f }, { 10.0, (float) std::exp (-1.0 / 480.0) }, { 1e-6, 0.0f } };
    for (const auto& c : cases)
        EXPECT_EQ (f.coefficientFor (c.ms), c.expected) << c.ms;
    f.sampleRate = 0.0;
    EXPECT_EQ (f.coefficientFor (10.0), 0.0f);
}

TEST (EnvelopeFollower, DetectorsAndModeSwitch)
{
    dsp::EnvelopeFollower f;
    f.sampleRate = 48000.0;
    f.applyMode(); // peak: instant both ways
    EXPECT_EQ (f.detect (-0.7f), 0.7f);
    EXPECT_EQ (f.detect (0.2f), 0.2f);

    f.state = 0.5f;
    // Detector 1 keeps a mean square and detector 0 a level, so switching squares 0.5 to 0.25 and
    // switching back takes the root. The level heard across the switch stays the same.
    f.setDetector (1);
    EXPECT_FLOAT_EQ (f.state, 0.25f);
    f.setDetector (0);
    EXPECT_FLOAT_EQ (f.state, 0.5f);
    // Choosing the detector already in use must not convert the state a second time.
    f.setDetector (0);
    EXPECT_FLOAT_EQ (f.state, 0.5f);

    // Mean square over a 10 ms window: a unit step's mean square reaches 1 - 1/e after 10 ms.
    f.requestedMode = 1;
    f.rmsWindowMs = 10.0;
    f.state = 0.0f;
    f.applyMode();
    EXPECT_EQ (f.mode, 1);
    float rms = 0.0f;
    // The alternating sign disappears when squared, so the detector sees a constant 1 for 480
    // samples, which is 10 ms at 48 kHz.
    for (int i = 0; i < 480; ++i)
        rms = f.detect (i % 2 == 0 ? 1.0f : -1.0f);
    // detect returns the root, so it is squared again before the comparison with about 0.632.
    EXPECT_NEAR (rms * rms, 1.0 - std::exp (-1.0), 1e-3);

    // Flushing clears tiny and non-finite states only.
    struct FlushCase
    {
        int mode;
        float state, after;
    };
    // The limit depends on the mode because mode 1 holds squares: 1e-20 there corresponds to a
    // level of 1e-10, which mode 0 keeps too.
    const FlushCase flushes[] = { { 1, 1e-31f, 0.0f }, { 1, 1e-20f, 1e-20f }, { 0, 1e-16f, 0.0f }, { 0, 1e-10f, 1e-10f }, { 0, std::numeric_limits<float>::infinity(), 0.0f }, { 1, std::numeric_limits<float>::quiet_NaN(), 0.0f } };
    for (const auto& c : flushes)
    {
        f.mode = c.mode;
        f.state = c.state;
        f.flush();
        EXPECT_EQ (f.state, c.after) << c.mode << " " << c.state;
    }
}

TEST (BufferStore, ReserveClampsAndZeroes)
{
    dsp::BufferStore store;
    store.reserve (100);
    store.ring[0][5] = 3.0f;
    store.pendingLength = 7;
    store.readWriteState = 9;
    // Asking for the length already held must still clear the samples and both state fields, not
    // return early.
    store.reserve (100);
    EXPECT_EQ (store.ring[0][5], 0.0f);
    EXPECT_EQ (store.pendingLength, 0);
    EXPECT_EQ (store.readWriteState, 0);
    struct Case
    {
        int asked, length;
    };
    // Lengths are held between 0 and 262144, and all four buffers follow the clamped length.
    for (const auto& c : { Case { -4, 0 }, { 0, 0 }, { 63, 63 }, { 1000000, 262144 } })
    {
        store.reserve (c.asked);
        EXPECT_EQ (store.length, c.length);
        for (const auto* b : { &store.ring[0], &store.ring[1], &store.work[0], &store.work[1] })
            EXPECT_EQ ((int) b->size(), c.length);
    }
}

TEST (BlockTap, StepAndEntries)
{
    struct Case
    {
        double rate;
        int step;
    };
    // An entry covers a hundredth of a second, so 44100 Hz gives 441 samples. At 10 Hz that would
    // be less than one sample, so the step is held at 1; rates that are not positive use 480.
    for (const auto& c : { Case { 0.0, 480 }, { -1.0, 480 }, { 48000.0, 480 }, { 44100.0, 441 }, { 100.0, 1 }, { 10.0, 1 } })
    {
        dsp::BlockTap tap;
        tap.prepare ({ c.rate, 512, 1 });
        EXPECT_EQ (tap.step, c.step) << c.rate;
    }

    dsp::BlockTap tap;
    tap.prepare ({ 1000.0, 512, 1 }); // 10 samples per entry
    // 35 samples at 10 per entry make three finished entries and leave 5 samples in the running
    // one.
    std::vector<float> x (35, 0.1f);
    x[3] = -0.9f;
    x[12] = 0.5f;
    // Sample 31 lies in the unfinished fourth entry, so the three peaks read below do not depend
    // on it.
    x[31] = std::numeric_limits<float>::quiet_NaN();
    {
        qmtest::AllocationGuard guard;
        tap.feed (x.data(), (int) x.size());
        EXPECT_EQ (guard.allocations(), 0u);
        EXPECT_EQ (guard.frees(), 0u);
    }
    EXPECT_EQ (tap.written.load(), 3);
    const float peaks[] = { 0.9f, 0.5f, 0.1f };
    for (int s = 1; s <= 3; ++s)
    {
        dsp::BlockTap::Reading r;
        ASSERT_TRUE (tap.read (s, r)) << s;
        EXPECT_FLOAT_EQ (r.peak, peaks[s - 1]);
    }
    dsp::BlockTap::Reading r;
    // Sequence numbers start at 1, and entry 4 is still being filled, so neither 4 nor 0 can be
    // read.
    EXPECT_FALSE (tap.read (4, r));
    EXPECT_FALSE (tap.read (0, r));
    EXPECT_EQ (tap.runningCount, 5);
    // Preparing again keeps the history but restarts the running entry.
    tap.prepare ({ 1000.0, 512, 1 });
    EXPECT_EQ (tap.runningCount, 0);
    EXPECT_EQ (tap.written.load(), 3);
    // Overwritten entries are no longer readable.
    std::vector<float> more (10 * 600, 0.2f);
    // 600 more entries take the count from 3 to 603, by which time the slot of entry 3 has been
    // reused.
    tap.feed (more.data(), (int) more.size());
    EXPECT_FALSE (tap.read (3, r));
    EXPECT_TRUE (tap.read (tap.written.load(), r));
}

// An editor thread reads while the audio thread writes: a reader never sees an entry whose
// peak belongs to another sequence number.
TEST (BlockTapConcurrency, ReadersNeverSeeTornEntries)
{
    dsp::BlockTap tap;
    tap.prepare ({ 100.0, 512, 1 }); // one entry per sample
    std::atomic<bool> enough { false };
    std::thread writer ([&] {
        for (int i = 1; ! enough.load (std::memory_order_relaxed) && i < 100000000; ++i)
        {
            // Sequence numbers less than 1000 apart carry different peaks, so a peak paired with a
            // neighbouring number shows up.
            const float x = (float) (i % 1000) + 1.0f; // entry i carries (i % 1000) + 1
            tap.feed (&x, 1);
        }
    });
    long checked = 0;
    while (checked < 200000)
    {
        const int last = tap.written.load (std::memory_order_acquire);
        for (int s = std::max (1, last - 500); s <= last; ++s)
        {
            dsp::BlockTap::Reading r;
            // The writer may overtake the reader and reuse an entry. Such a read fails and is not
            // counted; only successful reads must match.
            if (tap.read (s, r))
            {
                ASSERT_EQ (r.peak, (float) (s % 1000) + 1.0f) << s;
                ++checked;
            }
        }
    }
    enough = true;
    writer.join();
}

TEST (DelayLine, Construction)
{
    struct Case
    {
        int capacity, stored, samples;
    };
    // The buffer has one sample more than the capacity, so a line of capacity 0 still has a slot
    // to write to. Negative capacities are stored as 0.
    for (const auto& c : { Case { 0, 0, 1 }, { -3, 0, 1 }, { 100, 100, 101 } })
    {
        const dsp::DelayLine line (c.capacity);
        EXPECT_EQ (line.capacity, c.stored);
        EXPECT_EQ ((int) line.buffer.size(), c.samples);
        EXPECT_EQ (line.writePosition, 0);
        EXPECT_EQ (line.readPosition, 0);
        for (float v : line.buffer)
            EXPECT_EQ (v, 0.0f);
    }
}
} // namespace
