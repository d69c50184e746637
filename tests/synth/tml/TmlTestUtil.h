#pragma once

#include "synth/tml/Document.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tmltest
{
/** parse over a std::string. */
std::variant<pallon::tml::Table, pallon::tml::ParseError> parseText (std::string_view text);

/** A tree as JSON with each value tagged by kind: {"s": text}, {"i": digits}, {"d": digits
    as written} or, with decimalsAsText false, {"f": the double}, {"b": flag}, {"a": [...]},
    {"t": {...}}, {"ta": [{...}, ...]} (table arrays and arrays of inline tables alike). */
nlohmann::json taggedJson (const pallon::tml::Table& root, bool decimalsAsText);

/** toml++'s tree of a text in the same tagging (floats as {"f": double}), or nothing when
    toml++ refuses it. */
std::optional<nlohmann::json> tomlppJson (const std::string& text);

/** Python tomllib's trees of texts (decimals as written), nothing for each text it refuses.
    One interpreter for all of them. */
std::vector<std::optional<nlohmann::json>> tomllibJson (const std::vector<std::string>& texts);

/** The writer's text of a decimal. */
std::string decimalText (const pallon::tml::Decimal& d);
} // namespace tmltest
