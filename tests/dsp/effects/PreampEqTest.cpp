// The preamp EQ: its measured response against the analytic response of its designed
// sections, the designs against their analog targets, the clamps and the skipping rules.

#include "dsp/effects/PreampEq.h"
#include "dsp/core/BlockPrimitives.h"

#include "dsp/Signals.h"
#include "support/AllocationGuard.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <complex>
#include <cmath>
#include <limits>
#include <numbers>

namespace
{
using Settings = dsp::PreampEq::Settings;

std::complex<double> sectionAt (const dsp::Biquad& b, double f, double fs)
{
    const auto z1 = std::polar (1.0, -2.0 * std::numbers::pi * f / fs);
    return (b.b0 + b.b1 * z1 + b.b2 * z1 * z1) / (1.0 + b.a1 * z1 + b.a2 * z1 * z1);
}

// The analytic response of the designed sections, multiplied (an idle section is the identity).
double designDb (const dsp::PreampEq& eq, double f, double fs)
{
    std::complex<double> h = 1.0;
    for (const auto& b : eq.displaySections())
        h *= sectionAt (b, f, fs);
    return 20.0 * std::log10 (std::abs (h));
}

bool isIdentity (const dsp::Biquad& b)
{
    return b.b0 == 1.0 && b.b1 == 0.0 && b.b2 == 0.0 && b.a1 == 0.0 && b.a2 == 0.0;
}

// Noise on two channels through the EQ in one block.
std::vector<std::vector<float>> renderNoise (dsp::PreampEq& eq, int n = 2048)
{
    std::vector<std::vector<float>> ch { qmtest::noise (n, 11), qmtest::noise (n, 12) };
    float* p[] = { ch[0].data(), ch[1].data() };
    eq.process ({ p, 2, n });
    return ch;
}

double sectionDb (const dsp::Biquad& b, double f, double fs)
{
    return 20.0 * std::log10 (std::abs (sectionAt (b, f, fs)));
}

struct Mode
{
    const char* what;
    Settings s;
};

std::vector<Mode> modes()
{
    std::vector<Mode> m;
    for (int slope : { 6, 12, 18, 24, 48 })
    {
        Settings hp;
        hp.hpfOn = true;
        hp.hpfHz = 120.0;
        hp.hpfSlope = slope;
        m.push_back ({ "high-pass", hp });
        Settings lp;
        lp.lpfOn = true;
        lp.lpfHz = 3000.0;
        lp.lpfSlope = slope;
        m.push_back ({ "low-pass", lp });
    }
    Settings s;
    s.lowDb = 9.0;
    s.lowHz = 150.0;
    m.push_back ({ "low shelf boost", s });
    s.lowDb = -12.0;
    m.push_back ({ "low shelf cut", s });
    s = {};
    s.highDb = 7.5;
    s.highHz = 5000.0;
    m.push_back ({ "high shelf boost", s });
    s.highDb = -15.0;
    m.push_back ({ "high shelf cut", s });
    s = {};
    s.band1Db = 10.0, s.band1Hz = 300.0, s.band1Q = 2.0;
    m.push_back ({ "band 1", s });
    s = {};
    s.band2Db = -8.0, s.band2Hz = 2500.0, s.band2Q = 0.5;
    m.push_back ({ "band 2", s });
    s = {};
    s.band3On = true, s.band3Db = 12.0, s.band3Hz = 6000.0, s.band3Q = 8.0;
    m.push_back ({ "band 3", s });
    s = {};
    s.hpfOn = true, s.hpfHz = 60.0, s.hpfSlope = 24;
    s.lowDb = 4.0, s.lowHz = 100.0;
    s.band1Db = -3.0, s.band1Hz = 500.0, s.band1Q = 1.0;
    s.band2Db = 5.0, s.band2Hz = 1800.0, s.band2Q = 3.0;
    s.band3On = true, s.band3Db = -6.0, s.band3Hz = 4000.0, s.band3Q = 4.0;
    s.highDb = -4.0, s.highHz = 9000.0;
    s.lpfOn = true, s.lpfHz = 12000.0, s.lpfSlope = 48;
    m.push_back ({ "everything at once", s });
    return m;
}

TEST (PreampEq, MeasuredResponseMatchesTheDesignedSectionsInEveryModeAndBand)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (const auto& mode : modes())
        {
            dsp::PreampEq eq;
            eq.prepare ({ fs, 512, 1 });
            eq.setSettings (mode.s);
            const auto m = qmtest::sweepResponse ([&] (float* x, int n) { eq.process ({ &x, 1, n }); }, fs, 2.0,
                                                  0.47 * fs, 2.0, 16384);
            for (double asked = 20.0; asked < 0.45 * fs; asked *= 1.25)
            {
                // The sweep reads the nearest bin: compare at that bin's own frequency.
                const double f = std::round (asked * m.fftSize / fs) * fs / m.fftSize;
                const double expected = designDb (eq, f, fs);
                if (expected < -40.0)
                    continue; // the sweep's floor
                EXPECT_NEAR (m.magnitudeDb (f), expected, 0.1) << mode.what << " at " << f << " Hz, " << fs;
            }
        }
}

