// The rig player's playing side: preparation, chunking, gains, the two-slot blend of real
// captures against direct renders, and the stage filters against SciPy.

#include "capture/rigplayer/RigPlayer.h"

#include "capture/CaptureTestUtil.h"
#include "dsp/Signals.h"
#include "support/AllocationGuard.h"
#include "support/Measure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <sstream>
#include <thread>

namespace
{
using mirelka::rigplayer::ButterworthCascade;
using mirelka::rigplayer::RigPlayer;

// Puts a capture live in a play slot and tells the blend state about it, as the control
// side's activation does.
void installCapture (RigPlayer& player, int slot, std::uint64_t model, const capturetest::Bytes& bytes, std::int64_t warmup = 0)
{
    ASSERT_TRUE (player.stageSlot[slot].loadBytes (bytes.data(), bytes.size(), 0.0));
    player.swapSlot.store (slot);
    player.swapModel.store (model);
    player.swapLatency.store (warmup);
    player.swapDelay.store (0);
    player.swapPending.store (true, std::memory_order_release);
}

// A capture rendered by a stage of its own, with its level, at 48 kHz in mono.
std::vector<float> directRender (const capturetest::Bytes& bytes, const std::vector<float>& signal, int block)
{
    mirelka::nam::NamStage stage;
    EXPECT_TRUE (capturetest::loadStage (stage, bytes, 48000.0, block, 1));
    return capturetest::renderStage (stage, signal, block, true);
}

capturetest::Bytes identityCapture() { return capturetest::textBytes (capturetest::linearDocument ({ 1.0f }).dump()); }

// A player with the identity capture in slot 0 and the fade fully open.
void openIdentity (RigPlayer& player, double rate, int block, int numChannels)
{
    ASSERT_TRUE (player.prepare ({ rate, block, numChannels }));
    installCapture (player, 0, 1, identityCapture());
    player.wantedModel[0].store (1);
    std::vector<float> a ((size_t) block), b ((size_t) block);
    float* io[2] { a.data(), b.data() };
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE (player.process (io, numChannels, block));
    ASSERT_EQ (player.blend.fade, 1.0);
}

TEST (RigPlayer, PrepareAndProcessRules)
{
    RigPlayer player;
    std::vector<float> a (64, 0.5f), b (64, 0.25f);
    float* io[2] { a.data(), b.data() };
    EXPECT_FALSE (player.process (io, 1, 64)) << "before prepare";
    EXPECT_EQ (player.blockCount.load(), 1u);
    EXPECT_THAT (a, ::testing::Each (0.5f));

    EXPECT_FALSE (player.prepare ({ 96000.0, 0, 2 }));
    EXPECT_FALSE (player.prepare ({ 48000.0, 512, 3 }));
    EXPECT_FALSE (player.prepare ({ 48000.0, 512, 0 }));
    EXPECT_FALSE (player.process (io, 1, 64)) << "after a refused prepare";
    EXPECT_THAT (a, ::testing::Each (0.5f));
    EXPECT_EQ (player.blockCount.load(), 2u);

    for (const double rate : { 0.0, -1.0, 3000001.0, std::nan ("") })
    {
        ASSERT_TRUE (player.prepare ({ rate, 512, 2 })) << rate;
        EXPECT_EQ (player.sampleRate, 48000.0) << rate;
    }
    ASSERT_TRUE (player.prepare ({ 44100.0, 256, 2 }));
    EXPECT_EQ (player.sampleRate, 44100.0);
    EXPECT_EQ (player.parkSamples, 88200);
    EXPECT_EQ (player.lagFadeSamples, 441);

    const auto before = player.blockCount.load();
    EXPECT_TRUE (player.process (io, 2, 0));
    EXPECT_EQ (player.blockCount.load(), before + 1);
    EXPECT_FALSE (player.process (io, 3, 64));
    EXPECT_FALSE (player.process (nullptr, 1, 64));
    EXPECT_FALSE (player.process (io, -1, 64));
    EXPECT_FALSE (player.process (io, 1, -1));
    EXPECT_THAT (a, ::testing::Each (0.5f)) << "refused calls leave the buffers";

    // Without a usable capture the fade stays at 0: the captures give silence.
    EXPECT_TRUE (player.process (io, 2, 64));
    EXPECT_THAT (a, ::testing::Each (0.0f));
}

TEST (RigPlayer, ChunksTakeNewHandOverValues)
{
    // 1000 samples at block 256 run as 256, 256, 256, 232: the share moves once per chunk.
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, 256, 1 }));
    const auto bytes = identityCapture();
    installCapture (player, 0, 1, bytes);
    ASSERT_TRUE (player.stageSlot[1].loadBytes (bytes.data(), bytes.size(), 0.0));
    std::vector<float> x (1000, 1.0f);
    float* io[1] { x.data() };
    ASSERT_TRUE (player.process (io, 1, 1000));
    EXPECT_EQ (player.blockCount.load(), 1u);
    EXPECT_EQ (player.blend.fade, 1.0) << "four chunks, four quarter steps";
    // The fade rose by a quarter per chunk, ramped across each chunk's own length.
    const int starts[] = { 0, 256, 512, 768 };
    const int lengths[] = { 256, 256, 256, 232 };
    for (int k = 0; k < 4; ++k)
    {
        const float first = 0.25f * (float) k + 0.25f / (float) lengths[k];
        EXPECT_NEAR (x[(size_t) starts[k]], first, 1e-5f) << k;
        EXPECT_NEAR (x[(size_t) (starts[k] + lengths[k] - 1)], 0.25f * (float) (k + 1), 1e-5f) << k;
    }
}

