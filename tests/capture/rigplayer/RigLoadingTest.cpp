// The rig player's control side: capture selection, control resolution, the load protocol
// with the capture pool, and the latency alignment.

#include "capture/rigplayer/RigPlayer.h"

#include "capture/CaptureTestUtil.h"
#include "support/Fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <map>
#include <thread>

namespace
{
using mirelka::rigplayer::RigPlayer;

device::RigStage namStageOf (const std::string& json)
{
    bool valid = false;
    const auto rig = device::readRigJson (json, &valid);
    EXPECT_TRUE (valid);
    for (const auto& s : rig.chain)
        if (s.kind == device::RigStage::Kind::nam)
            return s;
    ADD_FAILURE() << "no nam stage";
    return {};
}

// A gain control 0..10 with captures at the given steps (files "g<step>.nam"), plus extra
// stage members.
std::string gainRig (const std::vector<int>& steps, const std::string& extraFiles = "", const std::string& extra = "")
{
    std::string files;
    for (int s : steps)
        files += (files.empty() ? "" : ",") + std::string (R"({"file":"g)") + std::to_string (s) + R"(.nam","settings":{"Gain":")"
                 + std::to_string (s) + R"("}})";
    if (! extraFiles.empty())
        files += "," + extraFiles;
    return R"({"format":"varnelrig","rig_id":"gain-rig","chain":[{"kind":"ir"},{"kind":"nam",
      "controls":[{"name":"Gain","role":"gain","sweep":10,"values":["0","1","2","3","4","5","6","7","8","9","10"]}],
      "files":[)" + files + "]" + extra + "}]}";
}

// A reader that serves identity captures (or the given texts) and counts its reads.
struct CountingReader
{
    std::shared_ptr<std::map<std::string, int>> reads = std::make_shared<std::map<std::string, int>>();
    std::shared_ptr<std::map<std::string, capturetest::Bytes>> files = std::make_shared<std::map<std::string, capturetest::Bytes>>();

    std::function<std::vector<std::uint8_t> (const std::string&)> reader() const
    {
        return [reads = reads, files = files] (const std::string& name)
        {
            ++(*reads)[name];
            const auto it = files->find (name);
            if (it != files->end())
                return it->second;
            return capturetest::textBytes (capturetest::linearDocument ({ 1.0f }).dump());
        };
    }
};

// Runs the audio side and the load protocol until nothing more is asked for.
void pump (RigPlayer& player, int rounds = 40)
{
    std::vector<float> l ((size_t) player.blockSize), r ((size_t) player.blockSize);
    for (int i = 0; i < rounds; ++i)
    {
        float* io[2] { l.data(), r.data() };
        player.process (io, player.channels, player.blockSize);
        if (auto job = player.nextLoadJob())
            player.accept (RigPlayer::load (std::move (*job)));
    }
}

