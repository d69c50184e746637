// The compressor: its static curve against the analytic soft-knee curve, attack and release
// times on level steps, the five characters and their colour stage, mix, make-up, the
// trace and the click-free character switch.

#include "dsp/effects/Compressor.h"
#include "support/AllocationGuard.h"
#include "support/Measure.h"
#include "dsp/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr double pi = 3.141592653589793;

struct Controls
{
    double mix = 1.0;
    int attack = 2;    // "Fast"
    int release = 2;   // "Slow"
    int character = 0; // "Smooth"
    double thresholdDb = -24.0;
    double ratio = 4.0;
};

const dsp::GainRamp::Span fullyOn { 1.0f, 1.0f, false, 0 };

// Runs a signal through the compressor in chunks; gains receives lastGainDb per chunk.
std::vector<float> run (dsp::CompressorChannel& comp, std::vector<float> x, const Controls& k, const std::vector<int>& chunks = { 64 },
                        std::vector<float>* gains = nullptr)
{
    qmtest::inChunks (
        x.size(), [&] (size_t c) { return chunks[c % chunks.size()]; },
        [&] (size_t p, size_t n) {
            comp.process (x.data() + p, (int) n, { k.mix, fullyOn, k.attack, k.release, k.character, k.thresholdDb, k.ratio });
            if (gains != nullptr)
                gains->push_back (comp.lastGainDb());
        });
    return x;
}

void prepare (dsp::CompressorChannel& comp, double rate = fs, int block = 512, double mix = 1.0)
{
    ASSERT_TRUE (comp.prepare ({ rate, block, 1 }, { 30.0, 1 }));
    comp.update (mix);
}

double rmsDb (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (sum / (double) (to - from));
}

// The soft-knee curve of the block, written out independently: 8 dB knee, reduction
// (1 - 1/ratio) of the overshoot.
double analyticGainDb (double levelDb, double thresholdDb, double ratio)
{
    const double e = levelDb - thresholdDb, w = 8.0;
    const double over = e <= -w / 2 ? 0.0 : e >= w / 2 ? e
                                                       : (e + w / 2) * (e + w / 2) / (2 * w);
    return -over * (1.0 - 1.0 / ratio);
}

// A square wave at a quarter of the rate: its magnitude is the amplitude at every sample, so
// a peak detector reads a constant level and output / input is the gain sample by sample.
std::vector<float> square (int n, double amplitude)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) ((i & 2) != 0 ? -amplitude : amplitude);
    return x;
}

} // namespace

// Steady 1 kHz sines, "Smooth" (RMS detection): the output level without the make-up gain
// follows the analytic soft-knee curve at every ratio, and stays untouched below the knee.
TEST (Compressor, StaticCurveFollowsTheSoftKneeAtEachRatio)
{
    for (double ratio : { 2.0, 4.0, 10.0 })
        for (double levelDb : { -40.0, -29.0, -27.0, -24.0, -21.0, -12.0, -3.0 })
        {
            dsp::CompressorChannel comp;
            prepare (comp);
            const double amplitude = std::pow (10.0, levelDb / 20.0) * std::sqrt (2.0);
            const auto in = qmtest::sine (144000, 1000.0, fs, amplitude);
            std::vector<float> gains;
            const auto out = run (comp, in, { 1.0, 2, 2, 0, -24.0, ratio }, { 64 }, &gains);
            const double measured = rmsDb (out, 134400, 144000) - comp.makeUpGainDb() - rmsDb (in, 134400, 144000);
            EXPECT_NEAR (measured, analyticGainDb (levelDb, -24.0, ratio), 0.2) << ratio << " " << levelDb;
            if (levelDb <= -28.5)
            {
                for (size_t i = gains.size() / 2; i < gains.size(); ++i)
                    ASSERT_EQ (gains[i], 0.0f) << levelDb;
            }
            // Automatic make-up brings the steady level back to the input's.
            EXPECT_NEAR (rmsDb (out, 134400, 144000), rmsDb (in, 134400, 144000), 0.35) << ratio << " " << levelDb;
        }
}

