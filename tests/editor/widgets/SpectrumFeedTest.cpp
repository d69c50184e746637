// A spectrum fed as a live plot feeds it: from a real VarnelAmp's cabinet input tap, with
// the audio thread playing while the message thread takes the windows.

#include "chain/ChainCore.h"
#include "face/Spectrum.h"
#include "support/PlayingAmp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>

namespace
{
float sine1k (int i)
{
    return 0.25f * (float) std::sin (2.0 * std::numbers::pi * 1000.0 * i / 48000.0);
}

// The bin where the smoothed curve peaks.
int peakBin (const face::SpectrumAnalyser& a)
{
    const auto begin = a.smoothedDb.begin();
    return (int) (std::max_element (begin, begin + a.binCount) - begin);
}

TEST (SpectrumFeedConcurrency, TheCabinetInputOfAPlayingAmpPeaksAtItsSine)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::PlayingAmp amp;
    auto& tap = amp.processor->chain().tap (chain::ChainCore::Tap::cabinetInput);
    auto analyser = std::make_unique<face::SpectrumAnalyser>();
    // round(1000 * 2048 / 48000) = 43.
    constexpr int expectedBin = 43;

    // Played block by block: each window is taken and handed back, and the next one comes.
    for (int window = 0; window < 3; ++window)
    {
        SCOPED_TRACE (window);
        int blocks = 0;
        while (! tap.ready.load() && blocks < 200)
        {
            amp.play (1, sine1k);
            ++blocks;
        }
        ASSERT_TRUE (tap.ready.load());
        EXPECT_EQ (tap.windowOrder, 11);
        EXPECT_TRUE (face::feed (*analyser, tap, 11));
        EXPECT_FALSE (tap.ready.load());
        EXPECT_EQ (peakBin (*analyser), expectedBin);
    }
    EXPECT_FALSE (face::feed (*analyser, tap, 11)) << "nothing new: an empty tick";
    EXPECT_EQ (analyser->frameAge, 1);

    // The audio thread plays in real time while the message thread feeds every 33 ms.
    std::atomic<bool> stop { false };
    std::thread player ([&] {
        const auto start = std::chrono::steady_clock::now();
        const int first = amp.played;
        while (! stop.load())
        {
            amp.play (1, sine1k);
            std::this_thread::sleep_until (start + std::chrono::microseconds ((long long) (amp.played - first) * 1000000 / 48000));
        }
    });
    // Ticks go on until ten windows were taken: a loaded or sanitized machine plays slower
    // than real time, so the count of ticks it takes is not what is checked.
    int analysed = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (analysed < 10 && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (33));
        analysed += face::feed (*analyser, tap, 11) ? 1 : 0;
    }
    stop.store (true);
    player.join();
    EXPECT_GE (analysed, 10);
    EXPECT_EQ (peakBin (*analyser), expectedBin);
    EXPECT_GT (analyser->smoothedDb[expectedBin], -40.0f);
}
} // namespace
