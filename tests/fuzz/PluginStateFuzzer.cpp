// Any bytes as a plug-in state block, restored into each of the six amps on the message
// thread, which then play a block and write their state again; nothing may crash, leak or
// invoke undefined behaviour.

#include "FuzzHome.h"

#include "processor/AmpProcessor.h"
#include "products/Products.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
constexpr int blockFrames = 64;

std::array<std::unique_ptr<AmpProcessor>, 6>& amps()
{
    static std::array<std::unique_ptr<AmpProcessor>, 6> made = [] {
        std::array<std::unique_ptr<AmpProcessor>, 6> a;
        const Product* products[] = { &products::varnel(), &products::vintry(), &products::ostrel(),
                                      &products::kelbry(), &products::tamsel(), &products::corvane() };
        for (std::size_t i = 0; i < a.size(); ++i)
        {
            a[i] = std::make_unique<AmpProcessor> (*products[i]);
            a[i]->prepareToPlay (48000.0, blockFrames);
        }
        return a;
    }();
    return made;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzhome::useTemporaryHome();
    juce::MessageManager::getInstance(); // this thread is the message thread
    amps();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::AudioBuffer<float> audio (2, blockFrames);
    juce::MidiBuffer midi;
    juce::MemoryBlock written;
    for (auto& amp : amps())
    {
        amp->setStateInformation (data, (int) size);
        audio.clear();
        audio.setSample (0, 0, 0.5f);
        amp->processBlock (audio, midi);
        amp->getStateInformation (written);
    }
    // Whatever the restore handed to the message loop runs before the next input.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    return 0;
}
