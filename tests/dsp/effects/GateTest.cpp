// The noise gate: its open, hold and close times against the analytic envelope, the
// hysteresis levels, the key filter and clip, the on/off fade and the settings hand-over.

#include "dsp/effects/Gate.h"
#include "support/AllocationGuard.h"
#include "dsp/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
constexpr double fs = 48000.0;

// Runs a mono key through a prepared gate in chunks of the pattern (or one block size) and
// returns the gain curve sample by sample.
std::vector<float> curveOf (dsp::Gate& gate, const std::vector<float>& key, bool on, float thresholdDb,
                            const std::vector<int>& chunks = { 64 })
{
    std::vector<float> out;
    qmtest::inChunks (
        key.size(), [&] (size_t c) { return chunks[c % chunks.size()]; },
        [&] (size_t p, size_t n) {
            std::vector<float> part (key.begin() + (long) p, key.begin() + (long) (p + n));
            float* ch[] = { part.data() };
            gate.setSettings ({ on, thresholdDb, true });
            EXPECT_TRUE (gate.process ({ ch, 1, (int) n }));
            std::vector<float> ones (n, 1.0f);
            float* w[] = { ones.data() };
            EXPECT_TRUE (gate.applyGain ({ w, 1, (int) n }));
            out.insert (out.end(), ones.begin(), ones.end());
        });
    return out;
}

void prepareOn (dsp::Gate& gate, double rate = fs, int blockSize = 512)
{
    EXPECT_TRUE (gate.prepare ({ rate, blockSize, 2 }));
    gate.startFaded (true);
}

std::vector<float> toneThenSilence (double rate, double amplitude, int toneSamples, int silenceSamples)
{
    auto x = qmtest::sine (toneSamples, 1000.0, rate, amplitude);
    x.resize ((size_t) (toneSamples + silenceSamples), 0.0f);
    return x;
}

// First index at or after from where the curve is below the level, or -1.
long firstBelow (const std::vector<float>& curve, float level, size_t from = 0)
{
    for (size_t i = from; i < curve.size(); ++i)
        if (curve[i] < level)
            return (long) i;
    return -1;
}

double db (float g) { return 20.0 * std::log10 (std::max (g, 1e-12f)); }

// The curve value at the floor: 1 + (floor - 1) in float, a few ulps of 1 away from the floor.
float floorCurve (const dsp::Gate& gate) { return 1.0f + (gate.floorGainLinear() - 1.0f); }

// -89 dB, reached after 89/90 of the close time on the way to the -90 dB floor.
const float nearFloor = (float) std::pow (10.0, -89.0 / 20.0);
} // namespace

// After the key stops, the follower falls from the tone's peak with its 20 ms release; once
// below the close level (threshold - 6 dB) the gate holds 40 ms, then falls exponentially to
// -90 dB over the close time. Analytic instants: release ln(peak / close) * 20 ms, then hold.
TEST (Gate, ClosesAfterReleaseHoldAndCloseTimeAtEachRate)
{
    struct Case
    {
        double rate;
        float closeMs;
    };
    for (const Case k : { Case { 48000.0, 100.0f }, Case { 48000.0, 35.0f }, Case { 96000.0, 100.0f }, Case { 44100.0, 35.0f } })
    {
        dsp::Gate gate;
        dsp::Gate::Tuning s;
        s.closeMs = k.closeMs;
        gate.configure (s);
        ASSERT_TRUE (gate.prepare ({ k.rate, 256, 1 }));
        gate.startFaded (true);
        const int toneSamples = (int) (0.2 * k.rate);
        const double amplitude = 0.1;
        const auto curve = curveOf (gate, toneThenSilence (k.rate, amplitude, toneSamples, (int) (0.6 * k.rate)), true, -50.0f);

        EXPECT_EQ (gate.holdLengthSamples(), (int) std::lround (0.04 * k.rate));
        // Open at unity throughout the tone (after its first millisecond).
        EXPECT_EQ (firstBelow (curve, 0.999999f, (size_t) (0.002 * k.rate)), firstBelow (curve, 0.999999f, (size_t) toneSamples));

        const double closeLevel = std::pow (10.0, (-50.0 - 6.0) / 20.0);
        const double expectedCloseS = 0.2 + 0.020 * std::log (amplitude / closeLevel) + 0.040;
        const long closing = firstBelow (curve, 0.999999f, (size_t) toneSamples);
        ASSERT_GT (closing, 0);
        EXPECT_NEAR (closing / k.rate, expectedCloseS, 0.0015) << k.rate << " " << k.closeMs;

        // Linear in dB from 0 to -90 over the close time.
        const long half = closing + (long) std::lround (0.5 * k.closeMs * 0.001 * k.rate);
        EXPECT_NEAR (db (curve[(size_t) half]), -45.0, 0.5) << k.rate << " " << k.closeMs;
        const long atFloor = firstBelow (curve, nearFloor, (size_t) closing);
        EXPECT_NEAR ((atFloor - closing) / k.rate * 1000.0, k.closeMs * 89.0 / 90.0, 0.1) << k.rate;
        EXPECT_EQ (curve.back(), floorCurve (gate));
    }
}

