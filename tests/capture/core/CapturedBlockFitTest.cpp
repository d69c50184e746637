// The captured block's clean-match fit queue with a real one-thread pool and a running message
// loop, over pack folders of Linear captures (pure delays) written by the test: what is asked,
// how results join the player's lag table, generations, the cache and its key, and the order
// of fits and loads on the pool.

#include "CoreTestUtil.h"

#include "capture/CaptureTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace
{
using core::CapturedBlock;

capturetest::Bytes delayCapture (int lag, float tap = 1.0f)
{
    std::vector<float> taps ((size_t) lag + 1, 0.0f);
    taps.back() = tap;
    return capturetest::textBytes (capturetest::linearDocument (taps).dump());
}

// A pack folder whose rig has one file per entry of captures (control "Amp", one value each),
// with the given extra file members, and the capture bytes beside it.
void addPack (const coretest::PackFolder& folder, const std::string& name,
              const std::vector<std::pair<std::string, capturetest::Bytes>>& captures,
              const std::map<std::string, std::string>& members = {}, const std::vector<std::string>& extraFiles = {})
{
    std::string values, files;
    int i = 0;
    auto entry = [&] (const std::string& file)
    {
        const auto value = std::to_string (i++);
        values += (values.empty() ? "\"" : ",\"") + value + "\"";
        const auto extra = members.count (file) != 0 ? members.at (file) : std::string();
        files += (files.empty() ? "" : ",") + std::string (R"({"file":")") + file + R"(","settings":{"Amp":")" + value + "\"}" + extra + "}";
    };
    for (const auto& [file, bytes] : captures)
        entry (file);
    for (const auto& file : extraFiles)
        entry (file);
    folder.add (name, coretest::namRig (name, R"("controls":[{"name":"Amp","values":[)" + values + R"(]}],"files":[)" + files + "]"), {});
    for (const auto& [file, bytes] : captures)
    {
        std::ofstream out (folder.dir.path() / name / file, std::ios::binary);
        out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    }
}

// Plays silence and pumps until nothing is loading or fitting any more.
bool settle (CapturedBlock& block, juce::ThreadPool& pool, int channels = 1)
{
    std::vector<float> l (64, 0.0f), r (64, 0.0f);
    int quiet = 0;
    return coretest::runUntil ([&]
    {
        float* io[2] { l.data(), r.data() };
        block.process (io, channels, 64);
        block.pump (&pool);
        const bool idle = ! block.player.isLoadPending() && block.asks.empty() && ! block.fitBusy;
        quiet = idle ? quiet + 1 : 0;
        return quiet > 20;
    });
}

// Where the block's impulse response peaks and its value there, once settled, with the amp
// blend taking the whole band from the aligned clean signal (dryShare 1) or none of it (0).
std::pair<int, float> pulseOf (CapturedBlock& block, juce::ThreadPool& pool, float dryShare)
{
    block.player.setAmpBlendCrossoverHz (20000.0f);
    block.player.setAmpBlendDryShare (dryShare);
    EXPECT_TRUE (settle (block, pool));
    std::vector<float> x (1024, 0.0f);
    x[0] = 1.0f;
    for (size_t pos = 0; pos < x.size(); pos += 64)
    {
        float* io[1] { x.data() + pos };
        block.process (io, 1, 64);
    }
    const auto peak = std::max_element (x.begin(), x.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    return { (int) (peak - x.begin()), *peak };
}

std::vector<std::string> askedFiles (const CapturedBlock& block)
{
    std::vector<std::string> names;
    for (const auto& ask : block.asks)
    {
        EXPECT_EQ (ask.captures.files.size(), 1u);
        names.push_back (ask.captures.files.front().file);
    }
    return names;
}

TEST (CapturedBlockFit, FitsJoinTheLagTableUnderTheRigsOwnMatches)
{
    juce::ScopedJuceInitialiser_GUI juce;
    coretest::PackFolder folder;
    addPack (folder, "Rig", { { "stated.nam", delayCapture (5) }, { "late.nam", delayCapture (37) }, { "flipped.nam", delayCapture (12, -1.0f) } },
             { { "stated.nam", R"(,"clean_match":{"lag_samples":5,"polarity":1})" } }, { "late.nam" });
    addPack (folder, "AllStated", { { "a.nam", delayCapture (3) } }, { { "a.nam", R"(,"clean_match":{"lag_samples":3,"polarity":1})" } });
    juce::ThreadPool pool (1);
    CapturedBlock block;
    block.setPacks (folder.scan());
    ASSERT_EQ (block.packs().size(), 2);
    ASSERT_TRUE (block.prepare ({ 48000.0, 64, 1 }));

    block.select (block.indexOf ("Rig"));
    EXPECT_TRUE (block.asks.empty()) << "nothing is planned before the fits are enabled";
    block.enableFits();
    EXPECT_EQ (askedFiles (block), (std::vector<std::string> { "late.nam", "flipped.nam" })) << "one ask per name, none for a stated match";
    EXPECT_EQ (block.asks.front().lags.lags, block.player.lags().lags);
    EXPECT_EQ (block.asks.front().pack, block.current);

    ASSERT_TRUE (settle (block, pool));
    const auto& matches = block.player.lags().cleanMatches;
    ASSERT_EQ (matches.size(), 3u);
    EXPECT_EQ (matches.at ("stated.nam").lag, 5);
    EXPECT_EQ (matches.at ("stated.nam").rate, 0.0) << "the rig's own";
    EXPECT_EQ (matches.at ("late.nam").lag, 37);
    EXPECT_EQ (matches.at ("late.nam").rate, 48000.0);
    EXPECT_EQ (matches.at ("flipped.nam").lag, 12);
    EXPECT_TRUE (matches.at ("flipped.nam").invert);
    ASSERT_EQ (block.fitCache.count (block.fitKey), 1u);
    EXPECT_EQ (block.fitCache.at (block.fitKey).size(), 2u);

    // The clean signal follows the fits: it lines up with each capture in time and polarity.
    const struct { const char* amp; int lag; float sign; } heard[] = { { "1", 37, 1.0f }, { "2", 12, -1.0f } };
    for (const auto& h : heard)
    {
        ASSERT_TRUE (block.player.setControlText ("Amp", h.amp));
        const auto wet = pulseOf (block, pool, 0.0f);
        const auto dry = pulseOf (block, pool, 1.0f);
        EXPECT_EQ (wet.first, h.lag) << h.amp;
        EXPECT_EQ (dry.first, h.lag) << h.amp;
        EXPECT_GT (wet.second * h.sign, 0.5f) << h.amp;
        EXPECT_NEAR (dry.second, wet.second, 1e-3f) << h.amp;
    }
    block.player.setAmpBlendDryShare (0.0f);

    // A fitted match never replaces one the rig states.
    block.applyFits ({ { "stated.nam", { 99, true, 0.0, 0.0, 48000.0 } } });
    EXPECT_EQ (block.player.lags().cleanMatches.at ("stated.nam").lag, 5);

    block.select (block.indexOf ("AllStated"));
    EXPECT_TRUE (block.asks.empty()) << "every file states its match";
}

TEST (CapturedBlockFit, AReselectionDropsTheOlderFitAndCachesTheNewer)
{
    juce::ScopedJuceInitialiser_GUI juce;
    coretest::PackFolder folder;
    addPack (folder, "A", { { "a.nam", delayCapture (21) } });
    addPack (folder, "B", { { "b.nam", delayCapture (8) } });
    juce::ThreadPool pool (1);
    CapturedBlock block;
    block.setPacks (folder.scan());
    block.enableFits();
    ASSERT_TRUE (block.prepare ({ 48000.0, 64, 1 }));
    const int a = block.indexOf ("A"), b = block.indexOf ("B");

    block.select (a);
    block.pump (&pool);
    ASSERT_TRUE (block.fitBusy) << "A's fit is out";
    block.select (b);
    block.select (a);
    EXPECT_EQ (askedFiles (block), (std::vector<std::string> { "a.nam" })) << "A planned again";
    ASSERT_TRUE (coretest::runUntil ([&] { return ! block.fitBusy; }));
    EXPECT_TRUE (block.fits.empty()) << "the first result was of an older generation";
    EXPECT_TRUE (block.fitCache.empty());

    ASSERT_TRUE (settle (block, pool));
    ASSERT_EQ (block.fitCache.size(), 1u) << "only A was fitted to the end";
    const auto keyOfA = block.fitKey;
    EXPECT_EQ (block.fitCache.at (keyOfA).at ("a.nam").lag, 21);
    EXPECT_EQ (block.player.lags().cleanMatches.at ("a.nam").lag, 21);

    // B fits on its own; A comes back from the cache without a fit.
    block.select (b);
    ASSERT_TRUE (settle (block, pool));
    EXPECT_EQ (block.fitCache.size(), 2u);
    block.select (a);
    EXPECT_TRUE (block.asks.empty()) << "served from the cache";
    EXPECT_EQ (block.player.lags().cleanMatches.at ("a.nam").lag, 21);

    // A pack file touched since gets a new key and is fitted again.
    const juce::File packFile = block.current->file;
    ASSERT_TRUE (packFile.setLastModificationTime (packFile.getLastModificationTime() + juce::RelativeTime::seconds (5.0)));
    block.select (a);
    EXPECT_NE (block.fitKey, keyOfA);
    EXPECT_EQ (askedFiles (block), (std::vector<std::string> { "a.nam" }));
    ASSERT_TRUE (settle (block, pool));
    EXPECT_EQ (block.fitCache.size(), 3u);
}

TEST (CapturedBlockFit, ALoadAskedDuringAFitRunsBeforeTheNextFit)
{
    juce::ScopedJuceInitialiser_GUI juce;
    coretest::PackFolder folder;
    addPack (folder, "Pair", { { "one.nam", delayCapture (4) }, { "two.nam", delayCapture (9) } });
    juce::ThreadPool pool (1);
    CapturedBlock block;
    block.setPacks (folder.scan());
    ASSERT_TRUE (block.prepare ({ 48000.0, 64, 1 }));
    block.select (0);
    ASSERT_TRUE (settle (block, pool)) << "the first capture loads";

    block.enableFits();
    ASSERT_EQ (block.asks.size(), 2u);
    std::vector<float> l (64, 0.0f);
    float* io[1] { l.data() };
    block.pump (&pool);
    ASSERT_TRUE (block.fitBusy) << "the first fit is out";

    // Another capture is wanted while the fit runs: its load goes to the pool behind it.
    ASSERT_TRUE (block.player.setControlText ("Amp", "1"));
    int loads = 0;
    std::vector<std::size_t> fitsAtLoad;
    block.onLoaded = [&] { ++loads; fitsAtLoad.push_back (block.fits.size()); };
    ASSERT_TRUE (coretest::runUntil ([&]
    {
        block.process (io, 1, 64);
        block.pump (&pool);
        return block.player.isLoadPending() || loads > 0;
    }));
    ASSERT_TRUE (settle (block, pool));
    ASSERT_GE (fitsAtLoad.size(), 1u);
    EXPECT_EQ (fitsAtLoad.front(), 1u) << "the load landed after the first fit and before the second was handed out";
    EXPECT_EQ (block.fits.size(), 2u);
}
} // namespace
