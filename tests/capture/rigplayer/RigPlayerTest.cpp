// The rig player's playing side, heard through its public interface: preparation, chunking,
// gains, parking, lag changes, the two-slot blend of real captures against direct renders,
// and the stage filters against SciPy. Captures reach the slots only by the load protocol.

#include "capture/rigplayer/RigPlayer.h"

#include "capture/CaptureTestUtil.h"
#include "dsp/Signals.h"
#include "support/AllocationGuard.h"
#include "support/Measure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <map>
#include <sstream>
#include <thread>

namespace
{
using mirelka::rigplayer::ButterworthCascade;
using mirelka::rigplayer::RigPlayer;
using Files = std::map<std::string, capturetest::Bytes>;

// A Linear capture of the given taps (a 48 kHz model).
capturetest::Bytes linearCapture (const std::vector<float>& taps) { return capturetest::textBytes (capturetest::linearDocument (taps).dump()); }

device::RigStage namStageOf (const std::string& json)
{
    bool valid = false;
    const auto rig = device::readRigJson (json, &valid);
    EXPECT_TRUE (valid) << json;
    for (const auto& s : rig.chain)
        if (s.kind == device::RigStage::Kind::nam)
            return s;
    ADD_FAILURE() << "no nam stage";
    return {};
}

// A nam stage with a gain control over 0 .. 10 and one capture per given step (file
// "g<step>.nam"), then the given stage members (each led by a comma).
std::string gainRig (const std::vector<int>& steps, const std::string& stageMembers = "")
{
    std::string files;
    for (int s : steps)
        files += (files.empty() ? "" : ",") + std::string (R"({"file":"g)") + std::to_string (s) + R"(.nam","settings":{"Gain":")"
                 + std::to_string (s) + R"("}})";
    return R"({"format":"varnelrig","rig_id":"play","chain":[{"kind":"nam",
      "controls":[{"name":"Gain","role":"gain","sweep":10,"values":["0","1","2","3","4","5","6","7","8","9","10"]}],
      "files":[)"
           + files + "]" + stageMembers + "}]}";
}

// A nam stage that plays the one capture file "a.nam", with the given stage members.
std::string oneCaptureRig (const std::string& stageMembers = "")
{
    return R"({"format":"varnelrig","rig_id":"one","chain":[{"kind":"nam","files":[{"file":"a.nam","settings":{}}])" + stageMembers
           + "}]}";
}

// A nam stage with one control "G" and a capture file per value 0 .. count - 1.
std::string manyCaptureRig (int count)
{
    std::string values, files;
    for (int i = 0; i < count; ++i)
    {
        values += (i == 0 ? "\"" : ",\"") + std::to_string (i) + "\"";
        files += (i == 0 ? "" : ",") + std::string (R"({"file":"f)") + std::to_string (i) + R"(.nam","settings":{"G":")"
                 + std::to_string (i) + R"("}})";
    }
    return R"({"format":"varnelrig","chain":[{"kind":"nam","controls":[{"name":"G","values":[)" + values + "]}],\"files\":[" + files
           + "]}]}";
}

// The pack reader: serves the given bytes by file name; any other name reads as nothing.
std::function<std::vector<std::uint8_t> (const std::string&)> readerOf (const Files& files)
{
    return [files] (const std::string& name) {
        const auto it = files.find (name);
        return it != files.end() ? it->second : capturetest::Bytes {};
    };
}

// Serves the load the player asks for, as the capture pool does.
void serve (RigPlayer& player)
{
    if (auto job = player.nextLoadJob())
        player.accept (RigPlayer::load (std::move (*job)));
}

// Plays a block of samples (constant, or a signal) in place in chunks of block samples,
// serving loads after each, on every given channel.
void play (RigPlayer& player, std::vector<float>& x, int block, int numChannels = 1)
{
    std::vector<float> other (x.size());
    for (size_t pos = 0; pos < x.size(); pos += (size_t) block)
    {
        const int n = (int) std::min<size_t> ((size_t) block, x.size() - pos);
        std::copy_n (x.begin() + (long) pos, n, other.begin() + (long) pos);
        float* io[2] { x.data() + pos, other.data() + pos };
        ASSERT_TRUE (player.process (io, numChannels, n));
        serve (player);
    }
}

