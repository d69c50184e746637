#include "synth/CabSynth.h"
#include "synth/PairRenderer.h"

#include "dsp/convolution/Convolver.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <sstream>
#include <thread>

namespace
{
using namespace pallon::synth;
using pallon::State;
// Leaves ample room for the fake burst: at distance 0.4, the largest set here, it fills samples
// 420 to 619.
constexpr int length = 4096;
constexpr double rate = 48000;

// Counts the renders and answers each with a cheap response: a decaying burst placed by the
// microphone's distance, so responses of different places differ.
struct Counting
{
    // Atomic, and the vectors sit behind a lock, because the two microphones' cabinets may be
    // rendered on different threads at once.
    std::atomic<int> renders { 0 };
    std::mutex lock;
    std::vector<double> distances;
    std::vector<std::thread::id> threads;
    std::atomic<bool> failB { false };
    // Plain double, so it may be written only while no render is running. The start value of -1
    // matches no distance set in these tests.
    double bDistance = -1;

    PairRenderer::Render hook()
    {
        // The hook captures this object by pointer, so a Counting has to outlive the renderer that
        // holds it. Declaring it before the renderer ensures that.
        return [this] (const Cab& cab, int n) {
            ++renders;
            {
                std::lock_guard<std::mutex> g (lock);
                distances.push_back (cab.mic.distance);
                threads.push_back (std::this_thread::get_id());
            }
            // Checked after the call has been recorded, so a render that throws still counts.
            if (failB && cab.mic.distance == bDistance)
                throw std::runtime_error ("injected");
            std::vector<double> r ((std::size_t) n);
            // Distance 0.3 puts the burst at sample 320 and makes it ring at 0.5 radians per
            // sample. Nothing checks the end, so n must be at least at + 200.
            const int at = 20 + (int) std::lround (cab.mic.distance * 1000);
            for (int i = 0; i < 200; ++i)
                r[(std::size_t) (at + i)] = std::exp (-i / 30.0) * std::sin (i * (0.2 + cab.mic.distance));
            return r;
        };
    }

    // Takes no lock, so call it between renders only. The injected failure stays armed across a
    // clear.
    void clear()
    {
        renders = 0;
        distances.clear();
        threads.clear();
    }
};

State twoMics()
{
    State s;
    s.box = "4x12-closed";
    s.b.on = true;
    return s;
}

// Passes on the reference rather than a copy, because the cache tells documents apart by address.
const pallon::Doc& guitar() { return pallon::builtInDocument (2); }
} // namespace

// One renderer serves the whole test, so each step depends on what the step before left in the two
// slots. Reordering the steps changes the expected counts.
TEST (PairRenderer, CacheRendersOnlyWhatChanged)
{
    Counting count;
    PairRenderer renderer;
    renderer.renderCabinet = count.hook();
    State s = twoMics();
    renderer.filtered (guitar(), s.box, pairOf (s), length, rate);
    EXPECT_EQ (count.renders, 2);

    count.clear();
    renderer.filtered (guitar(), s.box, pairOf (s), length, rate);
    EXPECT_EQ (count.renders, 0) << "identical call";

    // These settings act after the cabinets are rendered, so the slots still fit. Each change
    // starts from s again and they do not add up.
    for (auto change : std::vector<std::function<void (State&)>> {
             [] (State& t) { t.blend = 0.8; }, [] (State& t) { t.invert = true; }, [] (State& t) { t.shift = 0.7; },
             [] (State& t) { t.eq.on = true; t.eq.high_pass = 120; } })
    {
        State t = s;
        change (t);
        count.clear();
        renderer.filtered (guitar(), t.box, pairOf (t), length, rate);
        EXPECT_EQ (count.renders, 0);
    }

    // B's place alone: only B.
    State movedB = s;
    movedB.b.distance = 0.3;
    count.clear();
    renderer.filtered (guitar(), s.box, pairOf (movedB), length, rate);
    ASSERT_EQ (count.renders, 1);
    // A kept its default distance, so a recorded 0.3 shows that the one render was B's.
    EXPECT_EQ (count.distances[0], 0.3);

    // Both: B on a task of its own, A on the caller.
    State both = movedB;
    both.a.distance = 0.07;
    both.b.distance = 0.2;
    count.clear();
    renderer.filtered (guitar(), s.box, pairOf (both), length, rate);
    ASSERT_EQ (count.renders, 2);
    // The two tasks may record in either order, so thread and distance are compared as a pair: for
    // 0.07 both sides must be true, for 0.2 both false.
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ (count.threads[i] == std::this_thread::get_id(), count.distances[i] == 0.07) << count.distances[i];

    // An equal copy of the document at another address: both again.
    const pallon::Doc copy = guitar();
    count.clear();
    renderer.filtered (copy, s.box, pairOf (both), length, rate);
    EXPECT_EQ (count.renders, 2);
}

