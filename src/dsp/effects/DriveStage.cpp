#include "dsp/effects/DriveStage.h"

#include "dsp/core/DspMath.h"
#include "dsp/core/LanePair.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace dsp
{
namespace drivewide
{
namespace
{
std::atomic<bool> allowed { true };
}

bool available() noexcept
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    static const bool runs = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }();
    return runs && allowed.load (std::memory_order_relaxed);
#else
    return false;
#endif
}

void allow (bool wide) noexcept { allowed.store (wide, std::memory_order_relaxed); }
} // namespace drivewide

namespace
{
constexpr double pi = 3.141592653589793;

constexpr double toneDbTable[11] = { -4.6, -3.7, -2.3, -1.2, -0.5, 0.0, 0.6, 2.1, 4.9, 10.2, 13.5 };
constexpr double toneHzTable[11] = { 497, 403, 326, 100, 109, 300, 114, 420, 1063, 3187, 5289 };
constexpr double levelTable[11] = { -11.47, -12.7, -13.77, -14.76, -15.59, -16.33, -16.97, -17.53, -18.01, -18.42, -18.76 };

// The diode pair: saturation current and emission coefficient times thermal voltage.
constexpr double diodeIs = 2.52e-9;
constexpr double diodeNvt = 0.0452892;

// Final soft limit and clip: the knee at -2.5 dBFS, the hard bound at -1 dBFS.
constexpr float softKnee = 0.7498942f;
constexpr float softRange = 0.087881625f;
constexpr float hardClip = 0.8912509f;

// One-pole (trapezoidal) coefficient for a corner, limited below Nyquist.
double onePoleCoefficient (double hz, double limitHz, double rate) noexcept
{
    const double t = dsp::tan (pi * std::min (limitHz, hz) / rate);
    return t / (1.0 + t);
}
} // namespace

double DriveChannel::levelDb (double gainPosition) noexcept
{
    const double b = std::clamp (gainPosition, 0.0, 10.0);
    const int k = std::min ((int) std::floor (b), 9);
    const double t = b - k;
    const double p0 = levelTable[std::max (k - 1, 0)], p1 = levelTable[k], p2 = levelTable[k + 1],
                 p3 = levelTable[std::min (k + 2, 10)];
    return p1 + 0.5 * t * (p2 - p0 + t * (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3 + t * (3.0 * (p1 - p2) + p3 - p0)));
}

void DriveChannel::prepare (const Spec& spec)
{
    const double rate = spec.sampleRateHz;
    sampleRate = rate > 0.0 ? rate : 48000.0;
    if (factorOverride > 0)
        factor = factorOverride;
    else if (! (rate > 0.0))
        factor = 8;
    else
        factor = sampleRate <= 50000.0 ? 8 : (sampleRate <= 100000.0 ? 4 : 2);

    ready = oversampler.prepare ({ sampleRate, maxPiece, 2 }, factor, 64);
    const std::size_t wide = (std::size_t) maxPiece * (std::size_t) std::max (factor, 1);
    clean.assign ((std::size_t) maxPiece, 0.0f);
    gainPath.assign ((std::size_t) maxPiece, 0.0f);
    cleanWide.assign (wide, 0.0f);
    gainWide.assign (wide, 0.0f);
    voltages.assign (wide, 0.0);
    bounds.assign (wide * 8, 0.0);
    knobGlide = (float) (640000.0 / (20.0 * sampleRate));
    volumeCoefficient = 1.0 - std::exp (-64000.0 / (10.0 * sampleRate));
    clipCount.store (0, std::memory_order_relaxed);
    reset();
}

void DriveChannel::reset() noexcept
{
    oversampler.clear();
    for (auto* f : { &input720, &feedback, &dcBlock, &tilt, &treble, &toneFilter, &top })
        *f = OnePole {};
    lastVoltage = voltageBefore = voltageEarlier = 0.0;
    started = false;
    designed = false;
}

void DriveChannel::setSettings (const Settings& asked) noexcept
{
    target = asked;
    if (! started)
    {
        current = target;
        started = true;
        design();
    }
}

