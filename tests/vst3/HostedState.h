#pragma once

// The amp's own state block inside the state JUCE's VST3 hosting keeps for the built bundle,
// read and replaced as a project made elsewhere would hold it.

#include "processor/PluginState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <cstring>

namespace qmtest
{
/** The amp's own block inside a hosted state: the VST3 component chunk holds it first. */
struct Spliced
{
    juce::MemoryBlock component;
    size_t blockStart = 0, blockSize = 0;
};

inline Spliced componentChunkOf (const juce::MemoryBlock& hosted)
{
    Spliced s;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), (int) hosted.getSize());
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return s;
    s.component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    const auto* bytes = static_cast<const char*> (s.component.getData());
    for (size_t i = 0; i + 8 < s.component.getSize(); ++i)
        if (std::memcmp (bytes + i, "VC2!", 4) == 0)
        {
            uint32_t n = 0;
            std::memcpy (&n, bytes + i + 4, 4);
            s.blockStart = i;
            s.blockSize = 8 + (size_t) n + 1;
            break;
        }
    return s;
}

/** The Workspace tree the amp wrote into a hosted state. */
inline juce::ValueTree ampTreeOf (const juce::MemoryBlock& hosted)
{
    const auto s = componentChunkOf (hosted);
    if (s.blockSize == 0)
        return {};
    return pluginstate::treeFromBlock (static_cast<const char*> (s.component.getData()) + s.blockStart, (int) s.blockSize);
}

/** A hosted state whose amp block is replaced by another one, as a project made elsewhere. */
inline juce::MemoryBlock withAmpBlock (const juce::MemoryBlock& hosted, const juce::MemoryBlock& block)
{
    auto s = componentChunkOf (hosted);
    if (s.blockSize == 0)
        return {};
    juce::MemoryBlock component;
    component.append (s.component.getData(), s.blockStart);
    component.append (block.getData(), block.getSize());
    component.append (static_cast<const char*> (s.component.getData()) + s.blockStart + s.blockSize,
                      s.component.getSize() - s.blockStart - s.blockSize);
    auto xml = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), (int) hosted.getSize());
    auto* element = xml->getChildByName ("IComponent");
    element->deleteAllTextElements();
    element->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

} // namespace qmtest