// Level steps on a peak-detected constant magnitude: the gain moves as a one-pole in dB, so
// it covers 63.2 % of an attack step in the attack time and of a release step in the release
// time, at 48 and 96 kHz.
TEST (Compressor, AttackAndReleaseTimesOnLevelSteps)
{
    struct Case
    {
        int attack, release;
        double attackMs, releaseMs;
    };
    for (double rate : { 48000.0, 96000.0 })
        for (const Case k : { Case { 0, 1, 30.0, 80.0 }, Case { 1, 2, 15.0, 400.0 }, Case { 2, 1, 5.0, 80.0 } })
        {
            dsp::CompressorChannel comp;
            prepare (comp, rate, 1);
            const Controls controls { 1.0, k.attack, k.release, 1, -30.0, 10.0 }; // "Punchy": peak
            const int quiet = (int) (0.2 * rate), loud = (int) (1.0 * rate);
            auto x = square (quiet, 0.001);
            const auto l = square (loud, 1.0);
            x.insert (x.end(), l.begin(), l.end());
            x.resize (x.size() + (size_t) (2.5 * rate), 0.0f);
            std::vector<float> gains;
            run (comp, x, controls, { 1 }, &gains);
            const double target = analyticGainDb (0.0, -30.0, 10.0);
            ASSERT_NEAR (gains[(size_t) (quiet + loud - 1)], target, 0.05); // the side-chain high-pass shifts the samples slightly
            auto share = [&] (size_t start, double from, double to) {
                for (size_t i = start; i < gains.size(); ++i)
                    if (std::fabs (gains[i] - from) >= std::fabs (to - from) * (1.0 - std::exp (-1.0)))
                        return (double) (i - start) / rate * 1000.0;
                return -1.0;
            };
            EXPECT_NEAR (share ((size_t) quiet, 0.0, target), k.attackMs, 0.02 * k.attackMs + 0.05) << rate;
            EXPECT_NEAR (share ((size_t) (quiet + loud), target, 0.0), k.releaseMs, 0.02 * k.releaseMs + 0.05) << rate;
        }
}

// "Auto" release after a long heavy reduction (0.5 s average well above 6 dB) starts at the
// "Slow" rate: 20 ms into the release the gain follows the 400 ms one-pole, not the 80 ms one.
TEST (Compressor, AutoReleaseSlowsAfterHeavyReduction)
{
    dsp::CompressorChannel comp;
    prepare (comp, fs, 1);
    auto x = square (96000, 1.0);
    x.resize (x.size() + 4800, 0.0f);
    std::vector<float> gains;
    run (comp, x, { 1.0, 2, 0, 1, -30.0, 10.0 }, { 1 }, &gains);
    const double g0 = gains[95999];
    EXPECT_NEAR (gains[95999 + 960], g0 * std::exp (-20.0 / 400.0), 0.3);
    EXPECT_LT (gains[95999 + 960], g0 * std::exp (-20.0 / 80.0) - 3.0);
}

