#include "capture/namz/ModelTraits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

namespace namz
{
namespace
{
using json = nlohmann::json;

constexpr std::int64_t kMaxFigure = std::numeric_limits<std::int32_t>::max();

/** Reads a whole number: a boolean, an int32-range integer or a float in that range
    (truncated toward zero). False for anything else. */
bool readWhole (const json& value, std::int64_t& out) noexcept
{
    if (value.is_boolean())
    {
        out = value.get<bool>() ? 1 : 0;
        return true;
    }
    if (value.is_number_unsigned())
    {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t> (kMaxFigure))
            return false;
        out = static_cast<std::int64_t> (v);
        return true;
    }
    if (value.is_number_integer())
    {
        const auto v = value.get<std::int64_t>();
        if (v < std::numeric_limits<std::int32_t>::min() || v > kMaxFigure)
            return false;
        out = v;
        return true;
    }
    if (value.is_number_float())
    {
        const auto v = value.get<double>();
        if (! (v >= -2147483648.0 && v <= 2147483647.0))
            return false;
        out = static_cast<std::int64_t> (std::trunc (v));
        return true;
    }
    return false;
}

/** sum + add, clamped to 0 ... 2147483647; both operands come clamped, so nothing wraps. */
std::int64_t clampedAdd (std::int64_t sum, std::int64_t add) noexcept
{
    return std::clamp<std::int64_t> (sum + add, 0, kMaxFigure);
}

std::int64_t product (std::int64_t a, std::int64_t b) noexcept
{
    return std::min (a, kMaxFigure) * std::min (b, kMaxFigure);
}

/** The member of an object, or nullptr when there is none (or the value is no object). */
const json* member (const json& object, const char* name) noexcept
{
    if (! object.is_object())
        return nullptr;
    const auto it = object.find (name);
    return it == object.end() ? nullptr : &*it;
}

const json* memberOfType (const json& object, const char* name, json::value_t type) noexcept
{
    const auto* value = member (object, name);
    return value != nullptr && value->type() == type ? value : nullptr;
}

const json* arrayMember (const json& object, const char* name) noexcept
{
    return memberOfType (object, name, json::value_t::array);
}

const json* objectMember (const json& object, const char* name) noexcept
{
    return memberOfType (object, name, json::value_t::object);
}

std::int64_t layerReach (const json& config, bool& uncertain) noexcept
{
    const auto* layers = arrayMember (config, "layers");
    if (layers == nullptr)
        return 0;

    std::int64_t sum = 0;
    for (const auto& layer : *layers)
    {
        if (const auto* head = objectMember (layer, "head"))
        {
            if (const auto* size = member (*head, "kernel_size"))
            {
                std::int64_t k = 0;
                if (! readWhole (*size, k))
                    uncertain = true;
                else if (k > 1)
                    sum = clampedAdd (sum, k - 1);
            }
        }

        const auto* dilations = arrayMember (layer, "dilations");
        if (dilations == nullptr)
            continue;

        const auto* kernelSizes = arrayMember (layer, "kernel_sizes");
        std::int64_t commonKernel = 0;
        if (kernelSizes == nullptr)
        {
            const auto* size = member (layer, "kernel_size");
            if (size == nullptr)
                continue;
            if (! readWhole (*size, commonKernel))
            {
                uncertain = true;
                continue;
            }
        }

        for (std::size_t i = 0; i < dilations->size(); ++i)
        {
            std::int64_t k = commonKernel;
            if (kernelSizes != nullptr)
            {
                if (i >= kernelSizes->size())
                    break;
                if (! readWhole ((*kernelSizes)[i], k))
                {
                    uncertain = true;
                    continue;
                }
            }
            std::int64_t d = 0;
            if (! readWhole ((*dilations)[i], d))
            {
                uncertain = true;
                continue;
            }
            sum = clampedAdd (sum, product (std::max<std::int64_t> (d, 0), std::max<std::int64_t> (k - 1, 0)));
        }
    }

    if (const auto* head = objectMember (config, "head"))
    {
        if (const auto* sizes = arrayMember (*head, "kernel_sizes"))
        {
            for (const auto& size : *sizes)
            {
                std::int64_t k = 0;
                if (readWhole (size, k))
                    sum = clampedAdd (sum, std::max<std::int64_t> (k - 1, 0));
                else
                    uncertain = true;
            }
        }
    }
    return sum == 0 ? 0 : std::min (sum + 1, kMaxFigure);
}

std::int64_t dilationReach (const json& config, bool& uncertain) noexcept
{
    const auto* dilations = arrayMember (config, "dilations");
    if (dilations == nullptr)
        return 0;
    std::int64_t sum = 0;
    for (const auto& dilation : *dilations)
    {
        std::int64_t d = 0;
        if (readWhole (dilation, d))
            sum = clampedAdd (sum, std::max<std::int64_t> (d, 0));
        else
            uncertain = true;
    }
    return sum < 1 ? 0 : std::min (sum + 1, kMaxFigure);
}

std::int64_t explicitField (const json& config, bool& uncertain) noexcept
{
    const auto* field = member (config, "receptive_field");
    if (field == nullptr)
        return 0;
    std::int64_t v = 0;
    if (! readWhole (*field, v))
    {
        uncertain = true;
        return 0;
    }
    return v > 1 ? v - 1 : 0;
}

bool looksLikeModel (const json& value) noexcept
{
    return objectMember (value, "config") != nullptr || objectMember (value, "model") != nullptr
           || arrayMember (value, "layers") != nullptr || arrayMember (value, "dilations") != nullptr
           || arrayMember (value, "submodels") != nullptr || objectMember (value, "condition_dsp") != nullptr
           || member (value, "receptive_field") != nullptr;
}

template <std::size_t N>
void testMembers (const json& object, const std::array<std::string_view, N>& handled,
                  const std::function<void (const json&)>& action)
{
    for (auto it = object.begin(); it != object.end(); ++it)
    {
        const auto& key = it.key();
        if (std::find (handled.begin(), handled.end(), std::string_view (key)) != handled.end())
            continue;
        const auto& value = it.value();
        if (looksLikeModel (value))
            action (value);
        else if (key == "config" && value.is_object())
            action (value);
        else if (value.is_array())
            for (const auto& element : value)
                if (looksLikeModel (element))
                    action (element);
    }
}

/** FNV-1a over the shape of a JSON value. */
struct ShapeHash
{
    std::uint32_t h = 2166136261u;

