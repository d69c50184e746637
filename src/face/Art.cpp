#include "face/Art.h"

#include "appkit/Folders.h"

#include <cstdlib>

namespace art
{
juce::File facesFolder (const juce::String& folderName)
{
    return mirelka::appkit::factoryFolder().getChildFile ("Faces").getChildFile (folderName);
}

juce::String pathOf (const juce::String& folderName, const juce::String& fileName, const char* environmentVariable)
{
    if (environmentVariable != nullptr)
    {
        const char* overrideFolder = std::getenv (environmentVariable);
        if (overrideFolder != nullptr && *overrideFolder != 0)
        {
            // A relative folder is taken from the working folder, as a shell would.
            const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (overrideFolder);
            const auto file = folder.getChildFile (fileName);
            if (file.existsAsFile())
                return file.getFullPathName();
        }
    }
    return facesFolder (folderName).getChildFile (fileName).getFullPathName();
}
} // namespace art
