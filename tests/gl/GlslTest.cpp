/*
 * Checks a table of shader texts built into the program against the files on disk, then the text
 * handling that rests on it. The folder listing and the identifier rule are worked out again here,
 * so the table is compared, entry by entry and in order, with a result it had no part in. The
 * embedded texts then serve as known input for expanding quoted includes and named snippets, for
 * the nesting limit and for rewriting older GLSL keywords. No test here opens a GL context or
 * leaves state for another.
 */
#include "gl/Glsl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace
{
const std::filesystem::path shaderRoot = std::filesystem::path (QM_SOURCE_DIR) / "data" / "shaders";

// Reads in binary, so line ends reach the byte comparisons unchanged. A file that cannot be opened
// gives an empty string and no error, just as an empty file does.
std::string fileText (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The carried folders in the scenes' order, each listed in byte order: what the table must hold.
std::vector<std::string> listedPaths()
{
    std::vector<std::string> paths;
    // The order of this list is part of what is tested. The table is compared index by index, so
    // moving a folder here moves its entries and can change which of two equal file names gets the
    // number.
    for (const char* folder : { "vintry", "common", "ice", "plains", "titan", "halvor" })
    {
        std::vector<std::string> files;
        // A folder that does not exist adds nothing; directory_iterator would throw on it.
        if (std::filesystem::is_directory (shaderRoot / folder))
            for (const auto& entry : std::filesystem::directory_iterator (shaderRoot / folder))
            {
                const auto extension = entry.path().extension().string();
                if (extension == ".vert" || extension == ".frag" || extension == ".glsl")
                    files.push_back (entry.path().filename().string());
            }
        // directory_iterator promises no order, so the names are sorted. std::string compares byte
        // by byte, which puts capitals before small letters.
        std::sort (files.begin(), files.end());
        for (const auto& file : files)
            paths.push_back (std::string (folder) + "/" + file);
    }
    return paths;
}

// The file name with "." made "_" and "-" dropped; a repeat gets 2, 3, ... in table order.
std::vector<std::string> identifiersFor (const std::vector<std::string>& paths)
{
    std::vector<std::string> identifiers;
    // Counts base names after the folder is dropped, so equal file names in two folders collide:
    // ice/sky.vert and titan/sky.vert would give sky_vert and sky_vert2.
    std::map<std::string, int> seen;
    for (const auto& path : paths)
    {
        std::string base;
        // Starts after the last slash; without one, npos + 1 wraps to 0 and the whole path is
        // used. As an example, ice/far-sky.frag becomes farsky_frag.
        for (char c : path.substr (path.rfind ('/') + 1))
            if (c == '.')
                base += '_';
            else if (c != '-')
                base += c;
        const int n = ++seen[base];
        identifiers.push_back (n == 1 ? base : base + std::to_string (n));
    }
    return identifiers;
}

std::string text (std::string_view view)
{
    return std::string (view);
}
} // namespace

TEST (GlslTable, HoldsEveryFileOfTheCarriedFoldersByPathAndIdentifier)
{
    const auto paths = listedPaths();
    // With an empty listing the loop below would check nothing and still pass.
    ASSERT_FALSE (paths.empty());
    const auto identifiers = identifiersFor (paths);

    const auto embedded = glsl::embeddedPaths();
    // The loop uses one index for three lists, so their sizes must agree first. ASSERT ends the
    // test here, where EXPECT would go on and read past an end.
    ASSERT_EQ (embedded.size(), paths.size());
    ASSERT_EQ (glsl::embeddedIdentifiers().size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
    {
        SCOPED_TRACE (paths[i]);
        EXPECT_EQ (embedded[i], paths[i]);
        EXPECT_EQ (glsl::embeddedIdentifiers()[i], identifiers[i]);
        const auto bytes = fileText (shaderRoot / paths[i]);
        EXPECT_EQ (text (glsl::find (paths[i])), bytes);

        // Starts at -1 so that a call which finds the text but forgets to report its length cannot
        // pass.
        int size = -1;
        const char* source = glsl::embeddedSource (identifiers[i].c_str(), size);
        ASSERT_NE (source, nullptr);
        EXPECT_EQ (std::string (source, (size_t) size), bytes);
        ASSERT_NE (glsl::embeddedFileName (identifiers[i].c_str()), nullptr);
        EXPECT_EQ (std::string (glsl::embeddedFileName (identifiers[i].c_str())), paths[i].substr (paths[i].rfind ('/') + 1));
    }

    // An unknown identifier must give null and also set the size to 0; starting from -1 proves
    // that it was written. A null identifier is a valid question too, with null as its answer.
    int size = -1;
    EXPECT_EQ (glsl::embeddedSource ("no_such_glsl", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (glsl::embeddedFileName ("no_such_glsl"), nullptr);
    EXPECT_EQ (glsl::embeddedSource (nullptr, size), nullptr);
}

TEST (GlslTable, FindsOnlyTheExactPath)
{
    // Each path in the list below departs from this good one in one way, such as case, a leading
    // slash, a doubled slash, a trailing blank or a missing folder. The lookup must not normalise
    // any of them into a match.
    ASSERT_FALSE (glsl::find ("common/ih.glsl").empty());
    for (const char* path : { "Common/ih.glsl", "common/IH.glsl", "/common/ih.glsl", "./common/ih.glsl", "common//ih.glsl",
                              "common/ih.glsl ", "ih.glsl", "common/ih", "ih_glsl", "" })
        EXPECT_TRUE (glsl::find (path).empty()) << path;

    // The file as it stands: it includes nothing.
    EXPECT_EQ (glsl::load ("common/ih.glsl", {}), fileText (shaderRoot / "common" / "ih.glsl"));
    EXPECT_EQ (glsl::load ("common/none.glsl", {}), "");
}

// An included file twice in one program (a world's height through two of its includes) must
// add its declarations once: every .glsl guards its code (after its own includes, themselves
// guarded) behind a name of its own.
TEST (GlslTable, EveryIncludeIsGuardedByANameOfItsOwn)
{
    // Maps a guard name to the first file that used it, so that a clash can name both files.
    std::map<std::string, std::string> owners;
    for (const auto& path : listedPaths())
    {
        if (! path.ends_with (".glsl"))
            continue;
        SCOPED_TRACE (path);
        std::istringstream in (fileText (shaderRoot / path));
        std::vector<std::string> code;
        // Drops blank lines and lines that start with //, and skips includes only until the first
        // line of code. An include inside the guard therefore counts as code. Only the start of
        // the line is looked at, so an indented comment counts as code too.
        for (std::string line; std::getline (in, line);)
            if (! line.empty() && ! line.starts_with ("//") && ! (code.empty() && line.starts_with ("#include ")))
                code.push_back (line);
        // A guard needs an opening, a define and an end. The check also keeps code[0] and code[1]
        // below in range.
        ASSERT_GE (code.size(), 3u);
        ASSERT_TRUE (code[0].starts_with ("#ifndef ")) << "the first line of code: " << code[0];
        // "#ifndef " is 8 characters long, so the rest of the line is the name, along with
        // anything else that follows on that line.
        const auto name = code[0].substr (8);
        EXPECT_EQ (code[1], "#define " + name);
        EXPECT_EQ (code.back(), "#endif");
        // emplace leaves an existing entry as it is and returns it, so on a clash owner points at
        // the earlier file.
        const auto [owner, fresh] = owners.emplace (name, path);
        EXPECT_TRUE (fresh) << name << " guards " << owner->second << " too";
    }
    // Keeps the test from passing on a listing that found hardly any .glsl files.
    EXPECT_GT (owners.size(), 10u);
}

TEST (GlslExpand, IncludesAndSnippets)
{
    const auto ih = text (glsl::find ("common/ih.glsl"));
    const auto hcell = text (glsl::find ("common/hcell.glsl"));
    ASSERT_FALSE (ih.empty());
    // The first #include in hcell must be this very line, because the replace below cuts out
    // exactly its length.
    ASSERT_EQ (hcell.find ("#include \"common/ih.glsl\"\n"), hcell.find ("#include")) << "hcell includes ih";
    std::string hcellExpanded = hcell;
    hcellExpanded.replace (hcell.find ("#include"), std::string ("#include \"common/ih.glsl\"\n").size(), ih);

    // "world" is listed twice, so the snippet case below also shows that the first entry of a name
    // wins.
    const std::vector<glsl::Snippet> snippets { { "world", "const float W = 1.0;\n" },
                                                { "bare", "no line end" },
                                                { "nested", "#include \"common/ih.glsl\"\n" },
                                                { "world", "the second of a name is never used\n" } };
    struct Case
    {
        const char* what;
        std::string text, expected;
    };
    // Only "#include" at the very start of a line and followed by a blank is a directive; the near
    // misses pass through as text. Once a line counts as a directive, a malformed or unknown name
    // empties the whole result. In the unknown path case even the "a" line before it is gone.
    const Case cases[] = {
        { "a quoted include in place of its line", "a\n#include \"common/ih.glsl\"\nb\n", "a\n" + ih + "b\n" },
        { "an include on the last line, without a line end", "a\n#include \"common/ih.glsl\"", "a\n" + ih },
        { "includes of includes", "#include \"common/hcell.glsl\"\n", hcellExpanded },
        { "a snippet, without a line end added", "#include <world>\nx\n", "const float W = 1.0;\nx\n" },
        { "the line after a snippet lacking a line end runs on", "#include <bare>\nx\n", "no line endx\n" },
        { "a snippet as it stands, not expanded", "#include <nested>\n", "#include \"common/ih.glsl\"\n" },
        { "#include without the blank is text", "#include\"common/ih.glsl\"\n", "#include\"common/ih.glsl\"\n" },
        { "an indented include is text", " #include \"common/ih.glsl\"\n", " #include \"common/ih.glsl\"\n" },
        { "a tab after the word is text", "#include\t\"common/ih.glsl\"\n", "#include\t\"common/ih.glsl\"\n" },
        { "no includes", "line\n\nlast", "line\n\nlast" },
        { "empty", "", "" },
        { "an empty quoted name", "#include \"\"\n", "" },
        { "a name of one byte", "#include \"\n", "" },
        { "a blank after the closing mark", "#include \"common/ih.glsl\" \n", "" },
        { "a carriage return after the closing mark", "#include \"common/ih.glsl\"\r\n", "" },
        { "a quote closed by an angle", "#include \"common/ih.glsl>\n", "" },
        { "an angle closed by a quote", "#include <world\"\n", "" },
        { "another opening mark", "#include 'common/ih.glsl'\n", "" },
        { "an unknown path", "a\n#include \"common/none.glsl\"\n", "" },
        { "an unknown snippet", "#include <nothing>\n", "" },
        { "a snippet name of another case", "#include <World>\n", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (glsl::expandText (c.text, snippets), c.expected) << c.what;
}

TEST (GlslExpand, NestsEightLevelsDeep)
{
    // hcell includes ih: two levels below the text.
    const std::string text = "#include \"common/hcell.glsl\"\n";
    // From depth d, hcell is expanded at d + 1 and ih at d + 2. Depth 6 reaches level 8 and works;
    // depth 7 would need level 9 and must fail, although hcell itself would still fit.
    for (int depth = 0; depth <= 6; ++depth)
    {
        std::string out;
        EXPECT_TRUE (glsl::expand (out, text, {}, depth)) << depth;
        // A return of true is not enough: the text of the innermost include must have arrived.
        EXPECT_NE (out.find ("uint ih (uint x)"), std::string::npos) << depth;
    }
    std::string out;
    EXPECT_FALSE (glsl::expand (out, text, {}, 7));
    EXPECT_FALSE (glsl::expand (out, text, {}, 8));
}

TEST (GlslTranslation, PlainSubstringsBehindTheHeader)
{
    const std::string header = "#version 150\n";
    // gl_FragColorX is no GLSL name. It shows that the rewriting works on plain substrings and
    // does not look for the end of a word, so it comes out as fragColorX.
    const std::string fragment = "varying vec2 vUv;\nuniform sampler2D t;\nvoid main() { gl_FragColorX = texture2DLod (t, vUv, 0.0); "
                                 "gl_FragColor = texture2D (t, vUv); }\n";
    // The header stays in front because #version must precede other GLSL statements, and the
    // output declaration follows it, with two blanks after "out". A varying is read by the
    // fragment stage and so becomes "in"; in the vertex stage below, which writes it, it becomes
    // "out".
    EXPECT_EQ (glsl::upgradeFragment (fragment, header),
               "#version 150\nout  vec4 fragColor;\nin vec2 vUv;\nuniform sampler2D t;\nvoid main() { fragColorX = "
               "textureLod (t, vUv, 0.0); fragColor = texture (t, vUv); }\n");
    const std::string vertex = "attribute vec2 aPos;\nvarying vec2 vUv;\nvoid main() { vUv = aPos; gl_Position = vec4 (aPos, 0.0, 1.0); }\n";
    EXPECT_EQ (glsl::upgradeVertex (vertex, header),
               "#version 150\nin vec2 aPos;\nout vec2 vUv;\nvoid main() { vUv = aPos; gl_Position = vec4 (aPos, 0.0, 1.0); }\n");
    EXPECT_EQ (glsl::upgradeFragment ("", header), header + "out  vec4 fragColor;\n");

    // An older context: no header, no change, byte for byte.
    EXPECT_EQ (glsl::upgradeFragment (fragment, ""), fragment);
    EXPECT_EQ (glsl::upgradeVertex (vertex, ""), vertex);

    struct Case
    {
        const char *text, *from, *to, *expected;
    };
    // Replacing runs from left to right and does not look again at what it put in. "aaa" with "aa"
    // made "b" gives "ba", and "ab" with "b" made "bb" stops at "abb" where a rescan would never
    // end. An empty search text would match everywhere, so it must change nothing.
    for (const auto& c : { Case { "aaa", "aa", "b", "ba" }, Case { "aaaa", "aa", "b", "bb" }, Case { "abc", "", "x", "abc" },
                           Case { "", "a", "b", "" }, Case { "xyx", "x", "", "y" }, Case { "ab", "b", "bb", "abb" },
                           Case { "varyingvarying", "varying", "in", "inin" } })
        EXPECT_EQ (glsl::replaceAll (c.text, c.from, c.to), c.expected) << c.text << " " << c.from;
}
