// The poly tuner's spectrum of one segment: noise floor, peaks, the strings' starting
// frequencies and harmonic series, and the partial list the band fits refine.

#include "dsp/tuner/TunerEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 2.0 * pi;
} // namespace

// Windows the segment, transforms it, then runs four steps in a fixed order: the peaks need
// noiseMag, the strings need the peaks, and the partials need the strings' harmonics. A false
// return means the segment was too quiet; by then segmentSamples, fftPoints and the start of
// spectrum are already overwritten, while the slots and partials still hold the previous segment's
// results.
bool TunerEngine::buildSpectrum (uint64_t start, int n)
{
    n = std::clamp (n, 1, maxFft / 2);
    segmentSamples = n;
    // N becomes the smallest power of two that is at least 2n, so the padding is at least as long
    // as the segment. For n = 3000 the loop ends at 8192.
    int N = 2;
    while (N < 2 * n)
        N *= 2;
    fftPoints = N;

    double squares = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double x = historyAt (start + (uint64_t) i);
        spectrum[(size_t) i] = x * (0.5 - 0.5 * std::cos (twoPi * i / n));
        squares += x * x;
    }
    if (std::sqrt (squares / n) < floorLevel)
        return false;
    // The buffer is reused between segments and the transform works in place, so without this the
    // old bins would be taken for samples.
    std::fill (spectrum.begin() + n, spectrum.begin() + N, std::complex<double> {});
    runFft (spectrum.data(), N);
    for (int k = 0; k <= N / 2; ++k)
        magnitudes[(size_t) k] = std::abs (spectrum[(size_t) k]);
    naturalBin = twoPi / n;

    estimateNoise();
    findPeaks();
    assignStrings();
    buildPartials();
    return true;
}

// Takes the 30th percentile of the bin powers, which a few strong partials hardly move. For
// exponentially distributed noise power that percentile lies at -ln 0.7 = 0.357 of the mean, so
// dividing by 0.357 gives back the mean.
void TunerEngine::estimateNoise()
{
    const int N = fftPoints;
    const int a = std::max (1, (int) std::lround (18.0 * N / decimatedRateHz));
    const int b = std::min ((int) std::lround ((maxAnalysis + 20.0) * N / decimatedRateHz), N / 2 - 1);
    int count = 0;
    double largest = 0.0;
    for (int k = a; k <= b; ++k)
    {
        const double p = magnitudes[(size_t) k] * magnitudes[(size_t) k];
        scratch[(size_t) count++] = p;
        largest = std::max (largest, p);
    }
    double p30 = 0.0;
    if (count > 0)
    {
        const auto rank = scratch.begin() + (3 * count) / 10;
        std::nth_element (scratch.begin(), rank, scratch.begin() + count);
        p30 = *rank;
    }
    // The 1e-30 keeps the noise above zero even for empty bins, so the thresholds built on
    // noiseMag stay positive.
    noisePower = std::max (largest * 1e-14 + 1e-30, p30 / 0.357);
    noiseMag = std::sqrt (noisePower);
    noiseUnit = std::max (largest * 1e-7, noisePower) * 0.5 * N / segmentSamples;
}

