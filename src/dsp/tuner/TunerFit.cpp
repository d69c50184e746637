// The poly tuner's partial fitting: damped sinusoids fitted to the complex spectrum of the
// segment, band by band, with Levenberg-Marquardt steps and priors from the string models.

#include "dsp/tuner/TunerEngine.h"

#include <Eigen/Cholesky>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 2.0 * pi;
constexpr double infinity = std::numeric_limits<double>::infinity();
using cd = std::complex<double>;

// Sum of z^t and of t z^t over t < n, in closed form, or by their series near z = 1.
void geometricSums (cd z, cd zn, int n, cd& G, cd& D)
{
    const cd d = z - 1.0;
    // Within 1e-10 of z = 1 the closed forms would divide rounding noise by d or by d squared, so
    // both sums switch to their first-order expansion. For n = 4 that gives G = 4 + 6d and D = 6 +
    // 14d, where 14 is 0 + 1 + 4 + 9.
    if (std::norm (d) < 1e-20)
    {
        const double nn = n;
        G = nn + nn * (nn - 1.0) / 2.0 * d;
        D = nn * (nn - 1.0) / 2.0 + (2.0 * nn - 1.0) * (nn - 1.0) * nn / 6.0 * d;
        return;
    }
    // zn must be z to the power n. The caller tracks it from bin to bin, which spares a complex
    // power here.
    G = (zn - 1.0) / d;
    D = ((double) n * zn * d - z * (zn - 1.0)) / (d * d);
}

// Hann-windowed transform of e^(s t) at bins binLo .. binLo + count - 1 of an N-point
// spectrum, and its derivative in s.
void windowedTransform (cd s, int n, int N, int binLo, int count, cd* X, cd* dX)
{
    const cd rotate = std::polar (1.0, -twoPi / N);               // one bin further
    const cd rotateN = std::polar (1.0, -twoPi * (double) n / N); // the same, to the n-th power
    // The Hann window 0.5 - 0.5 cos(2 pi t / n) is a constant plus two exponentials, so the
    // windowed sum splits into three plain geometric sums weighted 0.5, -0.25 and -0.25. These two
    // factors shift z for the second and third sums.
    const cd up = std::polar (1.0, twoPi / n), down = std::polar (1.0, -twoPi / n);
    cd z = std::exp (s - cd (0.0, twoPi * binLo / N));
    cd zn = std::exp ((double) n * (s - cd (0.0, twoPi * binLo / N)));
    for (int k = 0; k < count; ++k)
    {
        // z e^(+-i 2 pi / n) raised to n is z^n itself.
        cd G0, D0, G1, D1, G2, D2;
        geometricSums (z, zn, n, G0, D0);
        geometricSums (z * up, zn, n, G1, D1);
        geometricSums (z * down, zn, n, G2, D2);
        X[k] = 0.5 * G0 - 0.25 * G1 - 0.25 * G2;
        // Differentiating e^(s t) in s brings down a factor t, so the derivative is the same
        // window mix taken over the D sums.
        if (dX != nullptr)
            dX[k] = 0.5 * D0 - 0.25 * D1 - 0.25 * D2;
        z *= rotate;
        zn *= rotateN;
    }
}
} // namespace

