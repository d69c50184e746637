// The oversampled overdrive stage.

#include "dsp/core/BlockPrimitives.h"
#include "dsp/effects/DriveStage.h"
#include "dsp/effects/DriveWide.h"
#include "dsp/core/DryDelay.h"
#include "support/AllocationGuard.h"
#include "support/Measure.h"
#include "dsp/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

using qmtest::sine;
using qmtest::toneAt;

dsp::DriveStage::Settings knobs (float gain, float tone = 5.0f, float volumeDb = 0.0f)
{
    dsp::DriveStage::Settings k;
    k.gain = gain;
    k.tone = tone;
    k.volumeDb = volumeDb;
    return k;
}

// Sets tuning fields on both channels of a stage (before prepare).
template <typename Set>
void tune (dsp::DriveStage& stage, Set set)
{
    for (int c = 0; c < dsp::DriveStage::maxChannels; ++c)
        set (stage.channel (c));
}

// Runs one stage over a chunk the way the chain does (it glides and drives 64-sample pieces).
void runChunk (dsp::DriveStage& stage, float* x, int n)
{
    stage.process (dsp::BlockView (x, n));
}

std::vector<float> drive (dsp::DriveStage& stage, std::vector<float> x, int chunk = 64)
{
    for (int k = 0; k < (int) x.size(); k += chunk)
        runChunk (stage, x.data() + k, std::min (chunk, (int) x.size() - k));
    return x;
}

TEST (DriveStage, OversamplingFactorFollowsTheRate)
{
    struct Case
    {
        double rate;
        int override;
        int factor;
    };
    const Case cases[] = { { 44100.0, 0, 8 }, { 48000.0, 0, 8 }, { 50000.0, 0, 8 }, { 88200.0, 0, 4 }, { 96000.0, 0, 4 }, { 100000.0, 0, 4 }, { 176400.0, 0, 2 }, { 192000.0, 0, 2 }, { 0.0, 0, 8 }, { -1.0, 0, 8 }, { 48000.0, 3, 3 } };
    for (const auto& c : cases)
    {
        dsp::DriveStage stage;
        tune (stage, [&] (dsp::DriveChannel& ch) { ch.factorOverride = c.override; });
        stage.prepare ({ c.rate, 64, 1 });
        EXPECT_EQ (stage.getFactor(), c.factor) << c.rate << " Hz";
        EXPECT_TRUE (stage.isReady());
    }
}

TEST (DriveStage, DistortionRisesWithEveryStepOfGain)
{
    const double fs = 48000.0;
    double previous = -1.0;
    for (int g = 0; g <= 10; ++g)
    {
        dsp::DriveStage stage;
        stage.prepare ({ fs, 64, 1 });
        stage.setSettings (knobs ((float) g));
        auto y = drive (stage, sine (24000 + 9600, 200.0, fs, 0.25));
        const std::vector<float> tail (y.begin() + 24000, y.end());
        const double thd = qmtest::thd (tail, 200.0, fs, 10);
        EXPECT_GT (thd, previous) << "gain " << g;
        previous = thd;
    }
}

TEST (DriveStage, AliasingOfA5kHzToneAtFullDriveStaysBelowMinus70dB)
{
    // The output of a steady 5 kHz tone repeats every 48 samples, so its spectrum holds only
    // multiples of 1 kHz: those that are not harmonics of 5 kHz are folded products. At
    // guitar levels of 5 kHz content (-60 to -36 dBFS) eight times oversampling keeps them
    // below -70 dB; a full-scale 5 kHz tone at full drive clips so hard that it does not.
    const double fs = 48000.0;
    for (double amplitude : { 0.001, 0.01, 0.015 })
    {
        dsp::DriveStage stage;
        stage.prepare ({ fs, 64, 1 });
        stage.setSettings (knobs (10.0f));
        auto y = drive (stage, sine (48000 + 4800, 5000.0, fs, amplitude));
        const std::vector<float> tail (y.begin() + 48000, y.end());
        const double fundamental = std::abs (toneAt (tail, 5000.0, fs));
        double worst = 0.0;
        for (int k = 1; k < 24; ++k)
            if (k % 5 != 0)
                worst = std::max (worst, std::abs (toneAt (tail, 1000.0 * k, fs)));
        EXPECT_LT (20.0 * std::log10 (worst / fundamental), -70.0) << "amplitude " << amplitude;
    }
}