TEST (RigSelection, GainStepsAndTheirBlend)
{
    const auto stage = namStageOf (gainRig ({ 0, 3, 7 }));
    const auto& captures = stage.captures;
    const device::Settings settings { { "Gain", "5" } };
    struct Case { double value; double width; int lo, hi; double blend, beyond; int fileLo, fileHi; };
    const Case cases[] = {
        { 5.0, 1.0, 1, 2, 0.5, 0.0, 1, 2 },
        { 8.0, 1.0, 2, 2, 0.0, 0.05, 2, 2 },
        { 0.0, 1.0, 0, 0, 0.0, 0.0, 0, 0 },
        { 1.5, 1.0, 0, 1, 0.5, 0.0, 0, 1 },
        { 4.0, 1.0, 1, 2, 0.25, 0.0, 1, 2 },
        { 4.9, 0.0, 1, 2, 0.0, 0.0, 1, 2 },
        { 5.0, 0.0, 1, 2, 1.0, 0.0, 1, 2 },
        { 6.5, 0.0, 1, 2, 1.0, 0.0, 1, 2 },
    };
    for (const auto& c : cases)
    {
        const auto s = mirelka::rigplayer::selectCaptures (captures, settings, "Gain", c.value, { 0.5, c.width }, 0.05);
        ASSERT_EQ (s.entries.size(), 3u);
        EXPECT_EQ (s.lo, c.lo) << c.value << " width " << c.width;
        EXPECT_EQ (s.hi, c.hi) << c.value << " width " << c.width;
        EXPECT_NEAR (s.blend, c.blend, 1e-12) << c.value << " width " << c.width;
        EXPECT_NEAR (s.beyond, c.beyond, 1e-12) << c.value;
        EXPECT_EQ (s.fileLo, c.fileLo) << c.value;
        EXPECT_EQ (s.fileHi, c.fileHi) << c.value;
    }

    // The first of two files at one step wins.
    const auto twice = namStageOf (gainRig ({ 0, 3, 7 }, R"({"file":"other.nam","settings":{"Gain":"3"}})"));
    const auto s = mirelka::rigplayer::selectCaptures (twice.captures, settings, "Gain", 3.0, {}, 0.05);
    EXPECT_EQ (s.fileLo, 1);

    // Without a gain control: the exact file.
    const auto none = mirelka::rigplayer::selectCaptures (captures, { { "Gain", "7" } }, "", 3.0, {}, 0.05);
    EXPECT_TRUE (none.entries.empty());
    EXPECT_EQ (none.fileLo, 2);
    EXPECT_EQ (none.fileHi, 2);
}

TEST (RigSelection, SlotsAlternateAcrossGaps)
{
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, 64, 1 }));
    CountingReader files;
    ASSERT_TRUE (player.loadStage (namStageOf (gainRig ({ 0, 3, 7 })), files.reader()));
    EXPECT_EQ (player.gainControlName(), "Gain");
    ASSERT_TRUE (player.setControl ("Gain", 1.5));
    EXPECT_EQ (player.wantedModel[0].load(), 1u);
    EXPECT_EQ (player.wantedModel[1].load(), 2u);
    EXPECT_FLOAT_EQ (player.wantedWeight.load(), 0.5f);
    pump (player);
    ASSERT_EQ (player.blend.model[0], 1u);
    ASSERT_EQ (player.blend.model[1], 2u);

    // Into the next gap: step 3 keeps playing in slot 1, only step 7 is loaded, into slot 0.
    ASSERT_TRUE (player.setControl ("Gain", 4.0));
    pump (player);
    EXPECT_EQ (player.blend.model[0], 3u);
    EXPECT_EQ (player.blend.model[1], 2u);
    EXPECT_EQ ((*files.reads)["g3.nam"], 1);
    EXPECT_EQ ((*files.reads)["g7.nam"], 1);

    std::vector<float> weights;
    for (const double v : { 3.0, 4.0, 5.0, 6.0, 6.99 })
    {
        ASSERT_TRUE (player.setControl ("Gain", v));
        EXPECT_EQ (player.wantedModel[0].load(), 3u) << v << ": step 7 loads into slot 0";
        EXPECT_EQ (player.wantedModel[1].load(), 2u) << v << ": step 3 stays in slot 1";
        weights.push_back (player.wantedWeight.load());
    }
    EXPECT_THAT (weights, ::testing::Pointwise (::testing::FloatNear (1e-5f), std::vector<float> { 1.0f, 0.75f, 0.5f, 0.25f, 0.0025f }));
    EXPECT_EQ (player.settings.at ("Gain"), "3") << "the settings follow the lower captured step";

    ASSERT_TRUE (player.setControl ("Gain", 12.3));
    EXPECT_EQ (player.gainValue, 10.0);
    ASSERT_TRUE (player.setControl ("Gain", 4.5));
    EXPECT_EQ (player.gainValue, 4.5) << "not snapped to a step";
    EXPECT_TRUE (player.setControlText ("Gain", " 8 "));
    EXPECT_EQ (player.gainValue, 8.0);
    EXPECT_NEAR (player.beyondGain.load(), std::pow (10.0, 0.05 / 20.0), 1e-6);
    EXPECT_FALSE (player.setControlText ("Gain", "loud"));
}

