#include "dsp/effects/Compressor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dsp
{
namespace
{
constexpr double pi = 3.141592653589793;

float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

// 20 / ln 10: dB of a natural logarithm of an amplitude.
constexpr double dbPerNeper = 8.685889638065035;

// 10^(dB / 20) through exp, which is cheaper than pow per sample.
double dbToGain (double db) noexcept
{
    return std::exp (db / dbPerNeper);
}

// 1 - exp(-1 / (ms * 0.001 * fs)): the fraction of the distance a one-pole covers per sample.
double onePoleShare (double ms, double fs) noexcept
{
    return 1.0 - std::exp (-1.0 / (ms * 0.001 * fs));
}

constexpr double attackTable[5][3] = {
    { 30.0, 15.0, 5.0 },
    { 30.0, 15.0, 5.0 },
    { 20.0, 10.0, 5.0 },
    { 3.0, 1.0, 0.3 },
    { 12.0, 6.0, 3.0 },
};
constexpr double releasePairs[5][2] = {
    { 80.0, 400.0 },
    { 80.0, 400.0 },
    { 400.0, 2000.0 },
    { 50.0, 500.0 },
    { 250.0, 900.0 },
};
} // namespace

// ---------------------------------------------------------------------------------------------
void CompTrace::prepare (double sampleRateHz) noexcept
{
    periodSamples = std::max (1, (int) std::lround (0.005 * sampleRateHz));
    msCoefficient = 1.0 - std::exp (-1.0 / (std::max (sampleRateHz, 1.0) * 0.01));
    restart();
    quietCount = quietLimit + 1;
    nextContinues = false;
}

void CompTrace::restart() noexcept
{
    msInput = msWet = msMixed = 0.0;
    maxInput = maxWet = maxMixed = 0.0f;
    minGain = 0.0f;
    sampleCount = 0;
}

void CompTrace::feed (float dry, float wetSample, float mixedSample, float gainDb, bool meanSquare) noexcept
{
    const double b = finiteOrZero (dry), c = finiteOrZero (wetSample), d = finiteOrZero (mixedSample);
    float levelIn, levelWet, levelMixed;
    if (meanSquare)
    {
        msInput += (b * b - msInput) * msCoefficient;
        msWet += (c * c - msWet) * msCoefficient;
        msMixed += (d * d - msMixed) * msCoefficient;
        levelIn = (float) std::sqrt (msInput);
        levelWet = (float) std::sqrt (msWet);
        levelMixed = (float) std::sqrt (msMixed);
    }
    else
    {
        levelIn = (float) std::fabs (b);
        levelWet = (float) std::fabs (c);
        levelMixed = (float) std::fabs (d);
    }
    maxInput = std::max (maxInput, levelIn);
    maxWet = std::max (maxWet, levelWet);
    maxMixed = std::max (maxMixed, levelMixed);
    if (std::isfinite (gainDb))
        minGain = std::min (minGain, gainDb);

    if (++sampleCount < periodSamples)
        return;
    sampleCount = 0;
    bool write = true;
    if (maxInput < 1e-4f && maxMixed < 1e-4f && minGain > -0.05f)
    {
        const int was = quietCount;
        quietCount = std::min (quietCount + 1, quietLimit + 1);
        write = was < quietLimit;
    }
    else
    {
        quietCount = 0;
    }
    if (write)
    {
        const auto count = writeCount.load (std::memory_order_relaxed);
        const auto i = (size_t) (count % (std::uint32_t) ringSize);
        input[i].store (maxInput, std::memory_order_release);
        mixed[i].store (maxMixed, std::memory_order_release);
        reduction[i].store (minGain, std::memory_order_release);
        wet[i].store (maxWet, std::memory_order_release);
        continues[i].store (nextContinues ? 1 : 0, std::memory_order_release);
        writeCount.store (count + 1, std::memory_order_release);
    }
    nextContinues = write;
    maxInput = maxWet = maxMixed = 0.0f;
    minGain = 0.0f;
}

// ---------------------------------------------------------------------------------------------
bool Compressor::Core::prepare (double sampleRateHz) noexcept
{
    prepared = false;
    if (! std::isfinite (sampleRateHz) || sampleRateHz > 3000000.0 || ! (sampleRateHz > 0.0))
        return false;
    sampleRate = sampleRateHz;
    detector.sampleRate = sampleRateHz;
    smoother.sampleRate = sampleRateHz;
    apply (pendingSettings);
    reset();
    prepared = true;
    return true;
}

void Compressor::Core::reset() noexcept
{
    detector.state = 0.0f;
    smoother.state = 0.0f;
    apply (pendingSettings);
}

void Compressor::Core::apply (const Settings& s) noexcept
{
    pendingSettings = s;
    settings = s;
    detector.requestedMode = s.detectorMode == 1 ? 1 : 0;
    detector.rmsWindowMs = s.rmsWindowMs;
    detector.applyMode();
    thresholdDb = s.thresholdDb;
    ratio = s.ratio > 1.0 ? s.ratio : 1.0;
    kneeDb = s.kneeDb > 0.0 ? s.kneeDb : 0.0;
    rangeDb = (s.rangeDb > 0.0 && std::isfinite (s.rangeDb)) ? std::min (s.rangeDb, 400.0) : 0.0;
    curveMode = s.curveMode;
    smoother.riseMs = s.attackMs;
    smoother.fallMs = s.releaseMs;
    smoother.riseCoefficient = smoother.coefficientFor (s.attackMs);
    smoother.fallCoefficient = smoother.coefficientFor (s.releaseMs);
}

double Compressor::Core::staticGainDb (double levelDb) const noexcept
{
    const double e = levelDb - thresholdDb;
    const double w = kneeDb;
    double over;
    if (w <= 0.0)
        over = std::max (e, 0.0);
    else if (e <= -0.5 * w)
        over = 0.0;
    else if (e >= 0.5 * w)
        over = e;
    else
        over = (e + 0.5 * w) * (e + 0.5 * w) / (2.0 * w);
    const double target = std::clamp (-over * (1.0 - 1.0 / ratio), -rangeDb, rangeDb);
    return std::isnan (target) ? 0.0 : target;
}

void Compressor::Core::process (float* x, const float* s, float* gainDb, int n) noexcept
{
    const bool meanSquare = detector.mode == 1;
    const double rise = smoother.riseCoefficient, fall = smoother.fallCoefficient;
    // The smoothed gain is kept as the follower's float state sample by sample, so where a
    // block is cut does not change it.
    float g = smoother.state;
    for (int i = 0; i < n; ++i)
    {
        const float side = std::isfinite (s[i]) ? std::clamp (s[i], -1e6f, 1e6f) : 0.0f;
        const double level = detector.detect (side);
        const double levelDb = dbPerNeper * std::log (std::max (level, 1e-12));
        const double target = staticGainDb (levelDb);
        g = (float) (target + (g - target) * (std::fabs (target) > std::fabs (g) ? rise : fall));
        gainDb[i] = g;
        x[i] = (float) (x[i] * dbToGain (std::clamp ((double) g, -400.0, 400.0)));
    }
    smoother.state = g;
    if (! std::isfinite (detector.state) || (meanSquare ? detector.state < 1e-30f : std::fabs (detector.state) < 1e-15f))
        detector.state = 0.0f;
    if (! std::isfinite (smoother.state) || std::fabs (smoother.state) < 1e-15f)
        smoother.state = 0.0f;
}

// ---------------------------------------------------------------------------------------------
void Compressor::Colour::prepare (double sampleRateHz) noexcept
{
    sampleRate = sampleRateHz > 0.0 ? sampleRateHz : 48000.0;
    msCoefficient = 1.0 - std::exp (-1.0 / (0.01 * sampleRate));
    envelopeRelease = 1.0 - std::exp (-1.0 / (0.1 * sampleRate));
    slow = 1.0 - std::exp (-1.0 / (slowMs * 0.001 * sampleRate));
    designHalfBand();
    clear();
}

void Compressor::Colour::clear() noexcept
{
    G = P = ms = E = T = 0.0;
    inputHistory.fill (0.0f);
    outputHistory.fill (0.0f);
    inputPosition = outputPosition = 0;
}

void Compressor::Colour::configure (int character, double attackTimeMs, double releaseTimeMs, double thresholdDb,
                                    double ratioValue) noexcept
{
    meanSquare = character == 2;
    feedback = character == 2 || character == 4;
    attackMs = attackTimeMs;
    releaseMs = character == 2 ? 60.0 : releaseTimeMs;
    programMs = character == 2 ? releaseTimeMs : 0.0;
    harmonicsAmount = character == 3 ? 0.16 : character == 4 ? 0.08
                                                             : 0.0;
    toneHz = character == 4 ? 3000.0 : 0.0;
    threshold = thresholdDb;
    ratio = std::max (ratioValue, 1.0);
    attack = attackMs == 0.0 ? 1.0 : onePoleShare (attackMs, sampleRate);
    release = releaseMs == 0.0 ? 1.0 : onePoleShare (releaseMs, sampleRate);
    program = programMs == 0.0 ? 0.0 : onePoleShare (programMs, sampleRate);
    slow = onePoleShare (slowMs, sampleRate);
    tone = toneHz == 0.0 ? 0.0 : 1.0 - std::exp (-2.0 * pi * toneHz / sampleRate);
}

void Compressor::Colour::designHalfBand() noexcept
{
    double evenSum = 0.0;
    for (int i = 0; i < 31; ++i)
    {
        double tap = 0.0;
        if (i % 2 == 0)
        {
            const double x = (i - 15) * 0.5;
            const double sinc = std::sin (pi * x) / (pi * x);
            const double window = 0.42 - 0.5 * std::cos (2.0 * pi * i / 30.0) + 0.08 * std::cos (4.0 * pi * i / 30.0);
            tap = sinc * window * 0.5;
            evenSum += tap;
        }
        halfBand[(size_t) i] = (float) tap;
    }
    for (int i = 0; i < 31; i += 2)
        halfBand[(size_t) i] = (float) (halfBand[(size_t) i] * 0.5 / evenSum);
    halfBand[15] = 0.5f;
    for (int i = 0; i < 16; ++i)
        evenTaps[(size_t) i] = halfBand[(size_t) (2 * i)];
}

float Compressor::Colour::harmonics (float y, double k) noexcept
{
    // Both histories are rings stored twice over, so the newest 16 (or 31) samples always
    // lie contiguously from the write position, newest first.
    inputPosition = (inputPosition + 15) % 16;
    inputHistory[(size_t) inputPosition] = inputHistory[(size_t) inputPosition + 16] = finiteOrZero (y);
    const float* in = inputHistory.data() + inputPosition;
    double between = 0.0;
    for (int i = 0; i < 16; ++i)
        between += (double) evenTaps[(size_t) i] * in[i];
    const double twice[2] = { 2.0 * between, in[7] };
    for (double v : twice)
    {
        const double a = std::fabs (v);
        E = a > E ? a : E + (a - E) * envelopeRelease;
        const double u = E > 1e-9 ? v / E : 0.0;
        const double r = -k * E * (u * u * u - 0.75 * u);
        outputPosition = (outputPosition + 30) % 31;
        outputHistory[(size_t) outputPosition] = outputHistory[(size_t) outputPosition + 31] = (float) r;
    }
    const float* h = outputHistory.data() + outputPosition;
    // Only the even taps and the centre of a half-band filter are non-zero.
    double out = 0.5 * h[15];
    for (int i = 0; i < 31; i += 2)
        out += (double) halfBand[(size_t) i] * h[i];
    return (float) out;
}

void Compressor::Colour::process (float* samples, const float* sideChain, int n, float* gainDb) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double s = finiteOrZero (sideChain[i]);
        double L;
        if (meanSquare)
        {
            ms += (s * s - ms) * msCoefficient;
            L = 0.5 * dbPerNeper * std::log (std::max (ms, 1e-14));
        }
        else
        {
            L = dbPerNeper * std::log (std::max (std::fabs (s), 1e-7));
        }
        const double w = knee;
        auto softKnee = [w] (double f) {
            if (f <= -w)
                return 0.0;
            if (f >= w)
                return f;
            return (w + f) * (w + f) / (4.0 * w);
        };
        double d, e = 1.0;
        if (feedback)
        {
            const double f = L - G - threshold;
            d = std::min (softKnee (f) * (ratio - 1.0), 60.0);
            e = 1.0 + (ratio - 1.0) * std::clamp ((4.0 + f) / 8.0, 0.0, 1.0);
        }
        else
        {
            d = std::min ((1.0 - 1.0 / ratio) * softKnee (L - threshold), 60.0);
        }
        if (d > G)
        {
            G += (attack / e) * (d - G);
        }
        else
        {
            const double aim = program > 0.0 ? std::max (P, d) : d;
            if (G > aim)
                G += (release / e) * (aim - G);
        }
        if (program > 0.0)
            P += d >= P ? std::max (G - P, 0.0) * slow : (d - P) * (program / e);

        float y = (float) (samples[i] * dbToGain (-G));
        const double m = std::clamp (G / 12.0, 0.0, 1.0);
        if (harmonicsAmount > 0.0)
            y += harmonics (y, harmonicsAmount * m);
        if (tone > 0.0)
        {
            T += (finiteOrZero (y) - T) * tone;
            y = (float) (y + (T - y) * m);
        }
        samples[i] = y;
        if (gainDb != nullptr)
            gainDb[i] = (float) -G;
    }
    if (std::fabs (T) < 1e-15)
        T = 0.0;
    if (std::fabs (E) < 1e-15)
        E = 0.0;
}

