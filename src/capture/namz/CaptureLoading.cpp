/*
 * Turns the bytes of one capture into one or two ready models. NAMZ input is decoded into a JSON
 * document plus weight blocks, and if that document consists of plain models only, they are built
 * straight from the blocks. Otherwise the bytes are decoded a second time into complete text,
 * which is parsed and handed to ::nam::loadModel, the same path that input without the NAMZ magic
 * takes. The checks that choose the route must stay in step with the builders, which look up
 * weights only at the top level of each model document.
 */
#include "capture/namz/CaptureLoading.h"

#include "capture/nam/Container.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace namz
{
namespace
{
const char* const kNotACapture = "namz: not a capture";
const char* const kMissingWeights = "Corrupted model file is missing weights.";

// Both failures surface as JSON library exceptions: a missing key from at(), a value of another
// type as type error 302.
double maxValueOf (const nlohmann::json& element)
{
    const auto& v = element.at ("max_value");
    if (! v.is_number())
        throw nlohmann::json::type_error::create (302, std::string ("type must be number, but is ") + v.type_name(), &v);
    return v.get<double>();
}
} // namespace

bool containsWeightsKey (const nlohmann::json& value) noexcept
{
    if (value.is_object())
    {
        // Depth-first search that stops at the first hit, whatever value the key holds.
        // {"layers":[{"weights":3}]} is found through object, array and object.
        for (auto it = value.begin(); it != value.end(); ++it)
            if (it.key() == "weights" || containsWeightsKey (it.value()))
                return true;
        return false;
    }
    if (value.is_array())
        return std::any_of (value.begin(), value.end(), [] (const nlohmann::json& v) { return containsWeightsKey (v); });
    return false;
}

bool isPlainModel (const nlohmann::json& document) noexcept
{
    if (! document.is_object())
        return false;
    const auto arch = document.find ("architecture");
    if (arch == document.end() || ! arch->is_string())
        return false;
    // The is_string test has to come first: get_ref throws on another type, and this function is
    // noexcept.
    const auto& name = arch->get_ref<const std::string&>();
    if (name != "Linear" && name != "WaveNet")
        return false;
    const auto config = document.find ("config");
    // buildModel resolves only the top-level "weights", so a reference deeper in the configuration
    // would reach the config parser as a bare block number. Such documents must take the text
    // route.
    return config != document.end() && config->is_object() && ! containsWeightsKey (*config);
}

bool canBuildDirectly (const nlohmann::json& document) noexcept
{
    if (isPlainModel (document))
        return true;
    if (! document.is_object())
        return false;
    const auto arch = document.find ("architecture");
    if (arch == document.end() || ! arch->is_string() || arch->get_ref<const std::string&>() != "SlimmableContainer")
        return false;
    const auto config = document.find ("config");
    if (config == document.end() || ! config->is_object())
        return false;
    const auto subs = config->find ("submodels");
    if (subs == config->end() || ! subs->is_array() || subs->empty())
        return false;
    // A submodel that is itself a container fails isPlainModel, so one such entry sends the whole
    // document through the text route.
    return std::all_of (subs->begin(), subs->end(), [] (const nlohmann::json& e) {
        if (! e.is_object())
            return false;
        const auto m = e.find ("model");
        return m != e.end() && isPlainModel (*m);
    });
}

const std::vector<float>* weightsFor (const NamzParts& parts, const nlohmann::json& document) noexcept
{
    if (! document.is_object())
        return nullptr;
    const auto w = document.find ("weights");
    if (w == document.end())
        return nullptr;
    if (w->is_number_unsigned())
    {
        const auto i = w->get<std::uint64_t>();
        // The pointer leads into parts.blocks and is valid only while that vector stays alive and
        // unchanged. With three blocks, reference 2 gives the last one and reference 3 gives null.
        return i < parts.blocks.size() ? &parts.blocks[(std::size_t) i] : nullptr;
    }
    if (w->is_number_integer())
    {
        const auto i = w->get<std::int64_t>();
        return i >= 0 && (std::uint64_t) i < parts.blocks.size() ? &parts.blocks[(std::size_t) i] : nullptr;
    }
    return nullptr;
}

std::optional<double> optionalNumber (const nlohmann::json& metadata, const char* key)
{
    if (! metadata.is_object())
        return std::nullopt;
    const auto it = metadata.find (key);
    if (it == metadata.end() || it->is_null())
        return std::nullopt;
    // A value that is present but not a number throws here instead of counting as absent.
    return it->get<double>();
}

::nam::ModelMetadata readMetadata (const nlohmann::json& document)
{
    ::nam::ModelMetadata meta;
    meta.version = document.at ("version").get<std::string>();
    meta.expectedSampleRate = ::nam::readSampleRate (document);
    const auto m = document.find ("metadata");
    if (m != document.end() && ! m->is_null())
    {
        meta.loudnessDb = optionalNumber (*m, "loudness");
        meta.inputLevelDbu = optionalNumber (*m, "input_level_dbu");
        meta.outputLevelDbu = optionalNumber (*m, "output_level_dbu");
    }
    return meta;
}

std::unique_ptr<::nam::DSP> buildModel (const nlohmann::json& document, const NamzParts& parts)
{
    ::nam::verifyConfigVersion (document.at ("version").get<std::string>());
    const auto meta = readMetadata (document);
    // Looked up before the configuration is parsed, so a missing or out-of-range reference is
    // reported ahead of any configuration error.
    const auto* block = weightsFor (parts, document);
    if (block == nullptr)
        throw std::runtime_error (kMissingWeights);
    const auto config = ::nam::ConfigParserRegistry::instance().parse (
        document.at ("architecture").get<std::string>(), document.at ("config"), meta.expectedSampleRate);
    return ::nam::createModel (*config, *block, meta);
}

std::unique_ptr<::nam::DSP> buildSlimmableContainer (const NamzParts& parts)
{
    const auto& document = parts.document;
    const auto architecture = document.at ("architecture").get<std::string>();
    if (architecture != "SlimmableContainer")
        return buildModel (document, parts);

    ::nam::verifyConfigVersion (document.at ("version").get<std::string>());
    // The container has to name a valid block of its own, although its contents are not used here:
    // the weights come from the submodels.
    if (weightsFor (parts, document) == nullptr)
        throw std::runtime_error (kMissingWeights);
    const auto meta = readMetadata (document);

    const auto& submodels = document.at ("config").at ("submodels");
    std::vector<::nam::container::Submodel> entries;
    entries.reserve (submodels.size());
    for (const auto& element : submodels)
    {
        if (! element.is_object())
            throw nlohmann::json::type_error::create (302, std::string ("type must be object, but is ") + element.type_name(), &element);
        ::nam::container::Submodel entry;
        entry.maxValue = maxValueOf (element);
        // Submodels share the container's single block list, so their references are indices into
        // the same parts.blocks.
        entry.model = buildModel (element.at ("model"), parts);
        entries.push_back (std::move (entry));
    }

    auto container = std::make_unique<::nam::container::ContainerModel> (std::move (entries), meta.expectedSampleRate);
    // A level is set only when the container's own metadata states it. Each submodel got its
    // levels from its own document in buildModel.
    if (meta.loudnessDb)
        container->setLoudnessDb (*meta.loudnessDb);
    if (meta.inputLevelDbu)
        container->setInputLevelDbu (*meta.inputLevelDbu);
    if (meta.outputLevelDbu)
        container->setOutputLevelDbu (*meta.outputLevelDbu);
    return container;
}

int loadCaptureModels (const std::uint8_t* data, std::size_t size, int count,
                       std::unique_ptr<::nam::DSP> (&models)[2], ModelTraits& traits)
{
    // The callers ask for one model per channel of a stereo stage at most.
    count = std::clamp (count, 1, 2);
    // Null counts as empty input: the magic test is skipped and the parser throws on the empty
    // range.
    if (data == nullptr)
        size = 0;

    // Declared out here because text points into it until the parse below is done.
    std::vector<std::uint8_t> converted;
    const char* text = reinterpret_cast<const char*> (data);
    std::size_t textSize = size;

    if (size >= 4 && std::memcmp (data, "NAMZ", 4) == 0)
    {
        auto parts = decodeNamzParts (data, size, kLoadWeightLimit);
        if (! parts)
            throw std::runtime_error (kNotACapture);
        if (canBuildDirectly (parts->document))
        {
            traits = modelTraits (parts->document);
            // A recurrent model gets two instances even when count is 1, so the return value can
            // exceed the request. Each instance is built separately.
            const int n = traits.recurrent ? 2 : count;
            for (int i = 0; i < n; ++i)
                models[i] = buildSlimmableContainer (*parts);
            return n;
        }
        // Frees the decoded weights before the second decoding, so both copies are not held at
        // once.
        parts.reset();
        converted = decodeNamz (data, size, kLoadTextLimit);
        if (converted.empty())
            throw std::runtime_error (kNotACapture);
        text = reinterpret_cast<const char*> (converted.data());
        textSize = converted.size();
    }

    // Throws on malformed text and does not accept comments.
    const auto document = nlohmann::json::parse (text, text + textSize, nullptr, true, false);
    traits = modelTraits (document);
    const int n = traits.recurrent ? 2 : count;
    for (int i = 0; i < n; ++i)
        models[i] = ::nam::loadModel (document);
    return n;
}
} // namespace namz