// Each character reduces a steady loud tone by the static amount its detector reads (RMS for
// "Smooth" and "Opto", the peak for the others); "FET" adds a third harmonic of about a
// quarter of its 0.16 amount (the quarter Chebyshev term); "Squash" darkens through its
// 3 kHz one-pole once the reduction passes 12 dB.
TEST (Compressor, TheFiveCharacters)
{
    const double amplitude = 0.5;
    const double peakDb = 20.0 * std::log10 (amplitude), rmsLevelDb = peakDb - 3.0103;
    double thdPunchy = 0.0;
    for (int character = 0; character < 5; ++character)
    {
        dsp::CompressorChannel comp;
        prepare (comp);
        const auto in = qmtest::sine (96000, 500.0, fs, amplitude);
        const auto out = run (comp, in, { 1.0, 2, 2, character, -30.0, 4.0 });
        const bool rms = character == 0 || character == 2;
        const double expected = analyticGainDb (rms ? rmsLevelDb : peakDb, -30.0, 4.0);
        const double measured = rmsDb (out, 86400, 96000) - comp.makeUpGainDb() - rmsDb (in, 86400, 96000);
        EXPECT_NEAR (measured, expected, 1.0) << character;
        const std::vector<float> tail (out.begin() + 86400, out.end());
        const double distortion = qmtest::thd (tail, 500.0, fs);
        if (character == 1)
            thdPunchy = distortion;
        if (character == 3)
        {
            EXPECT_NEAR (distortion, 0.04, 0.012);
        }
        else if (character <= 2)
        {
            EXPECT_LT (distortion, 0.01) << character;
        }
    }
    EXPECT_LT (thdPunchy, 0.01);

    // Two tones: a loud 1 kHz one drives the reduction (> 12 dB), a quiet 9 kHz one probes the
    // tone. Against "Punchy", "Squash" lowers 9 kHz relative to 1 kHz by the one-pole's ratio.
    auto probe = [] (int character) {
        dsp::CompressorChannel comp;
        prepare (comp);
        auto in = qmtest::sine (96000, 1000.0, fs, 0.7);
        const auto hi = qmtest::sine (96000, 9000.0, fs, 0.01);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] += hi[i];
        const auto out = run (comp, in, { 1.0, 2, 2, character, -40.0, 10.0 });
        const std::vector<float> tail (out.begin() + 48000, out.end());
        EXPECT_GT (-comp.lastGainDb(), 12.0) << character;
        return 20.0 * std::log10 (std::abs (qmtest::toneAt (tail, 9000.0, fs)) / std::abs (qmtest::toneAt (tail, 1000.0, fs)));
    };
    const double a = 1.0 - std::exp (-2.0 * pi * 3000.0 / fs);
    auto onePole = [a] (double f) {
        return std::abs (a / (1.0 - (1.0 - a) * std::polar (1.0, -2.0 * pi * f / fs)));
    };
    const double expectedDb = 20.0 * std::log10 (onePole (9000.0) / onePole (1000.0));
    EXPECT_NEAR (probe (4) - probe (1), expectedDb, 1.0);
}

// The mix blends the compressed signal with the dry one: at 0.5 the output is the mean of the
// fully wet output and the input (the side chain does not depend on the mix); at 0 the block
// returns its input exactly and resets after having run.
TEST (Compressor, MixBlendsWetAndDry)
{
    const auto in = qmtest::sine (48000, 700.0, fs, 0.6);
    dsp::CompressorChannel wet, half, none;
    prepare (wet);
    prepare (half, fs, 512, 0.5);
    const auto a = run (wet, in, { 1.0, 2, 2, 1, -30.0, 6.0 });
    const auto b = run (half, in, { 0.5, 2, 2, 1, -30.0, 6.0 });
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (b[i], 0.5f * (a[i] + in[i]), 1e-5f) << i;

    prepare (none);
    run (none, in, { 1.0, 2, 2, 1, -30.0, 6.0 });
    ASSERT_TRUE (none.hasRun());
    // The mix glides to 0 over 20 ms; after that the output is the input and the block resets.
    run (none, std::vector<float> (in.begin(), in.begin() + 2048), { 0.0, 2, 2, 1, -30.0, 6.0 });
    const auto c = run (none, in, { 0.0, 2, 2, 1, -30.0, 6.0 });
    EXPECT_EQ (c, in);
    EXPECT_FALSE (none.hasRun());
    EXPECT_EQ (none.lastGainDb(), 0.0f);
    EXPECT_EQ (none.makeUpGainDb(), 0.0);
}

// After a reset without a positive update the wet signal stays out for (3 attack + 30) ms and
// then fades in over 15 ms.
TEST (Compressor, WetFadesInAfterAReset)
{
    dsp::CompressorChannel comp;
    ASSERT_TRUE (comp.prepare ({ fs, 512, 1 }, { 30.0, 1 }));
    const auto in = square (9600, 1.0);
    const auto out = run (comp, in, { 1.0, 2, 2, 1, -30.0, 10.0 }); // attack 5 ms: 45 ms of dry
    for (size_t i = 0; i < 2160; ++i)
        ASSERT_EQ (out[i], in[i]) << i;
    EXPECT_NE (out[2170], in[2170]);
    // Fully in after 60 ms: the gain is then the compressor's own (about -27 dB plus make-up).
    EXPECT_LT (std::fabs (out[2900]) / std::fabs (in[2900]), 0.1f);
}