// From the floor, a pluck opens the gate within the follower's attack (0.5 ms) plus the
// linear rise (0.3 ms): fully open by 1.5 ms, and nothing opens before the pluck.
TEST (Gate, OpensOnAPluckWithinAMillisecondAndAHalf)
{
    dsp::Gate gate;
    prepareOn (gate);
    std::vector<float> key ((size_t) 4800, 0.0f);
    const auto pluck = qmtest::sine (4800, 220.0, fs, 0.05);
    for (size_t i = 0; i < pluck.size(); ++i)
        key.push_back (pluck[i] * (float) std::exp (-(double) i / 2000.0));
    const auto curve = curveOf (gate, key, true, -50.0f);
    for (size_t i = 0; i < 4800; ++i)
        ASSERT_EQ (curve[i], floorCurve (gate)) << i;
    size_t openAt = 4800;
    while (openAt < curve.size() && curve[openAt] < 1.0f)
        ++openAt;
    EXPECT_LE ((double) (openAt - 4800) / fs, 0.0015);
    EXPECT_GT (openAt, 4800u + 14u); // the 0.3 ms rise itself is not skipped
}

// Hysteresis: the gate opens above 10^-2.5 and, once open, stays open down to 10^-2.8.
TEST (Gate, OpensAboveTheThresholdAndClosesOnlyBelowTheHysteresis)
{
    struct Case
    {
        double first, second;
        bool openAtEnd;
    };
    // 1 kHz tones; peak followers read their amplitude.
    for (const Case k : { Case { 0.0045, 0.0045, true },    // above the open level
                          Case { 0.0022, 0.0022, false },   // between the two levels, from closed
                          Case { 0.0045, 0.0022, true },    // between, after opening: held open
                          Case { 0.0045, 0.0012, false },   // below the close level
                          Case { 0.0028, 0.0028, false } }) // just under the open level
    {
        dsp::Gate gate;
        prepareOn (gate);
        auto key = qmtest::sine (24000, 1000.0, fs, k.first);
        const auto second = qmtest::sine (48000, 1000.0, fs, k.second);
        key.insert (key.end(), second.begin(), second.end());
        curveOf (gate, key, true, -50.0f);
        EXPECT_EQ (gate.isOpen(), k.openAtEnd) << k.first << " " << k.second;
    }
}

// The key is clipped to +-16 before its 75 Hz high-pass, so DC steps of 16 and 20 gate alike,
// and a constant key decays through the high-pass until the gate closes.
TEST (Gate, KeyIsClippedAndHighPassed)
{
    dsp::Gate a;
    prepareOn (a);
    dsp::Gate b;
    prepareOn (b);
    const std::vector<float> step16 ((size_t) 48000, 16.0f), step20 ((size_t) 48000, 20.0f);
    const auto ca = curveOf (a, step16, true, -50.0f);
    const auto cb = curveOf (b, step20, true, -50.0f);
    EXPECT_EQ (ca, cb);
    EXPECT_FALSE (a.isOpen());
    EXPECT_EQ (ca.back(), floorCurve (a));

    // The high-pass itself: a 20 Hz key at the open level is attenuated below the close
    // level (first-order high-pass at 75 Hz: |H(20)| = 20/sqrt(20^2 + 75^2) = -11.8 dB).
    dsp::Gate c;
    prepareOn (c);
    curveOf (c, qmtest::sine (48000, 20.0, fs, 0.006), true, -50.0f);
    EXPECT_FALSE (c.isOpen());
    dsp::Gate d;
    prepareOn (d);
    curveOf (d, qmtest::sine (48000, 1000.0, fs, 0.006), true, -50.0f);
    EXPECT_TRUE (d.isOpen());
}

