// The poly tuner's mains hum finder: 50 or 60 Hz and its harmonics in the quiet, steady
// stretches between plucks.

#include "dsp/tuner/TunerEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;

// One detected line: its harmonic number, its measured frequency and its Hann-windowed spectral
// magnitude.
struct Harmonic
{
    int i = 0;
    double hz = 0.0, magnitude = 0.0;
};
} // namespace

// Evaluates one frequency that need not lie on a bin. Window and scaling match the FFT in
// analyseHum, so its magnitudes compare directly with those there.
std::complex<double> TunerEngine::hannDft (uint64_t start, int count, double hz)
{
    std::complex<double> sum {};
    if (count <= 0)
        return sum;
    const std::complex<double> step = std::polar (1.0, -twoPi * hz / decimatedRateHz);
    std::complex<double> phasor = 1.0;
    for (int k = 0; k < count; ++k)
    {
        sum += (0.5 - 0.5 * std::cos (twoPi * k / count)) * (double) historyAt (start + (uint64_t) k) * phasor;
        phasor *= step;
        if ((k & 255) == 255) // keep the rotating phasor on the unit circle
            phasor /= std::abs (phasor);
    }
    workDone += 8.0 * count;
    return sum;
}

void TunerEngine::analyseHum()
{
    const uint64_t n = decimated;
    lastHumRun = n;
    // The newest 50 ms are left out. The min calls keep the unsigned subtractions from wrapping
    // early in a recording.
    const uint64_t end = n - std::min<uint64_t> ((uint64_t) std::lround (0.05 * decimatedRateHz), n);
    uint64_t start = std::max (end - std::min<uint64_t> ((uint64_t) std::lround (0.6 * decimatedRateHz), end),
                               n - std::min<uint64_t> (n, historySize - 1));
    if (onsetSeen)
        start = std::max (start, onsetAt + (uint64_t) std::lround (0.1 * decimatedRateHz));
    // Order is tested before the subtraction, which would wrap. At 4000 Hz with n = 10000 and no
    // onset, the stretch is 7400 to 9800; an onset at 8000 moves the start to 8400 and leaves 1400
    // samples, just enough. Returning here keeps the earlier result.
    if (! (start < end) || end - start < (uint64_t) std::lround (0.35 * decimatedRateHz))
        return;
    const int j = (int) (end - start);
    const int b = j / 2;

    double E1 = 0.0, E2 = 0.0;
    for (int k = 0; k < j; ++k)
    {
        const double x = historyAt (start + (uint64_t) k);
        (k < b ? E1 : E2) += x * x;
    }
    // The limit lies 35 dB below peakPower.
    if (afterOnset && (E1 + E2) / j > std::pow (10.0, -3.5) * peakPower)
        return; // the pluck still rings
    if (E1 + E2 <= 0.0)
    {
        humFundamental = 0.0;
        humHarmonics = 0;
        return;
    }
    // A quarter of a decibel allows the halves to differ by about 6 percent in power.
    if (std::abs (10.0 * std::log10 ((E2 / (j - b) + 1e-30) / (E1 / b + 1e-30))) > 0.25)
        return; // not steady

    const double T = j / decimatedRateHz;
    // Padding to at least four times the length, where maxFft allows, gives closely spaced bins
    // for finding peaks.
    int G = 2;
    while (G < 4 * j && G < maxFft)
        G *= 2;
    for (int k = 0; k < G; ++k)
        humSpectrum[(size_t) k] = k < j ? (0.5 - 0.5 * std::cos (twoPi * k / j)) * (double) historyAt (start + (uint64_t) k) : 0.0;
    runFft (humSpectrum.data(), G);
    double* m = humMagnitudes.data();
    for (int k = 0; k <= G / 2; ++k)
        m[k] = std::abs (humSpectrum[(size_t) k]);
    const double o = decimatedRateHz / G;
    const double levelFloor = floorLevel * j / 16.0;
    auto binOf = [&] (double hz) { return std::clamp ((int) std::lround (hz / o), 0, G / 2); };
    auto localNoise = [&] (double hz) {
        // The points lie outside the Hann main lobe, which reaches 2 / T. Averaging the two lowest
        // of four keeps a strong line on one side from raising the estimate.
        double v[4] = { m[binOf (hz - 4.0 / T)], m[binOf (hz - 6.0 / T)], m[binOf (hz + 4.0 / T)], m[binOf (hz + 6.0 / T)] };
        std::sort (v, v + 4);
        return 0.5 * (v[0] + v[1]) + 1e-12;
    };
    auto halvesAgree = [&] (double hz, double level, double noise) {
        // A ringing string fades between the halves, hum does not. The tolerance widens for weak
        // lines: at ten times the noise it is 1.1 dB.
        const double V = std::abs (hannDft (start, b, hz)), W = std::abs (hannDft (start + (uint64_t) b, j - b, hz));
        return V > 0.0 && W > 0.0 && std::abs (20.0 * std::log10 (W / V)) <= 10.0 * noise / level + 0.1;
    };

    struct Candidate
    {
        double f0 = 0.0;
        uint32_t mask = 0;
        int count = 0;
        double energy = 0.0;
    };
    Candidate best[2];
    const double mains[2] = { 50.0, 60.0 };
    for (int c = 0; c < 2; ++c)
    {
        const double M = mains[c];
        Harmonic found[20];
        int count = 0;
        for (int i = 1; i <= 20 && M * i <= maxAnalysis; ++i)
        {
            // The search width grows with the harmonic: 49.7 to 50.3 Hz for the first, 497 to 503
            // Hz for the tenth. The bounds keep both neighbours of a peak inside the array.
            const int lo = std::max (1, (int) std::ceil ((M * i - 0.3 * i) / o));
            const int hi = std::min ((int) std::floor ((M * i + 0.3 * i) / o), G / 2 - 1);
            int k = -1;
            for (int q = lo; q <= hi; ++q)
                if (m[q] >= m[q - 1] && m[q] >= m[q + 1] && (k < 0 || m[q] > m[k]))
                    k = q;
            if (k < 0)
                continue;
            const double D = std::log (m[k - 1] + 1e-300), E = std::log (m[k] + 1e-300), F = std::log (m[k + 1] + 1e-300);
            const double Gc = D - 2.0 * E + F;
            // A parabola through three log magnitudes refines the peak: for -1, 0 and -2 it moves
            // a sixth of a bin to the left.
            const double delta = Gc < 0.0 ? std::clamp (0.5 * (D - F) / Gc, -0.5, 0.5) : 0.0;
            const double J = (k + delta) * o, I = std::exp (E - 0.25 * (D - F) * delta);
            const double L = localNoise (J);
            if (I > 3.16 * L && I > levelFloor && halvesAgree (J, I, L))
                found[count++] = { i, J, I };
        }

        // The fundamental from the accepted harmonics, dropping the worst fit until all agree.
        double u = 0.0;
        bool stands = false;
        while (count > 0)
        {
            double num = 0.0, den = 0.0;
            for (int q = 0; q < count; ++q)
            {
                num += found[q].magnitude * found[q].magnitude * found[q].i * found[q].hz;
                den += found[q].magnitude * found[q].magnitude * found[q].i * found[q].i;
            }
            // Least squares through zero, weighted by squared magnitude, so strong and high
            // harmonics steer the fundamental. A lone harmonic fits itself, which ends the loop.
            u = num / den;
            int worst = 0;
            for (int q = 1; q < count; ++q)
                if (std::abs (found[q].hz - found[q].i * u) > std::abs (found[worst].hz - found[worst].i * u))
                    worst = q;
            if (std::abs (found[worst].hz - found[worst].i * u) <= 0.25 / T)
            {
                stands = true;
                break;
            }
            std::copy (found + worst + 1, found + count, found + worst);
            --count;
        }
        if (! stands)
            continue;

        Candidate& cand = best[c];
        cand.f0 = u;
        for (int q = 0; q < count; ++q)
        {
            // Bit i stands for harmonic i, so bit 0 stays clear.
            cand.mask |= 1u << found[q].i;
            cand.energy += found[q].magnitude * found[q].magnitude;
        }
        cand.count = count;
        // With the fundamental known, the missing harmonics are tested at their exact multiples,
        // which can recover a line that gave no acceptable peak. It must still top the spectrum
        // 0.35 / T to either side.
        for (int q = 1; q <= 20 && q * u <= maxAnalysis; ++q)
        {
            if ((cand.mask >> q) & 1u)
                continue;
            const double C = q * u;
            const double E = std::abs (hannDft (start, j, C));
            const double L = localNoise (C);
            if (E >= m[binOf (C - 0.35 / T)] && E >= m[binOf (C + 0.35 / T)] && E > 3.16 * L && E > levelFloor
                && halvesAgree (C, E, L))
            {
                cand.mask |= 1u << q;
                ++cand.count;
                cand.energy += E * E;
            }
        }
    }
    // More harmonics win, then more energy; a full tie goes to 50 Hz. With no harmonics for
    // either, the stored hum is cleared.
    const Candidate& chosen = (best[1].count > best[0].count || (best[1].count == best[0].count && best[1].energy > best[0].energy))
                                  ? best[1]
                                  : best[0];
    humFundamental = chosen.count > 0 ? chosen.f0 : 0.0;
    humHarmonics = chosen.count > 0 ? chosen.mask : 0u;
}