// A prepared player with the rig loaded, set up, and its captures at full share (silence pumped).
void start (RigPlayer& player, const dsp::Spec& spec, const std::string& rig, const Files& files,
            const std::function<void (RigPlayer&)>& setUp = {}, int chunks = 60)
{
    ASSERT_TRUE (player.prepare (spec));
    ASSERT_TRUE (player.loadStage (namStageOf (rig), readerOf (files)));
    if (setUp)
        setUp (player);
    std::vector<float> silence ((size_t) (spec.maxBlockSize * chunks), 0.0f);
    play (player, silence, spec.maxBlockSize, spec.numChannels);
}

// A capture rendered by a stage of its own, with its level, at 48 kHz in mono.
std::vector<float> directRender (const capturetest::Bytes& bytes, const std::vector<float>& signal, int block)
{
    mirelka::nam::NamStage stage;
    EXPECT_TRUE (capturetest::loadStage (stage, bytes, 48000.0, block, 1));
    return capturetest::renderStage (stage, signal, block, true);
}

// The first sample at which a signal leaves a value; the size when it never does.
size_t firstChange (const std::vector<float>& x, float from, float tolerance = 0.0f)
{
    size_t i = 0;
    while (i < x.size() && std::abs (x[i] - from) <= tolerance)
        ++i;
    return i;
}

TEST (RigPlayer, PrepareAndProcessRules)
{
    RigPlayer player;
    std::vector<float> a (64, 0.5f), b (64, 0.25f);
    float* io[2] { a.data(), b.data() };
    EXPECT_FALSE (player.process (io, 1, 64)) << "before prepare";
    EXPECT_THAT (a, ::testing::Each (0.5f));

    EXPECT_FALSE (player.prepare ({ 96000.0, 0, 2 }));
    EXPECT_FALSE (player.prepare ({ 48000.0, 512, 3 }));
    EXPECT_FALSE (player.prepare ({ 48000.0, 512, 0 }));
    EXPECT_FALSE (player.process (io, 1, 64)) << "after a refused prepare";
    EXPECT_THAT (a, ::testing::Each (0.5f));

    // The captures are built for the running rate: 48 kHz in place of an unusable one.
    const Files identity { { "a.nam", linearCapture ({ 1.0f }) } };
    for (const double rate : { 0.0, -1.0, 3000001.0, std::nan (""), 44100.0 })
    {
        ASSERT_TRUE (player.prepare ({ rate, 512, 2 })) << rate;
        ASSERT_TRUE (player.loadStage (namStageOf (oneCaptureRig()), readerOf (identity)));
        std::vector<float> l (512), r (512);
        float* lr[2] { l.data(), r.data() };
        ASSERT_TRUE (player.process (lr, 2, 512));
        auto job = player.nextLoadJob();
        ASSERT_TRUE (job.has_value()) << rate;
        EXPECT_EQ (job->sampleRate, rate == 44100.0 ? 44100.0 : 48000.0) << rate;
        EXPECT_EQ (job->blockSize, 512);
        EXPECT_EQ (job->channels, 2);
        player.accept (RigPlayer::load (std::move (*job)));
    }

    RigPlayer empty;
    ASSERT_TRUE (empty.prepare ({ 44100.0, 256, 2 }));
    EXPECT_TRUE (empty.process (io, 2, 0));
    EXPECT_FALSE (empty.process (io, 3, 64));
    EXPECT_FALSE (empty.process (nullptr, 1, 64));
    EXPECT_FALSE (empty.process (io, -1, 64));
    EXPECT_FALSE (empty.process (io, 1, -1));
    EXPECT_THAT (a, ::testing::Each (0.5f)) << "refused calls leave the buffers";

    // Without a usable capture the fade stays at 0: the captures give silence.
    EXPECT_TRUE (empty.process (io, 2, 64));
    EXPECT_THAT (a, ::testing::Each (0.0f));

    // A refused call still counts as a block begun, so an alignment table replaced before it
    // is freed after it, even before the first prepare.
    RigPlayer counted;
    ASSERT_TRUE (counted.loadStage (namStageOf (manyCaptureRig (20)), {}));
    ASSERT_TRUE (counted.loadStage (namStageOf (manyCaptureRig (30)), {})) << "outgrows the table";
    const auto freedByCommit = [&counted] {
        qmtest::AllocationGuard guard;
        counted.commitPending();
        return guard.frees();
    };
    EXPECT_EQ (freedByCommit(), 0u) << "no block has begun since the table was replaced";
    std::fill (a.begin(), a.end(), 0.5f);
    EXPECT_FALSE (counted.process (io, 1, 64));
    EXPECT_GT (freedByCommit(), 0u) << "the refused call counted";
}

