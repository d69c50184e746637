#pragma once

#include <vector>

namespace dsp
{
/** max(count, 2) frequencies from lowHz to highHz, equally spaced in log frequency. */
std::vector<double> logGrid (double lowHz, double highHz, int count);

/** A copy of a dB curve held flat outside [lowHz, highHz]: entries below the band take the
    value of the first grid point inside it, entries above that of the last. Curve and grid
    of different lengths, or high not above low, give an unchanged copy; a positive band
    whose low edge is not below its high edge gives a flat (all 0 dB) curve. */
std::vector<double> holdOutside (const std::vector<double>& curveDb, const std::vector<double>& gridHz, double lowHz,
                                 double highHz);

/** A dB curve's level at a frequency: linear in log frequency between the neighbouring grid
    points (found by bisection), held at its end values outside the grid. Curve and grid must
    have the same, non-zero length. */
double curveLevelAt (const std::vector<double>& curveDb, const std::vector<double>& gridHz, double frequencyHz);

/** 1024 minimum-phase FIR taps whose magnitude follows a dB curve on an ascending frequency
    grid (interpolated in log frequency, held at the ends). Empty when no filter is needed
    or possible: fewer than 2 points, curve and grid of different lengths, a rate not above
    0, or a curve within 0.05 dB of flat. Allocates; not for the audio thread. */
std::vector<float> firFromCurve (const std::vector<double>& curveDb, const std::vector<double>& gridHz, double sampleRateHz);
} // namespace dsp
