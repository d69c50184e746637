#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace mirelka::appkit
{
/** The maker's folder name under the application-data folders. */
inline constexpr const char* makerFolderName = "Quillmoor";

/** Environment variable naming a factory data folder that factoryFolderCandidates puts
    first, so tests and developers can run against a factory folder of their own. */
inline constexpr const char* factoryFolderVariable = "QUILLMOOR_FACTORY_DIR";

/** The user's application-data folder as the platform reports it, or an empty file when it
    cannot tell. Creates nothing. */
juce::File userAppDataFolder();

/** The user's application-data folder / maker / name. Creates nothing. */
juce::File makerFolderOf (const juce::String& name);

/** The folder name inside the maker's folder of the user's application-data folder, created
    with its parents when missing (a file standing there is left alone). Empty, and nothing
    created, when the application-data folder is unknown. */
juce::File userFolderFor (const juce::String& name);

/** userFolderFor with the application-data folder given. */
juce::File userFolderFor (const juce::File& appDataFolder, const juce::String& name);

/** The places the shared factory data (packs, cabinets, pictures) may be installed in, in
    the order they are tried: the folder that factoryFolderVariable names when it is set,
    then the machine-wide application-data folder, the maker's folder in it, "Factory" in
    that. */
juce::Array<juce::File> factoryFolderCandidates();

/** The first candidate that is an existing folder, else the first candidate. Creates nothing. */
juce::File factoryFolder();

/** The entries of folder / "sets" / (name made a legal file name + ".txt"): one per line,
    trimmed, without empty lines and lines starting with "#". Empty when the file is missing
    or unreadable. */
juce::StringArray readSetLines (const juce::File& folder, const juce::String& name);

/** The full paths of the factory impulse responses the named product's set list under folder
    names: each line starting with "IRs/" (compared exactly) that leads to an existing file
    inside folder / "IRs", in line order, duplicates kept. Anything else is left out. */
juce::StringArray setIrNames (const juce::File& folder, const juce::String& productName);

/** A product's presets folder, holding one file per preset with one extension. */
struct PresetFolder
{
    /** The product's name. */
    juce::String name;
    /** The presets' file extension with its leading dot, e.g. ".varnelamp". */
    juce::String extension;

    /** The user's application-data folder / maker / name / "Presets", created when missing. */
    juce::File folder() const;
    /** The presets' names (file names without their last extension), sorted ignoring case. */
    juce::StringArray names() const;
    /** The file of a preset: its name made a legal file name, inside folder(). */
    juce::File fileFor (const juce::String& presetName) const;
    /** The preset's state tree, or an invalid tree when the file is missing or holds no XML. */
    juce::ValueTree load (const juce::String& presetName) const;
};

/** The names of the flagship's presets (".varnelamp" files) of the named product. */
juce::StringArray presetNames (const juce::String& productName);
} // namespace mirelka::appkit
