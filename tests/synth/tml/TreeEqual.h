#pragma once

#include "synth/tml/Document.h"

namespace tmltest
{
using namespace pallon::tml;

bool equalTables (const Table& a, const Table& b);

/** Same kinds and payloads, positions and states aside; decimals compared field by field. */
inline bool equalValues (const Value& a, const Value& b)
{
    if (a.hasKind() != b.hasKind())
        return false;
    if (! a.hasKind())
        return true;
    if (a.kind() != b.kind())
        return false;
    switch (a.kind())
    {
        case Kind::String: return a.asString() == b.asString();
        case Kind::Integer: return a.asInteger() == b.asInteger();
        case Kind::Decimal: return a.asDecimal() == b.asDecimal();
        case Kind::Boolean: return a.asBoolean() == b.asBoolean();
        case Kind::Array:
        {
            if (a.asArray().size() != b.asArray().size())
                return false;
            for (size_t i = 0; i < a.asArray().size(); ++i)
                if (! equalValues (a.asArray()[i], b.asArray()[i]))
                    return false;
            return true;
        }
        case Kind::Table: return equalTables (a.asTable(), b.asTable());
        case Kind::TableArray:
        {
            if (a.asTableArray().size() != b.asTableArray().size())
                return false;
            for (size_t i = 0; i < a.asTableArray().size(); ++i)
                if (! equalTables (a.asTableArray()[i], b.asTableArray()[i]))
                    return false;
            return true;
        }
    }
    return false;
}

/** The same keys with equal values. The order of keys and the inline form are not the
    document's meaning: the writer puts plain keys before sub-tables, and writes a dotted
    table inside an inline table as an inline table. */
inline bool equalTables (const Table& a, const Table& b)
{
    if (a.size() != b.size())
        return false;
    for (const auto& e : a.entries())
    {
        const uint32_t n = b.find (e.key);
        if (n == 0 || ! equalValues (e.value, b.entry (n).value))
            return false;
    }
    return true;
}
} // namespace tmltest
