/*
 * Sweeps a resonant state-variable filter with the playing level, computing a low-pass path and a
 * band-pass path side by side and blending them by weights. prepare derives rates and step counts;
 * the next process call jumps to the targets, and later settings move targets that the samples
 * glide towards. process cuts each block on a 64-sample flush grid. Inside a piece it goes through
 * stepSample one sample at a time while a setting or the mode glides, then leaves the rest to
 * sweepRun and filterRun. SweepTrace is a separate ring in which one writer publishes frequencies
 * to a lock-free reader.
 */
#include "dsp/effects/EnvelopeFilter.h"

#include "dsp/core/DspMath.h"
#include "dsp/core/LaneMath.h"
#include "dsp/core/SvfLanes.h"
#include "dsp/effects/BlockSpec.h"

#include <algorithm>
#include <cmath>

namespace dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double sqrt2 = 1.4142135623730951;

// v glides towards t at rate r, landing on t once within a billionth (or when the step
// no longer moves it). True when v changed.
bool glideTo (double& v, double t, double r) noexcept
{
    // Each step covers a fixed share of the remaining distance, which alone would only approach t.
    // Landing exactly matters because settled compares with ==.
    double next = v + (t - v) * r;
    if (std::abs (t - next) <= std::max (std::abs (t), 1.0) * 1e-9 || next == v)
        next = t;
    const bool changed = next != v;
    v = next;
    return changed;
}

void stepTowards (int& v, int goal) noexcept
{
    v += v < goal ? 1 : (v > goal ? -1 : 0);
}

double finiteOr (double asked, double current) noexcept
{
    return std::isfinite (asked) ? asked : current;
}

void clearNonFinite (double (&s)[2]) noexcept
{
    if (! std::isfinite (s[0]) || ! std::isfinite (s[1]))
        s[0] = s[1] = 0.0;
}

void flushTiny (double (&s)[2]) noexcept
{
    clearNonFinite (s);
    for (double& v : s)
        if (std::abs (v) < 1e-15)
            v = 0.0;
}
} // namespace

EnvelopeFilter::EnvelopeFilter() noexcept
{
    // setSettings recomputes a logarithm only when its frequency changes, so these must start out
    // matching the default 150, 3000 and 150 Hz.
    logLow = now.logLow = dsp::log2 (150.0);
    logHigh = now.logHigh = dsp::log2 (3000.0);
    logKeep = now.logKeep = dsp::log2 (150.0);
    logFrequency = logLow;
}

bool EnvelopeFilter::prepare (const Spec& spec) noexcept
{
    prepared = false;
    if (! suitsEffectBlock (spec))
        return false;
    sampleRate = spec.sampleRateHz;
    maxChannels = spec.numChannels;
    follower.sampleRate = sampleRate;
    follower.mode = 0;
    follower.riseMs = attackMs;
    follower.fallMs = releaseMs;
    follower.riseCoefficient = follower.coefficientFor (attackMs);
    follower.fallCoefficient = follower.coefficientFor (releaseMs);
    keepSplit.prepare (sampleRate, maxChannels);
    for (Svf* s : { &crossover.low1, &crossover.low2, &crossover.high1, &crossover.high2 })
        s->prepare (sampleRate, maxChannels);
    allPass.prepare (sampleRate, maxChannels);
    // A rate of 1 - exp(-1 / (seconds * rate)) covers about 63 percent of a step in that time; at
    // 48000 Hz the two are about 0.00104 and 0.0052.
    glide = 1.0 - std::exp (-1.0 / (0.02 * sampleRate));
    frequencyGlide = 1.0 - std::exp (-1.0 / (0.004 * sampleRate));
    // Sequencer lengths in samples, at least 1 because they are divisors later. At 48000 Hz they
    // are 480, 1200 and 9600, so a full run of seq takes 9600 + 2 * 1200 = 12000 samples.
    lpCount = std::max (1, (int) std::lround (0.01 * sampleRate));
    stepA = std::max (1, (int) std::lround (0.025 * sampleRate));
    stepB = std::max (1, (int) std::lround (0.2 * sampleRate));
    logMaxHz = dsp::log2 (0.45 * sampleRate);
    maxHz = 0.45 * sampleRate;
    // reset leaves the glides and sequencer positions alone; clearing this flag makes the next
    // process call set them for the new step counts.
    designed = false;
    reset();
    prepared = true;
    return true;
}

