/*
 * Computes decibel responses by evaluating each biquad on the unit circle and adding the results,
 * since magnitudes in series multiply and their decibels add. rigCurveDb copies the running band
 * sections out of the player's view and passes them with the level tables to toneCurveDb;
 * eqBandsDb sums the EQ's own sections. Each path derives omega from the rate its sections belong
 * to.
 */
#include "editor/amp/Curves.h"

#include "capture/core/CapturedBlock.h"
#include "dsp/effects/PreampEq.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace ampcurves
{
double biquadMagnitude (const dsp::Biquad& s, double omega) noexcept
{
    const std::complex<double> z1 (std::cos (omega), -std::sin (omega));
    const auto z2 = z1 * z1;
    const auto numerator = s.b0 + s.b1 * z1 + s.b2 * z2;
    const auto denominator = 1.0 + s.a1 * z1 + s.a2 * z2;
    const auto h = numerator / denominator;
    return std::hypot (h.real(), h.imag());
}

double sectionDb (const dsp::Biquad& section, double omega) noexcept
{
    return 20.0 * std::log10 (std::max (biquadMagnitude (section, omega), 1e-12));
}

namespace
{
double tableDb (const std::vector<double>& grid, const std::vector<double>& table, double hz)
{
    if (table.empty() || table.size() != grid.size())
        return 0.0;
    if (hz <= grid.front())
        return table.front();
    if (hz >= grid.back())
        return table.back();
    // An hz above the first grid point gives a p of at least 1, so p − 1 is a valid index.
    const auto p = (size_t) (std::lower_bound (grid.begin(), grid.end(), hz) - grid.begin());
    const size_t i = p - 1;
    if (! (grid[p] > grid[i]))
        return table[i];
    // Between 100 and 400 Hz, 200 Hz is halfway in log frequency, so table values of 0 and 6 dB
    // give 3 dB.
    return table[i] + (table[p] - table[i]) * std::log (hz / grid[i]) / std::log (grid[p] / grid[i]);
}
} // namespace

double toneCurveDb (const std::vector<double>& gridHz, const std::array<std::vector<double>, 2>& curvesDb,
                    const std::vector<std::vector<dsp::Biquad>>& sections, double sampleRate, double hz)
{
    const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    const double omega = 2.0 * std::numbers::pi * hz / fs;
    double sum = 0.0;
    for (size_t part = 0; part < 2; ++part)
    {
        sum += tableDb (gridHz, curvesDb[part], hz);
        // A missing list of sections adds nothing; its level table still counts.
        if (part < sections.size())
            for (const auto& s : sections[part])
                sum += sectionDb (s, omega);
    }
    return sum;
}

double rigCurveDb (const core::CapturedBlock& block, double hz)
{
    const auto view = block.player().toneCurveView();
    std::vector<std::vector<dsp::Biquad>> sections (2);
    for (size_t part = 0; part < 2; ++part)
    {
        const auto& bands = view.bands[part];
        // The count is clamped to the array, so the copy cannot run past its end.
        sections[part].assign (bands.sections.begin(), bands.sections.begin() + std::clamp (bands.count, 0, (int) bands.sections.size()));
    }
    return toneCurveDb (view.gridHz, view.curveDb, sections, view.sampleRate, hz);
}

double eqBandsDb (const dsp::PreampEq& eq, double hz, int n)
{
    if (n <= 0)
        return 0.0;
    const double fs = eq.designRate();
    // The lower test is written negated so that a NaN also ends at 1 Hz.
    if (hz > 0.499 * fs)
        hz = 0.499 * fs;
    else if (! (hz >= 1.0))
        hz = 1.0;
    const double omega = 2.0 * std::numbers::pi * hz / fs;
    const auto& sections = eq.displaySections();
    double sum = 0.0;
    for (int k = 0; k < std::min (n, (int) sections.size()); ++k)
        sum += sectionDb (sections[(size_t) k], omega);
    return sum;
}
} // namespace ampcurves
