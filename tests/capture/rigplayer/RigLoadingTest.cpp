// The rig player's control side: capture selection, control resolution, the load protocol
// with the capture pool, and the latency alignment.

#include "capture/rigplayer/RigPlayer.h"

#include "capture/CaptureTestUtil.h"
#include "support/AllocationGuard.h"
#include "support/Fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <fstream>
#include <map>
#include <thread>

namespace
{
using capturetest::delayCapture;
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
      "files":[)"
           + files + "]" + extra + "}]}";
}

// A reader that serves identity captures (or the given texts) and counts its reads.
struct CountingReader
{
    std::shared_ptr<std::map<std::string, int>> reads = std::make_shared<std::map<std::string, int>>();
    std::shared_ptr<std::map<std::string, capturetest::Bytes>> files = std::make_shared<std::map<std::string, capturetest::Bytes>>();

    std::function<std::vector<std::uint8_t> (const std::string&)> reader() const
    {
        return [reads = reads, files = files] (const std::string& name) {
            ++(*reads)[name];
            const auto it = files->find (name);
            if (it != files->end())
                return it->second;
            return capturetest::textBytes (capturetest::linearDocument ({ 1.0f }).dump());
        };
    }
};

// Mono player measurements at 48 kHz in chunks of 64, the loads served in between as the
// processor and the capture pool do.
constexpr int chunk = 64;

// The names of the captures the player asked for while it settled, in the order served.
std::vector<std::string> servedWhileSettling (RigPlayer& player, int chunks = 400)
{
    std::vector<std::string> names;
    std::vector<float> x ((size_t) chunk, 0.0f);
    for (int i = 0; i < chunks; ++i)
    {
        std::fill (x.begin(), x.end(), 0.0f);
        float* io[1] { x.data() };
        player.process (io, 1, chunk);
        // In the captured block's pump order: a capture a stage still holds first.
        player.useCached();
        if (auto job = player.nextLoadJob())
        {
            names.push_back (job->name);
            player.accept (RigPlayer::load (std::move (*job)));
        }
        player.commitPending();
    }
    return names;
}

// Runs the audio side on silence, serving its loads, until they and the crossfades settle.
void settle (RigPlayer& player, int chunks = 400) { servedWhileSettling (player, chunks); }

// The player's output for a signal once its loads and crossfades have settled.
std::vector<float> settledRender (RigPlayer& player, std::vector<float> signal)
{
    settle (player);
    for (size_t pos = 0; pos < signal.size(); pos += chunk)
    {
        float* io[1] { signal.data() + pos };
        EXPECT_TRUE (player.process (io, 1, (int) std::min<size_t> (chunk, signal.size() - pos)));
    }
    return signal;
}

std::vector<float> impulse (size_t length)
{
    std::vector<float> x (length, 0.0f);
    x[0] = 1.0f;
    return x;
}

// Where a response peaks, its value there and the energy of everything else.
struct Pulse
{
    int at = -1;
    float value = 0.0f;
    double rest = 0.0;
};

Pulse pulseOf (const std::vector<float>& y)
{
    Pulse p;
    for (size_t i = 0; i < y.size(); ++i)
        if (std::abs (y[i]) > std::abs (p.value))
            p = { (int) i, y[i], 0.0 };
    for (size_t i = 0; i < y.size(); ++i)
        if ((int) i != p.at)
            p.rest += (double) y[i] * y[i];
    return p;
}

// The player's impulse response with the amp blend taking the whole band from the aligned
// clean signal (dryShare 1) or none of it (0): the aligned dry reference or the capture.
std::vector<float> responseOf (RigPlayer& player, float dryShare, size_t length = 4096)
{
    player.setAmpBlendCrossoverHz (20000.0f);
    player.setAmpBlendDryShare (dryShare);
    return settledRender (player, impulse (length));
}

// The peak of the capture's own impulse response through the NAM layer alone.
int ownLagOf (const capturetest::Bytes& bytes)
{
    mirelka::nam::NamStage alone;
    EXPECT_TRUE (capturetest::loadStage (alone, bytes, 48000.0, chunk, 1));
    return pulseOf (capturetest::renderStage (alone, impulse (1024), chunk)).at;
}

// The response's transfer at a frequency (its DTFT).
std::complex<double> transferAt (const std::vector<float>& h, double hz)
{
    std::complex<double> sum;
    for (size_t n = 0; n < h.size(); ++n)
        sum += (double) h[n] * std::polar (1.0, -2.0 * 3.14159265358979323846 * hz * (double) n / 48000.0);
    return sum;
}