TEST (RigPlayer, ChunksTakeNewHandOverValues)
{
    // One call of 2024 samples at block 256 runs as seven chunks of 256 and one of 232. The
    // capture served after the first chunk takes the share of the slot it went to and then
    // fades in by a quarter per chunk, ramped across each chunk's own length.
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, 256, 1 }));
    ASSERT_TRUE (player.loadStage (namStageOf (oneCaptureRig()), readerOf ({ { "a.nam", linearCapture ({ 1.0f }) } })));
    std::vector<float> x (256, 0.0f);
    float* io[1] { x.data() };
    ASSERT_TRUE (player.process (io, 1, 256));
    serve (player);

    x.assign (2024, 1.0f);
    io[0] = x.data();
    ASSERT_TRUE (player.process (io, 1, 2024));
    const size_t heard = firstChange (x, 0.0f);
    ASSERT_EQ (heard, 1024u) << "four chunks of share, then the fade";
    const int lengths[] = { 256, 256, 256, 232 };
    size_t begin = heard;
    for (int k = 0; k < 4; ++k)
    {
        for (int i = 0; i < lengths[k]; ++i)
            ASSERT_NEAR (x[begin + (size_t) i], 0.25f * (float) k + 0.25f * (float) (i + 1) / (float) lengths[k], 1e-5f) << k << " " << i;
        begin += (size_t) lengths[k];
    }
    EXPECT_EQ (begin, x.size());
}

TEST (RigPlayer, TheShareMovesAQuarterPerChunk)
{
    // Moving the gain from one captured step (unity) to the other (a quarter) loads the new
    // capture into the silent slot; once warm it takes the share by a quarter per chunk.
    RigPlayer player;
    start (player, { 48000.0, 64, 1 }, gainRig ({ 0, 10 }), { { "g0.nam", linearCapture ({ 1.0f }) }, { "g10.nam", linearCapture ({ 0.25f }) } },
           [] (RigPlayer& p) { EXPECT_TRUE (p.setControl ("Gain", 0.0)); });
    std::vector<float> x (64 * 40, 1.0f);
    play (player, x, 64);
    ASSERT_THAT (x, ::testing::Each (1.0f)) << "the lower step at full share";

    ASSERT_TRUE (player.setControl ("Gain", 10.0));
    x.assign (64 * 40, 1.0f);
    play (player, x, 64);
    const size_t moved = firstChange (x, 1.0f);
    ASSERT_LT (moved, x.size());
    EXPECT_EQ (moved % 64, 0u);
    for (size_t i = moved; i < moved + 4 * 64; ++i)
    {
        const double share = 0.25 * (double) ((i - moved) / 64) + 0.25 * (double) ((i - moved) % 64 + 1) / 64.0;
        ASSERT_NEAR (x[i], 1.0 - 0.75 * share, 1e-6) << i - moved;
    }
    for (size_t i = moved + 4 * 64; i < x.size(); ++i)
        ASSERT_EQ (x[i], 0.25f) << "the upper step at full share from " << i;
}