TEST (RigPlayer, GainsMoveByTheTimeConstantOnALinearRamp)
{
    RigPlayer player;
    openIdentity (player, 48000.0, 480, 1);
    player.inputGain.store (0.5f);
    std::vector<float> x (480, 1.0f);
    float* io[1] { x.data() };
    ASSERT_TRUE (player.process (io, 1, 480));
    const float reached = 0.5f + 0.5f * std::exp (-1.0f);
    EXPECT_NEAR (player.inputGainNow, 0.684f, 1e-3f);
    EXPECT_NEAR (player.inputGainNow, reached, 1e-6f);
    for (int i = 0; i < 480; ++i)
        ASSERT_NEAR (x[(size_t) i], 1.0f + (float) (i + 1) * (reached - 1.0f) / 480.0f, 1e-6f) << i;

    // A gain at rest reaches its target exactly once no progress is left.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE (player.process (io, 1, 480));
    EXPECT_EQ (player.inputGainNow, 0.5f);

    player.outputGain.store (2.0f);
    player.prepare ({ 48000.0, 480, 1 });
    EXPECT_EQ (player.outputGainNow, 2.0f) << "prepare snaps the gains";
}

TEST (RigPlayer, MonoCallerAndDroppedChannels)
{
    RigPlayer player;
    openIdentity (player, 48000.0, 64, 2);
    player.stageSlot[1].loadBytes (identityCapture().data(), identityCapture().size(), 0.0);

    // A delay on slot 0 (faded in over 480 samples) fills its lag history on both channels.
    player.slotDelay[0].store ((1ull << 32) | 10u);
    std::vector<float> l (64, 1.0f), r (64, 2.0f);
    float* io[2] { l.data(), r.data() };
    for (int i = 0; i < 10; ++i)
    {
        std::fill (l.begin(), l.end(), 1.0f);
        std::fill (r.begin(), r.end(), 2.0f);
        ASSERT_TRUE (player.process (io, 2, 64));
    }
    EXPECT_EQ (player.lagLines[0].delayNow, 10);
    EXPECT_NE (player.lagLines[0].history[1][127], 0.0f);

    // One channel: channel 1's history is cleared and its stand-in stays zero.
    std::fill (l.begin(), l.end(), 1.0f);
    ASSERT_TRUE (player.process (io, 1, 64));
    EXPECT_THAT (player.lagLines[0].history[1], ::testing::Each (0.0f));
    EXPECT_THAT (player.silence[1], ::testing::Each (0.0f));
    EXPECT_THAT (r, ::testing::Each (2.0f)) << "a channel not given is not written";
    EXPECT_FLOAT_EQ (l[63], 1.0f);

    // Channel 1 returns without stale samples: its first 10 outputs are the delay's zeros.
    std::fill (l.begin(), l.end(), 1.0f);
    std::fill (r.begin(), r.end(), 2.0f);
    ASSERT_TRUE (player.process (io, 2, 64));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (r[(size_t) i], 0.0f) << i;
    EXPECT_FLOAT_EQ (r[10], 2.0f);
}