// Folded products of a tone near 5 kHz through a full-drive stage, relative to the
// fundamental, in dB. The tone sits on an odd bin of a 16384-point FFT (coherent sampling),
// so the settled output repeats every 16384 samples. Its true harmonics land on multiples of
// that bin; a harmonic folded at the oversampled (or the base) rate lands on a multiple of the
// bin plus or minus a multiple of 16384, which for an odd bin never meets another harmonic of
// any order that carries energy. A 4-term Blackman-Harris window keeps every line within 3
// bins, so all other bins hold only folded products.
double foldedProductsDb (double fs, int factorOverride, double inputDbfs)
{
    constexpr int n = 16384;
    const int bin = (int) std::lround (5000.0 * n / fs) | 1;
    const double amplitude = std::pow (10.0, inputDbfs / 20.0);
    std::vector<float> x (2 * (size_t) n);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (amplitude * std::sin (2.0 * pi * (double) (((long) bin * (long) i) % n) / n));

    dsp::DriveStage stage;
    tune (stage, [&] (dsp::DriveChannel& ch) { ch.factorOverride = factorOverride; });
    stage.prepare ({ fs, 64, 1 });
    stage.setSettings (knobs (10.0f));
    const auto y = drive (stage, x); // the first period settles the filters, the second is measured

    std::vector<float> tail ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t = 2.0 * pi * i / n;
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2.0 * t) - 0.01168 * std::cos (3.0 * t);
        tail[(size_t) i] = (float) (w * y[(size_t) (n + i)]);
    }
    const auto spectrum = qmtest::spectrum (tail);
    double worst = 0.0;
    for (int k = 0; k < (int) spectrum.size(); ++k)
        if (std::min (k % bin, bin - k % bin) > 3)
            worst = std::max (worst, std::abs (spectrum[(size_t) k]));
    return 20.0 * std::log10 (worst / std::abs (spectrum[(size_t) bin]));
}

TEST (DriveStage, FoldedProductsAtFullDriveByInputLevelAndFactor)
{
    // The diodes clip so hard at full drive that a louder tone keeps harmonics of high order:
    // at eight times oversampling (four at 96 kHz, twice at 192 kHz: always 352.8 or 384 kHz)
    // the folded products stay below -70 dB up to a -30 dBFS tone, and reach about -40 dB from
    // -18 to -6 dBFS (-44 dB at full scale). Oversampling harder folds less, which shows the
    // products are the clipper's own harmonics folding back, not a fault of the filters.
    struct Case
    {
        double rate;
        int factorOverride;
        double inputDbfs, boundDb;
    };
    const Case cases[] = {
        { 48000.0, 0, -45.0, -70.0 },
        { 48000.0, 0, -32.5, -70.0 },
        { 48000.0, 0, -30.0, -70.0 },
        { 44100.0, 0, -33.0, -70.0 },
        { 44100.0, 0, -30.0, -70.0 },
        { 96000.0, 0, -32.5, -70.0 },
        { 96000.0, 0, -30.0, -70.0 },
        { 192000.0, 0, -32.5, -70.0 },
        { 192000.0, 0, -30.0, -70.0 },
        { 48000.0, 0, -12.0, -38.0 },
        { 48000.0, 0, 0.0, -42.0 },
        { 48000.0, 16, 0.0, -54.0 },
        { 48000.0, 64, -12.0, -100.0 },
        { 48000.0, 64, 0.0, -74.0 },
    };
    for (const auto& c : cases)
        EXPECT_LT (foldedProductsDb (c.rate, c.factorOverride, c.inputDbfs), c.boundDb)
            << c.rate << " Hz, factor " << c.factorOverride << ", " << c.inputDbfs << " dBFS";
}

