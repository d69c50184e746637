#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pallon
{
/** Keys of one section, or a section's resolved keys: key to raw value text, byte-ordered. */
using Keys = std::map<std::string, std::string>;

/** A cabinet text document: its sections in text order, each a name and its keys. Names may
    repeat; option sections never appear in a built document. Read-only once built. */
using Doc = std::vector<std::pair<std::string, Keys>>;

/** The document of the kind: 2 the guitar text, any other kind the bass text. Both are built
    together on the first call (thread-safe) with every option applied, and live until the
    program unloads. */
const Doc& builtInDocument (int kind);

namespace synth
{
using pallon::Doc;
using pallon::Keys;

/** An option header's option name and target section. */
struct OptionTarget
{
    std::string option; ///< the name a switched-off list refers to
    std::string target; ///< the section the option's keys are laid over
};

/** The sections of a text, option sections included, nothing laid over. Never fails:
    lines that are neither headers nor key lines are skipped. */
Doc splitSections (std::string_view text);

/** The option name and target when `name` is an option header ("option <name>:<target>",
    lower case, one space), else nothing. */
std::optional<OptionTarget> optionTarget (std::string_view name);

/** The sections of a text with every option not named in `switchedOff` laid over its
    targets, and the option sections removed. Never fails. */
Doc parseTable (std::string_view text, const std::vector<std::string>& switchedOff);

/** The keys of every section named `name`, each with its `inherit` parents laid under it
    left to right, following parents down to depth 8. Callers pass depth 0. A name no
    section bears gives no keys. */
Keys resolveSection (const Doc& doc, const std::string& name, int depth = 0);

/** The key's value, or the fallback when the key is absent (an empty value is a value). */
std::string keyOr (const Keys& keys, const std::string& key, const std::string& fallback);
} // namespace synth
} // namespace pallon
