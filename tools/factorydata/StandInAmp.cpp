/*
 * Turns a fixed table of amp voices into the texts of a pack: one .nam model for each combination
 * of control settings, and one rig description that lists those models. For each combination,
 * packModels has structureOf turn the voice into filter taps and a level, and namText writes these
 * as model weights. rigText walks the same combinations through forEachModel and fileName, so its
 * file list agrees with the models in names and order. evaluate runs a structure directly in
 * double precision, without going through the model text. Beyond two constant tables built on
 * first use, no state is kept between calls.
 */
#include "StandInAmp.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

namespace factorydata
{
namespace
{
// The filters are designed for this rate and namText writes it as the model's sample_rate, so both
// change together.
constexpr double rateHz = 48000.0;
// Odd, so that the integer half (16) is the exact centre tap and the filter stays symmetric.
constexpr int outputTapCount = 33;
// Output level of the tanh path only; the clean path keeps the default of 1.0.
constexpr double saturatedLevel = 0.5;

// A Hann-windowed sinc low-pass of unit gain at DC, centred so it has linear phase.
std::vector<double> lowPass (double cutoffHz)
{
    std::vector<double> taps (outputTapCount);
    const double fc = cutoffHz / rateHz;
    const int middle = outputTapCount / 2;
    double sum = 0.0;
    for (int i = 0; i < outputTapCount; ++i)
    {
        const int k = i - middle;
        // At the centre the quotient would be 0 / 0, so its limit, 2 fc, is used. For 6000 Hz fc
        // is 0.125 and the centre tap starts at 0.25.
        const double sinc = k == 0 ? 2.0 * fc : std::sin (2.0 * std::numbers::pi * fc * k) / (std::numbers::pi * k);
        // The + 1 on both sides keeps the window's zeros just outside the taps, so the end taps
        // still count; the centre, i = 16, gets 17 / 34 of a turn and so a weight of exactly 1.
        const double window = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (i + 1) / (outputTapCount + 1));
        taps[(size_t) i] = sinc * window;
        sum += taps[(size_t) i];
    }
    // Windowing shifts the gain at DC, so dividing by the sum brings it back to 1.
    for (auto& t : taps)
        t /= sum;
    return taps;
}

// A first-order pre-emphasis (1 - a z^-1) scaled to the given gain at 1 kHz.
std::vector<double> emphasised (double a, double gainDb)
{
    const double w = 2.0 * std::numbers::pi * 1000.0 / rateHz;
    // The filter's magnitude at 1 kHz, divided out below so that gainDb holds there whatever a is.
    // With a = 0.5 it is about 0.508, so 6 dB gives the taps 3.92 and -1.96.
    const double atKiloHertz = std::abs (1.0 - a * std::polar (1.0, -w));
    const double g = std::pow (10.0, gainDb / 20.0) / atKiloHertz;
    return { g, -a * g };
}

// Merges two filters in series into one, which is valid only with nothing nonlinear between them;
// namText uses it just for structures that do not saturate. Two input taps and 33 output taps give
// 34.
std::vector<double> convolved (const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> out (a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            out[i + j] += a[i] * b[j];
    return out;
}

// What the file holds: the loader rounds every weight to float.
double stored (double v) { return (double) (float) v; }

nlohmann::json metadataOf (const Voice& voice, const std::string& label)
{
    return {
        { "name", voice.name + " " + label },
        { "modeled_by", "Quillmoor factory data (synthetic stand-in)" },
        { "gear_make", "Quillmoor" },
        { "gear_model", voice.name },
        { "gear_type", "amp" },
        { "tone_type", voice.toneType },
        { "synthetic", true },
        { "note", standInNote },
    };
}

// Equal gain ends are what make a voice clean, not its tone word. The gain value of such a voice
// counts only with the boost on, because structureOf plays the clean path at unity gain.
Voice voice (const char* id, const char* name, const char* tone, double lo, double hi, double emphasis,
             double cutoffHz, bool boost)
{
    Voice v;
    v.id = id;
    v.name = name;
    v.toneType = tone;
    v.clean = lo == hi;
    v.gainLoDb = lo;
    v.gainHiDb = hi;
    v.emphasis = emphasis;
    v.cutoffHz = cutoffHz;
    v.boost = boost;
    // The dashboards' voices, whose lineups hold the boost in their turbo channels, leave
    // the player a switch of their own.
    v.bright = boost;
    return v;
}
} // namespace

const char* const standInNote =
    "Synthetic stand-in: written from a small amp structure (input filter, gain, tanh, output filter), "
    "not a capture of a real device.";

// Each string serves as a number in gainSetting, as part of a file name and as a label in the rig,
// so it must parse as a number and suit a file name.
const std::vector<std::string>& gainSteps()
{
    static const std::vector<std::string> steps { "1", "3", "5", "7", "9" };
    return steps;
}

// Step 1 is knob "3", so 0.3 of 270 degrees gives "81". Rounding, not truncating, keeps a product
// that lands just under a whole degree from losing one. The step must be a valid index into
// gainSteps.
std::string gainSetting (int step)
{
    const double knob = std::stod (gainSteps()[(size_t) step]);
    return std::to_string ((int) std::lround (knob / 10.0 * dialSweepDegrees));
}

// Matches the id and tone words exactly, so a respelt one in the table changes the stack without
// an error. An empty result makes rigText leave out the "tone" entry.
std::vector<ToneKnob> toneStackOf (const Voice& voice)
{
    if (voice.id == "Varnel Crunch")
        return {};
    using Shape = ToneKnob::Shape;
    // Darker voices get a lower treble corner and a deeper middle; harder ones more presence.
    const bool clean = voice.toneType == "clean";
    // The treble corner is half the voice's cutoff, at most 3200 Hz: a cutoff of 6000 gives 3000,
    // while 7500 would give 3750 and is held at 3200.
    std::vector<ToneKnob> stack {
        { "Bass", Shape::lowShelf, 120.0, 0.707, -12.0, 12.0 },
        { "Middle", Shape::bell, clean ? 800.0 : 650.0, 0.8, -10.0, 10.0 },
        { "Treble", Shape::highShelf, std::min (3200.0, voice.cutoffHz * 0.5), 0.707, -12.0, 12.0 },
    };
    if (! clean)
        stack.push_back ({ "Presence", Shape::highShelf, 4500.0, 0.9, -8.0, 8.0 });
    if (voice.toneType == "hi-gain")
        stack.push_back ({ "Depth", Shape::lowShelf, 80.0, 0.9, -8.0, 8.0 });
    return stack;
}

const std::vector<Voice>& voices()
{
    // Clean voices have equal ends: one Linear model, no gain control.
    static const std::vector<Voice> list {
        voice ("Varnel Crunch", "Varnel Crunch", "crunch", 6.0, 30.0, 0.5, 6000.0, false),
        voice ("guitar-butler-clean-527c", "Butler Clean", "clean", 0.0, 0.0, 0.2, 7500.0, false),
        voice ("guitar-butler-dirty-e2fe", "Butler Dirty", "crunch", 10.0, 34.0, 0.6, 5500.0, false),
        voice ("vintry-normal", "Vintry Normal", "clean", 0.0, 0.0, 0.1, 8000.0, false),
        voice ("vintry-altered", "Vintry Altered", "edge", 0.0, 18.0, 0.4, 7000.0, false),
        voice ("vintry-crunch", "Vintry Crunch", "crunch", 8.0, 30.0, 0.55, 6000.0, false),
        voice ("vintry-overdrive", "Vintry Overdrive", "hi-gain", 18.0, 42.0, 0.7, 5000.0, false),
        voice ("v4-copper-4ae0", "V4 Copper", "clean", 0.0, 0.0, 0.25, 7500.0, true),
        voice ("v4-sheriff-ch1-82ab", "V4 Sheriff", "crunch", 10.0, 32.0, 0.6, 6000.0, true),
        voice ("v4-kraken-ch1-f7fc", "V4 Kraken", "hi-gain", 20.0, 44.0, 0.75, 5200.0, true),
        voice ("ir-x-ch1-poweramp-3e66", "IR-X Channel 1", "crunch", 8.0, 30.0, 0.5, 6500.0, true),
        voice ("ir-x-ch2-poweramp-67e9", "IR-X Channel 2", "hi-gain", 22.0, 46.0, 0.8, 5000.0, true),
        voice ("revolt-clean-poweramp-bf62", "Revolt Clean", "clean", 0.0, 0.0, 0.2, 8000.0, true),
        voice ("revolt-crunch-poweramp-73a7", "Revolt Crunch", "crunch", 12.0, 34.0, 0.6, 6000.0, true),
        voice ("revolt-lead-poweramp-f5dc", "Revolt Lead", "hi-gain", 24.0, 48.0, 0.8, 4800.0, true),
    };
    return list;
}

// A clean voice becomes a saturating structure once its boost is on, so its pack can mix Linear
// and WaveNet models.
AmpStructure structureOf (const Voice& voice, int gainStep, bool boostOn, bool brightOn)
{
    AmpStructure amp;
    // The cap keeps the emphasis below 1, where the filter would block DC entirely: 0.8 + 0.2 is
    // held at 0.95.
    const double emphasis = brightOn ? std::min (0.95, voice.emphasis + 0.2) : voice.emphasis;
    amp.outputTaps = lowPass (brightOn ? std::min (12000.0, voice.cutoffHz * 1.3) : voice.cutoffHz);
    const double boost = boostOn ? boostDb : 0.0;
    if (voice.clean && ! boostOn)
    {
        // The clean path: both filters in one, at unity gain.
        amp.saturates = false;
        amp.inputTaps = emphasised (emphasis, 0.0);
        return amp;
    }
    const int last = (int) gainSteps().size() - 1;
    // Steps spread the gain evenly in dB, and the cast avoids an integer division that would give
    // 0 for all but the last step. For a range of 6 to 30 dB, step 2 of 0 to 4 gives 18 dB, or 27
    // with the boost. A clean voice has no range to cross and stays at its low end.
    const double t = voice.clean ? 0.0 : (double) gainStep / last;
    amp.inputTaps = emphasised (emphasis, voice.gainLoDb + t * (voice.gainHiDb - voice.gainLoDb) + boost);
    amp.outputScale = saturatedLevel;
    return amp;
}

// Two passes, because the output filter needs past values of the tanh stage, not of the input. The
// result is as long as the input, so what the filters would still ring out after the last sample
// is dropped.
std::vector<double> evaluate (const AmpStructure& amp, const std::vector<double>& input)
{
    std::vector<double> stage (input.size(), 0.0);
    for (size_t t = 0; t < input.size(); ++t)
    {
        double z = 0.0;
        // The k <= t bound treats samples before the start as zero and keeps the index from
        // wrapping below it.
        for (size_t k = 0; k < amp.inputTaps.size() && k <= t; ++k)
            z += amp.inputTaps[k] * input[t - k];
        stage[t] = amp.saturates ? std::tanh (z) : z;
    }
    std::vector<double> out (input.size(), 0.0);
    for (size_t t = 0; t < input.size(); ++t)
    {
        double y = 0.0;
        for (size_t k = 0; k < amp.outputTaps.size() && k <= t; ++k)
            y += amp.outputTaps[k] * stage[t - k];
        out[t] = amp.outputScale * y;
    }
    return out;
}

// The weights are one flat list without names, so their order and number must fit the config
// written beside them.
std::string namText (const AmpStructure& amp, const Voice& voice, const std::string& label)
{
    nlohmann::json doc;
    doc["version"] = "0.5.4";
    doc["sample_rate"] = rateHz;
    doc["metadata"] = metadataOf (voice, label);
    auto weights = nlohmann::json::array();
    if (! amp.saturates)
    {
        // With no tanh between them the two filters collapse into one, and the level is folded
        // into its taps. These go out current sample first, the reverse of the WaveNet branch.
        auto taps = convolved (amp.inputTaps, amp.outputTaps);
        doc["architecture"] = "Linear";
        doc["config"] = { { "receptive_field", (int) taps.size() }, { "bias", false } };
        for (double t : taps)
            weights.push_back (stored (t * amp.outputScale));
        doc["weights"] = std::move (weights);
        return doc.dump (1) + "\n";
    }

    const int inputCount = (int) amp.inputTaps.size(), outputCount = (int) amp.outputTaps.size();
    nlohmann::json layer {
        { "input_size", 1 },
        { "condition_size", 1 },
        { "channels", 1 },
        { "dilations", { 1 } },
        { "kernel_size", inputCount },
        { "activation", "Tanh" },
        { "gating_mode", "none" },
        { "layer1x1", { { "active", false }, { "groups", 1 } } },
        { "head", { { "out_channels", 1 }, { "kernel_size", outputCount }, { "bias", false } } },
    };
    doc["architecture"] = "WaveNet";
    // json::array makes the single layer a list for certain; plain braces around one json value
    // may just copy it.
    doc["config"] = { { "layers", nlohmann::json::array ({ layer }) }, { "head_scale", amp.outputScale } };
    // Rechannel, then the layer's convolution (oldest tap first) and its bias, the input
    // mixin (unused), the head convolution (oldest tap first) and the head scale.
    weights.push_back (1.0);
    for (int k = inputCount - 1; k >= 0; --k)
        weights.push_back (stored (amp.inputTaps[(size_t) k]));
    // The bias and the mixin do nothing at zero but must keep their places, or every later weight
    // would shift. With 2 and 33 taps the list has 39 entries.
    weights.push_back (0.0);
    weights.push_back (0.0);
    for (int k = outputCount - 1; k >= 0; --k)
        weights.push_back (stored (amp.outputTaps[(size_t) k]));
    weights.push_back (stored (amp.outputScale));
    doc["weights"] = std::move (weights);
    return doc.dump (1) + "\n";
}

namespace
{
// Gives names such as "gain-5-boost-bright.nam" or "clean.nam". Each switch adds its own suffix,
// so no two models of a voice share a name.
std::string fileName (const Voice& voice, int step, bool boostOn, bool brightOn)
{
    std::string name = voice.clean ? std::string ("clean") : "gain-" + gainSteps()[(size_t) step];
    if (boostOn)
        name += "-boost";
    if (brightOn)
        name += "-bright";
    return name + ".nam";
}

// Gain steps change fastest, then boost, then bright. A voice with gain, boost and bright has 5 x
// 2 x 2 = 20 models; a clean one without switches has one, visited as step 0.
template <typename Visit>
void forEachModel (const Voice& voice, Visit&& visit)
{
    const int steps = voice.clean ? 1 : (int) gainSteps().size();
    for (int bright = 0; bright < (voice.bright ? 2 : 1); ++bright)
        for (int boost = 0; boost < (voice.boost ? 2 : 1); ++boost)
            for (int step = 0; step < steps; ++step)
                visit (step, boost == 1, bright == 1);
}
} // namespace

namespace
{
const char* shapeWord (ToneKnob::Shape shape)
{
    switch (shape)
    {
        case ToneKnob::Shape::lowShelf:
            return "low_shelf";
        case ToneKnob::Shape::highShelf:
            return "high_shelf";
        case ToneKnob::Shape::bell:
            break;
    }
    // Placed after the switch, with no default case, so that a compiler can still warn about a
    // shape that is not handled.
    return "bell";
}

nlohmann::json toneJson (const std::vector<ToneKnob>& stack)
{
    auto tones = nlohmann::json::array();
    for (const auto& knob : stack)
    {
        nlohmann::json section {
            { "type", shapeWord (knob.shape) },
            { "hz", knob.hz },
            { "q", knob.q },
            { "range_db", { knob.cutDb, knob.boostDb } },
        };
        // The reference and default are texts while the sweep is a number. Both texts are "5", so
        // a knob starts out flat.
        tones.push_back ({
            { "name", knob.name },
            { "sweep", toneSweep },
            { "reference", std::to_string (toneReference) },
            { "default", std::to_string (toneReference) },
            { "placement", "post" },
            { "sections", nlohmann::json::array ({ section }) },
        });
    }
    return tones;
}
} // namespace

// The keys and values in each file's settings must repeat the names and values of the controls
// exactly, since they are what ties a file to a knob position.
std::string rigText (const Voice& voice)
{
    auto controls = nlohmann::json::array();
    if (! voice.clean)
    {
        std::vector<std::string> settings;
        for (int step = 0; step < (int) gainSteps().size(); ++step)
            settings.push_back (gainSetting (step));
        controls.push_back ({ { "name", "Gain" },
                              { "role", "gain" },
                              { "sweep", dialSweepDegrees },
                              { "values", settings },
                              { "labels", gainSteps() } });
    }
    if (voice.boost)
        controls.push_back ({ { "name", "Boost" }, { "role", "boost" }, { "values", { "off", "on" } } });
    if (voice.bright)
        controls.push_back ({ { "name", "Bright" }, { "role", "generic" }, { "values", { "off", "on" } } });

    auto files = nlohmann::json::array();
    forEachModel (voice, [&] (int step, bool boostOn, bool brightOn) {
        // Made an object up front so that a voice without controls writes {} and not null.
        nlohmann::json settings = nlohmann::json::object();
        if (! voice.clean)
            settings["Gain"] = gainSetting (step);
        if (voice.boost)
            settings["Boost"] = boostOn ? "on" : "off";
        if (voice.bright)
            settings["Bright"] = brightOn ? "on" : "off";
        files.push_back ({ { "file", fileName (voice, step, boostOn, brightOn) }, { "settings", settings } });
    });

    nlohmann::json stage {
        { "kind", "nam" },
        { "slot", "amp" },
        { "tone_type", voice.toneType },
        { "gear", { { "make", "Quillmoor" }, { "model", voice.name + " (synthetic stand-in)" }, { "type", "amp" } } },
        { "controls", controls },
        { "files", files },
    };
    if (const auto stack = toneStackOf (voice); ! stack.empty())
        stage["tone"] = toneJson (stack);
    nlohmann::json rig {
        { "format", "varnelrig" },
        { "schema", 1 },
        { "rig_id", voice.id },
        { "name", voice.name },
        { "modeled_by", "Quillmoor factory data (synthetic stand-in)" },
        { "synthetic", true },
        { "note", standInNote },
        { "chain", nlohmann::json::array ({ stage }) },
    };
    return rig.dump (1) + "\n";
}

std::vector<std::pair<std::string, std::string>> packModels (const Voice& voice)
{
    std::vector<std::pair<std::string, std::string>> models;
    forEachModel (voice, [&] (int step, bool boostOn, bool brightOn) {
        const auto label = fileName (voice, step, boostOn, brightOn);
        // Cuts the four characters of ".nam", so fileName must keep that ending; the rest labels
        // the model in its metadata.
        models.emplace_back (label, namText (structureOf (voice, step, boostOn, brightOn), voice, label.substr (0, label.size() - 4)));
    });
    return models;
}
} // namespace factorydata
