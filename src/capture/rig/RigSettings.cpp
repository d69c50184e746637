/*
 * Chooses which file of a capture set answers a group of control settings. Number texts go through
 * trimmedNumber, where -1 stands for "no number"; each control supplies a default, and the
 * defaults help to rank files when no settings map matches exactly. The search then rewrites the
 * caller's settings to match its choice. Results point into the set's own file list, so they hold
 * only while that list is unchanged.
 */
#include "capture/rig/Rig.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace device
{
namespace
{
bool isSpace (char c) { return std::isspace ((unsigned char) c) != 0; }

std::string lowerAscii (std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    return text;
}

// An absent setting reads as empty text, so chooseFile scores absent and empty as equal.
std::string settingOf (const Settings& settings, const std::string& name)
{
    const auto it = settings.find (name);
    return it == settings.end() ? std::string {} : it->second;
}
} // namespace

std::string trimmed (std::string_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && isSpace (text[begin]))
        ++begin;
    while (end > begin && isSpace (text[end - 1]))
        --end;
    return std::string (text.substr (begin, end - begin));
}

int trimmedNumber (std::string_view text)
{
    const auto t = trimmed (text);
    // Six digits at most keep the sum below within int; "007" gives 7, while "-3" and "4.5" give
    // -1.
    if (t.empty() || t.size() > 6)
        return -1;
    int value = 0;
    for (const char c : t)
    {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string RigControl::defaultValue() const
{
    if (values.empty())
        return {};
    if (role == Role::gain)
    {
        int lo = -1, hi = -1;
        for (const auto& v : values)
            if (const int n = trimmedNumber (v); n >= 0)
            {
                lo = lo < 0 ? n : std::min (lo, n);
                hi = hi < 0 ? n : std::max (hi, n);
            }
        // With no numeric value there is no middle to aim at; past this line best is certain to be
        // set.
        if (lo < 0)
            return values.front();
        // Sweep 10 aims at 5. Without a sweep, values 2, 4 and 9 aim at (2 + 9) / 2 = 5, so 4
        // wins; on a tie the value listed first stays.
        const int target = sweep > 0 ? sweep / 2 : (lo + hi) / 2;
        const std::string* best = nullptr;
        int bestDistance = 0;
        for (const auto& v : values)
            if (const int n = trimmedNumber (v); n >= 0)
                if (const int distance = std::abs (n - target); best == nullptr || distance < bestDistance)
                {
                    best = &v;
                    bestDistance = distance;
                }
        return *best;
    }
    if (role == Role::boost)
    {
        for (const auto& v : values)
        {
            const auto word = lowerAscii (trimmed (v));
            if (word == "off" || word == "no" || word == "false" || word == "0" || word.empty())
                return v;
        }
    }
    return values.front();
}

Settings CaptureSet::defaultSettings() const
{
    Settings settings;
    for (const auto& control : controls)
        settings[control.name] = control.defaultValue();
    return settings;
}

const RigFile* CaptureSet::exactFile (const Settings& settings) const
{
    for (const auto& file : files)
        if (file.settings == settings)
            return &file;
    return nullptr;
}

// On success the settings equal those of the returned file; on failure they are as they were on
// entry.
const RigFile* CaptureSet::chooseFile (Settings& settings, const std::string& name, const std::string& value) const
{
    if (files.empty())
        return nullptr;
    const auto old = settings.find (name);
    const std::optional<std::string> oldValue = old == settings.end() ? std::nullopt : std::optional (old->second);
    settings[name] = value;
    if (const auto* exact = exactFile (settings))
        return exact;

    const auto defaults = defaultSettings();
    const RigFile* best = nullptr;
    int bestScore = -1, bestDefaults = -1;
    for (const auto& file : files)
    {
        const auto own = file.settings.find (name);
        if (own == file.settings.end() || own->second != value)
            continue;
        // A kept control earns 4 and one that moved to its default earns 1: one kept (4) beats
        // three defaults (3) but ties with four, and then the count at default decides.
        int score = 0, atDefault = 0;
        for (const auto& control : controls)
        {
            if (control.name == name || control.name.empty())
                continue;
            const auto f = settingOf (file.settings, control.name);
            const auto d = settingOf (defaults, control.name);
            if (f == settingOf (settings, control.name))
                score += 4;
            else if (f == d)
                score += 1;
            if (f == d)
                ++atDefault;
        }
        if (score > bestScore || (score == bestScore && atDefault > bestDefaults))
        {
            best = &file;
            bestScore = score;
            bestDefaults = atDefault;
        }
    }
    if (best != nullptr)
    {
        // The whole map is replaced, so controls other than the one changed may move too.
        settings = best->settings;
        return best;
    }
    if (oldValue.has_value())
        settings[name] = *oldValue;
    else
        settings.erase (name);
    return nullptr;
}
} // namespace device
