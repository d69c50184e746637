/*
 * Checks how an instance of a capture derives its rate figures, gain and tails, and how a stage
 * behaves around it: what it refuses, what it passes through and what it keeps when prepared
 * again. Captures are either small Linear documents written in memory, whose output can be worked
 * out by hand, or model files from the fixtures. The bytes go through NamStage::build or
 * capturetest::loadStage into a stage, and blocks are then processed in place. Tests share no
 * stage, but within a test the order of calls matters, because tail counters and fed flags carry
 * over from block to block.
 */
#include "capture/CaptureTestUtil.h"

#include "capture/rigplayer/NamStage.h"
#include "capture/nam/Nam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using capturetest::Bytes;
using mirelka::nam::NamStage;
using nlohmann::json;

Bytes linearNam (const std::vector<float>& taps, const json& extra = json::object())
{
    return capturetest::textBytes (capturetest::linearDocument (taps, extra).dump());
}

/** A Linear model whose receptive field plus its extra tail is 8192 samples. */
Bytes longLinear()
{
    // 6145 taps reach back 6144 samples, which is 2048 short of the 8192 that the tail figures
    // below are based on. Changing the count changes every expected tail.
    std::vector<float> taps (6145, 0.0f);
    // Only the first tap is non-zero, so the model passes its input unchanged although its tail is
    // long.
    taps[0] = 1.0f;
    return linearNam (taps);
}

// Copies the bytes into shared ownership, the form build takes; a mono instance can go on holding
// them after the caller is done.
std::shared_ptr<const std::vector<std::uint8_t>> shared (const Bytes& b)
{
    return std::make_shared<const std::vector<std::uint8_t>> (b);
}

// The pointer stays owned by the stage and is null when nothing is live. The tests also compare it
// to see whether an instance was kept.
NamStage::Instance* liveOf (NamStage& stage)
{
    return stage.state().live.load();
}

/** Runs the same blocks into both channels of a stereo stage. */
void playStereo (NamStage& stage, int blocks, int n)
{
    // The buffers are filled once and processed in place, so each later block gets the previous
    // block's output as its input.
    std::vector<float> l (n, 0.1f), r (n, -0.1f);
    float* ch[] = { l.data(), r.data() };
    // A failing ASSERT here returns from this helper only; the calling test carries on.
    for (int i = 0; i < blocks; ++i)
        ASSERT_TRUE (stage.process (ch, 2, n, true));
}

// Passes channel 0 alone. On a stage prepared for two channels this leaves channel 1 without
// input, which is what starts its tail draining.
void playMono (NamStage& stage, int blocks, int n)
{
    std::vector<float> l (n, 0.1f);
    float* ch[] = { l.data() };
    for (int i = 0; i < blocks; ++i)
        ASSERT_TRUE (stage.process (ch, 1, n, true));
}
} // namespace

//==============================================================================
TEST (NamStage, RateFiguresFollowTheHostRate)
{
    struct Case
    {
        double rate;
        bool converting;
        int latency, modelBlock, tail;
    };
    // Latency is 32 samples at the host rate plus 32 at the model rate: at 44.1 kHz 32 + 32 *
    // 44100 / 48000 = 61.4, giving 61. The model block is 512 host frames taken to 48 kHz, rounded
    // up, plus 16: 557.3 becomes 558, then 574. The 8192 model samples last 7526.4 host samples at
    // 44.1 kHz and 16384 at 96 kHz; the tails listed exceed that by about twice the latency. A
    // host at 48000.3 Hz still counts as 48 kHz, so nothing is converted.
    const Case cases[] = {
        { 48000.0, false, 0, 528, 8192 },
        { 48000.3, false, 0, 528, 8192 },
        { 44100.0, true, 61, 574, 7650 },
        { 96000.0, true, 96, 272, 16576 },
    };
    const auto bytes = shared (longLinear());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto built = NamStage::build (bytes, c.rate, 512, 0.0, 1, 1);
        ASSERT_TRUE (built && built->instance);
        const auto& inst = *built->instance;
        EXPECT_TRUE (inst.isReady());
        EXPECT_EQ (inst.isConverting(), c.converting);
        EXPECT_EQ (inst.conversionLatency(), c.latency);
        EXPECT_EQ (inst.modelBlock(), c.modelBlock);
        EXPECT_EQ (inst.tailLength(), c.tail);
        // The document states no sample rate, so the model runs at 48 kHz whatever the host rate
        // is.
        EXPECT_EQ (inst.modelRunRate(), 48000.0);
        EXPECT_TRUE (inst.model (0)->prewarmOnReset()); // switched off only while the load job prepares

        NamStage stage;
        stage.prepare (c.rate, 512, 1);
        // Ownership moves to the stage here, so the checks made through inst have to come first.
        ASSERT_TRUE (stage.install (std::move (built)));
        EXPECT_EQ (namz::latencyOf (stage), c.latency);
    }
}