// The level of a sine through the player in dB, after its filters have settled.
double sineGainDb (RigPlayer& player, double hz)
{
    std::vector<float> x (9600);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.1f * (float) std::sin (2.0 * 3.14159265358979323846 * hz * (double) i / 48000.0);
    const auto y = settledRender (player, x);
    double in = 0.0, out = 0.0;
    for (size_t i = x.size() / 2; i < x.size(); ++i)
    {
        in += (double) x[i] * x[i];
        out += (double) y[i] * y[i];
    }
    return 10.0 * std::log10 (out / in);
}

TEST (RigSelection, GainStepsAndTheirBlend)
{
    const auto stage = namStageOf (gainRig ({ 0, 3, 7 }));
    const auto& captures = stage.captures;
    const device::Settings settings { { "Gain", "5" } };
    struct Case
    {
        double value;
        double width;
        int lo, hi;
        double blend, beyond;
        int fileLo, fileHi;
    };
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
    // Each step's capture is a pulse at a lag of its own, so the response shows the share
    // each one is heard at.
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, chunk, 1 }));
    CountingReader files;
    const int steps[] = { 0, 3, 7 };
    std::vector<int> lags;
    for (const int step : steps)
    {
        const auto name = "g" + std::to_string (step) + ".nam";
        (*files.files)[name] = delayCapture (step + 1);
        lags.push_back (ownLagOf ((*files.files)[name]));
    }
    const auto shares = [&player, &lags] {
        const auto h = responseOf (player, 0.0f);
        return std::vector<float> { h[(size_t) lags[0]], h[(size_t) lags[1]], h[(size_t) lags[2]] };
    };
    const auto near = [] (std::vector<float> expected) { return ::testing::Pointwise (::testing::FloatNear (1e-5f), expected); };
    ASSERT_TRUE (player.loadStage (namStageOf (gainRig ({ 0, 3, 7 })), files.reader()));
    EXPECT_EQ (player.gainControlName(), "Gain");
    ASSERT_TRUE (player.setControl ("Gain", 1.5));
    EXPECT_THAT (servedWhileSettling (player), ::testing::UnorderedElementsAre ("g0.nam", "g3.nam"));
    EXPECT_THAT (shares(), near ({ 0.5f, 0.5f, 0.0f }));

    // Into the next gap: step 3 keeps playing where it plays, only step 7 is loaded.
    ASSERT_TRUE (player.setControl ("Gain", 4.0));
    EXPECT_THAT (servedWhileSettling (player), ::testing::ElementsAre ("g7.nam"));
    EXPECT_THAT (shares(), near ({ 0.0f, 0.75f, 0.25f }));
    EXPECT_EQ ((*files.reads)["g3.nam"], 1);
    EXPECT_EQ ((*files.reads)["g7.nam"], 1);

    for (const auto& [v, share3] : std::vector<std::pair<double, float>> { { 3.0, 1.0f }, { 4.0, 0.75f }, { 5.0, 0.5f }, { 6.0, 0.25f }, { 6.99, 0.0025f } })
    {
        ASSERT_TRUE (player.setControl ("Gain", v));
        EXPECT_TRUE (servedWhileSettling (player).empty()) << v << ": both steps stay where they play";
        EXPECT_THAT (shares(), near ({ 0.0f, share3, 1.0f - share3 })) << v;
    }

    ASSERT_TRUE (player.setControl ("Gain", 12.3));
    EXPECT_EQ (player.captureSelection().value, 10.0);
    ASSERT_TRUE (player.setControl ("Gain", 4.5));
    EXPECT_EQ (player.captureSelection().value, 4.5) << "not snapped to a step";
    EXPECT_TRUE (player.setControlText ("Gain", " 8 "));
    EXPECT_EQ (player.captureSelection().value, 8.0);
    EXPECT_THAT (shares(), near ({ 0.0f, 0.0f, (float) std::pow (10.0, 0.05 / 20.0) })) << "0.05 dB per step beyond the top";
    EXPECT_FALSE (player.setControlText ("Gain", "loud"));
}