void DriveChannel::design() noexcept
{
    const double g = std::clamp ((double) current.gain, 0.0, 10.0) / 10.0;
    const double wideRate = factor * sampleRate;
    const double wideLimit = 0.45 * wideRate;
    const double baseLimit = 0.45 * sampleRate;

    const double t = std::clamp ((double) current.tone, 0.0, 10.0);
    const int k = std::min ((int) std::floor (t), 9);
    const double u = t - k;
    toneGain = dsp::exp10 ((toneDbTable[k] + (toneDbTable[k + 1] - toneDbTable[k]) * u) / 20.0);
    const double toneHz = toneHzTable[k] * std::pow (toneHzTable[k + 1] / toneHzTable[k], u);
    toneActive = t != 5.0;

    const double gainDb = gainMinDb + g * (gainMaxDb - gainMinDb);
    r2 = (dsp::exp10 (gainDb / 20.0) - 1.0) * r1;

    input720.c = onePoleCoefficient (720.0, baseLimit, sampleRate);
    feedback.c = onePoleCoefficient (1.0 / (2.0 * pi * r2 * 5.1e-11), baseLimit, sampleRate); // 51 pF across r2
    tilt.c = onePoleCoefficient (tiltHz, wideLimit, wideRate);
    treble.c = onePoleCoefficient (1500.0, wideLimit, wideRate);
    trebleGain = dsp::exp10 (trebleDb / 20.0) - 1.0;
    top.c = onePoleCoefficient (topHz, wideLimit, wideRate);
    dcBlock.c = onePoleCoefficient (12.0, wideLimit, wideRate);
    toneFilter.c = onePoleCoefficient (toneHz, wideLimit, wideRate);

    const OnePole* poles[] = { &dcBlock, &tilt, &treble, &toneFilter, &top };
    for (int i = 0; i < 5; ++i)
        toneBlock.c[i] = poles[i]->c;
    toneBlock.trebleGain = trebleGain;
    toneBlock.toneGain = toneGain;
    toneBlock.toneActive = toneActive;
    drivewide::buildToneBlock (toneBlock);

    if (! designed)
    {
        previousR2 = r2;
        volumeDb = std::clamp ((double) current.volumeDb, -12.0, 12.0);
        outGain = previousOutGain = dsp::exp10 ((levelDb (current.gain) + volumeDb) / 20.0);
        designed = true;
    }
}

void DriveChannel::update (float fraction) noexcept
{
    previousR2 = r2;
    previousOutGain = outGain;

    const float most = knobGlide * fraction;
    bool moved = false;
    auto glide = [&] (float& now, float wanted) noexcept {
        const float diff = wanted - now;
        if (std::abs (diff) <= 1e-6f)
            return;
        now += std::clamp (diff, -most, most);
        moved = true;
    };
    glide (current.gain, target.gain);
    glide (current.tone, target.tone);
    glide (current.knob3, target.knob3);
    glide (current.knob4, target.knob4);
    glide (current.knob5, target.knob5);
    if (moved)
        design();

    const double a = std::clamp ((double) target.volumeDb, -12.0, 12.0);
    if (std::abs (a - volumeDb) >= 1e-4)
        volumeDb += (a - volumeDb) * volumeCoefficient * fraction;
    else
        volumeDb = a;
    current.volumeDb = (float) volumeDb;

    outGain = dsp::exp10 ((levelDb (current.gain) + volumeDb) / 20.0);
}