void EnvelopeFilter::setSettings (const Settings& s) noexcept
{
    amount = std::clamp (finiteOr (s.amount, amount), 0.0, 1.0);
    sensitivityDb = std::clamp (finiteOr (s.sensitivityDb, sensitivityDb), -24.0, 36.0);
    // Narrowed to float before comparing with the stored float: a double such as 0.1 would differ
    // from it on every call and force the coefficients to be recomputed.
    const float attack = (float) std::clamp (finiteOr (s.attackMs, attackMs), 0.1, 100.0);
    const float release = (float) std::clamp (finiteOr (s.releaseMs, releaseMs), 5.0, 2000.0);
    if (attack != attackMs || release != releaseMs)
    {
        attackMs = attack;
        releaseMs = release;
        follower.riseMs = attackMs;
        follower.fallMs = releaseMs;
        follower.riseCoefficient = follower.coefficientFor (attackMs);
        follower.fallCoefficient = follower.coefficientFor (releaseMs);
    }
    double low = std::clamp (finiteOr (s.lowHz, lowHz), 20.0, 12000.0);
    double high = std::clamp (finiteOr (s.highHz, highHz), 20.0, 12000.0);
    if (high < low)
        std::swap (low, high);
    if ((float) low != lowHz)
        lowHz = (float) low, logLow = dsp::log2 (lowHz);
    if ((float) high != highHz)
        highHz = (float) high, logHigh = dsp::log2 (highHz);
    // The target snaps to 0 or 1 while now.direction glides between them, so a change passes
    // through a blend of both sweeps.
    direction = finiteOr (s.direction, direction) >= 0.5 ? 1.0 : 0.0;
    lowPass = s.lowPass;
    q = std::clamp (finiteOr (s.q, q), 0.5, 12.0);
    keepLows = std::clamp (finiteOr (s.keepLows, keepLows), 0.0, 1.0);
    const double keep = std::clamp (finiteOr (s.keepHz, keepHz), 80.0, 300.0);
    if ((float) keep != keepHz)
        keepHz = (float) keep, logKeep = dsp::log2 (keepHz);
}

void EnvelopeFilter::reset() noexcept
{
    keepSplit.reset();
    for (Svf* s : { &crossover.low1, &crossover.low2, &crossover.high1, &crossover.high2 })
        s->reset();
    allPass.reset();
    for (int c = 0; c < 2; ++c)
        clearChannel (c);
    follower.state = 0.0f;
    counter = 0;
}

void EnvelopeFilter::clearChannel (int c) noexcept
{
    svfA[c][0] = svfA[c][1] = svfB[c][0] = svfB[c][1] = 0.0;
    keepSplit.ic1[(size_t) c] = keepSplit.ic2[(size_t) c] = 0.0f;
    allPass.ic1[(size_t) c] = allPass.ic2[(size_t) c] = 0.0f;
    for (Svf* s : { &crossover.low1, &crossover.low2, &crossover.high1, &crossover.high2 })
        s->ic1[(size_t) c] = s->ic2[(size_t) c] = 0.0f;
    channelActive[c] = false;
}

void EnvelopeFilter::designKeep() noexcept
{
    const double hz = dsp::exp2 (now.logKeep);
    keepSplit.design (Svf::Type::Highpass, hz, 0.5, 0.0); // k = 2
    crossover.setCutoff ((float) hz);
}

void EnvelopeFilter::designAllPass() noexcept
{
    // Past stepA, seq drives an exponential run rescaled to meet both ends. The all-pass falls
    // from 0.45 of the rate to the keep frequency, fast at first: at 48000 Hz and 150 Hz it goes
    // from 21600 Hz through about 271 Hz halfway.
    const double e4 = std::exp (-4.0);
    const double c = std::exp (-4.0 * std::min (stepB, std::max (0, seq - stepA)) / (double) stepB);
    const double octave = std::max (0.0, logMaxHz - now.logKeep) * (1.0 - (1.0 - c) / (1.0 - e4)) + now.logKeep;
    const double hz = std::clamp (dsp::exp2 (octave), 1.0, 0.49 * sampleRate);
    // With this k at the crossover frequency, the all-pass has the phase of a fourth-order
    // Linkwitz-Riley low plus high sum, so the dry parts of the two paths line up before they are
    // cross-faded.
    allPass.design (Svf::Type::Allpass, hz, 1.0 / sqrt2, 0.0); // k = sqrt 2
}

