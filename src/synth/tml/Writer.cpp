/*
 * Turns a table into TOML text, or counts the bytes that text would take, by running one and the
 * same walk over two kinds of sink. The walk writes a table's key lines first, then its headed
 * sub-tables, then its arrays of tables, and recurses for each header. It checks limits, key and
 * string encoding and value kinds as it goes. The first breach sets a flag that makes every level
 * return, after which write drops the partial text and measure passes the flag on.
 */
#include "synth/tml/Document.h"
#include "synth/tml/Utf8.h"

namespace pallon::tml
{
namespace
{
bool isBareKey (std::string_view key) noexcept
{
    // An empty key has no bare form, so keyText writes it as a pair of quotes.
    if (key.empty())
        return false;
    for (const char ch : key)
    {
        const auto c = static_cast<unsigned char> (ch);
        if (! ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    }
    return true;
}

bool isValidUtf8 (std::string_view s) noexcept
{
    return utf8::isValid (s.data(), s.size());
}

// Text output, or only its length.
struct TextSink
{
    std::string text;
    void put (std::string_view s) { text.append (s); }
    void put (char c) { text += c; }
    uint64_t size() const noexcept { return text.size(); }
};

// Has the same members as TextSink but stores no text, so measuring a document counts exactly the
// bytes that writing it would produce.
struct LengthSink
{
    uint64_t length = 0;
    void put (std::string_view s) noexcept { length += s.size(); }
    void put (char) noexcept { ++length; }
    uint64_t size() const noexcept { return length; }
};

// One byte of a basic string: the named escapes, other control bytes as \u00XX, the rest
// (tab and UTF-8 sequences included) as it is.
template <typename Sink>
void putEscaped (Sink& out, unsigned char c)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    switch (c)
    {
        case '\b': out.put ("\\b"); return;
        case '\n': out.put ("\\n"); return;
        case '\f': out.put ("\\f"); return;
        case '\r': out.put ("\\r"); return;
        case '"': out.put ("\\\""); return;
        case '\\': out.put ("\\\\"); return;
        default: break;
    }
    if ((c < 32 && c != '\t') || c == 127)
    {
        out.put ("\\u00");
        out.put (hex[c >> 4]);
        out.put (hex[c & 15]);
        return;
    }
    out.put (static_cast<char> (c));
}

// Serves for one document: the output, the entry count and the failure flag build up over the
// whole recursion and are never reset.
template <typename Sink>
class Walk
{
public:
    Sink out;
    bool failed = false;

    void body (const Table& table, int depth, const std::string& path)
    {
        // An empty table may sit at depth keyParts, but an entry in it would need one key part too
        // many, so the loop below refuses that.
        if (failed || depth > static_cast<int> (limits::keyParts))
            return fail();
        for (const auto& e : table.entries())
        {
            // Runs for block entries too, before they are skipped, so the two later passes need
            // not count them or check their keys again.
            if (! countEntry() || depth == static_cast<int> (limits::keyParts) || ! validKey (e.key))
                return fail();
            if (isBlock (e.value))
                continue;
            key (e.key);
            out.put (" = ");
            value (e.value, depth + 1, true);
            if (failed)
                return;
            out.put ('\n');
            if (! withinSize())
                return fail();
        }
        // Headers have to wait until all key lines are out, since in TOML a key line after a
        // header belongs to that header's table.
        for (const auto& e : table.entries())
        {
            if (! e.value.hasKind() || e.value.kind() != Kind::Table || e.value.asTable().inlineForm)
                continue;
            const auto sub = childPath (path, depth, e.key);
            blankLine();
            out.put ('[');
            out.put (sub);
            out.put ("]\n");
            if (! withinSize())
                return fail();
            body (e.value.asTable(), depth + 1, sub);
            if (failed)
                return;
        }
        for (const auto& e : table.entries())
        {
            if (! e.value.hasKind() || e.value.kind() != Kind::TableArray || ! isBlock (e.value))
                continue;
            const auto& tables = e.value.asTableArray();
            // An array without tables would leave no [[header]] to show that it exists, so it
            // fails rather than vanishing from the text.
            if (tables.empty() || tables.size() > limits::arrayElements)
                return fail();
            const auto sub = childPath (path, depth, e.key);
            for (const auto& t : tables)
            {
                if (! countEntry())
                    return fail();
                blankLine();
                out.put ("[[");
                out.put (sub);
                out.put ("]]\n");
                if (! withinSize())
                    return fail();
                // Writes the element's entries as key lines even if that element is marked inline;
                // one element that is not inline puts the whole array under headers.
                body (t, depth + 1, sub);
                if (failed)
                    return;
            }
        }
    }

private:
    // Counts table entries and the tables of table arrays, but not the elements of plain arrays.
    // An array of two tables with one key each takes 1 + 2 + 2 = 5.
    uint64_t entries = 0;