TEST (PairRenderer, AFailedRenderOfBIsReportedAndKeepsTheSlots)
{
    Counting count;
    PairRenderer renderer;
    renderer.renderCabinet = count.hook();
    State s = twoMics();
    // Fills both slots with good responses, so that the failure below has something to preserve.
    const PairParts first = renderer.filtered (guitar(), s.box, pairOf (s), length, rate);
    ASSERT_FALSE (first.failed);

    State next = s;
    next.a.distance = 0.08;
    next.b.distance = 0.4;
    count.failB = true;
    count.bDistance = 0.4;
    count.clear();
    const PairParts failed = renderer.filtered (guitar(), s.box, pairOf (next), length, rate);
    // The exception thrown inside B's render does not leave filtered; the caller sees the flag and
    // an empty mix.
    EXPECT_TRUE (failed.failed);
    EXPECT_TRUE (failed.mix.empty());
    // A rendered successfully and B was counted before it threw, which makes two.
    EXPECT_EQ (count.renders, 2);

    // Slot A holds the new A, slot B the old B: asking for that pair renders nothing, and gives
    // what a fresh renderer gives for it.
    State mixedUp = s;
    mixedUp.a.distance = 0.08;
    count.clear();
    const PairParts kept = renderer.filtered (guitar(), s.box, pairOf (mixedUp), length, rate);
    // The failure is still armed here, but this pair has B at its old distance and needs no
    // render.
    EXPECT_EQ (count.renders, 0);
    Counting fresh;
    PairRenderer other;
    other.renderCabinet = fresh.hook();
    // Exact equality of floats: reusing slots may not change a single bit.
    EXPECT_EQ (other.filtered (guitar(), s.box, pairOf (mixedUp), length, rate).mix, kept.mix);
}

TEST (PairRenderer, Mixes)
{
    Counting count;
    PairRenderer renderer;
    renderer.renderCabinet = count.hook();
    State s = twoMics();

    State alone = s;
    // With blend 0 the result is A alone even though B is on: B is not rendered, and no shares are
    // returned.
    alone.blend = 0;
    const PairParts a = renderer.filtered (guitar(), s.box, pairOf (alone), length, rate);
    EXPECT_TRUE (a.shareA.empty() && a.shareB.empty());
    float peak = 0;
    for (float v : a.mix)
        peak = std::max (peak, std::abs (v));
    // The mix is scaled so that its largest absolute sample is 0.5.
    EXPECT_FLOAT_EQ (peak, 0.5f);
    EXPECT_EQ (count.renders, 1);

    State allB = s;
    // Blend 1 is not the mirror image of blend 0. It still returns both shares, with A's present
    // but all zero.
    allB.blend = 1;
    const PairParts b = renderer.filtered (guitar(), s.box, pairOf (allB), length, rate);
    ASSERT_EQ (b.shareA.size(), b.mix.size());
    for (std::size_t i = 0; i < b.mix.size(); ++i)
    {
        ASSERT_EQ (b.shareA[i], 0.0f);
        ASSERT_EQ (b.mix[i], b.shareB[i]);
    }

    State half = s;
    // The inversion must already be contained in B's share, since the mix is the plain sum of the
    // two. The tolerance covers float rounding.
    half.invert = true;
    half.blend = 0.3;
    const PairParts h = renderer.filtered (guitar(), s.box, pairOf (half), length, rate);
    for (std::size_t i = 0; i < h.mix.size(); ++i)
        ASSERT_NEAR (h.mix[i], h.shareA[i] + h.shareB[i], 1e-7) << i;

    // +1 ms delays B by 48 samples within the same length.
    State late = s;
    late.blend = 1;
    // The shift is in milliseconds: 1.0 at 48000 Hz is 48 samples.
    late.shift = 1.0;
    const PairParts l = renderer.filtered (guitar(), s.box, pairOf (late), length, rate);
    ASSERT_EQ (l.shareB.size(), (std::size_t) length);
    // Compares with b, the same blend without a shift. The loop stops 48 samples early because
    // later samples of b would be pushed past the end.
    for (int i = 0; i + 48 < length; ++i)
        ASSERT_NEAR (l.shareB[(std::size_t) (i + 48)], b.shareB[(std::size_t) i], 1e-6) << i;
}

