// The reverb engine: its impulse response at each rate against a naive comb and all-pass
// reference, the RT60 of its impulse response (Schroeder integration) against the comb loop
// gain and the tail it reports, the pre-delay, the output high-pass against the analytic
// second-order response, the glide of a type change, the controls' ranges and the edge
// cases of channels and input.

#include "dsp/effects/ReverbEngine.h"
#include "dsp/Signals.h"
#include "support/AllocationGuard.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>
#include <thread>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr double pi = 3.141592653589793;

void run (dsp::ReverbEngine& reverb, std::vector<float>& left, std::vector<float>& right, bool feed = true,
          const std::vector<int>& chunks = { 64 })
{
    size_t p = 0, c = 0;
    while (p < left.size())
    {
        const int n = (int) std::min<size_t> ((size_t) chunks[c++ % chunks.size()], left.size() - p);
        float* ch[] = { left.data() + p, right.data() + p };
        reverb.setFeed (feed);
        ASSERT_TRUE (reverb.process ({ ch, 2, n }));
        p += (size_t) n;
    }
}

struct Ir
{
    std::vector<float> left, right;
};

// The wet response to a unit impulse on both channels (the dry impulse removed).
Ir impulseResponse (dsp::ReverbEngine& reverb, int length)
{
    Ir ir { std::vector<float> ((size_t) length, 0.0f), std::vector<float> ((size_t) length, 0.0f) };
    ir.left[0] = ir.right[0] = 1.0f;
    run (reverb, ir.left, ir.right);
    ir.left[0] -= 1.0f;
    ir.right[0] -= 1.0f;
    return ir;
}

void prepareType (dsp::ReverbEngine& reverb, int type, float decay = 1.0f, double rate = fs)
{
    reverb.setType ((float) type);
    reverb.setDecay (decay);
    reverb.setMixPercent (100.0f);
    ASSERT_TRUE (reverb.prepare ({ rate, 512, 2 }));
}

size_t firstAbove (const std::vector<float>& x, float level)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs (x[i]) > level)
            return i;
    return x.size();
}

// |H| of the trapezoidal second-order high-pass (Q = 1/sqrt 2) at f for a cutoff fc.
double highpassMagnitude (double f, double fc, double rate)
{
    const double x = std::tan (pi * f / rate) / std::tan (pi * fc / rate);
    const double k = std::sqrt (2.0);
    return x * x / std::sqrt ((1.0 - x * x) * (1.0 - x * x) + k * k * x * x);
}

constexpr int combs44[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr int allpasses44[] = { 556, 441, 341, 225 };

// The types' room size, damping and width, "Ambience" to "Modulated".
constexpr double baseRoom[] = { 0.15, 0.35, 0.85, 0.6, 0.25, 0.7 };
constexpr double typeDamping[] = { 0.85, 0.5, 0.3, 0.15, 0.7, 0.25 };

// The room size a type asks at a decay: its base plus a quarter of log2 of the decay, kept
// where the combs' loop gain stays below 1.
double roomSizeOf (int type, double decay)
{
    return std::clamp (baseRoom[type] + 0.25 * std::log2 (decay), 0.05, 0.98);
}

// The combs' loop gain for a room size.
double loopGainOf (double roomSize)
{
    return roomSize * 0.28 + 0.7;
}

// The tail the settings ask, s: the longest loop (1640 samples at 44.1 kHz) falling by 60 dB,
// one loop more, and the pre-delay.
double tailOf (int type, double decay, double preDelayMs = 0.0)
{
    return (std::log (0.001) / std::log (loopGainOf (roomSizeOf (type, decay))) + 1.0) * 1640.0 / 44100.0 + preDelayMs * 0.001;
}

// A naive reference of one side of a full-width type with no pre-delay: a unit impulse on
// both inputs, scaled by the input gain, through eight damped feedback combs of the given
// lengths in parallel and four all-passes (gain 0.5) in series, then the output high-pass.
std::vector<double> referenceSide (const std::vector<int>& combLengths, const std::vector<int>& allpassLengths, int type,
                                   double highpassHz, double rate, int length)
{
    const double damp = typeDamping[type] * 0.4, g = loopGainOf (roomSizeOf (type, 1.0));
    std::vector<double> sum ((size_t) length, 0.0);
    for (int loop : combLengths)
    {
        std::vector<double> line ((size_t) loop, 0.0);
        double store = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double in = i == 0 ? 2.0 * 0.015 : 0.0;
            const double out = line[(size_t) (i % loop)];
            store = out * (1.0 - damp) + store * damp;
            line[(size_t) (i % loop)] = in + store * g;
            sum[(size_t) i] += out;
        }
    }
    for (int loop : allpassLengths)
    {
        std::vector<double> line ((size_t) loop, 0.0);
        for (int i = 0; i < length; ++i)
        {
            const double in = sum[(size_t) i], out = line[(size_t) (i % loop)];
            line[(size_t) (i % loop)] = in + out * 0.5;
            sum[(size_t) i] = out - in;
        }
    }
    return qmtest::butterworthHighPass (sum, highpassHz, rate);
}
} // namespace

