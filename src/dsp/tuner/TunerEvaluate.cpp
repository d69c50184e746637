// The poly tuner's string evaluation: each string's harmonic model, its strength, the checks
// that reject hum, steady synthetic tones, harmonics of lower notes and other strings'
// partials, and the combined estimate of its frequency.

#include "dsp/tuner/TunerEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
// Turns the fitted partials into one reading per string. measureStrengths must run first in a
// pass, because evaluateString reads the strengths, the loudest level and the hum flag it leaves
// behind. evaluateString then applies its rejection tests in order, returning at the first that
// fails, and ends with an inharmonic least-squares model and a weighted mean over harmonics. Pass
// 0 stores harmonic weights and sharing decisions that later passes reuse, so it has to be
// evaluated before them. Frequencies are handled as logarithms of radians per decimated sample,
// which makes cents a plain scale factor.
constexpr double twoPi = 6.283185307179586;
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double centsPerLog = 1731.2340490667561; // 1200 / ln 2
// The cent constants are in natural-log units, so their squares add directly to variances of log
// frequency: 3 / 1731.234 = 0.0017329.
constexpr double threeCents = 0.0017328679513998633;
constexpr double twoCents = 0.0011552453009332421;
// Added in quadrature to measured errors so that a zero variance cannot produce an infinite
// weight.
constexpr double tinyCents = 2.8881132523331056e-6; // 0.005 cents
constexpr double priorWeight = 2.5e7;               // 1 / (2e-4)^2, the prior on B
using cd = std::complex<double>;

// Signed log-frequency error against omega_h = h * F0 * sqrt (1 + B h^2), where y is log (omega /
// h) and u is h^2. With B = 1e-4 and h = 10 the stretch term is 0.5 * ln 1.01 = 0.004975, about
// 8.6 cents.
double modelResidual (const TunerEngine::StringModel& m, const TunerEngine::ModelPoint& q)
{
    return q.y - m.logF0 - 0.5 * std::log (1.0 + q.u * m.inharmonicity);
}
} // namespace

// Weighted Gauss-Newton fit of log F0 and B, with a Gaussian prior holding B near 1e-4. The prior
// makes even one active point solvable: det then reduces to priorWeight * w. With no active point,
// or a determinant that is not positive, the default-constructed model is returned.
TunerEngine::StringModel TunerEngine::fitStringModel (ModelPoint* points, int count)
{
    StringModel m;
    double B = 1e-4, sw = 0.0, swy = 0.0;
    for (int i = 0; i < count; ++i)
        if (points[i].active)
        {
            const double w = 1.0 / points[i].variance;
            sw += w;
            // The starting log F0 is the weighted mean with B held at the prior's centre.
            swy += w * (points[i].y - 0.5 * std::log (1.0 + 1e-4 * points[i].u));
        }
    // Written as a negation so that a NaN sum also leaves here.
    if (! (sw > 0.0))
        return m;
    double logF0 = swy / sw;
    bool clamped = false;
    double e0 = 0.0, d0 = 0.0, d1 = 0.0, det = 0.0;
    for (int iteration = 0; iteration < 4; ++iteration)
    {
        d0 = 0.0;
        d1 = 0.0;
        // Seeding the curvature and the gradient with the prior treats it as one more measurement,
        // of B alone.
        e0 = priorWeight;
        double g = 0.0, f = -priorWeight * (B - 1e-4);
        for (int i = 0; i < count; ++i)
        {
            const auto& q = points[i];
            if (! q.active)
                continue;
            const double w = 1.0 / q.variance;
            // J is the derivative of 0.5 * log (1 + uB) with respect to B; the derivative with
            // respect to log F0 is 1, which is why d0 sums bare weights.
            const double J = 0.5 * q.u / (1.0 + q.u * B);
            const double r = q.y - logF0 - 0.5 * std::log (1.0 + q.u * B);
            d0 += w;
            d1 += w * J;
            e0 += w * J * J;
            g += w * r;
            f += w * J * r;
        }
        det = e0 * d0 - d1 * d1;
        if (! (det > 0.0))
            return m;
        // Both steps solve the same 2x2 system, so changing B first does not disturb the log F0
        // step: g and f still hold the residuals from before the update.
        B += (f * d0 - g * d1) / det;
        clamped = ! (B >= 0.0 && B <= 0.003);
        if (! clamped)
            logF0 += (g * e0 - f * d1) / det;
        else
        {
            // Once B is pinned to a bound the joint step for log F0 no longer matches it, so log
            // F0 is solved again as the weighted mean for that fixed B. sw is still right because
            // the fit does not change the active flags.
            B = std::clamp (B, 0.0, 0.003);
            double num = 0.0;
            for (int i = 0; i < count; ++i)
                if (points[i].active)
                    num += (points[i].y - 0.5 * std::log (1.0 + B * points[i].u)) / points[i].variance;
            logF0 = num / sw;
        }
    }
    m.valid = std::isfinite (logF0) && std::isfinite (B);
    m.logF0 = logF0;
    m.inharmonicity = B;
    // Only the last iteration decides this. A pinned B counts as a known constant without
    // variance; otherwise the variances are the entries of the inverted normal matrix.
    if (clamped)
    {
        m.varLogF0 = 1.0 / sw;
        m.covariance = m.varInharmonicity = 0.0;
    }
    else
    {
        m.varLogF0 = e0 / det;
        m.covariance = -d1 / det;
        m.varInharmonicity = d0 / det;
    }
    return m;
}