TEST (PairRenderer, PresenceLevelEqualsNumpys)
{
    Counting count;
    const Cab cab = cabFor (guitar(), "4x12-closed", MicSetup {}, rate);
    const auto response = count.hook() (cab, length);
    std::ostringstream script;
    // Seventeen significant digits let Python read back exactly the same doubles.
    script.precision (17);
    script << "import numpy as np\nx = np.array([";
    for (double v : response)
        script << v << ",";
    script << "])\nX = np.fft.fft(x, " << length << ")\nk0, k1 = int(" << length << " * 500 // 48000), int(" << length
           << " * 2000 // 48000)\nprint(repr(float(np.sqrt(1e-30 + np.sum(np.abs(X[k0:k1 + 1]) ** 2)))))\n";
    const auto expected = qmtest::parseNumbers (qmtest::runPython (script.str()));
    ASSERT_EQ (expected.size(), 1u);
    EXPECT_NEAR (presenceLevel (response, length, rate), expected[0], 1e-12 * expected[0]);
    // A shorter transform cuts the response.
    EXPECT_GT (presenceLevel (response, 64, rate), 0.0);
}

TEST (PairRenderer, EqSections)
{
    State::Eq eq;
    EXPECT_TRUE (eqSections (eq, rate).empty()); // off
    eq.on = true;
    // A gain of 0.04 dB counts as no bell at all, so switching the EQ on is not enough to produce
    // a section.
    eq.bells[1].db = 0.04;
    EXPECT_TRUE (eqSections (eq, rate).empty()); // on but doing nothing

    // An inactive EQ leaves the parts exactly as mixed: no second normalisation.
    {
        Counting count;
        PairRenderer r1, r2;
        r1.renderCabinet = count.hook();
        r2.renderCabinet = count.hook();
        State plain = twoMics(), inactive = twoMics();
        inactive.eq = eq;
        EXPECT_EQ (r1.filtered (guitar(), plain.box, pairOf (plain), length, rate).mix,
                   r2.filtered (guitar(), inactive.box, pairOf (inactive), length, rate).mix);
    }

    State::Eq hp;
    hp.on = true;
    // A high-pass corner above 0.45 of the rate is pulled down to it, here from 30000 to 21600 Hz,
    // and the section is kept.
    hp.high_pass = 30000;
    auto sections = eqSections (hp, rate);
    std::vector<Biquad> at21600;
    passSections (at21600, true, 21600, 12, rate);
    ASSERT_EQ (sections.size(), 1u);
    EXPECT_EQ (sections[0].b0, at21600[0].b0);
    EXPECT_EQ (sections[0].a1, at21600[0].a1);

    State::Eq lp;
    lp.on = true;
    // A low-pass at the cap is treated as off, whereas one hertz below it produces a section.
    lp.low_pass = 21600;
    EXPECT_TRUE (eqSections (lp, rate).empty());
    lp.low_pass = 21599;
    EXPECT_EQ (eqSections (lp, rate).size(), 1u);

    std::vector<Biquad> s18;
    // Slope 18 gives a single second-order section with q = 1 / (2 cos 30°) = 0.5774. It is pinned
    // here because the SciPy cases below leave it out.
    passSections (s18, true, 1000, 18, rate);
    ASSERT_EQ (s18.size(), 1u);
    const Biquad q5774 = Biquad::design ("hp", 1000, 1.0 / (2.0 * std::cos (M_PI / 6.0)), 0, rate);
    EXPECT_NEAR (1.0 / (2.0 * std::cos (M_PI / 6.0)), 0.5774, 1e-4);
    EXPECT_EQ (s18[0].b0, q5774.b0);
    EXPECT_EQ (s18[0].a2, q5774.a2);
    // Slopes between 6 and 12 produce nothing; they are not rounded to a neighbour.
    for (int slope = 7; slope <= 11; ++slope)
    {
        std::vector<Biquad> none;
        passSections (none, false, 1000, slope, rate);
        EXPECT_TRUE (none.empty()) << slope;
    }

    // Against SciPy's digital Butterworth (bilinear, prewarped) and, for the bells, the
    // textbook cookbook formula in numpy: the magnitudes at a few frequencies.
    struct Case
    {
        bool highPass;
        double corner;
        int slope;
        int order;
    };
    // The order is the slope divided by 6, so 48 dB per octave is order 8.
    const Case cases[] = { { true, 80, 6, 1 }, { false, 5000, 6, 1 }, { true, 120, 12, 2 }, { false, 8000, 12, 2 }, { true, 200, 24, 4 }, { false, 6000, 24, 4 }, { true, 100, 48, 8 }, { false, 10000, 48, 8 } };
    // Must list the same frequencies in the same order as worN in the script below, since the
    // results are matched by index.
    const double freqs[] = { 30, 90, 300, 1000, 4000, 9000, 15000 };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.slope) + (c.highPass ? " hp " : " lp ") + std::to_string (c.corner));
        std::vector<Biquad> mine;
        passSections (mine, c.highPass, c.corner, c.slope, rate);
        std::ostringstream script;
        script << "import numpy as np\nfrom scipy import signal\n"
               << "sos = signal.butter(" << c.order << ", " << c.corner << ", btype='" << (c.highPass ? "highpass" : "lowpass")
               << "', fs=48000, output='sos')\n"
               << "w, h = signal.sosfreqz(sos, worN=[30, 90, 300, 1000, 4000, 9000, 15000], fs=48000)\n"
               << "print(' '.join(repr(float(v)) for v in np.abs(h)))\n";
        const auto expected = qmtest::parseNumbers (qmtest::runPython (script.str()));
        ASSERT_EQ (expected.size(), std::size (freqs));
        for (std::size_t i = 0; i < std::size (freqs); ++i)
        {
            // Sections run in series, so their complex responses multiply. Only the magnitude of
            // the product is compared, which leaves the pairing and order of the sections free.
            Complex h = 1.0;
            for (const Biquad& s : mine)
                h *= s.at (freqs[i], rate);
            // The absolute part of the tolerance matters deep in the stop band: the 100 Hz, order
            // 8 high-pass passes only about 0.3^8 = 6.6e-5 at 30 Hz.
            EXPECT_NEAR (std::abs (h), expected[i], 1e-9 + 1e-9 * expected[i]) << freqs[i];
        }
    }
    State::Eq bells;
    bells.on = true;
    // Each bell is frequency, gain in dB and q. Unlike a high-pass corner, a bell above the cap is
    // removed rather than moved down to it.
    bells.bells = { State::Bell { 250, 4, 1.5 }, State::Bell { 800, -0.01, 1 }, State::Bell { 30000, 6, 1 } };
    const auto bellSections = eqSections (bells, rate);
    ASSERT_EQ (bellSections.size(), 1u); // the tiny bell and the one above the cap are dropped
    // Here al is sin(w) / (2 q), and q = 1.5 makes the divisor 3. Everything is divided by a[0],
    // so five numbers come back: b0, b1, b2, a1, a2.
    const auto expected = qmtest::parseNumbers (qmtest::runPython (
        "import numpy as np\nA = 10 ** (4 / 40); w = 2 * np.pi * 250 / 48000; al = np.sin(w) / 3\n"
        "b = np.array([1 + al * A, -2 * np.cos(w), 1 - al * A]); a = np.array([1 + al / A, -2 * np.cos(w), 1 - al / A])\n"
        "print(' '.join(repr(float(v)) for v in np.concatenate([b / a[0], a[1:] / a[0]])))\n"));
    ASSERT_EQ (expected.size(), 5u);
    EXPECT_NEAR (bellSections[0].b0, expected[0], 1e-12);
    EXPECT_NEAR (bellSections[0].b1, expected[1], 1e-12);
    EXPECT_NEAR (bellSections[0].b2, expected[2], 1e-12);
    EXPECT_NEAR (bellSections[0].a1, expected[3], 1e-12);
    EXPECT_NEAR (bellSections[0].a2, expected[4], 1e-12);
}