// The impulse response of a full-width type matches the naive reference built from the loop
// lengths: at 48 kHz the lengths of the table, at 44.1 kHz the tuning itself, at 96 kHz
// scaled; the right side's loops are 23 samples (at 44.1 kHz) longer. A loop one sample off
// moves its echoes by a sample, far beyond the tolerance.
TEST (ReverbEngine, ImpulseResponseFollowsTheLoopLengthsAtEachRate)
{
    const std::vector<int> left48 { 1214, 1293, 1389, 1475, 1547, 1622, 1694, 1760 };
    const std::vector<int> right48 { 1239, 1318, 1414, 1500, 1572, 1647, 1719, 1785 };
    const std::vector<int> allLeft48 { 605, 480, 371, 244 }, allRight48 { 630, 505, 396, 269 };
    for (double rate : { 48000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        std::vector<int> combsLeft = left48, combsRight = right48, allLeft = allLeft48, allRight = allRight48;
        if (rate != 48000.0)
        {
            const auto scaled = [rate] (int n) { return (int) ((long) n * (long) rate / 44100); };
            for (int i = 0; i < 8; ++i)
            {
                combsLeft[(size_t) i] = scaled (combs44[i]);
                combsRight[(size_t) i] = scaled (combs44[i] + 23);
            }
            for (int j = 0; j < 4; ++j)
            {
                allLeft[(size_t) j] = scaled (allpasses44[j]);
                allRight[(size_t) j] = scaled (allpasses44[j] + 23);
            }
        }
        dsp::ReverbEngine reverb;
        prepareType (reverb, 2, 1.0f, rate);
        const int length = (int) (0.3 * rate);
        const auto ir = impulseResponse (reverb, length);
        const auto left = referenceSide (combsLeft, allLeft, 2, 120.0, rate, length);
        const auto right = referenceSide (combsRight, allRight, 2, 120.0, rate, length);
        EXPECT_LT (qmtest::relativeErrorDb (ir.left, left), -80.0);
        EXPECT_LT (qmtest::relativeErrorDb (ir.right, right), -80.0);
    }

    dsp::ReverbEngine reverb;
    ASSERT_TRUE (reverb.prepare ({ 48000.0, 512, 2 }));
    EXPECT_EQ (reverb.preDelayLineLength(), 4808);
    EXPECT_EQ (reverb.modulationLineLength(), 968);
    EXPECT_EQ (reverb.inputRampLength(), 240);
}

// Every type sounds, and its first echo arrives after the shortest comb of each side.
TEST (ReverbEngine, EveryTypeSoundsFromItsShortestComb)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int type = 0; type < 6; ++type)
        {
            dsp::ReverbEngine reverb;
            prepareType (reverb, type, 1.0f, rate);
            const auto ir = impulseResponse (reverb, (int) (0.5 * rate));
            const double energy = std::inner_product (ir.left.begin(), ir.left.end(), ir.left.begin(), 0.0);
            EXPECT_GT (energy, 1e-4) << type;
            if (type == 5)
                continue; // the chorus delays the wet signal by 9 to 15 ms
            EXPECT_EQ ((long) firstAbove (ir.left, 1e-7f), (long) combs44[0] * (long) rate / 44100) << type << " " << rate;
            if (type == 2 || type == 3) // full width: the right side hears only its own combs
            {
                EXPECT_EQ ((long) firstAbove (ir.right, 1e-7f), (long) (combs44[0] + 23) * (long) rate / 44100) << type;
            }
        }
}

