/*
 * Pins down how a cab text becomes a Doc and how one section of that Doc becomes its final Keys.
 * Two tables hold small texts with their whole expected results: the first goes through
 * parseTable, the second through parseTable and then resolveSection. splitSections and
 * optionTarget are tested apart, since they show the sections before options are laid and the rule
 * that tells an option header from an ordinary one. Results are compared whole, so a surplus
 * section or key fails just as a missing one does.
 */
#include "synth/CabSynth.h"

#include <gtest/gtest.h>

namespace
{
using pallon::Doc;
using pallon::Keys;
using namespace pallon::synth;

struct DocCase
{
    const char* what;
    std::string text;
    // Option names that parseTable leaves out; with an empty list every option is laid.
    std::vector<std::string> switchedOff;
    Doc expected;
};

// Puts a carriage return in front of each line feed and changes nothing else, so a text whose last
// line has no line feed still ends without one. The input must use bare line feeds, or a line
// would get two carriage returns.
std::string crlf (std::string text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

const std::vector<DocCase>& docCases()
{
    // Quotes have no meaning to the parser: q = "x # y" is cut at the # and then trimmed, which
    // leaves "x with its opening quote. Options are laid once all sections are known, in the order
    // written, so a target may follow its option and the later of two options wins. A laid option
    // vanishes as a section, and so does one that is switched off or has no target.
    static const std::vector<DocCase> cases = {
        { "blanks outside and inside the brackets, comment after", "  [  a b \t]  # note\nk=v\n", {}, { { "a b", { { "k", "v" } } } } },
        { "comment right after a value, also in quotes", "[s]\nk = v# c\nq = \"x # y\"\n", {}, { { "s", { { "k", "v" }, { "q", "\"x" } } } } },
        { "two equals keep the rest", "[s]\nk = a = b\n", {}, { { "s", { { "k", "a = b" } } } } },
        { "a leading equals is the empty key", "[s]\n= v\n", {}, { { "s", { { "", "v" } } } } },
        { "lone brackets and plain words are skipped", "[s]\n[\n]\nword\nk = v\n", {}, { { "s", { { "k", "v" } } } } },
        { "keys before the first header are dropped", "k = v\n[s]\nj = w\n", {}, { { "s", { { "j", "w" } } } } },
        { "a repeated key keeps the last value", "[s]\nk = 1\nk = 2\n", {}, { { "s", { { "k", "2" } } } } },
        { "a repeated section gives two", "[s]\nk = 1\n[s]\nk = 2\n", {}, { { "s", { { "k", "1" } } }, { "s", { { "k", "2" } } } } },
        { "empty brackets name the empty section", "[]\nk = v\n", {}, { { "", { { "k", "v" } } } } },
        { "a last line without a line feed", "[s]\nk = v", {}, { { "s", { { "k", "v" } } } } },
        { "empty value", "[s]\nk =\n", {}, { { "s", { { "k", "" } } } } },
        { "an option lays its keys but not its label", "[t]\nk = 1\n[option o: t]\nlabel = L\nk = 2\nn = 3\n", {}, { { "t", { { "k", "2" }, { "n", "3" } } } } },
        { "an option reaches a target written after it", "[option o:t]\nk = 2\n[t]\nk = 1\n", {}, { { "t", { { "k", "2" } } } } },
        { "an option reaches every section of its target's name", "[t]\n[t]\n[option o: t]\nk = 2\n", {}, { { "t", { { "k", "2" } } }, { "t", { { "k", "2" } } } } },
        { "the later of two options wins", "[t]\n[option a: t]\nk = 1\n[option b: t]\nk = 2\n", {}, { { "t", { { "k", "2" } } } } },
        { "a switched-off option leaves nothing", "[t]\nk = 1\n[option o: t]\nk = 2\n", { "o" }, { { "t", { { "k", "1" } } } } },
        { "switched-off names are exact", "[t]\nk = 1\n[option o: t]\nk = 2\n", { "O", "o " }, { { "t", { { "k", "2" } } } } },
        { "an option with a missing target changes nothing", "[t]\nk = 1\n[option o: nowhere]\nk = 2\n", {}, { { "t", { { "k", "1" } } } } },
        { "a colon at the end targets the empty name", "[]\nk = 1\n[option o:]\nk = 2\n", {}, { { "", { { "k", "2" } } } } },
        { "\"option \" without a colon is an ordinary section", "[option x]\nk = 1\n", {}, { { "option x", { { "k", "1" } } } } },
        { "\"Option\" with a capital is an ordinary section", "[t]\n[Option o: t]\nk = 1\n", {}, { { "t", {} }, { "Option o: t", { { "k", "1" } } } } },
        { "no space after \"option\" is an ordinary section", "[t]\n[option:t]\nk = 1\n", {}, { { "t", {} }, { "option:t", { { "k", "1" } } } } },
        { "an option's target keeps a tab", "[t]\n[option o: \tt]\nk = 1\n", {}, { { "t", {} } } },
    };
    return cases;
}

struct ResolveCase
{
    const char* what;
    std::string text;
    std::string section;
    // Compared without regard to order, so a row may list its keys in any sequence.
    Keys expected;
};

const std::vector<ResolveCase>& resolveCases()
{
    // In the first row p1 is laid, then p2, then the section's own keys: k goes from 1 to 2, and a
    // from 1 to own. The inherit key itself stays in the result as written. Only spaces are
    // trimmed from the listed names, so a tab before p2 makes a name that no section has. A
    // section that inherits itself must still come to an end, with the same keys as if laid once.
    static const std::vector<ResolveCase> cases = {
        { "later parents win, own keys win over all",
          "[p1]\nk = 1\na = 1\n[p2]\nk = 2\nb = 2\n[s]\ninherit = p1, p2\na = own\n",
          "s",
          { { "inherit", "p1, p2" }, { "k", "2" }, { "a", "own" }, { "b", "2" } } },
        { "blanks and an empty entry in the list",
          "[p1]\nx = 1\n[p2]\ny = 2\n[s]\ninherit =  p1 ,, p2 ,\n",
          "s",
          { { "inherit", "p1 ,, p2 ," }, { "x", "1" }, { "y", "2" } } },
        { "a tab stays part of the name",
          "[p1]\nx = 1\n[p2]\ny = 2\n[s]\ninherit = p1,\tp2\n",
          "s",
          { { "inherit", "p1,\tp2" }, { "x", "1" } } },
        { "a section inheriting itself", "[s]\ninherit = s\nk = v\n", "s", { { "inherit", "s" }, { "k", "v" } } },
        { "a repeated name lays the first, then the second, each with its parents",
          "[p]\nk = p\nq = p\n[s]\ninherit = p\nk = first\nm = 1\n[r]\nq = r\n[s]\ninherit = r\n",
          "s",
          { { "inherit", "r" }, { "k", "first" }, { "m", "1" }, { "q", "r" } } },
        { "a missing section resolves to nothing", "[s]\nk = v\n", "t", {} },
        { "a missing parent adds nothing", "[s]\ninherit = nobody\nk = v\n", "s", { { "inherit", "nobody" }, { "k", "v" } } },
    };
    return cases;
}
} // namespace

TEST (CabText, DocumentsFromSmallTexts)
{
    for (const auto& c : docCases())
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (parseTable (c.text, c.switchedOff), c.expected);
        // CR LF line ends read like LF alone.
        EXPECT_EQ (parseTable (crlf (c.text), c.switchedOff), c.expected);
    }
}