void TunerEngine::findPeaks()
{
    const int N = fftPoints;
    const double* m = magnitudes.data();
    // These limits keep k - 1 and k + 1 inside the computed half of the spectrum.
    const int first = std::max (2, (int) std::lround (18.0 * N / decimatedRateHz));
    const int last = std::min ((int) std::lround ((maxAnalysis + 20.0) * N / decimatedRateHz), N / 2 - 2);
    peaksFound = 0;
    maxPeakMagnitude = 0.0;
    // Peaks are stored by rising frequency, so when maxPeaks is reached it is the highest ones
    // that are dropped.
    for (int k = first; k <= last && peaksFound < maxPeaks; ++k)
    {
        // Strict on the left and loose on the right: two equal top bins give one peak, at the
        // lower bin.
        if (! (m[k] > m[k - 1] && m[k + 1] <= m[k] && m[k] > 2.0 * noiseMag))
            continue;
        // Fits a parabola through three log magnitudes to place the peak between bins. With D =
        // -1, E = 0 and F = -0.5, G is -1.5 and delta is +0.17, towards the stronger right
        // neighbour. The 1e-300 keeps the logarithm of an empty neighbour finite.
        const double D = std::log (m[k - 1] + 1e-300), E = std::log (m[k]), F = std::log (m[k + 1] + 1e-300);
        const double G = D - 2.0 * E + F;
        const double delta = G < 0.0 ? std::clamp (0.5 * (D - F) / G, -0.5, 0.5) : 0.0;
        auto& p = peaks[(size_t) peaksFound++];
        p.hz = (k + delta) * decimatedRateHz / N;
        p.magnitude = std::exp (E - 0.25 * (D - F) * delta);
        p.valid = true;
        maxPeakMagnitude = std::max (maxPeakMagnitude, p.magnitude);
    }
    // Side lobes of the Hann window 2 to 14 natural bins from a stronger peak.
    const double binsPerHz = segmentSamples / decimatedRateHz;
    for (int i = 0; i < peaksFound; ++i)
        for (int j = 0; j < peaksFound; ++j)
        {
            const auto& strong = peaks[(size_t) j];
            auto& weak = peaks[(size_t) i];
            if (i == j || ! (strong.magnitude > weak.magnitude))
                continue;
            const double C = std::abs (weak.hz - strong.hz) * binsPerHz;
            // The limit falls with the cube of the distance: 18 % of the stronger peak up to 2.5
            // bins, 2.25 % at 5 bins. A peak already marked invalid still counts as the stronger
            // one, so the result does not depend on the loop order.
            if (C >= 2.0 && C <= 14.0 && 0.18 * strong.magnitude * std::pow (2.5 / std::max (C, 2.5), 3.0) > weak.magnitude)
                weak.valid = false;
        }
}

int TunerEngine::claimOf (double hz, double seconds) const noexcept
{
    bool soft = false;
    for (int i = 0; i < claimCount; ++i)
    {
        const auto& c = claims[(size_t) i];
        if (std::abs (hz - c.hz) < 0.002 * hz + 1.5 / seconds)
        {
            if (! c.soft)
                return 1;
            soft = true;
        }
    }
    return soft ? 2 : 0;
}

void TunerEngine::addClaim (double hz, bool soft) noexcept
{
    if (claimCount < maxClaims)
        claims[(size_t) claimCount++] = { hz, soft };
}