// The measured RT60 (Schroeder integral, -5 to -35 dB) grows with the decay for every type,
// and for the lightly damped types stays near the combs' own: a loop of mean length L and
// gain g falls 60 dB in 3 L / -log10 g samples. The tail told to the host is the longest
// loop's fall, so it outlasts the measured ring.
TEST (ReverbEngine, Rt60FollowsTheDecay)
{
    for (int type = 0; type < 6; ++type)
    {
        double previous = 0.0;
        for (float decay : { 0.5f, 1.0f, 2.0f })
        {
            dsp::ReverbEngine reverb;
            prepareType (reverb, type, decay);
            const auto ir = impulseResponse (reverb, (int) (9.0 * fs));
            const double rt = qmtest::rt60 (ir.left, fs);
            EXPECT_GT (rt, previous * 1.1) << type << " " << decay;
            previous = rt;
            const double meanLength = std::accumulate (std::begin (combs44), std::end (combs44), 0.0) / 8.0 * fs / 44100.0;
            const double g = loopGainOf (roomSizeOf (type, decay));
            const double analytic = 3.0 * meanLength / -std::log10 (g) / fs;
            if (type == 2 || type == 3)
            {
                EXPECT_NEAR (rt / analytic, 1.0, 0.3) << type << " " << decay << " " << rt << " " << analytic;
            }
            EXPECT_LT (rt, analytic * 1.15) << type << " " << decay;
            EXPECT_NEAR (reverb.ringOutSeconds(), tailOf (type, decay), 1e-4 * tailOf (type, decay)) << type << " " << decay;
            EXPECT_GT (reverb.ringOutSeconds(), rt) << type << " " << decay;
        }
    }
}

// A pre-delay of 10 ms shifts the whole wet signal by 480 samples; 150 ms behaves as 100.
TEST (ReverbEngine, PreDelayShiftsTheWetSignal)
{
    dsp::ReverbEngine plain, delayed, capped, hundred;
    prepareType (plain, 2);
    delayed.setPreDelayMs (10.0f);
    prepareType (delayed, 2);
    capped.setPreDelayMs (150.0f);
    prepareType (capped, 2);
    hundred.setPreDelayMs (100.0f);
    prepareType (hundred, 2);
    const auto a = impulseResponse (plain, 12000);
    const auto b = impulseResponse (delayed, 12480);
    for (size_t i = 0; i < a.left.size(); ++i)
        ASSERT_EQ (b.left[i + 480], a.left[i]) << i;
    for (size_t i = 0; i < 480; ++i)
        ASSERT_EQ (b.left[i], 0.0f);
    EXPECT_EQ (impulseResponse (capped, 9000).left, impulseResponse (hundred, 9000).left);
    EXPECT_NEAR (hundred.ringOutSeconds() - plain.ringOutSeconds(), 0.1, 1e-6);
}

// The output high-pass: responses with two cutoffs differ by the ratio of the analytic
// trapezoidal high-passes; the reverb before it is the same linear system. The shortest room
// has died away (below -120 dB) long before the end of the measured response.
TEST (ReverbEngine, HighPassMeasuresAsDesigned)
{
    dsp::ReverbEngine low, high;
    low.setHighpassHz (40.0f);
    high.setHighpassHz (500.0f);
    prepareType (low, 0, 0.5f);
    prepareType (high, 0, 0.5f);
    const auto a = impulseResponse (low, 65536);
    const auto b = impulseResponse (high, 65536);
    for (double f : { 60.0, 150.0, 400.0, 1000.0, 3000.0 })
    {
        const double measured = qmtest::magnitudeDbAt (b.left, f, fs) - qmtest::magnitudeDbAt (a.left, f, fs);
        const double expected = 20.0 * std::log10 (highpassMagnitude (f, 500.0, fs) / highpassMagnitude (f, 40.0, fs));
        EXPECT_NEAR (measured, expected, 0.05) << f;
    }
}