// ---------------------------------------------------------------------------------------------
bool Compressor::prepare (const Spec& spec, SideChain chain)
{
    sampleRate = spec.sampleRateHz > 0.0 ? spec.sampleRateHz : 48000.0;
    maxBlock = std::max (1, spec.maxBlockSize);
    samplesPerTick = std::max (1, (int) std::lround (0.001 * sampleRate));
    mixStep = 1.0 / (0.02 * sampleRate);
    thresholdGlide = samplesPerTick * 48.0 * mixStep;
    ratioGlide = samplesPerTick * 8.5 * mixStep;
    fadeDelay = 0.075 * sampleRate;
    fadeLength = 0.015 * sampleRate;
    averageCoefficient = 1.0 - std::exp (-1.0 / (0.5 * sampleRate));
    gatedCoefficient = 1.0 - std::exp (-1.0 / (0.4 * sampleRate));
    peakDecay = std::exp (-1.0 / (0.15 * sampleRate));

    for (auto* buffer : { &sideBuffer, &dryBuffer, &wetBuffer, &colourBuffer, &gainBuffer, &colourGainBuffer,
                          &mixedBuffer, &wetPlainBuffer })
        buffer->assign ((size_t) maxBlock, 0.0f);

    sideChain.sections = std::clamp (chain.sections, 1, 2);
    sideChain.frequencyHz = std::clamp (chain.frequencyHz, 1.0, 0.45 * sampleRate);
    {
        const double w = 2.0 * pi * sideChain.frequencyHz / sampleRate;
        const double alpha = std::sin (w) / std::sqrt (2.0);
        const double c = std::cos (w);
        Section s;
        s.b0 = s.b2 = (1.0 + c) / 2.0 / (1.0 + alpha);
        s.b1 = -(1.0 + c) / (1.0 + alpha);
        s.a1 = -2.0 * c / (1.0 + alpha);
        s.a2 = (1.0 - alpha) / (1.0 + alpha);
        sections.fill (s);
    }

    prepared = core.prepare (sampleRate);
    colour.prepare (sampleRate);
    colourStep = 1.0 / (0.015 * sampleRate);
    reset();
    return prepared;
}

