// The demo strip on a real VarnelAmp with riffs the test writes in its own home: presses by
// the numbers, the rewind heard in the rendered output, the icons by pixels, picks that load
// without starting, and the strip toggling while the audio thread renders the riff.

#include "editor/DemoStrip.h"

#include "appkit/Folders.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "products/Products.h"

#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
namespace theme = ui::theme;

const juce::Colour ground { 0xff0d0d14 }, lilac { 0xffb9a6ff }, txDim { 0xffa6a2bd };

/** Writes every guitar riff as two seconds of a decaying tone, riff k at 110 × (k + 1) Hz,
    loud from its first sample so where it starts can be heard. */
void writeRiffs()
{
    const auto& list = demo::trackTitles (false);
    const auto folder = demo::trackFile (false);
    ASSERT_TRUE (folder.createDirectory());
    for (int k = 0; k < list.files.size(); ++k)
    {
        juce::AudioBuffer<float> riff (1, 96000);
        for (int i = 0; i < riff.getNumSamples(); ++i)
        {
            const double t = i / 48000.0;
            riff.setSample (0, i, (float) (0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * 110.0 * (k + 1) * t) * std::exp (-2.0 * t)));
        }
        const auto file = folder.getChildFile (list.files[k]);
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (riff, 0, riff.getNumSamples()));
    }
}

class DemoStripOnAProcessor : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory { mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR) };
    std::unique_ptr<AmpProcessor> processor;

    void SetUp() override
    {
        writeRiffs();
        processor = std::make_unique<AmpProcessor> (products::varnel());
        processor->setPlayConfigDetails (2, 2, 48000.0, 256);
        processor->prepareToPlay (48000.0, 256);
    }

    bool playing() const { return processor->chain().demo().isPlaying(); }

    /** Renders blocks of silent input; with out set, appends channel 0 of the output. */
    void render (int blocks, std::vector<float>* out = nullptr)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            if (out != nullptr)
                out->insert (out->end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
        }
    }
};

TEST_F (DemoStripOnAProcessor, RiffZeroIsLoadedAndPicksLoadWithoutStarting)
{
    processor->loadDemoRiff (3);
    DemoStrip strip (*processor);
    EXPECT_EQ (processor->demoIndex(), 0);
    EXPECT_TRUE (processor->demoProblem().isEmpty()) << processor->demoProblem();
    EXPECT_EQ (strip.selector.items, demo::trackTitles (false).titles);
    EXPECT_EQ (strip.selector.selected, 0);
    EXPECT_EQ (strip.selector.hoverColour, lilac);
    EXPECT_TRUE (strip.selector.arrows);

    strip.selector.select (2);
    EXPECT_EQ (processor->demoIndex(), 2);
    EXPECT_TRUE (processor->demoProblem().isEmpty());
    EXPECT_FALSE (playing());
    // The arrows pick too.
    strip.setSize (300, 24);
    strip.selector.mouseDown (qmtest::mouseAt (strip.selector, { 180.0f, 12.0f }, qmtest::leftButton));
    EXPECT_EQ (processor->demoIndex(), 3);
    EXPECT_FALSE (playing());
}

TEST_F (DemoStripOnAProcessor, PressesOnTheButtonToggle)
{
    DemoStrip strip (*processor);
    strip.setSize (300, 24);
    EXPECT_EQ (strip.buttonArea(), juce::Rectangle<int> (0, 2, 46, 20));
    struct Press
    {
        juce::Point<float> at;
        bool toggles;
    };
    // The button takes y 2 … 21 and x 0 … 45.
    for (const auto& p : { Press { { 10.0f, 1.0f }, false }, Press { { 10.0f, 2.0f }, true }, Press { { 10.0f, 21.0f }, true },
                           Press { { 10.0f, 22.0f }, false }, Press { { 45.0f, 10.0f }, true }, Press { { 46.0f, 10.0f }, false },
                           Press { { 50.0f, 10.0f }, false } })
    {
        const bool before = playing();
        strip.mouseDown (qmtest::mouseAt (strip, p.at, qmtest::leftButton));
        EXPECT_EQ (playing(), p.toggles ? ! before : before) << p.at.toString();
    }

    // A 30 px strip: a 30 px button, the selector squeezed to nothing.
    strip.setSize (30, 24);
    EXPECT_EQ (strip.buttonArea().getWidth(), 30);
    EXPECT_EQ (strip.selector.getWidth(), 0);
    // Four pixels high or less: the button has no height and takes no press.
    strip.setSize (300, 4);
    EXPECT_EQ (strip.buttonArea().getHeight(), 0);
    const bool before = playing();
    strip.mouseDown (qmtest::mouseAt (strip, { 10.0f, 2.0f }, qmtest::leftButton));
    EXPECT_EQ (playing(), before);
    strip.setSize (600, 24);
    EXPECT_EQ (strip.selector.getBounds(), juce::Rectangle<int> (56, 0, 190, 24));
}