// Characters switch without a reset: the colour weight glides over 15 ms, so the gain seen
// on a constant-magnitude signal moves by no more than a small step per sample.
TEST (Compressor, CharacterSwitchGlidesWithoutAStep)
{
    for (const auto& [from, to] : { std::pair { 1, 2 }, std::pair { 2, 1 }, std::pair { 0, 3 }, std::pair { 3, 0 } })
    {
        dsp::CompressorChannel comp;
        prepare (comp);
        const auto in = square (96000, 0.8);
        auto first = std::vector<float> (in.begin(), in.begin() + 48000);
        auto second = std::vector<float> (in.begin() + 48000, in.end());
        auto out = run (comp, first, { 1.0, 1, 1, from, -30.0, 4.0 });
        const auto rest = run (comp, second, { 1.0, 1, 1, to, -30.0, 4.0 });
        out.insert (out.end(), rest.begin(), rest.end());
        double largest = 0.0;
        for (size_t i = 47000; i < 49500; ++i)
        {
            const double g0 = 20.0 * std::log10 (std::fabs (out[i - 1] / in[i - 1]));
            const double g1 = 20.0 * std::log10 (std::fabs (out[i] / in[i]));
            largest = std::max (largest, std::fabs (g1 - g0));
        }
        EXPECT_LT (largest, 0.05) << from << " -> " << to;
    }
}

// Whole blocks, single samples and uneven chunks give the same output.
TEST (Compressor, ChunkingDoesNotChangeTheOutput)
{
    auto in = qmtest::sine (30000, 330.0, fs, 0.7);
    const auto n = qmtest::noise (30000, 4);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = in[i] * (i < 15000 ? 1.0f : 0.1f) + 0.05f * n[i];
    for (int character = 0; character < 5; ++character)
    {
        dsp::CompressorChannel a, b, c;
        prepare (a);
        prepare (b);
        prepare (c);
        const Controls k { 1.0, 1, 0, character, -20.0, 5.0 };
        const auto whole = run (a, in, k, { 512 });
        EXPECT_EQ (whole, run (b, in, k, { 1 })) << character;
        EXPECT_EQ (whole, run (c, in, k, std::vector<int> (std::begin (qmtest::chunkPattern), std::end (qmtest::chunkPattern))))
            << character;
    }
}