// Bands are runs of neighbours in frequency order, so the sort has to come first and a band needs
// just a start index and a count. Sorting moves the partials themselves, so an index taken before
// this call may point at another partial afterwards.
void TunerEngine::groupBands()
{
    // An insertion sort: stable, in place (std::stable_sort takes a buffer) and quick on the
    // nearly sorted list of later sweeps.
    for (int i = 1; i < partialsUsed; ++i)
    {
        const Partial moving = partials[(size_t) i];
        int j = i;
        for (; j > 0 && partials[(size_t) j - 1].omega > moving.omega; --j)
            partials[(size_t) j] = partials[(size_t) j - 1];
        partials[(size_t) j] = moving;
    }
    bandsUsed = 0;
    for (int i = 0; i < partialsUsed; ++i)
    {
        if (bandsUsed > 0)
        {
            auto& last = bands[(size_t) bandsUsed - 1];
            // The gap is measured to the previous partial, not to the start of the band, so a
            // chain can grow wide: partials at 10, 13 and 16 natural bins share a band, while one
            // at 20 opens the next. A full band is cut even when the next partial is close.
            if (last.count < maxBandPartials && partials[(size_t) i].omega - partials[(size_t) i - 1].omega < 3.5 * naturalBin)
            {
                ++last.count;
                continue;
            }
        }
        if (bandsUsed >= maxBands)
            break;
        bands[(size_t) bandsUsed++] = { i, 1, 0, 0, 0.0, 0.0, 0.0 };
    }
    const int N = fftPoints;
    const double c = N / twoPi;
    for (int b = 0; b < bandsUsed; ++b)
    {
        auto& band = bands[(size_t) b];
        const auto& first = partials[(size_t) band.first];
        const auto& last = partials[(size_t) (band.first + band.count - 1)];
        // c turns radians per sample into bins. The range leaves out bin 0 and bin N / 2, and the
        // maxBandBins cap cuts a wide band at its upper end.
        band.binLo = std::max (1, (int) std::floor ((first.omega - 2.5 * naturalBin) * c));
        band.binHi = std::min ({ band.binLo + maxBandBins - 1, (int) std::ceil ((last.omega + 2.5 * naturalBin) * c), N / 2 - 1 });
        band.binHi = std::max (band.binHi, band.binLo);
        for (int i = band.first; i < band.first + band.count; ++i)
        {
            auto& p = partials[(size_t) i];
            // Frequencies stay half a bin inside the band: bins 100 to 120 allow 100.5 to 119.5.
            // In a one-bin band the upper limit would drop below the lower one, which std::clamp
            // does not permit, hence the max.
            p.omegaLo = (band.binLo + 0.5) / c;
            p.omegaHi = std::max (p.omegaLo, (band.binHi - 0.5) / c);
            p.omega = std::clamp (p.omega, p.omegaLo, p.omegaHi);
        }
    }
}

// A real damped sinusoid is A e^(s t) plus its conjugate, so a bin of the model is A P + conj(A)
// M, with P taken at +omega and M at -omega. dP and dM are derivatives in the exponent s;
// bandResidual turns them into derivatives in omega and decay.
void TunerEngine::partialSpectrum (const Partial& p, int binLo, int count, cd* P, cd* M, cd* dP, cd* dM)
{
    const int n = segmentSamples, N = fftPoints;
    windowedTransform (cd (-p.decay, p.omega), n, N, binLo, count, P, dP);
    // The mirror image matters only near 0 Hz.
    if (2.0 * p.omega / naturalBin < 80.0)
        windowedTransform (cd (-p.decay, -p.omega), n, N, binLo, count, M, dM);
    else
        for (int k = 0; k < count; ++k)
        {
            // The callers use M whether or not the mirror counts, and the buffer may still hold an
            // earlier partial's values, so it has to be cleared.
            M[k] = 0.0;
            if (dM != nullptr)
                dM[k] = 0.0;
        }
    workDone += 16.0 * count;
}

void TunerEngine::subtractPartial (const Partial& p, int binLo, int count, cd* bins)
{
    cd* P = modelP.data();
    cd* M = modelM.data();
    partialSpectrum (p, binLo, count, P, M, nullptr, nullptr);
    for (int k = 0; k < count; ++k)
        bins[k] -= p.amplitude * P[k] + std::conj (p.amplitude) * M[k];
}

