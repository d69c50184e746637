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
using mirelka::rigplayer::AmpBlendPath;
using mirelka::rigplayer::BlendStep;
using mirelka::rigplayer::ModelAlignment;
using mirelka::rigplayer::RigPlayer;

constexpr double pi = 3.14159265358979323846;

// A Linear capture that delays by lag samples, inverted when asked.
capturetest::Bytes delayCapture (int lag, bool inverted = false)
{
    std::vector<float> taps ((size_t) lag + 1, 0.0f);
    taps.back() = inverted ? -1.0f : 1.0f;
    return capturetest::textBytes (capturetest::linearDocument (taps).dump());
}

// Puts a capture live in play slot 0 and announces it, as the control side's activation does.
void installCapture (RigPlayer& player, const capturetest::Bytes& bytes)
{
    ASSERT_TRUE (player.stageSlot[0].loadBytes (bytes.data(), bytes.size(), 0.0));
    player.swapSlot.store (0);
    player.swapModel.store (1);
    player.swapLatency.store (0);
    player.swapDelay.store (0);
    player.swapPending.store (true, std::memory_order_release);
    player.wantedModel[0].store (1);
}

// Runs silence (or a constant) through the player in chunks of its block size.
void run (RigPlayer& player, int samples, float value = 0.0f)
{
    std::vector<float> l ((size_t) player.blockSize), r ((size_t) player.blockSize);
    for (int done = 0; done < samples; done += player.blockSize)
    {
        std::fill (l.begin(), l.end(), value);
        std::fill (r.begin(), r.end(), value);
        float* io[2] { l.data(), r.data() };
        ASSERT_TRUE (player.process (io, player.channels, std::min (player.blockSize, samples - done)));
    }
}

// A loaded player whose rig has one capture file "a.nam" with the given file members (and
// stage members after the files), served by the given bytes; the load protocol has run and
// the capture has share.
void loadRig (RigPlayer& player, const std::string& fileMembers, const capturetest::Bytes& capture, int block = 64, int channels = 1,
              const std::string& stageMembers = "")
{
    const std::string json = R"({"format":"varnelrig","rig_id":"blend","chain":[{"kind":"nam","files":[{"file":"a.nam","settings":{})"
                             + fileMembers + "}]" + stageMembers + "}]}";
    bool valid = false;
    const auto rig = device::readRigJson (json, &valid);
    ASSERT_TRUE (valid);
    ASSERT_TRUE (player.prepare ({ 48000.0, block, channels }));
    ASSERT_TRUE (player.loadStage (rig.chain[0], [capture] (const std::string&) { return capture; }));
    std::vector<float> l ((size_t) block), r ((size_t) block);
    for (int i = 0; i < 60; ++i)
    {
        float* io[2] { l.data(), r.data() };
        player.process (io, channels, block);
        if (auto job = player.nextLoadJob())
            player.accept (RigPlayer::load (std::move (*job)));
    }
    ASSERT_EQ (player.blend.fade, 1.0);
}

