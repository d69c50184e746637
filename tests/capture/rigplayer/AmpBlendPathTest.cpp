// The amp blend path: engaging and releasing, the crossover design, the delay limits, and the
// alignment of the clean signal with Linear captures (pure delays), measured as the player's
// frequency response by a plain DFT of its impulse response.

#include "capture/rigplayer/RigPlayer.h"

#include "capture/CaptureTestUtil.h"
#include "support/AllocationGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <thread>

namespace
{
using capturetest::delayCapture;
using mirelka::rigplayer::AmpBlendPath;
using mirelka::rigplayer::BlendStep;
using mirelka::rigplayer::ModelAlignment;
using mirelka::rigplayer::RigPlayer;

constexpr double pi = 3.14159265358979323846;

// Runs silence (or a constant) through the player in chunks of the block and channels it was
// prepared for.
void run (RigPlayer& player, int samples, float value = 0.0f, int block = 64, int channels = 1)
{
    std::vector<float> l ((size_t) block), r ((size_t) block);
    for (int done = 0; done < samples; done += block)
    {
        std::fill (l.begin(), l.end(), value);
        std::fill (r.begin(), r.end(), value);
        float* io[2] { l.data(), r.data() };
        ASSERT_TRUE (player.process (io, channels, std::min (block, samples - done)));
    }
}

// The nam stage of a rig with one capture file "a.nam" with the given file members (and
// stage members after the files).
device::RigStage oneCaptureStage (const std::string& fileMembers, const std::string& stageMembers = "")
{
    const std::string json = R"({"format":"varnelrig","rig_id":"blend","chain":[{"kind":"nam","files":[{"file":"a.nam","settings":{})"
                             + fileMembers + "}]" + stageMembers + "}]}";
    bool valid = false;
    const auto rig = device::readRigJson (json, &valid);
    EXPECT_TRUE (valid);
    return rig.chain.empty() ? device::RigStage {} : rig.chain[0];
}

// Serves the load the player asks for, as the capture pool does.
void serve (RigPlayer& player)
{
    if (auto job = player.nextLoadJob())
        player.accept (RigPlayer::load (std::move (*job)));
}

// A loaded player whose rig has one capture file "a.nam" with the given file members (and
// stage members after the files), served by the given bytes; the load protocol has run for
// 60 chunks of silence, in which the capture (a Linear one) takes the whole share.
void loadRig (RigPlayer& player, const std::string& fileMembers, const capturetest::Bytes& capture, int block = 64, int channels = 1,
              const std::string& stageMembers = "")
{
    ASSERT_TRUE (player.prepare ({ 48000.0, block, channels }));
    ASSERT_TRUE (player.loadStage (oneCaptureStage (fileMembers, stageMembers), [capture] (const std::string&) { return capture; }));
    std::vector<float> l ((size_t) block), r ((size_t) block);
    for (int i = 0; i < 60; ++i)
    {
        float* io[2] { l.data(), r.data() };
        player.process (io, channels, block);
        serve (player);
    }
}

// The player's response at each frequency: a plain DFT of its impulse response.
std::vector<std::complex<double>> responseAt (RigPlayer& player, const std::vector<double>& hz, int length = 32768)
{
    std::vector<float> y ((size_t) length, 0.0f);
    y[0] = 1.0f;
    constexpr int block = 64; // as loadRig prepares
    for (int pos = 0; pos < length; pos += block)
    {
        float* io[1] { y.data() + pos };
        EXPECT_TRUE (player.process (io, 1, std::min (block, length - pos)));
    }
    std::vector<std::complex<double>> h;
    for (const double f : hz)
    {
        std::complex<double> sum;
        for (int n = 0; n < length; ++n)
            sum += (double) y[(size_t) n] * std::polar (1.0, -2.0 * pi * f * n / 48000.0);
        h.push_back (sum);
    }
    return h;
}

double db (std::complex<double> v) { return 20.0 * std::log10 (std::abs (v)); }

// A 40 Hz tone, well below the crossover, from sample `from` on.
std::vector<float> lowTone (int n, long long from)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (0.5 * std::sin (2.0 * pi * 40.0 * (double) (from + i) / 48000.0));
    return x;
}