TEST (DriveStage, ToneShelfMatchesItsAnalyticResponse)
{
    // With a quiet input the diodes stay off and the stage is linear, so the ratio of two
    // tone settings isolates the shelf: |L + (1 - L) G| with L the one-pole low-pass
    // (trapezoidal) at the oversampled rate.
    const double fs = 48000.0, wide = 8.0 * fs;
    struct Case
    {
        float tone;
        double shelfDb, cornerHz;
    };
    const Case cases[] = { { 10.0f, 13.5, 5289.0 }, { 0.0f, -4.6, 497.0 }, { 8.0f, 4.9, 1063.0 } };

    auto level = [&] (float tone, double f) {
        dsp::DriveStage stage;
        stage.prepare ({ fs, 64, 1 });
        stage.setSettings (knobs (0.0f, tone));
        auto y = drive (stage, sine (24000 + 4800, f, fs, 0.001));
        return std::abs (toneAt (std::vector<float> (y.begin() + 24000, y.end()), f, fs));
    };

    for (const auto& c : cases)
        for (double f : { 2000.0, 10000.0 })
        {
            const double g = std::tan (pi * c.cornerHz / wide);
            const auto z1 = std::polar (1.0, -2.0 * pi * f / wide);
            const auto low = g * (1.0 + z1) / ((1.0 + g) - (1.0 - g) * z1);
            const double expected = 20.0 * std::log10 (std::abs (low + (1.0 - low) * std::pow (10.0, c.shelfDb / 20.0)));
            const double measured = 20.0 * std::log10 (level (c.tone, f) / level (5.0f, f));
            EXPECT_NEAR (measured, expected, 0.05) << "tone " << c.tone << " at " << f << " Hz";
        }
}

TEST (DriveStage, OutputNeverPassesMinus1dBFSAndClipsAreCounted)
{
    const double fs = 48000.0;
    dsp::DriveStage stage;
    // Brighter than the pedal's voicing, so that the soft-limited signal keeps edges sharp
    // enough for the way down to overshoot the final clip.
    tune (stage, [] (dsp::DriveChannel& ch) {
        ch.tiltHz = 20000.0;
        ch.topHz = 40000.0;
    });
    stage.prepare ({ fs, 64, 1 });
    stage.setSettings (knobs (10.0f, 10.0f, 12.0f));

    // Full scale, a square wave and a tone near the top of the band.
    std::vector<float> x;
    for (auto part : { sine (9600, 110.0, fs, 1.0), sine (9600, 9000.0, fs, 1.0) })
        x.insert (x.end(), part.begin(), part.end());
    for (int i = 0; i < 9600; ++i)
        x.push_back ((i / 120) % 2 ? 1.0f : -1.0f);

    const auto y = drive (stage, x, 256);
    long atBound = 0;
    for (float v : y)
    {
        ASSERT_LE (std::abs (v), 0.8912509f);
        atBound += std::abs (v) == 0.8912509f;
    }
    EXPECT_EQ (stage.clips(), atBound);
    EXPECT_GT (stage.clips(), 0) << "the overshoot must reach the clip";

    dsp::DriveStage quiet;
    quiet.prepare ({ fs, 64, 1 });
    quiet.setSettings (knobs (5.0f));
    drive (quiet, sine (9600, 440.0, fs, 0.05));
    EXPECT_EQ (quiet.clips(), 0);
}

TEST (DriveStage, NonFiniteInputCountsAsSilence)
{
    const double fs = 48000.0;
    auto x = sine (4800, 330.0, fs, 0.5);
    auto withNan = x, withZero = x;
    withNan[1000] = std::numeric_limits<float>::quiet_NaN();
    withNan[2000] = std::numeric_limits<float>::infinity();
    withZero[1000] = withZero[2000] = 0.0f;

    dsp::DriveStage a, b;
    for (auto* s : { &a, &b })
    {
        s->prepare ({ fs, 64, 1 });
        s->setSettings (knobs (7.0f));
    }
    const auto ya = drive (a, withNan), yb = drive (b, withZero);
    EXPECT_EQ (ya, yb);
}

