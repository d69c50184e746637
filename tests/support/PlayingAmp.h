#pragma once

// A real amp for the shell panels' tests: its own home, the factory data the build writes
// copied into a folder of the test's own, prepared, and played block by block.

#include "appkit/Folders.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qmtest
{
/** The factory data folder the build writes (or another, such as the tests' folder with
    the sample art), copied into a temporary folder that the factory-folder override names
    for its lifetime. */
class InstalledFactory
{
public:
    explicit InstalledFactory (const char* source = QM_FACTORY_BUILD_DIR)
        : folder (mirelka::appkit::factoryFolderVariable, (copy.path() / "Factory").string())
    {
        const juce::File target ((copy.path() / "Factory").string());
        EXPECT_TRUE (juce::File (source).copyDirectoryTo (target));
    }

private:
    TempDir copy;
    ScopedEnv folder;
};

/** A prepared amp of the product on the installed factory data. */
class PlayingAmp
{
public:
    /** Makes the processor; a test may make one of its own kind. */
    using Maker = std::function<std::unique_ptr<AmpProcessor> (const Product&)>;

    explicit PlayingAmp (const Product& product = products::varnel(), double rateHz = 48000.0, int block = 256,
                         const char* factorySource = QM_FACTORY_BUILD_DIR, const Maker& make = {})
        : factory (factorySource),
          processor (make ? make (product) : std::make_unique<AmpProcessor> (product)),
          blockSize (block)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        EXPECT_TRUE (processor->setBusesLayout (layout));
        processor->setRateAndBufferSizeDetails (rateHz, block);
        processor->prepareToPlay (rateHz, block);
    }

    /** Plays blocks of a signal (sample index to value) through processBlock, counting on. */
    void play (int blocks, const std::function<float (int)>& signal)
    {
        juce::AudioBuffer<float> buffer (1, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (0, i, signal (played++));
            processor->processBlock (buffer, midi);
        }
    }

    /** Sets a parameter in its own units. */
    void set (const char* id, float plain)
    {
        auto* p = processor->parameters().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    /** A parameter in its own units. */
    float plain (const char* id) const
    {
        auto* p = processor->parameters().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    ScopedHome home;
    InstalledFactory factory;
    std::unique_ptr<AmpProcessor> processor;
    int blockSize;
    int played = 0;
};
} // namespace qmtest