TEST (PreampEq, DesignsReachTheirAnalogTargets)
{
    const double fs = 48000.0;
    // Butterworth of order n: -3 dB at the corner and n * 6 dB per octave far from it.
    struct Slope
    {
        int db, order;
    };
    for (const Slope slope : { Slope { 6, 1 }, Slope { 12, 2 }, Slope { 18, 3 }, Slope { 24, 4 }, Slope { 48, 8 } })
    {
        dsp::PreampEq eq;
        eq.prepare ({ fs, 512, 1 });
        Settings s;
        s.hpfOn = true, s.hpfHz = 400.0, s.hpfSlope = slope.db;
        eq.setSettings (s);
        const auto analog = [&] (double ratio) { return -10.0 * std::log10 (1.0 + std::pow (ratio, 2.0 * slope.order)); };
        EXPECT_NEAR (designDb (eq, 400.0, fs), -3.01, 0.05) << slope.db;
        EXPECT_NEAR (designDb (eq, 200.0, fs), analog (2.0), 0.1) << slope.db;
        EXPECT_NEAR (designDb (eq, 4000.0, fs), analog (0.1), 0.05) << slope.db;

        s = {};
        s.lpfOn = true, s.lpfHz = 2000.0, s.lpfSlope = slope.db;
        eq.setSettings (s);
        EXPECT_NEAR (designDb (eq, 2000.0, fs), -3.01, 0.05) << slope.db;
        EXPECT_NEAR (designDb (eq, 4000.0, fs), analog (2.0), 0.3) << slope.db;
        EXPECT_NEAR (designDb (eq, 200.0, fs), analog (0.1), 0.05) << slope.db;
    }

    // Bells reach their gain at the centre; shelves reach it at their far end and are flat at the other.
    dsp::PreampEq eq;
    eq.prepare ({ fs, 512, 1 });
    Settings s;
    s.band1Db = 9.0, s.band1Hz = 700.0, s.band1Q = 1.5;
    s.band2Db = -6.0, s.band2Hz = 2000.0, s.band2Q = 4.0;
    s.band3On = true, s.band3Db = 12.0, s.band3Hz = 15000.0, s.band3Q = 2.0;
    s.lowDb = -10.0, s.lowHz = 120.0;
    s.highDb = 8.0, s.highHz = 6000.0;
    eq.setSettings (s);
    const auto& display = eq.displaySections();
    EXPECT_NEAR (sectionDb (display[9], 700.0, fs), 9.0, 1e-6);
    EXPECT_NEAR (sectionDb (display[10], 2000.0, fs), -6.0, 1e-6);
    EXPECT_NEAR (sectionDb (display[11], 15000.0, fs), 12.0, 1e-6);
    EXPECT_NEAR (sectionDb (display[8], 1.0, fs), -10.0, 0.01);
    EXPECT_NEAR (sectionDb (display[8], 10000.0, fs), 0.0, 0.05);
    EXPECT_NEAR (sectionDb (display[12], 23900.0, fs), 8.0, 0.2);
    EXPECT_NEAR (sectionDb (display[12], 20.0, fs), 0.0, 0.01);
    // The shelf's half gain sits at its corner.
    EXPECT_NEAR (sectionDb (display[8], 120.0, fs), -5.0, 0.3);
    EXPECT_NEAR (sectionDb (display[12], 6000.0, fs), 4.0, 0.3);
}

