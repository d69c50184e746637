/*
 * Builds the paths where a product keeps its user data and finds the shared factory data, then
 * reads set lists and presets from them. User paths grow out of userAppDataFolder through the
 * maker's folder; factory paths come from factoryFolderCandidates, of which factoryFolder picks
 * one. The set readers take their base folder from the caller. Nothing is cached, so each call
 * asks the file system again. The PresetFolder methods go through folder(), so even listing or
 * loading presets creates the presets folder when it is missing.
 */
#include "appkit/Folders.h"

#include "appkit/XmlText.h"

#include <cstdlib>
#include <filesystem>

namespace mirelka::appkit
{
juce::File userAppDataFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return folder.getFullPathName().isEmpty() ? juce::File() : folder;
}

juce::File makerFolderOf (const juce::String& name)
{
    return userAppDataFolder().getChildFile (makerFolderName).getChildFile (name);
}

juce::File userFolderFor (const juce::String& name)
{
    return userFolderFor (userAppDataFolder(), name);
}

juce::File userFolderFor (const juce::File& appDataFolder, const juce::String& name)
{
    // Joined to an empty base the path would be relative to the current folder.
    if (appDataFolder.getFullPathName().isEmpty())
        return {};
    const auto folder = appDataFolder.getChildFile (makerFolderName).getChildFile (name);
    // A file standing there makes the creation fail; it is not replaced.
    if (! folder.isDirectory())
        folder.createDirectory();
    // The path is returned whether or not the creation worked, so a caller that needs the folder
    // must check for it.
    return folder;
}

juce::Array<juce::File> factoryFolderCandidates()
{
    juce::Array<juce::File> candidates;
    // An empty variable counts as unset. A relative path is taken from the current working
    // directory, while an absolute one replaces that base in getChildFile.
    if (const char* chosen = std::getenv (factoryFolderVariable); chosen != nullptr && *chosen != 0)
        candidates.add (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (chosen)));
    const auto common = juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
    candidates.add (common.getChildFile (makerFolderName).getChildFile ("Factory"));
    return candidates;
}

juce::File factoryFolder()
{
    const auto candidates = factoryFolderCandidates();
    // A chosen folder that does not exist is passed over for the machine-wide one; when neither
    // exists the chosen one is still returned, so callers must expect a missing folder.
    for (const auto& folder : candidates)
        if (folder.isDirectory())
            return folder;
    return candidates.isEmpty() ? juce::File() : candidates.getFirst();
}

juce::StringArray readSetLines (const juce::File& folder, const juce::String& name)
{
    const auto file = folder.getChildFile ("sets").getChildFile (juce::File::createLegalFileName (name) + ".txt");
    juce::StringArray lines;
    if (! file.existsAsFile())
        return lines;
    file.readLines (lines);
    juce::StringArray entries;
    for (const auto& line : lines)
    {
        // Trimming comes before the test, so an indented "#" also starts a comment; a "#" later in
        // the line stays part of the entry.
        const auto entry = line.trim();
        if (entry.isNotEmpty() && ! entry.startsWithChar ('#'))
            entries.add (entry);
    }
    return entries;
}

juce::StringArray setIrNames (const juce::File& folder, const juce::String& productName)
{
    const auto irs = folder.getChildFile ("IRs");
    juce::StringArray paths;
    for (const auto& line : readSetLines (folder, productName))
    {
        if (! line.startsWith ("IRs/"))
            continue;
        // The framework keeps ".." steps inside a path as text, where "IRs/../x" would still
        // look like a child of "IRs"; the line is resolved as text first.
        const auto normal = std::filesystem::path (line.toStdString()).lexically_normal();
        // "IRs/a/../b.wav" becomes "IRs/b.wav" and passes, while "IRs/../x.wav" becomes "x.wav"
        // and is dropped. The empty test comes first because begin() of an empty path must not be
        // dereferenced.
        if (normal.empty() || *normal.begin() != "IRs")
            continue;
        const auto file = folder.getChildFile (juce::String (normal.generic_string()));
        if (file.isAChildOf (irs) && file.existsAsFile())
            paths.add (file.getFullPathName());
    }
    return paths;
}

juce::File PresetFolder::folder() const
{
    const auto presets = makerFolderOf (name).getChildFile ("Presets");
    if (! presets.isDirectory())
        presets.createDirectory();
    return presets;
}

juce::StringArray PresetFolder::names() const
{
    juce::StringArray result;
    for (const auto& file : folder().findChildFiles (juce::File::findFiles, false, "*" + extension,
                                                     juce::File::FollowSymlinks::yes))
    {
        auto presetName = file.getFileName();
        // Cuts at the last dot, so "Lead 1.5.varnelamp" is listed as "Lead 1.5". A dot in first
        // place is kept, as cutting there would leave no name.
        if (const int dot = presetName.lastIndexOfChar ('.'); dot > 0)
            presetName = presetName.substring (0, dot);
        result.add (presetName);
    }
    // Natural order: case ignored, runs of digits by value ("Tone 2" before "Tone 10").
    result.sortNatural();
    return result;
}

juce::File PresetFolder::fileFor (const juce::String& presetName) const
{
    auto fileName = juce::File::createLegalFileName (presetName) + extension;
    // "." and ".." would name the folder itself or its parent.
    if (fileName.containsOnly ("."))
        fileName = "_" + fileName;
    return folder().getChildFile (fileName);
}

juce::ValueTree PresetFolder::load (const juce::String& presetName) const
{
    const auto file = fileFor (presetName);
    if (! file.existsAsFile())
        return {};
    juce::MemoryBlock bytes;
    // The size is tested before reading, so an oversized file is not loaded into memory; exactly
    // maxXmlBytes is still accepted.
    if (file.getSize() > (juce::int64) maxXmlBytes || ! file.loadFileAsData (bytes))
        return {};
    if (const auto xml = readXmlText (static_cast<const char*> (bytes.getData()), bytes.getSize()))
        return juce::ValueTree::fromXml (*xml);
    return {};
}

juce::StringArray presetNames (const juce::String& productName)
{
    return PresetFolder { productName, ".varnelamp" }.names();
}
} // namespace mirelka::appkit
