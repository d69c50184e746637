#pragma once

#include "capture/nam/Model.h"
#include "capture/namz/Container.h"
#include "capture/namz/ModelTraits.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

/** Capture loading: the bytes of one capture (a NAMZ container or a .nam text) become
    ready models. Plain models and containers of plain models are built straight from the
    container's weight blocks; everything else goes through the complete .nam text.
    Every function here throws its failure (as text for the loader's own errors, as the
    JSON library's or the model layer's exceptions otherwise). Not for the audio thread. */
namespace namz
{
/** Builds models into models[0 .. n-1] (replacing what is there) and returns n: 2 for a
    recurrent model, else count (1 or 2). Model 0 serves the first channel, model 1 the
    second. Writes the model's traits. Throws "namz: not a capture" for unreadable NAMZ
    data, "Corrupted model file is missing weights." for a missing weight reference. */
int loadCaptureModels (const std::uint8_t* data, std::size_t size, int count,
                       std::unique_ptr<::nam::DSP> (&models)[2], ModelTraits& traits);

/** A container model for a "SlimmableContainer" document, otherwise one plain model. */
std::unique_ptr<::nam::DSP> buildSlimmableContainer (const NamzParts& parts);

/** One plain model from a model document whose "weights" names one of the parts' blocks. */
std::unique_ptr<::nam::DSP> buildModel (const nlohmann::json& document, const NamzParts& parts);

/** The weight block a model document's "weights" reference names, or null. */
const std::vector<float>* weightsFor (const NamzParts& parts, const nlohmann::json& document) noexcept;

/** The version, expected rate and levels of a model document. */
::nam::ModelMetadata readMetadata (const nlohmann::json& document);

/** metadata[key] as a number; nothing when metadata is no object, the key is missing or null. */
std::optional<double> optionalNumber (const nlohmann::json& metadata, const char* key);

/** Whether the document can be built from weight blocks without a .nam text: a plain model,
    or a "SlimmableContainer" whose submodels are all plain models. */
bool canBuildDirectly (const nlohmann::json& document) noexcept;

/** A "Linear" or "WaveNet" model whose configuration holds no nested weights. */
bool isPlainModel (const nlohmann::json& document) noexcept;

/** Whether a member named "weights" appears anywhere in the value. */
bool containsWeightsKey (const nlohmann::json& value) noexcept;
} // namespace namz