TEST (PreampEq, FrequenciesAreClampedToTenHertzAndFortyNinePercentOfTheRate)
{
    struct Case
    {
        double fs, askedHz, designedHz;
    };
    const Case cases[] = {
        { 44100.0, 30000.0, 21609.0 },
        { 44100.0, 20000.0, 20000.0 }, // inside the clamp: designed where asked
        { 48000.0, 1e9, 23520.0 },
        { 48000.0, 2.0, 10.0 },
        { 48000.0, -100.0, 10.0 },
    };
    for (const auto& c : cases)
    {
        const auto at = [] (double hz) {
            Settings s;
            s.hpfOn = true, s.hpfHz = hz, s.hpfSlope = 48;
            s.lpfOn = true, s.lpfHz = hz, s.lpfSlope = 18;
            s.lowDb = 3.0, s.lowHz = hz;
            s.band1Db = 3.0, s.band1Hz = hz;
            s.band2Db = -3.0, s.band2Hz = hz;
            s.band3On = true, s.band3Db = 6.0, s.band3Hz = hz;
            s.highDb = -3.0, s.highHz = hz;
            return s;
        };
        dsp::PreampEq asked, reference;
        asked.prepare ({ c.fs, 512, 1 });
        reference.prepare ({ c.fs, 512, 1 });
        asked.setSettings (at (c.askedHz));
        reference.setSettings (at (c.designedHz));
        for (int k = 0; k < dsp::PreampEq::sectionCount; ++k)
        {
            const auto& a = asked.displaySections()[(size_t) k];
            const auto& r = reference.displaySections()[(size_t) k];
            EXPECT_EQ (a.b0, r.b0) << c.askedHz << " section " << k;
            EXPECT_EQ (a.a1, r.a1) << c.askedHz << " section " << k;
            EXPECT_EQ (a.b2, r.b2) << c.askedHz << " section " << k;
        }
        // The clamped design is the one heard.
        EXPECT_EQ (renderNoise (asked), renderNoise (reference)) << c.askedHz;
    }
}

