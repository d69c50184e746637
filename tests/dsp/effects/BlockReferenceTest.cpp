// Every effect block held to a render of its own earlier form (tests/dsp/effects/reference),
// so that a faster way of computing it cannot change its sound unnoticed: the same bits where
// the arithmetic is unchanged, within -100 dB of the signal where an approximation stands in
// (a polynomial for a transcendental function, a control-rate coefficient, another summation
// order). Each case plays a plucked two-note phrase with a loud attack, a quiet tail, a
// burst of noise and a non-finite sample through the block in the chain's 64-frame chunks
// (uneven chunks where the block takes any length), with the settings moved half-way.

#include "dsp/effects/Chorus.h"
#include "dsp/effects/Compressor.h"
#include "dsp/effects/DelayEngine.h"
#include "dsp/effects/DriveStage.h"
#include "dsp/effects/DriveWide.h"
#include "dsp/effects/Dynamics.h"
#include "dsp/effects/EnvelopeFilter.h"
#include "dsp/effects/FilterPair.h"
#include "dsp/effects/Gate.h"
#include "dsp/effects/Octave.h"
#include "dsp/effects/Phaser.h"
#include "dsp/effects/PreampEq.h"
#include "dsp/effects/ReverbEngine.h"
#include "dsp/Signals.h"
#include "support/Reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr int frames = 4800;

using Stereo = std::array<std::vector<float>, 2>;

// A plucked phrase: two decaying harmonic notes per channel (the right a fifth above), an
// attack near full scale, a noise burst from a fixed generator, and for the blocks that
// clean their input a NaN on the left.
Stereo phrase (double fs, bool withNaN)
{
    Stereo x { std::vector<float> (frames), std::vector<float> (frames) };
    std::uint32_t seed = 12345u;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / fs;
            const double f = (c == 0 ? 110.0 : 165.0) * (i < frames / 2 ? 1.0 : 1.3348);
            const double since = i < frames / 2 ? t : t - (frames / 2) / fs;
            double v = 0.0;
            for (int h = 1; h <= 6; ++h)
                v += std::sin (2.0 * pi * f * h * t) / h * std::exp (-since * (4.0 + 3.0 * h));
            seed = seed * 1664525u + 1013904223u;
            const double noise = ((double) (seed >> 8) / 8388608.0 - 1.0) * (i > 1500 && i < 1800 ? 0.2 : 0.0);
            x[(size_t) c][(size_t) i] = (float) (0.9 * v + noise);
        }
    if (withNaN)
        x[0][1000] = std::numeric_limits<float>::quiet_NaN();
    return x;
}

// Runs a stereo render: `step` takes the two channel pointers, a chunk length and whether
// the chunk starts the second half (where the case moves its settings).
using Step = std::function<void (float* const* channels, int n, bool secondHalf)>;

Stereo render (double fs, const Step& step, bool unevenChunks = false, bool withNaN = false)
{
    auto x = phrase (fs, withNaN);
    int k = 0;
    for (int pos = 0; pos < frames;)
    {
        const int chunk = unevenChunks ? qmtest::chunkPattern[(size_t) (k++ % 7)] : 64;
        const int n = std::min (chunk, frames - pos);
        float* channels[2] = { x[0].data() + pos, x[1].data() + pos };
        step (channels, n, pos >= frames / 2);
        pos += n;
    }
    return x;
}

