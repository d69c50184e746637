/*
 * Checks the parser with exact expectations: the code and position of each fault, the limits on
 * both sides of their edges, the trees of accepted texts and the positions stored in them. Texts
 * go through parseText, whose variant holds either a Table or a ParseError, and the tests branch
 * on which one came back. Trees are mostly compared as tagged JSON text, while decimals and
 * positions are read from the entries directly. The last test fills a Table by hand, without the
 * parser, to check its key lookup, insertion order and refusal of duplicates.
 */
#include "synth/tml/Document.h"

#include "TmlTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace pallon::tml;
using tmltest::parseText;

// One faulty text and the single error it must give. Lines and columns start at 1, and a column
// counts characters, not bytes: in the case with the two-byte key, tru stands at column 7 although
// it is the eighth byte of its line.
struct ErrorCase
{
    const char* what;
    std::string text;
    ErrorCode code;
    int32_t line, column;
};

// Parentheses select the count-and-character constructor; with braces the initializer-list
// constructor would be preferred.
std::string repeat (char c, size_t n)
{
    return std::string (n, c);
}

// The parser reports one error per text, so each case must be free of any earlier fault. When
// adding one, count the column from the text itself, since code, line and column are all compared.
TEST (TmlParse, EachFaultAtItsLineAndColumn)
{
    // Where a fault is placed depends on its kind. A malformed number is reported at its start, so
    // 1__0 gives column 5, but a tenth decimal digit at that digit: the point of 0.1234567890 is
    // at column 6, the digits start at 7 and the tenth is at 16. Limits point at the first item
    // too many: after the five characters before the content, character 65537 of a string is at
    // column 65542, and in a.b.c and so on part n is at column 2n - 1, so part 17 is at 33.
    const ErrorCase cases[] = {
        { "byte order mark", "\xEF\xBB\xBF"
                             "a = 1\n",
          ErrorCode::ByteOrderMark, 1, 1 },
        { "bad UTF-8 in a string", "a = \"\xC3\x28\"\n", ErrorCode::BadUtf8, 1, 6 },
        { "overlong UTF-8", "# \xC0\xAF\n", ErrorCode::BadUtf8, 1, 3 },
        { "surrogate in UTF-8", "a = \"\xED\xA0\x80\"", ErrorCode::BadUtf8, 1, 6 },
        { "control byte after a value", "a = 1\x01\n", ErrorCode::ControlCharacter, 1, 6 },
        { "delete in a comment", "a = 1 # \x7F\n", ErrorCode::ControlCharacter, 1, 9 },
        { "lone CR", "a = 1\rb = 2\n", ErrorCode::LoneCarriageReturn, 1, 6 },
        { "CR at the end", "a = 1\r", ErrorCode::LoneCarriageReturn, 1, 6 },
        { "empty key", "= 1\n", ErrorCode::EmptyKey, 1, 1 },
        { "empty dotted part", "a. = 1\n", ErrorCode::EmptyKey, 1, 4 },
        { "bare key of 257", repeat ('k', 257) + " = 1\n", ErrorCode::KeyTooLong, 1, 257 },
        { "quoted key of 257", "\"" + repeat ('k', 257) + "\" = 1\n", ErrorCode::KeyTooLong, 1, 258 },
        { "17 key parts", "a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q = 1\n", ErrorCode::KeyTooDeep, 1, 33 },
        { "17 parts over a header", "[a.b.c.d.e.f.g.h]\ni.j.k.l.m.n.o.p.q = 1\n", ErrorCode::KeyTooDeep, 2, 17 },
        { "17 parts through inline tables", "a.b.c.d.e.f.g.h = { i.j.k.l = { m.n.o.p = { q = 1 } } }\n", ErrorCode::KeyTooDeep, 1, 45 },
        { "no equals", "a 1\n", ErrorCode::ExpectedEquals, 1, 3 },
        { "no value", "a =\n", ErrorCode::MissingValue, 1, 4 },
        { "no value at the end", "a = ", ErrorCode::MissingValue, 1, 5 },
        { "comma in an array", "a = [1,,2]\n", ErrorCode::MissingValue, 1, 8 },
        { "literal string", "a = 'x'\n", ErrorCode::BadValue, 1, 5 },
        { "capital True", "a = True\n", ErrorCode::BadValue, 1, 5 },
        { "leading point", "a = .5\n", ErrorCode::BadValue, 1, 5 },
        { "leading underscore", "a = _1\n", ErrorCode::BadValue, 1, 5 },
        { "infinity", "a = inf\n", ErrorCode::BadValue, 1, 5 },
        { "nested array", "a = [[1]]\n", ErrorCode::BadValue, 1, 6 },
        { "line end in a string", "a = \"abc\nb = 1\n", ErrorCode::UnterminatedString, 1, 9 },
        { "string at the end", "a = \"abc", ErrorCode::UnterminatedString, 1, 9 },
        { "multi-line string at the end", "a = \"\"\"abc\n\"\"", ErrorCode::UnterminatedString, 2, 3 },
        { "string of 65537", "a = \"" + repeat ('x', 65537) + "\"\n", ErrorCode::StringTooLong, 1, 65542 },
        { "unknown escape", "a = \"\\q\"\n", ErrorCode::BadEscape, 1, 6 },
        { "text after a line-ending backslash", "a = \"\"\"x \\ y\nz\"\"\"\n", ErrorCode::BadEscape, 1, 10 },
        { "backslash escape with a bad digit", "a = \"\\u12G4\"\n", ErrorCode::BadUnicodeEscape, 1, 10 },
        { "surrogate escape", "a = \"\\uD800\"\n", ErrorCode::BadUnicodeEscape, 1, 6 },
        { "escape above the last code point", "a = \"\\U00110000\"\n", ErrorCode::BadUnicodeEscape, 1, 6 },
        { "leading zero", "a = 01\n", ErrorCode::BadNumber, 1, 5 },
        { "two underscores", "a = 1__0\n", ErrorCode::BadNumber, 1, 5 },
        { "trailing underscore", "a = 10_\n", ErrorCode::BadNumber, 1, 5 },
        { "point without digits", "a = 1.\n", ErrorCode::BadNumber, 1, 5 },
        { "exponent", "a = 1e5\n", ErrorCode::BadNumber, 1, 5 },
        { "hexadecimal", "a = 0x1F\n", ErrorCode::BadNumber, 1, 5 },
        { "word starting with t", "a = tru\n", ErrorCode::BadNumber, 1, 5 },
        { "fault after a two-byte character", "x = 1\n\"\xC3\xA9\" = tru\n", ErrorCode::BadNumber, 2, 7 },
        { "integer above 2^63 - 1", "a = 9223372036854775808\n", ErrorCode::IntegerOverflow, 1, 5 },
        { "integer below -2^63", "a = -9223372036854775809\n", ErrorCode::IntegerOverflow, 1, 5 },
        { "tenth digit", "a = 0.1234567890\n", ErrorCode::TooManyDigits, 1, 16 },
        { "mantissa 2^53 + 1", "a = 9007199254740.993\n", ErrorCode::DecimalOverflow, 1, 5 },
        { "no comma", "a = [1 2]\n", ErrorCode::ExpectedCommaOrBracket, 1, 8 },
        { "array at the end", "a = [1,\n2", ErrorCode::UnterminatedArray, 2, 2 },
        { "integer and decimal", "a = [1, 1.5]\n", ErrorCode::MixedArray, 1, 9 },
        { "table among scalars", "a = [1, {}]\n", ErrorCode::MixedArray, 1, 9 },
        { "header not closed", "[a b]\n", ErrorCode::BadHeader, 1, 4 },
        { "array header closed once", "[[a]\n", ErrorCode::BadHeader, 1, 5 },
        { "text after a value", "a = 1 2\n", ErrorCode::TrailingText, 1, 7 },
        { "six quotes", "a = \"\"\"x\"\"\"\"\"\"\n", ErrorCode::TrailingText, 1, 14 },
        { "key twice", "a = 1\na = 2\n", ErrorCode::DuplicateKey, 2, 1 },
        { "header twice", "[a]\n[a]\n", ErrorCode::TableRedefined, 2, 2 },
        { "header table extended by a dotted key", "[a.b]\n[a]\nb.c = 1\n", ErrorCode::TableRedefined, 3, 1 },
        { "header for a value", "a = 1\n[a.b]\n", ErrorCode::KeyConflict, 2, 2 },
        { "table then table array", "[a]\n[[a]]\n", ErrorCode::KeyConflict, 2, 3 },
        { "inline table extended", "a = { b = 1 }\n[a]\n", ErrorCode::KeyConflict, 2, 2 },
        { "inline table array extended", "a = [{ b = 1 }]\n[[a]]\n", ErrorCode::KeyConflict, 2, 3 },
        { "line end in an inline table", "a = { b = 1,\nc = 2 }\n", ErrorCode::InlineTableOpen, 1, 13 },
        { "comment in an inline table", "a = { b = # no\n}\n", ErrorCode::InlineTableOpen, 1, 11 },
        { "no comma in an inline table", "a = { b = 1 c = 2 }\n", ErrorCode::ExpectedCommaOrBrace, 1, 13 },
        { "trailing comma in an inline table", "a = { b = 1, }\n", ErrorCode::EmptyKey, 1, 14 },
    };
    for (const auto& c : cases)
    {
        const auto result = parseText (c.text);
        // The pointer refers into result, so result must be a named variable that outlives it. It
        // is null when the text was accepted, and the assertion then ends the test before the
        // dereference, leaving later cases unrun.
        const auto* error = std::get_if<ParseError> (&result);
        ASSERT_NE (error, nullptr) << c.what;
        // The extra parentheses keep the preprocessor from splitting the braced initializer at its
        // commas into more macro arguments.
        EXPECT_EQ (*error, (ParseError { c.code, c.line, c.column }))
            << c.what << ": got code " << static_cast<int> (error->code) << " at " << error->line << ":" << error->column;
    }
}