// Switching another control keeps to the captured step the gain rests on: the gain's setting
// follows the lower step of its blend, and the switch picks the file that matches it.
TEST (RigSelection, ASwitchKeepsToTheGainStep)
{
    const std::string rig = R"({"format":"varnelrig","chain":[{"kind":"nam",
      "controls":[{"name":"Gain","role":"gain","sweep":10,"values":["0","1","2","3","4","5","6","7","8","9","10"]},
                  {"name":"Ch","values":["A","B"]},{"name":"Mode","values":["y","x"]}],
      "files":[{"file":"a7.nam","settings":{"Gain":"7","Ch":"A","Mode":"x"}},{"file":"a3.nam","settings":{"Gain":"3","Ch":"A","Mode":"x"}},
               {"file":"b3.nam","settings":{"Gain":"3","Ch":"B","Mode":"y"}},{"file":"b7.nam","settings":{"Gain":"7","Ch":"B","Mode":"x"}}]}]})";
    CountingReader files;
    const std::map<std::string, int> lags { { "a7.nam", 1 }, { "a3.nam", 2 }, { "b3.nam", 3 }, { "b7.nam", 4 } };
    for (const auto& [name, lag] : lags)
        (*files.files)[name] = delayCapture (lag);
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, chunk, 1 }));
    ASSERT_TRUE (player.loadStage (namStageOf (rig), files.reader()));
    ASSERT_TRUE (player.setControl ("Gain", 8.0));
    ASSERT_TRUE (player.setControl ("Gain", 4.5));
    ASSERT_TRUE (player.setControlText ("Ch", "B"));
    const auto heard = pulseOf (responseOf (player, 0.0f));
    EXPECT_EQ (heard.at, ownLagOf ((*files.files)["b3.nam"])) << "b3, the file at the gain's step 3, plays";
    EXPECT_LT (heard.rest, 1e-12);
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
    ASSERT_TRUE (player.prepare ({ 48000.0, chunk, 1 }));
    CountingReader files;
    (*files.files)["m1.nam"] = delayCapture (1);
    (*files.files)["m3.nam"] = delayCapture (3);
    (*files.files)["mx.nam"] = delayCapture (5);
    // The capture that plays, told by its lag.
    const auto heardLag = [&player] { return pulseOf (responseOf (player, 0.0f)).at; };
    ASSERT_TRUE (player.loadStage (namStageOf (rig), files.reader()));
    EXPECT_THAT (servedWhileSettling (player), ::testing::ElementsAre ("m1.nam", "m1.nam")) << "no gain control: both slots play the exact file";
    ASSERT_EQ (player.controls().size(), 2u);
    EXPECT_EQ (heardLag(), ownLagOf ((*files.files)["m1.nam"])) << "Ch A, Mode 1 at the start";
    EXPECT_NEAR (sineGainDb (player, 12000.0), 20.0 * std::log10 (0.501187), 0.01) << "Treble at its reference 5 is flat";

    // m1.nam named twice is one model: switching to its second file reads nothing new.
    ASSERT_TRUE (player.setControlText ("Ch", "B"));
    EXPECT_EQ (heardLag(), ownLagOf ((*files.files)["m1.nam"]));
    EXPECT_EQ ((*files.reads)["m1.nam"], 1);
    ASSERT_TRUE (player.setControlText ("Ch", "A"));

    ASSERT_TRUE (player.setControl ("Mode", 2.0));
    EXPECT_EQ (heardLag(), ownLagOf ((*files.files)["m1.nam"])) << "a tie takes the first value";
    ASSERT_TRUE (player.setControl ("Mode", 2.6));
    EXPECT_EQ (heardLag(), ownLagOf ((*files.files)["m3.nam"]));
    EXPECT_FALSE (player.setControl ("Ch", 1.0)) << "a control without numbers";

    // The shelf at 3 kHz reaches its full 12 dB at 12 kHz within 0.3 dB.
    ASSERT_TRUE (player.setControl ("Treble", 12.7));
    EXPECT_NEAR (sineGainDb (player, 12000.0), 12.0, 0.3) << "limited to the top step";
    ASSERT_TRUE (player.setControl ("Treble", -3.0));
    EXPECT_NEAR (sineGainDb (player, 12000.0), -12.0, 0.3) << "limited to the bottom step";
    EXPECT_FALSE (player.setControl ("Bright", 1.0)) << "a tone control without sweep takes no number";
    EXPECT_TRUE (player.setControlText ("Bright", "on"));
    EXPECT_FALSE (player.setControlText ("Bright", "loud"));
    EXPECT_TRUE (player.setControl ("Mix", 2.4));

    // Refused moves change nothing heard: the same capture through the same tone curve.
    const auto before = responseOf (player, 0.0f);
    EXPECT_FALSE (player.setControl ("Nothing", 1.0));
    EXPECT_FALSE (player.setControlText ("Nothing", "1"));
    EXPECT_FALSE (player.setControlText ("Ch", "C")) << "no file holds the value";
    EXPECT_TRUE (servedWhileSettling (player).empty()) << "nothing new is asked for";
    EXPECT_LT (capturetest::maxAbsDifference (responseOf (player, 0.0f), before), 1e-6f);

    player.clear();
    EXPECT_FALSE (player.setControl ("Mode", 3.0));
    EXPECT_TRUE (player.controls().empty());
}