// A stereo key is keyed on its louder channel; a mono key on its one channel.
TEST (Gate, StereoKeysOnTheLouderChannel)
{
    dsp::Gate mono;
    prepareOn (mono);
    dsp::Gate stereo;
    prepareOn (stereo);
    auto tone = toneThenSilence (fs, 0.05, 9600, 20000);
    std::vector<float> silence (tone.size(), 0.0f);
    std::vector<float> monoCurve, stereoCurve;
    for (size_t p = 0; p < tone.size(); p += 256)
    {
        const int n = (int) std::min<size_t> (256, tone.size() - p);
        float* m[] = { tone.data() + p };
        float* s[] = { silence.data() + p, tone.data() + p };
        mono.setSettings ({ true, -50.0f, true });
        ASSERT_TRUE (mono.process ({ m, 1, n }));
        stereo.setSettings ({ true, -50.0f, true });
        ASSERT_TRUE (stereo.process ({ s, 2, n }));
        monoCurve.insert (monoCurve.end(), mono.gainCurve(), mono.gainCurve() + n);
        stereoCurve.insert (stereoCurve.end(), stereo.gainCurve(), stereo.gainCurve() + n);
    }
    EXPECT_EQ (monoCurve, stereoCurve);
}

// Off from preparation on, the curve is exactly 1 whatever the key; switching on fades the
// closed gate's effect in linearly over 25 ms; switching off fades it out the same way.
TEST (Gate, OnFlagFadesTheEffectOver25Milliseconds)
{
    dsp::Gate gate;
    ASSERT_TRUE (gate.prepare ({ fs, 512, 1 }));
    gate.startFaded (false);
    EXPECT_EQ (gate.lastGain(), 1.0f);
    const auto off = curveOf (gate, qmtest::noise (48000, 3), false, -50.0f);
    for (float g : off)
        ASSERT_EQ (g, 1.0f);

    // Silence from here: the gate closes while off, then is switched on.
    curveOf (gate, std::vector<float> (48000, 0.0f), false, -50.0f);
    const auto on = curveOf (gate, std::vector<float> (4800, 0.0f), true, -50.0f);
    EXPECT_NEAR (on[599], 1.0f - (1.0f - gate.floorGainLinear()) * 0.5f, 0.002f); // half way at 12.5 ms
    EXPECT_NEAR (on[1201], floorCurve (gate), 1e-6f);
    EXPECT_GT (on[1195], floorCurve (gate) + 1e-5f);
    const auto back = curveOf (gate, std::vector<float> (4800, 0.0f), false, -50.0f);
    EXPECT_NEAR (back[599], 0.5f, 0.002f);
    EXPECT_EQ (back[1201], 1.0f);
}

// Whole blocks, single samples and uneven chunks give the same curve.
TEST (Gate, ChunkingDoesNotChangeTheCurve)
{
    auto key = toneThenSilence (fs, 0.2, 12000, 30000);
    const auto n = qmtest::noise (6000, 9);
    for (size_t i = 0; i < n.size(); ++i)
        key[20000 + i] += n[i] * 0.01f;
    dsp::Gate whole;
    prepareOn (whole, fs, 512);
    dsp::Gate single;
    prepareOn (single, fs, 512);
    dsp::Gate uneven;
    prepareOn (uneven, fs, 512);
    const auto a = curveOf (whole, key, true, -40.0f, { 512 });
    const auto b = curveOf (single, key, true, -40.0f, { 1 });
    const auto c = curveOf (uneven, key, true, -40.0f,
                            std::vector<int> (std::begin (qmtest::chunkPattern), std::end (qmtest::chunkPattern)));
    EXPECT_EQ (a, b);
    EXPECT_EQ (a, c);
}