std::vector<float> interleave (const Stereo& x)
{
    std::vector<float> v;
    v.reserve (2 * (size_t) frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            v.push_back (x[(size_t) c][(size_t) i]);
    return v;
}

struct Case
{
    std::string name;
    std::function<Stereo()> run;
    qmtest::ReferenceTolerance tolerance = qmtest::ReferenceTolerance::exact();
};

const auto exact = qmtest::ReferenceTolerance::exact();

// Both channels through their own stages, side by side as the chain runs them or one by one.
Stereo driveRender (double fs, dsp::DriveStage::Settings first, dsp::DriveStage::Settings second, bool sideBySide, bool wide)
{
    // The four-lane kernels where the processor has them, or the two-lane form everywhere.
    struct Kernels
    {
        explicit Kernels (bool w) { dsp::drivewide::allow (w); }
        ~Kernels() { dsp::drivewide::allow (true); }
    } kernels (wide);
    dsp::DriveStage both, each[2];
    for (auto* s : { &both, &each[0], &each[1] })
    {
        s->prepare ({ fs, 64, sideBySide ? 2 : 1 });
        s->setSettings (first);
    }
    return render (
        fs,
        [&] (float* const* ch, int n, bool late) {
            const dsp::BlockView block (ch, 2, n);
            if (sideBySide)
            {
                both.setSettings (late ? second : first);
                both.process (block);
            }
            else
                for (int c = 0; c < 2; ++c)
                {
                    each[c].setSettings (late ? second : first);
                    each[c].process (dsp::BlockView (block.channel (c), n));
                }
        },
        false, true);
}

dsp::DriveStage::Settings knobs (float gain, float tone, float volumeDb)
{
    dsp::DriveStage::Settings k;
    k.gain = gain;
    k.tone = tone;
    k.volumeDb = volumeDb;
    return k;
}

Stereo limiterRender (double fs, int chunk, double firstDb, double secondDb)
{
    dsp::Dynamics limiter;
    limiter.prepare ({ fs, chunk, 2 });
    dsp::Dynamics::Settings s;
    s.releaseMs = 60.0;
    s.thresholdDb = firstDb;
    limiter.setSettings (s);
    bool moved = false;
    return render (
        fs, [&] (float* const* ch, int n, bool late) {
            if (late && ! moved)
            {
                s.thresholdDb = secondDb;
                limiter.setSettings (s);
                moved = true;
            }
            limiter.process ({ ch, 2, n });
        },
        false, true);
}

// The compressor's steps over a piece four lanes wide where the processor has them, or two.
struct CompressorLanes
{
    explicit CompressorLanes (bool wide) { dsp::CompressorChannel::allowWideLanes (wide); }
    ~CompressorLanes() { dsp::CompressorChannel::allowWideLanes (true); }
};

Stereo compressorRender (int character, bool wide)
{
    const CompressorLanes lanes (wide);
    dsp::CompressorChannel comp[2];
    for (auto& c : comp)
    {
        c.prepare ({ 48000.0, 64, 1 }, { 30.0, 1 });
        c.update (1.0);
    }
    const dsp::GainRamp::Span on { 1.0f, 1.0f, false, 0 };
    return render (48000.0, [&] (float* const* ch, int n, bool late) {
        for (int c = 0; c < 2; ++c)
            comp[c].process (ch[c], n, { late ? 0.7 : 1.0, on, 1, late ? 2 : 0, character, late ? -24.0 : -30.0, late ? 8.0 : 4.0 });
    });
}

// Both compressors with the settings that move: the left starting from a reset (its wet
// signal fades in), the right from a mix set at once; the block's ramp fading on, in uneven
// chunks; half-way the character, both times, the threshold and the ratio change (the colour
// stage crossfades, the threshold and ratio glide) and the mix falls.
Stereo compressorMovingRender (int firstCharacter, int secondCharacter, bool wide)
{
    const CompressorLanes lanes (wide);
    dsp::CompressorChannel comp[2];
    for (auto& c : comp)
        c.prepare ({ 48000.0, 128, 1 }, { 30.0, firstCharacter == 2 ? 2 : 1 });
    comp[1].update (0.8);
    dsp::GainRamp ramp;
    ramp.step = dsp::GainRamp::stepFor (48000.0) * 4.0f;
    return render (
        48000.0,
        [&] (float* const* ch, int n, bool late) {
            const auto span = ramp.setTarget (n, true);
            for (int c = 0; c < 2; ++c)
                comp[c].process (ch[c], n,
                                 { late ? 0.6 : 0.8, span, late ? 0 : 2, late ? 2 : 0, late ? secondCharacter : firstCharacter,
                                   late ? -6.0 : -40.0, late ? 2.0 : 10.0 });
        },
        true);
}

// The phaser at one setting, then another from the second half on.
Stereo phaserRender (dsp::Phaser::Settings first, dsp::Phaser::Settings second, bool unevenChunks)
{
    dsp::Phaser p;
    p.prepare ({ 48000.0, 64, 2 });
    p.setSettings (first);
    p.reset();
    return render (
        48000.0, [&] (float* const* ch, int n, bool late) {
            p.setSettings (late ? second : first);
            p.process ({ ch, 2, n });
        },
        unevenChunks);
}

// Blocks computed with approximations held at -100 dB of the signal: the drive (its diode
// solutions start from where the last two or three point and stop within 1 mV of the same
// roots; its exponentials are polynomials, its tone shaping eight samples a step: about -116 dB
// in both its two-lane and four-lane forms) and the limiter (its logarithms and
// exponentials are polynomials, its oversampler fused multiply-adds: about -137 dB) and the
// phaser (its sweep's sines, exponential and tangent are polynomials, its coefficient exact at
// every fourth sample and interpolated between: about -131 dB, -106 dB at its fastest sweep)
// and the compressor (its decibels and gains are polynomials: below -170 dB).
const auto approximated = qmtest::ReferenceTolerance::withinDb (-100.0);

std::vector<Case> cases()
{
    std::vector<Case> all;
    // The drive at full gain, moved to a quiet bright setting; at a mid setting on the
    // higher rates (4x and 2x); from no gain to full at once (the glide redesigns).
    for (bool wide : { true, false })
        for (bool sideBySide : { false, true })
        {
            all.push_back ({ "drive_48k_full.f32", [=] { return driveRender (48000.0, knobs (10, 5, 0), knobs (2, 9, 6), sideBySide, wide); },
                             approximated });
            all.push_back ({ "drive_48k_sweep.f32",
                             [=] { return driveRender (48000.0, knobs (0, 0, -12), knobs (10, 10, 12), sideBySide, wide); }, approximated });
            all.push_back ({ "drive_96k.f32", [=] { return driveRender (96000.0, knobs (6, 7, -3), knobs (6, 3, -3), sideBySide, wide); },
                             approximated });
            all.push_back ({ "drive_192k.f32", [=] { return driveRender (192000.0, knobs (3, 5, 0), knobs (8, 5, 0), sideBySide, wide); },
                             approximated });
        }

    // The limiter well into its threshold, lowered by 12 dB half-way (the glide), in the
    // chain's chunk and a long one; and at 96 kHz raised half-way.
    all.push_back ({ "limiter_48k_64.f32", [] { return limiterRender (48000.0, 64, -7.0, -19.0); }, approximated });
    all.push_back ({ "limiter_48k_512.f32", [] { return limiterRender (48000.0, 512, -7.0, -19.0); }, approximated });
    all.push_back ({ "limiter_96k_64.f32", [] { return limiterRender (96000.0, 64, -20.0, -3.0); }, approximated });

    for (bool wide : { true, false })
    {
        for (int character = 0; character <= 4; ++character)
            all.push_back ({ "compressor_" + std::to_string (character) + ".f32",
                             [character, wide] { return compressorRender (character, wide); }, approximated });
        for (auto [first, second] : { std::pair { 1, 3 }, std::pair { 4, 2 } })
            all.push_back ({ "compressor_moving_" + std::to_string (first) + std::to_string (second) + ".f32",
                             [first, second, wide] { return compressorMovingRender (first, second, wide); }, approximated });
    }

    all.push_back ({ "gate.f32", [] {
                        dsp::Gate g;
                        g.prepare ({ 48000.0, 64, 2 });
                        g.startFaded (true);
                        return render (48000.0, [&] (float* const* ch, int n, bool late) {
                            g.setSettings ({ true, late ? -20.0f : -50.0f });
                            g.process ({ ch, 2, n });
                        });
                    },
                     exact });
    for (bool both : { false, true })
        all.push_back ({ both ? "filter_pair_both.f32" : "filter_pair_high.f32", [both] {
                            dsp::FilterPair pair;
                            pair.prepare ({ 48000.0, 64, 2 });
                            return render (
                                48000.0,
                                [&] (float* const* ch, int n, bool late) {
                                    pair.setSettings ({ true, late ? 120.0 : 50.0, both, late ? 2500.0 : 4500.0 });
                                    pair.process ({ ch, 2, n });
                                },
                                true);
                        },
                         exact });
    all.push_back ({ "preamp_eq.f32", [] {
                        dsp::PreampEq eq;
                        eq.prepare ({ 48000.0, 64, 2 });
                        dsp::PreampEq::Settings s;
                        s.lowDb = 3.0, s.band1Db = -2.0, s.band2Db = 4.0, s.highDb = -3.0;
                        s.hpfOn = true, s.hpfSlope = 48;
                        s.lpfOn = true, s.lpfSlope = 48;
                        s.band3On = true, s.band3Db = 6.0;
                        eq.setSettings (s);
                        bool moved = false;
                        return render (48000.0, [&] (float* const* ch, int n, bool late) {
                            if (late && ! moved)
                            {
                                s.band2Db = -6.0, s.lpfSlope = 24, s.highDb = 5.0;
                                eq.setSettings (s);
                                moved = true;
                            }
                            eq.process ({ ch, 2, n });
                        });
                    },
                     exact });
    // Uneven chunks (some shorter than the sections in use), odd and even counts of sections,
    // one channel and then both, and two switches that fade.
    all.push_back ({ "preamp_eq_switching.f32", [] {
                        dsp::PreampEq eq;
                        eq.prepare ({ 48000.0, 64, 2 });
                        dsp::PreampEq::Settings s;
                        s.hpfOn = true, s.hpfSlope = 18, s.hpfHz = 120.0;
                        s.lowDb = 4.0;
                        eq.setSettings (s);
                        int done = 0;
                        return render (
                            48000.0,
                            [&] (float* const* ch, int n, bool late) {
                                if (done >= 700 && ! s.band3On)
                                {
                                    s.band3On = true, s.band3Db = -9.0, s.band3Hz = 2000.0;
                                    eq.setSettings (s);
                                }
                                if (late && ! s.lpfOn)
                                {
                                    s.lpfOn = true, s.lpfSlope = 48, s.lpfHz = 6000.0;
                                    s.band1Db = 3.0, s.band2Db = -4.0, s.highDb = 2.0, s.hpfSlope = 24;
                                    eq.setSettings (s);
                                }
                                if (done >= 3600 && s.gainsOn)
                                {
                                    s.gainsOn = false;
                                    eq.setSettings (s);
                                }
                                eq.process ({ ch, late ? 2 : 1, n });
                                done += n;
                            },
                            true);
                    },
                     exact });
    all.push_back ({ "phaser.f32", [] { return phaserRender ({ 0.5f, 0.5f, 0.7f, 0.3f, 6 }, { 0.8f, 0.9f, 0.4f, 0.6f, 4 }, false); },
                     approximated });
    // The fastest, deepest sweep with the most feedback, where the coefficients move most
    // from sample to sample, in uneven chunks.
    all.push_back ({ "phaser-fast.f32", [] { return phaserRender ({ 1.0f, 8.0f, 1.0f, 0.5f, 6 }, { 0.7f, 8.0f, 1.0f, 0.5f, 4 }, true); },
                     approximated });
    all.push_back ({ "chorus.f32", [] {
                        dsp::Chorus c;
                        c.prepare ({ 48000.0, 64, 2 });
                        c.setSettings ({ 1.0f, 3.0f, 0.8f, 400.0f });
                        c.reset();
                        bool moved = false;
                        return render (48000.0, [&] (float* const* ch, int n, bool late) {
                            if (late && ! moved)
                            {
                                c.setSettings ({ 0.6f, 1.0f, 0.3f, 200.0f });
                                moved = true;
                            }
                            c.process ({ ch, 2, n });
                        });
                    },
                     approximated });
    for (bool bandPass : { false, true })
        all.push_back ({ bandPass ? "envelope_filter_band.f32" : "envelope_filter_low.f32", [bandPass] {
                            dsp::EnvelopeFilter e;
                            e.prepare ({ 48000.0, 64, 2 });
                            dsp::EnvelopeFilter::Settings s;
                            s.lowPass = ! bandPass;
                            e.setSettings (s);
                            return render (48000.0, [&] (float* const* ch, int n, bool) { e.process ({ ch, 2, n }); });
                        },
                         exact });
    // Settings that glide and a change to band-pass half-way, in uneven chunks, on two channels
    // and on the left alone (the bass amps' mono filter; the right passes untouched).
    for (int channels : { 2, 1 })
        all.push_back ({ "envelope_filter_moving_" + std::to_string (channels) + ".f32", [channels] {
                            dsp::EnvelopeFilter e;
                            e.prepare ({ 48000.0, 64, 2 });
                            dsp::EnvelopeFilter::Settings s;
                            s.q = 6.0;
                            s.keepLows = 0.5;
                            e.setSettings (s);
                            bool moved = false;
                            return render (
                                48000.0,
                                [&] (float* const* ch, int n, bool late) {
                                    if (late && ! moved)
                                    {
                                        s = { 0.8, 12.0, 10.0, 300.0, 200.0, 2500.0, 1.0, false, 9.0, 0.7, 220.0 };
                                        e.setSettings (s);
                                        moved = true;
                                    }
                                    e.process ({ ch, channels, n });
                                },
                                true);
                        },
                         exact });
    all.push_back ({ "delay.f32", [] {
                        dsp::DelayEngine d;
                        d.setOffsetMs (8.0f);
                        d.setMixPercent (30.0f);
                        d.setTimeMs (40.0);
                        d.setRepeats (60.0f);
                        d.prepare ({ 48000.0, 64, 2 });
                        return render (48000.0, [&] (float* const* ch, int n, bool late) {
                            if (late)
                                d.setTimeMs (55.0);
                            d.process ({ ch, 2, n });
                        });
                    },
                     approximated });
    // A delay shorter than a chunk that glides long, a side lag that glides across, and an input
    // hot enough that the loop's saturation runs on every branch.
    all.push_back ({ "delay_short_hot.f32", [] {
                        dsp::DelayEngine d;
                        d.setOffsetMs (-20.0f);
                        d.setMixPercent (50.0f);
                        d.setTimeMs (1.0);
                        d.setRepeats (90.0f);
                        d.prepare ({ 48000.0, 64, 2 });
                        return render (
                            48000.0,
                            [&] (float* const* ch, int n, bool late) {
                                if (late)
                                {
                                    d.setTimeMs (30.0);
                                    d.setOffsetMs (0.4f);
                                }
                                for (int c = 0; c < 2; ++c)
                                    for (int i = 0; i < n; ++i)
                                        ch[c][i] *= 30.0f;
                                d.process ({ ch, 2, n });
                            },
                            true);
                    },
                     approximated });
    // One channel, then both: the second starts from silence half-way, at a gliding time.
    all.push_back ({ "delay_one_then_two.f32", [] {
                        dsp::DelayEngine d;
                        d.setOffsetMs (6.0f);
                        d.setMixPercent (40.0f);
                        d.setTimeMs (25.0);
                        d.setRepeats (70.0f);
                        d.setDark (80.0f);
                        d.prepare ({ 48000.0, 64, 2 });
                        return render (
                            48000.0,
                            [&] (float* const* ch, int n, bool late) {
                                if (late)
                                    d.setTimeMs (18.0);
                                for (int c = 0; c < 2; ++c)
                                    for (int i = 0; i < n; ++i)
                                        ch[c][i] *= 4.0f;
                                d.process ({ ch, late ? 2 : 1, n });
                            },
                            true);
                    },
                     approximated });
    for (int type : { 2, 5 })
        all.push_back ({ "reverb_" + std::to_string (type) + ".f32", [type] {
                            dsp::ReverbEngine r;
                            r.setType ((float) type);
                            r.setPreDelayMs (20.0f);
                            r.setMixPercent (30.0f);
                            r.prepare ({ 48000.0, 64, 2 });
                            return render (48000.0, [&] (float* const* ch, int n, bool) { r.process ({ ch, 2, n }); });
                        },
                         type == 5 ? approximated : exact });
    // The modulated type on one channel, then both, in uneven chunks.
    all.push_back ({ "reverb_5_one_then_two.f32", [] {
                        dsp::ReverbEngine r;
                        r.setType (5.0f);
                        r.setMixPercent (60.0f);
                        r.prepare ({ 48000.0, 64, 2 });
                        return render (
                            48000.0, [&] (float* const* ch, int n, bool late) { r.process ({ ch, late ? 2 : 1, n }); },
                            true);
                    },
                     approximated });
    all.push_back ({ "octave.f32", [] {
                        dsp::Octave o;
                        o.prepare ({ 48000.0, 64, 2 });
                        dsp::Octave::Settings s;
                        s.level2 = 0.8f;
                        o.setSettings (s);
                        return render (48000.0, [&] (float* const* ch, int n, bool) { o.process ({ ch, 2, n }); });
                    },
                     exact });
    return all;
}
} // namespace