TEST (RigLoader, LoadProtocol)
{
    // Two files naming one capture share a model whose bytes are read once per generation;
    // each capture is a pulse at a lag of its own.
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, chunk, 1 }));
    CountingReader files;
    (*files.files)["g0.nam"] = delayCapture (1);
    (*files.files)["g10.nam"] = delayCapture (5);
    const int lag0 = ownLagOf ((*files.files)["g0.nam"]), lag10 = ownLagOf ((*files.files)["g10.nam"]);
    const auto rig = gainRig ({ 0, 10 }, R"({"file":"g0.nam","settings":{"Gain":"0","X":"1"}})");
    ASSERT_TRUE (player.loadStage (namStageOf (rig), files.reader()));
    ASSERT_TRUE (player.setControl ("Gain", 0.0));
    EXPECT_EQ (pulseOf (responseOf (player, 0.0f)).at, lag0);
    ASSERT_TRUE (player.setControl ("Gain", 10.0));
    EXPECT_EQ (pulseOf (responseOf (player, 0.0f)).at, lag10);
    ASSERT_TRUE (player.setControl ("Gain", 5.0));
    auto h = responseOf (player, 0.0f);
    EXPECT_NEAR (h[(size_t) lag0], 0.5f, 1e-6f);
    EXPECT_NEAR (h[(size_t) lag10], 0.5f, 1e-6f);
    EXPECT_EQ ((*files.reads)["g0.nam"], 1);
    EXPECT_EQ ((*files.reads)["g10.nam"], 1);
    ASSERT_TRUE (player.loadStage (namStageOf (rig), files.reader()));
    settle (player);
    EXPECT_EQ ((*files.reads)["g0.nam"], 2) << "a new generation reads again";

    // A result of an older generation is dropped: the slot it was for asks again and plays
    // what the new generation loads.
    const auto firstAsk = [&player] {
        std::vector<float> x ((size_t) chunk, 0.0f);
        float* io[1] { x.data() };
        player.process (io, 1, chunk);
        return player.nextLoadJob();
    };
    ASSERT_TRUE (player.loadStage (namStageOf (rig), files.reader()));
    auto job = firstAsk();
    ASSERT_TRUE (job.has_value());
    EXPECT_FALSE (player.nextLoadJob().has_value()) << "one job at a time";
    const auto staleSlot = job->slot;
    const auto staleModel = job->model;
    auto stale = RigPlayer::load (std::move (*job));
    ASSERT_TRUE (player.loadStage (namStageOf (rig), files.reader()));
    EXPECT_FALSE (firstAsk().has_value()) << "the old job is still out";
    player.accept (std::move (stale));
    auto next = player.nextLoadJob();
    ASSERT_TRUE (next.has_value()) << "the slot asks again: the stale result was dropped";
    EXPECT_EQ (next->generation, player.loadGeneration());
    EXPECT_EQ (next->slot, staleSlot);
    EXPECT_EQ (next->model, staleModel);
    player.accept (RigPlayer::load (std::move (*next)));
    h = responseOf (player, 0.0f);
    EXPECT_NEAR (h[(size_t) lag0], 0.5f, 1e-6f);
    EXPECT_NEAR (h[(size_t) lag10], 0.5f, 1e-6f);

    // An unreadable capture fails its slot, which is not asked for it again while it is
    // wanted; the good capture beside it is served at once and plays alone, without the
    // gain moving.
    CountingReader broken;
    (*broken.files)["g0.nam"] = delayCapture (1);
    (*broken.files)["g10.nam"] = {};
    ASSERT_TRUE (player.loadStage (namStageOf (rig), broken.reader()));
    const auto asked = servedWhileSettling (player);
    EXPECT_EQ (std::count (asked.begin(), asked.end(), "g10.nam"), 1) << "asked once, failed";
    EXPECT_THAT (asked, ::testing::Contains ("g0.nam"));
    const auto alone = pulseOf (responseOf (player, 0.0f));
    EXPECT_EQ (alone.at, lag0);
    EXPECT_NEAR (alone.value, 1.0f, 1e-6f);
    EXPECT_LT (alone.rest, 1e-12);
    ASSERT_TRUE (player.setControl ("Gain", 0.0));
    settle (player);
    EXPECT_EQ (pulseOf (responseOf (player, 0.0f)).at, lag0);

    EXPECT_FALSE (player.loadStage (device::RigStage {}, files.reader())) << "not a nam stage";
    EXPECT_FALSE (player.isLoaded());
}

} // namespace

