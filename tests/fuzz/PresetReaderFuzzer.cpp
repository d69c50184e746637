// Any bytes as a preset file: the reader refuses them with a reason, or the preset loads into
// a guitar and a bass amp, which then play a block; nothing may crash, leak or invoke
// undefined behaviour.

#include "FuzzHome.h"

#include "processor/AmpProcessor.h"
#include "processor/Presets.h"
#include "products/Products.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr int blockFrames = 64;

const Product& bassAmp()
{
    static const Product p = [] {
        Product b = products::vintry();
        b.name = "FuzzBass";
        b.kind = ProductKind::bass;
        return b;
    }();
    return p;
}

// A guitar amp and a bass amp, made once the temporary home is in place.
std::vector<std::unique_ptr<AmpProcessor>> amps;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzhome::useTemporaryHome();
    juce::MessageManager::getInstance(); // this thread is the message thread
    for (const Product* product : { &products::vintry(), &bassAmp() })
        amps.push_back (std::make_unique<AmpProcessor> (*product));
    for (auto& amp : amps)
        amp->prepareToPlay (48000.0, blockFrames);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::String whyNot;
    const auto tree = presets::parse (data, size, whyNot);
    if (! tree.isValid())
    {
        if (whyNot.isEmpty())
            __builtin_trap(); // a refusal must say why
        return 0;
    }
    juce::AudioBuffer<float> audio (2, blockFrames);
    juce::MidiBuffer midi;
    for (auto& amp : amps)
    {
        presets::loadTree (*amp, tree.createCopy(), "Fuzz");
        amp->timerCallback();
        audio.clear();
        audio.setSample (0, 0, 0.5f);
        amp->processBlock (audio, midi);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    return 0;
}
