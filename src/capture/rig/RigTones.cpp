/*
 * Turns the "tone" and "blend" arrays of a stage object into entries on a RigStage. An entry is
 * kept, dropped alone, or causes the whole document to be refused: conflicting structure refuses
 * it, unusable values mostly just drop the entry. While reading tones, readTone also notes which
 * names were declared and which swept sections refer to a frequency control. linkTones compares
 * those notes after the last tone, because a section may name a control that comes later in the
 * array. A refusal can leave the stage partly filled, so its contents count only when
 * readTonesAndBlends returns true.
 */
#include "capture/rig/Rig.h"
#include "capture/rig/RigRead.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace device
{
namespace
{
using read::Json;

bool finiteAbove0 (const std::optional<double>& v) { return v.has_value() && std::isfinite (*v) && *v > 0.0; }

ToneGrid readGrid (const Json& object)
{
    // Without a grid object the struct's initial values stand. A grid that lacks "points" reads as
    // 0 points, and readTone then leaves plain curve positions unread.
    ToneGrid grid;
    if (const auto* g = read::member (object, "grid"); g != nullptr && g->is_object())
    {
        grid.f_lo = read::number (*g, "f_lo").value_or (20.0);
        grid.f_hi = read::number (*g, "f_hi").value_or (20000.0);
        grid.points = read::integer (*g, "points").value_or (0);
    }
    return grid;
}

TrustedRange readTrusted (const Json& object)
{
    TrustedRange range;
    if (const auto* t = read::member (object, "trusted"); t != nullptr && t->is_object())
    {
        range.lo_hz = read::number (*t, "lo_hz").value_or (0.0);
        range.hi_hz = read::number (*t, "hi_hz").value_or (0.0);
        range.lo_index = read::integer (*t, "lo_index").value_or (0);
        range.hi_index = read::integer (*t, "hi_index").value_or (0);
        range.span_db = read::number (*t, "span_db").value_or (0.0);
        range.levels = read::integer (*t, "levels").value_or (0);
    }
    return range;
}

// The object elements of an array member; nothing when the member is no array.
std::vector<const Json*> objectsOf (const Json& object, const char* key)
{
    // The pointers refer into the JSON tree and hold only as long as it lives unchanged. Elements
    // that are no objects are skipped silently.
    std::vector<const Json*> objects;
    if (const auto* array = read::member (object, key); array != nullptr && array->is_array())
        for (const auto& element : *array)
            if (element.is_object())
                objects.push_back (&element);
    return objects;
}

bool isArray (const Json& object, const char* key)
{
    const auto* value = read::member (object, key);
    return value != nullptr && value->is_array();
}

// Each position must carry "norm" exactly when the control or blend is swept.
bool normsMatchSweep (const std::vector<const Json*>& positions, int sweep)
{
    // Sweep 10 needs "norm" on each position and sweep 0 on none; an empty list passes either way.
    return std::all_of (positions.begin(), positions.end(),
                        [sweep] (const Json* p) { return read::has (*p, "norm") == (sweep > 0); });
}

// A named tone as the document wrote it, noted even if the tone is dropped later, so that
// linkTones can tell a broken control from a missing one. qMode is set once one "hz" position also
// holds "q".
struct Declared
{
    std::string name;
    bool frequency = false;
    bool qMode = false;
};

// The "hz_by" of one swept section, noted before the section's values are checked.
struct Reference
{
    std::string name;
    bool holdsQAt = false;
};

enum class Outcome
{
    keep,
    drop,
    reject
};

// Structural conflicts return at once, while bad values only clear a flag, so that the structural
// checks further down still run on a tone that will be dropped.
Outcome readTone (const Json& t, ToneControl& tone, std::vector<Declared>& declared, std::vector<Reference>& references)
{
    if (read::has (t, "positions") && read::has (t, "sections"))
        return Outcome::reject;

    tone.name = read::text (t, "name");
    tone.sweep = read::integer (t, "sweep").value_or (0);
    tone.placement = read::text (t, "placement", "post");
    tone.reference = read::text (t, "reference");
    tone.default_value = read::text (t, "default");
    tone.operating_point = read::textMap (t, "operating_point");
    tone.trusted = readTrusted (t);
    tone.grid = readGrid (t);

    const bool hasPositions = isArray (t, "positions");
    const auto positions = objectsOf (t, "positions");
    bool frequency = false, level = false, sectioned = false, qMode = false;
    for (const auto* p : positions)
    {
        const bool s = read::has (*p, "sections"), d = read::has (*p, "db"), h = read::has (*p, "hz");
        // A position is a frequency, a curve or a list of sections; two of these at once leave no
        // single reading.
        if ((int) s + (int) d + (int) h > 1)
            return Outcome::reject;
        // These keys describe movement over a sweep, which a section fixed to one position cannot
        // have.
        if (s)
            for (const auto* section : objectsOf (*p, "sections"))
                for (const char* key : { "range_db", "hz_at", "q_at", "hz_by" })
                    if (read::has (*section, key))
                        return Outcome::reject;
        frequency = frequency || h;
        level = level || d;
        sectioned = sectioned || s;
        qMode = qMode || (h && read::has (*p, "q"));
    }
    // The kinds may not be mixed across positions either, so one position's kind holds for the
    // whole control.
    if ((int) frequency + (int) level + (int) sectioned > 1)
        return Outcome::reject;

    // Noted ahead of the value checks: a control with a bad number must still count as declared.
    if (! tone.name.empty())
        declared.push_back ({ tone.name, frequency, qMode });

    if (frequency)
    {
        if (! tone.name.empty())
        {
            // Positions are looked up by their value text, so a repeated text would be ambiguous.
            // Empty texts are not compared, as those positions are not stored.
            std::set<std::string> seen;
            for (const auto* p : positions)
                if (auto value = read::text (*p, "value"); ! value.empty() && ! seen.insert (value).second)
                    return Outcome::reject;
        }
        // A frequency control has no curve of its own, so whatever the document gave for these
        // three is overwritten.
        tone.placement = "post";
        tone.grid = {};
        tone.trusted = {};
    }

    if (hasPositions && ! normsMatchSweep (positions, tone.sweep))
        return Outcome::reject;
    if (sectioned && tone.sweep > 0)
        return Outcome::reject;

    bool valid = true;
    // Positions without frequency, sections or grid points are not read at all; the control then
    // ends up with none and is dropped at the end.
    if (hasPositions && (frequency || sectioned || tone.grid.points > 0))
        for (const auto* p : positions)
        {
            TonePosition position;
            position.value = read::text (*p, "value");
            position.label = read::text (*p, "label");
            const auto norm = read::number (*p, "norm");
            if (tone.sweep > 0)
                position.norm = norm.value_or (0.0);
            if (frequency)
            {
                // Norms must lie in 0 to 1 and rise strictly: 0, 0.5, 1 passes and 0, 0.5, 0.5
                // drops the control. ToneControl::valueAt needs this order for its search and its
                // division.
                bool ok = readPositionHz (*p, qMode, position);
                if (ok && tone.sweep > 0)
                    ok = norm.has_value() && std::isfinite (*norm) && *norm >= 0.0 && *norm <= 1.0
                         && (tone.positions.empty() || *norm > tone.positions.back().norm);
                if (! ok)
                {
                    valid = false;
                    break;
                }
            }
            else if (sectioned)
            {
                // One bad section spoils the whole control, since leaving it out would change the
                // sound of that position.
                bool ok = isArray (*p, "sections");
                if (ok)
                    for (const auto& element : *read::member (*p, "sections"))
                    {
                        ToneSection section;
                        if (! element.is_object() || ! readToneSection (element, section))
                        {
                            ok = false;
                            break;
                        }
                        position.sections.push_back (section);
                    }
                if (! ok)
                {
                    valid = false;
                    break;
                }
            }
            else
            {
                position.level_db = read::number (*p, "level_db").value_or (0.0);
                position.db = read::numberList (*p, "db");
                // A curve of the wrong length costs only its own position: with 3 grid points, one
                // holding 2 values is skipped and the others stay.
                if (position.value.empty() || position.db.size() != (size_t) std::max (0, tone.grid.points))
                    continue;
            }
            if (! position.value.empty())
                tone.positions.push_back (std::move (position));
        }

    if (isArray (t, "sections"))
    {
        const auto& sections = *read::member (t, "sections");
        // References are gathered in a pass of their own, because the loop that reads values stops
        // at the first bad section and would miss later ones.
        for (const auto& element : sections)
            if (element.is_object() && read::has (element, "hz_by"))
            {
                const auto by = read::text (element, "hz_by");
                // "hz_by" and "hz_at" would both move the frequency, so a section may hold one of
                // them at most.
                if (by.empty() || read::has (element, "hz_at"))
                    return Outcome::reject;
                references.push_back ({ by, read::has (element, "q_at") });
            }
        for (const auto& element : sections)
        {
            SweptSection section;
            if (! element.is_object() || ! readSweptSection (element, section))
            {
                valid = false;
                break;
            }
            tone.sections.push_back (std::move (section));
        }
    }

    if (! tone.sections.empty())
    {
        // Swept sections need a whole-number reference within the sweep: with sweep 10, "0" to
        // "10" pass, while "11" and "noon" (read as -1) drop the control.
        const int reference = trimmedNumber (tone.reference);
        if (tone.sweep < 1 || reference < 0 || reference > tone.sweep)
            valid = false;
    }
    const auto holdsValue = [&tone] (const std::string& text) {
        return std::any_of (tone.positions.begin(), tone.positions.end(),
                            [&text] (const TonePosition& p) { return p.value == text; });
    };
    if (valid && ! tone.positions.empty() && ! holdsValue (tone.reference))
        valid = false;
    // A stepped control loses an unknown default but stays usable. A swept one keeps it, as its
    // default may lie between two positions.
    if (tone.sweep <= 0 && ! tone.default_value.empty() && ! tone.positions.empty() && ! holdsValue (tone.default_value))
        tone.default_value.clear();
    // Counted after positions were skipped: a single remaining one offers nothing to choose.
    if (tone.sections.empty() && tone.positions.size() < 2)
        valid = false;

    const bool one = tone.positions.empty() != tone.sections.empty();
    return valid && ! tone.name.empty() && one ? Outcome::keep : Outcome::drop;
}

// A tone control that only sets the frequency of other controls' swept sections.
bool isFrequencyControl (const ToneControl& tone)
{
    // The first position speaks for the rest, since readTone refuses mixed kinds and drops a
    // frequency control with a bad hz.
    return ! tone.positions.empty() && tone.sections.empty() && tone.positions.front().hz > 0.0;
}

// The cross-checks and links between swept sections and the frequency controls they name.
bool linkTones (std::vector<ToneControl>& tones, const std::vector<Declared>& declared,
                const std::vector<Reference>& references)
{
    for (const auto& reference : references)
    {
        const Declared* named = nullptr;
        int count = 0;
        for (const auto& d : declared)
            if (d.name == reference.name)
            {
                named = &d;
                ++count;
            }
        // The count is tested first, so named is not null when it is read. The last test stops q
        // from being moved by both the section and its control.
        if (count != 1 || ! named->frequency || (reference.holdsQAt && named->qMode))
            return false;
    }
    // The reverse check: a named frequency control must be used by exactly one section, so an
    // unused or shared one refuses the document.
    for (const auto& d : declared)
        if (d.frequency
            && std::count_if (references.begin(), references.end(), [&d] (const Reference& r) { return r.name == d.name; }) != 1)
            return false;

    for (auto& tone : tones)
        for (auto& section : tone.sections)
        {
            if (section.hz_by.empty())
                continue;
            const ToneControl* linked = nullptr;
            for (const auto& other : tones)
                if (other.name == section.hz_by && isFrequencyControl (other))
                    linked = &other;
            // The name was declared, as checked above, but its control was dropped for bad values.
            // The section then stays at its own fixed hz instead of being lost.
            if (linked == nullptr)
            {
                section.hz_by.clear();
                continue;
            }
            const TonePosition* at = nullptr;
            for (const auto& p : linked->positions)
                if (p.value == linked->reference)
                    at = &p;
            // At its reference the control must give exactly the hz the section was written with,
            // and the same q if it sets one. A section at 800 Hz whose control has 750 Hz there
            // refuses the document.
            if (at == nullptr || at->hz != section.hz || (at->q > 0.0 && at->q != section.q))
                return false;
        }

    // The reverse case of a dropped control: if the section was dropped instead, its frequency
    // control has nothing left to move and is removed. Names are copied before the erase, which
    // shifts the tones.
    std::set<std::string> linkedNames;
    for (const auto& tone : tones)
        for (const auto& section : tone.sections)
            if (! section.hz_by.empty())
                linkedNames.insert (section.hz_by);
    tones.erase (std::remove_if (tones.begin(), tones.end(),
                                 [&linkedNames] (const ToneControl& tone) { return isFrequencyControl (tone) && linkedNames.count (tone.name) == 0; }),
                 tones.end());
    return true;
}

Outcome readBlend (const Json& b, Blend& blend)
{
    blend.name = read::text (b, "name");
    blend.sweep = read::integer (b, "sweep").value_or (0);
    blend.reference = read::text (b, "reference");
    blend.dry_end = read::text (b, "dry_end");
    blend.default_value = read::text (b, "default");
    blend.law = read::text (b, "law", "linear");
    blend.gains_measured = read::flag (b, "gains_measured", false);
    // Reduced to a sign: negative gives -1, while zero, positive or absent gives 1.
    blend.polarity = read::integer (b, "polarity").value_or (1) < 0 ? -1 : 1;
    blend.operating_point = read::textMap (b, "operating_point");
    blend.trusted = readTrusted (b);
    blend.grid = readGrid (b);
    blend.dry_level_db = read::number (b, "dry_level_db").value_or (0.0);
    blend.dry = read::numberList (b, "dry");

    const auto positions = objectsOf (b, "positions");
    if (! normsMatchSweep (positions, blend.sweep))
        return Outcome::reject;
    for (const auto* p : positions)
    {
        BlendPosition position;
        position.value = read::text (*p, "value");
        position.label = read::text (*p, "label");
        // A stepped blend must state both gains at each position, and one missing key drops the
        // whole blend. A swept blend may leave them out and gets the fallbacks below.
        if (blend.sweep > 0)
            position.norm = read::number (*p, "norm").value_or (0.0);
        else if (! read::has (*p, "dry_db") || ! read::has (*p, "wet_db"))
            return Outcome::drop;
        // -120 dB is a factor of 10^(-120/20) = 0.000001, so a missing dry gain means practically
        // no dry signal.
        position.dry_db = read::number (*p, "dry_db").value_or (-120.0);
        position.wet_db = read::number (*p, "wet_db").value_or (0.0);
        if (! position.value.empty())
            blend.positions.push_back (std::move (position));
    }
    return ! blend.name.empty() && ! blend.positions.empty() ? Outcome::keep : Outcome::drop;
}
} // namespace

// The match is exact and in lower case: "Bell" gives nothing, and the section is then refused.
std::optional<ToneSection::Type> sectionTypeOf (std::string_view word)
{
    if (word == "low_shelf")
        return ToneSection::Type::low_shelf;
    if (word == "bell")
        return ToneSection::Type::bell;
    if (word == "high_shelf")
        return ToneSection::Type::high_shelf;
    if (word == "tilt")
        return ToneSection::Type::tilt;
    return std::nullopt;
}

// Once one position holds "q" they all must, because valueAt interpolates q between neighbours. On
// failure the target may be half filled.
bool readPositionHz (const nlohmann::json& position, bool qMode, TonePosition& into)
{
    const auto hz = read::number (position, "hz");
    if (! finiteAbove0 (hz))
        return false;
    into.hz = *hz;
    if (qMode)
    {
        const auto q = read::number (position, "q");
        if (! finiteAbove0 (q))
            return false;
        into.q = *q;
    }
    return true;
}

namespace
{
// The type word, hz and q that every section needs; hz and q above 0.
template <typename Section>
bool readShape (const nlohmann::json& section, Section& into)
{
    // The 0.0 fallbacks let a missing number fail the same test as a zero or negative one.
    const auto type = sectionTypeOf (read::text (section, "type"));
    if (! type.has_value())
        return false;
    into.type = *type;
    into.hz = read::number (section, "hz").value_or (0.0);
    into.q = read::number (section, "q").value_or (0.0);
    return into.hz > 0.0 && into.q > 0.0;
}
} // namespace

bool readToneSection (const nlohmann::json& section, ToneSection& into)
{
    if (! readShape (section, into))
        return false;
    into.gain_db = read::number (section, "gain_db").value_or (0.0);
    if (! std::isfinite (into.gain_db))
        return false;
    into.pivot = 0.5;
    if (into.type == ToneSection::Type::tilt)
    {
        const double pivot = read::number (section, "pivot").value_or (0.5);
        // The negated test also sends NaN to 0; -1 becomes 0 and 1.4 becomes 1.
        into.pivot = ! (pivot > 0.0) ? 0.0 : std::min (pivot, 1.0);
    }
    return true;
}

bool readSweptSection (const nlohmann::json& section, SweptSection& into)
{
    if (! readShape (section, into))
        return false;
    const auto range = read::pair (section, "range_db");
    if (! range.has_value())
        return false;
    into.range_db = *range;
    // A pivot may be absent, which leaves the struct's initial value, but one that is present has
    // to be a number.
    if (into.type == ToneSection::Type::tilt && read::has (section, "pivot"))
    {
        const auto pivot = read::number (section, "pivot");
        if (! pivot.has_value())
            return false;
        into.pivot = *pivot;
    }
    // An end that equals the reference value means no change on that side.
    const auto readEnds = [&section] (const char* key, double at, std::array<double, 2>& ends) {
        if (! read::has (section, key))
            return true;
        const auto p = read::pair (section, key);
        if (! p.has_value() || ! ((*p)[0] > 0.0) || ! ((*p)[1] > 0.0))
            return false;
        // 0 cannot clash with a real end, as ends must be above 0. With hz 800, "hz_at" of 400 and
        // 800 is stored as 400 and 0.
        for (size_t i = 0; i < 2; ++i)
            ends[i] = (*p)[i] == at ? 0.0 : (*p)[i];
        return true;
    };
    // Needs the hz and q that readShape has already stored, since the ends are compared with them.
    if (! readEnds ("hz_at", into.hz, into.hz_at) || ! readEnds ("q_at", into.q, into.q_at))
        return false;
    into.hz_by = read::text (section, "hz_by");
    return true;
}

namespace read
{
bool readTonesAndBlends (const Json& stageObject, RigStage& stage)
{
    std::vector<Declared> declared;
    std::vector<Reference> references;
    for (const auto* t : objectsOf (stageObject, "tone"))
    {
        ToneControl tone;
        const auto outcome = readTone (*t, tone, declared, references);
        if (outcome == Outcome::reject)
            return false;
        if (outcome == Outcome::keep)
            stage.tones.push_back (std::move (tone));
    }
    // Runs after the last tone so that references forward in the array resolve.
    if (! linkTones (stage.tones, declared, references))
        return false;

    for (const auto* b : objectsOf (stageObject, "blend"))
    {
        Blend blend;
        const auto outcome = readBlend (*b, blend);
        if (outcome == Outcome::reject)
            return false;
        if (outcome == Outcome::keep)
            stage.blends.push_back (std::move (blend));
    }
    return true;
}
} // namespace read
} // namespace device