EnvelopeFilter::Sweep EnvelopeFilter::sweepAt (double logHz) const noexcept
{
    Sweep s;
    // The cap keeps the tangent away from its pole at half the sample rate; at 0.45 of the rate g
    // is about 6.3.
    s.frequency = std::min (dsp::exp2 (logHz), maxHz);
    const double g = dsp::tan (pi * s.frequency / sampleRate);
    s.a1 = 1.0 / ((invQ + g) * g + 1.0);
    s.a2 = g * s.a1;
    s.a3 = g * s.a2;
    return s;
}

void EnvelopeFilter::designSweep() noexcept
{
    const Sweep s = sweepAt (logFrequency);
    frequency = s.frequency;
    a1 = s.a1;
    a2 = s.a2;
    a3 = s.a3;
}

double EnvelopeFilter::frequencyTarget (double e) const noexcept
{
    // At or below the floor the logarithm is skipped and a stays 0, the resting corner. Above it
    // 30 dB span the sweep: with sensitivity 6, a level of -18 dB gives (-18 + 6) / 30 + 1 = 0.6,
    // which going up from 150 to 3000 Hz is about 905 Hz.
    double a = 0.0;
    if (e > floorLevel)
        a = std::clamp ((20.0 * dsp::log10 (e) + now.sensitivityDb) / 30.0 + 1.0, 0.0, 1.0);
    const double d = (now.logHigh - now.logLow) * a;
    return (1.0 - now.direction) * (now.logLow + d) + now.direction * (now.logHigh - d);
}

void EnvelopeFilter::sequencerGoals (int& lpGoal, int& seqGoal) const noexcept
{
    if (! (amount > 0.0))
    {
        lpGoal = 0;
        seqGoal = 0;
    }
    else if (lowPass)
    {
        lpGoal = lpCount;
        seqGoal = 0;
    }
    else
    {
        // Coming from a full low-pass, that path stays up until seq arrives and wBp is 1, and then
        // runs down behind it. A partial weight heads for 0 at once.
        seqGoal = stepB + 2 * stepA;
        lpGoal = lpWeight == lpCount && seq < seqGoal ? lpCount : 0;
    }
}

bool EnvelopeFilter::stepSequencer() noexcept
{
    int lpGoal = 0, seqGoal = 0;
    sequencerGoals (lpGoal, seqGoal);
    const int before = seq;
    if (seq == seqGoal && lpWeight != lpGoal && seq <= stepB + stepA)
    {
        stepTowards (lpWeight, lpGoal);
    }
    else
    {
        // The low-pass weight moves along only while wBp is 0 or seq is at its very end. On the
        // way back to low-pass, the band-pass therefore fades out over stepA samples before the
        // low-pass share rises.
        stepTowards (seq, seqGoal);
        if (seq <= stepB + stepA || seq == stepB + 2 * stepA)
            stepTowards (lpWeight, lpGoal);
    }
    wLp = (double) lpWeight / lpCount;
    // Up to stepA the all-pass fades in, the next stepB samples hold it in full while it sweeps,
    // and the last stepA fade the band-pass in. At 48000 Hz, seq 11400 gives wBp (11400 - 9600 -
    // 1200) / 1200 = 0.5.
    wAllpass = (double) std::min (seq, stepA) / stepA;
    wBp = (double) std::max (0, seq - stepB - stepA) / stepA;
    return seq != before;
}

void EnvelopeFilter::jumpToTargets() noexcept
{
    // The values must follow the member order of Gliding; all are doubles, so a swapped pair would
    // still compile.
    now = { amount, sensitivityDb, keepLows, q, direction, logLow, logHigh, logKeep };
    invQ = 1.0 / now.q;
    norm = now.q > 1.0 ? 1.0 / std::sqrt (now.q) : 1.0;
    // The level where the sweep leaves its resting corner: sensitivity 6 gives -36 dB, about
    // 0.0158.
    floorLevel = dsp::exp10 (-(now.sensitivityDb + 30.0) / 20.0);
}