TEST (PreampEq, WhichSectionsRun)
{
    struct Case
    {
        const char* what;
        Settings s;
        std::vector<int> active;
    };
    Settings flat;
    Settings skipped;
    skipped.band1Db = 0.0, skipped.band1Q = 17.0;
    skipped.band2Db = 0.0, skipped.band2Q = 0.05;
    skipped.band3On = false, skipped.band3Db = 6.0;
    Settings tiny;
    tiny.lowDb = 0.000001;
    tiny.highDb = -0.000001;
    Settings slopes;
    slopes.hpfOn = true, slopes.hpfSlope = 18;
    slopes.lpfOn = true, slopes.lpfSlope = 48;
    Settings odd;
    odd.hpfOn = true, odd.hpfSlope = 36;
    odd.lpfOn = true, odd.lpfSlope = 0;
    const Case cases[] = {
        { "flat", flat, {} },
        { "bands at 0 dB or off", skipped, {} },
        { "shelves a hair from 0 dB", tiny, { 8, 12 } },
        { "18 and 48 dB", slopes, { 0, 1, 4, 5, 6, 7 } },
        { "unknown slopes are 12 dB", odd, { 0, 4 } },
    };
    for (const auto& c : cases)
    {
        dsp::PreampEq eq;
        eq.prepare ({ 48000.0, 512, 1 });
        eq.setSettings (c.s);
        for (int k = 0; k < dsp::PreampEq::sectionCount; ++k)
        {
            const bool expected = std::find (c.active.begin(), c.active.end(), k) != c.active.end();
            EXPECT_EQ (! isIdentity (eq.displaySections()[(size_t) k]), expected) << c.what << " section " << k;
        }
    }

    // Nothing active: the signal passes bit for bit.
    dsp::PreampEq eq;
    eq.prepare ({ 48000.0, 512, 2 });
    eq.setSettings (skipped);
    auto l = qmtest::noise (1000, 1), r = qmtest::noise (1000, 2);
    const auto l0 = l, r0 = r;
    float* p[] = { l.data(), r.data() };
    eq.process ({ p, 2, 1000 });
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);

    // A shelf a hair from 0 dB is the 1.00001 shelf.
    dsp::PreampEq hair, reference;
    hair.prepare ({ 48000.0, 512, 1 });
    reference.prepare ({ 48000.0, 512, 1 });
    Settings s;
    s.highDb = 0.000001;
    hair.setSettings (s);
    s.highDb = 20.0 * std::log10 (1.00001);
    reference.setSettings (s);
    EXPECT_NEAR (hair.displaySections()[12].b0, reference.displaySections()[12].b0, 1e-9);
    EXPECT_NEAR (hair.displaySections()[12].a1, reference.displaySections()[12].a1, 1e-9);

    // 48 down to 12 dB: sections 1..3 of the group go back to identity, and the EQ sounds
    // as one that was only ever at 12 dB.
    Settings steep;
    steep.hpfOn = true, steep.hpfSlope = 48;
    eq.setSettings (steep);
    steep.hpfSlope = 12;
    eq.setSettings (steep);
    for (int k = 1; k < 4; ++k)
        EXPECT_TRUE (isIdentity (eq.displaySections()[(size_t) k])) << k;
    dsp::PreampEq twelve;
    twelve.prepare ({ 48000.0, 512, 2 });
    twelve.setSettings (steep);
    // Switched on after sound ran, the high-pass fades in: over silence first.
    std::vector<float> quiet[2] = { std::vector<float> (1000), std::vector<float> (1000) };
    float* q[] = { quiet[0].data(), quiet[1].data() };
    eq.process ({ q, 2, 1000 });
    EXPECT_EQ (renderNoise (eq), renderNoise (twelve));
}

// A switch (here band 3 and the high-pass, or the gains), once sound has run, fades from the old sections
// to the new over exactly the chain's 15 ms block fade: the output is the old design's
// output, then w * new + (1 - w) * old with w rising by 1/720 per sample at 48 kHz, then the
// new design alone (against two EQs that never switched, fed the same signal).
TEST (PreampEq, ASwitchFadesFromTheOldSectionsToTheNew)
{
    const double fs = 48000.0;
    Settings off;
    off.band1Db = 4.0, off.band1Hz = 300.0;
    Settings on = off;
    on.band3On = true, on.band3Db = 12.0, on.band3Hz = 440.0, on.band3Q = 2.0;
    on.hpfOn = true, on.hpfHz = 200.0, on.hpfSlope = 24;
    Settings gainsOff = on;
    gainsOff.gainsOn = false;
    const struct
    {
        const Settings *from, *to;
    } switches[] = { { &off, &on }, { &on, &off }, { &on, &gainsOff }, { &gainsOff, &on } };
    for (const auto& sw : switches)
    {
        const Settings& from = *sw.from;
        const Settings& to = *sw.to;
        const bool switchOn = &to == &on;
        dsp::PreampEq eq, oldOnly, newOnly;
        for (auto* e : { &eq, &oldOnly, &newOnly })
            e->prepare ({ fs, 512, 1 });
        eq.setSettings (from);
        oldOnly.setSettings (from);
        newOnly.setSettings (to);
        const auto x = qmtest::sine (4000, 440.0, fs, 0.5);
        auto y = x, a = x, b = x;
        constexpr int at = 1000;
        float* p = y.data();
        eq.process ({ &p, 1, at });
        eq.setSettings (to);
        for (int i = at; i < 4000; i += 100)
        {
            p = y.data() + i;
            eq.process ({ &p, 1, 100 });
        }
        p = a.data();
        oldOnly.process ({ &p, 1, 4000 });
        p = b.data();
        newOnly.process ({ &p, 1, 4000 });
        for (int i = 0; i < at; ++i)
            ASSERT_EQ (y[(size_t) i], a[(size_t) i]) << i;
        const double step = (double) dsp::GainRamp::stepFor (fs);
        // The new design's sections that were off start from rest; those that ran keep their
        // states, which newOnly's match only for the sections both share. The fade's middle
        // is checked against the mix of the two references once the restarted sections have
        // forgotten their start (the 200 Hz high-pass rings for a few milliseconds).
        for (int i = at + 480; i < at + 720; ++i)
        {
            const double w = std::min (1.0, (double) (i - at + 1) * step);
            EXPECT_NEAR (y[(size_t) i], (1.0 - w) * a[(size_t) i] + w * b[(size_t) i], 5e-3) << i;
        }
        for (int i = at + 722; i < 4000; ++i)
            ASSERT_NEAR (y[(size_t) i], b[(size_t) i], 2e-3) << (switchOn ? "on " : "off ") << i;
        // No step above the larger of the two designs' own steps.
        double own = 0.0, worst = 0.0;
        for (int i = 1; i < 4000; ++i)
        {
            own = std::max ({ own, (double) std::abs (a[(size_t) i] - a[(size_t) i - 1]), (double) std::abs (b[(size_t) i] - b[(size_t) i - 1]) });
            worst = std::max (worst, (double) std::abs (y[(size_t) i] - y[(size_t) i - 1]));
        }
        EXPECT_LE (worst, own + 1e-3) << (switchOn ? "switched on" : "switched off");
    }
}

