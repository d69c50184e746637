#pragma once

#include "capture/nam/Dsp.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nam
{
/** The figures a model document carries beside its configuration and weights. */
struct ModelMetadata
{
    std::string version;                  ///< the document's "version"
    double expectedSampleRate = -1.0;     ///< "sample_rate" in Hz, -1 when absent
    std::optional<double> loudnessDb;     ///< "metadata" -> "loudness"
    std::optional<double> inputLevelDbu;  ///< "metadata" -> "input_level_dbu"
    std::optional<double> outputLevelDbu; ///< "metadata" -> "output_level_dbu"
};

/** A parsed and checked architecture configuration: everything needed to build a model
    except its weights. Immutable and reusable: each createModel call builds a fresh model. */
class ModelConfig
{
public:
    virtual ~ModelConfig() = default;

    /** The architecture name the configuration was parsed for, e.g. "WaveNet". */
    virtual const std::string& architecture() const noexcept = 0;

    /** Builds a model from this configuration, consuming the weights front to back; throws
        std::runtime_error when their count does not fit or one is not finite. */
    virtual std::unique_ptr<DSP> build (std::vector<float> weights, double expectedSampleRate) const = 0;
};

/** The table of configuration parsers by architecture name ("Linear", "ConvNet", "LSTM",
    "WaveNet", "SlimmableContainer"). */
class ConfigParserRegistry
{
public:
    /** Parses one "config" object for the model's expected sample rate (-1: unknown). */
    using Parser = std::function<std::unique_ptr<ModelConfig> (const nlohmann::json& config, double expectedSampleRate)>;

    /** The process-wide registry, holding the built-in architectures. */
    static const ConfigParserRegistry& instance();

    /** Parses a configuration; throws std::runtime_error "No config parser registered for
        architecture: NAME" for an unknown name and a descriptive error for a bad config. */
    std::unique_ptr<ModelConfig> parse (const std::string& architecture, const nlohmann::json& config,
                                        double expectedSampleRate) const;

private:
    ConfigParserRegistry();
    std::map<std::string, Parser> parsers;
};

/** Checks a document "version" ("MAJOR.MINOR.PATCH", 0.5.0 to 0.7.x). Throws
    std::runtime_error "Model config is an unsupported version V." when it cannot be played;
    a version after 0.7.0 only warns on stderr. */
void verifyConfigVersion (const std::string& version);

/** A document's "sample_rate" in Hz, -1 when absent; throws when present but not a number. */
double readSampleRate (const nlohmann::json& document);

/** Builds a model from a parsed configuration, its weights and the document's metadata,
    and sets loudness, input level and output level where the metadata has them. */
std::unique_ptr<DSP> createModel (const ModelConfig& config, std::vector<float> weights, const ModelMetadata& metadata);

/** Builds a model from a parsed .nam document (an object with "version", "architecture",
    "config", "weights" and optional "sample_rate" and "metadata"). Throws std::runtime_error
    naming the fault for anything that cannot be played exactly. */
std::unique_ptr<DSP> loadModel (const nlohmann::json& document);

/** Reads and builds a .nam file; throws "Config file doesn't exist!" when it is missing. */
std::unique_ptr<DSP> loadModelFile (const std::filesystem::path& path);
} // namespace nam