// The player's response at each frequency: a plain DFT of its impulse response.
std::vector<std::complex<double>> responseAt (RigPlayer& player, const std::vector<double>& hz, int length = 32768)
{
    std::vector<float> y ((size_t) length, 0.0f);
    y[0] = 1.0f;
    for (int pos = 0; pos < length; pos += player.blockSize)
    {
        float* io[1] { y.data() + pos };
        EXPECT_TRUE (player.process (io, 1, std::min (player.blockSize, length - pos)));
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

// The player's smoothing recurrence for one 64-sample sub-block at 48 kHz.
float glideOnce (float now, float target) { return target + (now - target) * std::exp (-64.0f / 480.0f); }

TEST (AmpBlendPath, EngagesAndReleasesByItsGlides)
{
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, 64, 1 }));
    installCapture (player, delayCapture (0));
    run (player, 64 * 8);
    EXPECT_FALSE (player.ampBlend.active) << "dry share 0 at prepare";

    // Engage: the next chunk starts from mix 0 with the crossover at 1 Hz.
    player.ampBlend.crossoverHz.store (150.0f);
    player.ampBlend.dryShare.store (0.5f);
    run (player, 64);
    ASSERT_TRUE (player.ampBlend.active);
    EXPECT_FLOAT_EQ (player.ampBlend.mixNow, glideOnce (0.0f, 1.0f));
    EXPECT_EQ (player.ampBlend.crossoverDesigned, 1.0f);

    float expectedCrossover = 1.0f;
    bool glided = false;
    for (int chunk = 0; chunk < 400 && player.ampBlend.crossoverNow != 150.0f; ++chunk)
    {
        const float mixBefore = player.ampBlend.mixNow;
        run (player, 64);
        if (mixBefore < 0.95f)
        {
            EXPECT_EQ (player.ampBlend.crossoverNow, 1.0f) << "held at 1 Hz while the mix is below 0.95";
            continue;
        }
        glided = true;
        expectedCrossover = glideOnce (expectedCrossover, 150.0f);
        if (player.ampBlend.crossoverNow != 150.0f)
        {
            EXPECT_NEAR (player.ampBlend.crossoverNow, expectedCrossover, 1e-3f * expectedCrossover);
        }
        EXPECT_EQ (player.ampBlend.crossoverDesigned, player.ampBlend.crossoverNow) << "re-designed every sub-block";
    }
    EXPECT_TRUE (glided);
    EXPECT_EQ (player.ampBlend.crossoverNow, 150.0f);
    EXPECT_EQ (player.ampBlend.mixNow, 1.0f);
    EXPECT_EQ (player.ampBlend.dryShareNow, 0.5f);

    // Release: down to 1.5 Hz with the mix held, then the mix fades and the path ends.
    player.ampBlend.dryShare.store (0.0f);
    float lastCrossover = player.ampBlend.crossoverNow, lastMix = 1.0f;
    int chunks = 0;
    while (player.ampBlend.active && chunks++ < 1000)
    {
        const float crossoverBefore = player.ampBlend.crossoverNow;
        run (player, 64);
        EXPECT_LE (player.ampBlend.crossoverNow, lastCrossover);
        if (crossoverBefore > 1.5f)
        {
            EXPECT_EQ (player.ampBlend.mixNow, 1.0f) << "the mix waits for the crossover";
        }
        EXPECT_LE (player.ampBlend.mixNow, lastMix);
        lastCrossover = player.ampBlend.crossoverNow;
        lastMix = player.ampBlend.mixNow;
    }
    EXPECT_FALSE (player.ampBlend.active);
    EXPECT_EQ (player.ampBlend.mixNow, 0.0f);
    EXPECT_EQ (player.ampBlend.wetShareNow, 1.0f);

    // Inactive again, the path leaves the signal untouched.
    std::vector<float> signal = capturetest::testSignal (640, 48000.0), io = signal;
    float* p[1] { io.data() };
    ASSERT_TRUE (player.process (p, 1, 640));
    EXPECT_EQ (io, signal);

    // A dry share already set at prepare starts the path at its settings.
    player.ampBlend.dryShare.store (0.25f);
    ASSERT_TRUE (player.prepare ({ 48000.0, 64, 1 }));
    EXPECT_TRUE (player.ampBlend.active);
    EXPECT_EQ (player.ampBlend.mixNow, 1.0f);
    EXPECT_EQ (player.ampBlend.crossoverDesigned, 150.0f);
    EXPECT_EQ (player.ampBlend.wetShareNow, 0.75f);
}

TEST (AmpBlendPath, CrossoverDesignLimits)
{
    AmpBlendPath path;
    path.prepare ({ 48000.0, 64, 2 });
    struct Case { float asked; double designedHz; };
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

    struct Case { std::uint64_t model; const ModelAlignment* table; int delay; bool invert; float allpassA, allpassB; };
    const Case cases[] = {
        { 1, &table, 2048, false, 1.0f, 1.0f },   // held at maxDelay
        { 2, &table, 300, true, -0.9f, -0.5f },
        { 17, &table, 0, false, 1.0f, 1.0f },     // beyond the table's capacity of 16
        { 0, &table, 0, false, 1.0f, 1.0f },      // no model
        { 1, nullptr, 0, false, 1.0f, 1.0f },     // nothing published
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
    player.ampBlend.dryShare.store (0.5f);
    player.ampBlend.crossoverHz.store (20000.0f);
    ASSERT_TRUE (player.prepare ({ 48000.0, 64, 2 }));
    installCapture (player, delayCapture (5));
    run (player, 48000);
    ASSERT_EQ (player.ampBlend.mixNow, 1.0f);

    const auto signal = capturetest::testSignal (1024, 48000.0);
    std::vector<float> l = signal, r (signal.size(), 0.0f);
    float* io[2] { l.data(), r.data() };
    ASSERT_TRUE (player.process (io, 1, 64));
    for (int i = 0; i < 64; ++i)
    {
        const float late = i >= 5 ? signal[(size_t) i - 5] : 0.0f;
        EXPECT_NEAR (l[(size_t) i], 0.5f * signal[(size_t) i] + 0.5f * late, 1e-6f) << i;
    }
    EXPECT_THAT (player.ampBlend.out[1], ::testing::Each (0.0f)) << "a mono caller leaves channel 1 of out zero";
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
        player.ampBlend.dryShare.store (1.0f);
        player.ampBlend.crossoverHz.store (150.0f);
        loadRig (player, c.fileMembers, delayCapture (c.captureLag, c.captureInverted));
        run (player, 48000);
        ASSERT_EQ (player.ampBlend.crossoverNow, 150.0f) << c.name;
        const auto h = responseAt (player, low);
        for (size_t i = 0; i < low.size(); ++i)
            EXPECT_NEAR (db (h[i]), 0.0, 0.5) << c.name << " at " << low[i] << " Hz";
    }

    // The same capture stated 24 samples later: below the crossover the dry signal lags the
    // capture by 24 samples, so at 1000 Hz (half a period) the two bands cancel.
    RigPlayer player;
    player.ampBlend.dryShare.store (1.0f);
    player.ampBlend.crossoverHz.store (1000.0f);
    loadRig (player, R"(,"clean_match":{"lag_samples":61,"polarity":1})", delayCapture (37));
    run (player, 48000);
    const auto h = responseAt (player, { 300.0, 1000.0, 4000.0 });
    EXPECT_LT (db (h[1]), -10.0);
    EXPECT_GT (db (h[0]), db (h[1]) + 10.0);
    EXPECT_GT (db (h[2]), db (h[1]) + 10.0);

    // Aligned instead, the same crossover is flat.
    RigPlayer flat;
    flat.ampBlend.dryShare.store (1.0f);
    flat.ampBlend.crossoverHz.store (1000.0f);
    loadRig (flat, R"(,"clean_match":{"lag_samples":37,"polarity":1})", delayCapture (37));
    run (flat, 48000);
    for (const auto v : responseAt (flat, { 300.0, 1000.0, 4000.0 }))
        EXPECT_NEAR (db (v), 0.0, 0.5);
}