    void byte (std::uint8_t b) noexcept { h = (h ^ b) * 16777619u; }
    void token (char t) noexcept
    {
        byte (static_cast<std::uint8_t> (t));
        byte (0xFF);
    }
    void text (std::string_view s) noexcept
    {
        for (const char c : s)
            byte (static_cast<std::uint8_t> (c));
        byte (0xFF);
    }
    void value (const json& v)
    {
        if (v.is_object())
        {
            token ('{');
            for (auto it = v.begin(); it != v.end(); ++it)
            {
                if (it.key() == "weights" || it.key() == "metadata")
                    continue;
                text (it.key());
                value (it.value());
            }
            token ('}');
        }
        else if (v.is_array())
        {
            token ('[');
            for (const auto& element : v)
                value (element);
            token (']');
        }
        else if (v.is_number_float())
        {
            token ('f');
        }
        else
        {
            text (v.dump (-1, ' ', false, json::error_handler_t::replace));
        }
    }
};
} // namespace

bool isLinear (const json& value) noexcept
{
    const auto* architecture = memberOfType (value, "architecture", json::value_t::string);
    return architecture != nullptr && architecture->get_ref<const std::string&>() == "Linear";
}

bool isLstm (const json& value) noexcept
{
    const auto* architecture = memberOfType (value, "architecture", json::value_t::string);
    return architecture != nullptr && architecture->get_ref<const std::string&>() == "LSTM";
}

void scanNestedModels (const json& config, const std::function<void (const json&)>& action)
{
    if (! config.is_object())
        return;

    static constexpr std::array<std::string_view, 6> configHandled { "layers", "dilations", "head", "receptive_field",
                                                                     "condition_dsp", "submodels" };
    static constexpr std::array<std::string_view, 4> layerHandled { "dilations", "kernel_sizes", "kernel_size", "head" };
    static constexpr std::array<std::string_view, 1> submodelHandled { "model" };

    testMembers (config, configHandled, action);
    if (const auto* layers = arrayMember (config, "layers"))
        for (const auto& layer : *layers)
            if (layer.is_object())
                testMembers (layer, layerHandled, action);
    if (const auto* submodels = arrayMember (config, "submodels"))
        for (const auto& submodel : *submodels)
            if (submodel.is_object())
                testMembers (submodel, submodelHandled, action);
}

