#include "appkit/Folders.h"

namespace mirelka::appkit
{
juce::Array<juce::File> factoryFolderCandidates()
{
    const auto common = juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
    return { common.getChildFile ("Quillmoor").getChildFile ("Factory") };
}

juce::File factoryFolder()
{
    const auto candidates = factoryFolderCandidates();
    for (const auto& folder : candidates)
        if (folder.isDirectory())
            return folder;
    return candidates.isEmpty() ? juce::File() : candidates.getFirst();
}
} // namespace mirelka::appkit
