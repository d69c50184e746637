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
    bool bright = false;      ///< has a "Bright" switch, off and on, that the player chooses freely
};

/** The gain steps of every voice with a gain control, as the knob numbers (0 .. 10) that
    name the files. */
const std::vector<std::string>& gainSteps();

/** The gain knob's travel in degrees: a step's setting is where the knob stood, so that a
    saved capture can say its clock position. */
inline constexpr int dialSweepDegrees = 270;

/** The setting text of a gain step: the knob's angle in whole degrees along its travel. */
std::string gainSetting (int step);

/** One knob of a stand-in's tone stack: a filter section after the amp, swept from its full
    cut (knob at 0) through flat (at the reference, 5) to its full boost (at 10). */
struct ToneKnob
{
    enum class Shape
    {
        lowShelf,
        bell,
        highShelf
    };
    std::string name;
    Shape shape = Shape::bell;
    double hz = 1000.0;
    double q = 0.707;
    double cutDb = -12.0;  ///< gain at the knob's lowest step
    double boostDb = 12.0; ///< gain at its highest step
};

/** Steps of a tone knob and the neutral one. */
inline constexpr int toneSweep = 10;
inline constexpr int toneReference = 5;

/** The tone stack of a voice, in knob order: Bass, Middle and Treble for every console voice,
    Presence where the voice drives harder, Depth on the hi-gain ones; none for the flagship's
    own capture, whose amp panel has an equaliser of its own. */
std::vector<ToneKnob> toneStackOf (const Voice& voice);

/** dB added by the boost selector's "on" position. */
inline constexpr double boostDb = 9.0;

/** Every stand-in voice: the flagship's default capture and each lineup capture. */
const std::vector<Voice>& voices();

/** The structure of a voice at a gain step index (ignored for clean voices), boost and
    bright switch: bright cuts more lows before the tanh and opens the output low-pass. */
AmpStructure structureOf (const Voice& voice, int gainStep, bool boostOn, bool brightOn = false);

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
