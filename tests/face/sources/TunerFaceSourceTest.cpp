// The tuner face on a real TamselAmp: the tuner on, its reading running while an editor is
// counted open, the processor's timer stepped and a signal played through processBlock.

#include "face/sources/TunerFaceSource.h"
#include "face/Theme.h"
#include "products/Products.h"
#include "support/PlayingAmp.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using namespace qmtest;

// One processor and one face serve both halves: the 50 Hz hum is played after the A, so the hum
// check also shows the face leaving its earlier reading.
TEST (TunerFaceSource, ReadsARealTamselAmpsTuner)
{
    juce::ScopedJuceInitialiser_GUI gui;
    PlayingAmp amp (products::tamsel());
    auto& processor = *amp.processor;
    amp.set ("tuner_on", 1.0f);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr) << "an open editor runs the reading";
    uint32_t now = 1000;
    processor.tunerReading().setClock ([&now] { return now; });
    TunerFaceSource source (processor.tunerReading());
    face::TunerFace face (source);
    face.setSize (400, 100);

    const auto playAndTick = [&] (const std::function<float (int)>& signal) {
        // Each step plays audio first, then moves the clock 33 ms, then runs the timer, so a
        // callback meets new sound and a later time. 120 steps make 3960 ms on the scripted clock,
        // with no real waiting.
        for (int tick = 0; tick < 120; ++tick)
        {
            amp.play (7, signal); // about 33 ms
            now += 33;
            processor.timerCallback();
        }
    };
    playAndTick ([] (int i) { return (float) (0.3 * std::sin (2.0 * std::numbers::pi * 440.0 * i / 48000.0)); });
    EXPECT_EQ (face.reading().first, 69);
    EXPECT_EQ (tuner::noteName (face.reading().first), "A");
    EXPECT_EQ (face.humReading(), 0);
    const auto image = snapshot (face, "a4");
    // The needle's column at 0 cents: x0 + 50 s / 100 = 122 + 121.
    double sum = 0.0;
    int count = 0;
    for (int x = 0; x < 400; ++x)
        if (near (image.getPixelAt (x, 12), ui::theme::inTune, 40))
            sum += x + 0.5, ++count;
    // Without a matching pixel the mean below would divide by zero.
    ASSERT_GT (count, 0);
    // Half the scale is 121 pixels for 50 cents, so the one pixel allowed is about 0.4 cents.
    EXPECT_NEAR (sum / count, 243.0, 1.0);

    playAndTick ([] (int i) {
        // 50 Hz with weaker parts at 100 and 150 Hz, peaking below 0.1 against the A's 0.3.
        const double w = 2.0 * std::numbers::pi * 50.0 * i / 48000.0;
        return (float) (0.05 * std::sin (w) + 0.03 * std::sin (2.0 * w) + 0.02 * std::sin (3.0 * w));
    });
    EXPECT_EQ (face.humReading(), 50);
    const auto hum = snapshot (face, "hum");
    EXPECT_FALSE (inkBounds (hum, juce::Colours::transparentBlack, 100, { 18, 10, 92, 56 }).isEmpty());
}
} // namespace
