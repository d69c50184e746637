#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>

namespace namz
{
/** The figures read straight from a model description, without building the model. */
struct ModelTraits
{
    std::int32_t receptiveField = 0;       ///< samples at the model's rate; raised by 48000 when uncertain
    std::int32_t extraTail = 0;            ///< 2048 for a linear part or an uncertain receptive field, else 0
    bool recurrent = false;                ///< the model holds an LSTM part
    std::uint32_t signature = 2166136261u; ///< hash of the model's shape, never 0
};

/** How a host's sample rate meets a model's. */
struct RateMatch
{
    double modelRate = 48000.0;         ///< the model's rate in Hz; 48000 when it gives none
    bool differs = false;               ///< the host's rate is more than 0.5 Hz away
    std::int32_t conversionLatency = 0; ///< host samples the two converters of a stage add
};

/** A test on one model value, for anyModel. */
using ModelPredicate = std::function<bool (const nlohmann::json&)>;

/** The four figures of a model description (any JSON value). */
ModelTraits modelTraits (const nlohmann::json& model) noexcept;

/** The receptive field of one configuration object; sets (never clears) uncertain when a
    figure cannot be read or two sources disagree. */
std::int32_t receptiveField (const nlohmann::json& config, bool& uncertain) noexcept;

/** The value is an object whose "architecture" is exactly "Linear". */
bool isLinear (const nlohmann::json& value) noexcept;

/** The value is an object whose "architecture" is exactly "LSTM". */
bool isLstm (const nlohmann::json& value) noexcept;

/** Whether some model nested in the configuration satisfies the predicate; the generic
    search stops at depth 32 (top-level calls pass 0). */
bool anyModel (const nlohmann::json& config, const ModelPredicate& predicate, int depth) noexcept;

/** Calls action once for every nested model that the receptive-field rules do not count. */
void scanNestedModels (const nlohmann::json& config, const std::function<void (const nlohmann::json&)>& action);

/** FNV-1a hash of a model's shape: architecture, configuration without float values,
    weights or metadata, and sample rate. Never 0. */
std::uint32_t signatureOf (const nlohmann::json& model) noexcept;

/** The rate match of a host rate and a model rate (Hz; a model rate not above 0 is 48000). */
RateMatch rateMatch (double hostRate, double modelRate) noexcept;

/** The largest conversion latency at a host rate: that of the lowest model rate a stage
    accepts, 47999.5 Hz. */
std::int32_t maxConversionLatency (double hostRate) noexcept;
} // namespace namz