// Posts what only the audio thread writes, so a malformed request can be made without one.
namespace mirelka::rigplayer
{
struct RigPlayerTestPeer
{
    static void post (RigPlayer& player, std::uint64_t request) { player.request.store (request); }
    static std::uint64_t request (const RigPlayer& player) { return player.request.load(); }
    static int failedSlot (const RigPlayer& player) { return player.failedSlot.load(); }
};
} // namespace mirelka::rigplayer

namespace
{
TEST (RigLoader, AMalformedRequestIsRefusedAndReportedAsTheSlotsFailure)
{
    // Two models (g0.nam's second file shares its model); a request word is model x 2 + slot.
    using Peer = mirelka::rigplayer::RigPlayerTestPeer;
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, chunk, 1 }));
    CountingReader files;
    (*files.files)["g0.nam"] = delayCapture (1);
    (*files.files)["g10.nam"] = delayCapture (5);
    const int lag0 = ownLagOf ((*files.files)["g0.nam"]), lag10 = ownLagOf ((*files.files)["g10.nam"]);
    ASSERT_TRUE (player.loadStage (namStageOf (gainRig ({ 0, 10 }, R"({"file":"g0.nam","settings":{"Gain":"0","X":"1"}})")),
                                   files.reader()));
    ASSERT_TRUE (player.setControl ("Gain", 0.0));
    ASSERT_EQ (pulseOf (responseOf (player, 0.0f)).at, lag0);

    const struct
    {
        std::uint64_t request;
        const char* what;
    } bad[] = { { 1, "model 0, slot 1" }, { 2 * 3 + 1, "model 3 of 2, slot 1" }, { 2 * 9, "model 9 of 2, slot 0" } };
    for (const auto& b : bad)
    {
        SCOPED_TRACE (b.what);
        Peer::post (player, b.request);
        player.useCached();
        EXPECT_FALSE (player.nextLoadJob().has_value());
        EXPECT_FALSE (player.isLoadPending());
        EXPECT_EQ (Peer::request (player), 0u) << "cleared, so the audio thread can ask again";
        EXPECT_EQ (Peer::failedSlot (player), (int) (b.request % 2) + 1);
        // The audio thread takes the report; what plays stays as it was.
        const auto still = pulseOf (responseOf (player, 0.0f));
        EXPECT_EQ (still.at, lag0);
        EXPECT_NEAR (still.value, 1.0f, 1e-6f);
        EXPECT_EQ (Peer::failedSlot (player), 0);
    }
    // The next real request goes out and is served.
    ASSERT_TRUE (player.setControl ("Gain", 10.0));
    EXPECT_EQ (pulseOf (responseOf (player, 0.0f)).at, lag10);
    EXPECT_EQ ((*files.reads)["g10.nam"], 1);
}