// Level of y against the tone over whole periods (1200 samples) from `at` on.
double toneLevel (const std::vector<float>& y, size_t at, size_t periods = 1)
{
    double sum = 0.0;
    for (size_t i = at; i < at + periods * 1200; ++i)
        sum += (double) y[i] * y[i];
    return std::sqrt (sum / (double) (periods * 1200) * 2.0) / 0.5;
}

// Largest step between neighbouring samples.
float largestStep (const std::vector<float>& y)
{
    float step = 0.0f;
    for (size_t i = 1; i < y.size(); ++i)
        step = std::max (step, std::fabs (y[i] - y[i - 1]));
    return step;
}

TEST (AmpBlendPath, EngagesAndReleasesByItsGlides)
{
    // An inverted capture with the dry signal at share 0.5 cancels the low end: the 40 Hz
    // tone falls from its whole level (the capture alone) to the high band's 0.005 at 150 Hz.
    RigPlayer player;
    loadRig (player, "", delayCapture (0, -1.0f));
    long long t = 0;
    const auto play = [&] (int n) {
        auto x = lowTone (n, t);
        const auto in = x;
        for (int pos = 0; pos < n; pos += 64)
        {
            float* io[1] { x.data() + pos };
            EXPECT_TRUE (player.process (io, 1, std::min (64, n - pos)));
        }
        t += n;
        return std::make_pair (in, x);
    };
    const float toneStep = largestStep (lowTone (48000, 0));
    const auto untouched = [] (const std::pair<std::vector<float>, std::vector<float>>& heard) {
        for (size_t i = 0; i < heard.first.size(); ++i)
            if (heard.second[i] != -heard.first[i])
                return false;
        return true;
    };
    EXPECT_TRUE (untouched (play (4800))) << "dry share 0 at prepare: the capture alone, bit for bit";

    // Engage: the mix rises over about 30 ms with the crossover held at 1 Hz, so nothing is
    // heard to change; then the crossover glides up to 150 Hz with a 10 ms time constant.
    player.setAmpBlendCrossoverHz (150.0f);
    player.setAmpBlendDryShare (0.5f);
    const auto engaging = play (48000).second;
    EXPECT_NEAR (toneLevel (engaging, 0), 1.0, 0.01) << "held at 1 Hz while the mix rises";
    EXPECT_LT (toneLevel (engaging, 2400), 0.1) << "the crossover up soon after";
    const double hp = std::pow (40.0 / 150.0, 4.0) / (1.0 + std::pow (40.0 / 150.0, 4.0));
    EXPECT_NEAR (toneLevel (engaging, 48000 - 12000, 10), hp, 0.1 * hp) << "the high band alone at 40 Hz";
    // The tone fades out over a few milliseconds, without a jump.
    EXPECT_LE (largestStep (engaging), 3.0f * toneStep) << "no click";

    // Release: the crossover glides down and the dry share out, then the mix fades and the
    // path ends, leaving the capture alone again, bit for bit.
    player.setAmpBlendDryShare (0.0f);
    const auto releasing = play (48000).second;
    EXPECT_GT (toneLevel (releasing, 1200), 0.9) << "the low end back";
    EXPECT_LE (largestStep (releasing), 3.0f * toneStep) << "no click";
    std::vector<float> tail (releasing.begin() + 24000, releasing.end());
    auto x = lowTone (24000, t - 24000);
    for (auto& v : x)
        v = -v;
    EXPECT_EQ (tail, x) << "released within half a second";
    EXPECT_TRUE (untouched (play (4800)));

    // A dry share already set at prepare starts the path at its settings: the next chunk
    // plays the blend at once (share 0.25: the low end at half), where a share set after
    // prepare starts from the capture alone.
    for (const bool atPrepare : { true, false })
    {
        player.setAmpBlendDryShare (atPrepare ? 0.25f : 0.0f);
        ASSERT_TRUE (player.prepare ({ 48000.0, 64, 1 }));
        player.setAmpBlendDryShare (0.25f);
        const auto first = play (1200).second;
        EXPECT_NEAR (toneLevel (first, 0), atPrepare ? 0.5 : 1.0, 0.02) << atPrepare;
        play (24000);
        EXPECT_NEAR (toneLevel (play (1200).second, 0), 0.5, 0.02) << atPrepare;
    }
}