// A render stopped part way fails and leaves the renderer as if it had not been asked: the
// same renderer then gives the pair bit for bit as a fresh one does.
TEST (PairRenderer, AStoppedRenderFailsAndTheNextRenderIsWhole)
{
    const State s = twoMics();
    PairRenderer renderer;
    std::atomic<int> polls { 0 };
    // Asks to stop from the fifth poll on. The counter is atomic because both microphones' renders
    // may poll it.
    const PairParts stopped = renderer.filtered (guitar(), s.box, pairOf (s), length, rate, [&] { return ++polls > 4; });
    EXPECT_TRUE (stopped.failed);
    EXPECT_TRUE (stopped.mix.empty());
    EXPECT_GT (polls.load(), 4);
    // The bare render function reports a stop by throwing, which filtered turns into its failed
    // flag.
    EXPECT_THROW (render (cabFor (guitar(), s.box, pairOf (s).a, rate), length, 1, [] { return true; }), RenderStopped);

    const PairParts again = renderer.filtered (guitar(), s.box, pairOf (s), length, rate, [] { return false; });
    PairRenderer fresh;
    const PairParts expected = fresh.filtered (guitar(), s.box, pairOf (s), length, rate);
    ASSERT_FALSE (again.failed);
    // Without this, two empty mixes would compare equal and the test would prove nothing.
    ASSERT_FALSE (expected.mix.empty());
    EXPECT_EQ (again.mix, expected.mix);
    EXPECT_EQ (again.shareA, expected.shareA);
    EXPECT_EQ (again.shareB, expected.shareB);
}