// The controls' ranges: mix 0 leaves the input exactly and 150 behaves as 100; the type is
// rounded and clamped; the decay is clamped to 0.5..2 and scales the room size, which stays
// at most 0.98 (the hall at decay 2 would otherwise pass 1), as the tail shows.
TEST (ReverbEngine, ControlsClampToTheirRanges)
{
    const auto in = qmtest::noise (12000, 8);
    {
        dsp::ReverbEngine reverb;
        reverb.setMixPercent (0.0f);
        ASSERT_TRUE (reverb.prepare ({ fs, 256, 2 }));
        auto l = in, r = in;
        run (reverb, l, r);
        EXPECT_EQ (l, in);
        EXPECT_EQ (r, in);
    }
    {
        dsp::ReverbEngine reverb;
        reverb.setMixPercent (100.0f);
        ASSERT_TRUE (reverb.prepare ({ fs, 256, 2 }));
        auto l = in, r = in;
        run (reverb, l, r, false); // not fed from preparation on
        EXPECT_EQ (l, in);
        EXPECT_EQ (r, in);
    }
    auto wetOf = [&] (float mix, float type, float decay) {
        dsp::ReverbEngine reverb;
        reverb.setMixPercent (mix);
        reverb.setType (type);
        reverb.setDecay (decay);
        EXPECT_TRUE (reverb.prepare ({ fs, 256, 2 }));
        auto l = in, r = in;
        run (reverb, l, r);
        return l;
    };
    EXPECT_EQ (wetOf (150.0f, 2.0f, 1.0f), wetOf (100.0f, 2.0f, 1.0f));
    EXPECT_EQ (wetOf (50.0f, 7.4f, 1.0f), wetOf (50.0f, 5.0f, 1.0f));
    EXPECT_EQ (wetOf (50.0f, -3.0f, 1.0f), wetOf (50.0f, 0.0f, 1.0f));
    EXPECT_EQ (wetOf (50.0f, 2.5f, 1.0f), wetOf (50.0f, 2.0f, 1.0f)); // ties to even
    EXPECT_EQ (wetOf (50.0f, 1.0f, 0.2f), wetOf (50.0f, 1.0f, 0.5f));
    EXPECT_EQ (wetOf (50.0f, 1.0f, std::numeric_limits<float>::quiet_NaN()), wetOf (50.0f, 1.0f, 1.0f));

    dsp::ReverbEngine hall;
    hall.setType (2.0f);
    hall.setDecay (2.0f);
    EXPECT_NEAR (hall.ringOutSeconds(), (std::log (0.001) / std::log (0.98 * 0.28 + 0.7) + 1.0) * 1640.0 / 44100.0, 1e-4);
    hall.setDecay (0.5f);
    EXPECT_NEAR (hall.ringOutSeconds(), (std::log (0.001) / std::log (0.6 * 0.28 + 0.7) + 1.0) * 1640.0 / 44100.0, 1e-5);
}

// A type change glides over 10 ms. From "Ambience" (width 0.9) to "Hall" (width 1) the left
// output's share of the right side's reverb falls from 0.05 to 0 along a straight line. Until
// the shortest comb comes round after the change, the combs give out what they held before
// it, so only that share moves: against a reverb that kept its type, the left output differs
// by the glided part of 0.05 / 0.9 of the unchanged reverb's left minus right.
TEST (ReverbEngine, TypeChangesGlideOverTenMilliseconds)
{
    dsp::ReverbEngine kept, changed;
    prepareType (kept, 0);
    prepareType (changed, 0);
    auto l = qmtest::noise (4800, 1), r = qmtest::noise (4800, 2);
    auto l2 = l, r2 = r;
    run (kept, l, r);
    run (changed, l2, r2);
    changed.setType (2.0f);
    std::vector<float> keptLeft (1200, 0.0f), keptRight (1200, 0.0f), changedLeft (1200, 0.0f), changedRight (1200, 0.0f);
    run (kept, keptLeft, keptRight);
    run (changed, changedLeft, changedRight);
    // The share of the whole change reached over a window, by least squares.
    const auto reached = [&] (size_t from, size_t to) {
        double dot = 0.0, norm = 0.0;
        for (size_t i = from; i < to; ++i)
        {
            const double whole = 0.05 / 0.9 * ((double) keptLeft[i] - keptRight[i]);
            dot += ((double) changedLeft[i] - keptLeft[i]) * whole;
            norm += whole * whole;
        }
        return dot / norm;
    };
    EXPECT_NEAR (reached (0, 48), 24.5 / 480.0, 0.02);
    EXPECT_NEAR (reached (216, 264), 0.5, 0.03);
    EXPECT_NEAR (reached (432, 480), 455.5 / 480.0, 0.03);
    EXPECT_NEAR (reached (800, 1200), 1.0, 0.01);
}