namespace
{
// Each lane holds the bits the scalar form of the stage gives (the exponential and the
// logarithm, below, are the only approximations).
using namespace dsp::lanes;

// 2^(j/64) for j = 0..63, each correctly rounded.
const std::array<double, 64> expSteps = [] {
    std::array<double, 64> t {};
    for (int j = 0; j < 64; ++j)
        t[(size_t) j] = std::exp2 (j / 64.0);
    return t;
}();

// e^x for |x| <= 80: x = (64 e + j) ln2 / 64 + r with |r| <= ln2 / 128 (ln2 / 64 in two parts,
// k times the first exact), e^r by its Taylor series through r^5 (truncation below 4e-17
// relative), times 2^(j/64) from the table and 2^e. Within three units in the last place; the
// short series keeps the latency down, which the solver's chain of steps waits on.
inline Pair expOf (Pair x) noexcept
{
    const __m128d k = _mm_round_pd (_mm_mul_pd (x.v, _mm_set1_pd (92.33248261689366)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m128d r = _mm_sub_pd (x.v, _mm_mul_pd (k, _mm_set1_pd (0.6931471803691238 / 64.0)));
    r = _mm_sub_pd (r, _mm_mul_pd (k, _mm_set1_pd (1.9082149292705877e-10 / 64.0)));
    const __m128i ki = _mm_cvtpd_epi32 (k);
    const __m128i j = _mm_and_si128 (ki, _mm_set1_epi32 (63));
    const __m128d step = _mm_set_pd (expSteps[(size_t) _mm_extract_epi32 (j, 1)], expSteps[(size_t) _mm_cvtsi128_si32 (j)]);
    const __m128i e = _mm_srai_epi32 (ki, 6);
    const __m128i scale = _mm_slli_epi64 (_mm_cvtepi32_epi64 (_mm_add_epi32 (e, _mm_set1_epi32 (1023))), 52);
    // Estrin's form: 1 + r + r^2 (1/2 + r/6) + r^4 (1/24 + r/120).
    const Pair rr { r };
    const Pair r2 = rr * rr;
    const Pair low = both (1.0) + rr;
    const Pair mid = both (0.5) + rr * both (1.0 / 6.0);
    const Pair high = both (1.0 / 24.0) + rr * both (1.0 / 120.0);
    const Pair p = low + r2 * (mid + r2 * high);
    return { _mm_mul_pd (_mm_mul_pd (p.v, step), _mm_castsi128_pd (scale)) };
}

// ln x for positive normal x: x = m 2^e with m in [sqrt(1/2), sqrt 2), ln m = 2 atanh(t) for
// t = (m - 1) / (m + 1) by its series through t^21 (|t| <= 0.172, truncation below 1e-17).
inline Pair logOf (Pair x) noexcept
{
    const __m128i bits = _mm_castpd_si128 (x.v);
    const __m128i biased = _mm_srli_epi64 (bits, 52);
    __m128d m = _mm_castsi128_pd (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi64x (0x000fffffffffffffll)),
                                                _mm_set1_epi64x (0x3fe0000000000000ll)));
    // The exponent as a double: the biased exponent below 2^52 placed in a double's mantissa.
    __m128d e = _mm_sub_pd (_mm_castsi128_pd (_mm_or_si128 (biased, _mm_castpd_si128 (_mm_set1_pd (4503599627370496.0)))),
                            _mm_set1_pd (4503599627370496.0 + 1022.0));
    const __m128d small = _mm_cmplt_pd (m, _mm_set1_pd (0.7071067811865476));
    m = _mm_blendv_pd (m, _mm_add_pd (m, m), small);
    e = _mm_sub_pd (e, _mm_and_pd (small, _mm_set1_pd (1.0)));
    const Pair t = Pair { m } - both (1.0);
    const Pair u = t / (Pair { m } + both (1.0));
    const Pair u2 = u * u;
    constexpr double inverses[] = { 1.0 / 3, 1.0 / 5, 1.0 / 7, 1.0 / 9, 1.0 / 11, 1.0 / 13, 1.0 / 15, 1.0 / 17, 1.0 / 19, 1.0 / 21 };
    Pair p = both (inverses[9]);
    for (int d = 8; d >= 0; --d)
        p = both (inverses[d]) + u2 * p;
    const Pair ln = both (2.0) * u * (both (1.0) + u2 * p);
    return ln + Pair { e } * both (0.6931471805599453);
}

// asinh y for |y| above 100 (where the diodes bound the voltage): ln(|y| + sqrt(y^2 + 1)), sign kept.
inline Pair asinhOfLarge (Pair y) noexcept
{
    const Pair a = absOf (y);
    const Pair s = logOf (a + Pair { _mm_sqrt_pd ((a * a + both (1.0)).v) });
    return { _mm_or_pd (s.v, _mm_and_pd (y.v, _mm_set1_pd (-0.0))) };
}

struct OnePoles
{
    Pair c, s;
    Pair run (Pair x) noexcept
    {
        const Pair a = (x - s) * c;
        const Pair y = s + a;
        s = y + a;
        return y;
    }
};

// The diode pair's feedback voltage V for a current I through R solves
// V / R + 2 Is sinh(V / nVt) = I. A solution lies between 0 and R I (the resistor alone), and
// once R I passes 0.2 V no further than nVt asinh(I / 2 Is) (the diodes alone). These bounds
// and the conductance 1 / R are worked out ahead for a whole piece.
struct DiodeBounds
{
    Pair lo, hi, conductance;
};

DiodeBounds diodeBounds (Pair current, Pair r) noexcept
{
    const Pair zero = both (0.0);
    const Pair e = r * current;
    Pair lo = minOf (e, zero), hi = maxOf (e, zero);
    const __m128d conducting = _mm_cmpgt_pd (absOf (e).v, _mm_set1_pd (0.2));
    const Pair m = both (diodeNvt) * asinhOfLarge (current * both (1.0 / (2.0 * diodeIs)));
    const __m128d positive = _mm_cmpgt_pd (current.v, zero.v);
    hi = choose (_mm_and_pd (conducting, positive), minOf (m, hi), hi);
    lo = choose (_mm_andnot_pd (positive, conducting), maxOf (m, lo), lo);
    return { lo, hi, both (1.0) / r };
}

// Newton's steps on that equation in both lanes at once, from a start the caller predicts
// (clamped to the bounds; a step that leaves them is taken again from the bound it passed),
// to a change below 1 mV or four steps. A lane that settled keeps its value while the other
// finishes. The diode current's two exponentials are formed side by side, so a step
// waits on one exponential and one division.
Pair solveDiodePair (Pair current, const DiodeBounds& b, Pair start) noexcept
{
    auto newton = [&] (Pair s) noexcept {
        const Pair x = clampOf (s * both (1.0 / diodeNvt), both (-80.0), both (80.0));
        const Pair d = expOf (x);
        const Pair inverse = expOf (both (0.0) - x);
        const Pair diode = (d - inverse) * both (diodeIs);
        const Pair slope = (d + inverse) * both (diodeIs / diodeNvt);
        return s - (s * b.conductance + diode - current) / (b.conductance + slope);
    };

    Pair v = clampOf (start, b.lo, b.hi);
    __m128d active = _mm_castsi128_pd (_mm_set1_epi64x (-1));
    for (int step = 0; step < 4 && any (active); ++step)
    {
        Pair next = newton (v);
        const __m128d below = less (next, b.lo);
        const __m128d outside = _mm_or_pd (below, less (b.hi, next));
        if (any (outside))
            next = choose (outside, clampOf (newton (choose (below, b.lo, b.hi)), b.lo, b.hi), next);
        const __m128d settled = less (absOf (next - v), both (0.001));
        v = choose (active, next, v);
        active = _mm_andnot_pd (settled, active);
    }
    return v;
}

// The final soft limit on oversampled float samples, four at a time: above the knee,
// z = clamp((|u| - knee) / range, -3, 3) and |u| becomes knee + range z (27 + z^2) / (27 + 9 z^2).
void softLimit (float* u, int m) noexcept
{
    const __m128 knee = _mm_set1_ps (softKnee), range = _mm_set1_ps (softRange), sign = _mm_set1_ps (-0.0f);
    const __m128 k27 = _mm_set1_ps (27.0f), k9 = _mm_set1_ps (9.0f);
    int i = 0;
    for (; i + 4 <= m; i += 4)
    {
        const __m128 x = _mm_loadu_ps (u + i);
        const __m128 mag = _mm_andnot_ps (sign, x);
        const __m128 over = _mm_cmpgt_ps (mag, knee);
        if (_mm_movemask_ps (over) == 0)
            continue;
        const __m128 z = _mm_max_ps (_mm_set1_ps (-3.0f), _mm_min_ps (_mm_set1_ps (3.0f), _mm_div_ps (_mm_sub_ps (mag, knee), range)));
        const __m128 rise = _mm_mul_ps (_mm_mul_ps (range, z), _mm_add_ps (k27, _mm_mul_ps (z, z)));
        const __m128 fall = _mm_add_ps (k27, _mm_mul_ps (_mm_mul_ps (k9, z), z));
        const __m128 limited = _mm_or_ps (_mm_add_ps (knee, _mm_div_ps (rise, fall)), _mm_and_ps (sign, x));
        _mm_storeu_ps (u + i, _mm_blendv_ps (x, limited, over));
    }
    for (; i < m; ++i)
    {
        const float mag = std::abs (u[i]);
        if (mag > softKnee)
        {
            const float z = std::clamp ((mag - softKnee) / softRange, -3.0f, 3.0f);
            u[i] = std::copysign (softKnee + softRange * z * (27.0f + z * z) / (27.0f + 9.0f * z * z), u[i]);
        }
    }
}
} // namespace

