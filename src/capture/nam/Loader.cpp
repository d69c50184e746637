/*
 * Turns a JSON model document, given directly or read from a file, into a DSP that is ready to
 * process. loadModel checks the version and the required keys, gathers the metadata, has the
 * registry pick a parser by architecture name, and reads the weights. createModel then builds the
 * model, sizes its buffers and copies over the levels the document states. Problems are reported
 * by throwing std::runtime_error or the JSON library's own exceptions, so a caller gets either a
 * complete model or none.
 */
#include "capture/nam/Model.h"

#include "capture/nam/Architectures.h"
#include "capture/nam/Core.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <stdexcept>

namespace nam
{
namespace
{
// Documents nest through condition models and container members; real ones go two deep.
constexpr int maxNesting = 8;
// Per thread, so loads running side by side do not add to each other's depth.
thread_local int nesting = 0;

struct NestingScope
{
    NestingScope()
    {
        // The destructor does not run for an object whose constructor throws, so the count is
        // taken back here. The outermost document counts as 1, and the ninth level is refused.
        if (++nesting > maxNesting)
        {
            --nesting;
            throw std::runtime_error ("Model documents nest more than " + std::to_string (maxNesting) + " deep");
        }
    }
    ~NestingScope() { --nesting; }
};

// Accepts exactly three dot-separated runs of digits: "0.5.4" gives 0, 5, 4, while "0.5" and
// "0.5.4b" return false. On false, parts may be partly filled.
bool parseVersion (const std::string& s, long long (&parts)[3])
{
    std::size_t i = 0;
    for (int p = 0; p < 3; ++p)
    {
        if (p > 0)
        {
            if (i >= s.size() || s[i] != '.')
                return false;
            ++i;
        }
        const std::size_t start = i;
        long long v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        {
            v = v * 10 + (s[i] - '0');
            // Checked after each digit, so v is at most the int maximum before it is multiplied by
            // 10 and cannot overflow a long long.
            if (v > std::numeric_limits<int>::max())
                throw std::runtime_error ("Version string out of range");
            ++i;
        }
        if (i == start)
            return false;
        parts[p] = v;
    }
    return i == s.size();
}

// An absent or null value means not stated, but a value of another type throws rather than being
// dropped. Metadata that is not an object counts as stating nothing.
std::optional<double> optionalNumber (const nlohmann::json& metadata, const char* key)
{
    if (! metadata.is_object())
        return std::nullopt;
    auto it = metadata.find (key);
    if (it == metadata.end() || it->is_null())
        return std::nullopt;
    if (! it->is_number())
        throw std::runtime_error (std::string ("metadata.") + key + " must be a number");
    return it->get<double>();
}
} // namespace

void verifyConfigVersion (const std::string& version)
{
    long long v[3] = {};
    const bool ok = parseVersion (version, v);
    const auto key = [] (long long a, long long b, long long c) { return (a << 42) | (b << 21) | c; };
    // 0.5.0 and 0.7.0 pass quietly, and 0.7.1 passes with the message below; 0.4.9, 0.8.0 and
    // 1.0.0 throw. A failed parse is tested first, so its partial numbers are not compared.
    if (! ok || v[0] > 0 || v[1] > 7 || key (v[0], v[1], v[2]) < key (0, 5, 0))
        throw std::runtime_error ("Model config is an unsupported version " + version + ".");
    if (key (v[0], v[1], v[2]) > key (0, 7, 0))
        std::cerr << "Model config is a partially-supported version " << version << ". Continuing with partial support.\n";
}

double readSampleRate (const nlohmann::json& document)
{
    // -1 stands for a rate the document does not state. A key that is present but null is not a
    // number and throws.
    if (! document.is_object() || ! document.contains ("sample_rate"))
        return -1.0;
    const auto& v = document["sample_rate"];
    if (! v.is_number())
        throw std::runtime_error ("sample_rate must be a number");
    return v.get<double>();
}

// The names are matched exactly, including case, against the document's "architecture" string.
ConfigParserRegistry::ConfigParserRegistry()
{
    parsers["Linear"] = detail::parseLinear;
    parsers["ConvNet"] = detail::parseConvNet;
    parsers["LSTM"] = detail::parseLstm;
    parsers["WaveNet"] = detail::parseWaveNet;
    parsers["SlimmableContainer"] = detail::parseContainer;
}

const ConfigParserRegistry& ConfigParserRegistry::instance()
{
    // Built on first use, once even if several threads arrive together, and const from then on, so
    // lookups need no lock.
    static const ConfigParserRegistry registry;
    return registry;
}

std::unique_ptr<ModelConfig> ConfigParserRegistry::parse (const std::string& architecture, const nlohmann::json& config,
                                                          double expectedSampleRate) const
{
    auto it = parsers.find (architecture);
    if (it == parsers.end())
        throw std::runtime_error ("No config parser registered for architecture: " + architecture);
    return it->second (config, expectedSampleRate);
}

std::unique_ptr<DSP> createModel (const ModelConfig& config, std::vector<float> weights, const ModelMetadata& metadata)
{
    // Catches weights that overflowed on the way to float: 1e39 is a valid JSON number and finite
    // as a double, but infinite as a float. A single such value would spread through the model's
    // state.
    for (std::size_t i = 0; i < weights.size(); ++i)
        if (! std::isfinite (weights[i]))
            throw std::runtime_error ("Weight " + std::to_string (i) + " is not a finite number");
    auto model = config.build (std::move (weights), metadata.expectedSampleRate);
    // Ready to play small blocks before the host's first Reset.
    DspAccess::prepare (*model, 64);
    // No prewarm runs here; that is left to Reset.
    DspAccess::clearState (*model);
    // A level that is not stated stays unset in the model, so its has function returns false and
    // its getter throws.
    if (metadata.loudnessDb)
        model->setLoudnessDb (*metadata.loudnessDb);
    if (metadata.inputLevelDbu)
        model->setInputLevelDbu (*metadata.inputLevelDbu);
    if (metadata.outputLevelDbu)
        model->setOutputLevelDbu (*metadata.outputLevelDbu);
    return model;
}

std::unique_ptr<DSP> loadModel (const nlohmann::json& document)
{
    // Held until the function returns, so documents loaded while this one is parsed or built count
    // as deeper levels. It is released on a throw as well.
    NestingScope scope;
    if (! document.is_object())
        throw std::runtime_error ("A model document must be a JSON object");
    const auto version = document.find ("version");
    if (version == document.end() || ! version->is_string())
        throw std::runtime_error ("Model document has no \"version\" string");
    verifyConfigVersion (version->get<std::string>());
    const auto config = document.find ("config");
    if (config == document.end())
        throw std::runtime_error ("Model document has no \"config\"");
    const auto weightsJson = document.find ("weights");
    if (weightsJson == document.end())
        throw std::runtime_error ("Corrupted model file is missing weights.");
    const auto architecture = document.find ("architecture");
    if (architecture == document.end() || ! architecture->is_string())
        throw std::runtime_error ("Model document has no \"architecture\" string");

    ModelMetadata metadata;
    metadata.version = version->get<std::string>();
    metadata.expectedSampleRate = readSampleRate (document);
    if (auto m = document.find ("metadata"); m != document.end() && ! m->is_null())
    {
        metadata.loudnessDb = optionalNumber (*m, "loudness");
        metadata.inputLevelDbu = optionalNumber (*m, "input_level_dbu");
        metadata.outputLevelDbu = optionalNumber (*m, "output_level_dbu");
    }

    // A reference into the document, which outlives this call, so no copy is needed.
    const auto& name = architecture->get_ref<const std::string&>();
    // Runs before the weights are read, so a bad config is reported ahead of a bad weight.
    auto parsed = ConfigParserRegistry::instance().parse (name, *config, metadata.expectedSampleRate);

    std::vector<float> weights;
    // The "weights" key must still be present for a container, but its content is not looked at
    // and an empty list is passed on.
    if (name != "SlimmableContainer") // a container's own weights are not used
    {
        if (! weightsJson->is_array())
            throw std::runtime_error ("\"weights\" must be an array of numbers");
        weights.reserve (weightsJson->size());
        for (std::size_t i = 0; i < weightsJson->size(); ++i)
        {
            const auto& w = (*weightsJson)[i];
            if (! w.is_number())
                throw std::runtime_error ("Weight " + std::to_string (i) + " is not a number");
            weights.push_back ((float) w.get<double>());
        }
    }
    return createModel (*parsed, std::move (weights), metadata);
}

std::unique_ptr<DSP> loadModelFile (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        throw std::runtime_error ("Config file doesn't exist!");
    // Malformed JSON throws from parse, before loadModel sees anything.
    const auto document = nlohmann::json::parse (in);
    return loadModel (document);
}
} // namespace nam
