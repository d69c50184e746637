/*
 * Builds the lists of cabinet presets for the two kinds, from texts embedded in the program and
 * from preset files in the user's folders. Both sources pass through readDescription, and a text
 * it refuses gets no entry. The embedded lists are built on first use and then kept, with slotOf
 * choosing the bass or guitar half; folder lists are scanned afresh on each call. Display names
 * and styles come from quotedValue, because readDescription does not read those keys.
 */
#include "synth/Cabinets.h"

#include "appkit/Folders.h"
#include "synth/FactoryCabinets.h"
#include "synth/Resources.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>

namespace device
{
namespace
{
constexpr int bass = 1, guitar = 2;

// No preset the writer makes comes near this; a larger file in a preset folder is not read.
constexpr juce::int64 largestPresetBytes = 1 << 20;

// Matches the order in which fullLists and featuredLists fill their arrays, bass at 0 and guitar
// at 1; changing one means changing the others.
std::size_t slotOf (int kind) { return Cabinets::kindFor (kind) == guitar ? 1 : 0; }

std::string trimmed (std::string_view s)
{
    return juce::String::fromUTF8 (s.data(), (int) s.size()).trim().toStdString();
}

// The part of a full name after the first occurrence of separator, trimmed; empty without one.
std::string after (const std::string& full, std::string_view separator)
{
    const auto at = full.find (separator);
    return at == std::string::npos ? std::string() : trimmed (std::string_view (full).substr (at + separator.size()));
}

// "ROCK · 8x10 STACK" and "TOP 12: 4x12 MOONBOW" show what follows the separator.
std::string shortName (const std::string& full)
{
    // The escaped bytes are the UTF-8 form of the middle dot, so "ROCK · 8x10 STACK" gives "8x10
    // STACK". A separator with nothing behind it yields an empty string and falls through to the
    // next rule, and at last to the full name.
    if (auto s = after (full, "\xc2\xb7 "); ! s.empty())
        return s;
    if (auto s = after (full, ": "); ! s.empty())
        return s;
    return full;
}

// Names stay in full here, unlike in the featured list, and the path field stays empty because
// there is no file behind the entry.
Cabinets::List fullList (int kind)
{
    Cabinets::List entries;
    for (const char* name : factoryCabinetNames (kind))
    {
        const auto text = Cabinets::embeddedText (kind, name);
        if (auto state = Cabinets::readDescription (text))
            entries.push_back ({ Cabinets::quotedValue (text, "name"), std::move (*state), {}, Cabinets::quotedValue (text, "style") });
    }
    return entries;
}

Cabinets::List featuredList (int kind)
{
    std::vector<std::string> texts;
    for (const char* name : featuredCabinetNames (kind))
        texts.push_back (Cabinets::embeddedText (kind, name));
    return Cabinets::featuredOf (texts);
}

const std::array<Cabinets::List, 2>& fullLists()
{
    // Both kinds are built together on the first call. The array is never changed afterwards, so
    // references returned by builtIn stay valid; featuredLists does the same for list.
    static const std::array<Cabinets::List, 2> lists { fullList (bass), fullList (guitar) };
    return lists;
}

const std::array<Cabinets::List, 2>& featuredLists()
{
    static const std::array<Cabinets::List, 2> lists { featuredList (bass), featuredList (guitar) };
    return lists;
}
} // namespace

// Returns a reference to a static constant, so the result may be held beyond the call. Any value
// other than 2 counts as bass: 0 and 7 both give 1.
const int& Cabinets::kindFor (int kind)
{
    static constexpr int bassKind = bass, guitarKind = guitar;
    return kind == guitar ? guitarKind : bassKind;
}

const Cabinets::List& Cabinets::list (const int& kind)
{
    return featuredLists()[slotOf (kind)];
}

const Cabinets::List& Cabinets::builtIn (const int& kind)
{
    return fullLists()[slotOf (kind)];
}

Cabinets::BuiltInIndex Cabinets::builtInIndexOf (std::string_view id)
{
    // Bass is searched first, so an id found in both sets is reported as bass.
    for (const int kind : { bass, guitar })
    {
        const auto names = featuredCabinetNames (kind);
        const auto at = std::find (names.begin(), names.end(), id);
        if (at == names.end())
            continue;
        const auto position = static_cast<std::size_t> (at - names.begin());
        // A position at or beyond the end of the featured list keeps its kind but gives -1 as its
        // index.
        return { kind, position < list (kindFor (kind)).size() ? static_cast<int> (position) : -1 };
    }
    return {};
}

namespace
{
// Compares whole states, not names. Among equal entries the first one wins, and -1 means that no
// entry matches.
int indexOfState (const Cabinets::List& entries, const pallon::State& state)
{
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].state == state)
            return (int) i;
    return -1;
}
} // namespace

int Cabinets::indexInBuiltIn (const int& kind, const pallon::State& state)
{
    return indexOfState (builtIn (kind), state);
}

