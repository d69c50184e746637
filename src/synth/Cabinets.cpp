/*
 * Converts a cabinet state to preset text and back, and tells from its box which kind it is.
 * Reading parses the text, lets nested KeyReaders fill a fresh State, and then accepts or refuses
 * the preset as a whole; a partly read state is never returned. Writing mirrors this with nested
 * Builders that share one failure flag, and gives either the full text or an empty string. kindOf
 * links the two catalogues to reading, since the permitted microphone models depend on the kind.
 */
#include "synth/Cabinets.h"

#include "panel/Catalogue.h"
#include "synth/tml/Reader.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace device
{
namespace
{
using namespace pallon::tml;

// The order is part of the format: the state holds the index minus one, so "own" is -1, "closed"
// 0, "ported" 1, "open" 2 and "half" 3. Reading and writing both rely on it.
constexpr std::array<const char*, 5> backWords { "own", "closed", "ported", "open", "half" };

// Reads the keys of one preset table, leaving absent keys' fields as they are.
class KeyReader
{
public:
    explicit KeyReader (Reader& r) : reader (r) {}

    void flag (std::string_view key, bool& field) { reader.getBool (key, field); }

    void text (std::string_view key, std::string& field, bool required = false)
    {
        reader.getString (key, field, ! required);
    }

    // An integer-only key within lowest..highest.
    void integer (std::string_view key, int64_t lowest, int64_t highest, int64_t& field)
    {
        const Value* v = reader.find (key, true);
        if (v == nullptr)
            return;
        // A decimal is refused even when its value is whole, so -6.0 is a wrong type where -6 is
        // accepted.
        if (! v->hasKind() || v->kind() != Kind::Integer)
            return reader.report (DiagnosticKind::WrongType, reader.pathOf (key), v->position);
        if (v->asInteger() < lowest || v->asInteger() > highest)
            return reader.report (DiagnosticKind::OutOfRange, reader.pathOf (key), v->position);
        field = v->asInteger();
    }

    // An integer or decimal key within lowest..highest, bounds included.
    void number (std::string_view key, double lowest, double highest, double& field)
    {
        const Value* v = reader.find (key, true);
        if (v == nullptr)
            return;
        double x = 0.0;
        if (v->hasKind() && v->kind() == Kind::Integer)
        {
            const int64_t n = v->asInteger();
            // Checked before the conversion, so that every integer let through becomes exactly the
            // same double.
            if (n < -900719925474099 || n > 900719925474099)
                return reader.report (DiagnosticKind::OutOfRange, reader.pathOf (key), v->position);
            x = static_cast<double> (n);
        }
        else if (v->hasKind() && v->kind() == Kind::Decimal)
        {
            const auto& d = v->asDecimal();
            // Negated as an unsigned number, because negating the lowest int64_t directly would
            // overflow.
            const uint64_t magnitude = d.mantissa < 0 ? 0 - static_cast<uint64_t> (d.mantissa) : static_cast<uint64_t> (d.mantissa);
            if (d.digits < 1 || d.digits > limits::fractionDigits || magnitude > limits::mantissa
                || (d.negativeZero && d.mantissa != 0))
                return reader.report (DiagnosticKind::OutOfRange, reader.pathOf (key), v->position);
            x = d.toDouble();
        }
        else
            return reader.report (DiagnosticKind::WrongType, reader.pathOf (key), v->position);
        // Written as a negated test so that a value that is not a number fails it too; x < lowest
        // || x > highest would let it through.
        if (! (x >= lowest && x <= highest))
            return reader.report (DiagnosticKind::OutOfRange, reader.pathOf (key), v->position);
        field = x;
    }

    // A sub-table read by body, its unread keys reported when body is done.
    template <typename Body>
    void table (std::string_view key, Body&& body)
    {
        const Value* v = reader.find (key, true);
        if (v == nullptr)
            return;
        if (! v->hasKind() || v->kind() != Kind::Table)
            return reader.report (DiagnosticKind::WrongType, reader.pathOf (key), v->position);
        auto child = reader.child (v->asTable(), key);
        KeyReader keys (child);
        body (keys);
        // Has to come after body: until then no key has been asked for, and each one would count
        // as unread.
        child.reportUnread();
    }

    // Held by reference, so a KeyReader must not outlive its Reader; in table, child is declared
    // first for that reason.
    Reader& reader;
};

// Serves both microphones. A missing key leaves what the passed mic already holds, so each side
// keeps its own defaults.
void readMic (KeyReader& keys, pallon::State::Mic& mic)
{
    keys.flag ("on", mic.on);
    keys.text ("model", mic.model);
    keys.number ("x", -1.5, 1.5, mic.x);
    keys.number ("y", -1.5, 1.5, mic.y);
    keys.number ("distance", 0.001, 2.0, mic.distance);
    keys.number ("angle", 0.0, 90.0, mic.angle);
}

// Moves a slope to the nearest of 6, 12, 24 and 48. The limits lie midway between neighbours and a
// tie goes up: 8 gives 6, 9 gives 12, 17 gives 12, 18 gives 24 and 36 gives 48.
int32_t snapSlope (int64_t slope)
{
    return slope < 9 ? 6 : slope < 18 ? 12
                       : slope < 36   ? 24
                                      : 48;
}

// An empty name passes as no model chosen; any other name must match a catalogue entry exactly.
bool knownModel (const pallon::Panel::Catalogue& catalogue, const std::string& model)
{
    return model.empty() || std::find (catalogue.micModels.begin(), catalogue.micModels.end(), model) != catalogue.micModels.end();
}

// A number with n digits after the point: |v| × 10^n rounded half away from zero, v's sign
// (a negative zero kept); nothing when that is not a number or exceeds 2^53.
std::optional<Decimal> decimalOf (double v, int digits)
{
    // With one digit, 12.25 is scaled to 122.5 and rounded to 123, which stands for 12.3. For
    // -0.02 the mantissa becomes 0 and the sign survives only in the negative-zero flag.
    const double scaled = std::round (std::abs (v) * std::pow (10.0, digits));
    if (! (scaled <= static_cast<double> (limits::mantissa)))
        return std::nullopt;
    const auto m = static_cast<int64_t> (scaled);
    return Decimal { std::signbit (v) ? -m : m, static_cast<uint8_t> (digits), std::signbit (v) && m == 0 };
}

// A double rounded half away from zero to a whole number, when it is one that writes exactly.
std::optional<int64_t> wholeOf (double v)
{
    const double r = std::round (v);
    if (! (std::abs (r) <= static_cast<double> (limits::mantissa)))
        return std::nullopt;
    return static_cast<int64_t> (r);
}

// Builds a table key by key; any value that cannot be written spoils the whole document.
struct Builder
{
    Table table;
    // A reference to the one flag declared in writeDescription, so a failure inside a bell table
    // reaches the root without being passed up. Building goes on after a failure; the flag is
    // looked at once, at the end.
    bool& spoiled;

    void put (const char* key, Value v) { table.insert (key, std::move (v), {}); }
    void flag (const char* key, bool b) { put (key, Value::boolean (b)); }
    void text (const char* key, const std::string& s) { put (key, Value::string (s)); }
    void whole (const char* key, double v)
    {
        if (const auto n = wholeOf (v))
            put (key, Value::integer (*n));
        else
            spoiled = true;
    }
    void decimal (const char* key, double v, int digits)
    {
        if (const auto d = decimalOf (v, digits))
            put (key, Value::decimal (*d));
        else
            spoiled = true;
    }
    // Takes over the finished table, so all keys of the sub-table must be in place before this
    // call.
    void sub (const char* key, Builder&& b) { put (key, Value::table (std::move (b.table))); }
};

Builder micTable (const pallon::State::Mic& mic, bool alwaysModel, bool& spoiled)
{
    Builder b { {}, spoiled };
    b.flag ("on", mic.on);
    // An empty model is left out unless the caller asks for it, in which case reading falls back
    // to that microphone's default.
    if (! mic.model.empty() || alwaysModel)
        b.text ("model", mic.model);
    b.decimal ("x", mic.x, 3);
    b.decimal ("y", mic.y, 3);
    b.decimal ("distance", mic.distance, 3);
    b.decimal ("angle", mic.angle, 1);
    return b;
}
} // namespace

std::optional<pallon::State> Cabinets::readDescription (std::string_view text)
{
    auto parsed = parse (text.data(), text.size());
    const auto* root = std::get_if<Table> (&parsed);
    // Text that does not parse, or whose table fails the measuring, is refused before any key is
    // read.
    if (root == nullptr || measure (*root).failed)
        return std::nullopt;

    pallon::State state;
    // These values are read into locals because the text stores them in another form than the
    // state: a word for back, and integers that are converted or snapped afterwards. The starting
    // values are what a preset without those keys gets, for instance a slope of 12.
    std::string back = "own";
    int64_t hornDb = 0, highSlope = 12, lowSlope = 12;
    const auto diagnostics = read (
        *root, [&] (Reader& r) {
            KeyReader keys (r);
            // The version key may be missing, but if present it must be the integer 1.
            if (const Value* version = r.find ("pallon", false))
            {
                if (! version->hasKind() || version->kind() != Kind::Integer)
                    r.report (DiagnosticKind::WrongType, r.pathOf ("pallon"), version->position);
                else if (version->asInteger() != 1)
                    r.report (DiagnosticKind::OutOfRange, r.pathOf ("pallon"), version->position);
            }
            keys.text ("box", state.box, true);
            keys.text ("back", back);
            keys.text ("speaker", state.speaker);
            keys.flag ("wall", state.wall);
            keys.text ("cone", state.cone);
            keys.text ("room", state.room);
            keys.flag ("horn", state.horn);
            keys.integer ("horn_db", -12, 0, hornDb);
            keys.number ("blend", 0.0, 1.0, state.blend);
            keys.flag ("align", state.align);
            keys.flag ("invert", state.invert);
            // shift stands in microphone B's table in the text, yet it is a field of the state
            // itself, not of the mic; the writer puts it back in the same place.
            keys.table ("mic", [&] (KeyReader& mic) {
                mic.table ("a", [&] (KeyReader& a) { readMic (a, state.a); });
                mic.table ("b", [&] (KeyReader& b) {
                    readMic (b, state.b);
                    b.number ("shift", -2.0, 2.0, state.shift);
                });
            });
            keys.table ("eq", [&] (KeyReader& eq) {
                eq.flag ("on", state.eq.on);
                eq.number ("high_pass", 0.0, 2000.0, state.eq.high_pass);
                eq.number ("low_pass", 0.0, 24000.0, state.eq.low_pass);
                eq.integer ("high_pass_slope", 6, 48, highSlope);
                eq.integer ("low_pass_slope", 6, 48, lowSlope);
                for (size_t i = 0; i < state.eq.bells.size(); ++i)
                    eq.table ("bell" + std::to_string (i + 1), [&] (KeyReader& bell) {
                        // Tables are numbered from 1 and the array from 0, so "bell1" fills
                        // bells[0].
                        auto& band = state.eq.bells[i];
                        bell.number ("hz", 20.0, 20000.0, band.hz);
                        bell.number ("db", -24.0, 24.0, band.db);
                        bell.number ("q", 0.1, 20.0, band.q);
                    });
            });
        },
        1);

    // One diagnostic not marked as tolerated is enough to refuse the whole preset.
    for (const auto& d : diagnostics)
        if (d.tolerated == 0)
            return std::nullopt;
    // Catches box = "", which is present as a key but names nothing.
    if (state.box.empty())
        return std::nullopt;

    const auto word = std::find (backWords.begin(), backWords.end(), back);
    // "ported" sits at index 2 and gives 1. A word not in the list is not refused but becomes -1,
    // the same as "own".
    state.back = word == backWords.end() ? -1 : static_cast<int32_t> (word - backWords.begin()) - 1;
    state.horn_db = static_cast<double> (hornDb);
    state.eq.high_pass_slope = snapSlope (highSlope);
    state.eq.low_pass_slope = snapSlope (lowSlope);

    // The kind has to be known before the models can be checked, as each kind has its own
    // catalogue. A box in neither catalogue ends the reading here.
    const int kind = kindOf (state);
    if (kind == 0)
        return std::nullopt;
    const auto& catalogue = kind == 1 ? pallon::Panel::bassSetup() : pallon::Panel::guitarSetup();
    if (! knownModel (catalogue, state.a.model) || ! knownModel (catalogue, state.b.model))
        return std::nullopt;
    return state;
}

std::string Cabinets::writeDescription (const pallon::State& state)
{
    bool spoiled = false;
    Builder root { {}, spoiled };
    root.put ("pallon", Value::integer (1));
    root.text ("box", state.box);
    // Clamping keeps the index within the five words: -1 picks "own" at 0, and an out-of-range 7
    // is taken as 3 and written as "half".
    root.text ("back", backWords[static_cast<size_t> (std::clamp (state.back, -1, 3) + 1)]);
    if (! state.speaker.empty())
        root.text ("speaker", state.speaker);
    if (state.wall)
        root.flag ("wall", true);
    if (! state.cone.empty())
        root.text ("cone", state.cone);
    if (! state.room.empty())
        root.text ("room", state.room);
    root.flag ("horn", state.horn);
    // Written as a whole number because the reader takes only an integer here; -6.5 is saved as
    // -7.
    root.whole ("horn_db", state.horn_db);
    root.decimal ("blend", state.blend, 3);
    root.flag ("align", state.align);
    root.flag ("invert", state.invert);

    Builder mic { {}, spoiled };
    mic.sub ("a", micTable (state.a, false, spoiled));
    // Mic B's model defaults to "u87" when absent, so an empty one is written out.
    auto b = micTable (state.b, true, spoiled);
    // Must be added before the table is moved into mic on the next line.
    b.decimal ("shift", state.shift, 3);
    mic.sub ("b", std::move (b));
    root.sub ("mic", std::move (mic));

    // Equaliser settings equal to the defaults are left out altogether. Otherwise the whole table
    // is written, even with the equaliser switched off, so that its settings are kept.
    if (! (state.eq == pallon::State::Eq {}))
    {
        Builder eq { {}, spoiled };
        eq.flag ("on", state.eq.on);
        eq.whole ("high_pass", state.eq.high_pass);
        eq.whole ("low_pass", state.eq.low_pass);
        // The slopes 6, 12, 24 and 48 come back from snapSlope unchanged.
        eq.put ("high_pass_slope", Value::integer (state.eq.high_pass_slope));
        eq.put ("low_pass_slope", Value::integer (state.eq.low_pass_slope));
        for (size_t i = 0; i < state.eq.bells.size(); ++i)
        {
            Builder bell { {}, spoiled };
            bell.whole ("hz", state.eq.bells[i].hz);
            bell.decimal ("db", state.eq.bells[i].db, 1);
            bell.decimal ("q", state.eq.bells[i].q, 2);
            eq.sub (("bell" + std::to_string (i + 1)).c_str(), std::move (bell));
        }
        root.sub ("eq", std::move (eq));
    }
    // Some number could not be written, so no text is given at all. A failed write below also ends
    // in an empty string, which callers have to take as failure.
    if (spoiled)
        return {};

    auto text = write (root.table).value_or (std::string());
    // The mic table holds only sub-tables; its own empty header is left out.
    static constexpr std::string_view emptyHeader = "[mic]\n\n";
    // The search includes the "[mic.a]" header, so the mic header is removed only when nothing
    // stands between the two. Just its seven characters are erased, and "[mic.a]" alone still
    // implies the mic table when read.
    if (text.size() > 13)
        if (const auto at = text.find ("[mic]\n\n[mic.a]"); at != std::string::npos)
            text.erase (at, emptyHeader.size());
    return text;
}

// Bass is asked first, so a box known to both catalogues counts as bass. Zero means that neither
// knows it, which readDescription treats as a refusal.
int Cabinets::kindOf (const pallon::State& state)
{
    if (pallon::Panel::bassSetup().hasBox (state.box))
        return 1;
    if (pallon::Panel::guitarSetup().hasBox (state.box))
        return 2;
    return 0;
}
} // namespace device