void DriveChannel::process (float* samples, int n) noexcept
{
    if (ready && n > 0)
        run (*this, *this, samples, nullptr, 1, std::min (n, maxPiece));
}

void DriveChannel::processPair (DriveChannel& first, DriveChannel& second, float* firstSamples, float* secondSamples, int n) noexcept
{
    if (n <= 0)
        return;
    n = std::min (n, maxPiece);
    if (first.ready && second.ready && first.factor == second.factor)
        run (first, second, firstSamples, secondSamples, 2, n);
    else
        for (auto [stage, samples] : { std::pair { &first, firstSamples }, std::pair { &second, secondSamples } })
            if (stage->ready)
                run (*stage, *stage, samples, nullptr, 1, n);
}

void DriveChannel::run (DriveChannel& l, DriveChannel& r, float* samplesL, float* samplesR, int lanes, int n) noexcept
{
    // A lone stage fills both lanes with itself; the lanes then hold the same bits.
    DriveChannel* stages[2] = { &l, &r };
    float* samples[2] = { samplesL, samplesR };

    // Base rate: the clean path and the gain path, high-passed at 720 Hz and rolled off by
    // the feedback capacitor.
    for (int c = 0; c < lanes; ++c)
    {
        DriveChannel& s = *stages[c];
        for (int i = 0; i < n; ++i)
        {
            const float in = samples[c][i];
            const double x = std::isfinite (in) ? in / s.voltsScale : 0.0;
            const double low = s.input720.run (x);
            s.clean[(std::size_t) i] = (float) x;
            s.gainPath[(std::size_t) i] = (float) s.feedback.run (x - low);
        }
        const float* toUp[] = { s.clean.data(), s.gainPath.data() };
        float* wide[] = { s.cleanWide.data(), s.gainWide.data() };
        s.oversampler.up (toUp, 2, n, wide);
    }

    const int m = n * l.factor;
    if (drivewide::available())
        shapeWide (l, r, lanes == 2, m);
    else
        shapeInLanePairs (l, r, lanes, m);

    for (int c = 0; c < lanes; ++c)
    {
        DriveChannel& s = *stages[c];
        softLimit (s.cleanWide.data(), m);
        const float* toDown[] = { s.cleanWide.data() };
        float* result[] = { samples[c] };
        s.oversampler.down (toDown, 1, n, result);

        std::int64_t clipped = 0;
        for (int i = 0; i < n; ++i)
            if (std::abs (samples[c][i]) > hardClip)
            {
                samples[c][i] = std::copysign (hardClip, samples[c][i]);
                ++clipped;
            }
        if (clipped > 0)
            s.clipCount.fetch_add (clipped, std::memory_order_relaxed);
    }
}

