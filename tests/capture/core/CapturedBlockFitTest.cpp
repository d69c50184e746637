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
using capturetest::delayCapture;
using core::CapturedBlock;

// A pack folder whose rig has one file per entry of captures (control "Amp", one value each),
// with the given extra file members, and the capture bytes beside it.
void addPack (const coretest::PackFolder& folder, const std::string& name,
              const std::vector<std::pair<std::string, capturetest::Bytes>>& captures,
              const std::map<std::string, std::string>& members = {}, const std::vector<std::string>& extraFiles = {})
{
    std::string values, files;
    int i = 0;
    auto entry = [&] (const std::string& file) {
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

// Plays silence and pumps until nothing is loading or fitting any more: no load out and the
// one-thread pool empty for twenty rounds of the message loop in a row.
bool settle (CapturedBlock& block, juce::ThreadPool& pool, int channels = 1)
{
    std::vector<float> l (64, 0.0f), r (64, 0.0f);
    int quiet = 0;
    return coretest::runUntil ([&] {
        float* io[2] { l.data(), r.data() };
        block.process (io, channels, 64);
        block.pump (&pool);
        const bool idle = ! block.player().isLoadPending() && pool.getNumJobs() == 0;
        quiet = idle ? quiet + 1 : 0;
        return quiet > 20;
    });
}

// Where the block's impulse response peaks and its value there, once settled, with the amp
// blend taking the whole band from the aligned clean signal (dryShare 1) or none of it (0).
std::pair<int, float> pulseOf (CapturedBlock& block, juce::ThreadPool& pool, float dryShare)
{
    block.setAmpBlend (dryShare, 20000.0f);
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

// The clean matches the player's lag table publishes, by file: lag, or -lag when inverted.
std::map<std::string, int> publishedLags (const CapturedBlock& block)
{
    std::map<std::string, int> lags;
    for (const auto& [file, match] : block.player().lags().cleanMatches)
        lags[file] = match.invert ? -match.lag : match.lag;
    return lags;
}

} // namespace

// Reads the fit queue and merges fits by hand, with no pool job in between.
namespace core
{
struct CapturedBlockTestPeer
{
    // The files asked for, oldest first; each ask carries its one file and the player's lags.
    static std::vector<std::string> askedFiles (const CapturedBlock& block)
    {
        std::vector<std::string> names;
        for (const auto& ask : block.asks)
        {
            EXPECT_EQ (ask.captures.files.size(), 1u);
            EXPECT_EQ (ask.lags.lags, block.player().lags().lags);
            EXPECT_EQ (ask.pack, block.current);
            names.push_back (ask.captures.files.empty() ? std::string() : ask.captures.files.front().file);
        }
        return names;
    }
    static void applyFits (CapturedBlock& block, const std::map<std::string, mirelka::rigplayer::CleanMatch>& found)
    {
        block.applyFits (found);
    }
};
} // namespace core

namespace
{
using Peer = core::CapturedBlockTestPeer;

TEST (CapturedBlockFit, FitsJoinTheLagTableUnderTheRigsOwnMatches)
{
    juce::ScopedJuceInitialiser_GUI juce;
    coretest::PackFolder folder;
    // stated.nam is really 20 samples late: a fit would find 20, but the rig's own 5 holds.
    addPack (folder, "Rig", { { "stated.nam", delayCapture (20) }, { "late.nam", delayCapture (37) }, { "flipped.nam", delayCapture (12, -1.0f) } },
             { { "stated.nam", R"(,"clean_match":{"lag_samples":5,"polarity":1})" } }, { "late.nam" });
    addPack (folder, "AllStated", { { "a.nam", delayCapture (3) } }, { { "a.nam", R"(,"clean_match":{"lag_samples":3,"polarity":1})" } });
    juce::ThreadPool pool (1);
    CapturedBlock block;
    block.setPacks (folder.scan());
    ASSERT_EQ (block.packs().size(), 2);
    ASSERT_TRUE (block.prepare ({ 48000.0, 64, 1 }));

    block.select (block.indexOf ("Rig"));
    ASSERT_TRUE (settle (block, pool));
    EXPECT_EQ (publishedLags (block), (std::map<std::string, int> { { "stated.nam", 5 } })) << "nothing is fitted before the fits are enabled";
    // A fit that lands while its capture plays moves the clean signal at once.
    ASSERT_TRUE (block.player().setControlText ("Amp", "2"));
    const auto unfitted = pulseOf (block, pool, 1.0f);
    EXPECT_NE (unfitted.first, 12);
    block.enableFits();
    // late.nam is named by two files: one ask for it.
    EXPECT_EQ (Peer::askedFiles (block), (std::vector<std::string> { "late.nam", "flipped.nam" })) << "one ask per name, none for a stated match";
    ASSERT_TRUE (settle (block, pool));
    EXPECT_TRUE (Peer::askedFiles (block).empty());
    EXPECT_EQ (pulseOf (block, pool, 1.0f).first, 12);
    block.setAmpBlend (0.0f, 20000.0f);
    const auto& matches = block.player().lags().cleanMatches;
    ASSERT_EQ (matches.size(), 3u);
    EXPECT_EQ (matches.at ("stated.nam").lag, 5);
    EXPECT_EQ (matches.at ("stated.nam").rate, 0.0) << "the rig's own";
    EXPECT_EQ (matches.at ("late.nam").lag, 37);
    EXPECT_EQ (matches.at ("late.nam").rate, 48000.0);
    EXPECT_EQ (matches.at ("flipped.nam").lag, 12);
    EXPECT_TRUE (matches.at ("flipped.nam").invert);

    // The clean signal follows the fits: it lines up with each capture in time and polarity.
    const struct
    {
        const char* amp;
        int lag;
        float sign;
    } heard[] = { { "1", 37, 1.0f }, { "2", 12, -1.0f } };
    for (const auto& h : heard)
    {
        ASSERT_TRUE (block.player().setControlText ("Amp", h.amp));
        const auto wet = pulseOf (block, pool, 0.0f);
        const auto dry = pulseOf (block, pool, 1.0f);
        EXPECT_EQ (wet.first, h.lag) << h.amp;
        EXPECT_EQ (dry.first, h.lag) << h.amp;
        EXPECT_GT (wet.second * h.sign, 0.5f) << h.amp;
        EXPECT_NEAR (dry.second, wet.second, 1e-3f) << h.amp;
    }

    // Merged by hand: a fit moves the clean signal of the capture playing at once, and a fit
    // for a file the rig states never replaces the rig's own match.
    ASSERT_TRUE (block.player().setControlText ("Amp", "2"));
    Peer::applyFits (block, { { "flipped.nam", { 30, true, 0.0, 0.0, 48000.0 } } });
    EXPECT_EQ (pulseOf (block, pool, 1.0f).first, 30);
    block.setAmpBlend (0.0f, 20000.0f);
    Peer::applyFits (block, { { "stated.nam", { 99, true, 0.0, 0.0, 48000.0 } }, { "late.nam", { 37, false, 0.0, 0.0, 48000.0 } } });
    EXPECT_EQ (publishedLags (block), (std::map<std::string, int> { { "stated.nam", 5 }, { "late.nam", 37 } }))
        << "the rig's own match holds; a fit left out of the merge goes";

    // Every file states its match.
    block.select (block.indexOf ("AllStated"));
    ASSERT_TRUE (settle (block, pool));
    EXPECT_EQ (publishedLags (block), (std::map<std::string, int> { { "a.nam", 3 } }));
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

    // A's fit goes out; B is selected before its result comes back, which is then A's
    // generation and is dropped: B's table never holds a.nam.
    block.select (a);
    block.pump (&pool);
    block.select (b);
    ASSERT_TRUE (settle (block, pool));
    EXPECT_EQ (publishedLags (block), (std::map<std::string, int> { { "b.nam", 8 } }));

    // The same with no pack left to select: the result finds another generation still.
    block.select (a);
    EXPECT_EQ (publishedLags (block), (std::map<std::string, int> {})) << "A was never fitted to the end";
    block.pump (&pool);
    auto packs = block.packs();
    block.setPacks ({});
    block.select (0);
    ASSERT_TRUE (settle (block, pool));
    EXPECT_TRUE (publishedLags (block).empty());
    block.setPacks (packs);

    // B comes back from the cache, at once and without a fit; A fits on its own.
    block.select (b);
    EXPECT_EQ (publishedLags (block), (std::map<std::string, int> { { "b.nam", 8 } })) << "served from the cache";
    block.select (a);
    ASSERT_TRUE (settle (block, pool));
    EXPECT_EQ (publishedLags (block), (std::map<std::string, int> { { "a.nam", 21 } }));
    block.select (a);
    EXPECT_EQ (publishedLags (block), (std::map<std::string, int> { { "a.nam", 21 } })) << "served from the cache";

    // A pack file touched since gets a new key and is fitted again.
    const juce::File packFile = block.packs()[a].file;
    ASSERT_TRUE (packFile.setLastModificationTime (packFile.getLastModificationTime() + juce::RelativeTime::seconds (5.0)));
    block.select (a);
    EXPECT_TRUE (publishedLags (block).empty()) << "not from the cache";
    ASSERT_TRUE (settle (block, pool));
    EXPECT_EQ (publishedLags (block), (std::map<std::string, int> { { "a.nam", 21 } }));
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
    std::vector<float> l (64, 0.0f);
    float* io[1] { l.data() };
    block.pump (&pool); // the first fit goes out

    // Another capture is wanted while the fit runs: its load goes to the pool behind it.
    ASSERT_TRUE (block.player().setControlText ("Amp", "1"));
    int loads = 0;
    std::vector<std::size_t> fitsAtLoad;
    block.onLoaded = [&] { ++loads; fitsAtLoad.push_back (block.player().lags().cleanMatches.size()); };
    ASSERT_TRUE (coretest::runUntil ([&] {
        block.process (io, 1, 64);
        block.pump (&pool);
        return block.player().isLoadPending() || loads > 0;
    }));
    ASSERT_TRUE (settle (block, pool));
    ASSERT_GE (fitsAtLoad.size(), 1u);
    EXPECT_EQ (fitsAtLoad.front(), 1u) << "the load landed after the first fit and before the second was handed out";
    EXPECT_EQ (publishedLags (block), (std::map<std::string, int> { { "one.nam", 4 }, { "two.nam", 9 } }));
}
} // namespace