    void fail() noexcept { failed = true; }
    bool countEntry() noexcept { return ++entries <= limits::values; }
    bool withinSize() const noexcept { return out.size() <= limits::textBytes; }
    void blankLine()
    {
        if (out.size() != 0)
            out.put ('\n');
    }

    static bool validKey (const std::string& k) noexcept { return k.size() <= limits::keyPartBytes && isValidUtf8 (k); }

    // Written under a header of its own rather than on a key line.
    static bool isBlock (const Value& v)
    {
        if (! v.hasKind())
            return false;
        if (v.kind() == Kind::Table)
            return ! v.asTable().inlineForm;
        if (v.kind() == Kind::TableArray)
        {
            const auto& tables = v.asTableArray();
            // Counts as a block so that body meets it in its last pass and fails there.
            if (tables.empty())
                return true;
            for (const auto& t : tables)
                if (! t.inlineForm)
                    return true;
        }
        return false;
    }

    std::string childPath (const std::string& path, int depth, const std::string& k) const
    {
        // The path is already in written form, so only the new part goes through keyText: amp and
        // "my key" give amp."my key".
        return depth > 0 ? path + "." + keyText (k) : keyText (k);
    }

    void key (const std::string& k) { out.put (keyText (k)); }

    void escaped (unsigned char c) { putEscaped (out, c); }

    void string (const std::string& s, bool multiLineAllowed)
    {
        // The limit applies to the bytes before escaping. Checking the encoding first lets the
        // loops below work byte by byte, as putEscaped passes bytes from 128 up unchanged.
        if (s.size() > limits::stringBytes || ! isValidUtf8 (s))
            return fail();
        if (multiLineAllowed && s.find ('\n') != std::string::npos)
        {
            // TOML drops a newline directly after the opening quotes, so this one does not become
            // part of the value, and a string that starts with a newline keeps its own.
            out.put ("\"\"\"\n");
            for (size_t i = 0; i < s.size(); ++i)
            {
                const auto c = static_cast<unsigned char> (s[i]);
                if (c == '\n')
                    out.put ('\n');
                else if (c == '"')
                    (i + 1 < s.size() && s[i + 1] != '"') ? out.put ('"') : out.put ("\\\"");
                else
                    escaped (c);
            }
            out.put ("\"\"\"");
            if (! withinSize())
                fail();
            return;
        }
        out.put ('"');
        for (const char c : s)
            escaped (static_cast<unsigned char> (c));
        out.put ('"');
    }

    void integer (int64_t n)
    {
        // Negating as unsigned also works for the lowest int64_t, whose magnitude of 2^63 does not
        // fit the signed type.
        uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t> (n) : static_cast<uint64_t> (n);
        if (n < 0)
            out.put ('-');
        digitsOf (magnitude, 0);
    }

    // The decimal digits of n, at least minDigits of them.
    void digitsOf (uint64_t n, int minDigits)
    {
        // Holds the 20 digits of the largest uint64_t. Digits arrive lowest first, so padding
        // zeros are added at the end and the buffer is written out backwards.
        char buffer[24];
        int count = 0;
        do
        {
            buffer[count++] = static_cast<char> ('0' + n % 10);
            n /= 10;
        } while (n != 0);
        while (count < minDigits && count < (int) sizeof (buffer))
            buffer[count++] = '0';
        while (count > 0)
            out.put (buffer[--count]);
    }

    void decimal (const Decimal& d)
    {
        const uint64_t magnitude = d.mantissa < 0 ? 0 - static_cast<uint64_t> (d.mantissa) : static_cast<uint64_t> (d.mantissa);
        if (d.digits < 1 || d.digits > limits::fractionDigits || magnitude > limits::mantissa
            || (d.negativeZero && d.mantissa != 0))
            return fail();
        uint64_t scale = 1;
        for (int i = 0; i < d.digits; ++i)
            scale *= 10;
        // The sign is written separately because the whole part may be 0 and lose it: mantissa -5
        // with 2 digits gives -0.05.
        if (d.mantissa < 0 || d.negativeZero)
            out.put ('-');
        digitsOf (magnitude / scale, 0);
        out.put ('.');
        // Padding keeps the zeros after the point: mantissa 1005 with 3 digits splits into 1 and 5
        // and is written 1.005, not 1.5.
        digitsOf (magnitude % scale, d.digits);
    }

