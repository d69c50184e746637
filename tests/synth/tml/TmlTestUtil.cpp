/*
 * Turns the trees of three readers into one JSON form so that tests can compare them with plain
 * equality. Two pairs of mutually recursive functions walk the parser's tables and toml++'s nodes,
 * and an embedded Python script does the same for tomllib. The tags have to agree in all three: a
 * change to one in valueJson needs the same change in tomlppNode and in the script's tag function.
 */
#include "TmlTestUtil.h"

#include "support/Fixtures.h"

#include <toml++/toml.h>

#include <cstdio>
#include <fstream>

namespace tmltest
{
using namespace pallon::tml;

std::variant<Table, ParseError> parseText (std::string_view text)
{
    return parse (text.data(), text.size());
}

// Splits the mantissa at the decimal point: -1250 with 2 digits has magnitude 1250 and scale 100,
// giving 12 and 50, so "-12.50". digits must be at least 1, and at most 19 for the scale to fit.
std::string decimalText (const Decimal& d)
{
    // Negating after the cast to unsigned keeps the lowest int64_t defined; its positive
    // counterpart does not fit the signed type.
    const uint64_t magnitude = d.mantissa < 0 ? 0 - static_cast<uint64_t> (d.mantissa) : static_cast<uint64_t> (d.mantissa);
    uint64_t scale = 1;
    for (int i = 0; i < d.digits; ++i)
        scale *= 10;
    auto fraction = std::to_string (magnitude % scale);
    // Restores the zeros that to_string drops: mantissa 5 with 3 digits gives "5", padded to "005"
    // for "0.005".
    fraction.insert (0, static_cast<size_t> (d.digits) - fraction.size(), '0');
    return std::string (d.mantissa < 0 || d.negativeZero ? "-" : "") + std::to_string (magnitude / scale) + "." + fraction;
}

namespace
{
nlohmann::json tableJson (const Table& t, bool decimalsAsText);

nlohmann::json valueJson (const Value& v, bool decimalsAsText)
{
    switch (v.kind())
    {
        // nlohmann reads a braced list of pairs that start with a string as an object, so the
        // doubled braces give {"s": ...} rather than an array.
        case Kind::String: return { { "s", v.asString() } };
        // Text matches the str(v) of the Python script, so integers compare digit by digit.
        case Kind::Integer: return { { "i", std::to_string (v.asInteger()) } };
        case Kind::Decimal:
            if (decimalsAsText)
                return { { "d", decimalText (v.asDecimal()) } };
            return { { "f", v.asDecimal().toDouble() } };
        case Kind::Boolean: return { { "b", v.asBoolean() } };
        case Kind::Array:
        {
            auto a = nlohmann::json::array();
            for (const auto& e : v.asArray())
                a.push_back (valueJson (e, decimalsAsText));
            return { { "a", a } };
        }
        case Kind::Table: return { { "t", tableJson (v.asTable(), decimalsAsText) } };
        case Kind::TableArray:
        {
            auto a = nlohmann::json::array();
            for (const auto& t : v.asTableArray())
                a.push_back (tableJson (t, decimalsAsText));
            return { { "ta", a } };
        }
    }
    return nullptr;
}

nlohmann::json tableJson (const Table& t, bool decimalsAsText)
{
    auto o = nlohmann::json::object();
    for (const auto& e : t.entries())
        o[e.key] = valueJson (e.value, decimalsAsText);
    return o;
}

nlohmann::json tomlppTable (const toml::table& t);

nlohmann::json tomlppNode (const toml::node& n)
{
    if (auto* s = n.as_string())
        return { { "s", s->get() } };
    if (auto* i = n.as_integer())
        return { { "i", std::to_string (i->get()) } };
    if (auto* f = n.as_floating_point())
        return { { "f", f->get() } };
    if (auto* b = n.as_boolean())
        return { { "b", b->get() } };
    if (auto* t = n.as_table())
        return { { "t", tomlppTable (*t) } };
    if (auto* a = n.as_array())
    {
        auto out = nlohmann::json::array();
        // An empty array is tagged "a", as in the Python script, because it has no elements to
        // show that it holds tables.
        const bool tables = ! a->empty() && a->is_array_of_tables();
        for (const auto& e : *a)
            out.push_back (tables ? tomlppTable (*e.as_table()) : tomlppNode (e));
        return { { tables ? "ta" : "a", out } };
    }
    // Dates and times land here. valueJson never makes this tag, so such a tree cannot equal one
    // of the parser's.
    return { { "other", true } };
}

nlohmann::json tomlppTable (const toml::table& t)
{
    auto o = nlohmann::json::object();
    for (const auto& [k, v] : t)
        o[std::string (k.str())] = tomlppNode (v);
    return o;
}

// Prints one line of JSON per file, in list order. bool is tested before int because Python's bool
// is a subclass of int. Decoding happens inside the try, so bad UTF-8 counts as a refusal, and
// json.dumps escapes line ends within strings, which keeps each answer on its own line.
constexpr const char* tomllibScript = R"PY(
import decimal, json, sys, tomllib

def tag(v):
    if isinstance(v, bool): return {"b": v}
    if isinstance(v, int): return {"i": str(v)}
    if isinstance(v, decimal.Decimal): return {"d": format(v, "f")}
    if isinstance(v, str): return {"s": v}
    if isinstance(v, dict): return {"t": {k: tag(x) for k, x in v.items()}}
    if isinstance(v, list):
        if v and all(isinstance(x, dict) for x in v):
            return {"ta": [tag(x)["t"] for x in v]}
        return {"a": [tag(x) for x in v]}
    return {"other": str(v)}

for name in open(sys.argv[1]).read().split("\n"):
    if not name:
        continue
    with open(name, "rb") as f:
        data = f.read()
    try:
        tree = tomllib.loads(data.decode("utf-8"), parse_float=decimal.Decimal)
        print(json.dumps({"ok": True, "tree": tag(tree)["t"]}))
    except Exception:
        print(json.dumps({"ok": False}))
)PY";
} // namespace