void Compressor::reset() noexcept
{
    core.reset();
    colour.clear();
    colourReady = false;
    colourActive = false;
    for (auto& s : sections)
        s.s1 = s.s2 = 0.0;
    averageReduction = 0.0;
    sampleCount = samplesSinceReset = 0;
    makeUpDb = gatedReduction = inputPeak = 0.0;
    seedMakeUp = ran = ticked = tracing = false;
    lastBlockGainDb = 0.0f;
}

void Compressor::update (double mixValue) noexcept
{
    mix = mixTarget = std::clamp (mixValue, 0.0, 1.0);
    if (mix > 0.0)
    {
        seedMakeUp = true;
        // Counted as finished: the fade-in is for a compressor that starts from silence.
        samplesSinceReset = std::numeric_limits<std::int64_t>::max() / 4;
    }
}

double Compressor::attackMsFor (int character, int attackIndex) noexcept
{
    return attackTable[std::clamp (character, 0, 4)][std::clamp (attackIndex, 0, 2)];
}

double Compressor::releaseMsFor (int character, int releaseIndex, double averageReductionDb) noexcept
{
    const auto& pair = releasePairs[std::clamp (character, 0, 4)];
    const int r = std::clamp (releaseIndex, 0, 2);
    const double b = r == 1 ? 0.0 : r == 2 ? 1.0
                                           : std::clamp (averageReductionDb / 6.0, 0.0, 1.0);
    return pair[0] + (pair[1] - pair[0]) * b;
}