void EnvelopeFilter::designAll() noexcept
{
    // The designs read now, and the all-pass also reads seq, so both are set before them.
    jumpToTargets();
    int lpGoal = 0, seqGoal = 0;
    sequencerGoals (lpGoal, seqGoal);
    // From a standing start the band-pass goal keeps no low-pass share.
    lpWeight = ! lowPass && amount > 0.0 ? 0 : lpGoal;
    seq = seqGoal;
    wLp = (double) lpWeight / lpCount;
    wAllpass = (double) std::min (seq, stepA) / stepA;
    wBp = (double) std::max (0, seq - stepB - stepA) / stepA;
    designKeep();
    designAllPass();
    follower.state = 0.0f;
    logFrequency = frequencyTarget (0.0);
    designSweep();
    counter = 0;
    restart = ! (amount > 0.0);
    designed = true;
}

bool EnvelopeFilter::settled() const noexcept
{
    // Amount 0 is never settled, so that stepSample gets to see the end of the fade and shut the
    // filter down.
    if (! (amount > 0.0))
        return false;
    int lpGoal = 0, seqGoal = 0;
    sequencerGoals (lpGoal, seqGoal);
    return seq == seqGoal && lpWeight == lpGoal && now.amount == amount && now.direction == direction
           && now.keepLows == keepLows && now.logLow == logLow && now.logHigh == logHigh && now.q == q
           && now.sensitivityDb == sensitivityDb && now.logKeep == logKeep;
}

namespace
{
float playingLevel (float* const* channelData, int numChannels, const float* const* sideChain, int sides, int i) noexcept
{
    // The peak over the channels; a key replaces the block rather than adding to it. NaN and
    // infinity are passed over, and without channels the level is 0.
    float level = 0.0f;
    const auto louder = [&level] (float v) { if (std::isfinite (v)) level = std::max (level, std::abs (v)); };
    if (sides > 0)
        for (int c = 0; c < sides; ++c)
            louder (sideChain[c][i]);
    else
        for (int c = 0; c < numChannels; ++c)
            louder (channelData[c][i]);
    return level;
}
} // namespace

bool EnvelopeFilter::stepSample (float* const* channelData, int numChannels, const float* const* sideChain, int sides,
                                 int i) noexcept
{
    // Measured before filterRun overwrites sample i in place, so the follower hears the input.
    const float level = playingLevel (channelData, numChannels, sideChain, sides, i);
    glideTo (now.amount, amount, glide);
    glideTo (now.direction, direction, glide);
    glideTo (now.keepLows, keepLows, glide);
    glideTo (now.logLow, logLow, glide);
    glideTo (now.logHigh, logHigh, glide);
    if (glideTo (now.q, q, glide))
    {
        invQ = 1.0 / now.q;
        norm = now.q > 1.0 ? 1.0 / std::sqrt (now.q) : 1.0;
    }
    if (glideTo (now.sensitivityDb, sensitivityDb, glide))
        floorLevel = dsp::exp10 (-(now.sensitivityDb + 30.0) / 20.0);
    const bool keepMoved = glideTo (now.logKeep, logKeep, glide);
    if (keepMoved)
        designKeep();
    // stepSequencer stands first because || may skip its right side; the other way round, the
    // sequence would halt while keepMoved is true.
    if (stepSequencer() || keepMoved)
        designAllPass();

    const double e = follower.detect (level);
    if (glideTo (logFrequency, frequencyTarget (e), frequencyGlide))
        designSweep();

    // With both positions at 0 the weights already give the dry signal, so stopping here makes no
    // step in the audio.
    if (lpWeight == 0 && seq == 0 && ! (amount > 0.0))
    {
        // Faded out: stop touching the audio until the amount rises again.
        reset();
        logFrequency = frequencyTarget (0.0);
        designSweep();
        restart = true;
        frequencyHz = (float) frequency;
        return false;
    }
    return true;
}

namespace
{
using lanes::both;
using lanes::Pair;
} // namespace

