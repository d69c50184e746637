/*
 * Feeds ring samples through three lock-in detectors at 1, 2 and 4 times the target frequency and
 * turns their phase drift into a wheel angle and a drift rate. update() is the entry for a display
 * tick: it carries out a pending restart, picks the note, retunes, then runs tick() on each sample
 * read or advance() over samples it does not measure. configure() has to supply a sample rate
 * first, or update() returns early. A level gate and a settling count decide when a detector may
 * move the wheel.
 */
#include "dsp/tuner/StrobeTracker.h"

#include "dsp/tuner/AnalysisRing.h"
#include "dsp/tuner/Notes.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;

double frac (double x) noexcept
{
    return x - std::floor (x);
}

// The negated test also holds for NaN, so a poisoned filter stage returns to zero along with
// values under 1e-30.
void flushTiny (double& x) noexcept
{
    if (! (std::abs (x) >= 1e-30))
        x = 0.0;
}
} // namespace

StrobeTracker::StrobeTracker()
{
    readBuffer.resize (AnalysisRing::capacity);
    reset();
}

void StrobeTracker::configure (double fs)
{
    if (! (fs > 0.0))
        return;
    sampleRate = fs;
    // Applied once per 16 samples: at 48000 Hz that makes 3000 steps a second, a fall of 1.5
    // decades or 30 dB.
    peakDecay = std::pow (10.0, -24.0 / fs);
    fastCoefficient = 1.0 - std::exp (-16.0 / (0.005 * fs));
    slowCoefficient = 1.0 - std::exp (-16.0 / (0.02 * fs));
    armedLimit = (int32_t) std::lround (0.1 * fs);
    reset();
}

void StrobeTracker::reset() noexcept
{
    trackedNote = -1;
    reference = 0.0f;
    target = 0.0;
    sampleCount = 0;
    magnitudePeak = fastPower = powerPeak = energy = slowPower = armedLevel = 0.0;
    gate = armed = false;
    armedCount = 0;
    running = false;
    noteValid = false;
    for (auto& p : parts)
        p = Partial {};
    restartPending = true;
}

void StrobeTracker::clearPartials() noexcept
{
    magnitudePeak = 0.0;
    for (auto& p : parts)
    {
        p.inPhase = {};
        p.quadrature = {};
        p.previousI = p.previousQ = 0.0;
        p.magnitude = 0.0;
        p.settleCount = 0;
        p.locked = false;
        p.driftRate = 0.0;
        p.relativeMagnitude = 0.0f;
    }
}

// Adds the fraction of a turn that n ticks would have added, so the oscillators keep their place
// in time. Wheel angle and accumulated cycles survive, while the gate and levels must build up
// again.
void StrobeTracker::advance (int64_t n) noexcept
{
    sampleCount = (int32_t) (sampleCount + n);
    for (auto& p : parts)
        if (p.active)
        {
            p.phase = frac (p.phase + frac ((double) n * p.increment));
            p.cosine = std::cos (twoPi * p.phase);
            p.minusSine = -std::sin (twoPi * p.phase);
        }
    clearPartials();
    fastPower = powerPeak = energy = slowPower = armedLevel = 0.0;
    gate = armed = false;
    armedCount = 0;
}

void StrobeTracker::leaveStrobe() noexcept
{
    restartPending = true;
    inStrobe = false;
}

void StrobeTracker::retune (int note, float referenceHz)
{
    trackedNote = note;
    reference = referenceHz;
    target = noteFrequencyHz (note, referenceHz);
    // A 110 Hz target gives 12 Hz, clamped from 13.75; 55 Hz gives 6.875 Hz. settle is 12 time
    // constants of one filter stage, 7640 samples for 12 Hz at 48000 Hz.
    const double bandwidthHz = std::clamp (target / 8.0, 2.0, 12.0);
    smoothing = 1.0 - std::exp (-twoPi * bandwidthHz / sampleRate);
    settle = (int32_t) std::ceil (12.0 / (twoPi * bandwidthHz) * sampleRate);
    for (size_t k = 0; k < parts.size(); ++k)
    {
        auto& p = parts[k];
        const double f = target * harmonics[k];
        p.active = 0.45 * sampleRate > f;
        p.increment = p.active ? f / sampleRate : 0.0;
        p.stepCosine = std::cos (twoPi * p.increment);
        p.stepMinusSine = -std::sin (twoPi * p.increment);
        p.cosine = std::cos (twoPi * p.phase);
        p.minusSine = -std::sin (twoPi * p.phase);
    }
    clearPartials();
}

