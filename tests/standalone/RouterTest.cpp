// The input router on plain arrays: its mix against a direct sum of the inputs, the 20 ms
// ramp, chunking, the meters, and the audio thread's freedom from allocation and locks.

#include "standalone/inputs/Router.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using standaloneInputs::Mode;
using standaloneInputs::Route;
using standaloneInputs::Router;

/** A device's active inputs as channels: device input j carries its own tone and offset,
    so any wrong pick or gain shows. */
struct Device
{
    // Only active inputs get a channel, packed in ascending order, so channels[i] belongs to
    // device input inputOf[i]. With inputs 0, 4 and 9 active, channel 1 is input 4.
    Device (std::uint64_t activeMask, int numSamples) : mask (activeMask)
    {
        for (int j = 0; j < 64; ++j)
            if ((mask >> j) & 1u)
            {
                inputOf.push_back (j);
                auto& channel = channels.emplace_back ((size_t) numSamples);
                // The offset alone is heard at sample 0, where the sine is 0: input 3 starts at
                // 0.04. The higher the input, the faster its tone.
                for (int s = 0; s < numSamples; ++s)
                    channel[(size_t) s] = 0.01f * (float) (j + 1) + 0.2f * std::sin (0.05f * (float) ((j + 1) * s));
            }
        for (auto& c : channels)
            pointers.push_back (c.data());
    }

    /** Device input j's sample s, 0 when the device does not deliver input j. */
    float sample (int j, int s) const
    {
        for (size_t i = 0; i < inputOf.size(); ++i)
            if (inputOf[i] == j)
                return channels[i][(size_t) s];
        return 0.0f;
    }

    std::uint64_t mask;
    std::vector<int> inputOf;
    std::vector<std::vector<float>> channels;
    // Point into this object's own channels, in the packed layout that process() takes. A copied
    // Device would still point at the original's buffers.
    std::vector<const float*> pointers;
};

/** The mix a route should give on output k, summed directly from the inputs. */
float expected (const Route& r, const Device& d, int k, int s)
{
    // single ignores k, so each output carries the left input. both halves each side, so one input
    // summed with itself comes out at its own level. stereo leaves outputs from 2 on silent.
    switch (r.mode)
    {
        case Mode::single: return d.sample (r.left, s);
        case Mode::both: return 0.5f * d.sample (r.left, s) + 0.5f * d.sample (r.right, s);
        case Mode::stereo: return k == 0 ? d.sample (r.left, s) : k == 1 ? d.sample (r.right, s)
                                                                         : 0.0f;
    }
    return 0.0f;
}