// Selecting capture A, then B, then A again: each play slot's other stage still holds A, so
// the slot that asks for it plays it again within one chunk of the request, with no load job;
// then the whole switch back finishes without one.
TEST (RigLoader, ACaptureSelectedAgainPlaysWithoutALoad)
{
    const std::string rig = R"({"format":"varnelrig","chain":[{"kind":"nam","controls":[{"name":"Ch","values":["A","B"]}],
      "files":[{"file":"a.nam","settings":{"Ch":"A"}},{"file":"b.nam","settings":{"Ch":"B"}}]}]})";
    CountingReader files;
    (*files.files)["a.nam"] = delayCapture (2);
    (*files.files)["b.nam"] = delayCapture (6);
    const int lagA = ownLagOf ((*files.files)["a.nam"]), lagB = ownLagOf ((*files.files)["b.nam"]);
    ASSERT_NE (lagA, lagB);
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, chunk, 1 }));
    ASSERT_TRUE (player.loadStage (namStageOf (rig), files.reader()));
    EXPECT_THAT (servedWhileSettling (player), ::testing::ElementsAre ("a.nam", "a.nam"));
    const mirelka::nam::NamStage* playedA[2] { player.playingStage (0), player.playingStage (1) };
    ASSERT_TRUE (player.setControlText ("Ch", "B"));
    EXPECT_THAT (servedWhileSettling (player), ::testing::ElementsAre ("b.nam", "b.nam"));
    EXPECT_EQ (pulseOf (responseOf (player, 0.0f)).at, lagB);

    ASSERT_TRUE (player.setControlText ("Ch", "A"));
    std::vector<float> x ((size_t) chunk, 0.0f);
    float* io[1] { x.data() };
    ASSERT_TRUE (player.process (io, 1, chunk));
    player.commitPending();
    player.useCached();
    int jobs = player.nextLoadJob().has_value() ? 1 : 0;
    EXPECT_TRUE (player.playingStage (0) == playedA[0] || player.playingStage (1) == playedA[1])
        << "a slot plays A again one chunk after asking";
    const auto served = servedWhileSettling (player);
    jobs += (int) served.size();
    EXPECT_EQ (jobs, 0) << "no load job";
    EXPECT_EQ (player.playingStage (0), playedA[0]);
    EXPECT_EQ (player.playingStage (1), playedA[1]);
    const auto heard = pulseOf (responseOf (player, 0.0f));
    EXPECT_EQ (heard.at, lagA);
    EXPECT_NEAR (heard.value, 1.0f, 1e-6f);
    EXPECT_LT (heard.rest, 1e-12);
    EXPECT_EQ ((*files.reads)["a.nam"], 1);

    // A new stage holds nothing from before: its captures load again.
    ASSERT_TRUE (player.loadStage (namStageOf (rig), files.reader()));
    EXPECT_THAT (servedWhileSettling (player), ::testing::ElementsAre ("a.nam", "a.nam"));
}

std::string lagRig (const std::string& id, const std::string& files)
{
    return R"({"format":"varnelrig","rig_id":")" + id + R"(","chain":[{"kind":"nam","controls":[{"name":"G","values":["a","b"]}],"files":[)"
           + files + "]}]}";
}

// The amp blend's clean signal is delayed, inverted and all-passed per model as the stage's
// lag table says, so that it lines up with the capture; both ride the slot's lag line.
TEST (RigAlignment, TheCleanSignalLinesUpWithEachCapture)
{
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, chunk, 1 }));
    CountingReader files;

    // Nothing stated: the clean signal is the input, as the identity captures are.
    ASSERT_TRUE (player.loadStage (namStageOf (lagRig ("", R"({"file":"a","settings":{"G":"a"}},{"file":"b","settings":{"G":"b"}})")),
                                   files.reader()));
    for (const char* g : { "a", "b" })
    {
        ASSERT_TRUE (player.setControlText ("G", g));
        const auto wet = pulseOf (responseOf (player, 0.0f));
        const auto dry = pulseOf (responseOf (player, 1.0f));
        EXPECT_EQ (wet.at, ownLagOf (delayCapture (0))) << g;
        EXPECT_EQ (dry.at, wet.at) << g;
        EXPECT_NEAR (dry.value, 1.0f, 1e-4f) << g;
        EXPECT_LT (dry.rest, 1e-8) << g;
    }

    // Stated lags: b lies 300 samples behind a, so a's slot pads 300, limited to 128, and c's
    // 50. The captures are as their clean matches (or polarity) say: a inverted, b 20 samples
    // late, c 5 late and inverted; b's all-pass at 30 kHz lies above 0.49 fs and is none.
    ASSERT_TRUE (player.loadStage (namStageOf (lagRig ("lags", R"({"file":"a","settings":{"G":"a"},"lag_samples":0,"polarity":-1},
        {"file":"b","settings":{"G":"b"},"lag_samples":300,"clean_match":{"lag_samples":20,"polarity":1,"allpass_hz":[1000,30000]}},
        {"file":"c","settings":{"G":"c"},"lag_samples":250,"clean_match":{"lag_samples":5,"polarity":-1,"allpass_hz":[1]}})")),
                                   files.reader()));
    (*files.files)["a"] = delayCapture (0, -1.0f);
    (*files.files)["b"] = delayCapture (20);
    (*files.files)["c"] = delayCapture (5, -1.0f);
    const std::complex<double> quarterBack (0.0, -1.0); // a first-order all-pass at its corner
    const struct
    {
        const char* g;
        int pad;
        double hz;
        std::complex<double> cleanOverCapture;
    } cases[] = {
        { "a", 128, 1000.0, 1.0 },
        { "b", 0, 1000.0, quarterBack },
        { "c", 50, 1.0, quarterBack },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (player.setControlText ("G", c.g));
        const auto wet = responseOf (player, 0.0f, 131072);
        const auto dry = responseOf (player, 1.0f, 131072);
        EXPECT_EQ (pulseOf (wet).at, ownLagOf ((*files.files)[c.g]) + c.pad) << c.g;
        const auto ratio = transferAt (dry, c.hz) / transferAt (wet, c.hz);
        EXPECT_NEAR (ratio.real(), c.cleanOverCapture.real(), 2e-3) << c.g;
        EXPECT_NEAR (ratio.imag(), c.cleanOverCapture.imag(), 2e-3) << c.g;
        for (const double hz : { 50.0, 2000.0, 15000.0 })
            EXPECT_NEAR (std::abs (transferAt (dry, hz)), 1.0, 2e-3) << c.g << " passes all at " << hz << " Hz";
    }

    // An all-pass at 0 or below, or at or above 0.49 fs, is none; a clean match's polarity
    // wins over the file's.
    auto fitted = player.lags();
    fitted.cleanMatches["a"] = { 0, false, 0.0, 0.0, 0.0 };
    fitted.cleanMatches["b"] = { 20, false, -5.0, 23520.0, 0.0 };
    player.takeLagTable (fitted);
    for (const auto& [g, at] : { std::pair { "a", 128 }, std::pair { "b", 20 } })
    {
        ASSERT_TRUE (player.setControlText ("G", g));
        const auto dry = pulseOf (responseOf (player, 1.0f));
        EXPECT_EQ (dry.at, at) << g;
        EXPECT_NEAR (dry.value, 1.0f, 1e-4f) << g;
        EXPECT_LT (dry.rest, 1e-8) << g;
    }
}

