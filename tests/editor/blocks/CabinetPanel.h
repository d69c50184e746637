#pragma once

// The CAB panel over a real amp with the factory data installed in the test's folder, and the
// response files its tests write.

#include "editor/blocks/CabinetBlock.h"
#include "support/JuceFixtures.h"
#include "support/PlayingAmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace qmtest
{
// A WAV of the given length written into the folder: a decaying click, or with a tone a decaying
// tone of that frequency (a response the chain's input filter leaves whole).
inline juce::File writeWav (const juce::File& folder, const juce::String& name, double ms, int rate = 48000,
                            double toneHz = 0.0)
{
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    const int n = (int) std::lround (ms * rate / 1000.0);
    juce::AudioBuffer<float> buffer (1, n);
    for (int i = 0; i < n; ++i)
    {
        const double tone = toneHz > 0.0 ? std::cos (2.0 * M_PI * toneHz * i / rate) : 1.0;
        buffer.setSample (0, i, (float) (0.9 * tone * std::exp (-i / (0.1 * n + 1.0))));
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
    EXPECT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, n);
    return file;
}

struct CabinetPanel
{
    explicit CabinetPanel (const Product& product = products::varnel(), int width = 340, int height = 220)
    {
        amp = std::make_unique<qmtest::PlayingAmp> (product);
        if (product.defaultDrawnCabinet != nullptr)
        {
            EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return amp->processor->currentCabinetIr().userIr != nullptr; },
                                                      60000));
        }
        block = std::make_unique<CabinetBlock> (*amp->processor);
        block->setBounds (0, 0, width, height);
    }

    AmpProcessor& processor() const { return *amp->processor; }

    // Puts the block in a window of its own; false without a display.
    bool showOnScreen()
    {
        block->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        block->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        return block->isShowing();
    }
    juce::File folder() const { return processor().userIrFolder(); }
    int catalogueSize() const { return (int) device::Cabinets::list (device::Cabinets::kindFor (2)).size(); }

    // Waits until the block's choice has settled on the index (a drawn cabinet is made on the
    // cabinet pool), stepping the block's timer by hand.
    bool settlesOn (int index)
    {
        return qmtest::runMessageLoopUntil (
            [&] {
                block->refresh (false, false);
                return block->currentIndex() == index;
            },
            60000);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<qmtest::PlayingAmp> amp;
    std::unique_ptr<CabinetBlock> block;
};

} // namespace qmtest
