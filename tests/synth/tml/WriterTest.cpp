/*
 * Checks the writer from two sides. Short texts are parsed and written back, and the output is
 * compared byte for byte with a fixed layout; then trees built in code, some past a limit, go to
 * both write and measure, which must agree on refusal and on length. Output that write returns
 * there is parsed once more and compared with its source tree through tmltest::equalTables, so the
 * written form has to keep the meaning as well as the size.
 */
#include "synth/tml/Document.h"

#include "TmlTestUtil.h"
#include "TreeEqual.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
using namespace pallon::tml;
using tmltest::parseText;

// A parse failure is recorded but does not stop the test, since a gtest ASSERT cannot be used in a
// function that returns a value. The caller then gets an empty table.
Table tableOf (const std::string& text)
{
    auto result = parseText (text);
    EXPECT_TRUE (std::holds_alternative<Table> (result)) << text;
    return std::holds_alternative<Table> (result) ? std::move (std::get<Table> (result)) : Table();
}

// A refused write yields a marker that matches none of the expected layouts, so the comparison
// fails too and names its case.
std::string written (const std::string& text)
{
    const auto out = write (tableOf (text));
    EXPECT_TRUE (out.has_value()) << text;
    return out.value_or ("<failed>");
}

TEST (TmlWrite, FixedLayout)
{
    struct Case
    {
        const char* what;
        std::string text, expected;
    };
    const Case cases[] = {
        { "empty root", "", "" },
        { "only a table", "[a]\nx = 1\n", "[a]\nx = 1\n" },
        { "root keys, then a blank line and the table", "[a]\nx = 1\n[b]\n", "[a]\nx = 1\n\n[b]\n" },
        { "plain keys before sub-tables", "t.u = 1\nz = 2\n", "z = 2\n\n[t]\nu = 1\n" },
        { "a table of tables gets its own header", "[a.b]\nx = 1\n", "[a]\n\n[a.b]\nx = 1\n" },
        { "quoted and bare keys", "\"a b\" = 1\n123 = 2\n\"\" = 3\n\"a.b\" = 4\n",
          "\"a b\" = 1\n123 = 2\n\"\" = 3\n\"a.b\" = 4\n" },
        { "inline tables", "a = { x = 1, y = { z = true } }\nb = {}\n", "a = { x = 1, y = { z = true } }\nb = {}\n" },
        { "arrays", "a = [ 1,2 ,3 ]\nb = []\nc = [\"x\", \"y\"]\n", "a = [1, 2, 3]\nb = []\nc = [\"x\", \"y\"]\n" },
        { "array of inline tables", "a = [{ x = 1 }, {}]\n", "a = [\n    { x = 1 },\n    {},\n]\n" },
        { "array of tables", "[[a]]\nx = 1\n[[a]]\n", "[[a]]\nx = 1\n\n[[a]]\n" },
        { "nested path of a table array", "[[a.b]]\n[a.b.c]\nd = 1\n", "[a]\n\n[[a.b]]\n\n[a.b.c]\nd = 1\n" },
        { "decimals keep their digits", "a = 0.005\nb = -0.0\nc = 12.50\nd = +1.0\n", "a = 0.005\nb = -0.0\nc = 12.50\nd = 1.0\n" },
        { "integers", "a = -9223372036854775808\nb = +7\nc = 1_000\n", "a = -9223372036854775808\nb = 7\nc = 1000\n" },
        { "escapes", "a = \"q\\\" b\\\\ \\b\\f\\r\\t \\u0001\\u007F \\u00e9\"\n",
          "a = \"q\\\" b\\\\ \\b\\f\\r\t \\u0001\\u007F \xC3\xA9\"\n" },
        { "multi-line string", "a = \"x\\ny\"\n", "a = \"\"\"\nx\ny\"\"\"\n" },
        { "multi-line string quotes", "a = \"\\\"a\\\"\\\"b\\n\\\"\"\n", "a = \"\"\"\n\"a\\\"\"b\n\\\"\"\"\"\n" },
        { "line feeds inside arrays and inline tables stay escaped", "a = [\"x\\ny\"]\nb = { c = \"x\\ny\" }\n",
          "a = [\"x\\ny\"]\nb = { c = \"x\\ny\" }\n" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (written (c.text), c.expected) << c.what;
}

// A root holding `levels` nested tables, a value at the bottom.
Table nested (int levels, bool inlineForm)
{
    Table bottom;
    // Set on the nested tables and not on the root, which has no inline form in a document.
    bottom.inlineForm = inlineForm;
    bottom.insert ("v", Value::integer (1), {});
    // Starts at 1 because bottom is already one level. nested (15, ...) wraps it 14 times, and the
    // root makes the depth 16.
    for (int i = 1; i < levels; ++i)
    {
        Table up;
        up.inlineForm = inlineForm;
        up.insert ("k", Value::table (std::move (bottom)), {});
        // Gives the moved-from bottom a new value, so the next round wraps the whole chain built
        // so far.
        bottom = std::move (up);
    }
    Table root;
    root.insert ("k", Value::table (std::move (bottom)), {});
    return root;
}

TEST (TmlWrite, MeasureMatchesWriteAndFailsWithIt)
{
    struct Case
    {
        const char* what;
        // A function rather than a table, so the large trees exist only while their own case runs.
        std::function<Table()> make;
        // Expected of write and measure alike.
        bool fails;
    };
    const Case cases[] = {
        { "a small document", [] { return tableOf ("a = 1\n[b]\nc = \"x\\ny\"\nd = [{ e = 0.5 }]\n[[f]]\ng = true\n"); }, false },
        { "invalid decimal digits", [] {
             Table t;
             // The fields are mantissa, digit count and negative-zero flag; here the digit count
             // is what gets refused.
             t.insert ("a", Value::decimal ({ 1, 10, false }), {});
             return t;
         },
          true },
        { "decimal mantissa over 2^53", [] {
             Table t;
             // 2^53 + 1 is the first positive integer a double cannot hold.
             t.insert ("a", Value::decimal ({ (int64_t { 1 } << 53) + 1, 1, false }), {});
             return t;
         },
          true },
        { "negative zero with a mantissa", [] {
             Table t;
             // The flag contradicts a mantissa other than zero.
             t.insert ("a", Value::decimal ({ 5, 1, true }), {});
             return t;
         },
          true },
        { "16 levels of header tables", [] { return nested (15, false); }, false },
        { "17 levels of header tables", [] { return nested (16, false); }, true },
        { "17 levels of inline tables", [] { return nested (16, true); }, true },
        { "16 levels of inline tables", [] { return nested (15, true); }, false },
        { "65536 items", [] {
             // The text comes to 960820 bytes, below 1 MiB, so the item count is the limit under
             // test here and in the next case.
             Table t;
             for (int i = 0; i < 65536; ++i)
                 t.insert ("k" + std::to_string (i), Value::integer (i), {});
             return t;
         },
          false },
        { "65537 items", [] {
             Table t;
             for (int i = 0; i < 65537; ++i)
                 t.insert ("k" + std::to_string (i), Value::integer (i), {});
             return t;
         },
          true },
        { "65537 items counting table arrays", [] {
             Table t;
             // 65536 empty tables plus the key that holds them make 65537 items.
             std::vector<Table> tables (65536);
             t.insert ("a", Value::tableArray (std::move (tables)), {});
             return t;
         },
          true },
        { "output over 1 MiB", [] {
             Table t;
             // 17 * 65000 is 1105000 bytes against a limit of 1048576, while each string stays
             // under its own limit of 65536.
             for (int i = 0; i < 17; ++i)
                 t.insert ("k" + std::to_string (i), Value::string (std::string (65000, 'x')), {});
             return t;
         },
          true },
        { "escapes push the output over 1 MiB", [] {
             Table t;
             for (int i = 0; i < 4; ++i)
                 t.insert ("k" + std::to_string (i), Value::string (std::string (65536, '\x01')), {});
             return t;
         },
          true },
        { "key over 256 bytes", [] {
             Table t;
             t.insert (std::string (257, 'k'), Value::integer (1), {});
             return t;
         },
          true },
        { "key of 256 bytes", [] {
             Table t;
             t.insert (std::string (256, 'k'), Value::integer (1), {});
             return t;
         },
          false },
        { "invalid UTF-8 in a key", [] {
             Table t;
             // 0xC3 opens a two-byte sequence whose second byte is absent.
             t.insert ("\xC3", Value::integer (1), {});
             return t;
         },
          true },
        { "invalid UTF-8 in a string", [] {
             Table t;
             // These bytes would encode the surrogate U+D800, which UTF-8 does not allow.
             t.insert ("a", Value::string ("\xED\xA0\x80"), {});
             return t;
         },
          true },
        { "string over 65536 bytes", [] {
             Table t;
             t.insert ("a", Value::string (std::string (65537, 'x')), {});
             return t;
         },
          true },
        { "mixed array", [] {
             std::vector<Value> a;
             a.push_back (Value::integer (1));
             a.push_back (Value::decimal ({ 15, 1, false }));
             Table t;
             t.insert ("a", Value::array (std::move (a)), {});
             return t;
         },
          true },
        { "array in an array", [] {
             std::vector<Value> inner, outer;
             inner.push_back (Value::integer (1));
             outer.push_back (Value::array (std::move (inner)));
             Table t;
             t.insert ("a", Value::array (std::move (outer)), {});
             return t;
         },
          true },
        { "empty table array", [] {
             Table t;
             // The writer puts one [[a]] header per element, so with no elements there would be
             // nothing to carry the key. An empty plain array is different: it is written as [].
             t.insert ("a", Value::tableArray ({}), {});
             return t;
         },
          true },
        { "value without a kind", [] {
             Table t;
             t.insert ("a", Value(), {});
             return t;
         },
          true },
    };
    for (const auto& c : cases)
    {
        const auto table = c.make();
        const auto text = write (table);
        const auto m = measure (table);
        EXPECT_EQ (! text.has_value(), c.fails) << c.what;
        EXPECT_EQ (m.failed, c.fails) << c.what;
        if (text)
        {
            // A caller may size a buffer from measure, so the count must be exact in bytes.
            EXPECT_EQ (m.length, text->size()) << c.what;
            const auto again = parseText (*text);
            // std::get throws on the wrong alternative, so a failed parse has to end the test
            // here.
            ASSERT_TRUE (std::holds_alternative<Table> (again)) << c.what;
            EXPECT_TRUE (tmltest::equalTables (std::get<Table> (again), table)) << c.what;
        }
    }
}
} // namespace