std::int32_t receptiveField (const json& config, bool& uncertain) noexcept
{
    if (! config.is_object())
        return 0;
    try
    {
        std::int64_t fromSubmodels = 0;
        if (const auto* submodels = arrayMember (config, "submodels"))
        {
            for (const auto& submodel : *submodels)
            {
                const auto* model = objectMember (submodel, "model");
                if (model == nullptr)
                    continue;
                if (const auto* inner = member (*model, "config"))
                    fromSubmodels = std::max<std::int64_t> (fromSubmodels, receptiveField (*inner, uncertain));
            }
        }

        const auto layers = layerReach (config, uncertain);
        const auto explicitReach = explicitField (config, uncertain);
        const auto dilations = dilationReach (config, uncertain);
        const auto other = std::max (dilations, explicitReach);
        const auto own = layers > 0 ? layers : other;
        if (layers > 0 && other > 0)
            uncertain = true;

        bool nested = false;
        scanNestedModels (config, [&nested] (const json&) { nested = true; });
        if (nested)
            uncertain = true;

        std::int64_t conditioning = 0;
        if (arrayMember (config, "layers") != nullptr)
            if (const auto* condition = objectMember (config, "condition_dsp"))
                if (const auto* inner = member (*condition, "config"))
                    conditioning = receptiveField (*inner, uncertain);

        return static_cast<std::int32_t> (std::max (fromSubmodels, std::min (conditioning + own, kMaxFigure)));
    }
    catch (...)
    {
        // Only a failed allocation in the nested-model scan can get here.
        uncertain = true;
        return 0;
    }
}

bool anyModel (const json& config, const ModelPredicate& predicate, int depth) noexcept
{
    try
    {
        if (arrayMember (config, "layers") != nullptr)
        {
            if (const auto* condition = objectMember (config, "condition_dsp"))
            {
                if (predicate (*condition))
                    return true;
                if (const auto* inner = member (*condition, "config"); inner != nullptr && anyModel (*inner, predicate, depth))
                    return true;
            }
        }

        if (const auto* submodels = arrayMember (config, "submodels"))
        {
            for (const auto& submodel : *submodels)
            {
                const auto* model = member (submodel, "model");
                if (model == nullptr)
                    continue;
                if (predicate (*model))
                    return true;
                if (const auto* inner = member (*model, "config"); inner != nullptr && anyModel (*inner, predicate, depth))
                    return true;
            }
        }

        bool hit = false;
        scanNestedModels (config, [&] (const json& value) {
            if (hit || depth >= 32)
                return;
            hit = predicate (value) || anyModel (value, predicate, depth + 1);
        });
        return hit;
    }
    catch (...)
    {
        return false;
    }
}

std::uint32_t signatureOf (const json& model) noexcept
{
    ShapeHash hash;
    try
    {
        if (model.is_object())
        {
            for (const char* name : { "architecture", "config", "sample_rate" })
            {
                if (const auto* value = member (model, name))
                {
                    hash.text (json (name).dump());
                    hash.value (*value);
                }
            }
        }
    }
    catch (...)
    {
        // A failed allocation leaves the hash of what was read.
    }
    return hash.h == 0 ? 1u : hash.h;
}

ModelTraits modelTraits (const json& model) noexcept
{
    ModelTraits traits;
    traits.signature = signatureOf (model);
    if (! model.is_object())
        return traits;

    const auto* config = member (model, "config");
    bool uncertain = false;
    if (config != nullptr)
    {
        std::int64_t field = receptiveField (*config, uncertain);
        if (uncertain)
            field += 48000;
        traits.receptiveField = static_cast<std::int32_t> (std::clamp<std::int64_t> (field, 0, kMaxFigure));
    }

    const bool linear = isLinear (model) || (config != nullptr && anyModel (*config, isLinear, 0));
    traits.extraTail = linear || uncertain ? 2048 : 0;
    traits.recurrent = isLstm (model) || (config != nullptr && anyModel (*config, isLstm, 0));
    return traits;
}

namespace
{
/** lround (32 + 32 * hostRate / modelRate): 32 samples of delay in each converter, each
    counted at the rate it reads. Only a nonsensical host rate could leave the int32 range. */
std::int32_t converterPairLatency (double hostRate, double modelRate) noexcept
{
    const double latency = 32.0 + 32.0 * hostRate / modelRate;
    if (latency >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (! (latency >= 0.0))
        return 0;
    return static_cast<std::int32_t> (std::lround (latency));
}
} // namespace

RateMatch rateMatch (double hostRate, double modelRate) noexcept
{
    RateMatch match;
    match.modelRate = modelRate > 0.0 ? modelRate : 48000.0;
    match.differs = std::abs (hostRate - match.modelRate) > 0.5;
    match.conversionLatency = match.differs ? converterPairLatency (hostRate, match.modelRate) : 0;
    return match;
}

std::int32_t maxConversionLatency (double hostRate) noexcept
{
    return converterPairLatency (hostRate, 47999.5);
}
} // namespace namz