// A call longer than the block size limit runs as sub-blocks; chunking does not change the
// output.
TEST (ReverbEngine, SubBlocksAndChunkingGiveTheSameOutput)
{
    dsp::ReverbEngine big;
    big.setType (5.0f);
    big.setMixPercent (60.0f);
    ASSERT_TRUE (big.prepare ({ fs, 20000, 2 }));
    EXPECT_EQ (big.blockLimit(), 8192);
    const auto in = qmtest::noise (20000, 6);
    auto bl = in, br = in;
    float* ch[] = { bl.data(), br.data() };
    ASSERT_TRUE (big.process ({ ch, 2, 20000 }));
    // The wet signal of the last sub-block (20000 - 2 * 8192 samples) is what was added.
    for (int c = 0; c < 2; ++c)
    {
        const auto wet = big.lastWet (c);
        ASSERT_EQ (wet.size(), 3616u);
        const auto& out = c == 0 ? bl : br;
        for (size_t i = 0; i < wet.size(); ++i)
            ASSERT_EQ (out[16384 + i], in[16384 + i] + wet[i]) << c << " " << i;
    }
    ASSERT_TRUE (big.process ({ nullptr, 0, 64 }));
    EXPECT_TRUE (big.lastWet (0).empty());

    for (const std::vector<int>& chunks : { std::vector<int> { 1 }, std::vector<int> (std::begin (qmtest::chunkPattern), std::end (qmtest::chunkPattern)) })
    {
        dsp::ReverbEngine small;
        small.setType (5.0f);
        small.setMixPercent (60.0f);
        ASSERT_TRUE (small.prepare ({ fs, 512, 2 }));
        auto l = in, r = in;
        run (small, l, r, true, chunks);
        EXPECT_EQ (l, bl);
        EXPECT_EQ (r, br);
    }
}

// Mono processing clears the right channel's reverb, so back in stereo it starts silent.
TEST (ReverbEngine, StereoToMonoClearsTheRightChannel)
{
    dsp::ReverbEngine reverb;
    prepareType (reverb, 2); // full width: the right output is the right combs alone
    auto l = qmtest::noise (9600, 1), r = qmtest::noise (9600, 2);
    run (reverb, l, r);
    std::vector<float> mono (256, 0.0f);
    float* one[] = { mono.data() };
    ASSERT_TRUE (reverb.process ({ one, 1, 256 }));
    std::vector<float> a (9600, 0.0f), b (9600, 0.0f);
    run (reverb, a, b);
    EXPECT_EQ (b, std::vector<float> (9600, 0.0f));
    EXPECT_GT (*std::max_element (a.begin(), a.end()), 1e-4f);
}

// Refusals of preparation and calls that do not fit.
TEST (ReverbEngine, RefusesBadPreparationAndCalls)
{
    struct Case
    {
        double rate;
        int block, channels;
    };
    for (const Case k : { Case { 999.0, 512, 2 }, Case { 768001.0, 512, 2 }, Case { 48000.0, 0, 2 }, Case { 48000.0, 512, 0 },
                          Case { 48000.0, 512, 3 } })
    {
        dsp::ReverbEngine bad;
        EXPECT_FALSE (bad.prepare ({ k.rate, k.block, k.channels }));
        std::vector<float> x (64, 0.5f);
        float* ch[] = { x.data() };
        EXPECT_FALSE (bad.process ({ ch, 1, 64 }));
        EXPECT_EQ (x, std::vector<float> (64, 0.5f));
    }
    dsp::ReverbEngine mono;
    ASSERT_TRUE (mono.prepare ({ fs, 64, 1 }));
    std::vector<float> x (64, 0.0f);
    float* two[] = { x.data(), x.data() };
    EXPECT_FALSE (mono.process ({ two, 2, 64 }));
    EXPECT_FALSE (mono.process ({ nullptr, 1, 64 }));
    EXPECT_TRUE (mono.process ({ nullptr, 0, 64 }));
}