// Works through the strings in order and turns each fitted string's harmonics into hard claims, so
// a later string does not take them for its own fundamental. The neighbour limits below require
// order to run from the lowest target upwards.
void TunerEngine::assignStrings()
{
    const double T = segmentSamples / decimatedRateHz;
    // A string's starting peak must lie within 50 dB of the strongest peak and clear the noise by
    // a factor of 5.6.
    peakThreshold = std::max (std::pow (10.0, -2.5) * maxPeakMagnitude, 5.6 * noiseMag);
    const double u = peakThreshold;
    claimCount = 0;

    if (jobHumF0 > 0.0)
        for (int k = 1; k <= 20; ++k)
            if ((jobHumMask >> k) & 1u)
                addClaim (k * jobHumF0, true);
    for (int s = 0; s < current.stringCount; ++s)
        if (hintHz[(size_t) s] > 0.0)
            for (int h = 1; h * hintHz[(size_t) s] <= maxAnalysis; ++h)
                addClaim (h * hintHz[(size_t) s], true);

    const int count = current.stringCount;
    for (int k = 0; k < count; ++k)
    {
        const int s = order[(size_t) k];
        const double H = targets[(size_t) s];
        auto& slot = slots[(size_t) s];
        slot = {};
        // The search window is 220 cents either way, cut at the geometric mean with each
        // neighbour. Targets of 196 and 246.94 Hz meet at 220 Hz, which is tighter than the 222.6
        // Hz that 220 cents would allow.
        slot.loHz = H * std::exp2 (-11.0 / 60.0);
        slot.hiHz = H * std::exp2 (11.0 / 60.0);
        if (k > 0)
            slot.loHz = std::max (slot.loHz, std::sqrt (H * targets[(size_t) order[(size_t) k - 1]]));
        if (k + 1 < count)
            slot.hiHz = std::min (slot.hiHz, std::sqrt (H * targets[(size_t) order[(size_t) k + 1]]));

        // Among free peaks the strongest wins; among claimed ones the nearest to the target within
        // 100 cents, kept only as a last resort.
        int own = -1, claimed = -1, claimedKind = 0;
        double claimedCents = 1e300;
        for (int i = 0; i < peaksFound; ++i)
        {
            const auto& p = peaks[(size_t) i];
            if (! p.valid || p.hz < slot.loHz || p.hz > slot.hiHz || p.magnitude < u)
                continue;
            const int c = claimOf (p.hz, T);
            if (c == 0)
            {
                if (own < 0 || p.magnitude > peaks[(size_t) own].magnitude)
                    own = i;
            }
            else
            {
                const double cents = std::abs (1200.0 * std::log2 (p.hz / H));
                if (cents <= 100.0 && cents < claimedCents)
                {
                    claimed = i;
                    claimedCents = cents;
                    claimedKind = c;
                }
            }
        }

        double f0 = 0.0;
        if (own >= 0)
        {
            f0 = peaks[(size_t) own].hz;
            slot.source = 1;
        }
        else
        {
            // A missing fundamental: half its octave, when no other string sits there.
            const double octaveLo = 2.0 * H * std::exp2 (-11.0 / 120.0), octaveHi = 2.0 * H * std::exp2 (11.0 / 120.0);
            bool octaveFree = true;
            // In drop D the lowest string's octave is the target of the D string two places up, so
            // a peak there says nothing about the lowest string.
            for (int o = 0; o < count; ++o)
                if (o != s && targets[(size_t) o] >= octaveLo && targets[(size_t) o] <= octaveHi)
                    octaveFree = false;
            int octave = -1;
            if (octaveFree)
                for (int i = 0; i < peaksFound; ++i)
                {
                    const auto& p = peaks[(size_t) i];
                    if (! p.valid || p.hz < octaveLo || p.hz > octaveHi || p.magnitude < u || claimOf (p.hz, T) != 0)
                        continue;
                    bool mains = false;
                    // An octave peak near a multiple of 50 or 60 Hz is refused. Over 0.5 s the
                    // margin is 2 Hz for low multiples, so 148.5 Hz counts as the third multiple
                    // of 50.
                    for (double m : { 50.0, 60.0 })
                    {
                        const double k2 = std::round (p.hz / m);
                        if (k2 >= 1.0 && std::abs (p.hz - m * k2) < std::max (0.3 * k2, 1.0 / T))
                            mains = true;
                    }
                    if (! mains && (octave < 0 || p.magnitude > peaks[(size_t) octave].magnitude))
                        octave = i;
                }
            if (octave >= 0)
            {
                // A stiff string's octave is slightly sharp of twice its fundamental. The factor
                // equals sqrt ((1 + B) / (1 + 4B)) for B = 1e-4, the prior mean used in
                // fitStringHarmonics.
                f0 = peaks[(size_t) octave].hz * 0.5 * 0.9998500487333184;
                slot.source = 1;
            }
            else if (claimed >= 0)
            {
                f0 = peaks[(size_t) claimed].hz;
                slot.source = 2;
                slot.softClaimOnly = claimedKind == 2;
            }
        }
        if (slot.source == 0)
            continue;
        fitStringHarmonics (s, f0, T);
        for (int h = 1; h <= slot.harmonicCount; ++h)
            addClaim (harmonicsHz[(size_t) s][(size_t) h], false);
    }
}