int Cabinets::indexInList (const int& kind, const pallon::State& state)
{
    return indexOfState (list (kind), state);
}

const char* Cabinets::builderFolderName (const int& kind)
{
    return kindFor (kind) == guitar ? "Pallon Guitar" : "Pallon Bass";
}

Cabinets::List Cabinets::builderPresets (const int& kind)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Joined to an empty base the path would be relative to the current folder.
    if (documents.getFullPathName().isEmpty())
        return {};
    return scanFolder (kind, documents.getChildFile (mirelka::appkit::makerFolderName)
                                 .getChildFile (builderFolderName (kind))
                                 .getChildFile ("Presets"));
}

juce::File Cabinets::userFolder (const int& kind)
{
    return mirelka::appkit::userFolderFor (kindFor (kind) == guitar ? "Guitar Cabinets" : "Bass Cabinets");
}

Cabinets::List Cabinets::userCabinets (const int& kind)
{
    return scanFolder (kind, userFolder (kind));
}

Cabinets::List Cabinets::scanFolder (const int& kind, const juce::File& folder)
{
    List entries;
    // An empty path or a missing folder is an ordinary case and gives an empty list.
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return entries;
    const int wanted = kindFor (kind);
    // Subfolders are not searched, since the second argument turns recursion off.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.toml", juce::File::FollowSymlinks::yes))
    {
        // The size is checked before loading, so an oversized file never gets into memory.
        if (file.getSize() > largestPresetBytes)
            continue;
        juce::MemoryBlock bytes;
        if (! file.loadFileAsData (bytes))
            continue;
        const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
        auto state = readDescription (text);
        // The kind follows from the box named in the text, not from the folder, so a guitar preset
        // lying in the bass folder is left out of the bass list.
        if (! state || kindOf (*state) != wanted)
            continue;
        // A preset without a readable name is shown under its file name: "Clean.toml" becomes
        // "Clean".
        auto name = quotedValue (text, "name");
        if (name.empty())
            name = file.getFileNameWithoutExtension().toStdString();
        entries.push_back ({ std::move (name), std::move (*state), file.getFullPathName().toStdString(), {} });
    }
    // Natural order without regard to case puts "Box 2" before "box 10". Entries whose names
    // compare equal keep the order in which the folder scan gave them.
    std::stable_sort (entries.begin(), entries.end(), [] (const Cabinet& x, const Cabinet& y) {
        return juce::String::fromUTF8 (x.name.c_str()).compareNatural (juce::String::fromUTF8 (y.name.c_str()), false) < 0;
    });
    return entries;
}

Cabinets::List Cabinets::featuredOf (std::span<const std::string> texts)
{
    List entries;
    for (const auto& text : texts)
        if (auto state = readDescription (text))
        {
            // Numbers count the entries accepted so far, so a refused text leaves no gap. "TOP 12:
            // 4x12 MOONBOW" as the first accepted text becomes "1: 4x12 MOONBOW".
            const auto number = std::to_string (entries.size() + 1);
            entries.push_back ({ number + ": " + shortName (quotedValue (text, "name")), std::move (*state), {}, {} });
        }
    return entries;
}

std::string Cabinets::embeddedText (const int& kind, std::string_view name)
{
    const std::string file = std::string (name) + ".toml";
    const bool guitarSet = kindFor (kind) == guitar;
    const auto files = guitarSet ? guitarData::fileNames() : mainData::fileNames();
    const auto ids = guitarSet ? guitarData::names() : mainData::names();
    // Looks up the original file name and uses its index to get the resource id, which relies on
    // both arrays listing the resources in the same order.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (file == files[i])
        {
            const auto resource = guitarSet ? guitarData::resource (ids[i]) : mainData::resource (ids[i]);
            if (resource.data == nullptr || resource.size == 0)
                return {};
            // With a negative size the data is read up to its terminating zero; otherwise the size
            // sets the length.
            if (resource.size < 0)
                return std::string (resource.data);
            return std::string (resource.data, (std::size_t) resource.size);
        }
    return {};
}

// A plain text search, not a parse: it takes the first place where the key is followed by exactly
// one space, "=", one space and a quote. The value runs to the next quote, or to the end of the
// text if there is none. Written as name="x", the key is not found and the result is empty.
std::string Cabinets::quotedValue (std::string_view text, std::string_view key)
{
    const std::string opening = std::string (key) + " = \"";
    const auto at = text.find (opening);
    if (at == std::string_view::npos)
        return {};
    const auto from = at + opening.size();
    const auto to = text.find ('"', from);
    return std::string (text.substr (from, to == std::string_view::npos ? std::string_view::npos : to - from));
}

// Empty when writeDescription cannot write the state.
juce::String Cabinets::describe (const Cabinet& cabinet)
{
    return juce::String::fromUTF8 (writeDescription (cabinet.state).c_str());
}
} // namespace device
