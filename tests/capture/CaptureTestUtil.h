#pragma once

#include "capture/rigplayer/NamStage.h"
#include "capture/rigplayer/RigPlayer.h"
#include "capture/nam/NamTestUtil.h"
#include "support/Fixtures.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace capturetest
{
using Bytes = std::vector<std::uint8_t>;

/** The bytes of a fixture file. */
Bytes fixtureBytes (const std::string& relative);

/** The bytes of a JSON text. */
Bytes textBytes (const std::string& text);

/** Fixture documents, reference renders and differences: the model-layer test helpers. */
using namtest::fixtureDocument;
using namtest::maxAbsDifference;
using namtest::readAudio;

/** A Linear model document: taps h (receptive field = taps), optional extra members merged
    at the top level (e.g. "sample_rate", "metadata"). */
nlohmann::json linearDocument (const std::vector<float>& taps, const nlohmann::json& extra = nlohmann::json::object());

/** The bytes of a Linear capture that delays by lag samples and scales by tap (-1 inverts),
    with optional extra members as linearDocument takes them. */
Bytes delayCapture (int lag, float tap = 1.0f, const nlohmann::json& extra = nlohmann::json::object());

/** A plucked-string-like test signal: decaying harmonics plus a little noise. */
std::vector<float> testSignal (std::size_t frames, double sampleRate, unsigned seed = 1);

/** A ready stage holding a model built from bytes (asserts on failure through the result). */
bool loadStage (mirelka::nam::NamStage& stage, const Bytes& bytes, double rate, int block, int channels, double levelDb = 0.0);

/** Runs a mono stage over a signal in blocks of the given size. */
std::vector<float> renderStage (mirelka::nam::NamStage& stage, std::vector<float> signal, int block, bool applyLevel = false);

/** A mono rig player's response to a burst of the test signal after half a second of silence,
    in which its loads are served and its tone filters settle: what its tone settings sound
    like. */
std::vector<float> toneResponse (mirelka::rigplayer::RigPlayer& player);

/** The same response from a fresh player prepared for spec, holding the stage (its captures
    read by reader) with its tones set to the given values, the others at their start. */
std::vector<float> toneResponseAt (const device::RigStage& stage, const device::Settings& tones, const dsp::Spec& spec,
                                   std::function<std::vector<std::uint8_t> (const std::string&)> reader);

/** Runs a mono model over a signal in blocks of the given size. */
inline std::vector<float> renderModel (::nam::DSP& model, const std::vector<float>& signal, int block)
{
    return namtest::render (model, signal, { block });
}
} // namespace capturetest
