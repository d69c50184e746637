#pragma once

#include "dsp/core/Biquad.h"

#include <array>
#include <vector>

namespace dsp
{
class PreampEq;
}
namespace core
{
class CapturedBlock;
}

/** Response curves in dB for the amp block's drawings: the device's own tone and the EQ. */
namespace ampcurves
{
/** |H(e^jω)| of one section (a0 = 1) at ω radians per sample. */
double biquadMagnitude (const dsp::Biquad& section, double omega) noexcept;

/** A section's response in dB, floored at −240 dB (a magnitude of 1e-12). */
double sectionDb (const dsp::Biquad& section, double omega) noexcept;

/** The rig's own tone in dB at hz, from its grid, its two placements' level curves
    (interpolated in log frequency, held beyond the grid's ends; a curve of another length than
    the grid adds nothing) and their band sections at their rate (48000 when not positive). */
double toneCurveDb (const std::vector<double>& gridHz, const std::array<std::vector<double>, 2>& curvesDb,
                    const std::vector<std::vector<dsp::Biquad>>& sections, double sampleRate, double hz);

/** toneCurveDb of the rig the captured block plays. Message thread. */
double rigCurveDb (const core::CapturedBlock& block, double hz);

/** The sum in dB of the EQ's first n sections at hz, which is clamped to 0.499 of the EQ's
    rate and then to at least 1 Hz; 0 for n ≤ 0. Sections that do not run hold the identity. */
double eqBandsDb (const dsp::PreampEq& eq, double hz, int n);
} // namespace ampcurves