// The residual is observed minus model while the Jacobian holds derivatives of the model, so J^T r
// points downhill without a change of sign. observed must already hold this band's bins, as
// fitBand prepares them. Without withJacobian, jacobian keeps the columns of an earlier call, so
// code that reads it afterwards must ask for it here.
double TunerEngine::bandResidual (int b, const Partial* fitted, int p, bool withJacobian)
{
    const auto& band = bands[(size_t) b];
    const int count = band.binHi - band.binLo + 1;
    for (int k = 0; k < count; ++k)
        bandScratch[(size_t) k] = observed[(size_t) k];
    for (int j = 0; j < p; ++j)
    {
        cd* P = modelP.data() + (size_t) j * maxBandBins;
        cd* M = modelM.data() + (size_t) j * maxBandBins;
        cd* dP = modelDP.data() + (size_t) j * maxBandBins;
        cd* dM = modelDM.data() + (size_t) j * maxBandBins;
        partialSpectrum (fitted[j], band.binLo, count, P, M, withJacobian ? dP : nullptr, withJacobian ? dM : nullptr);
        const cd A = fitted[j].amplitude, Ac = std::conj (A);
        for (int k = 0; k < count; ++k)
        {
            bandScratch[(size_t) k] -= A * P[k] + Ac * M[k];
            if (! withJacobian)
                continue;
            const cd dRe = P[k] + M[k];
            const cd dIm = cd (0.0, 1.0) * (P[k] - M[k]);
            // With s = -decay + i omega, a step in omega multiplies dP by i. The mirror's exponent
            // is -decay - i omega, so dM gets -i. A step in decay gives -1 for both.
            const cd dOmega = cd (0.0, 1.0) * A * dP[k] - cd (0.0, 1.0) * Ac * dM[k];
            const cd dDecay = -A * dP[k] - Ac * dM[k];
            const cd columns[4] = { dRe, dIm, dOmega, dDecay };
            for (int c = 0; c < 4; ++c)
            {
                // A complex bin becomes two real rows, and partial j owns columns 4j to 4j + 3:
                // real amplitude, imaginary amplitude, omega, decay. The index arithmetic in
                // fitBand relies on this order.
                jacobian (2 * k, 4 * j + c) = columns[c].real();
                jacobian (2 * k + 1, 4 * j + c) = columns[c].imag();
            }
        }
    }
    double energy = 0.0;
    for (int k = 0; k < count; ++k)
    {
        residual (2 * k) = bandScratch[(size_t) k].real();
        residual (2 * k + 1) = bandScratch[(size_t) k].imag();
        energy += std::norm (bandScratch[(size_t) k]);
    }
    return energy;
}

double TunerEngine::priorCost (const Partial* fitted, int p) const noexcept
{
    // A sigma of zero means the partial has no such prior. ridge is set by fitBand from the band's
    // own bins, so costs compare between fits of one band with unchanged neighbours, not between
    // bands.
    double c = 0.0;
    for (int j = 0; j < p; ++j)
    {
        const auto& q = fitted[j];
        if (q.omegaPrior.sigma > 0.0)
            c += std::pow ((q.omega - q.omegaPrior.mean) / q.omegaPrior.sigma, 2.0);
        if (q.decayPrior.sigma > 0.0)
            c += std::pow ((q.decay - q.decayPrior.mean) / q.decayPrior.sigma, 2.0);
        c += ridge * std::norm (q.amplitude);
    }
    return c;
}

namespace
{
// The prior cost of a partial's frequency and decay priors at another place.
double priorsAt (const TunerEngine::Partial& q, double omega, double decay)
{
    double c = 0.0;
    if (q.omegaPrior.sigma > 0.0)
        c += std::pow ((omega - q.omegaPrior.mean) / q.omegaPrior.sigma, 2.0);
    if (q.decayPrior.sigma > 0.0)
        c += std::pow ((decay - q.decayPrior.mean) / q.decayPrior.sigma, 2.0);
    return c;
}

// Factors the m x m system in place and solves it; false when a pivot is not positive.
bool choleskySolve (Eigen::Ref<Eigen::MatrixXd> system, Eigen::Ref<Eigen::VectorXd> rhs)
{
    // Factoring through a Ref works in the caller's storage: the matrix is destroyed and rhs
    // becomes the solution. Callers therefore refill trial before each solve.
    Eigen::LLT<Eigen::Ref<Eigen::MatrixXd>> llt (system);
    if (llt.info() != Eigen::Success)
        return false;
    llt.solveInPlace (rhs);
    return rhs.allFinite();
}
} // namespace