// n may not exceed flushGrid, the size of the local arrays; process ensures this by ending its
// pieces on the grid.
void EnvelopeFilter::sweepRun (float* const* channelData, int numChannels, const float* const* sideChain, int sides,
                               int start, int n, Sweep* sweep) noexcept
{
    // The same steps as stepSample with every setting at rest, in passes: only the follower and
    // the frequency's glide carry from sample to sample.
    double target[flushGrid];
    for (int k = 0; k < n; ++k)
        target[k] = follower.detect (playingLevel (channelData, numChannels, sideChain, sides, start + k));
    // frequencyTarget of each level.
    const Pair floor = both (floorLevel), sensitivity = both (now.sensitivityDb), span = both (now.logHigh - now.logLow);
    const Pair up = both (1.0 - now.direction), down = both (now.direction);
    const Pair low = both (now.logLow), high = both (now.logHigh);
    lanes::inPairs (target, target, n, [&] (Pair e) noexcept {
        // A resting lane takes the logarithm of 1 in place of a level that may be 0, and the mask
        // then forces its a to 0.
        const __m128d sounding = _mm_cmpgt_pd (e.v, floor.v);
        const Pair db = both (20.0) * lanes::log10Of (lanes::choose (sounding, e, both (1.0)));
        const Pair a = lanes::clampOf ((db + sensitivity) / both (30.0) + both (1.0), both (0.0), both (1.0));
        const Pair d = span * Pair { _mm_and_pd (sounding, a.v) };
        return up * (low + d) + down * (high - d);
    });
    bool moved[flushGrid];
    // Each step starts from the one before, so this pass can't be done in pairs. moved marks the
    // samples that need new coefficients.
    for (int k = 0; k < n; ++k)
    {
        moved[k] = glideTo (logFrequency, target[k], frequencyGlide);
        target[k] = logFrequency;
    }
    // sweepAt of each frequency: the coefficients and the frequency itself.
    double frequencies[flushGrid], g[flushGrid];
    lanes::inPairs (target, frequencies, n, [this] (Pair logHz) noexcept { return lanes::minOf (lanes::exp2Of (logHz), both (maxHz)); });
    lanes::inPairs (frequencies, g, n, [this] (Pair hz) noexcept { return lanes::tanOf (both (pi) * hz / both (sampleRate)); });
    for (int k = 0; k < n; ++k)
        if (moved[k])
        {
            sweep[k].frequency = frequencies[k];
            sweep[k].a1 = 1.0 / ((invQ + g[k]) * g[k] + 1.0);
            sweep[k].a2 = g[k] * sweep[k].a1;
            sweep[k].a3 = g[k] * sweep[k].a2;
        }
    // Samples whose frequency stood still repeat the coefficients before them, beginning with
    // those in force when the run began: moved 0, 1, 0 gives old, new, new.
    Sweep held { a1, a2, a3, frequency };
    for (int k = 0; k < n; ++k)
    {
        if (moved[k])
            held = sweep[k];
        sweep[k] = held;
    }
    a1 = held.a1;
    a2 = held.a2;
    a3 = held.a3;
    frequency = held.frequency;
}

namespace
{
using lanes::SvfLanes;
using lanes::toFloat;
} // namespace