// A NaN input stays in the dry signal at its place but enters the reverb as 0; a wet path
// that overflows makes its block dry and clears the reverb, which then runs on finite.
TEST (ReverbEngine, NonFiniteValuesNeverStay)
{
    dsp::ReverbEngine reverb;
    prepareType (reverb, 3);
    auto l = qmtest::sine (24000, 440.0, fs, 0.3), r = l;
    l[50] = std::numeric_limits<float>::quiet_NaN();
    r[70] = -std::numeric_limits<float>::infinity();
    run (reverb, l, r);
    EXPECT_TRUE (std::isnan (l[50]));
    for (size_t i = 100; i < l.size(); ++i)
        ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << i;

    std::vector<float> huge (512, 3e38f), hugeR (512, -3e38f);
    for (size_t i = 0; i < huge.size(); i += 2)
        huge[i] = hugeR[i] = 3e38f;
    auto hl = huge, hr = hugeR;
    run (reverb, hl, hr, true, { 512 });
    EXPECT_EQ (hl, huge); // the overflowing block passes dry
    auto after = qmtest::noise (4800, 3), afterR = after;
    run (reverb, after, afterR);
    for (float v : after)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (ReverbEngineConcurrency, ControlsChangeWhilePlaying)
{
    dsp::ReverbEngine reverb;
    ASSERT_TRUE (reverb.prepare ({ fs, 128, 2 }));
    std::atomic<float> type { 1.0f }, mix { 20.0f }, decay { 1.0f }, preDelay { 0.0f }, cutoff { 120.0f };
    std::atomic<bool> done { false };
    std::thread host ([&] {
        for (int i = 0; ! done.load(); ++i)
        {
            type = (float) (i % 6);
            mix = (float) (i % 100);
            decay = 0.5f + (float) (i % 150) * 0.01f;
            preDelay = (float) (i % 100);
            cutoff = 40.0f + (float) (i % 460);
        }
    });
    auto left = qmtest::noise (128, 1), right = qmtest::noise (128, 2);
    for (int i = 0; i < 2000; ++i)
    {
        reverb.setType (type.load());
        reverb.setMixPercent (mix.load());
        reverb.setDecay (decay.load());
        reverb.setPreDelayMs (preDelay.load());
        reverb.setHighpassHz (cutoff.load());
        float* ch[] = { left.data(), right.data() };
        ASSERT_TRUE (reverb.process ({ ch, 2, 128 }));
        for (auto* c : ch)
            for (int j = 0; j < 128; ++j)
                c[j] = std::clamp (c[j], -1.0f, 1.0f) * 0.5f;
    }
    done = true;
    host.join();
}

TEST (ReverbEngineRealTime, ProcessAndControlsNeitherAllocateNorLock)
{
    dsp::ReverbEngine reverb;
    ASSERT_TRUE (reverb.prepare ({ fs, 256, 2 }));
    auto left = qmtest::noise (256, 1), right = qmtest::noise (256, 2);
    qmtest::AllocationGuard guard;
    for (int i = 0; i < 200; ++i)
    {
        reverb.setType ((float) (i % 6));
        reverb.setDecay (0.5f + (float) (i % 150) * 0.01f);
        reverb.setPreDelayMs ((float) (i % 100));
        reverb.setHighpassHz (40.0f + (float) i);
        float* ch[] = { left.data(), right.data() };
        reverb.setFeed (i % 50 < 40);
        reverb.process ({ ch, i % 7 == 0 ? 1 : 2, 256 });
        reverb.setFeed (true);
        reverb.process ({ ch, 0, 256 });
        if (i == 150)
            reverb.reset();
    }
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}