void Compressor::tick (int attackIndex, int releaseIndex, int character) noexcept
{
    const bool first = ! ticked;
    if (first)
    {
        threshold = thresholdTarget;
        ratio = ratioTarget;
    }
    else
    {
        threshold += std::clamp (thresholdTarget - threshold, -thresholdGlide, thresholdGlide);
        ratio += std::clamp (ratioTarget - ratio, -ratioGlide, ratioGlide);
    }
    const double releaseMs = releaseMsFor (character, releaseIndex, averageReduction);
    const double attackMs = attackMsFor (character, attackIndex);

    colourTarget = character >= 2 ? 1.0 : 0.0;
    if (first || ! colourReady)
    {
        colourMix = colourTarget;
        colourReady = true;
    }
    if (character >= 2)
        colour.configure (character, attackMs, releaseMs, threshold, std::max (ratio, 1.0));

    makeUpRise = onePoleShare (attackMs, sampleRate);
    makeUpFall = onePoleShare (releaseMs, sampleRate);
    fadeDelay = (3.0 * attackMs + 30.0) * 0.001 * sampleRate;
    if (seedMakeUp)
    {
        makeUpDb = gatedReduction;
        seedMakeUp = false;
    }

    Settings s;
    s.detectorMode = (character == 0 || character == 2) ? 1 : 0;
    s.rmsWindowMs = 10.0;
    s.curveMode = 0;
    s.thresholdDb = threshold;
    s.ratio = ratio;
    s.kneeDb = 8.0;
    s.rangeDb = 60.0;
    s.attackMs = attackMs;
    s.releaseMs = releaseMs;
    const auto& now = core.settings;
    if (first || std::fabs (s.thresholdDb - now.thresholdDb) >= 1e-9 || std::fabs (s.ratio - now.ratio) >= 1e-9
        || std::fabs (s.attackMs - now.attackMs) >= 1e-9 || std::fabs (s.releaseMs - now.releaseMs) >= 1.0
        || s.detectorMode != now.detectorMode)
        core.apply (s);
    ticked = true;
}