TEST (RigSelection, ControlsByKind)
{
    const std::string rig = R"({"format":"varnelrig","chain":[{"kind":"nam",
      "controls":[{"name":"Mode","values":["1","3","x"]},{"name":"Ch","values":["A","B"]}],
      "files":[{"file":"m1.nam","settings":{"Mode":"1","Ch":"A"},"input_db":-6},{"file":"m3.nam","settings":{"Mode":"3","Ch":"A"}},
               {"file":"mx.nam","settings":{"Mode":"x","Ch":"A"}},{"file":"m1.nam","settings":{"Mode":"1","Ch":"B"}}],
      "tone":[{"name":"Treble","sweep":10,"reference":"5","sections":[{"type":"high_shelf","hz":3000,"q":0.7,"range_db":[-12,12]}]},
              {"name":"Bright","reference":"off","positions":[{"value":"off","sections":[]},{"value":"on","sections":[]}]}],
      "blend":[{"name":"Mix","sweep":4,"positions":[{"value":"0","norm":0},{"value":"4","norm":1}]}]}]})";
    RigPlayer player;
    CountingReader files;
    ASSERT_TRUE (player.loadStage (namStageOf (rig), files.reader()));
    EXPECT_EQ (player.models.size(), 3u) << "m1.nam named twice is one model";
    EXPECT_THAT (player.modelOfFile, ::testing::ElementsAre (0, 1, 2, 0));
    EXPECT_EQ (player.settings, (device::Settings { { "Ch", "A" }, { "Mode", "1" } }));
    EXPECT_EQ (player.wantedModel[0].load(), 1u);
    EXPECT_EQ (player.wantedModel[1].load(), 1u) << "no gain control: both slots want the exact file";
    EXPECT_EQ (player.wantedWeight.load(), 0.0f);
    EXPECT_NEAR (player.slotLevel[0].load(), 0.501187f, 1e-5f);
    EXPECT_EQ (player.toneValues, (device::Settings { { "Bright", "off" }, { "Treble", "5" } }));
    ASSERT_EQ (player.controls().size(), 2u);

    ASSERT_TRUE (player.setControl ("Mode", 2.0));
    EXPECT_EQ (player.settings.at ("Mode"), "1") << "a tie takes the first value";
    ASSERT_TRUE (player.setControl ("Mode", 2.6));
    EXPECT_EQ (player.settings.at ("Mode"), "3");
    EXPECT_EQ (player.wantedModel[0].load(), 2u);
    EXPECT_FALSE (player.setControl ("Ch", 1.0)) << "a control without numbers";

    ASSERT_TRUE (player.setControl ("Treble", 12.7));
    EXPECT_EQ (player.toneValues.at ("Treble"), "10");
    ASSERT_TRUE (player.setControl ("Treble", -3.0));
    EXPECT_EQ (player.toneValues.at ("Treble"), "0");
    EXPECT_FALSE (player.setControl ("Bright", 1.0)) << "a tone control without sweep takes no number";
    EXPECT_TRUE (player.setControlText ("Bright", "on"));
    EXPECT_FALSE (player.setControlText ("Bright", "loud"));
    EXPECT_TRUE (player.setControl ("Mix", 2.4));
    EXPECT_EQ (player.blendValues.at ("Mix"), "2");

    const auto settings = player.settings;
    const auto tones = player.toneValues;
    const auto wanted = player.wantedModel[0].load();
    EXPECT_FALSE (player.setControl ("Nothing", 1.0));
    EXPECT_FALSE (player.setControlText ("Nothing", "1"));
    EXPECT_FALSE (player.setControlText ("Ch", "C")) << "no file holds the value";
    EXPECT_EQ (player.settings, settings);
    EXPECT_EQ (player.toneValues, tones);
    EXPECT_EQ (player.wantedModel[0].load(), wanted);

    player.clear();
    EXPECT_FALSE (player.setControl ("Mode", 3.0));
    EXPECT_TRUE (player.controls().empty());
}

