#include "dsp/effects/DriveStage.h"

#include "dsp/core/DspMath.h"

#include <algorithm>
#include <cmath>

namespace dsp
{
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

double DriveStage::levelDb (double gainPosition) noexcept
{
    const double b = std::clamp (gainPosition, 0.0, 10.0);
    const int k = std::min ((int) std::floor (b), 9);
    const double t = b - k;
    const double p0 = levelTable[std::max (k - 1, 0)], p1 = levelTable[k], p2 = levelTable[k + 1],
                 p3 = levelTable[std::min (k + 2, 10)];
    return p1 + 0.5 * t * (p2 - p0 + t * (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3 + t * (3.0 * (p1 - p2) + p3 - p0)));
}

double DriveStage::solveDiodes (double current, double r, double start) noexcept
{
    const double e = r * current; // the voltage the resistor alone would give
    double lo = std::min (e, 0.0), hi = std::max (e, 0.0);
    if (std::abs (e) > 0.2)
    {
        // With the diodes conducting hard, their current alone bounds the voltage.
        const double m = diodeNvt * std::asinh (current / (2.0 * diodeIs));
        if (current > 0.0)
            hi = std::min (m, hi);
        else
            lo = std::max (m, lo);
    }

    const double conductance = 1.0 / r;
    auto newton = [&] (double s) noexcept {
        const double d = std::exp (std::clamp (s / diodeNvt, -80.0, 80.0));
        const double diode = (d - 1.0 / d) * diodeIs;
        const double slope = (d + 1.0 / d) * 5.564240481174319e-8;
        return s - (s * conductance + diode - current) / (conductance + slope);
    };

    double v = std::clamp (start, lo, hi);
    for (int step = 0; step < 4; ++step)
    {
        double next = newton (v);
        if (next < lo || next > hi)
            next = std::clamp (newton (next < lo ? lo : hi), lo, hi);
        const double change = std::abs (next - v);
        v = next;
        if (change < 0.001)
            break;
    }
    return v;
}

void DriveStage::prepare (const Spec& spec)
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
    knobGlide = (float) (640000.0 / (20.0 * sampleRate));
    volumeCoefficient = 1.0 - std::exp (-64000.0 / (10.0 * sampleRate));
    clipCount.store (0, std::memory_order_relaxed);
    reset();
}

void DriveStage::reset() noexcept
{
    oversampler.clear();
    for (auto* f : { &input720, &feedback, &dcBlock, &tilt, &treble, &toneFilter, &top })
        *f = OnePole {};
    lastVoltage = 0.0;
    started = false;
    designed = false;
}

void DriveStage::setKnobs (const Knobs& asked) noexcept
{
    target = asked;
    if (! started)
    {
        current = target;
        started = true;
        design();
    }
}

void DriveStage::design() noexcept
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

    if (! designed)
    {
        previousR2 = r2;
        volumeDb = std::clamp ((double) current.volumeDb, -12.0, 12.0);
        outGain = previousOutGain = dsp::exp10 ((levelDb (current.gain) + volumeDb) / 20.0);
        designed = true;
    }
}

void DriveStage::update (float fraction) noexcept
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

void DriveStage::process (float* samples, int n) noexcept
{
    if (! ready || n <= 0)
        return;
    n = std::min (n, maxPiece);

    // Base rate: the clean path and the gain path, high-passed at 720 Hz and rolled off by
    // the feedback capacitor.
    for (int i = 0; i < n; ++i)
    {
        const double x = std::isfinite (samples[i]) ? samples[i] / voltsScale : 0.0;
        const double low = input720.run (x);
        clean[(std::size_t) i] = (float) x;
        gainPath[(std::size_t) i] = (float) feedback.run (x - low);
    }

    const float* toUp[] = { clean.data(), gainPath.data() };
    float* wide[] = { cleanWide.data(), gainWide.data() };
    oversampler.up (toUp, 2, n, wide);

    const int m = n * factor;
    const double inverseR1 = 1.0 / r1;
    for (int i = 0; i < m; ++i)
    {
        const double w = (double) (i + 1) / (double) m;
        const double amps = gainWide[(std::size_t) i] * inverseR1;
        const double r = previousR2 + (r2 - previousR2) * w;
        const double v = solveDiodes (amps, r, lastVoltage);
        lastVoltage = v;

        const double g = v + cleanWide[(std::size_t) i];
        const double h = g - dcBlock.run (g);
        const double y = tilt.run (h);
        double p = y + (y - treble.run (y)) * trebleGain;
        const double q = toneFilter.run (p);
        if (toneActive)
            p = q + (p - q) * toneGain;
        p = top.run (p);

        float out = (float) (p * voltsScale * (previousOutGain + (outGain - previousOutGain) * w));
        const float mag = std::abs (out);
        if (mag > softKnee)
        {
            const float z = std::clamp ((mag - softKnee) / softRange, -3.0f, 3.0f);
            out = std::copysign (softKnee + softRange * z * (27.0f + z * z) / (27.0f + 9.0f * z * z), out);
        }
        cleanWide[(std::size_t) i] = out;
    }

    const float* toDown[] = { cleanWide.data() };
    float* result[] = { samples };
    oversampler.down (toDown, 1, n, result);

    std::int64_t clipped = 0;
    for (int i = 0; i < n; ++i)
        if (std::abs (samples[i]) > hardClip)
        {
            samples[i] = std::copysign (hardClip, samples[i]);
            ++clipped;
        }
    if (clipped > 0)
        clipCount.fetch_add (clipped, std::memory_order_relaxed);
}

void DriveStage::flushStates() noexcept
{
    for (auto* f : { &input720, &feedback, &dcBlock, &tilt, &treble, &toneFilter, &top })
        if (! (std::abs (f->s) >= 1e-25))
            f->s = 0.0;
    if (! (std::abs (lastVoltage) >= 1e-25))
        lastVoltage = 0.0;
}
} // namespace dsp