TEST (AmpBlendPath, NaNInTheDryHistoryClearsWithin64Samples)
{
    for (const int block : { 64, 48 })
    {
        RigPlayer player;
        player.ampBlend.dryShare.store (0.7f);
        player.ampBlend.crossoverHz.store (150.0f);
        loadRig (player, R"(,"clean_match":{"lag_samples":10,"polarity":1,"allpass_hz":[200]})", delayCapture (10), block);
        run (player, 48000, 0.1f);
        // The sample the path reads next at its delay of 10.
        auto& path = player.ampBlend;
        path.ring[0][(path.written - 10) & path.ringMask] = std::numeric_limits<float>::quiet_NaN();
        std::vector<float> y (4096, 0.1f);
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
        EXPECT_LT (last - first, 64) << block;
        for (const auto& s : path.crossover)
            for (int c = 0; c < 2; ++c)
                EXPECT_TRUE (std::isfinite (s.ic1[(size_t) c]) && std::isfinite (s.ic2[(size_t) c]));
    }
}

TEST (AmpBlendPathRealTime, EngageReleaseAndAlignmentAllocateNothing)
{
    RigPlayer player;
    player.ampBlend.dryShare.store (0.5f);
    // With a dry blend 14 dB down, which the aligned clean signal takes too.
    loadRig (player, R"(,"clean_match":{"lag_samples":12,"polarity":-1,"allpass_hz":[90,700]})", delayCapture (12, true), 256, 2,
             R"(,"blend":[{"name":"Mix","reference":"on","positions":[{"value":"on","dry_db":-14,"wet_db":0}]}])");
    std::vector<float> l (1000), r (1000);
    const auto signal = capturetest::testSignal (1000, 48000.0);
    const int sizes[] = { 1, 17, 64, 256, 1000 };
    bool engaged = false, released = false;
    for (int block = 0; block < 300; ++block)
    {
        // Release and engage again, switch to the full band and back, reset the alignment,
        // drop and take back channel 1, and move the slot's delay.
        player.ampBlend.dryShare.store ((block / 60) % 2 == 0 ? 0.5f : 0.0f);
        player.ampBlend.crossoverHz.store (block % 50 < 10 ? 20000.0f : 120.0f);
        if (block % 70 == 69)
            player.alignmentReset.store (true, std::memory_order_release);
        player.slotDelay[0].store ((1ull << 32) | (unsigned) (block % 9));
        const int n = sizes[block % 5];
        const int callChannels = 1 + (block / 7) % 2;
        std::copy_n (signal.begin(), n, l.begin());
        std::copy_n (signal.begin(), n, r.begin());
        float* io[2] { l.data(), r.data() };
        qmtest::AllocationGuard guard;
        player.process (io, callChannels, n);
        EXPECT_EQ (guard.allocations(), 0u) << block;
        EXPECT_EQ (guard.frees(), 0u) << block;
        EXPECT_EQ (guard.locks(), 0u) << block;
        engaged = engaged || player.ampBlend.active;
        released = released || (engaged && ! player.ampBlend.active);
    }
    EXPECT_TRUE (engaged);
    EXPECT_TRUE (released);
}

TEST (AmpBlendPathConcurrency, SettingsWrittenWhileAudioRuns)
{
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, 128, 2 }));
    installCapture (player, delayCapture (3));
    std::atomic<bool> stop { false };
    std::thread control ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            player.ampBlend.dryShare.store ((i / 50) % 2 == 0 ? 0.0f : 0.6f);
            player.ampBlend.crossoverHz.store (i % 7 == 0 ? 20000.0f : 80.0f + (float) (i % 5) * 30.0f);
            player.alignmentReset.store (i % 97 == 0, std::memory_order_release);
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