// Fits the string's usable partials, then drops outliers one by one. Pass a partial's index as
// excluded to get a prediction that does not depend on that partial, or -1 to use them all.
TunerEngine::StringModel TunerEngine::stringModel (int s, int excluded)
{
    ModelPoint points[maxHarmonics + 1];
    int count = 0;
    // The count limit keeps writes inside the array of maxHarmonics + 1 points.
    for (int i = 0; i < partialsUsed && count <= maxHarmonics; ++i)
    {
        const auto& q = partials[(size_t) i];
        if (i == excluded || q.string != s || ! q.active || q.outOfRange || ! std::isfinite (q.omegaVariance) || ! (q.omega > 0.0))
            continue;
        const double h = q.harmonic;
        // Dividing omegaVariance by omega^2 turns it into a variance of log omega. The last flag
        // protects the fundamental of a source 1 slot from outlier rejection.
        points[count++] = { h * h, std::log (q.omega / h), tinyCents * tinyCents + q.omegaVariance / (q.omega * q.omega), true,
                            q.harmonic == 1 && slots[(size_t) s].source == 1 };
    }
    auto m = fitStringModel (points, count);
    for (int rejections = 0; rejections < 4 && m.valid; ++rejections)
    {
        int active = 0, worst = -1;
        // A point is suspect beyond five deviations, and the three-cent term in the deviation
        // means even a perfectly measured partial must be over 15 cents off.
        double worstScore = 5.0;
        for (int i = 0; i < count; ++i)
        {
            if (! points[i].active)
                continue;
            ++active;
            if (points[i].fixed)
                continue;
            const double score = std::abs (modelResidual (m, points[i])) / std::sqrt (threeCents * threeCents + points[i].variance);
            if (score > worstScore)
            {
                worstScore = score;
                worst = i;
            }
        }
        // Rejection needs three active points, so at least two survive it.
        if (worst < 0 || active < 3)
            break;
        // Only the worst point goes before refitting, since one outlier pulls the fit and can make
        // good points look bad.
        points[worst].active = false;
        m = fitStringModel (points, count);
    }
    return m;
}

// Amplitude of the real sinusoid after half a segment of decay. The factor 2 accounts for the
// conjugate pair that makes up a real tone.
double TunerEngine::partialStrength (const Partial& p) const noexcept
{
    return 2.0 * std::abs (p.amplitude) * std::exp (-p.decay * segmentSamples / 2.0);
}

int TunerEngine::fundamentalOf (int s) const noexcept
{
    for (int i = 0; i < partialsUsed; ++i)
        if (partials[(size_t) i].string == s && partials[(size_t) i].harmonic == 1 && partials[(size_t) i].active)
            return i;
    return -1;
}