TEST (BlockReference, EveryBlockStaysWithItsReferenceRender)
{
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);
        const auto out = interleave (c.run());
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v));
        qmtest::expectMatchesReference ("dsp/effects", c.name, out, c.tolerance);
    }
}

// The check itself: the same bits pass an exact check, one changed low bit fails it but
// passes -100 dB, and an error at -90 dB of the signal fails both.
TEST (BlockReference, TheErrorMeasureTellsBitsFromTolerance)
{
    const auto x = qmtest::sine (1000, 440.0, 48000.0, 0.5);
    auto oneBit = x;
    oneBit[10] = std::nextafter (oneBit[10], 1.0f);
    auto loud = x;
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] += 0.5f / std::sqrt (2.0f) * std::pow (10.0f, -90.0f / 20.0f) * (i % 2 == 0 ? 1.0f : -1.0f);

    EXPECT_EQ (qmtest::referenceErrorDb (x, x), -std::numeric_limits<double>::infinity());
    EXPECT_LT (qmtest::referenceErrorDb (oneBit, x), -150.0);
    EXPECT_GT (qmtest::referenceErrorDb (oneBit, x), -std::numeric_limits<double>::infinity());
    EXPECT_NEAR (qmtest::referenceErrorDb (loud, x), -90.0, 0.5);
    EXPECT_EQ (qmtest::referenceErrorDb (std::vector<float> (999), x), std::numeric_limits<double>::infinity());
}