// Two channels side by side in lanes give each channel's own output to the bit: on the same
// grid, after the second channel restarts off the grid, with the colour stage fading in or out
// on both or running on one channel only (the first gliding out of "FET" while the restarted
// second starts without it), with two side-chain sections, and with a non-finite sample on
// one side.
TEST (Compressor, SideBySideGivesEachChannelsOwnOutput)
{
    struct Case
    {
        const char* what;
        int firstCharacter, secondCharacter; // before and after the switch half-way
        int restartAt;                       // chunk at which the second restarts, or -1
        int sections;
        bool nonFinite;
    };
    const Case cases[] = {
        { "Smooth on one grid", 0, 0, -1, 1, false },
        { "Punchy, two sections", 1, 1, -1, 2, false },
        { "Opto to Squash", 2, 4, -1, 1, false },
        { "FET to Punchy on one grid (the colour stage fading out on both)", 3, 1, -1, 1, false },
        { "Punchy to Squash on one grid (the colour stage fading in on both)", 1, 4, -1, 2, false },
        { "FET, the second restarting off the grid", 3, 3, 7, 1, false },
        { "FET to Punchy, the second restarting at the switch", 3, 1, 40, 1, false },
        { "Smooth to Opto, the second restarting", 0, 2, 23, 2, false },
        { "Punchy with a NaN on the left", 1, 1, -1, 1, true },
    };
    auto left = qmtest::sine (9000, 220.0, fs, 0.8);
    auto right = qmtest::noise (9000, 11);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] *= i < 4500 ? 1.0f : 0.2f;
        right[i] *= i % 3000 < 1500 ? 0.6f : 0.05f;
    }
    const std::vector<int> chunks (std::begin (qmtest::chunkPattern), std::end (qmtest::chunkPattern));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto l = left;
        if (c.nonFinite)
            l[1234] = std::numeric_limits<float>::quiet_NaN();
        dsp::CompressorChannel alone[2], together[2];
        for (auto* pair : { alone, together })
            for (int ch = 0; ch < 2; ++ch)
            {
                ASSERT_TRUE (pair[ch].prepare ({ fs, 128, 1 }, { 30.0, c.sections }));
                pair[ch].update (1.0);
            }
        auto l1 = l, r1 = right, l2 = l, r2 = right;
        dsp::GainRamp ramp;
        ramp.step = dsp::GainRamp::stepFor (fs);
        int chunk = 0;
        float deepest = 0.0f;
        qmtest::inChunks (
            l.size(), [&] (size_t k) { return chunks[k % chunks.size()]; },
            [&] (size_t p, size_t n) {
                if (chunk++ == c.restartAt)
                    for (auto* pair : { alone, together })
                    {
                        pair[1].reset();
                        pair[1].update (0.9);
                    }
                const auto span = ramp.setTarget ((int) n, true);
                const bool late = p >= l.size() / 2;
                const int character = late ? c.secondCharacter : c.firstCharacter;
                const double threshold = late ? -12.0 : -36.0;
                alone[0].process (l1.data() + p, (int) n, { 1.0, span, 2, 0, character, threshold, 6.0 });
                alone[1].process (r1.data() + p, (int) n, { 1.0, span, 2, 0, character, threshold, 6.0 });
                dsp::CompressorChannel::processPair (together[0], together[1], l2.data() + p, r2.data() + p, (int) n, { 1.0, span, 2, 0, character, threshold, 6.0 });
                ASSERT_EQ (alone[0].lastGainDb(), together[0].lastGainDb()) << p;
                ASSERT_EQ (alone[1].lastGainDb(), together[1].lastGainDb()) << p;
                deepest = std::min ({ deepest, alone[0].lastGainDb(), alone[1].lastGainDb() });
            });
        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_EQ (std::bit_cast<std::uint32_t> (l1[i]), std::bit_cast<std::uint32_t> (l2[i])) << i;
            ASSERT_EQ (std::bit_cast<std::uint32_t> (r1[i]), std::bit_cast<std::uint32_t> (r2[i])) << i;
        }
        EXPECT_LT (deepest, -3.0f) << "the case compresses";
    }
}

// The block on one or two channels in view: each channel as a CompressorChannel of its own,
// the second one starting clean at the block's mix whenever it was not in the block before.
TEST (Compressor, TheBlockRunsEachChannelInViewAsItsOwn)
{
    auto left = qmtest::sine (6000, 180.0, fs, 0.9);
    const auto right = qmtest::noise (6000, 5);
    dsp::Compressor block;
    ASSERT_TRUE (block.prepare ({ fs, 128, 2 }));
    block.update (0.8);
    dsp::CompressorChannel one[2];
    for (auto& c : one)
    {
        ASSERT_TRUE (c.prepare ({ fs, 128, 1 }, { 30.0, 1 }));
        c.update (0.8);
    }
    auto l1 = left, r1 = right, l2 = left, r2 = right;
    bool secondRan = false;
    int chunk = 0;
    qmtest::inChunks (
        left.size(), [] (size_t k) { return qmtest::chunkPattern[k % std::size (qmtest::chunkPattern)]; },
        [&] (size_t p, size_t n) {
            const bool two = (chunk++ / 5) % 2 == 0;
            const dsp::CompressorSettings k { 0.8, fullyOn, 2, 0, chunk < 20 ? 1 : 3, -30.0, 6.0 };
            block.setSettings (k);
            float* channels[2] = { l1.data() + p, r1.data() + p };
            block.process ({ channels, two ? 2 : 1, (int) n });
            one[0].process (l2.data() + p, (int) n, k);
            if (two)
            {
                if (! secondRan)
                {
                    one[1].reset();
                    one[1].update (0.8);
                }
                one[1].process (r2.data() + p, (int) n, k);
            }
            secondRan = two;
            ASSERT_EQ (block.lastGainDb(), one[0].lastGainDb()) << p;
        });
    EXPECT_EQ (l1, l2);
    EXPECT_EQ (r1, r2);
    EXPECT_NE (r1, right) << "the second channel ran";
}