TEST (RigLoader, LoadProtocol)
{
    // Two files naming one capture share a model whose bytes are read once per generation.
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, 64, 1 }));
    CountingReader files;
    const auto rig = gainRig ({ 0, 10 }, R"({"file":"g0.nam","settings":{"Gain":"0","X":"1"}})");
    ASSERT_TRUE (player.loadStage (namStageOf (rig), files.reader()));
    ASSERT_EQ (player.models.size(), 2u);
    ASSERT_TRUE (player.setControl ("Gain", 0.0));
    pump (player);
    EXPECT_EQ (player.blend.model[0], 1u);
    ASSERT_TRUE (player.setControl ("Gain", 10.0));
    pump (player);
    ASSERT_TRUE (player.setControl ("Gain", 5.0));
    pump (player);
    EXPECT_EQ (player.blend.model[0], 1u);
    EXPECT_EQ (player.blend.model[1], 2u);
    EXPECT_EQ ((*files.reads)["g0.nam"], 1);
    EXPECT_EQ ((*files.reads)["g10.nam"], 1);
    ASSERT_TRUE (player.loadStage (namStageOf (rig), files.reader()));
    pump (player);
    EXPECT_EQ ((*files.reads)["g0.nam"], 2) << "a new generation reads again";

    // Requests of 1 or past the models are cleared and reported.
    for (const std::uint64_t bad : { 1ull, 2ull * 3 + 1, 2ull * 9 })
    {
        player.request.store (bad);
        EXPECT_FALSE (player.nextLoadJob().has_value()) << bad;
        EXPECT_EQ (player.request.load(), 0u) << bad;
        EXPECT_EQ (player.failedSlot.exchange (0), (int) (bad % 2) + 1) << bad;
    }

    // A result of an older generation is dropped and the next request goes out.
    player.request.store (2 * 2 + 1);
    auto job = player.nextLoadJob();
    ASSERT_TRUE (job.has_value());
    EXPECT_FALSE (player.nextLoadJob().has_value()) << "one job at a time";
    auto stale = RigPlayer::load (std::move (*job));
    ASSERT_TRUE (player.loadStage (namStageOf (rig), files.reader()));
    player.request.store (2 * 2 + 1);
    EXPECT_FALSE (player.nextLoadJob().has_value()) << "the old job is still out";
    player.accept (std::move (stale));
    EXPECT_FALSE (player.swapPending.load()) << "dropped";
    auto next = player.nextLoadJob();
    ASSERT_TRUE (next.has_value());
    EXPECT_EQ (next->generation, player.loadGeneration());
    player.accept (RigPlayer::load (std::move (*next)));
    EXPECT_TRUE (player.swapPending.load());
    EXPECT_EQ (player.request.load(), 0u);

    // An unreadable capture sets failedSlot; the next wanted capture is served.
    CountingReader broken;
    (*broken.files)["g10.nam"] = {};
    ASSERT_TRUE (player.loadStage (namStageOf (rig), broken.reader()));
    player.failedSlot.store (0);
    player.request.store (2 * 2 + 1);
    auto unreadable = player.nextLoadJob();
    ASSERT_TRUE (unreadable.has_value());
    player.accept (RigPlayer::load (std::move (*unreadable)));
    EXPECT_EQ (player.failedSlot.load(), 2);
    EXPECT_EQ (player.request.load(), 0u);
    player.request.store (2 * 1 + 0);
    auto served = player.nextLoadJob();
    ASSERT_TRUE (served.has_value());
    player.accept (RigPlayer::load (std::move (*served)));
    EXPECT_TRUE (player.swapPending.load());
    EXPECT_EQ (player.swapModel.load(), 1u);

    EXPECT_FALSE (player.loadStage (device::RigStage {}, files.reader())) << "not a nam stage";
    EXPECT_FALSE (player.isLoaded());
}