TEST (RigPlayer, GainsMoveByTheTimeConstantOnALinearRamp)
{
    // Two players that differ only in the stage's input level: the ratio of their outputs is
    // the input gain, which moves from 1 toward 0.5 by exp(-n / 10 ms) per chunk of n samples,
    // ramped linearly across the chunk, and reaches 0.5 exactly once no progress is left.
    const Files identity { { "a.nam", linearCapture ({ 1.0f }) } };
    const int block = 48;
    RigPlayer quiet, plain;
    for (auto* p : { &quiet, &plain })
        ASSERT_TRUE (p->prepare ({ 48000.0, block, 1 }));
    ASSERT_TRUE (quiet.loadStage (namStageOf (oneCaptureRig (R"(,"input_db":-6.020599913279624)")), readerOf (identity)));
    ASSERT_TRUE (plain.loadStage (namStageOf (oneCaptureRig()), readerOf (identity)));

    const float c = std::exp (-(float) block / 480.0f);
    float gain = 1.0f;
    int checked = 0;
    for (int chunk = 0; chunk < 300; ++chunk)
    {
        std::vector<float> y (block, 1.0f), z (block, 1.0f);
        float* yo[1] { y.data() };
        float* zo[1] { z.data() };
        ASSERT_TRUE (quiet.process (yo, 1, block));
        ASSERT_TRUE (plain.process (zo, 1, block));
        serve (quiet);
        serve (plain);
        const float next = 0.5f + (gain - 0.5f) * c;
        for (int i = 0; i < block; ++i)
            if (z[(size_t) i] > 1e-3f && gain - 0.5f > 1e-3f)
            {
                ASSERT_NEAR (y[(size_t) i] / z[(size_t) i], gain + (float) (i + 1) * (next - gain) / (float) block, 1e-5f) << chunk << " " << i;
                ++checked;
            }
        gain = next;
        if (chunk == 299)
        {
            EXPECT_THAT (y, ::testing::Each (0.5f));
            EXPECT_THAT (z, ::testing::Each (1.0f));
        }
    }
    EXPECT_GT (checked, 20 * block) << "the ramp was heard while the gain moved";

    // A prepare snaps the gains to their targets: a stage 6 dB down at its input and 12 dB up
    // at its output plays exactly twice as loud from its first sample on, where without the
    // snap either gain would still move.
    RigPlayer loud, reference;
    ASSERT_TRUE (loud.prepare ({ 48000.0, block, 1 }));
    ASSERT_TRUE (reference.prepare ({ 48000.0, block, 1 }));
    ASSERT_TRUE (loud.loadStage (namStageOf (oneCaptureRig (R"(,"input_db":-6.020599913279624,"output_db":12.041199826559248)")), readerOf (identity)));
    ASSERT_TRUE (reference.loadStage (namStageOf (oneCaptureRig()), readerOf (identity)));
    ASSERT_TRUE (loud.prepare ({ 48000.0, block, 1 }));
    ASSERT_TRUE (reference.prepare ({ 48000.0, block, 1 }));
    std::vector<float> y (block * 100, 1.0f), z (block * 100, 1.0f);
    play (loud, y, block);
    play (reference, z, block);
    ASSERT_GT (z.back(), 0.0f);
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_EQ (y[i], 2.0f * z[i]) << i;
}

TEST (RigPlayer, ASilentSlotIsParkedAfterTwoSeconds)
{
    // Between two captured steps with a hard switch, the slot without share goes on running
    // for two seconds (88200 samples at 44.1 kHz); after that it is parked and, when the gain
    // moves to it, first warms up again (its 600-sample receptive field, the rate conversion
    // and a block) before it takes the share.
    std::vector<float> longTaps (600, 0.0f);
    longTaps[0] = 0.25f;
    const Files files { { "g0.nam", linearCapture ({ 1.0f }) }, { "g5.nam", linearCapture (longTaps) } };
    const auto switchAfter = [&files] (int samples) {
        RigPlayer player;
        EXPECT_TRUE (player.prepare ({ 44100.0, 256, 1 }));
        EXPECT_TRUE (player.loadStage (namStageOf (gainRig ({ 0, 5, 10 })), readerOf (files)));
        player.setBlendShape ({ 0.5, 0.0 });
        EXPECT_TRUE (player.setControl ("Gain", 2.0)) << "step 0 plays, step 5 waits in the other slot";
        std::vector<float> x ((size_t) samples, 1.0f);
        play (player, x, 256);
        EXPECT_NEAR (x.back(), 1.0f, 1e-5f);
        EXPECT_TRUE (player.setControl ("Gain", 3.0));
        x.assign (4096, 1.0f);
        play (player, x, 256);
        return firstChange (x, 1.0f, 1e-3f);
    };
    EXPECT_LT (switchAfter (88200 - 256), 256u) << "still running: it takes the share in the next chunk";
    EXPECT_GE (switchAfter (88200 + 8192), 3u * 256u) << "parked: it warms up first";
}