// Out-of-range settings clamp to their ranges; a NaN threshold or ratio is ignored; the
// threshold glides at 2.4 dB per millisecond.
TEST (Compressor, SettingsClampAndGlide)
{
    const auto in = qmtest::sine (24000, 440.0, fs, 0.9);
    struct Case
    {
        Controls asked, same;
    };
    for (const Case& k : { Case { { 1.0, 2, 2, 7, -20.0, 4.0 }, { 1.0, 2, 2, 4, -20.0, 4.0 } },
                           Case { { 1.0, -3, 2, 1, -20.0, 4.0 }, { 1.0, 0, 2, 1, -20.0, 4.0 } },
                           Case { { 1.0, 2, 9, 1, -20.0, 4.0 }, { 1.0, 2, 2, 1, -20.0, 4.0 } },
                           Case { { 1.0, 2, 2, 1, -90.0, 40.0 }, { 1.0, 2, 2, 1, -48.0, 10.0 } },
                           Case { { 3.0, 2, 2, 1, 6.0, 1.0 }, { 1.0, 2, 2, 1, 0.0, 1.5 } } })
    {
        dsp::CompressorChannel a, b;
        prepare (a);
        prepare (b);
        EXPECT_EQ (run (a, in, k.asked), run (b, in, k.same));
    }

    dsp::CompressorChannel comp;
    prepare (comp, fs, 48);
    run (comp, std::vector<float> (480, 0.1f), { 1.0, 2, 2, 1, -48.0, 4.0 }, { 48 });
    EXPECT_EQ (comp.glidedThresholdDb(), -48.0);
    run (comp, std::vector<float> (480, 0.1f), { 1.0, 2, 2, 1, 0.0, 4.0 }, { 48 });
    EXPECT_NEAR (comp.glidedThresholdDb(), -48.0 + 24.0, 1e-9);
    run (comp, std::vector<float> (480, 0.1f), { 1.0, 2, 2, 1, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN() }, { 48 });
    EXPECT_NEAR (comp.glidedThresholdDb(), 0.0, 1e-9);
    EXPECT_EQ (comp.glidedRatio(), 4.0);
}

// A rate above 3 MHz or a block longer than prepared leaves the audio untouched.
TEST (Compressor, RefusesWhatDoesNotFit)
{
    dsp::CompressorChannel comp;
    EXPECT_FALSE (comp.prepare ({ 4.0e6, 64, 1 }, { 30.0, 1 }));
    comp.update (1.0);
    auto x = qmtest::sine (64, 440.0, fs, 1.0);
    const auto original = x;
    comp.process (x.data(), 64, { 1.0, fullyOn, 2, 2, 1, -40.0, 10.0 });
    EXPECT_EQ (x, original);

    dsp::CompressorChannel small;
    prepare (small, fs, 32);
    small.process (x.data(), 64, { 1.0, fullyOn, 2, 2, 1, -40.0, 10.0 });
    EXPECT_EQ (x, original);
    small.process (nullptr, 16, { 1.0, fullyOn, 2, 2, 1, -40.0, 10.0 });
}

// NaN and infinite input samples pass at their place but never leave the block producing NaN.
TEST (Compressor, NonFiniteInputDoesNotPoisonTheState)
{
    for (int character = 0; character < 5; ++character)
    {
        dsp::CompressorChannel comp;
        prepare (comp);
        auto in = qmtest::sine (24000, 500.0, fs, 0.8);
        in[1000] = std::numeric_limits<float>::quiet_NaN();
        in[1001] = std::numeric_limits<float>::infinity();
        in[5000] = -std::numeric_limits<float>::infinity();
        const auto out = run (comp, in, { 1.0, 2, 2, character, -30.0, 4.0 });
        for (size_t i = 6000; i < out.size(); ++i)
            ASSERT_TRUE (std::isfinite (out[i])) << character << " " << i;
        EXPECT_TRUE (std::isfinite (comp.lastGainDb()));
    }
}