// For source 2 slots, looks for another string's partial that was pulled away from its prior and
// towards this slot's target. If this string's own fundamental is much weaker, its partials are
// restarted from that frequency.
void TunerEngine::fixOctaves()
{
    const double toOmega = twoPi / decimatedRateHz;
    for (int i = 0; i < current.stringCount; ++i)
    {
        if (slots[(size_t) i].source != 2)
            continue;
        int other = -1;
        // Compared with a squared deviation, so the partial must lie more than five sigma from its
        // prior.
        double worst = 25.0;
        for (int k = 0; k < partialsUsed; ++k)
        {
            const auto& q = partials[(size_t) k];
            if (q.string == i || q.omegaPrior.sigma <= 0.0 || q.amplitude == std::complex<double> {})
                continue;
            if (std::abs (std::log (q.omega / (targets[(size_t) i] * toOmega))) * centsPerLog > 100.0)
                continue;
            const double z = std::pow ((q.omega - q.omegaPrior.mean) / q.omegaPrior.sigma, 2.0);
            if (z > worst)
            {
                worst = z;
                other = k;
            }
        }
        if (other < 0)
            continue;
        const int f = fundamentalOf (i);
        const double own = f >= 0 ? partialStrength (partials[(size_t) f]) : 0.0;
        const double a = partials[(size_t) other].omega;
        // A missing fundamental counts as strength 0 and therefore passes this test.
        if (own <= 0.1 * partialStrength (partials[(size_t) other]))
            for (int k = 0; k < partialsUsed; ++k)
            {
                auto& q = partials[(size_t) k];
                if (q.string != i)
                    continue;
                const double h = q.harmonic;
                // Places the harmonics on a string with B = 1e-4 whose fundamental is exactly a: h
                // = 1 gives a, h = 2 gives 2.0003 * a.
                q.omega = std::sqrt ((1.0 + 1e-4 * h * h) / 1.0001) * h * a;
                q.amplitude = {};
                // An infinite variance keeps the moved partial out of the models and estimates,
                // which require a finite one.
                q.omegaVariance = infinity;
            }
    }
}

bool TunerEngine::isHumHarmonic (double f, double b) const noexcept
{
    if (jobHumF0 <= 0.0)
        return false;
    const double k = std::round (f / jobHumF0);
    // The range test on k comes before the shift, so the shift count stays between 1 and 20. The
    // tolerance grows with k because an error in the base frequency is multiplied by k.
    return k >= 1.0 && k <= 20.0 && ((jobHumMask >> (int) k) & 1u) && std::abs (f - k * jobHumF0) < 0.06 * k + b;
}

bool TunerEngine::nearMainsMultiple (double f, double b) const noexcept
{
    for (double m : { 50.0, 60.0 })
    {
        const double k = std::round (f / m);
        if (k >= 1.0 && std::abs (f - m * k) < std::max (0.3 * k, b))
            return true;
    }
    return false;
}

void TunerEngine::measureStrengths()
{
    // Cleared in pass 0 only, because later passes read what pass 0 stored here.
    if (pass == 0)
    {
        harmonicWeight = {};
        harmonicShared = {};
        ambiguous = {};
    }
    strength = {};
    for (int i = 0; i < partialsUsed; ++i)
    {
        const auto& q = partials[(size_t) i];
        // The stronger of the first two harmonics stands for the string, so a weak fundamental
        // alone does not make it look silent.
        if (q.string >= 0 && (q.harmonic == 1 || q.harmonic == 2))
            strength[(size_t) q.string] = std::max (strength[(size_t) q.string], partialStrength (q));
    }
    loudest = *std::max_element (strength.begin(), strength.end());

    humUnexplained = false;
    const double T = windowSeconds;
    for (double m : { 50.0, 60.0 })
    {
        // Counts harmonic numbers, separately for each mains frequency, that have a strong peak
        // which neither the known hum nor an active string partial accounts for. More than two
        // raise the flag.
        int unexplained = 0;
        for (int l = 1; l <= 20 && l * m <= maxAnalysis; ++l)
        {
            bool found = false;
            for (int k = 0; k < peaksFound && ! found; ++k)
            {
                const auto& pk = peaks[(size_t) k];
                if (! pk.valid || std::abs (pk.hz - l * m) >= std::max (0.3 * l, 1.0 / T) || pk.magnitude < peakThreshold
                    || isHumHarmonic (pk.hz, 0.0))
                    continue;
                bool nearString = false;
                for (int i = 0; i < partialsUsed && ! nearString; ++i)
                {
                    const auto& q = partials[(size_t) i];
                    nearString = q.string >= 0 && q.active && std::abs (q.omega * decimatedRateHz / twoPi - pk.hz) < 1.0 / T;
                }
                // A peak explained by a string does not end the search; another peak within reach
                // may still be unexplained.
                found = ! nearString;
            }
            unexplained += found ? 1 : 0;
        }
        if (unexplained > 2)
            humUnexplained = true;
    }
}