TEST (CabText, SplitSectionsKeepsOptions)
{
    // An option is still a section of its own at this stage, under its full header and with its
    // label, which parseTable would drop.
    const Doc doc = splitSections ("[t]\nk = 1\n[option o: t]\nlabel = L\nk = 2\n");
    const Doc expected = { { "t", { { "k", "1" } } }, { "option o: t", { { "k", "2" }, { "label", "L" } } } };
    EXPECT_EQ (doc, expected);
}

TEST (CabText, OptionHeaders)
{
    // The name and target are compared only in rows where option is true; the empty strings in the
    // other rows are fillers.
    struct Case
    {
        const char* name;
        bool option;
        const char* optionName;
        const char* target;
    };
    // A header is an option only if it starts with lower-case "option", then a space, and has a
    // colon after that. Both parts lose their outer spaces but keep tabs, so "option  a b :  t u "
    // gives "a b" and "t u". Either part may be empty.
    const Case cases[] = {
        { "option speakers: speaker-dark", true, "speakers", "speaker-dark" },
        { "option air:4x12-closed cap", true, "air", "4x12-closed cap" },
        { "option  a b :  t u ", true, "a b", "t u" },
        { "option o:", true, "o", "" },
        { "option :t", true, "", "t" },
        { "option \tx: t", true, "\tx", "t" },
        { "option x", false, "", "" },
        { "option ", false, "", "" },
        { "Option o: t", false, "", "" },
        { "option:t", false, "", "" },
        { "options o: t", false, "", "" },
        { "", false, "", "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto got = optionTarget (c.name);
        // Stops the test at a wrong answer, so the fields below are read only when a value is
        // expected and present.
        ASSERT_EQ (got.has_value(), c.option);
        if (got)
        {
            EXPECT_EQ (got->option, c.optionName);
            EXPECT_EQ (got->target, c.target);
        }
    }
}

TEST (CabText, ResolvingSections)
{
    for (const auto& c : resolveCases())
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (resolveSection (parseTable (c.text, {}), c.section, 0), c.expected);
    }
}

TEST (CabText, AChainOfTenLaysNine)
{
    // s0 inherits s1, which inherits s2 ... s9: depths 0 to 8 are laid, s9 is not.
    std::string text;
    // For i = 0 this writes section s0 with inherit = s1, k0 = 0 and last = 0. Each section has
    // one key of its own, which shows whether it was reached, and shares the key last, which shows
    // who wins.
    for (int i = 0; i < 10; ++i)
        text += "[s" + std::to_string (i) + "]\ninherit = s" + std::to_string (i + 1) + "\nk" + std::to_string (i) + " = " + std::to_string (i) + "\nlast = " + std::to_string (i) + "\n";
    const Keys keys = resolveSection (parseTable (text, {}), "s0", 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (keyOr (keys, "k" + std::to_string (i), "absent"), std::to_string (i));
    EXPECT_EQ (keys.count ("k9"), 0u);
    // All nine laid sections set this key; s0 is laid last, over its parents.
    EXPECT_EQ (keyOr (keys, "last", ""), "0");
    // Starting one level down reaches the tenth.
    EXPECT_EQ (keyOr (resolveSection (parseTable (text, {}), "s1", 0), "k9", "absent"), "9");
}

TEST (CabText, KeyOrFallsBackOnlyWhenAbsent)
{
    // A key that is present with an empty value must give that value and not the fallback.
    const Keys keys = { { "empty", "" }, { "k", "v" } };
    EXPECT_EQ (keyOr (keys, "k", "f"), "v");
    EXPECT_EQ (keyOr (keys, "empty", "f"), "");
    EXPECT_EQ (keyOr (keys, "missing", "f"), "f");
    EXPECT_EQ (keyOr ({}, "", "f"), "f");
}