TEST (AmpBlendPath, CrossoverDesignLimits)
{
    AmpBlendPath path;
    path.prepare ({ 48000.0, 64, 2 });
    struct Case
    {
        float asked;
        double designedHz;
    };
    for (const Case c : { Case { 0.0f, 1.0 }, Case { -5.0f, 1.0 }, Case { 150.0f, 150.0 }, Case { 30000.0f, 23520.0 } })
    {
        path.setCrossover (c.asked);
        const double g = std::tan (pi * c.designedHz / 48000.0);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR (path.crossover[k].a1, 1.0 / (1.0 + g * (g + std::sqrt (2.0))), 1e-12) << c.asked;
            EXPECT_NEAR (path.crossover[k].a2 / path.crossover[k].a1, g, 1e-9 * g) << c.asked;
            EXPECT_NEAR (path.crossover[k].a3 / path.crossover[k].a2, g, 1e-9 * g) << c.asked;
        }
        EXPECT_EQ (path.crossoverDesigned, c.asked);
    }

    // The two bands of the design sum to an all-pass: a Linkwitz-Riley crossover.
    path.setCrossover (1000.0f);
    path.reset();
    std::vector<double> sum (8192);
    for (size_t n = 0; n < sum.size(); ++n)
    {
        auto step = [&] (int k, double x) { return (double) path.crossover[k].processSample (0, (float) x); };
        const double x = n == 0 ? 1.0 : 0.0;
        sum[n] = step (1, step (0, x)) + step (3, step (2, x));
    }
    for (const double f : { 100.0, 700.0, 1000.0, 1500.0, 8000.0 })
    {
        std::complex<double> h;
        for (size_t n = 0; n < sum.size(); ++n)
            h += sum[n] * std::polar (1.0, -2.0 * pi * f * (double) n / 48000.0);
        EXPECT_NEAR (std::abs (h), 1.0, 1e-3) << f;
    }
}

TEST (AmpBlendPath, SlotSettingsFromTheAlignmentTable)
{
    AmpBlendPath path;
    path.prepare ({ 48000.0, 64, 2 });
    EXPECT_EQ (path.maxDelay, 2048);
    ModelAlignment table (2);
    table.delays[0].store (5000);
    table.delays[1].store (300);
    table.invert[1].store (true);
    table.allpass[2].store (-0.9f);
    table.allpass[3].store (-0.5f);
    BlendStep heard;
    heard.fadeOld = heard.fadeNew = 1.0;

    struct Case
    {
        std::uint64_t model;
        const ModelAlignment* table;
        int delay;
        bool invert;
        float allpassA, allpassB;
    };
    const Case cases[] = {
        { 1, &table, 2048, false, 1.0f, 1.0f }, // held at maxDelay
        { 2, &table, 300, true, -0.9f, -0.5f },
        { 17, &table, 0, false, 1.0f, 1.0f }, // beyond the table's capacity of 16
        { 0, &table, 0, false, 1.0f, 1.0f },  // no model
        { 1, nullptr, 0, false, 1.0f, 1.0f }, // nothing published
    };
    for (const auto& c : cases)
    {
        bool invert = true;
        float allpass[2] {};
        path.settleSlot (0, c.model, c.table, heard, invert, allpass);
        EXPECT_EQ (path.slotDelay[0].delayNow, c.delay) << c.model;
        EXPECT_EQ (invert, c.invert) << c.model;
        EXPECT_EQ (allpass[0], c.allpassA) << c.model;
        EXPECT_EQ (allpass[1], c.allpassB) << c.model;
    }

    // The same model, heard: a delay change crossfades over 10 ms.
    bool invert;
    float allpass[2];
    path.settleSlot (0, 2, &table, heard, invert, allpass);
    table.delays[1].store (310);
    path.settleSlot (0, 2, &table, heard, invert, allpass);
    EXPECT_EQ (path.slotDelay[0].delayNow, 310);
    EXPECT_EQ (path.slotDelay[0].delayBefore, 300);
    EXPECT_EQ (path.slotDelay[0].fadePos, 0);
    EXPECT_EQ (path.delayFadeSamples, 480);

    AmpBlendPath fast;
    fast.prepare ({ 96000.0, 64, 2 });
    EXPECT_EQ (fast.maxDelay, 4096);
}