void Compressor::process (float* buffer, int n, double mixValue, const GainRamp::Span& span, int attackIndex,
                          int releaseIndex, int characterIndex, double thresholdDb, double ratioValue) noexcept
{
    if (std::isfinite (mixValue))
        mixTarget = std::clamp (mixValue, 0.0, 1.0);
    if (! std::isnan (thresholdDb))
        thresholdTarget = std::clamp (thresholdDb, -48.0, 0.0);
    if (! std::isnan (ratioValue))
        ratioTarget = std::clamp (ratioValue, 1.5, 10.0);

    if (mixTarget == 0.0 && mix == 0.0)
    {
        if (ran)
            reset();
        lastBlockGainDb = 0.0f;
        tracing = false;
        return;
    }
    if (! prepared || buffer == nullptr || n < 1 || n > maxBlock)
        return;
    ran = true;
    const bool writing = span.moving || span.end > 0.0f;
    const int character = std::clamp (characterIndex, 0, 4);

    std::copy (buffer, buffer + n, dryBuffer.begin());
    std::copy (buffer, buffer + n, wetBuffer.begin());
    std::copy (buffer, buffer + n, colourBuffer.begin());

    const int rampCount = std::max (1, std::min (n, span.count));
    const float rampSlope = (span.end - span.start) / (float) rampCount;

    int offset = 0;
    while (offset < n)
    {
        const int position = (int) (sampleCount % samplesPerTick);
        if (position == 0)
            tick (attackIndex, releaseIndex, character);
        const int length = std::min (n - offset, samplesPerTick - position);

        for (int j = offset; j < offset + length; ++j)
        {
            // A non-finite input counts as silence in the side chain, so it cannot poison the filter.
            double x = finiteOrZero (dryBuffer[(size_t) j]);
            for (int k = 0; k < sideChain.sections; ++k)
            {
                auto& s = sections[(size_t) k];
                const double y = s.b0 * x + s.s1;
                s.s1 = s.b1 * x - s.a1 * y + s.s2;
                s.s2 = s.b2 * x - s.a2 * y;
                x = y;
            }
            sideBuffer[(size_t) j] = (float) x;
        }
        for (auto& s : sections)
            if (! std::isfinite (s.s1) || ! std::isfinite (s.s2))
                s.s1 = s.s2 = 0.0;

        const bool active = colourTarget > 0.0 || colourMix > 0.0;
        if (active && ! colourActive)
        {
            colour.clear();
            colour.G = std::max (0.0, -(double) core.smoother.state);
        }
        colourActive = active;

        core.process (wetBuffer.data() + offset, sideBuffer.data() + offset, gainBuffer.data() + offset, length);
        if (active)
            colour.process (colourBuffer.data() + offset, sideBuffer.data() + offset, length,
                            colourGainBuffer.data() + offset);

        for (int j = offset; j < offset + length; ++j)
        {
            const auto u = (size_t) j;
            double wet = wetBuffer[u];
            double gain = gainBuffer[u];
            if (active)
            {
                colourMix = colourMix < colourTarget ? std::min (colourTarget, colourMix + colourStep)
                                                     : std::max (colourTarget, colourMix - colourStep);
                wet += (colourBuffer[u] - wet) * colourMix;
                gain += (colourGainBuffer[u] - gain) * colourMix;
                gainBuffer[u] = (float) gain;
            }
            const double reduction = std::max (0.0, -gain);
            averageReduction += (reduction - averageReduction) * averageCoefficient;
            mix = mix < mixTarget ? std::min (mixTarget, mix + mixStep) : std::max (mixTarget, mix - mixStep);

            const double dry = dryBuffer[u];
            const double magnitude = std::fabs (dry);
            inputPeak = std::isfinite (magnitude) ? std::max (inputPeak * peakDecay, magnitude) : inputPeak * peakDecay;
            if (inputPeak > gateLevel)
                gatedReduction += (reduction - gatedReduction) * gatedCoefficient;
            makeUpDb += (gatedReduction - makeUpDb) * (makeUpDb < gatedReduction ? makeUpRise : makeUpFall);

            if (writing)
            {
                const double m = dbToGain (makeUpDb);
                const double fade = std::clamp (((double) samplesSinceReset + (j - offset) - fadeDelay) / fadeLength, 0.0, 1.0);
                const double r = j < rampCount ? span.start + rampSlope * (float) j : span.end;
                const double q = fade * mix * r;
                buffer[j] = (float) (dry + (wet * m - dry) * q);
                mixedBuffer[u] = (float) (dry + (wet - dry) * q);
                wetPlainBuffer[u] = (float) wet;
            }
        }
        sampleCount += length;
        samplesSinceReset += length;
        offset += length;
    }

    lastBlockGainDb = writing ? gainBuffer[(size_t) n - 1] : 0.0f;
    if (writing && trace != nullptr)
    {
        if (! tracing)
        {
            // The first entry after a pause in recording does not join the one before it.
            trace->restart();
            trace->nextContinues = false;
        }
        const bool meanSquare = character == 0 || character == 2;
        for (int j = 0; j < n; ++j)
            trace->feed (dryBuffer[(size_t) j], wetPlainBuffer[(size_t) j], mixedBuffer[(size_t) j],
                         gainBuffer[(size_t) j], meanSquare);
        tracing = true;
    }
    else
    {
        tracing = false;
    }
}
} // namespace dsp
