/*
 * Finds GLSL files embedded in the program by their path and turns them into text for the GL
 * compiler. shaderText calls load, which gets the file through find and hands it to expandText;
 * there expand splices in include lines recursively, quoted names from the embedded files and
 * angle-bracket names from the caller's snippets. A failed lookup or expansion gives an empty
 * result with no message. The upgrade functions stand apart and rewrite older GLSL keywords by
 * plain text replacement.
 */
#include "gl/Glsl.h"

#include "ShaderData.h"

#include <iterator>

namespace
{
constexpr const char* paths[] = {
#include "ShaderPaths.inc"
};

static_assert (std::size (paths) == (size_t) shaderData::namedResourceListSize,
               "the shader paths and the embedded set must list the same files");

// Includes nest at most this deep below the text being loaded.
constexpr int maxDepth = 8;

constexpr std::string_view includeWord = "#include ";
} // namespace

namespace glsl
{
const char* embeddedSource (const char* identifier, int& size)
{
    size = 0;
    return identifier == nullptr ? nullptr : shaderData::getNamedResource (identifier, size);
}

const char* embeddedFileName (const char* identifier)
{
    return identifier == nullptr ? nullptr : shaderData::getNamedResourceOriginalFilename (identifier);
}

std::span<const char* const> embeddedPaths()
{
    return { paths, std::size (paths) };
}

std::span<const char* const> embeddedIdentifiers()
{
    return { shaderData::namedResourceList, (size_t) shaderData::namedResourceListSize };
}

std::string_view find (std::string_view path)
{
    for (size_t i = 0; i < std::size (paths); ++i)
    {
        if (path != paths[i])
            continue;
        const char* identifier = shaderData::namedResourceList[i];
        const char* fileName = embeddedFileName (identifier);
        if (fileName == nullptr)
            return {};
        // Entry i of both lists must be the same file, but the static_assert compares only their
        // lengths. So "a/b.frag" is accepted only if its resource is called b.frag.
        const auto slash = path.rfind ('/');
        const auto last = slash == std::string_view::npos ? path : path.substr (slash + 1);
        if (last != fileName)
            return {};
        int size = 0;
        const char* bytes = embeddedSource (identifier, size);
        return bytes == nullptr ? std::string_view() : std::string_view (bytes, (size_t) size);
    }
    return {};
}

bool expand (std::string& out, std::string_view text, std::span<const Snippet> snippets, int depth)
{
    size_t pos = 0;
    while (pos < text.size())
    {
        // line keeps its newline for copying and body drops it for parsing. A carriage return
        // stays in body, so an include line ending in CRLF is refused.
        const auto newline = text.find ('\n', pos);
        const auto end = newline == std::string_view::npos ? text.size() : newline + 1;
        const auto line = text.substr (pos, end - pos);
        const auto body = newline == std::string_view::npos ? line : line.substr (0, line.size() - 1);
        pos = end;

        if (! body.starts_with (includeWord))
        {
            out.append (line);
            continue;
        }
        const auto n = body.size();
        // body begins with the 9 characters of includeWord, so the subtraction cannot wrap. Two
        // marks and a one-letter name need 3 more.
        if (n - includeWord.size() < 3)
            return false;
        const char open = body[includeWord.size()];
        const char close = body[n - 1];
        const auto name = body.substr (includeWord.size() + 1, n - includeWord.size() - 2);

        if (open == '"')
        {
            // The depth limit also stops files that include each other. False leaves out half
            // filled, which is why expandText throws it away.
            if (close != '"' || depth >= maxDepth)
                return false;
            const auto included = find (name);
            if (included.empty() || ! expand (out, included, snippets, depth + 1))
                return false;
        }
        else if (open == '<')
        {
            if (close != '>')
                return false;
            const Snippet* match = nullptr;
            for (const auto& snippet : snippets)
                if (snippet.name == name)
                {
                    match = &snippet;
                    break;
                }
            if (match == nullptr)
                return false;
            // The snippet goes in verbatim, its own include lines unexpanded. The include line's
            // newline is dropped, so the snippet must bring its own.
            out.append (match->text);
        }
        else
        {
            return false;
        }
    }
    return true;
}

std::string expandText (std::string_view text, std::span<const Snippet> snippets)
{
    std::string out;
    out.reserve (2 * text.size());
    if (! expand (out, text, snippets, 0))
        return {};
    return out;
}

std::string load (std::string_view path, std::span<const Snippet> snippets)
{
    const auto text = find (path);
    return text.empty() ? std::string() : expandText (text, snippets);
}

std::string replaceAll (std::string_view text, std::string_view from, std::string_view to)
{
    // An empty from would match at pos for ever without advancing. Replaced text is not searched
    // again, so to may contain from.
    if (from.empty())
        return std::string (text);
    std::string out;
    out.reserve (text.size());
    size_t pos = 0;
    for (auto hit = text.find (from); hit != std::string_view::npos; hit = text.find (from, pos))
    {
        out.append (text.substr (pos, hit - pos));
        out.append (to);
        pos = hit + from.size();
    }
    out.append (text.substr (pos));
    return out;
}

std::string shaderText (std::string_view path, Stage stage, std::span<const Snippet> snippets)
{
    std::string text = "#version 150\n";
    // A vertex shader has no screen-space derivatives to choose a mip level by, so its macro names
    // level 0 outright.
    if (stage == Stage::vertexHeights)
        text += "#define HTEX(uv) textureLod(uHeight, uv, 0.0)\n";
    else if (stage == Stage::fragmentHeights)
        text += "#define HTEX(uv) texture(uHeight, uv)\n";
    return text + load (path, snippets);
}

std::string upgradeFragment (std::string_view source, std::string_view header)
{
    if (header.empty())
        return std::string (source);
    // Matches inside longer words change too: texture2DLod becomes textureLod. The source must
    // have no #version line of its own, since the header and the output declaration go before it.
    auto text = replaceAll (source, "varying", "in");
    text = replaceAll (text, "texture2D", "texture");
    text = replaceAll (text, "gl_FragColor", "fragColor");
    return std::string (header) + "out  vec4 fragColor;\n" + text;
}

std::string upgradeVertex (std::string_view source, std::string_view header)
{
    if (header.empty())
        return std::string (source);
    auto text = replaceAll (source, "attribute", "in");
    text = replaceAll (text, "varying", "out");
    return std::string (header) + text;
}
} // namespace glsl
