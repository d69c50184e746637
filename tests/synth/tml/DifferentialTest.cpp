// The parser and writer against two independent readers, toml++ and Python's tomllib.

#include "synth/tml/Document.h"

#include "TmlTestUtil.h"
#include "TreeEqual.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace pallon::tml;
using tmltest::parseText;

// Accepted texts from the parser's and writer's tables, plus shapes they do not cover.
const std::vector<std::string> acceptedTexts = {
    "",
    "# only a comment\n\n  \t# and another",
    "a = -0\nb = +0\nc = 1_000\nd = -0.0\ne = 0.500\n",
    "a = true\nb = false\r\n",
    "a = [\n  1, # one\n  2,\n]\n",
    "a = [{ x = 1 }, {}]\n",
    "[a.b]\nx = 1\n[a]\ny = 2\n",
    "a = \"\"\"\nx\"\"\"\"\"\n",
    "a = \"\"\"one \\\n    two\"\"\"\n",
    "\"\" = \"\\u00e9\\U0001F600\\t\"\n",
    "a = 9223372036854775807\nb = -9223372036854775808\n",
    "a = 9007199254740.992\nb = -9007199.254740992\nc = 0.123456789\n",
    "t.u = 1\nz = 2\n",
    "\"a b\" = 1\n123 = 2\n\"a.b\" = 4\n",
    "a = { x = 1, y = { z = true } }\nb = {}\n",
    "a = [ 1,2 ,3 ]\nb = []\nc = [\"x\", \"y\"]\n",
    "[[a]]\nx = 1\n[[a]]\n",
    "[[a.b]]\n[a.b.c]\nd = 1\n",
    "a = \"q\\\" b\\\\ \\b\\f\\r\\t \\u0001\\u007F \\u00e9\"\n",
    "a = \"\\\"a\\\"\\\"b\\n\\\"\"\n",
    "a = [\"x\\ny\"]\nb = { c = \"x\\ny\" }\n",
    "a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p = 1\n",
    "[x]\na.b = 1\na.c = 2\n[x.d]\n",
    "a = \"\"\"\r\nline\r\nend\"\"\"\n",
    "[a]\n[a.b]\n[c]\n[[c.d]]\n[[c.d]]\n[c.d.e]\n",
};

// Texts that toml++ may refuse: whatever it refuses, the parser refuses too.
const std::vector<std::string> otherTexts = {
    "a = 'literal'\n",
    "a = 1979-05-27\n",
    "a = inf\n",
    "a = nan\n",
    "a = 0x1F\n",
    "a = 0o17\n",
    "a = 0b1\n",
    "a = 1e5\n",
    "a = 01\n",
    "a = 1__0\n",
    "[a]\n[a]\n",
    "a = 1\na = 2\n",
    "a = { b = 1, }\n",
    "a = { b = 1,\nc = 2 }\n",
    "a = [1, 1.5]\n",
    "a = [[1]]\n",
    "\xEF\xBB\xBF"
    "a = 1\n",
    "a = \"\\q\"\n",
    "a = \"\\uD800\"\n",
    "a = \"x\n",
    "a = 1 2\n",
    "= 1\n",
    "a.b = 1\n[a]\n",
    "[a.b]\n[a]\nb.c = 1\n",
    "a = 1\r\n[a.b]\n",
    "a = 9223372036854775808\n",
    "a = \"\"\"x\"\"\"\"\"\"\n",
    "a = 1\rb = 2\n",
    "a = [{}]\n[a.b]\n",
    "a = {}\n[a]\n",
    "a = 1\x01\n",
    "a = \"\xC3\x28\"\n",
    "x = T\n",
};