std::string lagRig (const std::string& id, const std::string& files)
{
    return R"({"format":"varnelrig","rig_id":")" + id + R"(","chain":[{"kind":"nam","controls":[{"name":"G","values":["a","b"]}],"files":[)"
           + files + "]}]}";
}

TEST (RigAlignment, TablesAndDelays)
{
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, 64, 1 }));
    ASSERT_TRUE (player.loadStage (namStageOf (lagRig ("", R"({"file":"a","settings":{"G":"a"}},{"file":"b","settings":{"G":"b"}})")), {}));
    const auto* table = player.publishedAlignment.load();
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (table->capacity, 16u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (table->delays[i].load(), 0);
        EXPECT_FALSE (table->invert[i].load());
        EXPECT_EQ (table->allpass[2 * i].load(), 1.0f);
        EXPECT_EQ (table->allpass[2 * i + 1].load(), 1.0f);
    }
    EXPECT_EQ (player.delayOfModel (1, player.stageSlot[0]), 0);
    EXPECT_EQ (player.rigKey, "load:" + std::to_string (player.loadGeneration())) << "a rig without an id";

    // Stated lags: b lies 300 samples behind a, so a pads 300, limited to 128.
    ASSERT_TRUE (player.loadStage (namStageOf (lagRig ("lags", R"({"file":"a","settings":{"G":"a"},"lag_samples":0,"polarity":-1},
        {"file":"b","settings":{"G":"b"},"lag_samples":300,"clean_match":{"lag_samples":20,"polarity":1,"allpass_hz":[1000,30000]}},
        {"file":"c","settings":{"G":"c"},"lag_samples":250,"clean_match":{"lag_samples":5,"polarity":-1,"allpass_hz":[1]}})")), {}));
    EXPECT_EQ (player.delayOfModel (1, player.stageSlot[0]), 128);
    EXPECT_EQ (player.delayOfModel (3, player.stageSlot[0]), 50);
    EXPECT_EQ (player.delayOfModel (2, player.stageSlot[0]), 0);
    table = player.publishedAlignment.load();
    EXPECT_TRUE (table->invert[0].load()) << "polarity -1 without a clean match";
    EXPECT_FALSE (table->invert[1].load());
    EXPECT_TRUE (table->invert[2].load()) << "the clean match's polarity wins";
    EXPECT_EQ (table->delays[0].load(), 0);
    EXPECT_EQ (table->delays[1].load(), 20);
    const double t = std::tan (3.14159265358979323846 / 48.0);
    EXPECT_NEAR (table->allpass[2].load(), (float) ((t - 1.0) / (t + 1.0)), 1e-7f);
    EXPECT_EQ (table->allpass[3].load(), 1.0f) << "30 kHz is above 0.49 fs";
    const double t1 = std::tan (3.14159265358979323846 / 48000.0);
    EXPECT_NEAR (table->allpass[4].load(), (float) ((t1 - 1.0) / (t1 + 1.0)), 1e-7f);

    // An all-pass at 0 or below, or at or above 0.49 fs, is none.
    player.lagTable.cleanMatches["a"] = { 0, false, 0.0, 0.0, 0.0 };
    player.lagTable.cleanMatches["b"] = { 0, false, -5.0, 23520.0, 0.0 };
    player.rebuildAlignment();
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (table->allpass[i].load(), 1.0f) << i;
}

TEST (RigAlignment, LagOffsetContinuity)
{
    RigPlayer player;
    const auto files = R"({"file":"a","settings":{"G":"a"},"lag_samples":0},{"file":"b","settings":{"G":"b"},"lag_samples":12})";
    const auto shifted = R"({"file":"a","settings":{"G":"a"},"lag_samples":5},{"file":"b","settings":{"G":"b"},"lag_samples":17})";
    ASSERT_TRUE (player.loadStage (namStageOf (lagRig ("one", files)), {}));
    EXPECT_EQ (player.lagOffset, 0);
    player.lagOffset = 17;
    ASSERT_TRUE (player.loadStage (namStageOf (lagRig ("one", files)), {}));
    EXPECT_EQ (player.lagOffset, 17) << "the same rig with unchanged lags keeps its offset";
    ASSERT_TRUE (player.loadStage (namStageOf (lagRig ("one", shifted)), {}));
    EXPECT_EQ (player.lagOffset, 12) << "lags moved as a whole shift the offset by the reference's lag";
    ASSERT_TRUE (player.loadStage (namStageOf (lagRig ("two", files)), {}));
    EXPECT_EQ (player.lagOffset, 0) << "another rig";

    ASSERT_TRUE (player.loadStage (namStageOf (lagRig ("one", files)), {}));
    EXPECT_EQ (player.lagOffset, 0);
    mirelka::rigplayer::LagTable fit = player.lagTable;
    fit.reference = "b";
    fit.lags = { { "a", 40 }, { "b", 0 } };
    player.adoptLagTable (fit, false);
    EXPECT_EQ (player.lagOffset, -40) << "another reference with the remembered one at 40";

    ASSERT_TRUE (player.loadStage (namStageOf (lagRig ("one", files)), {}));
    EXPECT_EQ (player.lagOffset, 0) << "lags that disagree with the fitted ones start again";
    fit.lags = { { "a", 3000 }, { "b", 0 } };
    player.adoptLagTable (fit, false);
    EXPECT_EQ (player.lagOffset, 0) << "beyond 2048";
}

TEST (RigAlignment, CapacityAndRetiredTables)
{
    const auto rigOf = [] (int n)
    {
        std::string files;
        for (int i = 0; i < n; ++i)
            files += (i ? "," : "") + std::string (R"({"file":"f)") + std::to_string (i) + R"(","settings":{"G":"a"}})";
        return lagRig ("", files);
    };
    RigPlayer player;
    ASSERT_TRUE (player.loadStage (namStageOf (rigOf (20)), {}));
    auto* table = player.publishedAlignment.load();
    EXPECT_EQ (table->capacity, 20u);
    ASSERT_TRUE (player.loadStage (namStageOf (rigOf (12)), {}));
    EXPECT_EQ (player.publishedAlignment.load(), table) << "reused in place";

    ASSERT_TRUE (player.loadStage (namStageOf (rigOf (30)), {}));
    ASSERT_EQ (player.retiredAlignments.size(), 1u);
    const auto stamp = player.retiredAlignments[0].stamp;
    player.freeRetiredAlignments();
    EXPECT_EQ (player.retiredAlignments.size(), 1u) << "no block has started since";
    player.blockCount.fetch_add (1);
    player.freeRetiredAlignments();
    EXPECT_TRUE (player.retiredAlignments.empty());
    EXPECT_EQ (stamp, 0u);
}

TEST (RigLoader, EndToEndFromAPackFolder)
{
    qmtest::TempDir pack;
    for (const char* name : { "ac10.nam", "deluxe.nam" })
        std::filesystem::copy_file (qmtest::fixture (std::string ("nam/") + name), pack.path() / name);
    {
        std::ofstream rig (pack.path() / "rig.json");
        rig << R"({"format":"varnelrig","rig_id":"e2e","chain":[{"kind":"nam",
          "controls":[{"name":"Gain","role":"gain","sweep":10,"values":["0","1","2","3","4","5","6","7","8","9","10"]}],
          "files":[{"file":"ac10.nam","settings":{"Gain":"0"}},{"file":"deluxe.nam","settings":{"Gain":"10"}}]}]})";
    }
    std::ifstream in (pack.path() / "rig.json");
    const std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    const auto folder = pack.path();
    auto reader = [folder] (const std::string& name)
    {
        std::ifstream f (folder / name, std::ios::binary);
        return std::vector<std::uint8_t> ((std::istreambuf_iterator<char> (f)), std::istreambuf_iterator<char>());
    };

    const int block = 64;
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, block, 1 }));
    ASSERT_TRUE (player.loadStage (namStageOf (text), reader));
    EXPECT_FLOAT_EQ (player.wantedWeight.load(), 0.5f) << "the gain starts at 5";

    const auto signal = capturetest::readAudio (qmtest::fixture ("audio/di_guitar_lead.wav").string(), 48000);
    std::vector<float> out = signal;
    for (size_t pos = 0; pos < out.size(); pos += block)
    {
        float* io[1] { out.data() + pos };
        ASSERT_TRUE (player.process (io, 1, (int) std::min<size_t> (block, out.size() - pos)));
        if (auto job = player.nextLoadJob())
            player.accept (RigPlayer::load (std::move (*job)));
    }
    EXPECT_EQ (player.blend.model[0], 1u);
    EXPECT_EQ (player.blend.model[1], 2u);
    EXPECT_EQ (player.blend.position, 0.5);

    mirelka::nam::NamStage directA, directB;
    ASSERT_TRUE (capturetest::loadStage (directA, capturetest::fixtureBytes ("nam/ac10.nam"), 48000.0, block, 1));
    ASSERT_TRUE (capturetest::loadStage (directB, capturetest::fixtureBytes ("nam/deluxe.nam"), 48000.0, block, 1));
    const auto a = capturetest::renderStage (directA, signal, block, true);
    const auto b = capturetest::renderStage (directB, signal, block, true);
    float worst = 0.0f;
    for (size_t i = out.size() / 2; i < out.size(); ++i)
        worst = std::max (worst, std::abs (out[i] - 0.5f * (a[i] + b[i])));
    EXPECT_LT (worst, 1e-5f);
}