TEST (NamStage, BuildersRefuseWhatCannotPlay)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool accepted;
    };
    const Case cases[] = {
        { "no rate given", linearNam ({ 1.0f }), true },
        { "48 kHz", linearNam ({ 1.0f }, { { "sample_rate", 48000 } }), true },
        { "within half a hertz", linearNam ({ 1.0f }, { { "sample_rate", 48000.4 } }), true },
        { "44.1 kHz", linearNam ({ 1.0f }, { { "sample_rate", 44100 } }), true },
        { "96 kHz", linearNam ({ 1.0f }, { { "sample_rate", 96000 } }), true },
        { "4 kHz", linearNam ({ 1.0f }, { { "sample_rate", 4000 } }), false },
        { "1 MHz", linearNam ({ 1.0f }, { { "sample_rate", 1.0e6 } }), false },
        { "two channels in", capturetest::textBytes ([] {
              // Starts from a valid document and changes one field, so the refusal can only come
              // from the channel count.
              auto d = capturetest::linearDocument ({ 1.0f });
              d["config"]["in_channels"] = 2;
              return d.dump(); }()), false },
        { "not a capture", capturetest::textBytes ("NAMZ garbage"), false },
        { "empty", {}, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One host rate matches a 48 kHz model and the other needs converters for it; acceptance
        // must not depend on which is used.
        for (double rate : { 48000.0, 44100.0 })
        {
            auto built = NamStage::build (shared (c.bytes), rate, 256, 0.0, 2, 0);
            // A refusal may show as no result, a result without an instance, or an instance that
            // is not ready; all three count the same.
            EXPECT_EQ (built && built->instance && built->instance->isReady(), c.accepted);
            NamStage stage;
            EXPECT_EQ (capturetest::loadStage (stage, c.bytes, rate, 256, 2), c.accepted);
            // A refused load must leave the stage empty, not with a half-prepared instance live.
            EXPECT_EQ (liveOf (stage) != nullptr, c.accepted);
        }
    }
    EXPECT_FALSE (NamStage::build (nullptr, 48000.0, 256, 0.0, 2, 0));
}

TEST (NamStage, RecurrentTailIsHalfASecondAtLeast)
{
    const auto bytes = shared (capturetest::fixtureBytes ("nam/lstm.nam"));
    auto built = NamStage::build (bytes, 48000.0, 512, 0.0, 1, 1);
    ASSERT_TRUE (built && built->instance);
    const auto& inst = *built->instance;
    EXPECT_EQ (inst.modelCount(), 2); // recurrent captures always get one model per channel
    // The bytes are kept only while a second model may still have to be made from them, and here
    // both exist from the start.
    EXPECT_FALSE (inst.keepsSource());
    // Half a second at 48 kHz is 24000 samples. The upper bound leaves room for the receptive
    // field, or 2048 if that is larger, and 2048 more.
    EXPECT_GE (inst.tailLength(), 24000);
    EXPECT_LE (inst.tailLength(), 24000 + std::max (inst.receptiveField(), 2048) + 2048);
}

// The level gain brings a model with a loudness figure to -18 dB before the level; with
// apply level off the model plays at unity.
TEST (NamStage, LevelGain)
{
    struct Case
    {
        const char* name;
        json extra;
        double levelDb;
        bool apply;
        float gain;
    };
    // The gain in dB is -18 minus the loudness, plus the level. For -10 that is -8 dB, a factor of
    // about 0.398; for -30 with +6 dB it is 12 + 6 = 18 dB, about 7.94. Without a loudness figure
    // only the level counts, so -6 dB gives about 0.501.
    const Case cases[] = {
        { "loudness -10", { { "metadata", { { "loudness", -10.0 } } } }, 0.0, true, std::pow (10.0f, -8.0f * 0.05f) },
        { "loudness -10, level off", { { "metadata", { { "loudness", -10.0 } } } }, 0.0, false, 1.0f },
        { "loudness -30, +6 dB", { { "metadata", { { "loudness", -30.0 } } } }, 6.0, true, std::pow (10.0f, 18.0f * 0.05f) },
        { "no loudness, -6 dB", json::object(), -6.0, true, std::pow (10.0f, -6.0f * 0.05f) },
    };
    const auto x = capturetest::testSignal (1500, 48000.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NamStage stage;
        ASSERT_TRUE (capturetest::loadStage (stage, linearNam ({ 1.0f }, c.extra), 48000.0, 512, 1, c.levelDb));
        const auto y = capturetest::renderStage (stage, x, 512, c.apply);
        float worst = 0.0f;
        for (std::size_t i = 0; i < x.size(); ++i)
            worst = std::max (worst, std::abs (y[i] - x[i] * c.gain));
        // No rounding difference is allowed, which is why the expected gains are computed in
        // float. It works because one unity tap at 48 kHz involves no converters.
        EXPECT_EQ (worst, 0.0f);
        EXPECT_EQ (namz::hasLoudness (stage), c.extra.contains ("metadata"));
    }
}