TEST (RigPlayer, TwoCapturesBlendAsTheirWeightedSum)
{
    const auto a = capturetest::fixtureBytes ("nam/ac10.nam");
    const auto b = capturetest::fixtureBytes ("nam/deluxe.nam");
    auto signal = capturetest::readAudio (qmtest::fixture ("audio/di_guitar_lead.wav").string(), 48000 * 2);
    const int block = 64;

    const auto renderA = directRender (a, signal, block);
    const auto renderB = directRender (b, signal, block);

    for (const double w : { 0.0, 0.3, 0.5, 1.0 })
    {
        RigPlayer player;
        ASSERT_TRUE (player.prepare ({ 48000.0, block, 1 }));
        installCapture (player, 0, 1, a);
        player.wantedModel[0].store (1);
        player.wantedModel[1].store (2);
        player.wantedWeight.store ((float) w);
        std::vector<float> out = signal;
        double lastPosition = 0.0, lastFade = 0.0;
        for (size_t pos = 0; pos < out.size(); pos += block)
        {
            if (pos == (size_t) block * 2)
                installCapture (player, 1, 2, b, 4 * block);
            float* io[1] { out.data() + pos };
            ASSERT_TRUE (player.process (io, 1, (int) std::min<size_t> (block, out.size() - pos)));
            EXPECT_LE (std::abs (player.blend.position - lastPosition), 0.25 + 1e-12);
            EXPECT_LE (std::abs (player.blend.fade - lastFade), 0.25 + 1e-12);
            lastPosition = player.blend.position;
            lastFade = player.blend.fade;
        }
        EXPECT_FLOAT_EQ ((float) player.blend.position, (float) w);
        const size_t warm = (size_t) block * 20;
        float worst = 0.0f;
        for (size_t i = warm; i < out.size(); ++i)
            worst = std::max (worst, std::abs (out[i] - ((1.0f - (float) w) * renderA[i] + (float) w * renderB[i])));
        EXPECT_LT (worst, 1e-6f) << "weight " << w;
    }
}

TEST (RigPlayer, AWeightSweepMakesNoLargerStepsThanTheCaptures)
{
    const auto a = capturetest::fixtureBytes ("nam/ac10.nam");
    const auto b = capturetest::fixtureBytes ("nam/deluxe.nam");
    auto signal = capturetest::readAudio (qmtest::fixture ("audio/di_guitar_lead.wav").string(), 48000 + 48000 / 4);
    const int block = 64;

    const auto renderA = directRender (a, signal, block);
    const auto renderB = directRender (b, signal, block);

    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, block, 1 }));
    installCapture (player, 0, 1, a);
    installCapture (player, 1, 2, b); // the later news wins the flag; slot 0 is told below
    player.blend.install (0, 1, 0);
    player.wantedModel[0].store (1);
    player.wantedModel[1].store (2);
    std::vector<float> out = signal;
    const size_t start = 48000 / 4, sweep = 48000;
    for (size_t pos = 0; pos < out.size(); pos += block)
    {
        const double t = pos < start ? 0.0 : (double) (pos - start) / (double) sweep;
        player.wantedWeight.store ((float) std::min (1.0, t));
        float* io[1] { out.data() + pos };
        ASSERT_TRUE (player.process (io, 1, (int) std::min<size_t> (block, out.size() - pos)));
    }
    const auto largestStep = [start] (const std::vector<float>& x)
    {
        float m = 0.0f;
        for (size_t i = start + 1; i < x.size(); ++i)
            m = std::max (m, std::abs (x[i] - x[i - 1]));
        return m;
    };
    EXPECT_LE (largestStep (out), std::max (largestStep (renderA), largestStep (renderB)));
}

// A signal through a cascade on channel 0.
std::vector<float> throughCascade (ButterworthCascade& c, std::vector<float> x)
{
    c.process (0, x.data(), (int) x.size());
    return x;
}