TEST (DriveStage, UnevenChunksAndAFreshPrepareGiveTheSameOutput)
{
    // One channel and a pair side by side, at every factor (8x, 4x, 2x: at 2x one channel's
    // pieces can end half-way through a group of neighbours).
    struct Case
    {
        double fs;
        bool pair;
    };
    for (const Case c : { Case { 48000.0, false }, Case { 48000.0, true }, Case { 96000.0, false }, Case { 192000.0, false },
                          Case { 192000.0, true } })
    {
        const double fs = c.fs;
        const auto x = sine (9000, 220.0, fs, 0.4);
        const auto xr = sine (9000, 330.0, fs, 0.3);
        const auto k = knobs (6.0f, 7.0f, -3.0f);

        const int channels = c.pair ? 2 : 1;
        dsp::DriveStage whole;
        whole.prepare ({ fs, 64, channels });
        whole.setSettings (k);
        auto reference = x, referenceR = xr;
        for (size_t i = 0; i < x.size(); i += 64)
        {
            float* io[] = { reference.data() + i, referenceR.data() + i };
            whole.process (dsp::BlockView (io, channels, std::min (64, (int) (x.size() - i))));
        }

        dsp::DriveStage uneven;
        uneven.prepare ({ 96000.0, 64, channels });
        drive (uneven, sine (2000, 1000.0, 96000.0, 0.5)); // state from another rate first
        uneven.prepare ({ fs, 64, channels });
        uneven.setSettings (k);
        auto y = x, yr = xr;
        for (int at = 0, step = 1; at < (int) y.size(); at += step, step = step % 150 + 7)
        {
            float* io[] = { y.data() + at, yr.data() + at };
            uneven.process (dsp::BlockView (io, channels, std::min (step, (int) y.size() - at)));
        }
        for (size_t i = 0; i < y.size(); ++i)
        {
            ASSERT_FLOAT_EQ (y[i], reference[i]) << fs << " Hz, pair " << c.pair << ", sample " << i;
            if (c.pair)
            {
                ASSERT_FLOAT_EQ (yr[i], referenceR[i]) << fs << " Hz, second channel, sample " << i;
            }
        }
    }
}

// A second channel that joins a mono stage starts from a reset: after a loud stereo stretch and
// a mono one, it gives what a stage gives whose second channel never ran (each channel's lanes
// depend on that channel alone).
TEST (DriveStage, AChannelThatJoinsStartsFromAReset)
{
    const double fs = 48000.0;
    const int stretch = 3200, block = 320;
    const auto left = sine (3 * stretch, 220.0, fs, 0.4), right = sine (3 * stretch, 330.0, fs, 0.3);
    const auto loud = sine (3 * stretch, 90.0, fs, 0.9);
    dsp::DriveStage joined, fresh;
    for (auto* s : { &joined, &fresh })
    {
        s->prepare ({ fs, block, 2 });
        s->setSettings (knobs (8.0f, 6.0f));
    }
    // joined: stereo (loud second channel), mono, stereo; fresh: mono, mono, stereo.
    auto jl = left, jr = right, fl = left, fr = right;
    std::copy (loud.begin(), loud.begin() + stretch, jr.begin());
    for (int at = 0; at < 3 * stretch; at += block)
    {
        const int part = at / stretch;
        float* j[] = { jl.data() + at, jr.data() + at };
        float* f[] = { fl.data() + at, fr.data() + at };
        joined.process (dsp::BlockView (j, part == 1 ? 1 : 2, block));
        fresh.process (dsp::BlockView (f, part == 2 ? 2 : 1, block));
    }
    for (int i = 2 * stretch; i < 3 * stretch; ++i)
        ASSERT_EQ (jr[(size_t) i], fr[(size_t) i]) << "sample " << i;
}