// Shares and weights are read once and hold for all n samples, which is why process passes single
// samples while a setting glides.
template <bool stereo>
void EnvelopeFilter::filterRun (float* const* channelData, int start, int n, const Sweep* sweep) noexcept
{
    // Both channels side by side; a mono block runs silence in the second lane, which stays at rest.
    using lanes::both;
    SvfLanes keep (keepSplit, 0, 1), through (allPass, 0, 1);
    SvfLanes low1 (crossover.low1, 0, 1), low2 (crossover.low2, 0, 1), high1 (crossover.high1, 0, 1),
        high2 (crossover.high2, 0, 1);
    Pair sA0 = lanes::pair (svfA[0][0], svfA[1][0]), sA1 = lanes::pair (svfA[0][1], svfA[1][1]);
    Pair sB0 = lanes::pair (svfB[0][0], svfB[1][0]), sB1 = lanes::pair (svfB[0][1], svfB[1][1]);
    const Pair keepShare = both (now.keepLows), bandShareOfLows = both (1.0 - now.keepLows);
    const Pair gain = both (norm), lowPassShare = both (wLp * now.amount), wet = both (now.amount);
    const Pair allPassShare = both (wAllpass), bandPassShare = both (wBp), two = both (2.0);
    float* const left = channelData[0] + start;
    float* const right = stereo ? channelData[1] + start : nullptr;
    for (int k = 0; k < n; ++k)
    {
        // A non-finite sample passes as it is; the filters hear silence in its place.
        const float l = left[k], r = stereo ? right[k] : 0.0f;
        const bool finiteL = std::isfinite (l), finiteR = std::isfinite (r);
        const Pair x = lanes::pair (finiteL ? (double) l : 0.0, finiteR ? (double) r : 0.0);
        const Pair c1 = both (sweep[k].a1), c2 = both (sweep[k].a2), c3 = both (sweep[k].a3);
        // What the high-pass takes away is the lows. Their kept share skips the resonant filter
        // and is added back after it; at keepLows 0 the filter gets all of x.
        const Pair lows = (x - keep (x)) * keepShare;

        // Low-pass path.
        const Pair u3 = (x - lows) - sA1;
        // u1 is the band-pass and u2 the low-pass output of one trapezoidal step; each state then
        // becomes twice its output minus its old value.
        const Pair u1 = c1 * sA0 + c2 * u3;
        const Pair u2 = sA1 + c2 * sA0 + c3 * u3;
        sA0 = two * u1 - sA0;
        sA1 = two * u2 - sA1;
        // Weight 0 gives x back, weight 1 the scaled filter output plus the kept lows.
        Pair y = x + lowPassShare * (u2 * gain + lows - x);
        // The all-pass runs even at weight 0, so its states already fit the signal when it fades
        // in.
        y = y + (through (toFloat (y)) - y) * allPassShare;

        // Band-pass path, on the crossover's bands.
        const Pair L = low2 (low1 (x));
        const Pair H = high2 (high1 (x));
        // At keepLows 1 the filter gets H alone, at 0 both bands.
        const Pair v3 = (bandShareOfLows * L + H) - sB1;
        const Pair v1 = c1 * sB0 + c2 * v3;
        const Pair v2 = sB1 + c2 * sB0 + c3 * v3;
        sB0 = two * v1 - sB0;
        sB1 = two * v2 - sB1;
        // At amount 0 this is L + H, the input with its phase turned by the crossover, and not x;
        // the all-pass on y matches that turn.
        const Pair b = (L + H) + wet * (L * keepShare + v1 * gain - (L + H));

        const Pair out = y + (b - y) * bandPassShare;
        if (finiteL)
            left[k] = (float) lanes::lane0 (out);
        if (stereo && finiteR)
            right[k] = (float) lanes::lane1 (out);
    }
    keep.store (keepSplit, stereo);
    through.store (allPass, stereo);
    low1.store (crossover.low1, stereo);
    low2.store (crossover.low2, stereo);
    high1.store (crossover.high1, stereo);
    high2.store (crossover.high2, stereo);
    const int channels = stereo ? 2 : 1;
    for (int c = 0; c < channels; ++c)
    {
        svfA[c][0] = c == 0 ? lanes::lane0 (sA0) : lanes::lane1 (sA0);
        svfA[c][1] = c == 0 ? lanes::lane0 (sA1) : lanes::lane1 (sA1);
        svfB[c][0] = c == 0 ? lanes::lane0 (sB0) : lanes::lane1 (sB0);
        svfB[c][1] = c == 0 ? lanes::lane0 (sB1) : lanes::lane1 (sB1);
    }
}

