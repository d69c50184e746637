// The captured block's message-thread operations: selection, pack lookup, selectors, tone
// texts and the tone-model rules, on packs made straight from rig records.

#include "CoreTestUtil.h"

#include "capture/CaptureTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace
{
using core::CapturedBlock;
using device::DeviceLibrary;

const std::string oneFile = R"("files":[{"file":"a.nam"}])";

// A pack whose single nam stage is the given record.
DeviceLibrary::Pack packWithStage (const device::RigStage& stage, const std::string& name = "P")
{
    DeviceLibrary::Pack pack;
    pack.name = name;
    pack.rig.chain = { stage };
    return pack;
}

device::RigStage namStage (std::vector<device::ToneControl> tones = {})
{
    device::RigStage stage;
    stage.kind = device::RigStage::Kind::nam;
    stage.kind_name = "nam";
    device::RigFile file;
    file.file = "a.nam";
    stage.captures.files = { file };
    stage.tones = std::move (tones);
    return stage;
}

device::ToneControl positioned (const std::string& name, int count)
{
    device::ToneControl t;
    t.name = name;
    for (int i = 0; i < count; ++i)
    {
        device::TonePosition p;
        p.value = "p" + std::to_string (i);
        t.positions.push_back (p);
    }
    t.reference = count > 0 ? "p0" : "";
    return t;
}

TEST (CapturedBlock, SelectOutOfRangeAndWithoutPacks)
{
    CapturedBlock block;
    juce::Array<DeviceLibrary::Pack> packs;
    for (const char* name : { "One", "Two", "Three" })
        packs.add (coretest::packOf (name, coretest::namRig (name, oneFile)));
    block.setPacks (packs);

    EXPECT_TRUE (block.takeGain (0.4f, false));
    EXPECT_FALSE (block.takeGain (0.4f, false)) << "the same gain again drives nothing";
    block.select (-1);
    EXPECT_EQ (block.selectedIndex(), -1) << "kept as given";
    EXPECT_EQ (block.selectedName(), "One") << "the first pack is taken";
    EXPECT_TRUE (block.player().isLoaded());
    EXPECT_TRUE (block.takeGain (0.4f, false)) << "a selection drives the gain again";

    block.select (2);
    EXPECT_EQ (block.selectedName(), "Three");

    // With no packs left the player is cleared and the name emptied.
    block.setPacks ({});
    block.select (5);
    EXPECT_EQ (block.selectedIndex(), 5);
    EXPECT_TRUE (block.selectedName().isEmpty());
    EXPECT_FALSE (block.player().isLoaded());
    EXPECT_TRUE (block.selectors().isEmpty());
}

// The pump's knobs reach the rig only where they differ from what was applied last; a
// selection, the same pack again included, applies every one afresh.
TEST (CapturedBlock, SelectorsAndTonesApplyWhatChangedAndAllAfterASelect)
{
    coretest::PackFolder folder;
    folder.add ("K", coretest::namRig ("k", R"("controls":[{"name":"Mode","values":["a","b","c"]}],
      "tone":[{"name":"Level","reference":"0","positions":[{"value":"0","sections":[]},
          {"value":"1","sections":[{"type":"bell","hz":500,"q":1,"gain_db":4}]},{"value":"2","sections":[{"type":"bell","hz":500,"q":1,"gain_db":8}]}]},
        {"name":"Treble","sweep":10,"reference":"5","sections":[{"type":"high_shelf","hz":3000,"q":0.7,"range_db":[-6,6]}]}],
      "files":[{"file":"a.nam","settings":{"Mode":"a"}},{"file":"b.nam","settings":{"Mode":"b"}},{"file":"c.nam","settings":{"Mode":"c"}}])"),
                {});
    const auto identity = capturetest::linearDocument ({ 1.0f }).dump();
    for (const char* file : { "a.nam", "b.nam", "c.nam" })
        std::ofstream (folder.dir.path() / "K" / file) << identity;
    CapturedBlock block;
    block.setPacks (folder.scan());
    const dsp::Spec spec { 48000.0, 64, 1 };
    ASSERT_TRUE (block.prepare (spec));
    block.select (0);
    auto& player = block.player();
    // The file the selectors choose to play.
    const auto chosen = [&player] {
        const auto f = player.captureSelection().fileLo;
        return f < 0 ? std::string() : player.loadedStage().captures.files[(size_t) f].file;
    };
    // The block's player sounds as one set to these tones by hand.
    const auto reader = [identity] (const std::string&) { return capturetest::textBytes (identity); };
    const auto soundsAt = [&] (const char* level, const char* treble) {
        const auto heard = capturetest::toneResponse (player);
        const auto stage = player.loadedStage();
        EXPECT_LT (capturetest::maxAbsDifference (heard, capturetest::toneResponseAt (stage, { { "Level", level }, { "Treble", treble } }, spec, reader)), 1e-5f)
            << "Level " << level << ", Treble " << treble;
    };
    const auto apply = [&block] (std::int32_t mode, float level, float treble) {
        block.applySelectors ({ mode, 0 });
        block.applyTones ({ level, treble, 0.0f, 0.0f, 0.0f, 0.0f });
    };
    apply (7, 0.5f, 0.3f);
    EXPECT_EQ (chosen(), "c.nam") << "clamped to the last value";
    soundsAt ("1", "3");

    // Moved behind the block's back: the same knobs again leave them, a changed knob moves its own.
    ASSERT_TRUE (player.setControlText ("Mode", "a"));
    ASSERT_TRUE (player.setControlText ("Level", "0"));
    ASSERT_TRUE (player.setControl ("Treble", 9.0));
    apply (2, 0.5f, 0.6f);
    EXPECT_EQ (chosen(), "a.nam");
    soundsAt ("0", "6");

    ASSERT_TRUE (player.setControlText ("Mode", "a"));
    block.select (0);
    apply (2, 1.0f, 0.6f);
    EXPECT_EQ (chosen(), "c.nam");
    soundsAt ("2", "6");

    // Native controls hold the tones at their reference; handing them back applies all again.
    block.setNativeControls (true);
    soundsAt ("0", "5");
    apply (2, 1.0f, 0.6f);
    soundsAt ("0", "5"); // the knobs wait while native controls are on
    block.setNativeControls (false);
    apply (2, 1.0f, 0.6f);
    soundsAt ("2", "6");
}

TEST (CapturedBlock, SelectLoadsTheFirstNamStage)
{
    CapturedBlock block;
    block.setPacks ({ coretest::packOf ("IrFirst", R"({"format":"varnelrig","rig_id":"x","chain":[{"kind":"ir"},
      {"kind":"nam","files":[{"file":"second.nam"}]}]})"),
                      coretest::packOf ("IrOnly", R"({"format":"varnelrig","rig_id":"y","chain":[{"kind":"ir"}]})") });
    block.select (0);
    ASSERT_TRUE (block.player().isLoaded());
    ASSERT_EQ (block.player().loadedStage().captures.files.size(), 1u);
    EXPECT_EQ (block.player().loadedStage().captures.files[0].file, "second.nam");
    // Its capture is wanted: the first chunk asks for it.
    ASSERT_TRUE (block.player().prepare ({ 48000.0, 64, 1 }));
    std::vector<float> x (64, 0.0f);
    float* io[1] { x.data() };
    ASSERT_TRUE (block.player().process (io, 1, 64));
    const auto job = block.player().nextLoadJob();
    ASSERT_TRUE (job.has_value());
    EXPECT_EQ (job->name, "second.nam");

    block.select (1);
    EXPECT_EQ (block.selectedName(), "IrOnly");
    EXPECT_FALSE (block.player().isLoaded()) << "a rig without a nam stage leaves the player cleared";
    std::fill (x.begin(), x.end(), 1.0f);
    ASSERT_TRUE (block.player().process (io, 1, 64));
    EXPECT_THAT (x, ::testing::Each (0.0f)) << "nothing plays";
    EXPECT_FALSE (block.player().nextLoadJob().has_value()) << "nothing is wanted";
    EXPECT_TRUE (block.selectors().isEmpty());
}