TEST (RigPlayer, StageFiltersMatchSciPyButterworth)
{
    // The impulse response against SciPy's filtering of an impulse in double precision by
    // its own Butterworth design (any pairing of the sections gives the same response).
    const double fs = 48000.0;
    constexpr int length = 4096;
    struct Design { bool highPass; double hz; int order; };
    std::vector<Design> designs;
    for (int order = 1; order <= 8; ++order)
    {
        designs.push_back ({ true, 80.0, order });
        designs.push_back ({ false, 6000.0, order });
    }
    std::ostringstream script;
    script.precision (17);
    script << "import numpy as np\nfrom scipy import signal\nx = np.zeros(" << length << ")\nx[0] = 1.0\n";
    for (const auto& d : designs)
        script << "sos = signal.butter(" << d.order << ", " << d.hz << ", btype='" << (d.highPass ? "highpass" : "lowpass")
               << "', fs=" << fs << ", output='sos')\n"
               << "print(' '.join(repr(v) for v in signal.sosfilt(sos, x)))\n";
    const auto reference = qmtest::parseNumbers (qmtest::runPython (script.str()));
    ASSERT_EQ (reference.size(), (size_t) length * designs.size());

    std::vector<float> impulse (length, 0.0f);
    impulse[0] = 1.0f;
    for (size_t d = 0; d < designs.size(); ++d)
    {
        ButterworthCascade cascade;
        cascade.design (designs[d].highPass, designs[d].hz, designs[d].order, fs);
        EXPECT_EQ (cascade.sectionCount(), (designs[d].order + 1) / 2);
        const auto h = throughCascade (cascade, impulse);
        for (size_t i = 0; i < (size_t) length; ++i)
            ASSERT_NEAR (h[i], reference[d * length + i], 2e-6)
                << (designs[d].highPass ? "high" : "low") << "-pass order " << designs[d].order << " at sample " << i;
    }

    // Off leaves the signal as it is; a high-pass above 0.45 fs sounds as one at 21.6 kHz.
    const auto noise = qmtest::noise (2048, 3);
    ButterworthCascade c;
    c.design (false, 30000.0, 2, fs);
    EXPECT_EQ (c.sectionCount(), 0) << "a low-pass above 0.45 fs is off";
    EXPECT_EQ (throughCascade (c, noise), noise);
    c.design (true, 30000.0, 2, fs);
    ButterworthCascade at;
    at.design (true, 21600.0, 2, fs);
    ASSERT_EQ (c.sectionCount(), 1);
    EXPECT_EQ (throughCascade (c, noise), throughCascade (at, noise)) << "a high-pass above 0.45 fs is designed at 21.6 kHz";
    for (const int order : { 0, 9, -1 })
    {
        c.design (true, 100.0, order, fs);
        EXPECT_EQ (c.sectionCount(), 0) << order;
        EXPECT_EQ (throughCascade (c, noise), noise) << order;
    }
    c.design (true, 0.0, 2, fs);
    EXPECT_EQ (c.sectionCount(), 0);
    EXPECT_EQ (throughCascade (c, noise), noise);
}

TEST (RigPlayer, PostStageFilterOnAMonoCallerFiltersChannelZeroOnly)
{
    RigPlayer player;
    openIdentity (player, 48000.0, 64, 2);
    player.stageFilters[0].hz.store (1000.0);
    player.stageFilters[0].order.store (2);
    player.stageFilters[0].placement.store (2);
    player.stageFiltersVersion.fetch_add (1);

    std::vector<float> dc (64, 1.0f), other (64, 1.0f);
    float* io[2] { dc.data(), other.data() };
    ASSERT_TRUE (player.process (io, 1, 64));
    EXPECT_EQ (player.stageFilterPlacement[0], 2);
    EXPECT_EQ (player.stageFilterPlacement[1], 0);
    // Reference: the same design run directly over the same step.
    ButterworthCascade reference;
    reference.design (true, 1000.0, 2, 48000.0);
    std::vector<float> expected (64, 1.0f);
    reference.process (0, expected.data(), 64);
    EXPECT_THAT (dc, ::testing::Pointwise (::testing::FloatNear (1e-6f), expected));
    EXPECT_THAT (other, ::testing::Each (1.0f));

    // Channel 1 was never filtered: joining now it starts from clean states, while channel 0
    // goes on from where it was.
    std::vector<float> left (64, 1.0f), right (64, 1.0f);
    float* both[2] { left.data(), right.data() };
    ASSERT_TRUE (player.process (both, 2, 64));
    std::vector<float> goesOn (64, 1.0f), fresh (64, 1.0f);
    reference.process (0, goesOn.data(), 64);
    ButterworthCascade clean;
    clean.design (true, 1000.0, 2, 48000.0);
    clean.process (1, fresh.data(), 64);
    EXPECT_THAT (left, ::testing::Pointwise (::testing::FloatNear (1e-6f), goesOn));
    EXPECT_THAT (right, ::testing::Pointwise (::testing::FloatNear (1e-6f), fresh)) << "channel 1 starts clean";
}

