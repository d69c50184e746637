#pragma once

#include <juce_core/juce_core.h>

namespace art
{
/** An amp's default art folder: the factory data folder's "Faces" child, then the amp's own. */
juce::File facesFolder (const juce::String& folderName);

/** The path of one art file: in the folder the environment variable names, when it is set
    and the file exists there as a file; otherwise in the amp's default art folder, whether
    or not the file exists. */
juce::String pathOf (const juce::String& folderName, const juce::String& fileName, const char* environmentVariable);
} // namespace art