// When a lag table changes, the lag offset keeps the clean signal where it was for the same
// rig, so the blend does not step; another rig starts from its own lags.
TEST (RigAlignment, TheCleanSignalStaysPutAcrossLagTables)
{
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, chunk, 1 }));
    CountingReader files;
    // How far the clean signal lies behind the identity capture that plays at each value of G.
    const auto alignment = [&player] {
        std::vector<int> lags;
        for (const char* g : { "a", "b" })
        {
            EXPECT_TRUE (player.setControlText ("G", g));
            const int wet = pulseOf (responseOf (player, 0.0f)).at;
            lags.push_back (pulseOf (responseOf (player, 1.0f, 8192)).at - wet);
        }
        return lags;
    };
    const auto files0 = R"({"file":"a","settings":{"G":"a"},"lag_samples":0},{"file":"b","settings":{"G":"b"},"lag_samples":12})";
    const auto shifted = R"({"file":"a","settings":{"G":"a"},"lag_samples":5},{"file":"b","settings":{"G":"b"},"lag_samples":17})";
    const auto fit = [&player] (std::map<std::string, int> lags) {
        auto table = player.lags();
        table.reference = "b";
        table.lags = std::move (lags);
        player.takeLagTable (table);
    };
    const struct
    {
        const char* what;
        std::function<void()> change;
        std::vector<int> lags;
    } steps[] = {
        { "the stated lags", [&] { ASSERT_TRUE (player.loadStage (namStageOf (lagRig ("one", files0)), files.reader())); }, { 0, 12 } },
        { "a fit against another reference with the same spacing", [&] { fit ({ { "a", -12 }, { "b", 0 } }); }, { 0, 12 } },
        { "lags moved as a whole", [&] { ASSERT_TRUE (player.loadStage (namStageOf (lagRig ("one", shifted)), files.reader())); }, { 0, 12 } },
        { "the same lags again", [&] { ASSERT_TRUE (player.loadStage (namStageOf (lagRig ("one", shifted)), files.reader())); }, { 0, 12 } },
        { "another rig", [&] { ASSERT_TRUE (player.loadStage (namStageOf (lagRig ("two", shifted)), files.reader())); }, { 5, 17 } },
        { "the first rig back", [&] { ASSERT_TRUE (player.loadStage (namStageOf (lagRig ("one", files0)), files.reader())); }, { 0, 12 } },
        { "a fit that disagrees, a kept in place", [&] { fit ({ { "a", 40 }, { "b", 0 } }); }, { 0, 0 } },
        { "stated lags that disagree with the fit", [&] { ASSERT_TRUE (player.loadStage (namStageOf (lagRig ("one", files0)), files.reader())); }, { 0, 12 } },
        { "an offset beyond 2048, and a limited to 2048", [&] { fit ({ { "a", 3000 }, { "b", 0 } }); }, { 2048, 0 } },
        { "a rig without an id", [&] { ASSERT_TRUE (player.loadStage (namStageOf (lagRig ("", files0)), files.reader())); }, { 0, 12 } },
        { "is another rig at every load", [&] { ASSERT_TRUE (player.loadStage (namStageOf (lagRig ("", shifted)), files.reader())); }, { 5, 17 } },
    };
    for (const auto& step : steps)
    {
        step.change();
        EXPECT_EQ (alignment(), step.lags) << step.what;
    }
}