TEST (CapturedBlock, IndexOfByDisplayName)
{
    CapturedBlock block;
    juce::Array<DeviceLibrary::Pack> packs;
    for (const auto& [name, alias] : std::vector<std::pair<std::string, std::string>> {
             { "Amp", "" },
             { "amp", "" },
             { "Amp", "second" },
             { "", "Nick" },
             { "Named", "Hidden" } })
        packs.add (coretest::packOf (name, coretest::namRig (name, oneFile), alias));
    block.setPacks (packs);

    const struct
    {
        const char* name;
        int index;
    } cases[] = {
        { "Amp", 0 }, // the first of two equal names
        { "amp", 1 }, // case-sensitive
        { "AMP", -1 },
        { "Nick", 3 },    // an empty name is found by its alias
        { "Hidden", -1 }, // an alias behind a name is not the display name
        { "", -1 },
        { "Amp ", -1 }, // exact
    };
    for (const auto& c : cases)
        EXPECT_EQ (block.indexOf (c.name), c.index) << c.name;
}

TEST (CapturedBlock, ValueTextPicksAPosition)
{
    auto swept = positioned ("Swept", 4);
    swept.sweep = 10;
    CapturedBlock block;
    block.setPacks ({ packWithStage (namStage ({ positioned ("A", 2), positioned ("B", 2), positioned ("Four", 4),
                                                 positioned ("Three", 3), swept, positioned ("None", 0) })) });
    EXPECT_TRUE (block.valueText (2, 0.5f).isEmpty()) << "nothing loaded yet";
    block.select (0);

    const struct
    {
        int row;
        float x;
        const char* text;
    } cases[] = {
        { 2, 0.5f, "p2" }, // 1.5 rounds to even
        { 3, 0.5f, "p1" },
        { 2, 1.7f, "p3" }, // above 1: the last
        { 2, 0.0f, "p0" },
        { 2, -0.4f, "p0" },
        { 2, 0.49f, "p1" }, // 1.47
        { 3, 0.75f, "p2" }, // 1.5 rounds to even
        { 4, 0.5f, "" },    // swept
        { 5, 0.5f, "" },    // no positions
        { 6, 0.5f, "" },    // past the controls
        { -1, 0.5f, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (block.valueText (c.row, c.x), c.text) << c.row << " at " << c.x;
}

TEST (CapturedBlock, NearestStepAmongCapturedGains)
{
    const std::string gain = R"("controls":[{"name":"Gain","role":"gain","sweep":10,"values":["0","1","2","3","4","5","6","7","8","9","10"]}],)";
    CapturedBlock block;
    block.setPacks ({ coretest::packOf ("G", coretest::namRig ("g", gain + R"("files":[{"file":"g4.nam","settings":{"Gain":"4"}},
      {"file":"g6.nam","settings":{"Gain":"6"}},{"file":"g9.nam","settings":{"Gain":"9"}}])")),
                      coretest::packOf ("Plain", coretest::namRig ("p", oneFile)) });
    block.select (0);

    const struct
    {
        double x, step;
    } cases[] = { { 5.0, 4.0 }, { 5.01, 6.0 }, { 0.0, 4.0 }, { 7.5, 6.0 }, { 7.6, 9.0 }, { 20.0, 9.0 } };
    for (const auto& c : cases)
        EXPECT_EQ (block.nearestStep (c.x), c.step) << c.x;

    block.select (1);
    EXPECT_EQ (block.nearestStep (3.3), 3.3) << "no captured gain positions";
}

TEST (CapturedBlock, SelectorsSkipGainAndSingleValues)
{
    CapturedBlock block;
    block.setPacks ({ coretest::packOf ("S", coretest::namRig ("s", R"("controls":[
        {"name":"Gain","role":"gain","sweep":2,"values":["0","1","2"]},
        {"name":"Only","values":["one"]},
        {"name":"Mode","values":["a","b","c"]},
        {"name":"Boost","role":"boost","values":["on","off"]}],
      "files":[{"file":"a.nam","settings":{"Gain":"1","Only":"one","Mode":"a","Boost":"off"}}])")) });
    block.select (0);
    const auto list = block.selectors();
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list[0].name, "Mode");
    EXPECT_EQ (list[0].values, juce::StringArray ({ "a", "b", "c" }));
    EXPECT_EQ (list[0].chosen, 0);
    EXPECT_EQ (list[1].name, "Boost");
    EXPECT_EQ (list[1].chosen, 1) << "a boost starts at its off value";
}

TEST (CapturedBlock, ToneModelRules)
{
    const auto swept = [] (int levels, double loHz, double hiHz, int loIndex, int hiIndex) {
        device::ToneControl t;
        t.name = "S";
        t.sweep = 10;
        t.trusted.levels = levels;
        t.trusted.lo_hz = loHz;
        t.trusted.hi_hz = hiHz;
        t.trusted.lo_index = loIndex;
        t.trusted.hi_index = hiIndex;
        return t;
    };
    auto withSections = positioned ("Bright", 2);
    withSections.positions[1].sections.push_back ({});
    auto sweptSections = swept (5, 800, 100, 9, 1);
    sweptSections.sections.push_back ({});

    const struct
    {
        const char* what;
        std::vector<device::ToneControl> tones;
        bool tone;
    } cases[] = {
        { "no tone controls", {}, false },
        { "positions with sections", { withSections }, true },
        { "positions without sections", { positioned ("Level", 3) }, false },
        { "a swept control with sections", { sweptSections }, true },
        { "swept, fewer than two levels", { swept (1, 800, 100, 9, 1) }, true },
        { "swept, no range information", { swept (4, 0, 0, 0, 0) }, true },
        { "swept, indices in order, no upper frequency", { swept (4, 0, 0, 1, 5) }, true },
        { "swept, frequencies in order", { swept (4, 100, 1000, 0, 0) }, true },
        { "swept, equal indices", { swept (4, 100, 1000, 3, 3) }, true },
        { "swept, indices reversed", { swept (4, 0, 0, 5, 1) }, false },
        { "swept, frequencies reversed", { swept (4, 1000, 100, 1, 5) }, false },
        { "swept, frequencies equal", { swept (4, 100, 100, 1, 5) }, false },
        { "one match among others", { positioned ("Level", 3), swept (4, 0, 0, 5, 1), withSections }, true },
    };
    for (const auto& c : cases)
    {
        CapturedBlock block;
        block.setPacks ({ packWithStage (namStage (c.tones)) });
        block.select (0);
        EXPECT_EQ (block.hasToneModel(), c.tone) << c.what;
        block.setPacks ({});
        block.select (0);
        EXPECT_FALSE (block.hasToneModel()) << c.what << ": nothing loaded";
    }
}

// A tone control of count positions, each a bell at hz 4 dB above the one before.
device::ToneControl stepped (const std::string& name, int count, double hz)
{
    auto t = positioned (name, count);
    for (int i = 0; i < count; ++i)
        t.positions[(size_t) i].sections.push_back ({ device::ToneSection::Type::bell, hz, 1.0, 4.0 * i, 0.5 });
    return t;
}

TEST (CapturedBlock, ReapplyControlsReturnsTonesToTheirReference)
{
    auto a = stepped ("A", 3, 500.0);
    auto b = stepped ("B", 4, 4000.0);
    b.reference = "p2";
    b.default_value = "p3";
    const auto stage = namStage ({ a, b });
    qmtest::TempDir folder;
    const auto identity = capturetest::linearDocument ({ 1.0f }).dump();
    std::ofstream (folder.path() / "a.nam") << identity;
    auto pack = packWithStage (stage);
    pack.file = juce::File (folder.path().string());
    CapturedBlock block;
    block.setPacks ({ pack });
    const dsp::Spec spec { 48000.0, 64, 1 };
    ASSERT_TRUE (block.prepare (spec));
    const auto reader = [identity] (const std::string&) { return capturetest::textBytes (identity); };
    // The block's player sounds as one set to these tones, and unlike one set otherwise.
    const auto soundsAt = [&] (const device::Settings& tones, const device::Settings& other) {
        const auto heard = capturetest::toneResponse (block.player());
        EXPECT_LT (capturetest::maxAbsDifference (heard, capturetest::toneResponseAt (stage, tones, spec, reader)), 1e-5f);
        EXPECT_GT (capturetest::maxAbsDifference (heard, capturetest::toneResponseAt (stage, other, spec, reader)), 1e-2f);
    };
    block.select (0);
    soundsAt ({ { "A", "p0" }, { "B", "p3" } }, { { "A", "p0" }, { "B", "p2" } }); // a fresh stage starts at the default
    ASSERT_TRUE (block.player().setControlText ("A", "p1"));
    block.reapplyControls();
    soundsAt ({ { "A", "p0" }, { "B", "p2" } }, { { "A", "p1" }, { "B", "p2" } });

    // With native controls on, a new selection starts every tone at its reference.
    block.setNativeControls (true);
    block.select (0);
    soundsAt ({ { "A", "p0" }, { "B", "p2" } }, { { "A", "p0" }, { "B", "p3" } });
}
// An identity capture plays, so the output is the input times the two gains: plainGain
// ramps across one chunk, the level across one second.
TEST (CapturedBlock, AmpStageGainsAndDeviceScope)
{
    coretest::PackFolder folder;
    folder.add ("Identity", coretest::namRig ("id", R"("files":[{"file":"id.nam"}])"), {});
    std::ofstream (folder.dir.path() / "Identity" / "id.nam") << capturetest::linearDocument ({ 1.0f }).dump();
    CapturedBlock block;
    block.setPacks (folder.scan());
    block.setPlainGain (0.5f);
    block.setLevelOffsetDb (-6.0f);
    const double rate = 48000.0;
    ASSERT_TRUE (block.prepare ({ rate, 64, 1 }));
    block.select (0);
    const float l0 = std::pow (10.0f, -6.0f / 20.0f);

    // Whole calls larger than the prepared chunk are cut into chunks of 64; the load is
    // served by hand between calls.
    std::vector<float> expected, got;
    const auto run = [&] (int n) {
        std::vector<float> x ((size_t) n, 0.25f);
        for (int pos = 0; pos < n; pos += 200)
        {
            float* io[1] { x.data() + pos };
            EXPECT_TRUE (block.process (io, 1, std::min (200, n - pos)));
            if (auto job = block.player().nextLoadJob())
                block.player().accept (mirelka::rigplayer::RigPlayer::load (std::move (*job)));
        }
        got.insert (got.end(), x.begin(), x.end());
    };
    run (48000);
    ASSERT_NEAR (got.back(), 0.25f * 0.5f * l0, 1e-6f) << "the identity capture plays";
    got.clear();

    block.setLevelOffsetDb (0.0f);
    run (50000);
    for (int k = 0; k < 50000; ++k)
        expected.push_back (0.25f * 0.5f * (k < 48000 ? l0 + (1.0f - l0) * (float) (k + 1) / 48000.0f : 1.0f));

    block.setPlainGain (1.0f);
    run (64);
    for (int i = 0; i < 64; ++i)
        expected.push_back (0.25f * (0.5f + 0.5f * (float) (i + 1) / 64.0f));

    block.setLevelOffsetDb (-100.0f);
    run (50000);
    for (int k = 0; k < 50000; ++k)
        expected.push_back (k < 48000 ? 0.25f * (1.0f - (float) (k + 1) / 48000.0f) : 0.0f);

    ASSERT_EQ (got.size(), expected.size());
    // The level ramp adds its float step 48000 times and drifts by up to about 0.2 %.
    EXPECT_LT (coretest::worstDifference (got, expected, 0, got.size()), 3e-4f);
    EXPECT_EQ (got[49999], 0.125f) << "the ramp ends on its target";

    // A reader of the scope sees the input before the gains and the output at the same positions.
    const auto& scope = block.deviceScope();
    const int total = 48000 + (int) got.size();
    EXPECT_EQ (scope.scopeWrite.load(), total % CapturedBlock::scopeSize);
    EXPECT_EQ (scope.scopeSeq.load() % 2, 0);
    for (int back = 1; back <= CapturedBlock::scopeSize; back += 97)
    {
        const auto at = (size_t) ((total - back) % CapturedBlock::scopeSize);
        EXPECT_EQ (scope.scopeIn[at].load(), 0.25f);
        EXPECT_EQ (scope.scopeOut[at].load(), got[got.size() - (size_t) back]);
    }
    // The tap folded every pair: 225 samples a column at 48 kHz.
    EXPECT_EQ (scope.scopeTap.filledColumns.load(), total / 225);
    EXPECT_EQ (scope.scopeTap.firstMax[0].load(), 0.25f);

    // Preparing again snaps the level to where it is asked, without a ramp, and empties the picture.
    block.setLevelOffsetDb (6.0f);
    ASSERT_TRUE (block.prepare ({ rate, 64, 1 }));
    EXPECT_EQ (scope.scopeTap.filledColumns.load(), 0);
    got.clear();
    run (64);
    for (const float y : got)
        EXPECT_NEAR (y, 0.25f * std::pow (10.0f, 6.0f / 20.0f), 1e-6f);

    // A view's column request is taken over by the next block, which starts the picture afresh.
    block.requestScopeColumns (100);
    run (64);
    EXPECT_EQ (scope.scopeTap.columns.load(), 100);
    EXPECT_EQ (scope.scopeTap.samplesPerColumn.load(), 1440);
}
} // namespace