// The wide kernels' exponentials and their bound's asinh against the library's, across the
// arguments the solve meets (the exponent is limited to +-80; the bound is used where |y| > 100).
TEST (DriveStageWide, ExponentialsAndTheBoundsAsinhStayWithinTheirStatedErrors)
{
    if (! dsp::drivewide::available())
        GTEST_SKIP() << "this processor has no AVX2";
    for (double x : { -80.0, -61.7, -23.0, -5.5, -1.0, -0.35, -1e-6, 0.0, 2e-9, 0.25, 0.5, 0.75, 1.0, 2.2, 9.9, 37.3, 79.99, 80.0 })
    {
        double up = 0.0, down = 0.0;
        dsp::drivewide::expBoth (x, up, down);
        EXPECT_NEAR (up / std::exp (x), 1.0, 3e-13) << x;
        EXPECT_NEAR (down / std::exp (-x), 1.0, 3e-13) << x;
    }
    for (double y : { 100.0, 107.0, 350.0, 1e3, 3.4e4, 1e6, 8.5e7, 1e10, -100.0, -2e3, -5e5, -1e9 })
        EXPECT_NEAR (dsp::drivewide::asinhOfLarge (y), std::asinh (y), 1e-9 + 1e-15 * std::abs (std::asinh (y))) << y;
}

// Eight samples a step through the matrices give what the five one-poles and the shelves give
// one sample at a time, written out here as the stage's algorithm states them; with the tone
// shelf on and off, and with samples left after the last whole step.
TEST (DriveStageWide, ToneShapingInStepsOfEightMatchesTheSerialFilters)
{
    if (! dsp::drivewide::available())
        GTEST_SKIP() << "this processor has no AVX2";
    struct Case
    {
        double toneHz;
        bool toneActive;
        int m;
    };
    const double rate = 384000.0;
    auto coefficient = [&] (double hz) {
        const double t = std::tan (pi * hz / rate);
        return t / (1.0 + t);
    };
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> level (-0.6, 0.6);
    for (const Case c : { Case { 1063.0, true, 512 }, Case { 300.0, false, 512 }, Case { 5289.0, true, 518 }, Case { 600.0, true, 6 } })
    {
        dsp::drivewide::ToneBlock t;
        const double corners[] = { 12.0, 600.0, 1500.0, c.toneHz, 8500.0 };
        for (int k = 0; k < 5; ++k)
            t.c[k] = coefficient (corners[k]);
        t.trebleGain = std::pow (10.0, 9.0 / 20.0) - 1.0;
        t.toneGain = std::pow (10.0, 4.9 / 20.0);
        t.toneActive = c.toneActive;
        dsp::drivewide::buildToneBlock (t);

        std::vector<double> voltage ((size_t) c.m);
        std::vector<float> clean ((size_t) c.m), out ((size_t) c.m);
        for (int i = 0; i < c.m; ++i)
        {
            voltage[(size_t) i] = level (rng);
            clean[(size_t) i] = (float) level (rng);
        }
        double state[5] = { 0.1, -0.2, 0.05, 0.3, -0.1 };
        double serial[5];
        std::copy (state, state + 5, serial);
        const double from = 0.4, to = 0.55;
        dsp::drivewide::shape (t, state, voltage.data(), clean.data(), out.data(), c.m, from, to);

        auto pole = [] (double coeff, double& s, double x) {
            const double a = (x - s) * coeff;
            const double y = s + a;
            s = y + a;
            return y;
        };
        for (int i = 0; i < c.m; ++i)
        {
            const double g = voltage[(size_t) i] + clean[(size_t) i];
            const double h = g - pole (t.c[0], serial[0], g);
            const double y = pole (t.c[1], serial[1], h);
            double p = y + (y - pole (t.c[2], serial[2], y)) * t.trebleGain;
            const double q = pole (t.c[3], serial[3], p);
            if (c.toneActive)
                p = q + (p - q) * t.toneGain;
            const double expected = pole (t.c[4], serial[4], p) * (from + (to - from) * (i + 1) / c.m);
            ASSERT_NEAR (out[(size_t) i], expected, 1e-7 * std::abs (expected) + 1e-9) << c.toneHz << " Hz, sample " << i;
        }
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR (state[k], serial[k], 1e-12) << c.toneHz << " Hz, state " << k;
    }
}