    void scalar (const Value& v)
    {
        switch (v.kind())
        {
            case Kind::String: return string (v.asString(), false);
            case Kind::Integer: return integer (v.asInteger());
            case Kind::Decimal: return decimal (v.asDecimal());
            case Kind::Boolean: return out.put (v.asBoolean() ? "true" : "false");
            default: return fail();
        }
    }

    void inlineTable (const Table& t, int depth)
    {
        if (depth > static_cast<int> (limits::keyParts))
            return fail();
        if (t.entries().empty())
            return out.put ("{}");
        out.put ("{ ");
        bool first = true;
        for (const auto& e : t.entries())
        {
            // The same count and depth rules as in body, so a table meets the same limits in
            // either form.
            if (! countEntry() || depth == static_cast<int> (limits::keyParts) || ! validKey (e.key))
                return fail();
            if (! first)
                out.put (", ");
            first = false;
            key (e.key);
            out.put (" = ");
            // Passes false so that strings and table arrays inside the braces stay on one line.
            value (e.value, depth + 1, false);
            if (failed)
                return;
            if (! withinSize())
                return fail();
        }
        out.put (" }");
    }

    void value (const Value& v, int depth, bool multiLineAllowed)
    {
        if (failed)
            return;
        if (! v.hasKind())
            return fail();
        switch (v.kind())
        {
            case Kind::String: return string (v.asString(), multiLineAllowed);
            case Kind::Integer:
            case Kind::Decimal:
            case Kind::Boolean: return scalar (v);
            case Kind::Array:
            {
                const auto& elements = v.asArray();
                if (elements.size() > limits::arrayElements)
                    return fail();
                out.put ('[');
                for (size_t i = 0; i < elements.size(); ++i)
                {
                    const auto& e = elements[i];
                    // At i = 0 this tests elements[0] itself, so its kind is known to be set
                    // before later elements are compared with it. Integers and decimals do not
                    // mix.
                    if (! e.hasKind() || e.kind() != elements[0].kind() || e.kind() == Kind::Array || e.kind() == Kind::Table
                        || e.kind() == Kind::TableArray)
                        return fail();
                    if (i > 0)
                        out.put (", ");
                    scalar (e);
                    if (failed)
                        return;
                }
                out.put (']');
                return;
            }
            case Kind::Table: return inlineTable (v.asTable(), depth);
            case Kind::TableArray:
            {
                const auto& tables = v.asTableArray();
                if (tables.empty() || tables.size() > limits::arrayElements)
                    return fail();
                // On a key line of its own each table gets an indented line with a trailing comma;
                // inside an inline table they are separated by commas on one line.
                out.put (multiLineAllowed ? "[\n" : "[");
                for (size_t i = 0; i < tables.size(); ++i)
                {
                    if (! countEntry())
                        return fail();
                    if (multiLineAllowed)
                        out.put ("    ");
                    else if (i > 0)
                        out.put (", ");
                    inlineTable (tables[i], depth);
                    if (failed)
                        return;
                    if (multiLineAllowed)
                        out.put (",\n");
                    if (! withinSize())
                        return fail();
                }
                out.put (']');
                return;
            }
        }
        fail();
    }
};
} // namespace

std::string keyText (std::string_view key)
{
    // The encoding of the key is not checked here; Walk does that with validKey before it writes a
    // key.
    if (isBareKey (key))
        return std::string (key);
    TextSink out;
    out.put ('"');
    for (const char c : key)
        putEscaped (out, static_cast<unsigned char> (c));
    out.put ('"');
    // A member of a local is not moved implicitly on return, so without std::move the text would
    // be copied.
    return std::move (out.text);
}

std::optional<std::string> write (const Table& root)
{
    Walk<TextSink> w;
    w.body (root, 0, {});
    if (w.failed)
        return std::nullopt;
    return std::move (w.out.text);
}

Measurement measure (const Table& root)
{
    Walk<LengthSink> w;
    w.body (root, 0, {});
    // After a failure the length is what had been counted when the walk stopped, not the size of
    // the whole document.
    return { w.out.length, w.failed };
}
} // namespace pallon::tml