TEST (RigPlayer, AHeardSlotChangesItsLagByATenMillisecondCrossfade)
{
    // A ramp shows the lag in force at each sample as its shortfall: a new lag table moving
    // the playing capture's lag from 0 to 10 samples crossfades the two over 441 samples at
    // 44.1 kHz, on top of the rate conversion's constant lag.
    RigPlayer player;
    const std::string rig = R"({"format":"varnelrig","chain":[{"kind":"nam","controls":[{"name":"G","values":["a","b"]}],
      "files":[{"file":"a.nam","settings":{"G":"a"},"lag_samples":0},{"file":"b.nam","settings":{"G":"b"},"lag_samples":0}]}]})";
    ASSERT_TRUE (player.prepare ({ 44100.0, 128, 1 }));
    ASSERT_TRUE (player.loadStage (namStageOf (rig), readerOf ({ { "a.nam", linearCapture ({ 1.0f }) } })));
    std::vector<float> x (128 * 80);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) i * 0.25f;
    const auto ramp = x;
    const size_t change = 128 * 64;
    for (size_t pos = 0; pos < x.size(); pos += 128)
    {
        if (pos == change)
        {
            auto table = player.lags();
            table.rate = 44100.0;
            table.lags["b.nam"] = 10;
            player.takeLagTable (table);
        }
        float* io[1] { x.data() + pos };
        ASSERT_TRUE (player.process (io, 1, 128));
        serve (player);
    }
    const double before = (ramp[change - 1] - x[change - 1]) / 0.25;
    EXPECT_GE (before, 0.0);
    for (size_t i = change - 256; i < x.size(); ++i)
    {
        const double lag = i < change ? 0.0 : 10.0 * std::min (1.0, (double) (i - change + 1) / 441.0);
        ASSERT_NEAR ((ramp[i] - x[i]) / 0.25, before + lag, 2e-2) << i - change;
    }
}

TEST (RigPlayer, MonoCallerAndDroppedChannels)
{
    // The capture plays 10 samples late (its lag below the other file's), on both channels.
    RigPlayer player;
    const std::string rig = R"({"format":"varnelrig","chain":[{"kind":"nam","controls":[{"name":"G","values":["a","b"]}],
      "files":[{"file":"a.nam","settings":{"G":"a"},"lag_samples":0},{"file":"b.nam","settings":{"G":"b"},"lag_samples":10}]}]})";
    start (player, { 48000.0, 64, 2 }, rig, { { "a.nam", linearCapture ({ 1.0f }) } });
    std::vector<float> l (64, 1.0f), r (64, 2.0f);
    float* io[2] { l.data(), r.data() };
    for (int i = 0; i < 10; ++i)
    {
        std::fill (l.begin(), l.end(), 1.0f);
        std::fill (r.begin(), r.end(), 2.0f);
        ASSERT_TRUE (player.process (io, 2, 64));
    }
    EXPECT_THAT (r, ::testing::Each (2.0f));

    // One channel: channel 1 is not written.
    std::fill (l.begin(), l.end(), 1.0f);
    ASSERT_TRUE (player.process (io, 1, 64));
    EXPECT_THAT (r, ::testing::Each (2.0f)) << "a channel not given is not written";
    EXPECT_FLOAT_EQ (l[63], 1.0f);

    // Channel 1 returns without stale samples: its first 10 outputs are the delay's zeros.
    std::fill (l.begin(), l.end(), 1.0f);
    std::fill (r.begin(), r.end(), 2.0f);
    ASSERT_TRUE (player.process (io, 2, 64));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (r[(size_t) i], 0.0f) << i;
    EXPECT_FLOAT_EQ (r[10], 2.0f);
    EXPECT_THAT (l, ::testing::Each (1.0f)) << "channel 0 went on";
}

