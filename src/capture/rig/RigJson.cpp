/*
 * Turns the JSON text of a rig into plain records. The helpers in read look up one key each and
 * answer a missing or wrongly typed value with null, an empty result or a fallback, so most bad
 * fields cost only themselves. readRigJson checks the document's head, fills the rig's own fields
 * and then passes each chain element to readStage, which copies some of those fields into the
 * captures. A false from readStage is the one stage result that discards the whole rig.
 */
#include "capture/rig/Rig.h"
#include "capture/rig/RigRead.h"

#include <cmath>
#include <limits>

namespace device
{
namespace read
{
// The pointer refers into the document and lasts only as long as it does. A key holding JSON null
// is still found, so null and absent differ for callers that test the pointer.
const Json* member (const Json& object, const char* key)
{
    if (! object.is_object())
        return nullptr;
    const auto it = object.find (key);
    return it == object.end() ? nullptr : &*it;
}

bool has (const Json& object, const char* key) { return member (object, key) != nullptr; }

std::string text (const Json& object, const char* key, const std::string& fallback)
{
    const auto* value = member (object, key);
    return value != nullptr && value->is_string() ? value->get_ref<const std::string&>() : fallback;
}

// Only integer literals count: 12 is read, but 12.0 is a floating-point value in the parser and
// reads as absent.
std::optional<int> integer (const Json& object, const char* key)
{
    const auto* value = member (object, key);
    if (value == nullptr)
        return std::nullopt;
    // Literals wider than 32 bits read as absent rather than as their low bits, so a lag of
    // 2^32 + 10 cannot pass for 10.
    if (value->is_number_unsigned())
    {
        // Unsigned values must be tested first, because is_number_integer is true for them too.
        // Read as signed, 2^64 - 6 would turn into -6 and pass the range check below.
        const auto v = value->get<std::uint64_t>();
        if (v > (std::uint64_t) std::numeric_limits<int>::max())
            return std::nullopt;
        return (int) v;
    }
    if (value->is_number_integer())
    {
        const auto v = value->get<std::int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return std::nullopt;
        return (int) v;
    }
    return std::nullopt;
}

std::optional<double> number (const Json& object, const char* key)
{
    const auto* value = member (object, key);
    if (value == nullptr || ! value->is_number())
        return std::nullopt;
    return value->get<double>();
}

bool flag (const Json& object, const char* key, bool fallback)
{
    const auto* value = member (object, key);
    return value != nullptr && value->is_boolean() ? value->get<bool>() : fallback;
}

// Gives the JSON spelling of a value: 5 becomes "5", 5.0 becomes "5.0", true becomes "true".
// Strings must not come through here, as dump would put quotes around them.
std::string scalarText (const Json& value) { return value.dump(); }

Settings textMap (const Json& object, const char* key)
{
    Settings map;
    const auto* value = member (object, key);
    if (value == nullptr || ! value->is_object())
        return map;
    // Strings are copied as they stand and other scalars become their JSON spelling. Nested arrays
    // and objects are left out, and the rest of the map is kept.
    for (auto it = value->begin(); it != value->end(); ++it)
    {
        if (it->is_string())
            map[it.key()] = it->get_ref<const std::string&>();
        else if (it->is_null() || it->is_boolean() || it->is_number())
            map[it.key()] = scalarText (*it);
    }
    return map;
}

// Elements that are not strings are skipped without leaving a gap, so a result index can be lower
// than the element's index in the array.
std::vector<std::string> textList (const Json& object, const char* key)
{
    std::vector<std::string> list;
    const auto* value = member (object, key);
    if (value != nullptr && value->is_array())
        for (const auto& element : *value)
            if (element.is_string())
                list.push_back (element.get_ref<const std::string&>());
    return list;
}

std::vector<double> numberList (const Json& object, const char* key)
{
    std::vector<double> list;
    const auto* value = member (object, key);
    if (value != nullptr && value->is_array())
        for (const auto& element : *value)
            if (element.is_number())
                list.push_back (element.get<double>());
    return list;
}

// Both numbers or nothing: a wrong length or one element of another type makes the whole pair
// absent.
std::optional<std::array<double, 2>> pair (const Json& object, const char* key)
{
    const auto* value = member (object, key);
    if (value == nullptr || ! value->is_array() || value->size() != 2)
        return std::nullopt;
    const auto& a = (*value)[0];
    const auto& b = (*value)[1];
    if (! a.is_number() || ! b.is_number())
        return std::nullopt;
    return std::array<double, 2> { a.get<double>(), b.get<double>() };
}
} // namespace read

namespace
{
using read::Json;

std::string httpsText (const Json& object, const char* key)
{
    auto t = read::text (object, key);
    return t.rfind ("https://", 0) == 0 ? t : std::string {};
}

// A value outside lo to hi reads as absent and is not clamped, so a lag of 48001 with a limit of
// 48000 gives no lag at all.
std::optional<int> ranged (const Json& object, const char* key, int lo, int hi)
{
    const auto v = read::integer (object, key);
    return v.has_value() && *v >= lo && *v <= hi ? v : std::nullopt;
}

// All or nothing: lag and polarity are both required, and one bad part voids the whole object. The
// range -1 to 1 lets 0 through, so polarity 0 is refused separately.
std::optional<CleanMatchSpec> readCleanMatch (const Json& file)
{
    const auto* object = read::member (file, "clean_match");
    if (object == nullptr || ! object->is_object())
        return std::nullopt;
    const auto lag = ranged (*object, "lag_samples", 0, 48000);
    const auto polarity = ranged (*object, "polarity", -1, 1);
    if (! lag.has_value() || ! polarity.has_value() || *polarity == 0)
        return std::nullopt;
    CleanMatchSpec spec;
    spec.lag_samples = *lag;
    spec.polarity = *polarity;
    // The list may be missing, but once the key is there it must be an array of at most two
    // frequencies of 1 Hz or more. Even a null here voids the object.
    if (const auto* allpass = read::member (*object, "allpass_hz"))
    {
        if (! allpass->is_array() || allpass->size() > 2)
            return std::nullopt;
        for (const auto& hz : *allpass)
        {
            if (! hz.is_number() || ! std::isfinite (hz.get<double>()) || hz.get<double>() < 1.0)
                return std::nullopt;
            spec.allpass_hz.push_back (hz.get<double>());
        }
    }
    return spec;
}

RigFile readFile (const Json& object)
{
    RigFile f;
    f.file = read::text (object, "file");
    f.settings = read::textMap (object, "settings");
    f.input_db = read::number (object, "input_db").value_or (0.0);
    f.lag_samples = ranged (object, "lag_samples", -48000, 48000);
    f.input_lag_samples = ranged (object, "input_lag_samples", -48000, 48000);
    f.polarity = ranged (object, "polarity", -1, 1);
    // An empty optional never equals 0, so only a written 0 is cleared here and an absent polarity
    // stays absent.
    if (f.polarity == 0)
        f.polarity.reset();
    f.epochs = ranged (object, "epochs", 0, std::numeric_limits<int>::max());
    if (const auto esr = read::number (object, "esr"); esr.has_value() && std::isfinite (*esr) && *esr >= 0.0)
        f.esr = esr;
    f.clean_match = readCleanMatch (object);
    return f;
}

RigControl readControl (const Json& object)
{
    RigControl c;
    c.name = read::text (object, "name");
    c.role = roleOf (read::text (object, "role", "generic"));
    // Scalars get the same text form as in textMap, so a value written as the number 5 matches a
    // file setting of 5 or "5". Order is kept, since values and labels are both ordered lists.
    if (const auto* values = read::member (object, "values"); values != nullptr && values->is_array())
        for (const auto& v : *values)
        {
            if (v.is_string())
                c.values.push_back (v.get_ref<const std::string&>());
            else if (v.is_null() || v.is_boolean() || v.is_number())
                c.values.push_back (read::scalarText (v));
        }
    c.labels = read::textList (object, "labels");
    c.sweep = read::integer (object, "sweep").value_or (0);
    return c;
}

void readCaptures (const Json& object, const Rig& rig, RigStage& stage)
{
    auto& captures = stage.captures;
    // Relies on readStage having read the gear and slot already, and on readRigJson having filled
    // the rig's name and identity before the chain.
    captures.title = stage.model.empty() ? rig.name : stage.model;
    captures.rig_id = rig.rig_id;
    captures.slot = stage.slot;
    // A control without a name or without values is dropped, as is a file without a name below.
    // Neither rejects the stage.
    if (const auto* controls = read::member (object, "controls"); controls != nullptr && controls->is_array())
        for (const auto& element : *controls)
            if (element.is_object())
                if (auto c = readControl (element); ! c.name.empty() && ! c.values.empty())
                    captures.controls.push_back (std::move (c));
    if (const auto* files = read::member (object, "files"); files != nullptr && files->is_array())
        for (const auto& element : *files)
            if (element.is_object())
                if (auto f = readFile (element); ! f.file.empty())
                    captures.files.push_back (std::move (f));
}

// False when a tone or blend rule rejects the whole document.
bool readStage (const Json& object, const Rig& rig, RigStage& stage)
{
    stage.kind_name = read::text (object, "kind");
    stage.kind = kindOf (stage.kind_name);
    stage.slot = read::text (object, "slot");
    if (const auto* gear = read::member (object, "gear"); gear != nullptr && gear->is_object())
    {
        stage.make = read::text (*gear, "make");
        stage.model = read::text (*gear, "model");
        stage.type = read::text (*gear, "type");
        stage.year = read::integer (*gear, "year").value_or (0);
        stage.serial_number = read::text (*gear, "serial_number");
        stage.designed_in = read::text (*gear, "designed_in");
        stage.made_in = read::text (*gear, "made_in");
        stage.gear_url = httpsText (*gear, "url");
    }
    stage.tone_type = read::text (object, "tone_type");
    stage.voicing = read::text (object, "voicing");
    stage.circuit = read::text (object, "circuit");
    stage.input_db = read::number (object, "input_db").value_or (0.0);
    stage.output_db = read::number (object, "output_db").value_or (0.0);
    // Any type of value may be passed on, because readStageFilter answers anything but an object
    // with a filter that is off.
    if (const auto* hp = read::member (object, "high_pass"))
        stage.high_pass = readStageFilter (*hp);
    if (const auto* lp = read::member (object, "low_pass"))
        stage.low_pass = readStageFilter (*lp);

    // The fields above are common to all kinds; from here the same key can mean different things.
    // "files" is a list of names for an ir stage but a list of objects for a nam stage.
    switch (stage.kind)
    {
        case RigStage::Kind::ir:
            stage.ir_files = read::textList (object, "files");
            return true;
        case RigStage::Kind::eq:
            stage.eq_model = read::text (object, "model");
            stage.tone_only = read::flag (object, "tone_only", false);
            stage.show_curve = read::flag (object, "show_curve", true);
            stage.eq_defaults = read::textMap (object, "defaults");
            stage.eq_hidden = read::textList (object, "hidden");
            return true;
        case RigStage::Kind::other:
            return true;
        case RigStage::Kind::nam:
            readCaptures (object, rig, stage);
            // The only path that can return false, which makes readRigJson reject the document.
            return read::readTonesAndBlends (object, stage);
    }
    return true;
}
} // namespace

// The match is exact, so "NAM" gives other. Such a stage still enters the chain with its common
// fields.
RigStage::Kind kindOf (std::string_view word)
{
    if (word == "nam")
        return RigStage::Kind::nam;
    if (word == "ir")
        return RigStage::Kind::ir;
    if (word == "eq")
        return RigStage::Kind::eq;
    return RigStage::Kind::other;
}

RigControl::Role roleOf (std::string_view word)
{
    if (word == "channel")
        return RigControl::Role::channel;
    if (word == "gain")
        return RigControl::Role::gain;
    if (word == "boost")
        return RigControl::Role::boost;
    if (word == "topology")
        return RigControl::Role::topology;
    return RigControl::Role::generic;
}

StageFilter readStageFilter (const nlohmann::json& value)
{
    StageFilter filter;
    if (! value.is_object())
        return filter;
    const double hz = read::number (value, "hz").value_or (0.0);
    const int slope = read::integer (value, "db_per_oct").value_or (0);
    // Both values are needed. With hz 80 and no slope the filter stays off and its placement is
    // not read either.
    if (std::isfinite (hz) && hz > 0.0 && slope > 0)
    {
        filter.hz = hz;
        filter.db_per_oct = slope;
        filter.placement = read::text (value, "placement", "post");
    }
    return filter;
}

Rig readRigJson (std::string_view document, bool* valid)
{
    // Cleared first, so that each early return below reports failure without setting it again.
    if (valid != nullptr)
        *valid = false;

    // No callback, no exceptions, no comments; only white space may follow the value.
    const auto json = Json::parse (document.begin(), document.end(), nullptr, false, false);
    if (json.is_discarded() || ! json.is_object())
        return {};
    if (read::text (json, "format") != "varnelrig")
        return {};
    // The schema may be missing, but if the key exists it must be an integer from 1 to 5. A null
    // or 2.0 is therefore refused.
    if (read::has (json, "schema"))
    {
        const auto schema = read::integer (json, "schema");
        if (! schema.has_value() || *schema < 1 || *schema > 5)
            return {};
    }

    Rig rig;
    rig.rig_id = read::text (json, "rig_id");
    rig.family_id = read::text (json, "family_id");
    rig.name = read::text (json, "name");
    rig.modeled_by = read::text (json, "modeled_by");
    rig.picture = read::text (json, "picture");
    rig.url = httpsText (json, "url");

    const auto* chain = read::member (json, "chain");
    // Without a chain array the caller still gets the rig's head fields, though valid stays false.
    // The rejections above return an empty Rig instead.
    if (chain == nullptr || ! chain->is_array())
        return rig;

    if (valid != nullptr)
        *valid = true;
    // An empty array is accepted and gives a rig without stages. Elements that are not objects are
    // skipped, so chain indices can differ from those in the document.
    for (const auto& element : *chain)
    {
        if (! element.is_object())
            continue;
        RigStage stage;
        if (! readStage (element, rig, stage))
        {
            // valid was set to true before the loop, so it has to be taken back here, and stages
            // already read are dropped with the rig.
            if (valid != nullptr)
                *valid = false;
            return {};
        }
        rig.chain.push_back (std::move (stage));
    }
    return rig;
}
} // namespace device