TEST (AmpBlendPath, FullBandAndMonoCaller)
{
    // A capture 5 samples late, no alignment: the full-band blend is half of each.
    RigPlayer player;
    player.setAmpBlendDryShare (0.5f);
    player.setAmpBlendCrossoverHz (20000.0f);
    loadRig (player, "", delayCapture (5), 64, 2);
    run (player, 48000, 0.0f, 64, 2);

    const auto signal = capturetest::testSignal (1024, 48000.0);
    std::vector<float> l = signal, r (signal.size(), 0.0f);
    float* io[2] { l.data(), r.data() };
    ASSERT_TRUE (player.process (io, 1, 64));
    for (int i = 0; i < 64; ++i)
    {
        const float late = i >= 5 ? signal[(size_t) i - 5] : 0.0f;
        EXPECT_NEAR (l[(size_t) i], 0.5f * signal[(size_t) i] + 0.5f * late, 1e-6f) << i;
    }

    // Back to two channels: channel 1 blends its own signal from silence, nothing left over
    // from the mono calls, and channel 0 goes on.
    l.assign (signal.begin() + 64, signal.begin() + 128);
    r.assign (signal.begin(), signal.begin() + 64);
    float* both[2] { l.data(), r.data() };
    ASSERT_TRUE (player.process (both, 2, 64));
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_NEAR (l[(size_t) i], 0.5f * signal[(size_t) i + 64] + 0.5f * signal[(size_t) i + 59], 1e-6f) << i;
        const float late = i >= 5 ? signal[(size_t) i - 5] : 0.0f;
        EXPECT_NEAR (r[(size_t) i], 0.5f * signal[(size_t) i] + 0.5f * late, 1e-6f) << i;
    }
}

struct AlignmentCase
{
    const char* name;
    int captureLag;
    bool captureInverted;
    std::string fileMembers;
};

TEST (AmpBlendPath, CleanMatchAlignsTheDrySignal)
{
    const std::vector<double> low { 20, 30, 45, 60, 80, 100, 120, 150, 180, 220, 260, 300 };
    const AlignmentCase aligned[] = {
        { "delay", 37, false, R"(,"clean_match":{"lag_samples":37,"polarity":1})" },
        { "inverted", 37, true, R"(,"clean_match":{"lag_samples":37,"polarity":-1})" },
        { "polarity stated", 12, true, R"(,"polarity":-1,"lag_samples":12)" },
    };
    for (const auto& c : aligned)
    {
        RigPlayer player;
        player.setAmpBlendDryShare (1.0f);
        player.setAmpBlendCrossoverHz (150.0f);
        loadRig (player, c.fileMembers, delayCapture (c.captureLag, c.captureInverted ? -1.0f : 1.0f));
        run (player, 48000);
        const auto h = responseAt (player, low);
        for (size_t i = 0; i < low.size(); ++i)
            EXPECT_NEAR (db (h[i]), 0.0, 0.5) << c.name << " at " << low[i] << " Hz";
    }

    // The same capture stated 24 samples later: below the crossover the dry signal lags the
    // capture by 24 samples, so at 1000 Hz (half a period) the two bands cancel.
    RigPlayer player;
    player.setAmpBlendDryShare (1.0f);
    player.setAmpBlendCrossoverHz (1000.0f);
    loadRig (player, R"(,"clean_match":{"lag_samples":61,"polarity":1})", delayCapture (37));
    run (player, 48000);
    const auto h = responseAt (player, { 300.0, 1000.0, 4000.0 });
    EXPECT_LT (db (h[1]), -10.0);
    EXPECT_GT (db (h[0]), db (h[1]) + 10.0);
    EXPECT_GT (db (h[2]), db (h[1]) + 10.0);

    // Aligned instead, the same crossover is flat.
    RigPlayer flat;
    flat.setAmpBlendDryShare (1.0f);
    flat.setAmpBlendCrossoverHz (1000.0f);
    loadRig (flat, R"(,"clean_match":{"lag_samples":37,"polarity":1})", delayCapture (37));
    run (flat, 48000);
    for (const auto v : responseAt (flat, { 300.0, 1000.0, 4000.0 }))
        EXPECT_NEAR (db (v), 0.0, 0.5);
}