// Pairs most limits with a text exactly at the limit, which must pass, and one just above it,
// which must fail. Testing both sides catches a comparison that is off by one.
TEST (TmlParse, LimitsHoldAtTheirBoundaries)
{
    const auto accepts = [] (const std::string& text) { return std::holds_alternative<Table> (parseText (text)); };
    // Returns TooLargeToWrite at 0:0 when the text is accepted. No check below expects that code,
    // so a text wrongly accepted fails its comparison instead of dereferencing null.
    const auto fault = [] (const std::string& text) {
        const auto result = parseText (text);
        const auto* e = std::get_if<ParseError> (&result);
        return e == nullptr ? ParseError { ErrorCode::TooLargeToWrite, 0, 0 } : *e;
    };

    // Two characters of comment start, textBytes - 3 of filler and one line end add up to exactly
    // textBytes.
    const std::string fullText = "# " + repeat ('x', limits::textBytes - 3) + "\n";
    ASSERT_EQ (fullText.size(), limits::textBytes);
    EXPECT_TRUE (accepts (fullText));
    EXPECT_EQ (fault (fullText + "\n"), (ParseError { ErrorCode::TooLarge, 2, 1 }));
    EXPECT_EQ (fault ("# " + repeat ('x', limits::textBytes)), (ParseError { ErrorCode::TooLarge, 1, 1048577 }));

    EXPECT_TRUE (accepts ("a = \"" + repeat ('x', 65536) + "\"\n"));
    EXPECT_TRUE (accepts ("a = \"\"\"" + repeat ('x', 65536) + "\"\"\"\n"));
    EXPECT_EQ (fault ("a = \"\"\"" + repeat ('x', 65537) + "\"\"\"\n").code, ErrorCode::StringTooLong);
    EXPECT_TRUE (accepts (repeat ('k', 256) + " = 1\n"));
    EXPECT_TRUE (accepts ("\"" + repeat ('k', 256) + "\" = 1\n"));
    EXPECT_TRUE (accepts ("a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p = 1\n"));
    EXPECT_TRUE (accepts ("[a.b.c.d.e.f.g.h]\ni.j.k.l.m.n.o.p = 1\n"));
    EXPECT_TRUE (accepts ("a = 0.123456789\n"));
    EXPECT_TRUE (accepts ("a = 9223372036854775807\nb = -9223372036854775808\n"));
    EXPECT_TRUE (accepts ("a = 9007199254740.992\nb = -9007199.254740992\n"));

    std::string values, tooMany;
    for (size_t i = 0; i < limits::values; ++i)
        values += "k" + std::to_string (i) + " = 0\n";
    EXPECT_TRUE (accepts (values));
    EXPECT_EQ (fault (values + "last = 0\n"), (ParseError { ErrorCode::TooManyValues, 65537, 1 }));
    // Tables made by dotted keys and headers count too.
    std::string dotted;
    // Each line makes two values, the table and its v, so half as many lines fill the limit: 32768
    // lines give 65536 values. The header then adds one table too many.
    for (size_t i = 0; i < limits::values / 2; ++i)
        dotted += "t" + std::to_string (i) + ".v = 0\n";
    EXPECT_TRUE (accepts (dotted));
    EXPECT_EQ (fault (dotted + "[h]\n").code, ErrorCode::TooManyValues);

    std::string elements = "a = [";
    for (size_t i = 0; i < limits::arrayElements; ++i)
        elements += "0,";
    // The trailing comma adds no element, so this array is exactly full. Replacing the bracket
    // with 1 starts one more element, at the column right after the text built so far.
    EXPECT_TRUE (accepts (elements + "]\n"));
    EXPECT_EQ (fault (elements + "1]\n"), (ParseError { ErrorCode::ArrayTooLong, 1, static_cast<int32_t> (elements.size() + 1) }));
}