TEST (RigPlayerRealTime, ProcessAllocatesNothingAndTakesNoLock)
{
    const auto a = capturetest::fixtureBytes ("nam/ac10.nam");
    for (const int numChannels : { 1, 2 })
    {
        RigPlayer player;
        ASSERT_TRUE (player.prepare ({ 48000.0, 256, numChannels }));
        installCapture (player, 0, 1, a);
        player.wantedModel[0].store (1);
        player.wantedModel[1].store (2);
        player.wantedWeight.store (0.5f);
        player.stageFilters[1].hz.store (8000.0);
        player.stageFilters[1].order.store (3);
        player.stageFilters[1].placement.store (1);
        player.stageFiltersVersion.fetch_add (1);
        player.hasBlend.store (true);
        player.dryGain.store (0.2f);
        std::vector<float> l (1000), r (1000);
        const auto signal = capturetest::testSignal (1000, 48000.0);
        for (int callChannels = 0; callChannels <= numChannels; ++callChannels)
            for (const int n : { 1, 17, 64, 256, 1000 })
            {
                std::copy_n (signal.begin(), n, l.begin());
                std::copy_n (signal.begin(), n, r.begin());
                float* io[2] { l.data(), r.data() };
                qmtest::AllocationGuard guard;
                player.process (io, callChannels, n);
                player.slotDelay[0].store ((1ull << 32) | (unsigned) (n % 50));
                EXPECT_EQ (guard.allocations(), 0u) << numChannels << " " << callChannels << " " << n;
                EXPECT_EQ (guard.locks(), 0u) << numChannels << " " << callChannels << " " << n;
            }
        EXPECT_NE (player.request.load(), 0u) << "slot 1 asked for model 2";
    }
}

TEST (RigPlayerConcurrency, MessageThreadWritesEveryHandOverMember)
{
    const auto a = capturetest::fixtureBytes ("nam/ac10.nam");
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, 128, 2 }));
    installCapture (player, 0, 1, a);
    std::atomic<bool> stop { false };
    std::thread control ([&]
    {
        for (std::uint64_t i = 0; ! stop.load(); ++i)
        {
            player.wantedModel[0].store (1 + (i & 1));
            player.wantedModel[1].store (2);
            player.wantedWeight.store ((float) (i % 10) / 10.0f);
            player.slotDelay[i & 1].store (((i & 3) << 32) | (i % 40));
            player.inputGain.store (0.5f + (float) (i % 3) * 0.25f);
            player.outputGain.store (1.0f - (float) (i % 2) * 0.5f);
            player.beyondGain.store (1.0f);
            player.slotLevel[i & 1].store (0.9f);
            player.setLevelCompensation ((i & 4) != 0);
            player.dryGain.store (0.1f);
            player.wetGain.store (0.9f);
            player.hasBlend.store ((i & 8) != 0);
            player.toneFilterOff[0].store (true);
            player.dryFilterOff.store (true);
            player.stageFilters[i & 1].hz.store (100.0 + (double) (i % 7) * 50.0);
            player.stageFilters[i & 1].order.store (1 + (int) (i % 4));
            player.stageFilters[i & 1].placement.store (1 + (int) (i & 1));
            player.stageFiltersVersion.fetch_add (1, std::memory_order_release);
            player.swapSlot.store (1);
            player.swapModel.store (2);
            player.swapLatency.store (64);
            player.swapDelay.store ((int) (i % 20));
            player.swapPending.store ((i % 5) == 0, std::memory_order_release);
            player.failedSlot.store ((i % 7) == 0 ? 2 : 0, std::memory_order_release);
            player.alignmentReset.store ((i % 11) == 0, std::memory_order_release);
            player.request.exchange (0);
            player.playing[1].store (&player.stageSlot[1], std::memory_order_release);
            std::this_thread::yield();
        }
    });
    std::vector<float> l (128), r (128);
    const auto signal = capturetest::testSignal (128, 48000.0);
    for (int block = 0; block < 400; ++block)
    {
        std::copy (signal.begin(), signal.end(), l.begin());
        std::copy (signal.begin(), signal.end(), r.begin());
        float* io[2] { l.data(), r.data() };
        player.process (io, 2, 128);
        for (float v : l)
            ASSERT_TRUE (std::isfinite (v));
    }
    stop.store (true);
    control.join();
}
} // namespace