TEST (AmpBlendPath, TheCleanSignalTakesTheStagesDryBlendToo)
{
    // A silent capture with the whole band blended: only the aligned clean signal sounds, and
    // the stage's dry blend (wet 0 dB, dry -6 dB) adds its dry share to it as to the played
    // signal, so the low end keeps the blend's balance: 1 + 0.501, flat.
    RigPlayer player;
    player.setAmpBlendDryShare (1.0f);
    player.setAmpBlendCrossoverHz (20000.0f);
    loadRig (player, "", capturetest::textBytes (capturetest::linearDocument ({ 0.0f }).dump()), 64, 1,
             R"(,"blend":[{"name":"Mix","reference":"on","positions":[{"value":"on","dry_db":-6,"wet_db":0}]}])");
    run (player, 48000);
    for (const auto v : responseAt (player, { 50.0, 1000.0, 10000.0 }))
        EXPECT_NEAR (db (v), 20.0 * std::log10 (1.0 + std::pow (10.0, -6.0 / 20.0)), 0.01);
}

TEST (AmpBlendPath, NaNInTheInputClearsWithin64Samples)
{
    // A NaN in the input reaches the capture and the clean signal alike; with the amp blend
    // path it sounds at most 64 samples longer than through the capture alone, and never again.
    for (const int block : { 64, 48 })
    {
        int lastOf[2] {};
        for (const float share : { 0.0f, 0.7f })
        {
            RigPlayer player;
            player.setAmpBlendDryShare (share);
            player.setAmpBlendCrossoverHz (150.0f);
            loadRig (player, R"(,"clean_match":{"lag_samples":10,"polarity":1,"allpass_hz":[200]})", delayCapture (10), block);
            run (player, 48000, 0.1f, block);
            std::vector<float> y (8192, 0.1f);
            y[100] = std::numeric_limits<float>::quiet_NaN();
            for (size_t pos = 0; pos < y.size(); pos += (size_t) block)
            {
                float* io[1] { y.data() + pos };
                ASSERT_TRUE (player.process (io, 1, (int) std::min<size_t> ((size_t) block, y.size() - pos)));
            }
            int first = -1, last = -1;
            for (int i = 0; i < (int) y.size(); ++i)
                if (! std::isfinite (y[(size_t) i]))
                {
                    if (first < 0)
                        first = i;
                    last = i;
                }
            ASSERT_GE (first, 0) << "the NaN reached the output";
            EXPECT_LT (last, 4096) << block << ", share " << share;
            lastOf[share > 0.0f ? 1 : 0] = last;
        }
        EXPECT_LT (lastOf[1] - lastOf[0], 64) << block;
    }
}