void DriveChannel::shapeInLanePairs (DriveChannel& l, DriveChannel& r, int lanes, int m) noexcept
{
    auto lanePair = [&] (auto field) noexcept { return pair (l.*field, r.*field); };
    auto poles = [&] (OnePole DriveChannel::*f) noexcept { return OnePoles { pair ((l.*f).c, (r.*f).c), pair ((l.*f).s, (r.*f).s) }; };
    OnePoles dcBlock = poles (&DriveChannel::dcBlock), tilt = poles (&DriveChannel::tilt), treble = poles (&DriveChannel::treble),
             toneFilter = poles (&DriveChannel::toneFilter), top = poles (&DriveChannel::top);
    const Pair trebleGain = lanePair (&DriveChannel::trebleGain), toneGain = lanePair (&DriveChannel::toneGain);
    const __m128d toneActive = _mm_castsi128_pd (_mm_set_epi64x (r.toneActive ? -1 : 0, l.toneActive ? -1 : 0));
    const Pair r2 = lanePair (&DriveChannel::r2), previousR2 = lanePair (&DriveChannel::previousR2);
    const Pair outGain = lanePair (&DriveChannel::outGain), previousOutGain = lanePair (&DriveChannel::previousOutGain);
    const Pair voltsScale = lanePair (&DriveChannel::voltsScale);
    const double inverseR1L = 1.0 / l.r1, inverseR1R = 1.0 / r.r1;
    auto resistorAt = [&] (int i) noexcept {
        const Pair w = both ((double) (i + 1) / (double) m);
        return previousR2 + (r2 - previousR2) * w;
    };

    // The diode voltages first, each solve started where the last two voltages point, so it
    // mostly settles in one step. Two channels solve side by side; one channel solves each
    // pair of neighbouring samples side by side, both started from the two voltages before
    // them (so the result never depends on where a piece begins). Their bounds are worked out
    // ahead, off the chain of steps.
    const bool pairOfChannels = lanes == 2;
    const int steps = pairOfChannels ? m : m / 2;
    double* ahead = l.bounds.data();
    auto keep = [ahead] (int j, const DiodeBounds& b) noexcept {
        _mm_storeu_pd (ahead + 6 * j, b.lo.v);
        _mm_storeu_pd (ahead + 6 * j + 2, b.hi.v);
        _mm_storeu_pd (ahead + 6 * j + 4, b.conductance.v);
    };
    auto kept = [ahead] (int j) noexcept {
        return DiodeBounds { { _mm_loadu_pd (ahead + 6 * j) }, { _mm_loadu_pd (ahead + 6 * j + 2) }, { _mm_loadu_pd (ahead + 6 * j + 4) } };
    };
    auto currents = [&] (int j) noexcept {
        return pairOfChannels ? pair (l.gainWide[(std::size_t) j] * inverseR1L, r.gainWide[(std::size_t) j] * inverseR1R)
                              : pair (l.gainWide[(std::size_t) (2 * j)] * inverseR1L, l.gainWide[(std::size_t) (2 * j + 1)] * inverseR1L);
    };
    for (int j = 0; j < steps; ++j)
    {
        const Pair resistor = pairOfChannels ? resistorAt (j) : Pair { _mm_move_sd (resistorAt (2 * j + 1).v, resistorAt (2 * j).v) };
        keep (j, diodeBounds (currents (j), resistor));
    }

    Pair last = lanePair (&DriveChannel::lastVoltage), before = lanePair (&DriveChannel::voltageBefore),
         earlier = lanePair (&DriveChannel::voltageEarlier);
    if (pairOfChannels)
    {
        for (int j = 0; j < steps; ++j)
        {
            const Pair v = solveDiodePair (currents (j), kept (j), both (2.0) * last - before);
            earlier = before;
            before = last;
            last = v;
            l.voltages[(std::size_t) j] = _mm_cvtsd_f64 (v.v);
            r.voltages[(std::size_t) j] = _mm_cvtsd_f64 (_mm_unpackhi_pd (v.v, v.v));
        }
    }
    else
    {
        // Lanes hold (v[i - 1], v[i - 2]) as (last, before) in both; the starts 2 v1 - v2 and 3 v1 - 2 v2.
        for (int j = 0; j < steps; ++j)
        {
            const Pair v = solveDiodePair (currents (j), kept (j), pair (2.0, 3.0) * last - pair (1.0, 2.0) * before);
            _mm_storeu_pd (&l.voltages[(std::size_t) (2 * j)], v.v);
            earlier = last;
            last = Pair { _mm_unpackhi_pd (v.v, v.v) };
            before = Pair { _mm_unpacklo_pd (v.v, v.v) };
        }
    }

    // Then the tone shaping, both lanes at once (a lone stage's second lane repeats its first).
    for (int i = 0; i < m; ++i)
    {
        const Pair w = both ((double) (i + 1) / (double) m);
        const Pair v = pair (l.voltages[(std::size_t) i], r.voltages[(std::size_t) i]);
        const Pair g = v + pair (l.cleanWide[(std::size_t) i], r.cleanWide[(std::size_t) i]);
        const Pair h = g - dcBlock.run (g);
        const Pair y = tilt.run (h);
        Pair p = y + (y - treble.run (y)) * trebleGain;
        const Pair q = toneFilter.run (p);
        p = choose (toneActive, q + (p - q) * toneGain, p);
        p = top.run (p);

        const __m128 out = _mm_cvtpd_ps ((p * voltsScale * (previousOutGain + (outGain - previousOutGain) * w)).v);
        r.cleanWide[(std::size_t) i] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, 1));
        l.cleanWide[(std::size_t) i] = _mm_cvtss_f32 (out);
    }

    // The second lane first, so that a lone stage keeps its first.
    auto store = [] (Pair x, double& zero, double& one) noexcept {
        one = _mm_cvtsd_f64 (_mm_unpackhi_pd (x.v, x.v));
        zero = _mm_cvtsd_f64 (x.v);
    };
    store (last, l.lastVoltage, r.lastVoltage);
    store (before, l.voltageBefore, r.voltageBefore);
    store (earlier, l.voltageEarlier, r.voltageEarlier);
    for (auto [f, pole] : { std::pair { &DriveChannel::dcBlock, &dcBlock }, std::pair { &DriveChannel::tilt, &tilt },
                            std::pair { &DriveChannel::treble, &treble }, std::pair { &DriveChannel::toneFilter, &toneFilter },
                            std::pair { &DriveChannel::top, &top } })
        store (pole->s, (l.*f).s, (r.*f).s);
}