TEST (DriveStage, GainGlidesOver20Milliseconds)
{
    for (double fs : { 48000.0, 96000.0 })
    {
        dsp::DriveStage stage;
        stage.prepare ({ fs, 64, 1 });
        std::vector<float> x (64, 0.1f);
        stage.setSettings (knobs (0.0f));
        runChunk (stage, x.data(), 64); // the first block takes its settings at once
        stage.setSettings (knobs (10.0f));
        const int pieces = (int) std::lround (0.02 * fs / 64.0);
        for (int i = 0; i < pieces - 1; ++i)
            runChunk (stage, x.data(), 64);
        EXPECT_LT (stage.currentSettings().gain, 10.0f) << fs;
        EXPECT_GT (stage.currentSettings().gain, 9.0f) << fs;
        runChunk (stage, x.data(), 64);
        EXPECT_NEAR (stage.currentSettings().gain, 10.0f, 1e-4f) << fs;
    }
}

//==============================================================================
// The whole block as the chain runs it: a 63-sample dry path, the on/off ramp and one
// stage per channel.
struct DriveBlock
{
    static constexpr int latency = 63;
    dsp::DriveStage stage;
    dsp::DryDelay dry;
    dsp::GainRamp ramp;
    std::vector<float> dryBuffers[2];
    bool idle = true;

    void prepare (double fs, int block)
    {
        stage.prepare ({ fs, 64, 2 });
        dry.reserve (latency);
        ramp.step = dsp::GainRamp::stepFor (fs);
        ramp.value = 0.0f;
        for (auto& d : dryBuffers)
            d.assign ((size_t) block, 0.0f);
    }

    void run (float* const* io, int channels, int n, bool on, const dsp::DriveStage::Settings& k)
    {
        float* dryOut[] = { dryBuffers[0].data(), dryBuffers[1].data() };
        dry.process (io, dryOut, channels, n, latency);
        const auto span = ramp.setTarget (n, on);
        if (! span.moving && span.end == 0.0f)
        {
            for (int c = 0; c < channels; ++c)
                std::copy (dryOut[c], dryOut[c] + n, io[c]);
            idle = true;
            return;
        }
        if (idle)
            stage.reset();
        idle = false;
        stage.setSettings (k);
        stage.process (dsp::BlockView (io, channels, n));
        const float* dryIn[] = { dryOut[0], dryOut[1] };
        dsp::GainRamp::apply (io, dryIn, channels, n, span);
    }
};

TEST (DriveStage, BlockAddsExactly63SamplesOnAndOff)
{
    const double fs = 48000.0;
    const int n = 19200, block = 128;
    std::mt19937 rng (4);
    std::normal_distribution<float> noise (0.0f, 0.05f);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = noise (rng);

    // The whole input through a fresh block, one block length at a time.
    const auto render = [&] (bool on, const dsp::DriveStage::Settings& k) {
        DriveBlock b;
        b.prepare (fs, block);
        auto y = x;
        for (int start = 0; start < n; start += block)
        {
            float* io[] = { y.data() + start };
            b.run (io, 1, block, on, k);
        }
        return y;
    };

    // Off: the input delayed by 63, bit for bit.
    {
        const auto y = render (false, knobs (5.0f));
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (y[(size_t) i], i >= 63 ? x[(size_t) (i - 63)] : 0.0f) << "sample " << i;
    }

    // On: the oversampler's round trip is exactly 63 samples; the pedal's own low-passes add
    // a little group delay on top, so the best match lies just above 63.
    {
        const auto y = render (true, knobs (0.0f));
        const int lag = qmtest::latencyByCrossCorrelation (x, y, 200);
        EXPECT_GE (lag, 63);
        EXPECT_LE (lag, 66);
    }
}

