#pragma once

#include <vector>

/** The arithmetic of the capture pump's gain and boost mapping, apart from the processor. */
namespace capturepump
{
/** The captured block's input gain for a rig without a gain control: the gain knob (0..10,
    5 neutral) drives the captures by -20..+20 dB. */
float plainGainFor (float gainKnob) noexcept;

/** A gain control position moved two steps up its table of step values. */
struct Boosted
{
    double value = 0.0;  ///< where the gain control goes
    double beyond = 0.0; ///< steps beyond the table's top (each worth 3 dB of level)
};

/** Moves x two steps up the step table (steps in rig order): past the top the control stays
    at the top and the steps left over are returned as beyond. */
Boosted twoStepsUp (double x, const std::vector<double>& steps) noexcept;
} // namespace capturepump