TEST (PairRenderer, DefaultGuitarStateBecomesAConvolverResponse)
{
    PairRenderer renderer;
    State s;
    s.box = "4x12-closed";
    const PairParts parts = renderer.filtered (guitar(), s.box, pairOf (s), 16384, rate);
    ASSERT_FALSE (parts.failed);
    ASSERT_FALSE (parts.mix.empty());
    // The mix goes through the bytes of a WAV in memory, so the writer and the convolver's reader
    // are tested together.
    const auto wav = pallon::writeWav (parts.mix);
    dsp::Convolver convolver;
    juce::String whyNot;
    EXPECT_TRUE (convolver.loadFromMemory (wav.data(), wav.size(), &whyNot)) << whyNot;
}

// A logarithmic sweep through the convolver that loaded those bytes comes out shaped like the
// rendered response (after the convolver's loudness gain); its edge filters are off.
TEST (PairRenderer, ASweepThroughTheConvolverFollowsTheRenderedResponse)
{
    PairRenderer renderer;
    State s;
    s.box = "4x12-closed";
    const PairParts parts = renderer.filtered (guitar(), s.box, pairOf (s), 16384, rate);
    ASSERT_FALSE (parts.mix.empty());
    const auto wav = pallon::writeWav (parts.mix);
    dsp::Convolver convolver;
    const int block = 64;
    convolver.prepare (dsp::Spec { rate, block, 1 }, false);
    ASSERT_TRUE (convolver.loadFromMemory (wav.data(), wav.size()));

    std::vector<float> io ((std::size_t) block);
    // The convolver works in place through this pointer, so io must not be resized afterwards.
    float* chain[] = { io.data() };
    // Feeds silence for at least 300 blocks (19200 samples) and until swapState reads 0, so the
    // sweep does not meet a response that is still being swapped in.
    for (int i = 0; i < 300 || convolver.swapState() != 0; ++i)
    {
        std::fill (io.begin(), io.end(), 0.0f);
        convolver.process (chain, 1, block, true);
    }
    convolver.reset();

    const int sweepLength = 1 << 16;
    std::vector<float> sweep ((std::size_t) sweepLength);
    const double f0 = 20, f1 = 20000, t = sweepLength / rate, k = std::log (f1 / f0);
    // The frequency at time u is f0 * exp(k u / t), rising from 20 to 20000 Hz, and the phase is
    // its integral.
    for (int i = 0; i < sweepLength; ++i)
        sweep[(std::size_t) i] = (float) (0.25 * std::sin (2 * M_PI * f0 * t / k * (std::exp (i / rate / t * k) - 1)));
    std::vector<float> out;
    // Runs 32768 samples past the sweep, twice the response's length, to collect the tail.
    for (int done = 0; done < sweepLength + 32768; done += block)
    {
        for (int i = 0; i < block; ++i)
            io[(std::size_t) i] = done + i < sweepLength ? sweep[(std::size_t) (done + i)] : 0.0f;
        convolver.process (chain, 1, block, true);
        out.insert (out.end(), io.begin(), io.end());
    }
    // Subtracting the sweep's own level removes its falling spectrum and leaves the convolver's
    // gain at f.
    auto played = [&] (double f) { return qmtest::magnitudeDbAt (out, f, rate) - qmtest::magnitudeDbAt (sweep, f, rate); };
    auto rendered = [&] (double f) { return qmtest::magnitudeDbAt (parts.mix, f, rate); };
    // The convolver's loudness gain is unknown here but equal at all frequencies, so the
    // difference at 1 kHz serves as the reference for the others.
    const double offset = played (1000) - rendered (1000);
    for (double f : { 80.0, 150.0, 300.0, 600.0, 2000.0, 3500.0, 6000.0, 9000.0, 14000.0 })
        EXPECT_NEAR (played (f) - rendered (f), offset, 0.5) << f;
}
