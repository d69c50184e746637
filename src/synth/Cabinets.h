#pragma once

#include "synth/State.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The catalogue's folder calls hand out JUCE files and texts; the document functions need no
// JUCE, so their readers (the fuzzers') build without it.
namespace juce
{
class File;
class String;
} // namespace juce

namespace device
{
/** Cabinet preset documents (a drawn cabinet's state as TOML text and back) and the catalogue
    of drawn cabinets: the factory presets embedded in the program, the presets of the
    cabinet-builder programs and the user's own cabinet presets. Kinds are 1 bass and 2
    guitar. Every function may run on any thread; the factory lists are built once. */
struct Cabinets
{
    /** One catalogue entry. */
    struct Cabinet
    {
        std::string name;    ///< what menus show (UTF-8)
        pallon::State state; ///< the cabinet
        std::string file;    ///< full path of a preset read from a folder; empty for factory presets
        std::string style;   ///< the document's style, in the full factory lists only
    };

    /** A list of entries in its defined order. */
    using List = std::vector<Cabinet>;

    /** Where a featured preset's id stands in the catalogue. */
    struct BuiltInIndex
    {
        int kind = 0;   ///< 1 bass or 2 guitar; 0 when the id is no featured preset's
        int index = -1; ///< the entry's position in list (kind); -1 when the list is shorter
    };

    /** The process-wide kind constant of a number: 2 for 2, 1 (bass) for any other number. */
    static const int& kindFor (int kind);

    /** The twelve featured factory presets of the kind, named "n: short name" (fewer when a
        document does not read, numbered without gaps). Built once for both kinds. */
    static const List& list (const int& kind);

    /** The kind and catalogue position of a featured preset by its id (its file name without
        ".toml"), the bass presets searched first; exact comparison. */
    static BuiltInIndex builtInIndexOf (std::string_view id);

    /** Every factory preset of the kind in table order, with its own name and style. Built once
        for both kinds. */
    static const List& builtIn (const int& kind);

    /** The position of the first factory preset of the kind whose state equals this one, or -1. */
    static int indexInBuiltIn (const int& kind, const pallon::State& state);

    /** The position of the first featured preset of the kind (list) whose state equals this
        one, or -1. */
    static int indexInList (const int& kind, const pallon::State& state);

    /** The presets of the kind in its cabinet-builder program's folder (documents, "Quillmoor",
        the program's folder, "Presets"); empty when the folder is missing. */
    static List builderPresets (const int& kind);

    /** The presets of the kind in its own cabinet folder (userFolder). */
    static List userCabinets (const int& kind);

    /** The kind's own cabinet folder ("Quillmoor" / "Guitar Cabinets" or "Bass Cabinets" under
        the user's application data), created when missing. */
    static juce::File userFolder (const int& kind);

    /** The readable presets of the kind among a folder's own "*.toml" files, by name in natural
        order ignoring case. A preset without a name is named after its file. */
    static List scanFolder (const int& kind, const juce::File& folder);

    /** The featured entries that a sequence of factory texts gives, in order: the ones that do
        not read are left out and the rest numbered from 1. */
    static List featuredOf (std::span<const std::string> texts);

    /** The text of the factory preset called name (the kind's resource named name + ".toml"),
        or an empty text. */
    static std::string embeddedText (const int& kind, std::string_view name);

    /** What follows the first `key = "` in the text up to the next double quote (or the end);
        empty when the text holds no such run. Escapes are not read. */
    static std::string quotedValue (std::string_view text, std::string_view key);

    /** The description text of an entry's cabinet, as writeDescription writes it. */
    static juce::String describe (const Cabinet& cabinet);

    /** The folder name of the kind's cabinet-builder program under the documents' "Quillmoor". */
    static const char* builderFolderName (const int& kind);

    /** The state a document describes, or nothing when anything in it is wrong: all or
        nothing. Unknown keys are ignored. */
    static std::optional<pallon::State> readDescription (std::string_view text);

    /** The document of a state in its fixed key order and number formats; empty when a
        field cannot be written (a non-finite number). */
    static std::string writeDescription (const pallon::State& state);

    /** 1 when the bass catalogue holds the state's box, else 2 when the guitar catalogue
        does, else 0. */
    static int kindOf (const pallon::State& state);
};
} // namespace device