// One entry per 5 ms while playing; after the signal stops and the gain recovers, 40 quiet
// entries and then none; a loud period resumes it with continues = 0.
TEST (Compressor, TraceWritesOneEntryPerPeriodAndStopsWhenQuiet)
{
    dsp::CompressorChannel comp;
    prepare (comp);
    dsp::CompTrace trace;
    trace.prepare (fs);
    comp.setTrace (&trace);
    const Controls k { 1.0, 2, 1, 1, -30.0, 4.0 };
    run (comp, qmtest::sine (48000, 500.0, fs, 0.5), k);
    EXPECT_EQ (trace.writeCount.load(), 200u);
    run (comp, std::vector<float> (144000, 0.0f), k);
    const auto stopped = trace.writeCount.load();
    EXPECT_GT (stopped, 240u); // the release still shows, then 40 quiet entries
    for (std::uint32_t i = stopped - 40; i < stopped; ++i)
        EXPECT_LT (trace.input[i % 1024].load(), 1e-4f);
    run (comp, std::vector<float> (48000, 0.0f), k);
    EXPECT_EQ (trace.writeCount.load(), stopped);
    run (comp, qmtest::sine (480, 500.0, fs, 0.5), k);
    EXPECT_EQ (trace.writeCount.load(), stopped + 2);
    EXPECT_EQ (trace.continues[stopped % 1024].load(), 0);
    EXPECT_EQ (trace.continues[(stopped + 1) % 1024].load(), 1);
    EXPECT_GT (trace.input[stopped % 1024].load(), 0.3f);
}

// Recording stopped by the graph (no trace handed over) and resumed: the first entry after
// the pause does not join the one before it, the next ones do.
TEST (Compressor, TraceResumedAfterAPauseStartsApart)
{
    dsp::CompressorChannel comp;
    prepare (comp);
    dsp::CompTrace trace;
    trace.prepare (fs);
    const Controls k { 1.0, 2, 1, 1, -30.0, 4.0 };
    comp.setTrace (&trace);
    run (comp, qmtest::sine (4800, 500.0, fs, 0.5), k);
    const auto before = trace.writeCount.load();
    ASSERT_EQ (before, 20u);
    EXPECT_EQ (trace.continues[(before - 1) % 1024].load(), 1);
    comp.setTrace (nullptr);
    run (comp, qmtest::sine (4800, 500.0, fs, 0.5), k);
    EXPECT_EQ (trace.writeCount.load(), before);
    comp.setTrace (&trace);
    run (comp, qmtest::sine (4800, 500.0, fs, 0.5), k);
    EXPECT_EQ (trace.writeCount.load(), before + 20);
    EXPECT_EQ (trace.continues[before % 1024].load(), 0);
    EXPECT_EQ (trace.continues[(before + 1) % 1024].load(), 1);
}

// Each entry of the trace against a naive one written sample by sample (the level of every
// sample, the largest of the period, the smallest finite gain), in uneven blocks, with
// non-finite samples among them, in both detector modes.
TEST (Compressor, TraceEntriesMatchOnesTakenSampleBySample)
{
    const int n = 7000;
    auto dry = qmtest::noise (n, 3), wet = qmtest::noise (n, 4), mixed = qmtest::noise (n, 5), gain = qmtest::noise (n, 6);
    for (int i = 0; i < n; ++i)
    {
        dry[(size_t) i] *= i < 3000 ? 0.5f : 0.01f;
        gain[(size_t) i] *= 20.0f;
    }
    dry[17] = std::numeric_limits<float>::quiet_NaN();
    wet[250] = std::numeric_limits<float>::infinity();
    mixed[1201] = -std::numeric_limits<float>::infinity();
    gain[33] = -std::numeric_limits<float>::infinity();
    gain[481] = std::numeric_limits<float>::quiet_NaN();
    for (bool meanSquare : { false, true })
    {
        SCOPED_TRACE (meanSquare ? "mean square" : "peak");
        dsp::CompTrace trace;
        trace.prepare (fs);
        qmtest::inChunks (
            (size_t) n, [] (size_t k) { return qmtest::chunkPattern[k % std::size (qmtest::chunkPattern)]; },
            [&] (size_t p, size_t m) { trace.feed (dry.data() + p, wet.data() + p, mixed.data() + p, gain.data() + p, (int) m, meanSquare); });

        const double c = 1.0 - std::exp (-1.0 / (fs * 0.01));
        double ms[3] = {};
        std::vector<std::array<float, 4>> entries; // input, wet, mixed, gain
        std::array<float, 4> period {};
        for (int i = 0; i < n; ++i)
        {
            const float x[3] = { dry[(size_t) i], wet[(size_t) i], mixed[(size_t) i] };
            for (int k = 0; k < 3; ++k)
            {
                const double v = std::isfinite (x[k]) ? x[k] : 0.0;
                ms[k] += (v * v - ms[k]) * c;
                period[(size_t) k] = std::max (period[(size_t) k], (float) (meanSquare ? std::sqrt (ms[k]) : std::fabs (v)));
            }
            if (std::isfinite (gain[(size_t) i]))
                period[3] = std::min (period[3], gain[(size_t) i]);
            if ((i + 1) % 240 == 0)
            {
                entries.push_back (period);
                period = {};
            }
        }
        ASSERT_EQ (trace.writeCount.load(), entries.size()) << "the signal never goes quiet";
        for (size_t e = 0; e < entries.size(); ++e)
        {
            EXPECT_EQ (trace.input[e].load(), entries[e][0]) << e;
            EXPECT_EQ (trace.wet[e].load(), entries[e][1]) << e;
            EXPECT_EQ (trace.mixed[e].load(), entries[e][2]) << e;
            EXPECT_EQ (trace.reduction[e].load(), entries[e][3]) << e;
        }
    }
}