// Follows the series upwards from f0, which must be positive. Each harmonic found refines F0 and
// the stiffness B, and so the prediction for the next one; this is why h has to rise.
void TunerEngine::fitStringHarmonics (int s, double f0, double T)
{
    auto& slot = slots[(size_t) s];
    auto& row = harmonicsHz[(size_t) s];
    slot.harmonicCount = std::clamp ((int) std::floor (maxAnalysis / f0), 1, maxHarmonics);
    row[1] = f0;

    // Weighted fit of ln (f_h / h) = ln F0 + B h^2 / 2 with a prior B ~ N (1e-4, (2e-4)^2).
    double S0 = 0, S1 = 0, S2 = 0, Sy = 0, Suy = 0;
    double logF0 = std::log (f0) - 0.5 * std::log (1.0 + 1e-4), B = 1e-4;
    double varLogF0 = 0.0, cov = 0.0, varB = 4e-8;
    auto add = [&] (int h, double x) {
        const double sigma = (h == 1 ? 0.1 : 0.4) / (x * T);
        const double w = 1.0 / (sigma * sigma), uu = h * h / 2.0, y = std::log (x / h);
        S0 += w;
        S1 += w * uu;
        S2 += w * uu * uu;
        Sy += w * y;
        Suy += w * uu * y;
        // The prior enters as one more observation of B: its precision is 1 / 4e-8 = 2.5e7, and
        // times the mean 1e-4 that is 2500. It keeps det positive with a single harmonic, when the
        // data alone cannot separate F0 from B.
        const double S2p = S2 + 2.5e7, Suyp = Suy + 2500.0;
        const double det = S0 * S2p - S1 * S1;
        if (det > 0.0)
        {
            logF0 = (Sy * S2p - Suyp * S1) / det;
            B = std::clamp ((S0 * Suyp - S1 * Sy) / det, 0.0, 0.003);
            varLogF0 = S2p / det;
            cov = -S1 / det;
            varB = S0 / det;
        }
    };
    add (1, f0);
    for (int h = 2; h <= slot.harmonicCount; ++h)
    {
        const double uu = h * h / 2.0;
        const double p = h * std::exp (logF0) * std::sqrt (1.0 + B * h * h);
        const double v = std::sqrt (std::max (0.0, varLogF0 + 2.0 * uu * cov + uu * uu * varB));
        // The window is 2.5 standard deviations of the prediction, but at least 0.6 / T. After the
        // fundamental alone, at 110 Hz over 0.5 s, h = 2 gives about 1.0 Hz, so the minimum of 1.2
        // Hz applies.
        const double window = std::max (0.6 / T, 2.5 * v * p);
        int best = -1;
        for (int i = 0; i < peaksFound; ++i)
        {
            const auto& pk = peaks[(size_t) i];
            if (! pk.valid || std::abs (pk.hz - p) > window || pk.magnitude <= 3.0 * noiseMag)
                continue;
            // The nearest peak wins, not the strongest, and peaks claimed by other strings are
            // allowed.
            if (best < 0 || std::abs (pk.hz - p) < std::abs (peaks[(size_t) best].hz - p))
                best = i;
        }
        if (best >= 0)
        {
            row[(size_t) h] = peaks[(size_t) best].hz;
            add (h, peaks[(size_t) best].hz);
        }
        else
            row[(size_t) h] = p;
    }
}

bool TunerEngine::addPartial (const Partial& p) noexcept
{
    if (partialsUsed >= maxPartials)
        return false;
    partials[(size_t) partialsUsed++] = p;
    return true;
}

// Lists the strings' harmonics first and the hum last, so when the list is full the hum is what
// gets cut. Frequencies become radians per sample here.
void TunerEngine::buildPartials()
{
    partialsUsed = 0;
    const double n = segmentSamples;
    for (int s = 0; s < current.stringCount; ++s)
    {
        const auto& slot = slots[(size_t) s];
        if (slot.source == 0)
            continue;
        for (int h = 1; h <= slot.harmonicCount; ++h)
        {
            Partial p;
            p.string = s;
            p.harmonic = h;
            p.seed = slot.source == 2;
            p.outOfRange = harmonicsHz[(size_t) s][(size_t) h] > 1.02 * upperRange;
            p.omega = twoPi * harmonicsHz[(size_t) s][(size_t) h] / decimatedRateHz;
            // A starting decay with a time constant of 1.5 s, expressed per sample.
            p.decay = 1.0 / (1.5 * decimatedRateHz);
            if (! addPartial (p))
                return;
        }
    }
    if (jobHumF0 > 0.0)
        for (int i = 1; i <= 20; ++i)
        {
            if (! ((jobHumMask >> i) & 1u) || i * jobHumF0 > maxAnalysis)
                continue;
            Partial p;
            // String -1 marks a hum partial, which belongs to no slot.
            p.string = -1;
            p.harmonic = i;
            p.omega = twoPi * i * jobHumF0 / decimatedRateHz;
            // The second value grows with the harmonic: 0.06 Hz at the first, 0.6 Hz at the tenth.
            p.omegaPrior = { p.omega, twoPi * 0.06 * i / decimatedRateHz };
            p.decayPrior = { 0.0, 0.3 / n };
            if (! addPartial (p))
                return;
        }
}