// Compares whole trees as dumped JSON. nlohmann's default object sorts its keys, so these strings
// say nothing about the order of entries; the table test below covers that.
TEST (TmlParse, AcceptedShapes)
{
    // A lambda that returns a string cannot use ASSERT, so a refused text yields an empty string,
    // which matches no expected tree and avoids a throwing std::get.
    const auto tree = [] (const std::string& text) {
        const auto result = parseText (text);
        EXPECT_TRUE (std::holds_alternative<Table> (result)) << text;
        return std::holds_alternative<Table> (result) ? tmltest::taggedJson (std::get<Table> (result), true).dump() : std::string();
    };
    EXPECT_EQ (tree (""), "{}");
    EXPECT_EQ (tree ("# only a comment\n\n  \t# and another"), "{}");
    // Integers lose their spelling: -0 becomes 0 and 1_000 becomes 1000. Decimals keep the sign of
    // zero and their trailing zeros.
    EXPECT_EQ (tree ("a = -0\nb = +0\nc = 1_000\nd = -0.0\ne = 0.500\n"),
               R"({"a":{"i":"0"},"b":{"i":"0"},"c":{"i":"1000"},"d":{"d":"-0.0"},"e":{"d":"0.500"}})");
    EXPECT_EQ (tree ("a = true\nb = false\r\n"), R"({"a":{"b":true},"b":{"b":false}})");
    EXPECT_EQ (tree ("a = [\n  1, # one\n  2,\n]\n"), R"({"a":{"a":[{"i":"1"},{"i":"2"}]}})");
    EXPECT_EQ (tree ("a = [{ x = 1 }, {}]\n"), R"({"a":{"ta":[{"x":{"i":"1"}},{}]}})");
    EXPECT_EQ (tree ("[a.b]\nx = 1\n[a]\ny = 2\n"), R"({"a":{"t":{"b":{"t":{"x":{"i":"1"}}},"y":{"i":"2"}}}})");
    // The line end right after the opening quotes is dropped. Of the five closing quotes the last
    // three end the string and the first two belong to it; a sixth is the TrailingText case above.
    EXPECT_EQ (tree ("a = \"\"\"\nx\"\"\"\"\"\n"), R"({"a":{"s":"x\"\""}})");
    // A backslash at the line end swallows the line end and the indentation after it, but not the
    // space before it.
    EXPECT_EQ (tree ("a = \"\"\"one \\\n    two\"\"\"\n"), R"({"a":{"s":"one two"}})");
    EXPECT_EQ (tree ("\"\" = \"\\u00e9\\U0001F600\\t\"\n"), R"({"":{"s":"é😀\t"}})");

    // Decimal fields: the digits as written and the sign of zero.
    const auto root = parseText ("a = -0.0\nb = 0.005\nc = -12.50\n");
    const auto& t = std::get<Table> (root);
    // The fields are mantissa, digits after the point and negativeZero. An integer mantissa cannot
    // hold the sign of -0.0, hence the flag; -12.50 is -1250 with two digits and carries its sign
    // in the mantissa.
    EXPECT_EQ (t.entry (t.find ("a")).value.asDecimal(), (Decimal { 0, 1, true }));
    // Equality would not do here, because -0.0 == 0.0 is true.
    EXPECT_TRUE (std::signbit (t.entry (t.find ("a")).value.asDecimal().toDouble()));
    EXPECT_EQ (t.entry (t.find ("b")).value.asDecimal(), (Decimal { 5, 3, false }));
    EXPECT_EQ (t.entry (t.find ("c")).value.asDecimal(), (Decimal { -1250, 2, false }));
}