// A block with no channels advances the gate silently: an open gate closes on time.
TEST (Gate, AdvancesSilentlyWithoutChannels)
{
    dsp::Gate gate;
    prepareOn (gate);
    curveOf (gate, qmtest::sine (4800, 1000.0, fs, 0.1), true, -50.0f);
    ASSERT_TRUE (gate.isOpen());
    gate.setSettings ({ true, -50.0f, true });
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (gate.process ({ nullptr, 0, 480 }));
    EXPECT_FALSE (gate.isOpen());
    EXPECT_EQ (gate.lastGain(), floorCurve (gate));
    float* none[] = { nullptr };
    EXPECT_FALSE (gate.applyGain ({ none, 1, 1 })); // no curve was computed
}

// Calls that do not fit the preparation are refused; a NaN threshold counts as -50 dB; NaN
// and infinite keys count as silence and never leave the curve non-finite.
// Unless the settings hold it back, process multiplies every channel by the curve it keys;
// held back, the block stays as it is and applyGain puts the same curve on later.
TEST (Gate, ProcessAppliesTheCurveUnlessItIsHeldForLater)
{
    dsp::Gate applying, holding;
    prepareOn (applying);
    prepareOn (holding);
    const auto key = toneThenSilence (fs, 0.05, 4800, 9600);
    // The right channel is quiet noise, below the close level, so the gate closes after the tone.
    auto left = key, right = qmtest::noise ((int) key.size(), 3);
    for (auto& x : right)
        x *= 1e-3f;
    auto heldLeft = left, heldRight = right;
    for (size_t p = 0; p < key.size(); p += 256)
    {
        const int n = (int) std::min<size_t> (256, key.size() - p);
        float* io[] = { left.data() + p, right.data() + p };
        applying.setSettings ({ true, -40.0f, false });
        ASSERT_TRUE (applying.process ({ io, 2, n }));

        float* held[] = { heldLeft.data() + p, heldRight.data() + p };
        const std::vector<float> before (held[1], held[1] + n);
        holding.setSettings ({ true, -40.0f, true });
        ASSERT_TRUE (holding.process ({ held, 2, n }));
        ASSERT_EQ (std::vector<float> (held[1], held[1] + n), before);
        ASSERT_TRUE (holding.applyGain ({ held, 2, n }));
    }
    EXPECT_EQ (left, heldLeft);
    EXPECT_EQ (right, heldRight);
    EXPECT_FALSE (applying.isOpen());
    EXPECT_LT (applying.lastGain(), 1e-4f);
    EXPECT_LT (std::abs (right.back()), 1e-7f);
}

// After a reset the gate keys as a freshly prepared one: closed at the floor, the key and
// the follower silent; the tuning handed over stays.
TEST (Gate, ResetStartsLikeAFreshGate)
{
    dsp::Gate::Tuning metal;
    metal.closeMs = 35.0f;
    dsp::Gate used, fresh;
    used.configure (metal);
    fresh.configure (metal);
    prepareOn (used);
    prepareOn (fresh);
    curveOf (used, qmtest::sine (4800, 1000.0, fs, 0.1), true, -50.0f);
    ASSERT_TRUE (used.isOpen());
    used.reset();
    used.startFaded (true);
    const auto key = toneThenSilence (fs, 0.02, 2400, 9600);
    EXPECT_EQ (curveOf (used, key, true, -50.0f), curveOf (fresh, key, true, -50.0f));
    EXPECT_FLOAT_EQ (used.tuningInForce().closeMs, 35.0f);
}