// The alignment table is rewritten in place while it has room (16 models at least); a larger
// rig replaces it, and the old one is freed only once an audio call has started since, as no
// call can still read it then.
TEST (RigAlignment, AReplacedTableIsFreedAfterTheNextAudioCall)
{
    const auto rigOf = [] (int n) {
        std::string files;
        for (int i = 0; i < n; ++i)
            files += (i ? "," : "") + std::string (R"({"file":"f)") + std::to_string (i) + R"(","settings":{"G":"a"}})";
        return lagRig ("", files);
    };
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, chunk, 1 }));
    std::vector<float> x ((size_t) chunk, 0.0f);
    const auto audioCall = [&] { float* io[1] { x.data() }; player.process (io, 1, chunk); };
    const auto freedByCommit = [&player] {
        qmtest::AllocationGuard guard;
        player.commitPending();
        return guard.frees();
    };
    const struct
    {
        int models;
        bool audioCall;
        std::size_t frees;
        const char* what;
    } steps[] = {
        { 2, true, 0, "the first table" },
        { 16, true, 0, "sixteen models fit the smallest table" },
        { 12, true, 0, "twelve fit it too" },
        { 30, false, 0, "no audio call has started since the table was replaced" },
        { 0, true, 4, "the table and its three arrays" },
        { 0, true, 0, "freed once" },
    };
    for (const auto& step : steps)
    {
        if (step.models > 0)
        {
            ASSERT_TRUE (player.loadStage (namStageOf (rigOf (step.models)), {}));
        }
        if (step.audioCall)
            audioCall();
        EXPECT_EQ (freedByCommit(), step.frees) << step.what;
    }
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
    auto reader = [folder] (const std::string& name) {
        std::ifstream f (folder / name, std::ios::binary);
        return std::vector<std::uint8_t> ((std::istreambuf_iterator<char> (f)), std::istreambuf_iterator<char>());
    };

    const int block = 64;
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, block, 1 }));
    ASSERT_TRUE (player.loadStage (namStageOf (text), reader));

    const auto signal = capturetest::readAudio (qmtest::fixture ("audio/di_guitar_lead.wav").string(), 48000);
    std::vector<float> out = signal;
    for (size_t pos = 0; pos < out.size(); pos += block)
    {
        float* io[1] { out.data() + pos };
        ASSERT_TRUE (player.process (io, 1, (int) std::min<size_t> (block, out.size() - pos)));
        if (auto job = player.nextLoadJob())
            player.accept (RigPlayer::load (std::move (*job)));
    }

    mirelka::nam::NamStage directA, directB;
    ASSERT_TRUE (capturetest::loadStage (directA, capturetest::fixtureBytes ("nam/ac10.nam"), 48000.0, block, 1));
    ASSERT_TRUE (capturetest::loadStage (directB, capturetest::fixtureBytes ("nam/deluxe.nam"), 48000.0, block, 1));
    const auto a = capturetest::renderStage (directA, signal, block, true);
    const auto b = capturetest::renderStage (directB, signal, block, true);
    // The gain starts at 5: half of each capture.
    float worst = 0.0f;
    for (size_t i = out.size() / 2; i < out.size(); ++i)
        worst = std::max (worst, std::abs (out[i] - 0.5f * (a[i] + b[i])));
    EXPECT_LT (worst, 1e-5f);
}

TEST (RigLoaderConcurrency, AudioRunsWhileRigsGrowAndTablesRetire)
{
    RigPlayer player;
    ASSERT_TRUE (player.prepare ({ 48000.0, 64, 2 }));
    player.setAmpBlendDryShare (0.5f); // the audio thread reads every published alignment
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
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
            auto fit = player.lags();
            fit.lags["f0"] += step;
            player.takeLagTable (fit);
            player.commitPending();
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }
    stop.store (true);
    audio.join();
    player.commitPending();
}
} // namespace