bool EnvelopeFilter::process (const BlockView& block, const BlockView& key) noexcept
{
    float* const* channelData = block.channels();
    const int numChannels = block.numChannels();
    const int numSamples = block.numSamples();
    const float* const* sideChain = key.channels();
    if (! prepared || numSamples < 0 || numChannels < 0 || numChannels > maxChannels)
        return false;
    const int sides = std::max (0, key.numChannels());
    if (! channelsPresent (channelData, numChannels) || ! channelsPresent (sideChain, sides))
        return false;

    // A channel that ran before and is missing now loses its states, so on its return it doesn't
    // start with an old tail.
    for (int c = numChannels; c < 2; ++c)
        if (channelActive[c])
            clearChannel (c);
    for (int c = 0; c < numChannels; ++c)
        channelActive[c] = true;

    if (! designed)
        designAll();

    if (restart)
    {
        if (! (amount > 0.0))
            return true;
        reset();
        designAll();
        // designAll has put the mode straight at its goal; going back to 0 starts from the dry
        // signal and lets the sequencer fade the filter in. The all-pass is then designed again
        // for seq 0.
        lpWeight = 0;
        seq = 0;
        wLp = wAllpass = wBp = 0.0;
        now.amount = 0.0; // glides in
        designAllPass();
        restart = false;
    }

    int i = 0;
    while (i < numSamples)
    {
        // Pieces end on the grid, so the flush spacing doesn't depend on block sizes. With counter
        // 40 and 100 samples they are 24, 64 and 12, and counter ends at 12.
        const int piece = std::min (numSamples - i, flushGrid - counter);
        const int end = i + piece;
        while (i < end)
        {
            // Asked again after each single step, so a glide that ends inside a piece hands the
            // remaining samples to the run.
            if (settled())
            {
                // Nothing glides: the sweep's coefficients for the whole run first, then the
                // filters, so the transcendental functions of neighbouring samples overlap.
                Sweep sweep[flushGrid];
                sweepRun (channelData, numChannels, sideChain, sides, i, end - i, sweep);
                if (numChannels == 2)
                    filterRun<true> (channelData, i, end - i, sweep);
                else if (numChannels == 1)
                    filterRun<false> (channelData, i, end - i, sweep);
                i = end;
            }
            else
            {
                if (! stepSample (channelData, numChannels, sideChain, sides, i))
                    return true;
                const Sweep sweep { a1, a2, a3, frequency };
                if (numChannels == 2)
                    filterRun<true> (channelData, i, 1, &sweep);
                else if (numChannels == 1)
                    filterRun<false> (channelData, i, 1, &sweep);
                ++i;
            }
        }
        counter = (counter + piece) % flushGrid;
        if (counter == 0)
        {
            follower.flush();
            for (int c = 0; c < 2; ++c)
            {
                flushTiny (svfA[c]);
                flushTiny (svfB[c]);
            }
            keepSplit.flushTiny();
            allPass.flushTiny();
            for (Svf* s : { &crossover.low1, &crossover.low2, &crossover.high1, &crossover.high2 })
                s->flushTiny();
        }
    }

    // A NaN or infinity in a recursive state would feed every later sample, so such states are
    // zeroed before the call ends.
    for (int c = 0; c < 2; ++c)
    {
        clearNonFinite (svfA[c]);
        clearNonFinite (svfB[c]);
    }
    keepSplit.flushNonFinite();
    allPass.flushNonFinite();
    for (Svf* s : { &crossover.low1, &crossover.low2, &crossover.high1, &crossover.high2 })
        s->flushNonFinite();
    if (! std::isfinite (follower.state))
        follower.state = 0.0f;
    frequencyHz = (float) frequency;
    return true;
}

void SweepTrace::push (float x, int n) noexcept
{
    // The negated test also turns away NaN, for which the comparison is false.
    if (! (x > 0.0f) || ! std::isfinite (x) || n <= 0)
        return;
    const int step = std::max (1, period);
    // Samples short of a period carry over: with period 240, n 512 gives two entries and leaves
    // 32.
    accumulated += n;
    while (accumulated >= step)
    {
        accumulated -= step;
        bool write = true;
        if (last > 0.0f && std::abs (dsp::log2 ((double) x / last)) < 0.001)
        {
            // A new frequency is written with repeats at 0, then 48 more like it. After that last
            // stays put, so a slow drift adds up until it passes the threshold. The cap keeps the
            // counter from overflowing.
            write = repeats < 48;
            repeats = std::min (repeats + 1, 49);
        }
        else
        {
            repeats = 0;
        }
        if (! write)
            continue;
        last = x;
        const std::uint32_t number = count.load (std::memory_order_relaxed);
        const auto slot = (size_t) (number % ringSize);
        // 0 marks the slot unfinished before the value changes, and the number goes in after it,
        // so a reader can tell a half-made entry. This relies on a single writer.
        sequence[slot].store (0, std::memory_order_release);
        values[slot].store (x, std::memory_order_release);
        sequence[slot].store (number + 1, std::memory_order_release);
        count.store (number + 1, std::memory_order_release);
    }
}

bool SweepTrace::read (std::uint32_t number, float& frequencyHz) const noexcept
{
    // Entry 300 sits in slot 300 % 256 = 44 marked 301; once entry 556 takes the slot, the test
    // fails and frequencyHz stays as it was.
    const auto slot = (size_t) (number % ringSize);
    if (sequence[slot].load (std::memory_order_acquire) != number + 1)
        return false;
    const float v = values[slot].load (std::memory_order_acquire);
    // Checked again because the writer may have started on the slot in between, and v could then
    // belong to a newer entry.
    if (sequence[slot].load (std::memory_order_acquire) != number + 1)
        return false;
    frequencyHz = v;
    return true;
}
} // namespace dsp