// The stages are: clear the neighbours out of the band's bins, solve the amplitudes, refine all
// four parameters with damped steps, undo swapped labels, write back, estimate frequency
// variances. commitOnly ends after the amplitudes and leaves omega, decay and omegaVariance alone,
// while an iterationLimit of 0 without it skips the refinement but still computes variances.
// Inactive partials are not fitted. observed keeps the cleared bins afterwards, and refitBand
// reads them.
double TunerEngine::fitBand (int b, int iterationLimit, bool commitOnly)
{
    auto& band = bands[(size_t) b];
    const int N = fftPoints, n = segmentSamples;
    const int count = band.binHi - band.binLo + 1;
    for (int k = 0; k < count; ++k)
        observed[(size_t) k] = spectrum[(size_t) (band.binLo + k)];
    // Take out what the other bands explain near this one.
    const double reachLo = twoPi * band.binLo / N - 16.0 * naturalBin, reachHi = twoPi * band.binHi / N + 16.0 * naturalBin;
    for (int i = 0; i < partialsUsed; ++i)
    {
        if (i >= band.first && i < band.first + band.count)
            continue;
        const auto& q = partials[(size_t) i];
        if (q.active && q.amplitude != cd {} && q.omega >= reachLo && q.omega <= reachHi)
            subtractPartial (q, band.binLo, count, observed.data());
    }
    band.residualEnergy = 0.0;
    double largest = 0.0;
    for (int k = 0; k < count; ++k)
    {
        band.residualEnergy += std::norm (observed[(size_t) k]);
        largest = std::max (largest, std::abs (observed[(size_t) k]));
    }
    // A steady partial of complex amplitude A peaks near |A| n / 2, so 4 largest / n is about
    // twice the strongest amplitude in the band. With n = 4000 and a peak of 20, |A| is 0.01, the
    // scale 0.02 and the ridge 2500, so that amplitude costs 0.25. The floor keeps the ridge
    // finite for an empty band.
    ridge = 1.0 / std::pow (std::max (4.0 * largest / n, 1e-30), 2.0);

    int index[maxBandPartials];
    Partial fitted[maxBandPartials];
    int p = 0;
    for (int i = band.first; i < band.first + band.count; ++i)
        if (partials[(size_t) i].active && p < maxBandPartials)
        {
            index[p] = i;
            fitted[p++] = partials[(size_t) i];
        }
    if (p == 0)
    {
        // residualCost is a plain energy, whereas cost is in units of noiseUnit.
        band.residualCost = band.residualEnergy;
        band.cost = band.residualCost / noiseUnit;
        return band.cost;
    }

    const int rows = 2 * count, e = 4 * p;
    auto J = jacobian.topLeftCorner (rows, e);
    auto r = residual.head (rows);
    auto buildEquations = [&] (bool withPriors) {
        // Scalar factors folded into the products, so that Eigen writes them in place.
        normal.topLeftCorner (e, e).noalias() = (1.0 / noiseUnit) * (J.transpose() * J);
        gradient.head (e).noalias() = (1.0 / noiseUnit) * (J.transpose() * r);
        workDone += (double) rows * e * (e + 1);
        if (! withPriors)
            return;
        for (int j = 0; j < p; ++j)
        {
            const auto& q = fitted[j];
            // A prior adds its precision to the diagonal and pulls the gradient towards its mean.
            // Data and prior terms both leave out the factor 2 of a squared cost's derivative, so
            // they balance.
            normal (4 * j, 4 * j) += ridge;
            normal (4 * j + 1, 4 * j + 1) += ridge;
            gradient (4 * j) -= ridge * q.amplitude.real();
            gradient (4 * j + 1) -= ridge * q.amplitude.imag();
            if (q.omegaPrior.sigma > 0.0)
            {
                const double w = 1.0 / (q.omegaPrior.sigma * q.omegaPrior.sigma);
                normal (4 * j + 2, 4 * j + 2) += w;
                gradient (4 * j + 2) -= (q.omega - q.omegaPrior.mean) * w;
            }
            if (q.decayPrior.sigma > 0.0)
            {
                const double w = 1.0 / (q.decayPrior.sigma * q.decayPrior.sigma);
                normal (4 * j + 3, 4 * j + 3) += w;
                gradient (4 * j + 3) -= (q.decay - q.decayPrior.mean) * w;
            }
        }
    };

    // Amplitudes first: the model is linear in them, so one solve places them.
    double energy = bandResidual (b, fitted, p, true);
    buildEquations (false);
    {
        const int a = 2 * p;
        auto A = trial.topLeftCorner (a, a);
        auto x = solution.head (a);
        for (int j = 0; j < a; ++j)
        {
            // Picks the amplitude rows out of the four-parameter layout: 0, 1, 2, 3 map to 0, 1,
            // 4, 5.
            const int cj = 4 * (j / 2) + j % 2;
            x (j) = gradient (cj);
            for (int i = 0; i < a; ++i)
                A (i, j) = normal (4 * (i / 2) + i % 2, cj);
            // Two partials at nearly the same place make the matrix almost singular; the tiny
            // inflation helps the pivots stay positive.
            A (j, j) *= 1.000000001;
        }
        // The residual already has the current amplitudes taken out, so the solution is a
        // correction to add. If the solve fails, the starting amplitudes stand, along with their
        // energy and Jacobian.
        if (choleskySolve (A, x))
        {
            for (int j = 0; j < p; ++j)
                fitted[j].amplitude += cd (x (2 * j), x (2 * j + 1));
            energy = bandResidual (b, fitted, p, ! commitOnly && iterationLimit > 0);
        }
    }

    if (! commitOnly && iterationLimit > 0)
    {
        double c0 = energy / noiseUnit + priorCost (fitted, p);
        double lambda = 0.001;
        int iterations = 0;
        bool go = true;
        while (go)
        {
            // The Jacobian and residual are those of the accepted parameters.
            buildEquations (true);
            bool accepted = false;
            for (int attempt = 0; attempt < 10 && ! accepted; ++attempt)
            {
                // trial is refilled from normal because the last attempt's factorisation overwrote
                // it. normal and gradient still belong to the accepted parameters, even though a
                // rejected attempt has replaced the Jacobian and residual.
                auto A = trial.topLeftCorner (e, e);
                auto x = solution.head (e);
                A = normal.topLeftCorner (e, e);
                const double largestDiagonal = A.diagonal().maxCoeff();
                // Damping scales with the diagonal, so it suits parameters of very different size.
                // The 1e-12 term still damps a direction the data barely sees.
                for (int i = 0; i < e; ++i)
                    A (i, i) += 1e-300 + lambda * std::max (1e-12 * largestDiagonal, normal (i, i));
                x = gradient.head (e);
                if (! choleskySolve (A, x))
                {
                    lambda *= 10.0;
                    continue;
                }
                Partial tried[maxBandPartials];
                for (int j = 0; j < p; ++j)
                {
                    tried[j] = fitted[j];
                    tried[j].amplitude += cd (x (4 * j), x (4 * j + 1));
                    // The clamps come before the cost is evaluated, so a step is judged where it
                    // really lands. The decay limits let the envelope change by a factor between e
                    // and e^-40 over the segment.
                    tried[j].omega = std::clamp (tried[j].omega + x (4 * j + 2), tried[j].omegaLo, tried[j].omegaHi);
                    tried[j].decay = std::clamp (tried[j].decay + x (4 * j + 3), -1.0 / n, 40.0 / n);
                }
                const double trialEnergy = bandResidual (b, tried, p, true);
                const double c1 = trialEnergy / noiseUnit + priorCost (tried, p);
                // A NaN cost fails this comparison and counts as a rejection. From lambda = 0.001,
                // two rejections give 0.064 and an acceptance then gives 0.0128. Accepted steps
                // alone count towards iterationLimit.
                if (c1 < c0)
                {
                    accepted = true;
                    std::copy (tried, tried + p, fitted);
                    energy = trialEnergy;
                    lambda = std::max (1e-12, 0.2 * lambda);
                    ++iterations;
                    if (c0 - c1 < 1e-10 * c1 + 1e-12 || iterations >= iterationLimit)
                        go = false;
                    c0 = c1;
                }
                else
                    lambda *= 8.0;
            }
            if (! accepted)
            {
                // Restore the Jacobian of the last accepted parameters for the variances.
                energy = bandResidual (b, fitted, p, true);
                go = false;
            }
        }

        // Label swaps: two partials trade places when each sits where the other's priors expect.
        bool swapped = false;
        // Amplitude, omega and decay change places while priors, limits and string stay with their
        // slot, so the modelled sound is the same. With means 1.00 and 1.10, sigma 0.01 and fits
        // at 1.10 and 1.00, the cost falls from 200 to 0. The factor just below 1 stops near ties
        // from swapping back and forth, and the rounds are bounded by p.
        for (int round = 0; round < p; ++round)
        {
            bool any = false;
            for (int u = 0; u < p; ++u)
                for (int v = u + 1; v < p; ++v)
                {
                    auto& a = fitted[u];
                    auto& c = fitted[v];
                    const double now = priorsAt (a, a.omega, a.decay) + priorsAt (c, c.omega, c.decay);
                    const double crossed = priorsAt (a, c.omega, c.decay) + priorsAt (c, a.omega, a.decay);
                    if (crossed < 0.999999999 * now && c.omega >= a.omegaLo && c.omega <= a.omegaHi && a.omega >= c.omegaLo
                        && a.omega <= c.omegaHi)
                    {
                        std::swap (a.amplitude, c.amplitude);
                        std::swap (a.omega, c.omega);
                        std::swap (a.decay, c.decay);
                        any = swapped = true;
                    }
                }
            if (! any)
                break;
        }
        // The Jacobian's columns follow the slots, so after a swap they must be rebuilt before the
        // variances use them.
        if (swapped)
            energy = bandResidual (b, fitted, p, true);
    }

    for (int j = 0; j < p; ++j)
    {
        auto& q = partials[(size_t) index[j]];
        if (commitOnly)
            q.amplitude = fitted[j].amplitude;
        else
        {
            q.amplitude = fitted[j].amplitude;
            q.omega = fitted[j].omega;
            q.decay = fitted[j].decay;
        }
    }
    band.residualCost = energy;
    band.cost = energy / noiseUnit + priorCost (fitted, p);
    if (commitOnly)
        return band.cost;

    // Frequency variances from the Fisher information of the final fit.
    if (iterationLimit <= 0)
        energy = bandResidual (b, fitted, p, true);
    // Zero padding spreads the information of one bin over N / n bins. A partial's four real
    // parameters equal two complex ones, hence 2 p N / n: with N = 4n, 40 bins and 2 partials, 24
    // remain.
    const double dof = (double) count - 2.0 * p * N / n;
    const double s2 = energy / std::max (1.0, dof);
    // Rescales the equations to the scatter actually left over, but not below noisePower. The half
    // splits the power between real and imaginary parts, and N / n stops overlapping bins from
    // counting as independent evidence.
    const double k = noiseUnit / (N * 0.5 * std::max (s2, noisePower) / n);
    for (int w = 0; w < p; ++w)
    {
        auto& q = partials[(size_t) index[w]];
        if (q.string < 0)
            continue;
        auto A = trial.topLeftCorner (e, e);
        auto x = solution.head (e);
        A.noalias() = (k / noiseUnit) * (J.transpose() * J);
        workDone += (double) rows * e * (e + 1);
        for (int j = 0; j < p; ++j)
        {
            A (4 * j, 4 * j) += ridge;
            A (4 * j + 1, 4 * j + 1) += ridge;
            // Partial w's own frequency prior is left out, so its variance reflects the spectrum
            // and not the string model's prediction.
            if (j != w && fitted[j].omegaPrior.sigma > 0.0)
                A (4 * j + 2, 4 * j + 2) += 1.0 / (fitted[j].omegaPrior.sigma * fitted[j].omegaPrior.sigma);
            if (fitted[j].decayPrior.sigma > 0.0)
                A (4 * j + 3, 4 * j + 3) += 1.0 / (fitted[j].decayPrior.sigma * fitted[j].decayPrior.sigma);
        }
        A.diagonal() *= 1.000000000001;
        x.setZero();
        // Solving for a unit vector yields one column of the inverse, whose entry at the same
        // index is the variance of omega. A failed solve reports infinity, meaning no usable
        // frequency information.
        x (4 * w + 2) = 1.0;
        q.omegaVariance = choleskySolve (A, x) && x (4 * w + 2) > 0.0 ? x (4 * w + 2) : infinity;
    }
    return band.cost;
}