void DriveChannel::shapeWide (DriveChannel& l, DriveChannel& r, bool pairOfChannels, int m) noexcept
{
    DriveChannel* stages[2] = { &l, &r };
    drivewide::SolveJob job;
    for (int c = 0; c < 2; ++c)
    {
        const DriveChannel& s = *stages[c];
        job.gain[c] = s.gainWide.data();
        job.inverseR1[c] = 1.0 / s.r1;
        job.resistorFrom[c] = s.previousR2;
        job.resistorRise[c] = (s.r2 - s.previousR2) / (double) m;
        job.voltage[c] = stages[c]->voltages.data();
        job.last[c] = s.lastVoltage, job.before[c] = s.voltageBefore, job.earlier[c] = s.voltageEarlier;
    }
    job.scratch = l.bounds.data();
    job.m = m;
    // Four neighbours of a channel where every piece holds whole groups of four (8x and 4x),
    // else two: chosen by the factor, so that a piece's grouping never depends on where it
    // starts. A lone channel fills both halves of a narrow group with itself (the same bits).
    job.narrow = l.factor % 4 != 0;
    job.channels = pairOfChannels || job.narrow ? 2 : 1;
    drivewide::solve (job);
    // The second channel first, so that a lone stage keeps its own.
    r.lastVoltage = job.last[1], r.voltageBefore = job.before[1], r.voltageEarlier = job.earlier[1];
    l.lastVoltage = job.last[0], l.voltageBefore = job.before[0], l.voltageEarlier = job.earlier[0];

    for (int c = 0; c < (pairOfChannels ? 2 : 1); ++c)
    {
        DriveChannel& s = *stages[c];
        OnePole* poles[] = { &s.dcBlock, &s.tilt, &s.treble, &s.toneFilter, &s.top };
        double state[5];
        for (int k = 0; k < 5; ++k)
            state[k] = poles[k]->s;
        drivewide::shape (s.toneBlock, state, s.voltages.data(), s.cleanWide.data(), s.cleanWide.data(), m,
                          s.voltsScale * s.previousOutGain, s.voltsScale * s.outGain);
        for (int k = 0; k < 5; ++k)
            poles[k]->s = state[k];
    }
}