void StrobeTracker::update (const AnalysisRing& ring, double medianHz, double referenceHz, double floorDb)
{
    threshold = std::pow (10.0, floorDb / 10.0);
    inStrobe = true;
    if (! (sampleRate > 0.0))
        return;

    if (restartPending)
    {
        // reset() raises restartPending again, so the flag is lowered after it.
        reset();
        readCursor = ring.total();
        restartPending = false;
    }

    const float r = (float) referenceHz;
    int wanted = trackedNote;
    if (medianHz > 0.0)
    {
        const int nearest = frequencyToNote ((float) medianHz, r).note;
        // The tracked note holds up to 65 cents off, past the 50-cent midpoint between semitones,
        // so a median hovering there does not flip it: 58 cents sharp stays, 66 moves on. After a
        // tick without a median the nearest note is taken at once.
        const bool keep = noteValid && trackedNote >= 0
                          && std::abs (1200.0 * std::log2 (medianHz / noteFrequencyHz (trackedNote, r))) <= 65.0;
        wanted = keep ? trackedNote : nearest;
        noteValid = true;
    }
    else
        noteValid = false;
    if (wanted >= 0 && (wanted != trackedNote || std::abs (r - reference) >= 0.001f))
        retune (wanted, r);

    uint32_t skipped = 0;
    const int n = ring.readLatest (readCursor, readBuffer.data(), (int) readBuffer.size(), skipped);
    if (trackedNote < 0 || ! noteValid)
    {
        running = false;
        advance ((int64_t) n + skipped);
        return;
    }
    running = true;
    if (skipped > 0)
        advance (skipped);

    std::array<double, 3> startCycles {};
    for (size_t k = 0; k < parts.size(); ++k)
        startCycles[k] = parts[k].cycles;
    // A non-finite sample is replaced because it would stay in the running power averages.
    for (int i = 0; i < n; ++i)
        tick (std::isfinite (readBuffer[(size_t) i]) ? readBuffer[(size_t) i] : 0.0);

    double strongest = 0.0;
    for (const auto& p : parts)
        if (p.active && p.locked)
            strongest = std::max (strongest, p.magnitude);
    const double seconds = n / sampleRate;
    for (size_t k = 0; k < parts.size(); ++k)
    {
        auto& p = parts[k];
        if (p.active && p.locked && strongest > 0.0)
        {
            p.relativeMagnitude = (float) (p.magnitude / strongest);
            // A string at 110.5 Hz against 110 drifts 0.5 cycles a second, which 440 / 110 scales
            // to 2 turns. An update that read no samples keeps the old rate.
            if (seconds > 0.0)
                p.driftRate += 0.4 * ((p.cycles - startCycles[k]) * 440.0 / target / seconds - p.driftRate);
        }
        else
        {
            p.relativeMagnitude = 0.0f;
            p.driftRate = 0.0;
        }
        for (auto& s : p.inPhase)
            flushTiny (s);
        for (auto& s : p.quadrature)
            flushTiny (s);
    }
}