TEST (RigPlayer, AChannelThatComesBackStartsClean)
{
    // Stereo, then channel 1 dropped for a while, then stereo again: once the gap is longer
    // than what was still under way on channel 1 (the capture's tail, the dry reference's
    // wait for the rate conversion, and with both blends the dry signal ringing out through
    // the amp blend's crossover), channel 1 returns as a player given silence on it plays.
    // Each case keeps a different state of the dropped channel: the stage filters before and
    // after the captures, the dry blend (whose stand-in for the missing channel the chain
    // writes, so it is cleared again each chunk) and the amp blend's lines and filters.
    const std::string blend = R"(,"blend":[{"name":"Mix","reference":"half","positions":[{"value":"half","dry_db":-6,"wet_db":-1}]}])";
    const std::string filters = R"(,"low_pass":{"hz":1500,"db_per_oct":12,"placement":"pre"},"high_pass":{"hz":300,"db_per_oct":24,"placement":"post"})";
    const struct
    {
        const char* what;
        std::string members;
        bool ampBlend;
        int gap; // chunks of 64 samples with channel 1 dropped
    } cases[] {
        { "pre low-pass", R"(,"low_pass":{"hz":1500,"db_per_oct":12,"placement":"pre"})", false, 4 },
        { "post high-pass", R"(,"high_pass":{"hz":300,"db_per_oct":24,"placement":"post"})", false, 4 },
        { "dry blend", blend, false, 4 },
        { "amp blend", "", true, 4 },
        { "dry blend, long gap", blend, false, 400 },
        { "filters and both blends", filters + blend, true, 16 },
    };
    constexpr int block = 64, before = 40, after = 40;
    constexpr double rate = 96000.0; // the 48 kHz capture is converted: the dry reference waits for it
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const int chunks = before + c.gap + after;
        const auto signal = capturetest::testSignal ((size_t) (block * chunks), rate);
        const Files files { { "a.nam", linearCapture ({ 0.6f, 0.3f, -0.2f }) } };
        const auto setUp = [&] (RigPlayer& p) {
            if (c.ampBlend)
            {
                p.setAmpBlendDryShare (0.5f);
                p.setAmpBlendCrossoverHz (400.0f);
            }
        };
        RigPlayer dropped, silent;
        ASSERT_NO_FATAL_FAILURE (start (dropped, { rate, block, 2 }, oneCaptureRig (c.members), files, setUp));
        ASSERT_NO_FATAL_FAILURE (start (silent, { rate, block, 2 }, oneCaptureRig (c.members), files, setUp));
        float worst0 = 0.0f, worst1 = 0.0f, level1 = 0.0f;
        for (int chunk = 0; chunk < chunks; ++chunk)
        {
            const bool mono = chunk >= before && chunk < before + c.gap;
            const bool back = chunk >= before + c.gap;
            std::vector<float> l (block), r (block), l2 (block), r2 (block, 0.0f);
            for (int i = 0; i < block; ++i)
            {
                l[(size_t) i] = l2[(size_t) i] = signal[(size_t) (chunk * block + i)];
                r[(size_t) i] = 0.7f * signal[(size_t) (chunk * block + i + 1000) % signal.size()];
                if (back)
                    r2[(size_t) i] = r[(size_t) i];
            }
            float* io[2] { l.data(), r.data() };
            float* io2[2] { l2.data(), r2.data() };
            ASSERT_TRUE (dropped.process (io, mono ? 1 : 2, block));
            ASSERT_TRUE (silent.process (io2, 2, block));
            serve (dropped);
            serve (silent);
            for (int i = 0; i < block; ++i)
            {
                worst0 = std::max (worst0, std::abs (l[(size_t) i] - l2[(size_t) i]));
                if (back)
                {
                    worst1 = std::max (worst1, std::abs (r[(size_t) i] - r2[(size_t) i]));
                    level1 = std::max (level1, std::abs (r2[(size_t) i]));
                }
            }
        }
        EXPECT_GT (level1, 0.05f) << "channel 1 is heard";
        EXPECT_EQ (worst0, 0.0f) << "channel 0 plays on the same";
        EXPECT_LT (worst1, 1e-6f) << "channel 1 returns clean";
    }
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
        ASSERT_TRUE (player.loadStage (namStageOf (gainRig ({ 0, 10 })), readerOf ({ { "g0.nam", a }, { "g10.nam", b } })));
        ASSERT_TRUE (player.setControl ("Gain", 10.0 * w));
        std::vector<float> out = signal;
        play (player, out, block);
        float worst = 0.0f;
        for (size_t i = out.size() / 2; i < out.size(); ++i)
            worst = std::max (worst, std::abs (out[i] - ((1.0f - (float) w) * renderA[i] + (float) w * renderB[i])));
        EXPECT_LT (worst, 1e-6f) << "weight " << w;
    }
}

