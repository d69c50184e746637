/*
 * Turns document bytes into a tree of tables, or into one error with its position. A first pass
 * looks for a byte no document may hold, and a recursive descent parser then reads only the text
 * before it. Statements lead to keys and values, and values lead back to both through arrays and
 * inline tables. The parsing methods share one read position and one fault slot: when one of them
 * reports failure the fault is already recorded, and its callers unwind without reading on. At the
 * end the parser's fault is weighed against that of the first pass.
 */
#include "synth/tml/Document.h"
#include "synth/tml/Utf8.h"

namespace pallon::tml
{
namespace
{
bool isBareKeyByte (unsigned char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool isDigit (unsigned char c) noexcept
{
    return c >= '0' && c <= '9';
}

int hexValue (unsigned char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The caller has already refused surrogates and codes above 0x10FFFF, which UTF-8 does not encode.
// The lead byte's high bits tell the length and each following byte carries six bits: U+00E9
// becomes C3 A9.
void appendUtf8 (std::string& out, uint32_t c)
{
    if (c < 0x80)
        out += static_cast<char> (c);
    else if (c < 0x800)
    {
        out += static_cast<char> (0xC0 | (c >> 6));
        out += static_cast<char> (0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char> (0xE0 | (c >> 12));
        out += static_cast<char> (0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char> (0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char> (0xF0 | (c >> 18));
        out += static_cast<char> (0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char> (0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char> (0x80 | (c & 0x3F));
    }
}

struct Fault
{
    ErrorCode code;
    size_t offset;
};

// The first byte that no document may hold.
std::optional<Fault> scan (const unsigned char* text, size_t length) noexcept
{
    // The mark is itself well-formed UTF-8, so the encoding test in the loop would not single it
    // out.
    if (length >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF)
        return Fault { ErrorCode::ByteOrderMark, 0 };
    for (size_t i = 0; i < length;)
    {
        const unsigned char c = text[i];
        if (c == '\r')
        {
            // Only the CR is stepped over here; the LF then passes through the loop as an ordinary
            // permitted byte. Every CR before the reported fault is therefore followed by its LF,
            // which multiLineString relies on.
            if (i + 1 >= length || text[i + 1] != '\n')
                return Fault { ErrorCode::LoneCarriageReturn, i };
            ++i;
            continue;
        }
        if ((c < 32 && c != '\t' && c != '\n') || c == 127)
            return Fault { ErrorCode::ControlCharacter, i };
        const size_t n = utf8::sequenceLength (text, i, length);
        if (n == 0)
            return Fault { ErrorCode::BadUtf8, i };
        i += n;
    }
    return std::nullopt;
}

class Parser
{
public:
    // readable is the offset of the scan's fault, or the full length when there is none, so the
    // end of the parser's text may be a cut and not the real end.
    Parser (const unsigned char* bytes, size_t readable, std::optional<Fault> scanned)
        : text (bytes), end (readable), scanFault (scanned)
    {
    }

    std::variant<Table, ParseError> run()
    {
        Table root;
        root.state = TableState::Header;
        document (root);
        std::optional<Fault> reported = fault;
        // The parser takes the cut for the end of the text and may blame it, so the scan's fault
        // wins at an equal offset. For a = "x followed by a control character, the parser reports
        // UnterminatedString at offset 6, the scan ControlCharacter at 6, and the latter is
        // returned. A parser fault strictly before the cut stands.
        if (scanFault && (! reported || reported->offset >= scanFault->offset))
            reported = scanFault;
        if (reported)
        {
            lineCache = 1, columnCache = 1, offsetCache = 0;
            const auto at = positionAt (reported->offset);
            return ParseError { reported->code, at.line, at.column };
        }
        return root;
    }

private:
    struct KeyPart
    {
        std::string text;
        size_t offset;
        // Turned when the part is read: positions are only ever asked for in text order.
        Position at;
    };

    const unsigned char* text;
    size_t end;
    std::optional<Fault> scanFault;
    size_t pos = 0;
    std::optional<Fault> fault;
    size_t valueCount = 0;
    // The last offset turned into a position.
    size_t offsetCache = 0;
    int32_t lineCache = 1, columnCache = 1;

    bool fail (ErrorCode code, size_t offset)
    {
        // A fault already recorded is kept. The result is false either way, so a caller can record
        // a fault and give up in one statement.
        if (! fault)
            fault = Fault { code, offset };
        return false;
    }

    bool atEnd() const noexcept { return pos >= end; }
    // Past the end the result is -1, which equals no byte because text is unsigned. Callers can
    // thus compare against characters, even a few places ahead, without testing the bounds first.
    int peek (size_t ahead = 0) const noexcept { return pos + ahead < end ? text[pos + ahead] : -1; }

    // Counts on from the last offset asked for, so queries in text order cost one pass over the
    // text in total; an earlier offset starts again from the top. UTF-8 continuation bytes
    // (10xxxxxx) do not advance the column: after a two-byte letter at the start of a line, the
    // next character is at byte offset 2 but column 2, not 3.
    Position positionAt (size_t offset)
    {
        if (offset < offsetCache)
            offsetCache = 0, lineCache = 1, columnCache = 1;
        for (; offsetCache < offset; ++offsetCache)
        {
            const unsigned char c = text[offsetCache];
            if (c == '\n')
                ++lineCache, columnCache = 1;
            else if ((c & 0xC0) != 0x80)
                ++columnCache;
        }
        return { lineCache, columnCache };
    }

    void skipSpaces() noexcept
    {
        while (peek() == ' ' || peek() == '\t')
            ++pos;
    }

    void skipComment() noexcept
    {
        // The line end stays unread, because the caller still has to take it with takeLineEnd.
        if (peek() == '#')
            while (! atEnd() && peek() != '\n' && peek() != '\r')
                ++pos;
    }

    // A LF or CR LF at pos.
    bool takeLineEnd() noexcept
    {
        if (peek() == '\n')
            return ++pos, true;
        if (peek() == '\r' && peek (1) == '\n')
            return pos += 2, true;
        return false;
    }

    // Spaces, tabs, comments and line ends.
    void skipBlankLines() noexcept
    {
        for (;;)
        {
            skipSpaces();
            skipComment();
            if (! takeLineEnd())
                return;
        }
    }

    bool countValue (size_t offset)
    {
        // What counts is each table entry, including the tables made for steps of a dotted path,
        // and each table in an array. Scalar array elements are not counted here; the array's own
        // length limit bounds them.
        if (++valueCount > limits::values)
            return fail (ErrorCode::TooManyValues, offset);
        return true;
    }

    bool insertCounted (Table& table, const KeyPart& part, Value&& value)
    {
        if (! countValue (part.offset))
            return false;
        // The result of insert is not looked at, so the key must be absent: callers look it up
        // with find first. A duplicate would be counted and its value dropped in silence.
        table.insert (part.text, std::move (value), part.at);
        return true;
    }

    // The entry of a key part, a new table in the given state when it is absent; 0 on a fault.
    uint32_t entryOrNewTable (Table& table, const KeyPart& part, TableState state)
    {
        // An entry that exists is returned whatever its kind or state, so the caller has to check
        // both before descending into it.
        if (const uint32_t n = table.find (part.text); n != 0)
            return n;
        Table made;
        made.state = state;
        made.position = part.at;
        if (! insertCounted (table, part, Value::table (std::move (made), part.at)))
            return 0;
        return table.find (part.text);
    }

    void document (Table& root)
    {
        // current points into the tree owned by root. Adding entries to the current table moves
        // that table's entries but not the table itself, so the pointer holds until the next
        // header, which walks down from root and sets it anew. depth is the number of key parts in
        // that header, and 0 before the first one.
        Table* current = &root;
        size_t depth = 0;
        for (;;)
        {
            skipBlankLines();
            if (atEnd())
                return;
            const bool ok = peek() == '[' ? header (root, current, depth) : keyValue (*current, depth, false);
            if (! ok)
                return;
            skipSpaces();
            skipComment();
            // One statement per line: after it, only blanks and a comment may stand before the
            // line end or the end of the text.
            if (! atEnd() && ! takeLineEnd())
            {
                fail (ErrorCode::TrailingText, pos);
                return;
            }
        }
    }

    bool header (Table& root, Table*& current, size_t& depth)
    {
        const size_t start = pos;
        const auto headerPosition = positionAt (start);
        ++pos;
        // The second bracket has to touch the first. In "[ [a]]" the space makes this a plain
        // header, and the inner bracket then fails as an empty key.
        const bool arrayHeader = peek() == '[';
        if (arrayHeader)
            ++pos;
        std::vector<KeyPart> parts;
        if (! key (parts, 0, false))
            return false;
        if (peek() != ']')
            return fail (ErrorCode::BadHeader, atEnd() ? end : pos);
        ++pos;
        if (arrayHeader)
        {
            if (peek() != ']')
                return fail (ErrorCode::BadHeader, atEnd() ? end : pos);
            ++pos;
        }

        Table* table = &root;
        // Walks every part but the last and creates missing tables as Implicit, so that a later
        // header may still define them. A table array is entered through its newest element: after
        // [[a]], the header [a.b] puts b into the last a.
        for (size_t i = 0; i + 1 < parts.size(); ++i)
        {
            const uint32_t n = entryOrNewTable (*table, parts[i], TableState::Implicit);
            if (n == 0)
                return false;
            auto& v = table->valueOf (n);
            if (v.kind() == Kind::Table)
                table = &v.asTable();
            else if (v.kind() == Kind::TableArray && ! v.asTableArray().empty())
                table = &v.asTableArray().back();
            else
                return fail (ErrorCode::KeyConflict, parts[i].offset);
            // This covers an inline table as well as the last element of an array of inline
            // tables, since table may have come from either branch above.
            if (table->state == TableState::Inline)
                return fail (ErrorCode::KeyConflict, parts[i].offset);
        }

        const auto& last = parts.back();
        const uint32_t n = table->find (last.text);
        if (! arrayHeader)
        {
            if (n == 0)
            {
                Table made;
                made.state = TableState::Header;
                made.position = headerPosition;
                if (! insertCounted (*table, last, Value::table (std::move (made), headerPosition)))
                    return false;
                // The pointer is taken only after the insertion, which may have moved the entries
                // of the table.
                current = &table->valueOf (table->find (last.text)).asTable();
            }
            else
            {
                auto& v = table->valueOf (n);
                if (v.kind() != Kind::Table || v.asTable().state == TableState::Inline)
                    return fail (ErrorCode::KeyConflict, last.offset);
                auto& t = v.asTable();
                // Only an Implicit table may be defined here, and only once. [a.b] followed by [a]
                // is accepted and turns a into a Header table; a second [a] is refused, as is a
                // header for a table made by a dotted key.
                if (t.state != TableState::Implicit)
                    return fail (ErrorCode::TableRedefined, last.offset);
                // The positions so far were those of a key part in a longer header; they now move
                // to the header that defines the table.
                t.state = TableState::Header;
                t.position = headerPosition;
                v.position = headerPosition;
                current = &t;
            }
        }
        else
        {
            uint32_t number = n;
            if (number == 0)
            {
                // The array starts empty and gets its first element below. The first [[a]]
                // therefore uses up two counted values, the entry and the element, and each later
                // one uses one.
                if (! insertCounted (*table, last, Value::tableArray ({}, headerPosition)))
                    return false;
                number = table->find (last.text);
            }
            auto& v = table->valueOf (number);
            if (v.kind() != Kind::TableArray)
                return fail (ErrorCode::KeyConflict, last.offset);
            auto& tables = v.asTableArray();
            // An array written as a value, such as a = [{ b = 1 }], holds Inline tables and cannot
            // be extended by headers.
            if (! tables.empty() && tables.back().state == TableState::Inline)
                return fail (ErrorCode::KeyConflict, last.offset);
            if (tables.size() >= limits::arrayElements)
                return fail (ErrorCode::ArrayTooLong, last.offset);
            if (! countValue (last.offset))
                return false;
            Table made;
            made.state = TableState::Header;
            made.position = headerPosition;
            // Growing the vector may move the earlier tables, so current is set from the vector
            // after the push.
            tables.push_back (std::move (made));
            current = &tables.back();
        }
        depth = parts.size();
        return true;
    }

    // A dotted key of parts, counting from depth parts already met.
    bool key (std::vector<KeyPart>& parts, size_t depth, bool inInline)
    {
        for (;;)
        {
            skipSpaces();
            // Within braces a line end, a comment or the end of the text means the table was left
            // open. Testing this first keeps it from being reported as an empty key.
            if (inInline && (atEnd() || peek() == '\n' || peek() == '\r' || peek() == '#'))
                return fail (ErrorCode::InlineTableOpen, atEnd() ? end : pos);
            // The limit spans the whole path from the root: under a header of 3 parts a key may
            // have 13. It also bounds the recursion, because every nested inline table sits behind
            // at least one more key part and arrays do not nest directly.
            if (depth + parts.size() >= limits::keyParts)
                return fail (ErrorCode::KeyTooDeep, atEnd() ? end : pos);
            KeyPart part { {}, pos, positionAt (pos) };
            // A quoted part may be empty and may contain dots: a."b.c" has two parts. Only a bare
            // part can raise EmptyKey.
            if (peek() == '"')
            {
                if (! basicString (part.text, limits::keyPartBytes, ErrorCode::KeyTooLong))
                    return false;
            }
            else
            {
                while (! atEnd() && isBareKeyByte (text[pos]))
                {
                    // Tested before the append, so the fault points at the first byte beyond the
                    // limit.
                    if (part.text.size() == limits::keyPartBytes)
                        return fail (ErrorCode::KeyTooLong, pos);
                    part.text += static_cast<char> (text[pos++]);
                }
                if (part.text.empty())
                    return fail (ErrorCode::EmptyKey, atEnd() ? end : pos);
            }
            parts.push_back (std::move (part));
            skipSpaces();
            if (peek() != '.')
                return true;
            ++pos;
        }
    }

    // key = value, inserted into table; depth is the count of key parts above table.
    bool keyValue (Table& table, size_t depth, bool inInline)
    {
        std::vector<KeyPart> parts;
        if (! key (parts, depth, inInline))
            return false;
        if (peek() != '=')
        {
            if (inInline && (atEnd() || peek() == '\n' || peek() == '\r' || peek() == '#'))
                return fail (ErrorCode::InlineTableOpen, atEnd() ? end : pos);
            return fail (ErrorCode::ExpectedEquals, atEnd() ? end : pos);
        }
        ++pos;
        skipSpaces();
        // value() would call the same spot a MissingValue, so the open inline table has to be
        // noticed before it is called.
        if (inInline && (atEnd() || peek() == '\n' || peek() == '\r' || peek() == '#'))
            return fail (ErrorCode::InlineTableOpen, atEnd() ? end : pos);
        // The value is read before the key is looked up in the table. If a repeated key also has a
        // malformed value, the value's fault is the one reported, and no table is created for the
        // path.
        Value v;
        if (! value (v, depth + parts.size(), false))
            return false;

        Table* target = &table;
        for (size_t i = 0; i + 1 < parts.size(); ++i)
        {
            const uint32_t n = entryOrNewTable (*target, parts[i], TableState::Dotted);
            if (n == 0)
                return false;
            auto& existing = target->valueOf (n);
            if (existing.kind() != Kind::Table)
                return fail (ErrorCode::KeyConflict, parts[i].offset);
            auto& t = existing.asTable();
            if (t.state == TableState::Inline)
                return fail (ErrorCode::KeyConflict, parts[i].offset);
            if (t.state == TableState::Header)
                return fail (ErrorCode::TableRedefined, parts[i].offset);
            // An Implicit table becomes Dotted too, which closes it to headers. After [a.b.c] and
            // [a], the line b.x = 1 marks b as Dotted, and a later [a.b] fails with
            // TableRedefined.
            t.state = TableState::Dotted;
            target = &t;
        }

        const auto& last = parts.back();
        if (const uint32_t n = target->find (last.text); n != 0)
        {
            const auto& existing = target->valueOf (n);
            // The code depends on how the existing entry was made. A table or table array built by
            // headers or dotted keys gives KeyConflict; anything written as a value, inline tables
            // included, gives DuplicateKey.
            const bool conflict = (existing.kind() == Kind::Table && existing.asTable().state != TableState::Inline)
                                  || (existing.kind() == Kind::TableArray && ! existing.asTableArray().empty()
                                      && existing.asTableArray().back().state != TableState::Inline);
            return fail (conflict ? ErrorCode::KeyConflict : ErrorCode::DuplicateKey, last.offset);
        }
        return insertCounted (*target, last, std::move (v));
    }

    // A value at pos; depth counts the key parts above it.
    bool value (Value& out, size_t depth, bool inArray)
    {
        const size_t start = pos;
        const int c = peek();
        if (c == '{')
            return inlineTable (out, depth);
        if (c == '[')
        {
            // Arrays do not nest directly, so [[1]] is refused. [{ b = [1] }] is accepted, because
            // keyValue calls value() with inArray false.
            if (inArray)
                return fail (ErrorCode::BadValue, pos);
            return array (out, depth);
        }
        if (c == '"')
        {
            const auto at = positionAt (start);
            std::string s;
            // An empty string also starts with two quotes; the third one is what tells the forms
            // apart.
            const bool multiLine = peek (1) == '"' && peek (2) == '"';
            if (! (multiLine ? multiLineString (s) : basicString (s, limits::stringBytes, ErrorCode::StringTooLong)))
                return false;
            out = Value::string (std::move (s), at);
            return true;
        }
        if (c < 0 || c == '\n' || c == '\r' || c == '#' || c == ',' || c == ']' || c == '}')
            return fail (ErrorCode::MissingValue, atEnd() ? end : pos);
        // A number or boolean must begin with one of these. A bare inf stops here, while +inf
        // passes and is refused by number() as BadNumber.
        if (! (c == '+' || c == '-' || isDigit (static_cast<unsigned char> (c)) || c == 't' || c == 'f'))
            return fail (ErrorCode::BadValue, pos);

        size_t runEnd = pos;
        while (runEnd < end)
        {
            const unsigned char r = text[runEnd];
            if (r == ' ' || r == '\t' || r == '\n' || r == '\r' || r == '#' || r == ',' || r == ']' || r == '}')
                break;
            ++runEnd;
        }
        // A run that touches the cut may be incomplete and cannot be judged. With a = tr followed
        // by a bad byte, number() would report BadNumber at offset 4, which lies before the scan's
        // fault at 6 and would win over it. At a real end of the text scanFault is empty and the
        // run is judged as usual.
        if (runEnd == end && scanFault)
            return fail (scanFault->code, scanFault->offset);
        const auto at = positionAt (start);
        const std::string_view run (reinterpret_cast<const char*> (text) + pos, runEnd - pos);
        pos = runEnd;
        // Other runs that begin with t or f go on to number(), which finds no digit and reports
        // BadNumber.
        if (run == "true" || run == "false")
        {
            out = Value::boolean (run == "true", at);
            return true;
        }
        return number (out, run, start, at);
    }

    bool number (Value& out, std::string_view run, size_t start, Position at)
    {
        size_t i = 0;
        bool negative = false;
        // run holds at least one byte: value() has checked that the first one starts a value and
        // is no separator.
        if (run[0] == '+' || run[0] == '-')
            negative = run[0] == '-', ++i;

        // Digits with single underscores between them; the count of digits read.
        uint64_t mantissa = 0;
        bool overflow = false;
        // Both calls add to the same mantissa, so 12.50 ends as 1250 with 2 fraction digits. An
        // underscore without a digit on each side stops the loop, and the unread rest then makes
        // the number a BadNumber: 1__0 stops after the 1.
        const auto digitsRun = [&] (bool fraction, int& count) -> bool {
            count = 0;
            while (i < run.size())
            {
                const unsigned char d = static_cast<unsigned char> (run[i]);
                if (isDigit (d))
                {
                    // Unlike the other faults of a number, this one points at the digit that is
                    // too many, not at the start.
                    if (fraction && count == limits::fractionDigits)
                        return fail (ErrorCode::TooManyDigits, start + i);
                    // The bound leaves room for ten times the mantissa plus 9 in 64 bits. Overflow
                    // is only noted here, so a number that is both too long and malformed is
                    // reported as BadNumber.
                    if (mantissa > (UINT64_MAX - 9) / 10)
                        overflow = true;
                    else
                        mantissa = mantissa * 10 + (d - '0');
                    ++count, ++i;
                }
                else if (d == '_' && count > 0 && i + 1 < run.size() && isDigit (static_cast<unsigned char> (run[i + 1])))
                    ++i;
                else
                    break;
            }
            return true;
        };

        int integerDigits = 0;
        const size_t integerStart = i;
        if (! digitsRun (false, integerDigits))
            return false;
        // A single 0 may stand before the point or alone, but 007 and 0_1 are refused; underscores
        // do not add to the digit count.
        if (integerDigits == 0 || (integerDigits > 1 && run[integerStart] == '0'))
            return fail (ErrorCode::BadNumber, start);
        int fractionDigits = 0;
        const bool isDecimal = i < run.size() && run[i] == '.';
        if (isDecimal)
        {
            ++i;
            if (! digitsRun (true, fractionDigits))
                return false;
            if (fractionDigits == 0)
                return fail (ErrorCode::BadNumber, start);
        }
        if (i != run.size())
            return fail (ErrorCode::BadNumber, start);

        if (! isDecimal)
        {
            // The negative range reaches one further: -9223372036854775808 is accepted, while the
            // same digits without the sign overflow.
            const uint64_t most = negative ? uint64_t { 1 } << 63 : (uint64_t { 1 } << 63) - 1;
            if (overflow || mantissa > most)
                return fail (ErrorCode::IntegerOverflow, start);
            // The subtraction is done unsigned, where it wraps. For a magnitude of 2^63 it gives
            // the bit pattern of the smallest int64_t, whereas negating a signed value would
            // overflow.
            const int64_t signedValue = negative ? static_cast<int64_t> (0 - mantissa) : static_cast<int64_t> (mantissa);
            out = Value::integer (signedValue, at);
            return true;
        }
        // All written digits count, trailing zeros too, wherever the point stands:
        // 9007199254740.992 is exactly at the limit and 9007199254740.993 is over it.
        if (overflow || mantissa > limits::mantissa)
            return fail (ErrorCode::DecimalOverflow, start);
        Decimal d;
        d.mantissa = negative ? -static_cast<int64_t> (mantissa) : static_cast<int64_t> (mantissa);
        d.digits = static_cast<uint8_t> (fractionDigits);
        // For -0.0 the mantissa is plain 0, so the sign survives only in this flag; -1.50 needs no
        // flag and is stored as -150 with 2 digits.
        d.negativeZero = negative && mantissa == 0;
        out = Value::decimal (d, at);
        return true;
    }

    bool appendChecked (std::string& out, size_t limit, ErrorCode tooLong, size_t offset, const char* bytes, size_t n)
    {
        // The limit applies to the decoded bytes, not to the written ones, and is inclusive. out
        // may exceed it by this one piece before the fault is recorded.
        out.append (bytes, n);
        if (out.size() > limit)
            return fail (tooLong, offset);
        return true;
    }

    // An escape at pos (the backslash) other than a line-ending backslash.
    bool escape (std::string& out, size_t limit, ErrorCode tooLong)
    {
        const size_t backslash = pos;
        ++pos;
        if (atEnd())
            return fail (ErrorCode::UnterminatedString, end);
        const unsigned char c = text[pos];
        char simple = 0;
        switch (c)
        {
            case '"': simple = '"'; break;
            case '\\': simple = '\\'; break;
            case 'b': simple = '\b'; break;
            case 'f': simple = '\f'; break;
            case 'n': simple = '\n'; break;
            case 'r': simple = '\r'; break;
            case 't': simple = '\t'; break;
            default: break;
        }
        if (simple != 0)
        {
            ++pos;
            return appendChecked (out, limit, tooLong, backslash, &simple, 1);
        }
        if (c != 'u' && c != 'U')
            return fail (ErrorCode::BadEscape, backslash);
        const int count = c == 'u' ? 4 : 8;
        ++pos;
        uint32_t code = 0;
        for (int k = 0; k < count; ++k)
        {
            const int h = atEnd() ? -1 : hexValue (text[pos]);
            if (h < 0)
                return fail (ErrorCode::BadUnicodeEscape, atEnd() ? end : pos);
            // Eight digits fill the 32 bits exactly, so the shift loses nothing before the range
            // test below.
            code = (code << 4) | static_cast<uint32_t> (h);
            ++pos;
        }
        // Each escape must name a character by itself. Two escapes forming a surrogate pair are
        // not joined; the first already fails here.
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return fail (ErrorCode::BadUnicodeEscape, backslash);
        std::string encoded;
        appendUtf8 (encoded, code);
        return appendChecked (out, limit, tooLong, backslash, encoded.data(), encoded.size());
    }

    // A one-line basic string at pos (the opening quote).
    bool basicString (std::string& out, size_t limit, ErrorCode tooLong)
    {
        ++pos;
        for (;;)
        {
            if (atEnd())
                return fail (ErrorCode::UnterminatedString, end);
            const unsigned char c = text[pos];
            if (c == '"')
            {
                ++pos;
                return true;
            }
            if (c == '\n' || c == '\r')
                return fail (ErrorCode::UnterminatedString, pos);
            if (c == '\\')
            {
                if (! escape (out, limit, tooLong))
                    return false;
                continue;
            }
            // A whole character is copied at a time, so the limit is tested between characters and
            // its fault points at the first byte of one.
            const size_t n = utf8::sequenceLength (text, pos, end);
            if (n == 0)
                return fail (ErrorCode::BadUtf8, pos);
            if (! appendChecked (out, limit, tooLong, pos, reinterpret_cast<const char*> (text) + pos, n))
                return false;
            pos += n;
        }
    }

    // A multi-line basic string at pos (the first of its three opening quotes).
    bool multiLineString (std::string& out)
    {
        constexpr size_t limit = limits::stringBytes;
        constexpr auto tooLong = ErrorCode::StringTooLong;
        pos += 3;
        // A line end directly after the opening quotes is not part of the string; any further one
        // is.
        takeLineEnd();
        for (;;)
        {
            if (atEnd())
                return fail (ErrorCode::UnterminatedString, end);
            const unsigned char c = text[pos];
            if (c == '"')
            {
                // Up to two quotes may stand directly before the closing three, hence the cap of
                // 5. A run of 3 closes with nothing added, 4 adds one quote and 5 adds two. A
                // sixth is left unread after the string. A run of 1 or 2 is content, so the
                // two-byte literal is long enough for each append.
                size_t run = 0;
                while (run < 5 && peek (run) == '"')
                    ++run;
                if (run >= 3)
                {
                    pos += run;
                    return appendChecked (out, limit, tooLong, pos - run, "\"\"", run - 3);
                }
                pos += run;
                if (! appendChecked (out, limit, tooLong, pos - run, "\"\"", run))
                    return false;
                continue;
            }
            if (c == '\n' || c == '\r')
            {
                const size_t at = pos;
                // This succeeds for either character, because the scan lets no CR through without
                // its LF; otherwise the loop would stay on the same byte. CR LF is stored as a
                // single LF.
                takeLineEnd();
                if (! appendChecked (out, limit, tooLong, at, "\n", 1))
                    return false;
                continue;
            }
            if (c == '\\')
            {
                const int next = peek (1);
                // A backslash that ends its line joins it to the next text. Blanks may follow the
                // backslash, but then a line end must come, or the escape is bad.
                if (next == ' ' || next == '\t' || next == '\n' || next == '\r')
                {
                    const size_t backslash = pos;
                    ++pos;
                    skipSpaces();
                    if (! takeLineEnd())
                        return fail (ErrorCode::BadEscape, backslash);
                    // Drops any further blank lines and the indentation of the next text: a line
                    // "a \" followed by an indented "b" reads as "a b".
                    for (;;)
                    {
                        skipSpaces();
                        if (! takeLineEnd())
                            break;
                    }
                    continue;
                }
                if (! escape (out, limit, tooLong))
                    return false;
                continue;
            }
            const size_t n = utf8::sequenceLength (text, pos, end);
            if (n == 0)
                return fail (ErrorCode::BadUtf8, pos);
            if (! appendChecked (out, limit, tooLong, pos, reinterpret_cast<const char*> (text) + pos, n))
                return false;
            pos += n;
        }
    }

    // Blanks, comments and line ends inside an array.
    void skipArrayBlanks() noexcept { skipBlankLines(); }

    bool array (Value& out, size_t depth)
    {
        const auto at = positionAt (pos);
        ++pos;
        // Scalars and tables are gathered apart because they end up as different kinds of value.
        // The first element decides which of the two lists is used.
        std::vector<Value> scalars;
        std::vector<Table> tables;
        bool first = true, ofTables = false;
        Kind kind = Kind::String;
        size_t count = 0;
        for (;;)
        {
            skipArrayBlanks();
            if (atEnd())
                return fail (ErrorCode::UnterminatedArray, end);
            // Reached for an empty array and also after a comma, so a trailing comma is allowed. A
            // lone comma is not: value() reports it as MissingValue.
            if (peek() == ']')
            {
                ++pos;
                break;
            }
            const size_t elementStart = pos;
            // Tested only when another element begins, so a full array may still end in a trailing
            // comma.
            if (count == limits::arrayElements)
                return fail (ErrorCode::ArrayTooLong, elementStart);
            Value element;
            if (! value (element, depth, true))
                return false;
            const bool isTable = element.kind() == Kind::Table;
            // Scalars must share one exact kind: [1, 2.0] mixes an integer with a decimal and is
            // refused.
            if (first)
                ofTables = isTable, kind = element.kind(), first = false;
            else if (isTable != ofTables || (! isTable && element.kind() != kind))
                return fail (ErrorCode::MixedArray, elementStart);
            // A table in an array has no entry of its own, so insertCounted does not see it and it
            // is counted here.
            if (isTable)
            {
                if (! countValue (elementStart))
                    return false;
                tables.push_back (std::move (element.asTable()));
            }
            else
                scalars.push_back (std::move (element));
            ++count;
            skipArrayBlanks();
            if (atEnd())
                return fail (ErrorCode::UnterminatedArray, end);
            if (peek() == ',')
            {
                ++pos;
                continue;
            }
            if (peek() == ']')
            {
                ++pos;
                break;
            }
            return fail (ErrorCode::ExpectedCommaOrBracket, pos);
        }
        // An empty array has no first element to decide by and becomes an Array, not a TableArray.
        // A header can therefore not extend it.
        out = ofTables ? Value::tableArray (std::move (tables), at) : Value::array (std::move (scalars), at);
        return true;
    }

    bool inlineTable (Value& out, size_t depth)
    {
        const size_t start = pos;
        ++pos;
        Table table;
        table.inlineForm = true;
        table.state = TableState::Inline;
        table.position = positionAt (start);
        // Line ends are not skipped, unlike in an array. One found here makes key() report
        // InlineTableOpen.
        skipSpaces();
        if (peek() == '}')
            ++pos;
        else
            for (;;)
            {
                // depth already includes the key parts in front of the brace, so the path limit
                // goes on counting inside.
                if (! keyValue (table, depth, true))
                    return false;
                skipSpaces();
                if (atEnd() || peek() == '\n' || peek() == '\r' || peek() == '#')
                    return fail (ErrorCode::InlineTableOpen, atEnd() ? end : pos);
                if (peek() == ',')
                {
                    // Another pair has to follow the comma: in { a = 1, } the closing brace is
                    // read as an empty key.
                    ++pos;
                    continue;
                }
                if (peek() == '}')
                {
                    ++pos;
                    break;
                }
                return fail (ErrorCode::ExpectedCommaOrBrace, pos);
            }
        const auto at = table.position;
        out = Value::table (std::move (table), at);
        return true;
    }
};
} // namespace

std::variant<Table, ParseError> parse (const char* text, size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    if (length > limits::textBytes)
    {
        // The position reported is that of the first byte beyond the limit, at offset 0x100000.
        // This comes before the scan, so an oversized text yields TooLarge whatever else it
        // contains.
        int32_t line = 1, column = 1;
        for (size_t i = 0; i < limits::textBytes; ++i)
        {
            if (bytes[i] == '\n')
                ++line, column = 1;
            else if ((bytes[i] & 0xC0) != 0x80)
                ++column;
        }
        return ParseError { ErrorCode::TooLarge, line, column };
    }
    const auto scanned = scan (bytes, length);
    Parser parser (bytes, scanned ? scanned->offset : length, scanned);
    return parser.run();
}
} // namespace pallon::tml
