#pragma once

// The console tests' cabinet rigs: a console over a real amp whose processor records the
// drawings asked for, and the one over the Vintry amp made to play impulse-response files.

#include "processor/CabinetPlay.h"
#include "processor/channels/Channels.h"
#include "processor/channels/Engine.h"
#include "support/CabinetRigs.h"
#include "support/JuceFixtures.h"
#include "support/ui/SampleConsole.h"
#include "synth/WavWriter.h"

#include <gtest/gtest.h>

#include <memory>

namespace qmtest
{
inline channels::Channels& channelsOf (AmpProcessor& processor)
{
    return dynamic_cast<channels::Engine&> (*processor.productEngine()).channels();
}

/** Turns the message loop until everything posted so far, and what that posts a few levels
    deep, has run. */
inline void drain()
{
    for (int round = 0; round < 4; ++round)
    {
        auto seen = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([seen] { *seen = true; });
        runMessageLoopUntil ([seen] { return *seen; });
    }
}

/** A console over a real amp of the product, its processor recording the drawings asked. */
struct CabConsole
{
    explicit CabConsole (const Product& product)
        : rig (product, [] (const Product& p) { return std::make_unique<RecordingProcessor> (p); })
    {
        console = rig.open();
        drain();
    }

    RecordingProcessor& processor() { return static_cast<RecordingProcessor&> (*rig.amp.processor); }
    channels::Channels& memory() { return channelsOf (processor()); }
    face::PlateSlider& slider() { return *console->sliders()[2]; }
    juce::String legendText() { return console->cabinetLegend().valueText(); }
    bool cabOn() { return memory().cabOn(); }
    void setCabOn (bool on)
    {
        memory().setCabOn (on);
        drain();
    }
    /** The drawings received once every queued one has landed. */
    std::vector<RecordingProcessor::Request> requests()
    {
        drainCabinetPool (processor());
        return processor().requests();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig;
    std::unique_ptr<SampleConsole> console;
};

/** The file-playing Vintry console, settled on its first cabinet. */
struct FileConsole : CabConsole
{
    FileConsole() : CabConsole (fileModeVintry())
    {
        EXPECT_FALSE (memory().channelLineup().cabinetSlots);
        EXPECT_TRUE (runMessageLoopUntil ([this] { return memory().userIrIndex() >= 0; }));
    }

    juce::File userFolder() { return processor().userIrFolder(); }
    const juce::StringArray& list() { return memory().userIrPaths(); }
    int factory() { return memory().factoryIrEntries(); }
    int current() { return memory().userIrIndex(); }
    int indexOf (const juce::String& fileName)
    {
        for (int i = 0; i < list().size(); ++i)
            if (juce::File (list()[i]).getFileName() == fileName)
                return i;
        return -1;
    }

    /** A short real response in the user's folder. */
    juce::File addUserIr (const juce::String& name, float tail = 0.25f)
    {
        const auto file = userFolder().getChildFile (name);
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        const auto wav = pallon::writeWav ({ 0.5f, tail, 0.1f, 0.0f });
        EXPECT_TRUE (file.replaceWithData (wav.data(), wav.size()));
        return file;
    }
    void reread()
    {
        memory().loadUserIrs();
        console->cabinetsChanged();
    }
};

} // namespace qmtest