TEST (RigPlayer, AWeightSweepMakesNoLargerStepsThanTheCaptures)
{
    const auto a = capturetest::fixtureBytes ("nam/ac10.nam");
    const auto b = capturetest::fixtureBytes ("nam/deluxe.nam");
    auto signal = capturetest::readAudio (qmtest::fixture ("audio/di_guitar_lead.wav").string(), 48000 + 48000 / 2);
    const int block = 64;

    const auto renderA = directRender (a, signal, block);
    const auto renderB = directRender (b, signal, block);

    // Both captures are loaded and warm (the upper one at a share of 1e-4) before the sweep.
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, block, 1 }));
    ASSERT_TRUE (player.loadStage (namStageOf (gainRig ({ 0, 10 })), readerOf ({ { "g0.nam", a }, { "g10.nam", b } })));
    std::vector<float> out = signal;
    const size_t start = 48000 / 2, sweep = 48000;
    for (size_t pos = 0; pos < out.size(); pos += block)
    {
        const double t = pos < start ? 0.0 : (double) (pos - start) / (double) sweep;
        ASSERT_TRUE (player.setControl ("Gain", std::max (1e-3, 10.0 * std::min (1.0, t))));
        float* io[1] { out.data() + pos };
        ASSERT_TRUE (player.process (io, 1, (int) std::min<size_t> (block, out.size() - pos)));
        serve (player);
    }
    float before = 0.0f;
    for (size_t i = start - 4800; i < start; ++i)
        before = std::max (before, std::abs (out[i] - renderA[i]));
    EXPECT_LT (before, 1e-3f) << "the lower capture plays when the sweep begins";
    const auto largestStep = [start] (const std::vector<float>& x) {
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
    struct Design
    {
        bool highPass;
        double hz;
        int order;
    };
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

TEST (RigPlayer, StageFiltersSitBeforeOrAfterTheCaptures)
{
    // Through a capture that distorts, a pre filter is heard as the capture of the filtered
    // signal and a post filter as the filtered capture; an unusable slope is no filter.
    const auto capture = capturetest::fixtureBytes ("nam/ac10.nam");
    const auto signal = capturetest::readAudio (qmtest::fixture ("audio/di_guitar_lead.wav").string(), 48000);
    const int block = 64;
    const auto filtered = [] (std::vector<float> x) {
        ButterworthCascade cascade;
        cascade.design (false, 2000.0, 3, 48000.0);
        cascade.process (0, x.data(), (int) x.size());
        return x;
    };
    const auto plain = directRender (capture, signal, block);
    struct Case
    {
        const char* placement;
        int slope;
        std::vector<float> expected;
    };
    const Case cases[] = {
        { "pre", 18, directRender (capture, filtered (signal), block) },
        { "post", 18, filtered (plain) },
        { "post", 20, plain },
    };
    for (const auto& c : cases)
    {
        RigPlayer player;
        ASSERT_TRUE (player.prepare ({ 48000.0, block, 1 }));
        const std::string member = std::string (R"(,"low_pass":{"hz":2000,"db_per_oct":)") + std::to_string (c.slope) + R"(,"placement":")"
                                   + c.placement + "\"}";
        ASSERT_TRUE (player.loadStage (namStageOf (oneCaptureRig (member)), readerOf ({ { "a.nam", capture } })));
        std::vector<float> out = signal;
        play (player, out, block);
        float worst = 0.0f;
        for (size_t i = out.size() / 2; i < out.size(); ++i)
            worst = std::max (worst, std::abs (out[i] - c.expected[i]));
        EXPECT_LT (worst, 1e-5f) << c.placement << " " << c.slope;
    }
}