TEST (AmpBlendPathRealTime, EngageReleaseAndAlignmentAllocateNothing)
{
    // With a dry blend 14 dB down, which the aligned clean signal takes too. The twin never
    // engages its path: the player sounds different while its path runs, the same once it
    // is released.
    RigPlayer player, twin;
    player.setAmpBlendDryShare (0.5f);
    const std::string match = R"(,"clean_match":{"lag_samples":12,"polarity":-1,"allpass_hz":[90,700]})";
    const std::string mix = R"(,"blend":[{"name":"Mix","reference":"on","positions":[{"value":"on","dry_db":-14,"wet_db":0}]}])";
    const auto capture = delayCapture (12, -1.0f);
    const auto stage = oneCaptureStage (match, mix);
    for (auto* p : { &player, &twin })
        loadRig (*p, match, capture, 256, 2, mix);
    std::vector<float> l (1000), r (1000), heardL (1000), heardR (1000);
    const auto signal = capturetest::testSignal (1000, 48000.0);
    const int sizes[] = { 1, 17, 64, 256, 1000 };
    bool engaged = false, released = false;
    for (int block = 0; block < 300; ++block)
    {
        // Release and engage again, switch to the full band and back, reload the stage (which
        // resets the alignment), drop and take back channel 1, and move the slot's delay by
        // a lag table whose other entry lies up to 8 samples later.
        player.setAmpBlendDryShare ((block / 60) % 2 == 0 ? 0.5f : 0.0f);
        player.setAmpBlendCrossoverHz (block % 50 < 10 ? 20000.0f : 120.0f);
        for (auto* p : { &player, &twin })
        {
            if (block % 70 == 69)
            {
                ASSERT_TRUE (p->loadStage (stage, [capture] (const std::string&) { return capture; }));
            }
            serve (*p);
            auto table = p->lags();
            table.lags["a.nam"] = 0;
            table.lags["b.nam"] = block % 9;
            p->takeLagTable (table);
        }
        const int n = sizes[block % 5];
        const int callChannels = 1 + (block / 7) % 2;
        std::copy_n (signal.begin(), n, l.begin());
        std::copy_n (signal.begin(), n, r.begin());
        std::copy_n (signal.begin(), n, heardL.begin());
        std::copy_n (signal.begin(), n, heardR.begin());
        float* io[2] { l.data(), r.data() };
        {
            qmtest::AllocationGuard guard;
            player.process (io, callChannels, n);
            EXPECT_EQ (guard.allocations(), 0u) << block;
            EXPECT_EQ (guard.frees(), 0u) << block;
            EXPECT_EQ (guard.locks(), 0u) << block;
        }
        float* plain[2] { heardL.data(), heardR.data() };
        twin.process (plain, callChannels, n);
        const bool same = std::equal (l.begin(), l.begin() + n, heardL.begin());
        engaged = engaged || ! same;
        released = released || (engaged && same);
    }
    EXPECT_TRUE (engaged);
    EXPECT_TRUE (released);
}

TEST (AmpBlendPathConcurrency, SettingsWrittenWhileAudioRuns)
{
    RigPlayer player;
    const auto capture = delayCapture (3);
    loadRig (player, "", capture, 128, 2);
    const auto stage = oneCaptureStage ("");
    std::atomic<bool> stop { false };
    std::thread control ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            player.setAmpBlendDryShare ((i / 50) % 2 == 0 ? 0.0f : 0.6f);
            player.setAmpBlendCrossoverHz (i % 7 == 0 ? 20000.0f : 80.0f + (float) (i % 5) * 30.0f);
            if (i % 97 == 96)
                player.loadStage (stage, [capture] (const std::string&) { return capture; }); // resets the alignment
            serve (player);
            player.commitPending();
            std::this_thread::yield();
        }
    });
    std::vector<float> l (128), r (128);
    const auto signal = capturetest::testSignal (128, 48000.0);
    for (int block = 0; block < 2000; ++block)
    {
        std::copy (signal.begin(), signal.end(), l.begin());
        std::copy (signal.begin(), signal.end(), r.begin());
        float* io[2] { l.data(), r.data() };
        player.process (io, 1 + block % 2, 128);
        for (float v : l)
            ASSERT_TRUE (std::isfinite (v));
    }
    stop.store (true);
    control.join();
}
} // namespace
