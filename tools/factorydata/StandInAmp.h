#pragma once

#include <string>
#include <vector>

/** The stand-in captures that the factory folder ships until real captures exist: NAM models
    written straight from a small amp structure of our own, not trained on any device. The
    structure is an input filter, a gain, a tanh stage and an output filter; a WaveNet of one
    layer holds it exactly (the layer's convolution is the gained input filter, its activation
    the tanh, the array's head convolution the output filter), and a Linear model holds the
    clean path without the tanh. */
namespace factorydata
{
/** One setting of the amp structure. */
struct AmpStructure
{
    std::vector<double> inputTaps;  ///< input filter, current sample first, gain included
    std::vector<double> outputTaps; ///< output filter, current sample first
    double outputScale = 1.0;       ///< level after the output filter
    bool saturates = true;          ///< tanh between the filters; false for a clean path
};

/** One stand-in voice: how its structure changes along its controls. */
struct Voice
{
    std::string id;           ///< pack file stem and rig id
    std::string name;         ///< the rig's display name
    std::string toneType;     ///< tone type word of the stage
    bool clean = false;       ///< played by a Linear model (no gain control)
    double gainLoDb = 0.0;    ///< gain at 1 kHz at the lowest gain step
    double gainHiDb = 0.0;    ///< gain at 1 kHz at the highest gain step
    double emphasis = 0.0;    ///< pre-emphasis of the input filter, 0 .. 1 (more cuts lows before the tanh)
    double cutoffHz = 7000.0; ///< corner of the output low-pass
    bool boost = false;       ///< has a "Boost" selector, off and on
};

/** The gain steps of every voice with a gain control, as value texts. */
const std::vector<std::string>& gainSteps();

/** dB added by the boost selector's "on" position. */
inline constexpr double boostDb = 9.0;

/** Every stand-in voice: the flagship's default capture and each lineup capture. */
const std::vector<Voice>& voices();

/** The structure of a voice at a gain step index (ignored for clean voices) and boost. */
AmpStructure structureOf (const Voice& voice, int gainStep, bool boostOn);

/** The structure's output for an input, in double precision, starting from silence. */
std::vector<double> evaluate (const AmpStructure& amp, const std::vector<double>& input);

/** The .nam text of a structure: a one-layer WaveNet, or a Linear model when it does not
    saturate. The metadata marks it a synthetic stand-in. */
std::string namText (const AmpStructure& amp, const Voice& voice, const std::string& label);

/** The rig description text of a voice's pack. */
std::string rigText (const Voice& voice);

/** The capture files of a voice's pack in rig order: file name and its .nam text. */
std::vector<std::pair<std::string, std::string>> packModels (const Voice& voice);

/** The sentence every stand-in carries in its metadata. */
extern const char* const standInNote;
} // namespace factorydata