TEST (NamStage, MonoInstanceGrowsItsSecondModelFromTheKeptBytes)
{
    const auto bytes = shared (capturetest::fixtureBytes ("nam/wavenet.nam"));
    auto built = NamStage::build (bytes, 48000.0, 256, 0.0, 1, 0);
    ASSERT_TRUE (built && built->instance);
    EXPECT_EQ (built->instance->modelCount(), 1);
    EXPECT_TRUE (built->instance->keepsSource());

    // A stereo stage prepares the mono instance for two channels on install.
    NamStage stage;
    stage.prepare (48000.0, 256, 2);
    ASSERT_TRUE (stage.install (std::move (built)));
    auto* inst = liveOf (stage);
    ASSERT_NE (inst, nullptr);
    EXPECT_EQ (inst->modelCount(), 2);
    // With the second model made, the source bytes are no longer needed and are let go.
    EXPECT_FALSE (inst->keepsSource());

    // Both channels play the same capture from the same state.
    auto l = capturetest::testSignal (1000, 48000.0);
    auto r = l;
    float* ch[] = { l.data(), r.data() };
    ASSERT_TRUE (stage.process (ch, 2, 1000, false));
    // Neither model has played a block before this one, so a second model that started from a
    // different state would show up as a difference.
    EXPECT_EQ (capturetest::maxAbsDifference (l, r), 0.0f);
}

TEST (NamStage, ArgumentChecks)
{
    const auto bytes = shared (linearNam ({ 0.5f }));
    auto built = NamStage::build (bytes, 48000.0, 64, 0.0, 1, 0);
    ASSERT_TRUE (built && built->instance);
    auto& inst = *built->instance;
    std::vector<float> a (64, 1.0f), b (64, 1.0f);
    // The third pointer is null, so the three-channel call below has to be turned down before that
    // channel is read.
    float* ch[] = { a.data(), b.data(), nullptr };

    EXPECT_TRUE (inst.process (ch, 1, 0));
    EXPECT_EQ (a[0], 1.0f);
    EXPECT_FALSE (inst.process (ch, 2, 64)); // mono instance
    EXPECT_FALSE (inst.process (ch, 3, 64));
    EXPECT_FALSE (inst.process (ch, -1, 64));
    EXPECT_FALSE (inst.process (ch, 1, -1));
    // The refused calls must not have changed the audio, not even in the channel that could have
    // been played.
    EXPECT_EQ (a[0], 1.0f);
    EXPECT_TRUE (inst.process (ch, 1, 64));
    EXPECT_EQ (a[0], 0.5f);

    NamStage stage;
    stage.prepare (48000.0, 64, 1);
    EXPECT_TRUE (stage.process (ch, 1, 64, true)); // nothing live: audio untouched
    EXPECT_EQ (a[0], 0.5f);
    // A null channel array is an error once a channel is announced, even with nothing live; with
    // zero channels, as in the last check, it is accepted.
    EXPECT_FALSE (stage.process (nullptr, 1, 64, true));
    EXPECT_FALSE (stage.process (ch, 2, 64, true)); // more channels than prepared
    EXPECT_TRUE (stage.process (nullptr, 0, 64, true));
}

// A channel that stops getting input is fed silence until its tail has gone through, then
// rests; only that silence counts as tail frames.
TEST (NamStage, ChannelWithoutInputDrainsItsTail)
{
    NamStage stage;
    ASSERT_TRUE (capturetest::loadStage (stage, longLinear(), 48000.0, 512, 2));
    auto* inst = liveOf (stage);
    ASSERT_NE (inst, nullptr);
    const int tail = inst->tailLength();
    ASSERT_EQ (tail, 8192);

    playStereo (stage, 3, 512);
    EXPECT_EQ (namz::tailFrames (stage), 0u);
    EXPECT_TRUE (inst->isFed (1));

    playMono (stage, 10, 512);
    // Channel 0 still gets input, so its full tail stays ahead of it, while channel 1 has used
    // 5120 of its 8192 samples and has 3072 left.
    EXPECT_EQ (inst->remainingTail (0), tail);
    EXPECT_EQ (inst->remainingTail (1), tail - 10 * 512);
    EXPECT_EQ (namz::tailFrames (stage), 10u * 512u);

    playMono (stage, 10, 512);
    EXPECT_EQ (inst->remainingTail (1), 0);
    EXPECT_FALSE (inst->isFed (1));
    // Six of these ten blocks use up the remaining 3072 samples. The other four add nothing, so
    // the count stops at exactly 8192.
    EXPECT_EQ (namz::tailFrames (stage), (std::uint64_t) tail);

    // No channels at all: only channel 0 drains now, and the buffers are not touched.
    std::vector<float> untouched (512, 0.25f);
    float* ch[] = { untouched.data() };
    ASSERT_TRUE (stage.process (ch, 0, 512, true));
    EXPECT_EQ (untouched[0], 0.25f);
    EXPECT_EQ (untouched[511], 0.25f);
    // Channel 1 is already at rest, so the block adds 512 once and not twice: 8192 + 512 = 8704.
    EXPECT_EQ (namz::tailFrames (stage), (std::uint64_t) tail + 512u);
    EXPECT_EQ (inst->remainingTail (0), tail - 512);
}