TEST (Gate, RefusesWhatDoesNotFitAndSurvivesNonFiniteInput)
{
    dsp::Gate unprepared;
    std::vector<float> x (64, 0.1f);
    float* in[] = { x.data(), x.data(), x.data() };
    float* out[] = { x.data(), x.data(), x.data() };
    unprepared.setSettings ({ true, -50.0f, true });
    EXPECT_FALSE (unprepared.process ({ in, 1, 64 }));
    EXPECT_FALSE (unprepared.prepare ({ fs, 64, 0 }));
    EXPECT_FALSE (unprepared.prepare ({ fs, 64, 17 }));
    EXPECT_FALSE (unprepared.isPrepared());

    dsp::Gate gate;
    ASSERT_TRUE (gate.prepare ({ 500.0, 64, 2 })); // at or below 1000 Hz the gate runs at 48000
    EXPECT_EQ (gate.sampleRateHz(), 48000.0);
    gate.startFaded (true);
    gate.setSettings ({ true, -50.0f, true });
    EXPECT_FALSE (gate.process ({ in, 3, 64 }));
    EXPECT_FALSE (gate.process ({ in, 1, 65 }));
    EXPECT_FALSE (gate.process ({ in, -1, 64 }));
    EXPECT_TRUE (gate.process ({ in, 1, 0 }));
    ASSERT_TRUE (gate.process ({ in, 1, 32 }));
    EXPECT_FALSE (gate.applyGain ({ out, 1, 33 }));
    EXPECT_FALSE (gate.applyGain ({ out, 3, 32 }));
    EXPECT_TRUE (gate.applyGain ({ out, 1, 16 }));
    EXPECT_FLOAT_EQ (x[0], 0.1f * gate.gainCurve()[0]);
    EXPECT_EQ (x[16], 0.1f);

    // NaN threshold: the same curve as -50 dB.
    dsp::Gate a;
    prepareOn (a);
    dsp::Gate b;
    prepareOn (b);
    const auto key = qmtest::sine (9600, 1000.0, fs, 0.004);
    EXPECT_EQ (curveOf (a, key, true, std::numeric_limits<float>::quiet_NaN()), curveOf (b, key, true, -50.0f));

    dsp::Gate c;
    prepareOn (c);
    auto bad = toneThenSilence (fs, 0.1, 4800, 48000);
    bad[100] = std::numeric_limits<float>::quiet_NaN();
    bad[200] = std::numeric_limits<float>::infinity();
    bad[300] = -std::numeric_limits<float>::infinity();
    const auto curve = curveOf (c, bad, true, -50.0f);
    for (float g : curve)
        ASSERT_TRUE (std::isfinite (g));
    EXPECT_EQ (curve.back(), floorCurve (c));
}

// A close time handed over from another thread is taken before the next block, and changes
// the measured fall.
TEST (Gate, HandedOverSettingsApplyFromTheNextBlock)
{
    dsp::Gate gate;
    prepareOn (gate);
    dsp::Gate::Tuning metal;
    metal.closeMs = 35.0f;
    std::thread ([&] { gate.configure (metal); }).join();
    const auto curve = curveOf (gate, toneThenSilence (fs, 0.1, 9600, 24000), true, -50.0f);
    EXPECT_FLOAT_EQ (gate.tuningInForce().closeMs, 35.0f);
    const long closing = firstBelow (curve, 0.999999f, 9600);
    const long atFloor = firstBelow (curve, nearFloor, (size_t) closing);
    EXPECT_NEAR ((atFloor - closing) / fs * 1000.0, 35.0 * 89.0 / 90.0, 0.1);
}

TEST (GateConcurrency, SettingsChangeWhileTheGateRuns)
{
    dsp::Gate gate;
    prepareOn (gate);
    std::atomic<bool> done { false };
    std::thread writer ([&] {
        dsp::Gate::Tuning s;
        for (int i = 0; ! done.load(); ++i)
        {
            s.closeMs = (i & 1) != 0 ? 35.0f : 100.0f;
            gate.configure (s);
        }
    });
    auto key = qmtest::noise (256, 5);
    float* in[] = { key.data() };
    for (int i = 0; i < 2000; ++i)
    {
        gate.setSettings ({ true, -30.0f, true });
        ASSERT_TRUE (gate.process ({ in, 1, 256 }));
        ASSERT_TRUE (gate.tuningInForce().closeMs == 35.0f || gate.tuningInForce().closeMs == 100.0f);
    }
    done = true;
    writer.join();
}

TEST (GateRealTime, ProcessApplyAndConfigureNeitherAllocateNorLock)
{
    dsp::Gate gate;
    prepareOn (gate, fs, 256);
    auto key = qmtest::noise (256, 7);
    std::vector<float> other (256, 0.5f);
    float* in[] = { key.data(), other.data() };
    float* out[] = { key.data(), other.data() };
    dsp::Gate::Tuning s;
    qmtest::AllocationGuard guard;
    for (int i = 0; i < 50; ++i)
    {
        s.closeMs = (i & 1) != 0 ? 35.0f : 100.0f;
        gate.configure (s);
        gate.setSettings ({ (i & 2) != 0, -40.0f, true });
        gate.process ({ in, 2, 256 });
        gate.applyGain ({ out, 2, 256 });
        gate.setSettings ({ true, -40.0f, true });
        gate.process ({ nullptr, 0, 256 });
    }
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}