TEST (RouterRealTime, SettledRoutesGiveTheirMixOnEveryOutput)
{
    constexpr int n = 256;
    const struct
    {
        const char* name;
        Route route;
        std::uint64_t active;
        int outputs;
        // Indices of outputs passed as null pointers; the outputs around them must still be
        // filled.
        std::vector<int> nullOutputs;
    } cases[] = {
        { "single", { Mode::single, 2, 0 }, 0xff, 2, {} },
        { "both", { Mode::both, 1, 4 }, 0xff, 2, {} },
        { "stereo", { Mode::stereo, 2, 5 }, 0xff, 2, {} },
        { "one input both sides", { Mode::stereo, 3, 3 }, 0xff, 2, {} },
        { "one input summed with itself", { Mode::both, 3, 3 }, 0xff, 2, {} },
        { "inputs 63 and 64", { Mode::stereo, 62, 63 }, ~0ull, 2, {} },
        { "inputs 63 and 64 summed", { Mode::both, 62, 63 }, ~0ull, 2, {} },
        { "an input the device does not deliver", { Mode::both, 1, 5 }, 0b000011, 2, {} },
        { "sparse active inputs", { Mode::stereo, 4, 9 }, (1ull << 4) | (1ull << 9) | 1ull, 2, {} },
        { "one output", { Mode::stereo, 1, 2 }, 0xff, 1, {} },
        { "null second output", { Mode::stereo, 1, 2 }, 0xff, 2, { 1 } },
        { "extra outputs copy the third", { Mode::single, 6, 0 }, 0xff, 6, { 2 } },
        { "extra outputs in stereo stay silent", { Mode::stereo, 0, 1 }, 0xff, 5, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Device device (c.active, n);
        Router router;
        // Published before reset, the route is in force from sample 0 with no ramp, which the
        // comparison below relies on. A route published after reset ramps in, as the next test
        // shows.
        router.publish (c.route);
        router.reset (48000.0, c.active);

        // 99 is far outside the signal's range, so a sample the router leaves unwritten fails.
        // Silent outputs must therefore be written as zeros, not skipped.
        std::vector<std::vector<float>> out ((size_t) c.outputs, std::vector<float> (n, 99.0f));
        std::vector<float*> outPointers;
        for (auto& o : out)
            outPointers.push_back (o.data());
        for (int k : c.nullOutputs)
            outPointers[(size_t) k] = nullptr;

        {
            // The guard's counters belong to the calling thread and run only while it lives, so
            // the scope holds little but the process() call. The buffers are allocated before it.
            // In a sanitizer build locks are not counted and locks() stays 0.
            qmtest::AllocationGuard guard;
            router.process (device.pointers.data(), (int) device.pointers.size(), outPointers.data(), c.outputs, n);
            EXPECT_EQ (guard.allocations(), 0u);
            EXPECT_EQ (guard.locks(), 0u);
        }

        for (int c2 = 0; c2 < c.outputs; ++c2)
        {
            if (outPointers[(size_t) c2] == nullptr)
                continue;
            // Channels from 2 on all carry the third output.
            const int k = std::min (c2, 2);
            // For example, output 4 is compared as k = 2: the picked input in single, silence in
            // stereo. In the case whose output 2 is null, outputs 3 to 5 are still checked this
            // way.
            for (int s = 0; s < n; ++s)
                ASSERT_NEAR (out[(size_t) c2][(size_t) s], expected (c.route, device, k, s), 1.0e-6f)
                    << "channel " << c2 << " sample " << s;
        }
    }
}

TEST (RouterRealTime, RouteChangesRampOverTwentyMillisecondsAndLandExactly)
{
    // 20 ms is 960 samples at 48 kHz and 882 at 44.1 kHz; the expected counts until the ramp
    // reports its end are two higher.
    for (const auto& [rateHz, rampSamples] : { std::pair { 48000.0, 962 }, std::pair { 44100.0, 884 } })
    {
        SCOPED_TRACE (rateHz);
        // Input 0 silent, input 1 at a steady 1: the output is input 1's gain.
        std::vector<float> silent (1, 0.0f), one (1, 1.0f);
        const float* inputs[] { silent.data(), one.data() };
        Router router;
        router.publish ({ Mode::single, 0, 0 });
        router.reset (rateHz, 0b11);
        // Coming after the reset, this change starts the ramp: input 1's gain climbs from 0 while
        // silent input 0 adds nothing to the output.
        router.publish ({ Mode::single, 1, 0 });

        const double perSample = 1.0 / (rateHz * 0.02);
        int landedAt = -1;
        // One sample per call, so the one-sample input buffers serve again each time and the
        // ramp's state has to carry over between calls.
        for (int s = 0; s < 2000; ++s)
        {
            float out = 0.0f;
            float* outputs[] { &out };
            router.process (inputs, 2, outputs, 1, 1);
            // At 48 kHz the last sample held to the straight line is 958, expected at 959/960.
            // Beyond the nominal length the formula would pass 1 while the gain stops there, so
            // the end is left to the exact check below.
            if (s < rampSamples - 3)
            {
                ASSERT_NEAR (out, (s + 1) * perSample, 1.0e-4) << "sample " << s;
            }
            if (landedAt < 0 && router.rampSamplesLeft() == 0)
                landedAt = s + 1;
            // Runs in the same pass that finds the landing, so the sample that ends the ramp must
            // already be exactly 1, with no rounding left over.
            if (landedAt > 0)
            {
                ASSERT_EQ (out, 1.0f) << "sample " << s;
            }
        }
        EXPECT_EQ (landedAt, rampSamples);
    }
}

TEST (RouterRealTime, WholeBlocksAndUnevenChunksAgree)
{
    // Long enough for both route changes: the one at sample 1000 arrives while the 20 ms ramp
    // begun at 500 is still running, and the settled stretch after it is compared too.
    constexpr int n = 3000;
    Device device (0xf, n);
    const auto run = [&] (const std::vector<int>& chunks) {
        Router router;
        router.publish ({ Mode::single, 0, 0 });
        router.reset (48000.0, 0xf);
        std::vector<float> left (n), right (n);
        int at = 0, chunk = 0;
        while (at < n)
        {
            // The same route is published again before each later chunk. If a repeat restarted the
            // ramp, the two chunk patterns would give different output.
            if (at >= 1000)
                router.publish ({ Mode::both, 3, 0 });
            else if (at >= 500)
                router.publish ({ Mode::stereo, 2, 1 });
            const int len = std::min (chunks[(size_t) (chunk++ % (int) chunks.size())], n - at);
            const float* in[4];
            // Inputs 0 to 3 are all active here, so channel i is device input i.
            for (int i = 0; i < 4; ++i)
                in[i] = device.pointers[(size_t) i] + at;
            float* out[] { left.data() + at, right.data() + at };
            router.process (in, 4, out, 2, len);
            at += len;
        }
        return std::pair { left, right };
    };
    // Both chunk patterns start a block at samples 500 and 1000, where the routes change.
    const auto whole = run ({ 500 });
    // These add up to 250, so two rounds end at sample 500 and four at 1000. A pattern that missed
    // those samples would change route at another place than the whole blocks do.
    const auto uneven = run ({ 1, 7, 64, 3, 125, 50 });
    for (int s = 0; s < n; ++s)
    {
        ASSERT_NEAR (whole.first[(size_t) s], uneven.first[(size_t) s], 1.0e-6f) << s;
        ASSERT_NEAR (whole.second[(size_t) s], uneven.second[(size_t) s], 1.0e-6f) << s;
    }
}

TEST (RouterRealTime, PeaksOnlyGrowUntilTakenAndMissingInputsAreSkipped)
{
    Router router;
    router.reset (48000.0, 0b101); // inputs 0 and 2 active
    std::vector<float> a { 0.1f, -0.5f, 0.2f }, b { 0.05f, 0.0f, -0.9f };
    const float* inputs[] { a.data(), b.data() };
    // With no outputs the meters still have to run. Channel 1 is input 2, the second active one,
    // and peaks are magnitudes: -0.5 counts as 0.5.
    router.process (inputs, 2, nullptr, 0, 3);
    std::vector<float> quieter { 0.2f, 0.1f, 0.0f };
    // The quieter block must not lower input 0's 0.5, and the null channel must leave input 2's
    // 0.9 alone.
    const float* second[] { quieter.data(), nullptr };
    router.process (second, 2, nullptr, 0, 3);
    EXPECT_FLOAT_EQ (router.takePeak (0), 0.5f);
    EXPECT_FLOAT_EQ (router.takePeak (2), 0.9f);
    // Taking a peak clears it. Input 1 is not active and 64 is past the last index, 63, so both
    // read 0.
    EXPECT_EQ (router.takePeak (0), 0.0f);
    EXPECT_EQ (router.takePeak (1), 0.0f);
    EXPECT_EQ (router.takePeak (64), 0.0f);
    router.process (inputs, 2, nullptr, 0, 0); // an empty block changes nothing
    EXPECT_EQ (router.takePeak (0), 0.0f);
}

TEST (RouterConcurrency, AudioThreadMixesWhileTheMessageThreadPicks)
{
    Router router;
    router.reset (48000.0, 0xff);
    Device device (0xff, 64);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    // The guard has to be made on this thread, since its counters are per thread, and after the
    // two vectors, whose allocations would otherwise count.
    std::thread audio ([&] {
        std::vector<float> left (64), right (64);
        float* out[] { left.data(), right.data() };
        qmtest::AllocationGuard guard;
        while (! stop.load())
        {
            router.process (device.pointers.data(), 8, out, 2, 64);
            blocks.fetch_add (1);
        }
        EXPECT_EQ (guard.allocations(), 0u);
        EXPECT_EQ (guard.locks(), 0u);
    });
    float seen = 0.0f;
    // Picks go on until the audio thread has mixed a good number of blocks (bounded), so a
    // loaded machine that starts the audio thread late still overlaps the two.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    for (int i = 0; i < 2000 || (blocks.load() < 200 && std::chrono::steady_clock::now() < deadline); ++i)
    {
        // Walks through modes and inputs at different paces: i = 14 gives stereo with inputs 6 and
        // 4.
        router.publish ({ (Mode) (i % 3), i % 8, (i / 3) % 8 });
        for (int j = 0; j < 8; ++j)
            seen = std::max (seen, router.takePeak (j));
        std::this_thread::yield();
    }
    // The thread must be joined before the locals it uses by reference go out of scope.
    stop = true;
    audio.join();
    // Above 0 only if a peak noted by the audio thread reached this one.
    EXPECT_GT (seen, 0.0f);
    // An index beyond the last input is held to the last: 70 comes back as 63.
    EXPECT_EQ (Router::decode (Router::encode ({ Mode::both, 70, -3 })).left, 63);
}
} // namespace