nlohmann::json taggedJson (const Table& root, bool decimalsAsText)
{
    return tableJson (root, decimalsAsText);
}

std::optional<nlohmann::json> tomlppJson (const std::string& text)
{
    try
    {
        const auto t = toml::parse (std::string_view (text));
        return tomlppTable (t);
    }
    catch (const toml::parse_error&)
    {
        return std::nullopt;
    }
}

std::vector<std::optional<nlohmann::json>> tomllibJson (const std::vector<std::string>& texts)
{
    qmtest::TempDir dir;
    const auto script = dir.path() / "read.py";
    // The temporary stream closes at the end of the statement, so the script is on disk before
    // Python starts.
    std::ofstream (script) << tomllibScript;
    // The file names go in a list: thousands of them would not fit on a command line.
    const auto list = dir.path() / "list.txt";
    {
        // The enclosing block closes the list before the command runs; otherwise names could still
        // sit in the buffer.
        std::ofstream names (list);
        for (size_t i = 0; i < texts.size(); ++i)
        {
            const auto file = dir.path() / (std::to_string (i) + ".toml");
            std::ofstream (file, std::ios::binary) << texts[i];
            names << file.string() << "\n";
        }
    }
    const std::string command = "python3 " + script.string() + " " + list.string();
    std::vector<std::optional<nlohmann::json>> trees;
    FILE* pipe = popen (command.c_str(), "r");
    // An empty result is the sign of failure, so callers must compare its size with that of texts
    // before indexing.
    if (pipe == nullptr)
        return trees;
    std::string output;
    char buffer[65536];
    for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), pipe)) > 0;)
        output.append (buffer, n);
    pclose (pipe);
    size_t start = 0;
    // Takes only lines that end in a line feed. If the interpreter stops early, the result is
    // shorter than texts.
    for (size_t end; (end = output.find ('\n', start)) != std::string::npos; start = end + 1)
    {
        const auto line = nlohmann::json::parse (output.substr (start, end - start));
        trees.push_back (line["ok"].get<bool>() ? std::optional<nlohmann::json> (line["tree"]) : std::nullopt);
    }
    return trees;
}
} // namespace tmltest