TEST_F (DemoStripOnAProcessor, StopRewindsSoTheNextStartPlaysFromTheFirstSample)
{
    DemoStrip strip (*processor);
    // Let the capture load and the chain settle on silence, so both starts meet the same amp.
    for (int i = 0; i < 40; ++i)
    {
        render (10);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    render (400);

    std::vector<float> first, second, unrewound;
    strip.toggle();
    render (24, &first);
    render (60);
    strip.toggle();
    EXPECT_FALSE (playing());
    render (400);
    strip.toggle();
    render (24, &second);

    // Without the rewind the riff would go on where it stopped: that is heard.
    processor->chain().demo().setPlaying (false);
    render (400);
    processor->chain().demo().setPlaying (true);
    render (24, &unrewound);

    ASSERT_EQ (first.size(), second.size());
    float peak = 0.0f, worst = 0.0f, apart = 0.0f;
    for (size_t i = 0; i < first.size(); ++i)
    {
        peak = std::max (peak, std::abs (first[i]));
        worst = std::max (worst, std::abs (first[i] - second[i]));
        apart = std::max (apart, std::abs (first[i] - unrewound[i]));
    }
    ASSERT_GT (peak, 0.01f) << "the riff made no sound";
    EXPECT_LT (worst, 1e-3f * peak);
    EXPECT_GT (apart, 0.05f * peak);
}

TEST_F (DemoStripOnAProcessor, PlayTriangleAndStopSquare)
{
    DemoStrip strip (*processor);
    strip.setSize (300, 24);
    // bh 20: centre (23, 12), s 6.8; the triangle (18.24, 5.2) (29.8, 12) (18.24, 18.8), the
    // square 10.88 on a side from (17.56, 6.56).
    const auto stopped = qmtest::snapshot (strip, "stopped");
    EXPECT_TRUE (qmtest::colourNear (stopped, 21, 11, txDim, 6));
    EXPECT_TRUE (qmtest::colourNear (stopped, 27, 7, ground, 6));  // beside the triangle's top edge
    EXPECT_TRUE (qmtest::colourNear (stopped, 27, 16, ground, 6)); // beside its bottom edge
    EXPECT_TRUE (qmtest::colourNear (stopped, 23, 2, ground.overlaidWith (theme::accentLine), 6));
    strip.toggle();
    const auto shown = qmtest::snapshot (strip, "playing");
    for (auto [x, y] : { std::pair { 21, 11 }, { 27, 7 }, { 18, 16 }, { 27, 16 } })
        EXPECT_TRUE (qmtest::colourNear (shown, x, y, lilac, 6)) << x << "," << y;
    EXPECT_TRUE (qmtest::colourNear (shown, 23, 4, ground, 6));
    EXPECT_TRUE (qmtest::colourNear (shown, 23, 2, lilac, 6));
    // "Demo" after the selector, in txFaint.
    EXPECT_FALSE (qmtest::inkBounds (shown, juce::Colours::transparentBlack, 30, { 256, 0, 44, 24 }).isEmpty());
    strip.toggle();

    juce::Image sheet (juce::Image::ARGB, 300, 24, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (theme::backdrop);
        g.drawImageAt (qmtest::snapshot (strip, "strip"), 0, 0);
    }
    qmtest::saveShot (sheet, "demo-strip");
    expectMatchesGolden (sheet, "editor", "demo-strip");
}

class DemoStripConcurrency : public DemoStripOnAProcessor
{
};

TEST_F (DemoStripConcurrency, TogglesWhileTheAudioThreadRendersTheRiff)
{
    DemoStrip strip (*processor);
    std::atomic<bool> done { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! done.load())
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
        }
    });
    for (int i = 0; i < 400; ++i)
    {
        strip.toggle();
        if (i % 50 == 0)
            strip.selector.select (i / 50 % 3);
        std::this_thread::yield();
    }
    done.store (true);
    audio.join();
    EXPECT_FALSE (playing());
}
} // namespace