void TunerEngine::noteHint (int s, double f, bool allowed)
{
    // Hints are taken only in pass 0 of a running job, for source 1 slots, and stop once
    // hintRepeats reaches three.
    if (allowed && jobRunning && pass == 0 && hintRepeats < 3 && slots[(size_t) s].source == 1)
    {
        hintHz[(size_t) s] = f;
        hintRaised = true;
    }
}

// A partial is shared if another sourced string has an active partial within 3.5 natural bins, or
// if it could be a harmonic of a tone inside a source 2 slot's range.
bool TunerEngine::isShared (const Partial& p) const noexcept
{
    const double reach = 3.5 * naturalBin;
    for (int i = 0; i < partialsUsed; ++i)
    {
        const auto& q = partials[(size_t) i];
        if (q.active && q.string >= 0 && q.string != p.string && slots[(size_t) q.string].source != 0
            && std::abs (q.omega - p.omega) < reach)
            return true;
    }
    const double toOmega = twoPi / decimatedRateHz;
    for (int i = 0; i < current.stringCount; ++i)
    {
        if (i == p.string || slots[(size_t) i].source != 2)
            continue;
        const double lo = slots[(size_t) i].loHz * toOmega, hi = slots[(size_t) i].hiHz * toOmega;
        // The candidate may belong to p's own string, or be p itself. If a source 2 slot spans 200
        // to 240 Hz and this string has a partial at 220 Hz, its partial at 440 Hz is shared
        // through h = 2.
        for (int k = 0; k < partialsUsed; ++k)
        {
            const auto& q = partials[(size_t) k];
            if (! q.active || q.string == i || q.omega < lo || q.omega > hi || q.omega > p.omega + reach || ! (q.omega > 0.0))
                continue;
            const double h = std::round (p.omega / q.omega);
            if (h >= 1.0 && std::abs (h * q.omega - p.omega) < reach)
                return true;
        }
    }
    return false;
}

// Removes the string, refits the bands it occupied and asks whether the remaining partials fit
// clearly worse. The trial overwrites the live partials and bands, so both are saved first and
// restored before returning.
bool TunerEngine::stringExplainsEnergy (int s)
{
    std::copy (partials.begin(), partials.begin() + partialsUsed, savedPartials.begin());
    std::copy (bands.begin(), bands.begin() + bandsUsed, savedBands.begin());
    savedPartialsUsed = partialsUsed;
    savedBandsUsed = bandsUsed;

    double before = 0.0, energy = 0.0;
    bool held[maxBands] = {};
    const int N = fftPoints;
    for (int b = 0; b < bandsUsed; ++b)
    {
        const auto& band = bands[(size_t) b];
        const int count = band.binHi - band.binLo + 1;
        for (int i = band.first; i < band.first + band.count; ++i)
        {
            const auto& q = partials[(size_t) i];
            if (q.string != s || ! q.active)
                continue;
            // Counted once per band, however many of the string's partials lie in it.
            if (! held[b])
                before += band.residualCost;
            held[b] = true;
            cd* P = modelP.data();
            cd* M = modelM.data();
            partialSpectrum (q, band.binLo, count, P, M, nullptr, nullptr);
            for (int k = 0; k < count; ++k)
                energy += std::norm (q.amplitude * P[k] + std::conj (q.amplitude) * M[k]);
        }
    }
    (void) N;
    for (int i = 0; i < partialsUsed; ++i)
        if (partials[(size_t) i].string == s)
            partials[(size_t) i].active = false;
    double after = 0.0;
    for (int b = 0; b < bandsUsed; ++b)
    {
        if (! held[b])
            continue;
        const auto& band = bands[(size_t) b];
        for (int i = band.first; i < band.first + band.count; ++i)
        {
            auto& q = partials[(size_t) i];
            if (! q.active || q.string < 0 || q.omegaPrior.sigma <= 0.0)
                continue;
            // The other partials restart at their priors and are confined to three sigma, so they
            // cannot wander over to claim the removed string's energy. An empty intersection
            // leaves the old limits in place.
            const double lo = std::max (q.omegaLo, q.omegaPrior.mean - 3.0 * q.omegaPrior.sigma);
            const double hi = std::min (q.omegaHi, q.omegaPrior.mean + 3.0 * q.omegaPrior.sigma);
            q.omega = std::clamp (q.omegaPrior.mean, q.omegaLo, q.omegaHi);
            if (lo <= hi)
            {
                q.omegaLo = lo;
                q.omegaHi = hi;
            }
            q.amplitude = {};
        }
        fitBand (b, 20, false);
        after += bands[(size_t) b].residualCost;
    }

    std::copy (savedPartials.begin(), savedPartials.begin() + savedPartialsUsed, partials.begin());
    std::copy (savedBands.begin(), savedBands.begin() + savedBandsUsed, bands.begin());
    partialsUsed = savedPartialsUsed;
    bandsUsed = savedBandsUsed;
    // The rise in cost must exceed both the noise threshold and 1 % of the string's modelled
    // energy. A string with no active partial in the bands gives 0 and returns false.
    return after - before > std::max (50.0 * noiseUnit, 0.01 * energy);
}