TEST (RigPlayer, PostStageFilterOnAMonoCallerFiltersChannelZeroOnly)
{
    RigPlayer player;
    start (player, { 48000.0, 64, 2 }, oneCaptureRig (R"(,"high_pass":{"hz":1000,"db_per_oct":12,"placement":"post"})"),
           { { "a.nam", linearCapture ({ 1.0f }) } });

    std::vector<float> dc (64, 1.0f), other (64, 1.0f);
    float* io[2] { dc.data(), other.data() };
    ASSERT_TRUE (player.process (io, 1, 64));
    // Reference: the same design run directly over the same step.
    ButterworthCascade reference;
    reference.design (true, 1000.0, 2, 48000.0);
    std::vector<float> expected (64, 1.0f);
    reference.process (0, expected.data(), 64);
    EXPECT_THAT (dc, ::testing::Pointwise (::testing::FloatNear (1e-6f), expected));
    EXPECT_THAT (other, ::testing::Each (1.0f));

    // Channel 1 only ever saw silence: joining now it starts from clean states, while
    // channel 0 goes on from where it was.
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

// A gain rig of two real captures with input and output levels, a pre low-pass, a post
// high-pass and a dry blend.
std::string fullRig()
{
    return gainRig ({ 0, 10 }, R"(,"input_db":-3,"output_db":2,"low_pass":{"hz":8000,"db_per_oct":18,"placement":"pre"},
      "high_pass":{"hz":60,"db_per_oct":12,"placement":"post"},
      "blend":[{"name":"Mix","reference":"half","positions":[{"value":"half","dry_db":-14,"wet_db":-1}]}])");
}

TEST (RigPlayerRealTime, ProcessAllocatesNothingAndTakesNoLock)
{
    const Files files { { "g0.nam", capturetest::fixtureBytes ("nam/ac10.nam") }, { "g10.nam", capturetest::fixtureBytes ("nam/deluxe.nam") } };
    for (const int numChannels : { 1, 2 })
    {
        RigPlayer player;
        ASSERT_TRUE (player.prepare ({ 48000.0, 256, numChannels }));
        ASSERT_TRUE (player.loadStage (namStageOf (fullRig()), readerOf (files)));
        ASSERT_TRUE (player.setControl ("Gain", 5.0));
        std::vector<float> l (1000), r (1000);
        const auto signal = capturetest::testSignal (1000, 48000.0);
        bool served = false;
        for (int callChannels = 0; callChannels <= numChannels; ++callChannels)
            for (const int n : { 1, 17, 64, 256, 1000 })
            {
                std::copy_n (signal.begin(), n, l.begin());
                std::copy_n (signal.begin(), n, r.begin());
                float* io[2] { l.data(), r.data() };
                {
                    qmtest::AllocationGuard guard;
                    player.process (io, callChannels, n);
                    EXPECT_EQ (guard.allocations(), 0u) << numChannels << " " << callChannels << " " << n;
                    EXPECT_EQ (guard.locks(), 0u) << numChannels << " " << callChannels << " " << n;
                }
                // One capture is served; the slots' lags move while it plays.
                if (! served)
                {
                    auto job = player.nextLoadJob();
                    ASSERT_TRUE (job.has_value());
                    player.accept (RigPlayer::load (std::move (*job)));
                    served = true;
                }
                auto table = player.lags();
                table.lags["g0.nam"] = n % 50;
                table.lags["g10.nam"] = 0;
                player.takeLagTable (table);
            }
        // The served capture takes the share and the other slot asks for its own.
        bool asked = false;
        for (int chunk = 0; chunk < 400 && ! asked; ++chunk)
        {
            std::copy_n (signal.begin(), 256, l.begin());
            std::copy_n (signal.begin(), 256, r.begin());
            float* io[2] { l.data(), r.data() };
            qmtest::AllocationGuard guard;
            player.process (io, numChannels, 256);
            EXPECT_EQ (guard.allocations(), 0u) << numChannels << " " << chunk;
            EXPECT_EQ (guard.locks(), 0u) << numChannels << " " << chunk;
            asked = player.nextLoadJob().has_value();
        }
        EXPECT_TRUE (asked) << "the other slot asked for its capture";
    }
}

TEST (RigPlayerConcurrency, ControlSideRunsWhileAudioPlays)
{
    // The message thread moves the gain, the lags and the level matching, serves and fails
    // loads and swaps between rigs for 200 rounds while the audio thread plays.
    const auto a = capturetest::fixtureBytes ("nam/ac10.nam");
    const Files served { { "g0.nam", a }, { "g10.nam", linearCapture ({ 0.5f, 0.25f }) } };
    const Files broken { { "g0.nam", a } };
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, 128, 2 }));
    ASSERT_TRUE (player.loadStage (namStageOf (fullRig()), readerOf (served)));
    std::atomic<bool> done { false };
    std::thread control ([&] {
        for (std::uint64_t i = 0; i < 200; ++i)
        {
            player.setControl ("Gain", (double) (i % 21) * 0.5);
            player.setLevelCompensation ((i & 4) != 0);
            if (i % 5 == 0)
            {
                auto table = player.lags();
                table.lags["g0.nam"] = (int) (i % 40);
                table.lags["g10.nam"] = 0;
                player.takeLagTable (table);
            }
            serve (player);
            player.commitPending();
            if (i % 40 == 39)
                player.loadStage (namStageOf (fullRig()), readerOf ((i / 40) % 2 == 0 ? broken : served));
            std::this_thread::yield();
        }
        done.store (true);
    });
    std::vector<float> l (128), r (128);
    const auto signal = capturetest::testSignal (128, 48000.0);
    bool finite = true;
    for (int block = 0; block < 400 || ! done.load(); ++block)
    {
        std::copy (signal.begin(), signal.end(), l.begin());
        std::copy (signal.begin(), signal.end(), r.begin());
        float* io[2] { l.data(), r.data() };
        player.process (io, 1 + block % 2, 128);
        finite = finite && std::all_of (l.begin(), l.end(), [] (float v) { return std::isfinite (v); });
    }
    control.join();
    EXPECT_TRUE (finite);
}
} // namespace
