/*
 * Turns text made of bracketed headers and key lines into an ordered list of sections, and
 * resolves inheritance between those sections. The text goes through splitSections first;
 * parseTable then uses optionTarget to tell option sections from plain ones and lays the active
 * options over their targets. resolveSection works on the finished list and stores nothing in it,
 * so parents are followed again on every call. builtInDocument parses both embedded texts once and
 * afterwards hands out references to the same pair.
 */
#include "synth/CabText.h"

#include "synth/Resources.h"

#include <algorithm>

namespace pallon::synth
{
namespace
{
// The result is a view into the same characters as s, so it must not outlive them; callers that
// keep it copy it into a string.
std::string_view trim (std::string_view s, std::string_view blanks)
{
    const auto first = s.find_first_not_of (blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of (blanks);
    return s.substr (first, last - first + 1);
}

constexpr std::string_view lineBlanks = " \t\r";
} // namespace

Doc splitSections (std::string_view text)
{
    Doc doc;
    std::size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find ('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr (start, end - start);
        // For a last line without a newline, end is the text's size, so this steps past it and
        // ends the loop.
        start = end + 1;

        // No quoting: a "#" anywhere starts a comment.
        if (const auto hash = line.find ('#'); hash != std::string_view::npos)
            line = line.substr (0, hash);
        line = trim (line, lineBlanks);
        if (line.empty())
            continue;

        // Comment and outer blanks are already gone, so "[a] # note" still counts as a header. A
        // repeated name opens a second section and does not add to the first.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
        {
            doc.emplace_back (std::string (trim (line.substr (1, line.size() - 2), lineBlanks)), Keys {});
            continue;
        }
        // The first "=" splits the line, so "a = b = c" gives key "a" and value "b = c". Key lines
        // before the first header have no section to go into and are dropped; a key repeated
        // within a section keeps its last value.
        const auto equals = line.find ('=');
        if (equals == std::string_view::npos || doc.empty())
            continue;
        doc.back().second[std::string (trim (line.substr (0, equals), lineBlanks))] =
            std::string (trim (line.substr (equals + 1), lineBlanks));
    }
    return doc;
}

std::optional<OptionTarget> optionTarget (std::string_view name)
{
    constexpr std::string_view prefix = "option ";
    if (name.size() <= 6 || name.substr (0, prefix.size()) != prefix)
        return std::nullopt;
    // The first colon after the prefix splits the header, so "option bright:rock:4x10" gives
    // option "bright" and target "rock:4x10".
    const auto colon = name.find (':', prefix.size());
    if (colon == std::string_view::npos)
        return std::nullopt;
    // Only spaces are trimmed here: a tab stays part of the name.
    return OptionTarget { std::string (trim (name.substr (prefix.size(), colon - prefix.size()), " ")),
                          std::string (trim (name.substr (colon + 1), " ")) };
}

Doc parseTable (std::string_view text, const std::vector<std::string>& switchedOff)
{
    Doc doc;
    // The pointers refer to keys inside sections, which is complete and const before the first one
    // is taken and lives until the overlays have been applied.
    std::vector<std::pair<std::string, const Keys*>> overlays;
    const Doc sections = splitSections (text);
    for (const auto& section : sections)
    {
        if (const auto option = optionTarget (section.first))
        {
            if (std::find (switchedOff.begin(), switchedOff.end(), option->option) == switchedOff.end())
                overlays.emplace_back (option->target, &section.second);
            continue;
        }
        doc.push_back (section);
    }
    // Overlays apply in text order, so on a shared key the later option wins; they also reach
    // targets whose header comes after the option.
    for (const auto& [target, keys] : overlays)
        for (auto& section : doc)
            if (section.first == target)
                for (const auto& [key, value] : *keys)
                    if (key != "label")
                        section.second[key] = value;
    return doc;
}

Keys resolveSection (const Doc& doc, const std::string& name, int depth)
{
    // Eight levels of parents at most, which also ends a section that inherits itself.
    constexpr int maxDepth = 8;
    // Later writes win: first the parents from left to right, then the section's own keys. With
    // several sections of one name the whole sequence repeats in text order, so a parent of the
    // second one also overrides own keys of the first.
    Keys resolved;
    for (const auto& [sectionName, keys] : doc)
    {
        if (sectionName != name)
            continue;
        if (depth < maxDepth)
        {
            const auto inherit = keys.find ("inherit");
            std::string_view parents = inherit == keys.end() ? std::string_view {} : std::string_view (inherit->second);
            std::size_t start = 0;
            // The "<=" gives an empty list one pass, whose empty parent is skipped. After the last
            // name start becomes size + 1, which ends the loop.
            while (start <= parents.size())
            {
                auto comma = parents.find (',', start);
                if (comma == std::string_view::npos)
                    comma = parents.size();
                const auto parent = trim (parents.substr (start, comma - start), " ");
                start = comma + 1;
                if (parent.empty())
                    continue;
                for (auto& [key, value] : resolveSection (doc, std::string (parent), depth + 1))
                    resolved[key] = std::move (value);
            }
        }
        for (const auto& [key, value] : keys)
            resolved[key] = value;
    }
    return resolved;
}

std::string keyOr (const Keys& keys, const std::string& key, const std::string& fallback)
{
    const auto found = keys.find (key);
    return found == keys.end() ? fallback : found->second;
}
} // namespace pallon::synth

namespace pallon
{
namespace
{
Doc documentOf (const Resource& resource)
{
    return synth::parseTable (std::string_view (resource.data, (std::size_t) resource.size), {});
}

struct BuiltIn
{
    Doc guitar = documentOf (guitarData::resource ("guitarcabinets_txt"));
    Doc bass = documentOf (mainData::resource ("cabinets_txt"));
};
} // namespace

const Doc& builtInDocument (int kind)
{
    static const BuiltIn documents;
    return kind == 2 ? documents.guitar : documents.bass;
}
} // namespace pallon