// Asks whether A is really the second or third harmonic of a lower tone. For A = 220 Hz and q = 2
// it looks for peaks at 110, 330 and 550 Hz; two that no other string explains are enough.
bool TunerEngine::hasLowerFundamental (int s, double A, double b) const noexcept
{
    for (int q = 2; q <= 3; ++q)
    {
        int counted = 0;
        for (int i = 1; i <= 2 * q + 1; ++i)
        {
            // Multiples of q are harmonics of A itself and say nothing about a lower tone.
            if (i % q == 0)
                continue;
            const double d = i * A / q;
            if (d < 18.0 || d > maxAnalysis || nearMainsMultiple (d, b))
                continue;
            // Three cents, or b if larger: at 1000 Hz three cents is about 1.73 Hz.
            const double e = std::max (d * (std::exp2 (3.0 / 1200.0) - 1.0), b);
            bool peak = false;
            for (int k = 0; k < peaksFound && ! peak; ++k)
                peak = peaks[(size_t) k].valid && peaks[(size_t) k].magnitude >= peakThreshold && std::abs (peaks[(size_t) k].hz - d) <= e;
            if (! peak)
                continue;
            bool other = false;
            for (int k = 0; k < partialsUsed && ! other; ++k)
            {
                const auto& p = partials[(size_t) k];
                other = p.active && p.string >= 0 && p.string != s && slots[(size_t) p.string].source != 0
                        && std::abs (p.omega * decimatedRateHz / twoPi - d) <= e;
            }
            if (! other)
                ++counted;
        }
        if (counted > 1)
            return true;
    }
    return false;
}