// The drive's delay is its oversampler's round trip, 63 samples at every rate (the factor
// follows the rate, the delay does not): with the pedal's tone filters moved to their limit
// and its gain stage near unity, a quiet tone comes out 63 samples late in phase across the
// band, give or take the phase of the filters left (two low-passes at their 0.45 limit of the
// oversampled rate and the 12 Hz DC block, worked out from their bilinear form). The pedal's
// own filters then move the phase by an amount that changes with the frequency (the fraction
// above 63 that a cross-correlation finds), which is the sound of its circuit and not a delay
// a host could make up for.
TEST (DriveStage, ItsDelayIsExactly63SamplesAtEveryRate)
{
    // The phase delay of a quiet tone through a fresh stage, in samples.
    const auto phaseDelay = [] (double fs, double f, bool plain) {
        dsp::DriveStage stage;
        if (plain)
            tune (stage, [] (dsp::DriveChannel& ch) {
                ch.tiltHz = ch.topHz = 1e9;
                ch.trebleDb = 0.0;
                ch.gainMinDb = ch.gainMaxDb = 0.01;
            });
        stage.prepare ({ fs, 64, 1 });
        stage.setSettings (knobs (0.0f));
        const int settle = (int) fs / 2, n = (int) fs / 2;
        auto x = sine (settle + n, f, fs);
        for (auto& v : x)
            v *= 0.001f;
        const auto y = drive (stage, x, 64);
        const std::vector<float> tail (y.begin() + settle, y.end()), ref (x.begin() + settle, x.end());
        const double w = 2.0 * pi * f / fs;
        return 63.0 + std::arg (toneAt (ref, f, fs) / toneAt (tail, f, fs) * std::polar (1.0, -w * 63.0)) / w;
    };
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (double f : { 3000.0, 6000.0, 12000.0 })
        {
            dsp::DriveStage stage;
            stage.prepare ({ fs, 64, 1 });
            const double wide = fs * stage.getFactor();
            const double r = std::tan (pi * f / wide);
            const double filters = 2.0 * std::atan (r / std::tan (pi * 0.45)) - std::atan (std::tan (pi * 12.0 / wide) / r);
            EXPECT_NEAR (phaseDelay (fs, f, true), 63.0 + filters / (2.0 * pi * f / fs), 0.003) << fs << " Hz, a tone of " << f << " Hz";
        }
    EXPECT_GT (std::abs (phaseDelay (48000.0, 3000.0, false) - phaseDelay (48000.0, 1000.0, false)), 1.0);
}

TEST (DriveStageRealTime, ProcessingNeitherAllocatesNorLocks)
{
    DriveBlock b;
    b.prepare (48000.0, 512);
    std::vector<float> l (512, 0.3f), r (512, -0.2f);
    float* io[] = { l.data(), r.data() };

    qmtest::AllocationGuard guard;
    for (int i = 0; i < 40; ++i)
        b.run (io, 2, 512, i % 20 < 12, knobs ((float) (i % 11), (float) (i % 7), 1.0f));
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.frees(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}
TEST (DriveStageConcurrency, TheClipCountIsReadWhileTheAudioThreadCounts)
{
    dsp::DriveStage stage;
    tune (stage, [] (dsp::DriveChannel& ch) {
        ch.tiltHz = 20000.0;
        ch.topHz = 40000.0;
    });
    stage.prepare ({ 48000.0, 64, 1 });
    stage.setSettings (knobs (10.0f, 10.0f, 12.0f));
    std::atomic<bool> done { false };
    std::int64_t lastSeen = 0;
    bool neverFell = true;

    std::thread editor ([&] {
        while (! done.load())
        {
            const auto now = stage.clips();
            neverFell = neverFell && now >= lastSeen;
            lastSeen = now;
        }
    });
    std::vector<float> x;
    for (int i = 0; i < 19200; ++i)
        x.push_back ((i / 120) % 2 ? 1.0f : -1.0f);
    drive (stage, x, 256);
    done.store (true);
    editor.join();
    EXPECT_TRUE (neverFell);
    EXPECT_GT (stage.clips(), 0);
}
} // namespace