// Reads the directory's entries as whole files in whatever order the iterator yields them, which
// the standard leaves unspecified, so nothing may depend on a seed's index. A missing folder makes
// the iterator throw, which also fails the test.
std::vector<std::string> seedTexts()
{
    std::vector<std::string> texts;
    const auto folder = std::filesystem::path (QM_SOURCE_DIR) / "tests" / "fuzz" / "seeds" / "tml";
    for (const auto& file : std::filesystem::directory_iterator (folder))
    {
        // Binary mode keeps CR LF pairs and stray bytes as stored; a text-mode read may change
        // them on some platforms.
        std::ifstream in (file.path(), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        texts.push_back (content.str());
    }
    // An empty folder would quietly shrink the test. ASSERT_FALSE cannot stand here, since it
    // returns without a value and this function returns a vector.
    EXPECT_FALSE (texts.empty());
    return texts;
}

// Works in two passes: the first gathers texts and their written forms, the second compares the
// readers on both halves. With n texts, all[i + n] is the written form of all[i].
TEST (TmlDifferential, AcceptedTextsAndTheirWritingsReadTheSameEverywhere)
{
    std::vector<std::string> texts = acceptedTexts;
    // The returned vector lives until the loop ends, so its strings can be moved out.
    for (auto& seed : seedTexts())
        texts.push_back (std::move (seed));

    // Every accepted text, then each one's written form.
    std::vector<std::string> all = texts;
    // Iterates over texts and appends to all; looping over all itself would invalidate the
    // iterators when push_back reallocates.
    for (const auto& text : texts)
    {
        auto parsed = parseText (text);
        ASSERT_TRUE (std::holds_alternative<Table> (parsed)) << text;
        const auto out = write (std::get<Table> (parsed));
        ASSERT_TRUE (out.has_value()) << text;
        all.push_back (*out);
    }

    // Answers are matched to texts by index alone, so the size check has to stop the test before
    // python[i] is read.
    const auto python = tmltest::tomllibJson (all);
    ASSERT_EQ (python.size(), all.size()) << "tomllib did not answer for every text";
    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto& text = all[i];
        SCOPED_TRACE (text);
        auto parsed = parseText (text);
        ASSERT_TRUE (std::holds_alternative<Table> (parsed));
        const auto& tree = std::get<Table> (parsed);

        ASSERT_TRUE (python[i].has_value()) << "tomllib refused it";
        // Python keeps decimals as digits, so 0.500 and 0.5 differ here. toml++ only yields
        // doubles, hence the second comparison below with decimalsAsText false.
        EXPECT_EQ (*python[i], tmltest::taggedJson (tree, true));
        const auto other = tmltest::tomlppJson (text);
        ASSERT_TRUE (other.has_value()) << "toml++ refused it";
        EXPECT_EQ (*other, tmltest::taggedJson (tree, false));

        // parse, write, parse gives the same tree, and writing it again the same text.
        const auto out = write (tree);
        ASSERT_TRUE (out.has_value());
        auto again = parseText (*out);
        ASSERT_TRUE (std::holds_alternative<Table> (again)) << *out;
        EXPECT_TRUE (tmltest::equalTables (std::get<Table> (again), tree)) << *out;
        // Compares two optionals, so a failed second write also counts as a difference.
        EXPECT_EQ (write (std::get<Table> (again)), out);
    }
}

// Checks one direction only: a refusal by toml++ must be matched by a ParseError. Where toml++
// accepts a text, as with the literal string, nothing is asked of the parser.
TEST (TmlDifferential, WhatTomlppRefusesIsRefused)
{
    std::vector<std::string> texts = otherTexts;
    for (const auto& t : acceptedTexts)
        texts.push_back (t);
    int refusedByTomlpp = 0;
    for (const auto& text : texts)
        if (! tmltest::tomlppJson (text).has_value())
        {
            ++refusedByTomlpp;
            EXPECT_TRUE (std::holds_alternative<ParseError> (parseText (text))) << text;
        }
    // Without a single refusal the loop would have checked nothing and still passed.
    EXPECT_GT (refusedByTomlpp, 0);
}
} // namespace