// Averages the log fundamentals named by the string's harmonics, weighted by the squared product
// of strength and harmonic number. Shared harmonics are replaced by a prediction from the unshared
// ones when that model is valid.
void TunerEngine::combinedEstimate (int s, int t, double& hz, double& sigmaCents)
{
    const double fs = decimatedRateHz;
    int members[maxPartials];
    int count = 0;
    for (int i = 0; i < partialsUsed; ++i)
    {
        const auto& q = partials[(size_t) i];
        // The harmonic limit also protects the per-harmonic arrays indexed below.
        if (q.string == s && q.active && ! q.outOfRange && q.harmonic <= maxHarmonics && std::isfinite (q.omegaVariance) && q.omega > 0.0)
            members[count++] = i;
    }
    // Which harmonics another source shares is decided on the whole window and kept for its
    // halves, whose coarser resolution would call more of them shared.
    bool anyShared = false;
    bool shared[maxPartials] = {};
    for (int m = 0; m < count; ++m)
    {
        const auto& q = partials[(size_t) members[m]];
        if (pass == 0)
        {
            harmonicWeight[(size_t) s][(size_t) q.harmonic] = std::pow (partialStrength (q) * q.harmonic, 2.0);
            harmonicShared[(size_t) s][(size_t) q.harmonic] = isShared (q);
        }
        shared[m] = harmonicShared[(size_t) s][(size_t) q.harmonic];
        anyShared = anyShared || shared[m];
    }
    StringModel model;
    if (anyShared)
    {
        ModelPoint points[maxHarmonics + 1];
        int n = 0;
        for (int m = 0; m < count && n <= maxHarmonics; ++m)
        {
            const auto& q = partials[(size_t) members[m]];
            if (shared[m])
                continue;
            const double h = q.harmonic;
            points[n++] = { h * h, std::log (q.omega / h), tinyCents * tinyCents + q.omegaVariance / (q.omega * q.omega), true, false };
        }
        model = fitStringModel (points, n);
    }
    if (pass == 0)
        ambiguous[(size_t) s] = anyShared && model.valid;

    // Each harmonic names the fundamental through the string's inharmonicity: f1 = f_H / H
    // times sqrt ((1 + B) / (1 + B H^2)). Without that correction a stiff string would read
    // sharp by a share of B H^2 / 2 (1.5 cents on a low E with B = 1e-4).
    const auto whole = stringModel (s, -1);
    double sumH = 0.0, sumHHF = 0.0, sumHM = 0.0;
    for (int m = 0; m < count; ++m)
    {
        const auto& q = partials[(size_t) members[m]];
        const double H = q.harmonic;
        const double h = harmonicWeight[(size_t) s][(size_t) q.harmonic];
        // Also skips a harmonic that appears in a later pass but was not weighted in pass 0.
        if (! (h > 0.0))
            continue;
        double mean, f, stiffness = whole.valid ? whole.inharmonicity : 0.0;
        if (shared[m] && model.valid)
        {
            const double B = model.inharmonicity;
            stiffness = B;
            // Sensitivity of the predicted log frequency to B, used to carry the model's variances
            // and covariance over to harmonic H; two cents are added for model error.
            const double u = H * H / (2.0 * (1.0 + B * H * H));
            mean = model.logF0 + std::log (H) + 0.5 * std::log (1.0 + B * H * H);
            f = twoCents * twoCents + model.varLogF0 + 2.0 * u * model.covariance + u * u * model.varInharmonicity;
        }
        else
        {
            mean = std::log (q.omega);
            f = q.omegaVariance / (q.omega * q.omega);
            // The prior tightens the variance only; the mean stays at the measured frequency.
            if (q.omegaPrior.sigma > 0.0)
                f = 1.0 / (std::pow (q.omegaPrior.mean / q.omegaPrior.sigma, 2.0) + 1.0 / f);
        }
        // For H = 4 and B = 1e-4 this lowers the implied fundamental by about 1.3 cents.
        mean += 0.5 * (std::log (1.0 + stiffness) - std::log (1.0 + stiffness * H * H));
        sumH += h;
        // With independent errors the variance of the weighted mean is this sum over sumH squared.
        sumHHF += h * h * f;
        sumHM += h * (mean - std::log (H));
    }
    if (sumH > 0.0)
    {
        hz = std::exp (sumHM / sumH) * fs / twoPi;
        sigmaCents = std::sqrt (sumHHF) / sumH * centsPerLog;
    }
    else
    {
        // With no weighted harmonic, the fundamental alone gives the result.
        const auto& q = partials[(size_t) t];
        hz = q.omega * fs / twoPi;
        sigmaCents = std::sqrt (q.omegaVariance) / q.omega * centsPerLog;
    }
}