// A value's position is its first character, a key's its opening quote, and a header table's its
// first bracket, not its name.
TEST (TmlParse, PositionsOfKeysValuesAndTables)
{
    const auto root = parseText ("x = 1\n[a]\n  \"\xC3\xA9t\xC3\xA9\" = \"v\"\n[[b]]\n");
    const auto& t = std::get<Table> (root);
    EXPECT_EQ (t.entry (t.find ("x")).value.position, (Position { 1, 5 }));
    const auto& a = t.entry (t.find ("a")).value;
    EXPECT_EQ (a.position, (Position { 2, 1 }));
    EXPECT_EQ (a.asTable().position, (Position { 2, 1 }));
    const auto& inner = a.asTable().entries()[0];
    EXPECT_EQ (inner.keyPosition, (Position { 3, 3 }));
    // Two spaces, the five characters of the quoted key and the three of the equals sign with its
    // spaces come first, so the value is at column 11. Counted in bytes it would be 13.
    EXPECT_EQ (inner.value.position, (Position { 3, 11 }));
    EXPECT_EQ (t.entry (t.find ("b")).value.asTableArray()[0].position, (Position { 4, 1 }));
}

TEST (TmlTable, IndexFindsEveryKeyInInsertionOrder)
{
    // Keys in an order that needs every rotation, prefixes and bytes above 127 included.
    std::vector<std::string> keys;
    // 7919 and 1000 share no factor, so the 500 remainders are distinct, as the insertions below
    // require. They run 0, 919, 838 and so on, neither sorted nor in reverse.
    for (int i = 0; i < 500; ++i)
        keys.push_back (std::to_string ((i * 7919) % 1000));
    // The lone byte C3 is a prefix of the two-byte key before it and is not valid UTF-8. insert
    // takes it all the same, since these keys never pass through the parser.
    for (const char* k : { "", "a", "ab", "abc", "b", "\xC3\xA9", "\xC3", "z" })
        keys.push_back (k);
    Table t;
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_TRUE (t.insert (keys[i], Value::integer (static_cast<int64_t> (i)), {}));
    // A repeated key is refused, and the size check after it shows that no entry was added.
    EXPECT_FALSE (t.insert ("ab", Value::integer (-1), {}));
    ASSERT_EQ (t.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
    {
        // find gives a one-based index and keeps 0 for a key that is absent, so the first entry is
        // found as 1.
        EXPECT_EQ (t.find (keys[i]), i + 1) << keys[i];
        EXPECT_EQ (t.entries()[i].key, keys[i]);
    }
    EXPECT_EQ (t.find ("missing"), 0u);
    EXPECT_EQ (t.find ("abcd"), 0u);

    Value moved = Value::string ("x");
    Value into = std::move (moved);
    // Moving out leaves the source without a kind, so it must not be read as a string afterwards.
    EXPECT_FALSE (moved.hasKind());
    EXPECT_EQ (into.asString(), "x");
}
} // namespace