void DriveChannel::flushStates() noexcept
{
    for (auto* f : { &input720, &feedback, &dcBlock, &tilt, &treble, &toneFilter, &top })
        if (! (std::abs (f->s) >= 1e-25))
            f->s = 0.0;
    for (double* v : { &lastVoltage, &voltageBefore, &voltageEarlier })
        if (! (std::abs (*v) >= 1e-25))
            *v = 0.0;
}
void DriveStage::prepare (const Spec& spec)
{
    for (auto& c : channels_)
        c.prepare ({ spec.sampleRateHz, DriveChannel::maxPiece, 1 });
    lastChannels = 0;
}

void DriveStage::reset() noexcept
{
    for (auto& c : channels_)
        c.reset();
    lastChannels = 0;
}

void DriveStage::process (BlockView block) noexcept
{
    const int k = std::min (block.numChannels(), maxChannels);
    const int n = block.numSamples();
    if (k <= 0 || n <= 0 || ! isReady())
        return;
    for (int c = lastChannels; c < k; ++c)
        if (lastChannels > 0)
            channels_[(std::size_t) c].reset();
    lastChannels = k;
    for (int c = 0; c < k; ++c)
        channels_[(std::size_t) c].setSettings (asked_);

    auto& first = channels_[0];
    auto& second = channels_[1];
    for (int i = 0; i < n; i += DriveChannel::maxPiece)
    {
        const int piece = std::min (DriveChannel::maxPiece, n - i);
        const float fraction = (float) piece / (float) DriveChannel::maxPiece;
        first.update (fraction);
        if (k == 2)
        {
            second.update (fraction);
            DriveChannel::processPair (first, second, block.channel (0) + i, block.channel (1) + i, piece);
        }
        else
            first.process (block.channel (0) + i, piece);
    }
    for (int c = 0; c < k; ++c)
        channels_[(std::size_t) c].flushStates();
}
} // namespace dsp