// Early returns leave the target and level filled in. Some set the state to the fallback, which is
// 1 for a source 2 slot without softClaimOnly and 0 otherwise; others keep the state from the
// reset.
void TunerEngine::evaluateString (int s, TunerReadings& block, double tolerance)
{
    auto& r = block.strings[(size_t) s];
    r = {};
    r.targetHz = (float) targets[(size_t) s];
    r.levelDb = strength[(size_t) s] > 0.0 ? (float) (20.0 * std::log10 (strength[(size_t) s])) : -200.0f;
    const auto& slot = slots[(size_t) s];
    if (slot.source == 0)
        return;
    const double b = 1.0 / windowSeconds, fs = decimatedRateHz;
    const bool weak = slot.source == 2 && ! slot.softClaimOnly;
    const uint8_t fallback = weak ? 1 : 0;

    // The string must reach 1 % of the loudest and a tenth of the floor level. The costly refit
    // comes last and runs only for source 2 slots that pass the level test.
    const bool present = strength[(size_t) s] >= std::max (0.01 * loudest, 0.1 * floorLevel)
                         && (slot.source != 2 || stringExplainsEnergy (s));
    if (! present)
    {
        r.state = fallback;
        return;
    }
    const int t = fundamentalOf (s);
    if (t < 0 || ! std::isfinite (partials[(size_t) t].omegaVariance))
    {
        r.state = fallback;
        return;
    }
    const auto& fundamental = partials[(size_t) t];
    double A = fundamental.omega * fs / twoPi;
    if (A < 0.999 * slot.loHz || A > 1.001 * slot.hiHz)
    {
        r.state = fallback;
        return;
    }
    for (int i = 0; i < partialsUsed; ++i)
    {
        const auto& q = partials[(size_t) i];
        if (! q.active || q.string < 0 || q.string == s || slots[(size_t) q.string].source == 0)
            continue;
        const double qHz = q.omega * fs / twoPi;
        // A partial that is within one resolution width, or that its prior places there give or
        // take seven cents, cannot be separated from this fundamental.
        const bool near = std::abs (qHz - A) <= b;
        const bool expected = q.omegaPrior.sigma > 0.0
                              && std::abs (q.omegaPrior.mean * fs / twoPi - A) <= b + A * (std::exp2 (7.0 / 1200.0) - 1.0);
        if (near || expected)
        {
            r.state = 1;
            return;
        }
    }
    // Decay is per sample, so this is a rate per second; below 0.125 the time constant exceeds 8
    // s.
    const bool slow = fundamental.decay * fs < 0.125;
    // Measured hum is rejected whatever its decay, whereas merely lying near a mains multiple
    // needs further evidence, as a plucked string can be tuned there.
    if (isHumHarmonic (A, b) || (nearMainsMultiple (A, b) && (slow || humUnexplained)))
    {
        noteHint (s, A, slow);
        return;
    }
    if (slow)
    {
        // A steady, exactly harmonic tone is a synthetic source, not a string.
        const double G = fundamental.omega;
        const double K = std::sqrt (fundamental.omegaVariance) / G * centsPerLog;
        int counted = 0;
        bool realString = false;
        for (int i = 0; i < partialsUsed && ! realString; ++i)
        {
            const auto& q = partials[(size_t) i];
            if (q.string != s || ! q.active || q.outOfRange || q.harmonic <= 1 || ! std::isfinite (q.omegaVariance))
                continue;
            const double J = std::sqrt (q.omegaVariance) / q.omega * centsPerLog;
            if (J > 0.5)
                continue;
            // One stretched or faster-decaying partial proves a string. With B = 1e-4 the second
            // harmonic sits 0.26 cents sharp, which beats the 0.24 cent limit when J and K are
            // both 0.05.
            if (std::abs (std::log (q.omega / (q.harmonic * G))) * centsPerLog > 3.0 * std::sqrt (J * J + K * K) + 0.03
                || q.decay * fs >= 0.125)
                realString = true;
            else
                ++counted;
        }
        if (! realString && counted >= 2)
        {
            noteHint (s, A, true);
            return;
        }
    }
    if (slot.source == 1 && hasLowerFundamental (s, A, b))
        return;

    double F = std::sqrt (fundamental.omegaVariance) / fundamental.omega * centsPerLog;
    // The fundamental is left out so that the other harmonics can check it independently. A
    // mismatch beyond both 15 cents and three combined sigma rejects the reading.
    const auto model = stringModel (s, t);
    if (model.valid)
    {
        const double u1 = 0.5 / (1.0 + model.inharmonicity);
        const double I = std::sqrt ((2.0 * u1 * model.covariance + model.varLogF0 + u1 * u1 * model.varInharmonicity) * centsPerLog * centsPerLog + F * F);
        const double predicted = model.logF0 + 0.5 * std::log (1.0 + model.inharmonicity);
        if (std::abs (std::log (fundamental.omega) - predicted) * centsPerLog > std::max (3.0 * I, 15.0))
        {
            r.state = fallback;
            return;
        }
    }
    // Far from the target, A and F keep the fundamental's own values instead of the harmonic
    // average.
    if (! (std::abs (1200.0 * std::log2 (A / targets[(size_t) s])) > 3.0 * F + 100.0))
        combinedEstimate (s, t, A, F);
    // Ambiguous strings get twice the tolerance, because part of their estimate rests on predicted
    // harmonics. A NaN sigma fails the comparison and ends in state 0.
    if (F <= tolerance * (ambiguous[(size_t) s] ? 2.0 : 1.0))
    {
        passDecay[(size_t) s] = fundamental.decay * fs;
        r.measuredHz = (float) A;
        r.cents = (float) (1200.0 * std::log2 (A / targets[(size_t) s]));
        r.sigmaCents = (float) F;
        r.state = std::abs (r.cents) > 100.0f ? 3 : 2;
    }
    else
        r.state = 0;
}
