// The scope painters on a real VarnelAmp: the ring snapshot before any block and while the
// audio thread plays, the wave view painting and resizing its history as the amp plays, and
// the rig's own pack helper.

#include "AmpRig.h"

#include "face/ScopePaint.h"
#include "support/ui/UiKit.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
float sine (int i)
{
    return 0.3f * (float) std::sin (2.0 * std::numbers::pi * 220.0 * i / 48000.0);
}

double energy (const std::vector<float>& v)
{
    double e = 0.0;
    for (float x : v)
        e += (double) x * x;
    return e;
}

TEST (ScopeRingConcurrency, SnapshotsOfAPlayingAmpAreLevelMatchedCopies)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::AmpRig rig;
    const auto& ring = rig.processor().capturedBlock().deviceScope();
    std::vector<float> in (2048, 5.0f), out (2048, 5.0f);
    EXPECT_FALSE (scope::snapshotRing (ring, in.data(), out.data())) << "no block yet";
    EXPECT_EQ (in[0], 5.0f);
    EXPECT_EQ (out[2047], 5.0f);

    ASSERT_TRUE (rig.playUntilLoaded());
    rig.play (20, sine);
    ASSERT_TRUE (scope::snapshotRing (ring, in.data(), out.data()));
    EXPECT_GT (energy (in), 1.0);
    EXPECT_NEAR (energy (out) / energy (in), 1.0, 1e-3);

    // The audio thread writes the ring while the message thread copies it.
    rig.startPlaying (sine);
    int copies = 0;
    for (int tick = 0; tick < 40; ++tick)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (16));
        if (scope::snapshotRing (ring, in.data(), out.data()))
        {
            ++copies;
            EXPECT_NEAR (energy (out) / energy (in), 1.0, 1e-3) << tick;
        }
    }
    rig.stopPlaying();
    EXPECT_EQ (copies, 40);
}

TEST (ScopeWaveConcurrency, TheWaveViewPaintsAndResizesWhileTheAmpPlays)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::AmpRig rig;
    ASSERT_TRUE (rig.playUntilLoaded());
    auto& block = rig.processor().capturedBlock();
    const auto& tap = block.deviceScope().scopeTap;
    std::vector<scope::HistoryEntry> copy (scope::historyColumns);
    const auto request = [&block] (int n) { block.requestScopeColumns (n); };
    juce::Image image (juce::Image::ARGB, 500, 80, true);

    rig.startPlaying (sine);
    for (int paint = 0; paint < 60; ++paint)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (8));
        const float w = paint % 20 < 10 ? 300.0f : 500.0f;
        image.clear (image.getBounds());
        juce::Graphics g (image);
        scope::paintHistory (copy.data(), g, { 0.0f, 0.0f, w, 80.0f }, tap, request, paint % 2 == 0, false);
    }
    // Settled at 500 px: the writer took the count, and once a column completes the view draws.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    bool drawn = false;
    while (! drawn && std::chrono::steady_clock::now() < until)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (16));
        image.clear (image.getBounds());
        juce::Graphics g (image);
        scope::paintHistory (copy.data(), g, { 0.0f, 0.0f, 500.0f, 80.0f }, tap, request, true, false);
        drawn = tap.columns.load() == 500 && tap.filledColumns.load() > 0 && qmtest::peakAlpha (image) > 0;
    }
    rig.stopPlaying();
    EXPECT_TRUE (drawn);
    EXPECT_EQ (tap.columns.load(), 500);
}

TEST (AmpRig, PacksAddedToTheHomeAreFoundByTheAmp)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::AmpRig rig;
    // A stand-in's own rig and model, renamed: a pack the factory data does not hold.
    juce::ZipFile zip (juce::File (QM_FACTORY_BUILD_DIR).getChildFile ("guitar-butler-clean-527c.varnelrig.zip"));
    const auto read = [&zip] (const char* name) {
        std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (zip.getIndexOfFileName (name)));
        return stream != nullptr ? stream->readEntireStreamAsString().toStdString() : std::string();
    };
    auto rigJson = juce::String (read ("rig.json"));
    ASSERT_TRUE (rigJson.contains ("\"Butler Clean\""));
    rigJson = rigJson.replace ("\"Butler Clean\"", "\"Rig Test Pack\"").replace ("guitar-butler-clean-527c", "rig-test-pack-0001");
    // The library names a pack by its file's stem.
    EXPECT_LT (rig.processor().capturedBlock().indexOf ("rig-test-pack-0001"), 0);
    const auto file = rig.addPack ("rig-test-pack-0001.varnelrig.zip", rigJson.toStdString(), { { "clean.nam", read ("clean.nam") } });
    EXPECT_TRUE (file.existsAsFile());
    const int index = rig.processor().capturedBlock().indexOf ("rig-test-pack-0001");
    ASSERT_GE (index, 0);
    EXPECT_EQ (rig.processor().capturedBlock().packs()[index].rigId, "rig-test-pack-0001");
}
} // namespace