// Renews the frequency priors from the string models, then fits the band. A band with a seed, or
// with partials of differing string values, can settle in a wrong arrangement, so it gets a fresh
// start as well and the cheaper result is kept.
void TunerEngine::refitBand (int b, int thisSweep)
{
    auto& band = bands[(size_t) b];
    constexpr double twoCents = 0.0011552453009332421;
    bool hasSeed = false, mixed = false;
    int firstString = -2;
    for (int i = band.first; i < band.first + band.count; ++i)
    {
        auto& q = partials[(size_t) i];
        hasSeed = hasSeed || q.seed;
        if (firstString == -2)
            firstString = q.string;
        else if (q.string != firstString)
            mixed = true;
        if (q.string < 0)
            continue;
        const auto model = stringModel (q.string, i);
        if (model.valid)
        {
            const double h = q.harmonic, B = model.inharmonicity;
            // Stiff strings run sharp: for h = 10 and B = 0.0001 the root is about 1.005, some 8.6
            // cents above the plain tenth harmonic.
            const double mean = h * std::exp (model.logF0) * std::sqrt (1.0 + B * h * h);
            const double u = h * h / (2.0 * (1.0 + B * h * h));
            // u is the derivative of log frequency in B, so this carries the model's uncertainty
            // over to this harmonic. Two cents are added in quadrature below, which keeps sigma
            // above zero even for a very certain model.
            const double varH = model.varLogF0 + 2.0 * u * model.covariance + u * u * model.varInharmonicity;
            q.omegaPrior = { mean, mean * std::sqrt (twoCents * twoCents + std::max (0.0, varH)) };
        }
        else
            q.omegaPrior = {};
    }
    const int iterations = thisSweep == 0 ? 40 : 20;
    if (! hasSeed && ! mixed)
    {
        fitBand (b, iterations, false);
        return;
    }

    // Two starts: the partials as they stand, and a fresh one from the priors.
    Partial kept[maxBandPartials];
    std::copy (partials.begin() + band.first, partials.begin() + band.first + band.count, kept);
    double firstCost = infinity;
    Partial firstFit[maxBandPartials];
    // In sweep 0 firstCost stays infinite, so the fresh start wins. Later the band is put back as
    // it was, so that both starts begin from the same state.
    if (thisSweep > 0)
    {
        firstCost = fitBand (b, 20, false);
        std::copy (partials.begin() + band.first, partials.begin() + band.first + band.count, firstFit);
        std::copy (kept, kept + band.count, partials.begin() + band.first);
    }
    for (int i = band.first; i < band.first + band.count; ++i)
    {
        auto& q = partials[(size_t) i];
        if (q.seed)
            q.active = false;
        else if (q.omegaPrior.sigma > 0.0)
            q.omega = std::clamp (q.omegaPrior.mean, q.omegaLo, q.omegaHi);
        q.amplitude = {};
    }
    // Sets the amplitudes of the non-seed partials at their prior frequencies and leaves observed
    // ready for the residual below.
    fitBand (b, 0, true);
    if (hasSeed)
    {
        // Seeds start where the residual is largest, each at a bin of its own.
        const int count = band.binHi - band.binLo + 1;
        for (int k = 0; k < count; ++k)
            bandScratch[(size_t) k] = observed[(size_t) k];
        for (int i = band.first; i < band.first + band.count; ++i)
            if (partials[(size_t) i].active && partials[(size_t) i].amplitude != cd {})
                subtractPartial (partials[(size_t) i], band.binLo, count, bandScratch.data());
        const double c = fftPoints / twoPi;
        for (int i = band.first; i < band.first + band.count; ++i)
        {
            auto& q = partials[(size_t) i];
            if (! q.seed)
                continue;
            int best = -1;
            for (int k = 0; k < count; ++k)
            {
                const double omega = (band.binLo + k) / c;
                if (omega < q.omegaLo || omega > q.omegaHi)
                    continue;
                if (best < 0 || std::norm (bandScratch[(size_t) k]) > std::norm (bandScratch[(size_t) best]))
                    best = k;
            }
            q.active = true;
            q.amplitude = {};
            if (best >= 0)
            {
                q.omega = (band.binLo + best) / c;
                // The next seed looks elsewhere.
                const int spread = std::max (1, (int) std::lround (naturalBin * c));
                // Blanks the peak just taken, so two seeds do not begin on the same spot, where
                // their columns would coincide.
                for (int k = std::max (0, best - spread); k <= std::min (count - 1, best + spread); ++k)
                    bandScratch[(size_t) k] = 0.0;
            }
        }
    }
    const double secondCost = fitBand (b, iterations, false);
    if (firstCost < secondCost)
    {
        // The copy brings back the first fit with its variances. The amplitude-only call then
        // brings the band's cost fields into line with it.
        std::copy (firstFit, firstFit + band.count, partials.begin() + band.first);
        fitBand (b, 0, true);
    }
}