// Preparing again keeps the models, runs out the tails of the fed channels and resets the
// converters; a recurrent channel stays fed and is drained in full every time.
TEST (NamStage, PrepareAgainFlushes)
{
    struct Case
    {
        const char* file;
        bool recurrent;
    };
    for (const Case c : { Case { "nam/wavenet.nam", false }, Case { "nam/lstm.nam", true } })
    {
        SCOPED_TRACE (c.file);
        NamStage stage;
        ASSERT_TRUE (capturetest::loadStage (stage, capturetest::fixtureBytes (c.file), 48000.0, 512, 2));
        auto* inst = liveOf (stage);
        const auto* model0 = inst->model (0);
        // Read after loading, so that frames flushed while loading do not enter the difference
        // taken below.
        const auto flushedAtStart = stage.state().flushFrames.load();

        playStereo (stage, 2, 512);
        stage.prepare (44100.0, 512, 2);
        EXPECT_EQ (liveOf (stage), inst);
        EXPECT_EQ (inst->model (0), model0);
        EXPECT_TRUE (inst->isReady());
        EXPECT_TRUE (inst->isConverting());
        EXPECT_EQ (namz::latencyOf (stage), 61);
        // Both channels were fed: each runs its full tail (at the new rate) through.
        EXPECT_EQ (stage.state().flushFrames.load() - flushedAtStart, 2u * (std::uint64_t) inst->tailLength());

        // Idle now (or, recurrent, still fed): the next prepare drains nothing or everything.
        const auto before = stage.state().flushFrames.load();
        // Both prepares use 44.1 kHz, so the tail length read here also holds for the flush that
        // follows.
        const int tail441 = inst->tailLength();
        stage.prepare (44100.0, 512, 2);
        EXPECT_EQ (stage.state().flushFrames.load() - before, c.recurrent ? 2u * (std::uint64_t) tail441 : 0u);
        EXPECT_EQ (inst->isFed (1), c.recurrent);
    }
}

// Long blocks are cut into maxBlock chunks: the result equals the same samples in
// maxBlock pieces, at the model's rate and behind the converters.
TEST (NamStage, LongBlockEqualsPieces)
{
    const auto bytes = capturetest::fixtureBytes ("nam/wavenet.nam");
    const auto x = capturetest::testSignal (5000, 48000.0);
    for (double rate : { 48000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        // Two stages are needed because a model carries state from block to block; a second run on
        // the same stage would not start alike.
        NamStage whole, pieces;
        ASSERT_TRUE (capturetest::loadStage (whole, bytes, rate, 512, 2));
        ASSERT_TRUE (capturetest::loadStage (pieces, bytes, rate, 512, 2));
        auto l1 = x, r1 = x;
        float* ch1[] = { l1.data(), r1.data() };
        // 5000 frames make nine chunks of 512 and one of 392, the same boundaries as the loop
        // below produces.
        ASSERT_TRUE (whole.process (ch1, 2, (int) x.size(), true));
        auto l2 = x, r2 = x;
        for (std::size_t pos = 0; pos < x.size(); pos += 512)
        {
            float* ch2[] = { l2.data() + pos, r2.data() + pos };
            ASSERT_TRUE (pieces.process (ch2, 2, (int) std::min<std::size_t> (512, x.size() - pos), true));
        }
        EXPECT_EQ (capturetest::maxAbsDifference (l1, l2), 0.0f);
        EXPECT_EQ (capturetest::maxAbsDifference (r1, r2), 0.0f);
        // Two stages that both left the audio untouched would also agree, so this makes sure the
        // model really played.
        EXPECT_GT (capturetest::maxAbsDifference (l1, x), 0.0f);
    }
}