TEST (RigLoaderConcurrency, AudioRunsWhileRigsGrowAndTablesRetire)
{
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, 64, 2 }));
    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        std::vector<float> l (64, 0.1f), r (64, 0.1f);
        while (! stop.load())
        {
            float* io[2] { l.data(), r.data() };
            player.process (io, 2, 64);
        }
    });
    CountingReader files;
    for (int round = 0; round < 24; ++round)
    {
        std::string list;
        for (int i = 0; i <= round; ++i)
            list += (i ? "," : "") + std::string (R"({"file":"f)") + std::to_string (i) + R"(","settings":{"Gain":")"
                    + std::to_string (i % 11) + R"("},"lag_samples":)" + std::to_string (i * 3) + "}";
        const std::string rig = R"({"format":"varnelrig","chain":[{"kind":"nam",
          "controls":[{"name":"Gain","role":"gain","sweep":10,"values":["0","1","2","3","4","5","6","7","8","9","10"]}],
          "files":[)" + list + "]}]}";
        ASSERT_TRUE (player.loadStage (namStageOf (rig), files.reader()));
        for (int step = 0; step < 10; ++step)
        {
            player.setControl ("Gain", step);
            if (auto job = player.nextLoadJob())
                player.accept (RigPlayer::load (std::move (*job)));
            auto fit = player.lagTable;
            fit.lags["f0"] += step;
            player.adoptLagTable (fit, false);
            player.lagTable = fit;
            player.refreshSlotDelays();
            player.rebuildAlignment();
            player.freeRetiredAlignments();
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }
    stop.store (true);
    audio.join();
    player.freeRetiredAlignments();
}
} // namespace
