/*
 * Checks a state-variable filter, the fourth-order crossover built from four of them, and a
 * gain-to-decibel conversion. Most tests design a filter, capture its impulse response and read
 * magnitudes in dB from that, then hold them against SciPy's figures for the same design or
 * against levels known from theory. The rest look directly at coefficients and integrator states:
 * clamped arguments, separate channels, rest detection and the clearing of tiny or non-finite
 * values. The measuring helpers take filters by value, so a measurement never disturbs the
 * caller's states.
 */
#include "dsp/core/Filters.h"

#include "support/Measure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace
{
using dsp::Svf;
using Type = Svf::Type;

// Long enough for the filters here to ring out: 0.34 s at 48 kHz and 0.17 s at 96 kHz, against
// decay times of a few milliseconds. A response cut off while still ringing would read wrongly at
// low frequencies.
constexpr int irLength = 16384;

// The lambda advances the states of this copy only. Any state already in the filter passed in
// would add its own ringing to the response, so pass one that is at rest.
std::vector<float> svfImpulse (Svf s, int channel = 0)
{
    return qmtest::impulseResponse ([&] (float* x, int n) {
        for (int i = 0; i < n; ++i)
            x[i] = s.processSample (channel, x[i]);
    },
                                    irLength);
}

// The rate reaches the design only through prepare, so prepare has to come first. There is one
// channel, and callers may only process channel 0.
Svf designed (double fs, Type type, double hz, double q, double db)
{
    Svf s;
    s.prepare (fs, 1);
    s.design (type, hz, q, db);
    return s;
}

// Must stay in ascending order: the Python script drops points at or above half the rate and
// writes the remaining results to the front of the row, which matches the indices here only if the
// dropped points are the last ones.
const std::vector<double> grid = { 20, 50, 100, 200, 350, 500, 700, 1000, 1400, 2000, 3000, 5000, 8000, 12000, 16000, 20000 };

std::string gridText()
{
    std::ostringstream o;
    o << "[";
    for (double f : grid)
        o << f << ",";
    o << "]";
    return o.str();
}

// Magnitudes in dB on the grid from SciPy, one row per design; each design is Python code
// that sets b and a. One interpreter run serves a whole table.
std::vector<std::vector<double>> scipyMagnitudes (const std::vector<std::string>& designs, const std::vector<double>& rates)
{
    // Each design runs with np, signal, f and its own fs already defined. Variables such as W and
    // A survive from one design to the next in the shared interpreter, so a design has to set each
    // one it uses.
    std::ostringstream s;
    s << "import numpy as np\nfrom scipy import signal\nf=np.array(" << gridText() << ")\n";
    // Reads rates[i] for each design, so both vectors need the same length. Points that freqz
    // skips keep -999 dB, which the callers' -80 dB limit then leaves out.
    for (size_t i = 0; i < designs.size(); ++i)
        s << "fs=" << rates[i] << "\n"
          << designs[i] << "\n"
          << "w,h=signal.freqz(b,a,worN=f[f<fs/2],fs=fs)\nm=np.full(len(f),-999.0)\nm[:len(h)]=20*np.log10(np.abs(h))\n"
          << "print(' '.join('%.12f'%v for v in m))\n";
    // One flat list with 16 numbers per design, cut into rows below; ten designs give 160 numbers.
    // An incomplete last row is dropped, so callers compare the row count before indexing.
    const auto all = qmtest::parseNumbers (qmtest::runPython (s.str()));
    std::vector<std::vector<double>> rows;
    for (size_t i = 0; i + grid.size() <= all.size(); i += grid.size())
        rows.emplace_back (all.begin() + (long) i, all.begin() + (long) (i + grid.size()));
    return rows;
}

std::vector<double> ourMagnitudes (const std::vector<float>& ir, double fs)
{
    std::vector<double> m;
    for (double f : grid)
        m.push_back (qmtest::magnitudeDbAt (ir, f, fs));
    return m;
}

// The numbers are written twice, once for our design and once inside the Python text, so a change
// to hz, q or db must be made in both.
struct ScipyCase
{
    const char* name;
    double fs;
    Type type;
    double hz, q, db;
    std::string python; // sets b, a
};

// The trapezoidal SVF is the bilinear transform of its analog prototype pre-warped at the
// design frequency, so SciPy's bilinear designs (and the cookbook shelves) must agree to
// float precision everywhere in the audio band.
TEST (Svf, ResponsesMatchScipyDesigns)
{
    // Pre-warped analog frequency in rad/s, as text for the script. For 1000 Hz at 48 kHz it is
    // 96000 * tan(pi / 48), about 6292 instead of 2 * pi * 1000 = 6283; the bilinear transform
    // then puts the corner back at exactly 1000 Hz.
    const auto w0 = [] (double hz, double fs) { return std::to_string (2.0 * fs * std::tan (M_PI * hz / fs)); };
    // In the bells A is the square root of the linear gain, so the gain at the centre is A * A: +9
    // dB gives 10^(9/40) squared. The shelves ask for q 0.3 and 5.0 while their references have a
    // fixed slope, so agreement also shows that q does not alter a shelf.
    const ScipyCase cases[] = {
        { "Butterworth low-pass", 48000, Type::Lowpass, 1000, M_SQRT1_2, 0, "b,a=signal.butter(2,1000,'low',fs=fs)" },
        { "Butterworth high-pass", 48000, Type::Highpass, 1000, M_SQRT1_2, 0, "b,a=signal.butter(2,1000,'high',fs=fs)" },
        { "Butterworth low-pass 44.1k", 44100, Type::Lowpass, 8000, M_SQRT1_2, 0, "b,a=signal.butter(2,8000,'low',fs=fs)" },
        { "resonant low-pass", 96000, Type::Lowpass, 2000, 4.0, 0,
          "W=" + w0 (2000, 96000) + "\nb,a=signal.bilinear([W*W],[1,W/4.0,W*W],fs=fs)" },
        { "band-pass", 48000, Type::Bandpass, 700, 2.0, 0,
          "W=" + w0 (700, 48000) + "\nb,a=signal.bilinear([0,W/2.0,0],[1,W/2.0,W*W],fs=fs)" },
        { "notch", 48000, Type::Notch, 3000, 1.5, 0,
          "W=" + w0 (3000, 48000) + "\nb,a=signal.bilinear([1,0,W*W],[1,W/1.5,W*W],fs=fs)" },
        { "bell +9 dB", 48000, Type::Bell, 1000, 1.0, 9,
          "A=10**(9/40)\nW=" + w0 (1000, 48000) + "\nb,a=signal.bilinear([1,W*A/1.0,W*W],[1,W/(A*1.0),W*W],fs=fs)" },
        { "bell -12 dB narrow", 44100, Type::Bell, 400, 6.0, -12,
          "A=10**(-12/40)\nW=" + w0 (400, 44100) + "\nb,a=signal.bilinear([1,W*A/6.0,W*W],[1,W/(A*6.0),W*W],fs=fs)" },
        // Cookbook shelves with the slope S = 1 (Q = 1/sqrt 2).
        { "low shelf +12 dB", 48000, Type::LowShelf, 200, 0.3, 12,
          "A=10**(12/40)\nw=2*np.pi*200/fs\nal=np.sin(w)/2*np.sqrt(2)\nc=np.cos(w)\n"
          "b=np.array([A*((A+1)-(A-1)*c+2*np.sqrt(A)*al),2*A*((A-1)-(A+1)*c),A*((A+1)-(A-1)*c-2*np.sqrt(A)*al)])\n"
          "a=np.array([(A+1)+(A-1)*c+2*np.sqrt(A)*al,-2*((A-1)+(A+1)*c),(A+1)+(A-1)*c-2*np.sqrt(A)*al])" },
        { "high shelf -8 dB", 48000, Type::HighShelf, 3000, 5.0, -8,
          "A=10**(-8/40)\nw=2*np.pi*3000/fs\nal=np.sin(w)/2*np.sqrt(2)\nc=np.cos(w)\n"
          "b=np.array([A*((A+1)+(A-1)*c+2*np.sqrt(A)*al),-2*A*((A-1)+(A+1)*c),A*((A+1)+(A-1)*c-2*np.sqrt(A)*al)])\n"
          "a=np.array([(A+1)-(A-1)*c+2*np.sqrt(A)*al,2*((A-1)-(A+1)*c),(A+1)-(A-1)*c-2*np.sqrt(A)*al])" },
    };
    std::vector<std::string> designs;
    std::vector<double> rates;
    for (const auto& c : cases)
    {
        designs.push_back (c.python);
        rates.push_back (c.fs);
    }
    const auto references = scipyMagnitudes (designs, rates);
    // Stops the test here if the script gave too few rows, because the loop below indexes
    // references by case.
    ASSERT_EQ (references.size(), std::size (cases));
    for (size_t n = 0; n < std::size (cases); ++n)
    {
        const auto& c = cases[n];
        const auto ours = ourMagnitudes (svfImpulse (designed (c.fs, c.type, c.hz, c.q, c.db)), c.fs);
        for (size_t i = 0; i < grid.size(); ++i)
        {
            if (references[n][i] > -80.0) // below that the float states' noise floor dominates
            {
                EXPECT_NEAR (ours[i], references[n][i], 0.005) << c.name << " at " << grid[i] << " Hz";
            }
        }
    }
}

TEST (Svf, GainsAtTheDesignFrequency)
{
    struct Case
    {
        const char* name;
        Type type;
        double hz, q, db, expectedDb, toleranceDb;
    };
    // The Butterworth corners sit at 20 * log10(1 / sqrt 2) = -3.0103 dB. A shelf has half its
    // gain in dB at the design frequency, so +10 gives +5, and the band-pass is scaled to 0 dB at
    // its peak whatever its q.
    const Case cases[] = {
        { "bell +6", Type::Bell, 1000, 0.7, 6, 6, 0.05 },
        { "bell -15", Type::Bell, 250, 3.0, -15, -15, 0.05 },
        { "Butterworth low-pass corner", Type::Lowpass, 1000, M_SQRT1_2, 0, -3.0103, 0.001 },
        { "Butterworth high-pass corner", Type::Highpass, 1000, M_SQRT1_2, 0, -3.0103, 0.001 },
        { "band-pass peak", Type::Bandpass, 2000, 5.0, 0, 0, 0.01 },
        { "low shelf mid point", Type::LowShelf, 300, 1, 10, 5, 0.05 },
        { "high shelf mid point", Type::HighShelf, 3000, 1, -10, -5, 0.05 },
    };
    for (const auto& c : cases)
    {
        const auto ir = svfImpulse (designed (48000, c.type, c.hz, c.q, c.db));
        EXPECT_NEAR (qmtest::magnitudeDbAt (ir, c.hz, 48000), c.expectedDb, c.toleranceDb) << c.name;
    }
    // Second-order slopes: 12 dB per octave well past the corner.
    const auto lp = svfImpulse (designed (48000, Type::Lowpass, 100, M_SQRT1_2, 0));
    // Measured at ten and twenty times the corner, where the ideal step is 40 * log10(2) = 12.04
    // dB. Bilinear warping adds about 0.07 dB here, which the tolerance covers.
    EXPECT_NEAR (qmtest::magnitudeDbAt (lp, 1000, 48000) - qmtest::magnitudeDbAt (lp, 2000, 48000), 12.0, 0.25);
    const auto hp = svfImpulse (designed (48000, Type::Highpass, 4000, M_SQRT1_2, 0));
    EXPECT_NEAR (qmtest::magnitudeDbAt (hp, 250, 48000) - qmtest::magnitudeDbAt (hp, 125, 48000), 12.0, 0.25);
    // A notch removes its centre.
    EXPECT_LT (qmtest::magnitudeDbAt (svfImpulse (designed (48000, Type::Notch, 1000, 2, 0)), 1000, 48000), -60.0);
}

TEST (Svf, AllpassIsFlatAndFlatIsIdentity)
{
    for (double q : { 0.3, M_SQRT1_2, 4.0 })
    {
        // An all-pass may change only phase, whatever its q. The phase check below takes the
        // absolute value because +pi and -pi are the same half turn, and rounding decides which
        // one arg returns.
        const auto ir = svfImpulse (designed (48000, Type::Allpass, 1500, q, 0));
        for (double f = 20; f < 23000; f *= 1.2)
            EXPECT_NEAR (qmtest::magnitudeDbAt (ir, f, 48000), 0.0, 1e-4) << "q " << q << " at " << f;
        // Half a turn of phase at the centre.
        EXPECT_NEAR (std::fabs (std::arg (qmtest::responseAt (ir, 1500, 48000))), M_PI, 1e-4);
    }
    // Flat passes samples bit for bit; a 0 dB bell to float precision.
    Svf flat = designed (48000, Type::Flat, 1000, 1, 0);
    Svf bell = designed (48000, Type::Bell, 1000, 1, 0);
    for (int i = 0; i < 2000; ++i)
    {
        // A smooth sine with a single jump of 1.0 at index 7, so the comparison covers a sudden
        // step between samples as well as slow movement.
        const float x = std::sin (0.01f * (float) i) * 0.8f + (i == 7 ? 1.0f : 0.0f);
        EXPECT_EQ (flat.processSample (0, x), x);
        EXPECT_NEAR (bell.processSample (0, x), x, 2e-6f);
    }
}

TEST (Svf, DesignClampsItsArguments)
{
    struct Case
    {
        const char* name;
        Type type;
        double hz, q, db;    // as asked
        double chz, cq, cdb; // as designed
    };
    // The upper frequency limit follows the rate: 0.49 * 48000 = 23520 Hz. A q of 0 becomes 0.001,
    // and gain is held within 60 dB either way.
    const Case cases[] = {
        { "above 0.49 fs", Type::Lowpass, 30000, 1, 0, 23520, 1, 0 },
        { "below 1 Hz", Type::Highpass, 0.2, 1, 0, 1, 1, 0 },
        { "q of 0", Type::Bandpass, 1000, 0, 0, 1000, 0.001, 0 },
        { "+80 dB", Type::Bell, 1000, 1, 80, 1000, 1, 60 },
        { "-75 dB", Type::LowShelf, 1000, 1, -75, 1000, 1, -60 },
    };
    for (const auto& c : cases)
    {
        const Svf asked = designed (48000, c.type, c.hz, c.q, c.db);
        const Svf clamped = designed (48000, c.type, c.chz, c.cq, c.cdb);
        // Exact equality is fair here: once the arguments are clamped, both filters go through the
        // same arithmetic on the same numbers.
        EXPECT_EQ (asked.a1, clamped.a1) << c.name;
        EXPECT_EQ (asked.a2, clamped.a2) << c.name;
        EXPECT_EQ (asked.a3, clamped.a3) << c.name;
        EXPECT_EQ (asked.m1, clamped.m1) << c.name;
        EXPECT_EQ (asked.m2, clamped.m2) << c.name;
    }
    // Designing keeps the states, so a sweep does not click.
    Svf s = designed (48000, Type::Lowpass, 1000, 1, 0);
    // Puts a non-zero value into ic1 first; with the states still at zero, the check below would
    // pass even if design cleared them.
    s.processSample (0, 1.0f);
    const float before = s.ic1[0];
    s.design (Type::Lowpass, 3000, 1, 0);
    EXPECT_EQ (s.ic1[0], before);
}

TEST (Svf, ChannelsAndStates)
{
    struct ChannelCase
    {
        int asked, got;
    };
    // Requests below one channel become one, and requests above sixteen become sixteen.
    for (const auto& c : { ChannelCase { 0, 1 }, { -3, 1 }, { 2, 2 }, { 16, 16 }, { 40, 16 } })
    {
        Svf s;
        s.prepare (44100, c.asked);
        EXPECT_EQ (s.channelCount, c.got) << c.asked;
    }

    // Channels share coefficients but not states.
    Svf s = designed (48000, Type::Lowpass, 2000, 0.7, 0);
    s.prepare (48000, 3);
    s.design (Type::Lowpass, 2000, 0.7, 0);
    // A copy with the same coefficients runs the signal on its channel 0 as the reference for
    // channel 1 of s.
    Svf single = s;
    for (int i = 0; i < 100; ++i)
    {
        // Whole numbers from -5 to 5 in a scattered order: -5, -1, 3, -4 and so on.
        const float x = (float) ((i * 37) % 11) - 5.0f;
        const float y1 = s.processSample (1, x);
        EXPECT_EQ (y1, single.processSample (0, x));
        EXPECT_EQ (s.processSample (2, 0.0f), 0.0f);
    }
    // Channel 0 was never processed, so a non-zero state here would mean that another channel had
    // written to it.
    EXPECT_EQ (s.ic1[0], 0.0f);

    // NaN input: flushNonFinite clears that channel's states, output recovers.
    s.processSample (1, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isnan (s.ic1[1]) || std::isnan (s.ic2[1]));
    s.flushNonFinite();
    EXPECT_EQ (s.ic1[1], 0.0f);
    EXPECT_EQ (s.ic2[1], 0.0f);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE (std::isfinite (s.processSample (1, 0.5f)));

    // Rest detection: exact +0 only.
    s.reset();
    EXPECT_TRUE (s.isAtRest());
    // Uses the last of the three channels, so a rest check that looked only at the first would
    // miss it.
    s.processSample (2, 1e-3f);
    EXPECT_FALSE (s.isAtRest());
    s.reset();
    // Negative zero equals 0.0f in a plain comparison, so that case needs a check that tells the
    // two apart. The others are a subnormal, an infinity and a NaN, none of which counts as rest.
    for (float state : { -0.0f, 1e-40f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        s.reset();
        s.ic2[1] = state;
        EXPECT_FALSE (s.isAtRest()) << state;
    }
    // A state beyond the channel count does not count.
    s.reset();
    // Index 5 lies within the sixteen possible channels but outside the three prepared here.
    s.ic1[5] = 1.0f;
    EXPECT_TRUE (s.isAtRest());

    // flushTiny clears tiny states and keeps real ones.
    s.reset();
    s.ic1[0] = 1e-16f;
    s.ic2[0] = 0.25f;
    // Tiny values are cleared one state at a time, so channel 0 keeps its 0.25. A non-finite value
    // clears the whole channel, so the ordinary 0.5 beside this infinity goes too.
    s.ic1[1] = std::numeric_limits<float>::infinity();
    s.ic2[1] = 0.5f;
    s.flushTiny();
    EXPECT_EQ (s.ic1[0], 0.0f);
    EXPECT_EQ (s.ic2[0], 0.25f);
    EXPECT_EQ (s.ic1[1], 0.0f);
    EXPECT_EQ (s.ic2[1], 0.0f);
}

// Runs the two sections of one band in series on channel 0. The crossover is copied, so the low
// and high measurements start from the same states.
std::vector<float> bandImpulse (dsp::LinkwitzRiley4 x, bool low)
{
    return qmtest::impulseResponse ([&] (float* s, int n) {
        for (int i = 0; i < n; ++i)
            s[i] = low ? x.low2.processSample (0, x.low1.processSample (0, s[i]))
                       : x.high2.processSample (0, x.high1.processSample (0, s[i]));
    },
                                    irLength);
}

TEST (LinkwitzRiley4, BandsSumFlatAndFollowScipy)
{
    struct Case
    {
        double fs;
        float cutoff;
    };
    std::vector<Case> cases;
    std::vector<std::string> designs;
    std::vector<double> rates;
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (float cutoff : { 120.0f, 800.0f, 5000.0f })
        {
            // cases, designs and rates grow together, so index n means the same rate and cutoff in
            // all three and in the reference rows.
            cases.push_back ({ fs, cutoff });
            // Each band is a squared Butterworth: SciPy's second-order design applied twice.
            std::ostringstream py;
            py << "b1,a1=signal.butter(2," << cutoff << ",'low',fs=fs)\nb=np.convolve(b1,b1)\na=np.convolve(a1,a1)";
            designs.push_back (py.str());
            rates.push_back (fs);
        }
    const auto references = scipyMagnitudes (designs, rates);
    ASSERT_EQ (references.size(), cases.size());
    for (size_t n = 0; n < cases.size(); ++n)
    {
        const auto [fs, cutoff] = cases[n];
        dsp::LinkwitzRiley4 x;
        // setCutoff takes no rate, so each section must be prepared before it is called.
        for (auto* s : { &x.low1, &x.low2, &x.high1, &x.high2 })
            s->prepare (fs, 1);
        x.setCutoff (cutoff);
        const auto low = bandImpulse (x, true);
        const auto high = bandImpulse (x, false);
        // The bands are added sample by sample because their phases matter: at the cutoff each has
        // half amplitude and both are in phase, giving 0.5 + 0.5 = 1. The sum is flat in magnitude
        // but is not the original impulse.
        std::vector<float> sum (low.size());
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] = low[i] + high[i];
        for (double f = 20; f < 0.45 * fs; f *= 1.15)
            EXPECT_NEAR (qmtest::magnitudeDbAt (sum, f, fs), 0.0, 0.01) << fs << " " << cutoff << " at " << f;
        // Squaring a Butterworth response doubles its -3.0103 dB at the corner.
        EXPECT_NEAR (qmtest::magnitudeDbAt (low, cutoff, fs), -6.0206, 0.005);
        EXPECT_NEAR (qmtest::magnitudeDbAt (high, cutoff, fs), -6.0206, 0.005);
        // Fourth-order slope: 24 dB per octave well below the high band's corner.
        EXPECT_NEAR (qmtest::magnitudeDbAt (high, cutoff / 8.0, fs) - qmtest::magnitudeDbAt (high, cutoff / 16.0, fs), 24.0, 0.25);

        const auto ours = ourMagnitudes (low, fs);
        for (size_t i = 0; i < grid.size(); ++i)
        {
            if (references[n][i] > -80.0)
            {
                EXPECT_NEAR (ours[i], references[n][i], 0.005) << fs << " " << cutoff << " at " << grid[i];
            }
        }
    }
}

TEST (LinkwitzRiley4, DesignsEachSectionAtItsOwnRate)
{
    dsp::LinkwitzRiley4 a, b;
    for (auto* s : { &a.low1, &a.low2, &a.high1, &a.high2 })
        s->prepare (48000, 2);
    // Both start identical at 48 kHz; only b.high2 then moves to 96 kHz. With the same cutoff,
    // low1 must still match while high2 must differ.
    b = a;
    b.high2.prepare (96000, 2);
    a.setCutoff (1000);
    b.setCutoff (1000);
    EXPECT_EQ (a.low1.a1, b.low1.a1);
    EXPECT_NE (a.high2.a1, b.high2.a1);
    Svf reference = designed (96000, Type::Highpass, 1000, M_SQRT1_2, 0);
    // The tolerance leaves room only for rounding in the last digits.
    EXPECT_NEAR (b.high2.a1, reference.a1, 1e-15);
    EXPECT_NEAR (b.high2.m1, reference.m1, 1e-15);
}

TEST (GainToDb, Table)
{
    struct Case
    {
        float gain, floor, expected;
    };
    // The result is 20 * log10(gain), raised to the floor when lower: 1e-6 would be -120 dB and
    // gives -90, while 1e-3 with a floor of -200 keeps its -60. A negative gain gives the floor,
    // not the level of its magnitude.
    const Case cases[] = { { 1.0f, -90.0f, 0.0f }, { 0.0f, -90.0f, -90.0f }, { 1e-6f, -90.0f, -90.0f }, { -0.5f, -90.0f, -90.0f }, { 0.5f, -90.0f, -6.0206f }, { 10.0f, -90.0f, 20.0f }, { 1e-3f, -200.0f, -60.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (dsp::gainToDb (c.gain, c.floor), c.expected, 1e-4f) << c.gain;
    // A NaN must come out as the floor; if it passed through, this would fail, since NaN equals
    // nothing.
    EXPECT_EQ (dsp::gainToDb (std::numeric_limits<float>::quiet_NaN(), -90.0f), -90.0f);
}
} // namespace