void StrobeTracker::tick (double x) noexcept
{
    ++sampleCount;
    energy += x * x;
    const bool powerStep = sampleCount % 16 == 0;
    if (powerStep)
    {
        magnitudePeak *= peakDecay;
        const double mean = energy / 16.0;
        fastPower += fastCoefficient * (mean - fastPower);
        powerPeak = std::max (fastPower, powerPeak * peakDecay * peakDecay);
        slowPower += slowCoefficient * (mean - slowPower);
        energy = 0.0;

        // Both values are mean squares, so 0.004 is 24 dB down. Lowering powerPeak to the present
        // level keeps the test from firing again on the next step.
        if (fastPower < 0.004 * powerPeak)
        {
            // The note died away by 24 dB: wait for a new one.
            clearPartials();
            powerPeak = fastPower;
            if (! armed)
            {
                armed = true;
                armedLevel = fastPower;
                armedCount = 0;
            }
        }
        bool evaluateGate = ! armed;
        if (armed)
        {
            // A level that keeps halving restarts the count, so a dying note does not pass for a
            // steady one. The wait ends when power exceeds four times armedLevel or the slow
            // average has held the threshold for 100 ms.
            if (fastPower < 0.5 * armedLevel)
            {
                armedLevel = fastPower;
                armedCount = 0;
            }
            else
                armedCount = slowPower >= threshold ? armedCount + 16 : 0;
            if (fastPower > 4.0 * armedLevel || armedCount >= armedLimit)
            {
                armed = false;
                evaluateGate = true;
            }
            else
                gate = false;
        }
        // An open gate closes 1 dB below the level that opens it, so a level near the threshold
        // does not chatter.
        if (evaluateGate)
            gate = slowPower >= (gate ? 0.794 * threshold : threshold);
    }

    const bool exact = sampleCount % 256 == 0;
    for (size_t k = 0; k < parts.size(); ++k)
    {
        auto& p = parts[k];
        if (! p.active)
            continue;
        p.inPhase[0] += smoothing * (x * p.cosine - p.inPhase[0]);
        p.quadrature[0] += smoothing * (x * p.minusSine - p.quadrature[0]);
        for (size_t s = 1; s < 4; ++s)
        {
            p.inPhase[s] += smoothing * (p.inPhase[s - 1] - p.inPhase[s]);
            p.quadrature[s] += smoothing * (p.quadrature[s - 1] - p.quadrature[s]);
        }
        p.phase += p.increment;
        if (p.phase >= 1.0)
            p.phase -= 1.0;
        // Rotation gathers rounding error, so every 256th sample takes the pair afresh from the
        // phase.
        if (exact)
        {
            p.cosine = std::cos (twoPi * p.phase);
            p.minusSine = -std::sin (twoPi * p.phase);
        }
        else
        {
            // Rotate by the step: cos(a+b) = cos a cos b - sin a sin b; -sin(a+b) likewise.
            const double c = p.cosine * p.stepCosine - p.minusSine * p.stepMinusSine;
            const double s = p.minusSine * p.stepCosine + p.cosine * p.stepMinusSine;
            p.cosine = c;
            p.minusSine = s;
        }

        if (! powerStep)
            continue;
        const double I = p.inPhase[3], Q = p.quadrature[3];
        p.magnitude = std::sqrt (I * I + Q * Q);
        magnitudePeak = std::max (magnitudePeak, p.magnitude);
        if (gate && p.magnitude >= 0.063 * magnitudePeak)
        {
            const bool wasLocked = p.locked;
            // Tested before the count grows, and the count stops at settle. The step that locks
            // adds no drift; the next one can.
            p.locked = p.settleCount >= settle;
            p.settleCount = std::min (p.settleCount + 16, settle);
            if (p.locked && wasLocked)
            {
                // The angle from the output 16 samples earlier to this one is positive when the
                // note is sharp. Dividing by the harmonic number puts the partials on one scale: 2
                // Hz sharp at the 4th harmonic counts as 0.5 Hz.
                const double delta = std::atan2 (Q * p.previousI - I * p.previousQ, I * p.previousI + Q * p.previousQ)
                                     / (twoPi * harmonics[k]);
                p.cycles += delta;
                p.wheel = frac (p.wheel + delta * 440.0 / target);
            }
        }
        else
        {
            p.settleCount = 0;
            p.locked = false;
        }
        p.previousI = I;
        p.previousQ = Q;
    }
}