TEST (PreampEq, RedesignsKeepTheStatesAndUnusableValuesKeepTheOldOnes)
{
    const double fs = 48000.0;
    Settings a;
    a.band1Db = 6.0, a.band1Hz = 500.0, a.band1Q = 1.0;
    Settings b = a;
    b.band1Db = 6.5;

    // A knob move keeps the states: the output goes on smoothly where a fresh start would jump.
    dsp::PreampEq eq;
    eq.prepare ({ fs, 512, 1 });
    eq.setSettings (a);
    auto x = qmtest::sine (4800, 100.0, fs, 0.5);
    float* p = x.data();
    eq.process ({ &p, 1, 2400 });
    eq.setSettings (b);
    p = x.data() + 2400;
    eq.process ({ &p, 1, 2400 });
    for (size_t i = 2395; i < 2405; ++i)
        EXPECT_LT (std::abs (x[i] - x[i - 1]), 0.02f) << i;

    // NaN or infinite values keep the ones in force; a non-positive Q too.
    Settings bad = b;
    bad.band1Db = std::numeric_limits<double>::quiet_NaN();
    bad.band1Hz = std::numeric_limits<double>::infinity();
    bad.band1Q = 0.0;
    bad.hpfHz = std::numeric_limits<double>::quiet_NaN();
    eq.setSettings (bad);
    for (const auto& s : eq.displaySections())
        EXPECT_TRUE (std::isfinite (s.b0) && std::isfinite (s.b1) && std::isfinite (s.a1));
    // Designed as b, and a high-pass switched on later with its corner still NaN gets b's corner.
    const auto sameDesign = [] (const dsp::PreampEq& played, const dsp::PreampEq& designed, const char* what) {
        for (int k = 0; k < dsp::PreampEq::sectionCount; ++k)
        {
            const auto& ps = played.displaySections()[(size_t) k];
            const auto& qs = designed.displaySections()[(size_t) k];
            EXPECT_TRUE (ps.b0 == qs.b0 && ps.b1 == qs.b1 && ps.b2 == qs.b2 && ps.a1 == qs.a1 && ps.a2 == qs.a2)
                << what << " section " << k;
        }
    };
    dsp::PreampEq reference;
    reference.prepare ({ fs, 512, 1 });
    reference.setSettings (b);
    sameDesign (eq, reference, "unusable values");
    bad.hpfOn = true;
    eq.setSettings (bad);
    Settings withHighPass = b;
    withHighPass.hpfOn = true;
    reference.setSettings (withHighPass);
    sameDesign (eq, reference, "high-pass switched on with a NaN corner");
}