TEST (CompTraceConcurrency, TheGraphReadsWhileTheCompressorWrites)
{
    dsp::CompressorChannel comp;
    prepare (comp, fs, 256);
    dsp::CompTrace trace;
    trace.prepare (fs);
    comp.setTrace (&trace);
    std::atomic<bool> done { false };
    std::thread graph ([&] {
        float sum = 0.0f;
        while (! done.load())
        {
            const auto count = trace.writeCount.load (std::memory_order_acquire);
            for (std::uint32_t i = 0; i < std::min<std::uint32_t> (count, 64); ++i)
            {
                const auto at = (count - 1 - i) % (std::uint32_t) dsp::CompTrace::ringSize;
                sum += trace.input[at].load (std::memory_order_acquire) + trace.reduction[at].load (std::memory_order_acquire);
            }
        }
        EXPECT_TRUE (std::isfinite (sum));
    });
    auto x = qmtest::sine (256, 500.0, fs, 0.5);
    for (int i = 0; i < 1000; ++i)
        comp.process (x.data(), 256, { 1.0, fullyOn, 2, 0, i / 200, -30.0, 4.0 });
    done = true;
    graph.join();
}

TEST (CompressorRealTime, ProcessNeitherAllocatesNorLocks)
{
    dsp::CompressorChannel comp;
    prepare (comp, fs, 256);
    dsp::CompTrace trace;
    trace.prepare (fs);
    comp.setTrace (&trace);
    auto x = qmtest::noise (256, 2);
    dsp::GainRamp ramp;
    ramp.step = dsp::GainRamp::stepFor (fs);
    qmtest::AllocationGuard guard;
    for (int i = 0; i < 400; ++i)
    {
        const auto span = ramp.setTarget (256, (i / 50) % 2 == 0);
        comp.process (x.data(), 256, { i < 350 ? 1.0 : 0.0, span, i % 3, (i / 3) % 3, (i / 20) % 5, -30.0, 4.0 });
    }
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}

TEST (CompressorRealTime, TheBlockOnOneOrTwoChannelsNeitherAllocatesNorLocks)
{
    dsp::Compressor block;
    ASSERT_TRUE (block.prepare ({ fs, 256, 2 }));
    block.update (1.0);
    dsp::CompTrace trace;
    trace.prepare (fs);
    block.setTrace (&trace);
    auto x = qmtest::noise (256, 2), y = qmtest::noise (256, 3);
    float* channels[2] = { x.data(), y.data() };
    dsp::GainRamp ramp;
    ramp.step = dsp::GainRamp::stepFor (fs);
    qmtest::AllocationGuard guard;
    for (int i = 0; i < 400; ++i)
    {
        const auto span = ramp.setTarget (256, (i / 50) % 2 == 0);
        block.setSettings ({ i < 350 ? 1.0 : 0.0, span, i % 3, (i / 3) % 3, (i / 20) % 5, -30.0, 4.0 });
        block.process ({ channels, (i / 7) % 3 == 2 ? 1 : 2, 256 - i % 5 });
    }
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}