TEST (PreampEq, RatesAndChannelCountsOutsideTheirRanges)
{
    struct Case
    {
        double rate;
        int channels;
        double usedRate;
        int usedChannels;
    };
    const Case cases[] = {
        { 0.0, 1, 48000.0, 1 },
        { -1.0, 2, 48000.0, 2 },
        { std::numeric_limits<double>::quiet_NaN(), 0, 48000.0, 1 },
        { 96000.0, 5, 96000.0, 2 },
    };
    // Heard as an EQ prepared with the used values: a bell at 1 kHz on two channels of noise,
    // the second filtered only when two channels are used.
    Settings bell;
    bell.band1Db = 6.0, bell.band1Hz = 1000.0;
    for (const auto& c : cases)
    {
        dsp::PreampEq eq, reference;
        eq.prepare ({ c.rate, 512, c.channels });
        reference.prepare ({ c.usedRate, 512, c.usedChannels });
        eq.setSettings (bell);
        reference.setSettings (bell);
        const auto heard = renderNoise (eq);
        EXPECT_EQ (heard, renderNoise (reference)) << c.rate << " " << c.channels;
        EXPECT_NE (heard[0], qmtest::noise (2048, 11)) << c.rate << " " << c.channels;
        EXPECT_EQ (heard[1] != qmtest::noise (2048, 12), c.usedChannels == 2) << c.rate << " " << c.channels;
    }

    // A third channel is left as it is.
    dsp::PreampEq eq;
    eq.prepare ({ 48000.0, 512, 3 });
    Settings s;
    s.band1Db = 6.0;
    eq.setSettings (s);
    std::vector<std::vector<float>> ch { qmtest::noise (256, 1), qmtest::noise (256, 1), qmtest::noise (256, 1) };
    float* p[] = { ch[0].data(), ch[1].data(), ch[2].data() };
    eq.process ({ p, 3, 256 });
    EXPECT_EQ (ch[0], ch[1]);
    EXPECT_EQ (ch[2], qmtest::noise (256, 1));
    EXPECT_NE (ch[0], ch[2]);
}

TEST (PreampEq, WholeBlocksSingleSamplesAndUnevenChunksAgree)
{
    Settings s = modes().back().s;
    const auto input = qmtest::noise (6000, 9);
    const auto render = [&] (auto nextChunk) {
        dsp::PreampEq eq;
        eq.prepare ({ 48000.0, 512, 1 });
        eq.setSettings (s);
        auto x = input;
        qmtest::inChunks (x.size(), nextChunk,
                          [&] (size_t i, size_t n) {
                              float* p = x.data() + i;
                              eq.process ({ &p, 1, (int) n });
                          });
        return x;
    };
    // Chunk ends flush states below 1e-15; nothing else differs.
    qmtest::expectCutsAgree (qmtest::renderThreeWays (render, 6000), 1e-6f);
}

TEST (PreampEq, NonFiniteInputPassesAndLeavesTheSectionsClean)
{
    Settings s = modes().back().s;
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity() })
    {
        dsp::PreampEq eq, reference;
        eq.prepare ({ 48000.0, 512, 1 });
        reference.prepare ({ 48000.0, 512, 1 });
        eq.setSettings (s);
        reference.setSettings (s);
        auto x = qmtest::noise (2048, 3), r = x;
        x[70] = bad;
        r[70] = 0.0f;
        for (size_t i = 0; i < x.size(); i += 64)
        {
            float* p = x.data() + i;
            float* q = r.data() + i;
            eq.process ({ &p, 1, 64 });
            reference.process ({ &q, 1, 64 });
        }
        EXPECT_FALSE (std::isfinite (x[70]));
        x[70] = r[70];
        EXPECT_EQ (x, r);
    }
}

TEST (PreampEqRealTime, DesignAndProcessNeitherAllocateNorLock)
{
    dsp::PreampEq eq;
    eq.prepare ({ 48000.0, 512, 2 });
    auto all = modes();
    std::vector<float> l (128), r (128);
    float* p[] = { l.data(), r.data() };
    qmtest::AllocationGuard guard;
    for (const auto& m : all)
    {
        eq.setSettings (m.s);
        eq.process ({ p, 2, 128 });
    }
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}
} // namespace
