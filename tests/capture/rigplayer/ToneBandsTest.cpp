// Tone bands: the section designs and curve helpers, the rebuilds on a loaded player, the
// band cascade's glides, the measured response of a played rig, clicks while a knob turns,
// the mailbox under concurrency and the audio thread's allocations.

#include "capture/rigplayer/RigPlayer.h"

#include "capture/CaptureTestUtil.h"
#include "dsp/convolution/FirDesign.h"
#include "support/AllocationGuard.h"
#include "support/Measure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <sstream>
#include <thread>

namespace
{
using mirelka::rigplayer::BandBlock;
using mirelka::rigplayer::BandCascade;
using mirelka::rigplayer::RigPlayer;
namespace rp = mirelka::rigplayer;

constexpr double pi = 3.14159265358979323846;

// The nam stage of a one-capture rig with the given "tone" and "blend" members.
device::RigStage stageWith (const std::string& tone, const std::string& blend = "[]")
{
    const std::string json = R"({"format":"varnelrig","chain":[{"kind":"nam","files":[{"file":"id.nam"}],"tone":)" + tone
                             + R"(,"blend":)" + blend + "}]}";
    bool valid = false;
    const auto rig = device::readRigJson (json, &valid);
    EXPECT_TRUE (valid) << json;
    if (rig.chain.empty())
        return {};
    return rig.chain.front();
}

// A reader that serves every capture as a one-tap Linear model: 1 is the identity, 0 silence.
std::function<std::vector<std::uint8_t> (const std::string&)> tapReader (float tap = 1.0f)
{
    return [tap] (const std::string&) { return capturetest::textBytes (capturetest::linearDocument ({ tap }).dump()); };
}

// A prepared player with the stage loaded and its capture (the identity unless said) playing
// at full fade: 40 chunks of silence take a one-tap capture into both slots and through the
// blend's quarter steps.
void playStage (RigPlayer& player, const device::RigStage& stage, int block = 256, int numChannels = 1, float tap = 1.0f)
{
    ASSERT_TRUE (player.prepare ({ 48000.0, block, numChannels }));
    ASSERT_TRUE (player.loadStage (stage, tapReader (tap)));
    std::vector<float> l ((size_t) block), r ((size_t) block);
    for (int i = 0; i < 40; ++i)
    {
        float* io[2] { l.data(), r.data() };
        ASSERT_TRUE (player.process (io, numChannels, block));
        if (auto job = player.nextLoadJob())
            player.accept (RigPlayer::load (std::move (*job)));
    }
}

void runSilence (RigPlayer& player, int samples, int block = 256, int channels = 1)
{
    std::vector<float> l ((size_t) block), r ((size_t) block);
    for (int done = 0; done < samples; done += block)
    {
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        float* io[2] { l.data(), r.data() };
        player.process (io, channels, block);
    }
}

// |H(e^jw)| in dB of one section, evaluated from its transfer function.
double sectionDb (const dsp::Biquad& s, double hz, double fs)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * hz / fs);
    const auto h = (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
    return 20.0 * std::log10 (std::abs (h));
}

// The player's response over a log-swept sine, compared with a designed one from 30 Hz to 18 kHz.
void expectResponse (RigPlayer& player, const std::function<double (double)>& designedDb, const std::string& what)
{
    const auto measured = qmtest::sweepResponse (
        [&player] (float* x, int n) {
            float* io[1] { x };
            player.process (io, 1, n);
        },
        48000.0, 20.0, 20000.0, 2.0, 4096, 256);
    double worst = 0.0, worstHz = 0.0;
    for (double f = 30.0; f <= 18000.0; f *= 1.03)
    {
        const double error = std::fabs (measured.magnitudeDb (f) - designedDb (f));
        if (error > worst)
        {
            worst = error;
            worstHz = f;
        }
    }
    EXPECT_LT (worst, 0.5) << what << ": worst at " << worstHz << " Hz";
}

// A designed response at 48 kHz: a measured curve on the 8-point grid from 20 Hz to 20 kHz
// (interpolated in log frequency; none when empty) plus the sections' magnitudes.
std::function<double (double)> designedResponse (std::vector<double> curveDb, std::vector<dsp::Biquad> sections)
{
    return [curveDb = std::move (curveDb), sections = std::move (sections)] (double f) {
        double db = curveDb.empty() ? 0.0 : dsp::curveLevelAt (curveDb, dsp::logGrid (20.0, 20000.0, 8), f);
        for (const auto& s : sections)
            db += sectionDb (s, f, 48000.0);
        return db;
    };
}

// The response of the sections played once their glides are over.
void expectSections (RigPlayer& player, const std::vector<dsp::Biquad>& sections, const std::string& what, int channels = 1)
{
    runSilence (player, 4800, 256, channels);
    expectResponse (player, designedResponse ({}, sections), what);
}

const char* const sweptMid = R"([{"name":"Mid","sweep":10,"reference":"5","placement":"pre","sections":[
    {"type":"bell","hz":1000,"q":0.7,"range_db":[-9,12],"hz_at":[500,3000],"q_at":[0.5,2]}]}])";

TEST (ToneBands, SweptSectionsDesignAtTheirDeflection)
{
    RigPlayer player;
    playStage (player, stageWith (sweptMid));
    const double fs = 48000.0;
    struct Case
    {
        const char* value;
        double gainDb, hz, q;
    };
    const Case cases[] = {
        { "5", 0.0, 1000.0, 0.7 },
        { "0", -9.0, 500.0, 0.5 },
        { "10", 12.0, 3000.0, 2.0 },
        { "7", 0.4 * 12.0, 1000.0 * std::pow (3000.0 / 1000.0, 0.4), 0.7 + (2.0 - 0.7) * 0.4 },
        { "3", 0.4 * -9.0, 1000.0 * std::pow (500.0 / 1000.0, 0.4), 0.7 + (0.5 - 0.7) * 0.4 },
        { "14", 12.0, 3000.0, 2.0 },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (player.setControlText ("Mid", c.value));
        const auto expected = dsp::Biquad::cookbook (dsp::Biquad::bell, c.hz, c.gainDb, c.q, fs, 0.5);
        expectSections (player, { expected }, std::string ("played ") + c.value);
    }

    // A value that is not a number adds nothing: the block is empty.
    ASSERT_TRUE (player.setControlText ("Mid", "loud"));
    expectSections (player, {}, "no sections play");
}

TEST (ToneBands, DeflectionAroundTheReference)
{
    struct Case
    {
        const char* reference;
        const char* value;
        double deflection;
    };
    const Case cases[] = {
        { "5", "5", 0.0 },
        { "5", "0", -1.0 },
        { "5", "10", 1.0 },
        { "5", "7", 0.4 },
        { "5", "2", -0.6 },
        { "10", "10", 0.0 },
        { "10", "0", -1.0 },
        { "10", "5", -0.5 },
        { "0", "0", 0.0 },
        { "0", "10", 1.0 },
        { "0", "5", 0.5 },
        { "5", "12", 1.0 },
        { " 5 ", "0", -1.0 },
        { "11", "0", 0.0 },
        { "five", "0", 0.0 },
        { "5", "x", 0.0 },
    };
    for (const auto& c : cases)
    {
        device::ToneControl control;
        control.sweep = 10;
        control.reference = c.reference;
        EXPECT_NEAR (rp::deflectionOf (control, c.value), c.deflection, 1e-12) << c.reference << " / " << c.value;
    }
}

TEST (ToneBands, FrequencySelectorsSetFrequencyAndKeepTheSweptQ)
{
    // A 4-step selector at "3" lies halfway between 400 and 1600 Hz: 800 Hz, geometrically.
    const char* tones = R"([
        {"name":"Mid","sweep":10,"reference":"5","placement":"post","sections":[
            {"type":"bell","hz":400,"q":0.7,"range_db":[-10,10],"hz_by":"Mid Freq","q_at":[2,3]}]},
        {"name":"Mid Freq","sweep":4,"reference":"2","positions":[
            {"value":"0","norm":0,"hz":100},{"value":"2","norm":0.5,"hz":400},{"value":"4","norm":1,"hz":1600}]}])";
    const auto stage = stageWith (tones);
    ASSERT_EQ (stage.tones.size(), 2u);
    const auto& selector = stage.tones[1];
    struct Case
    {
        const char* text;
        bool ok;
        double hz;
    };
    const Case values[] = { { "3", true, 800.0 }, { "2", true, 400.0 }, { "0", true, 100.0 }, { "1", true, 200.0 }, { "4", true, 1600.0 }, { "9", true, 1600.0 }, { "x", false, 0.0 } };
    for (const auto& v : values)
    {
        double hz = 0.0, q = -1.0;
        EXPECT_EQ (selector.valueAt (v.text, hz, q), v.ok) << v.text;
        if (v.ok)
        {
            EXPECT_NEAR (hz, v.hz, 1e-9) << v.text;
            EXPECT_EQ (q, 0.0) << v.text;
        }
    }

    RigPlayer player;
    playStage (player, stage);
    ASSERT_TRUE (player.setControlText ("Mid Freq", "3"));
    ASSERT_TRUE (player.setControlText ("Mid", "7"));
    expectSections (player, { dsp::Biquad::cookbook (dsp::Biquad::bell, 800.0, 4.0, 0.7 + (3.0 - 0.7) * 0.4, 48000.0, 0.5) },
                    "800 Hz with its own swept Q");
    // Moving the selector alone rebuilds the bands it feeds.
    ASSERT_TRUE (player.setControl ("Mid Freq", 4.0));
    expectSections (player, { dsp::Biquad::cookbook (dsp::Biquad::bell, 1600.0, 4.0, 0.7 + (3.0 - 0.7) * 0.4, 48000.0, 0.5) },
                    "the selector at 1600 Hz");

    // Lookups that find no selector leave the section its own frequency and Q.
    device::ToneControl swept = stage.tones[0];
    device::ToneControl noHz = selector;
    noHz.positions[0].hz = 0.0;
    device::ToneControl withSections = selector;
    withSections.sections = swept.sections;
    double hz = 0.0, q = 0.0;
    EXPECT_FALSE (rp::selectorFrequency ({ swept }, {}, "Mid Freq", hz, q)) << "no such control";
    EXPECT_FALSE (rp::selectorFrequency ({ withSections }, {}, "Mid Freq", hz, q)) << "a swept control";
    EXPECT_FALSE (rp::selectorFrequency ({ noHz }, {}, "Mid Freq", hz, q)) << "a first position without hz";
    EXPECT_TRUE (rp::selectorFrequency ({ selector }, {}, "Mid Freq", hz, q));
    EXPECT_EQ (hz, 400.0) << "no value yet: its reference";
    device::ToneControl withDefault = selector;
    withDefault.default_value = "4";
    EXPECT_TRUE (rp::selectorFrequency ({ withDefault }, {}, "Mid Freq", hz, q));
    EXPECT_EQ (hz, 1600.0) << "its default before its reference";
    EXPECT_TRUE (rp::selectorFrequency ({ withDefault }, { { "Mid Freq", "0" } }, "Mid Freq", hz, q));
    EXPECT_EQ (hz, 100.0) << "its value before its default";
}

TEST (ToneBands, TwentyFourSectionsPerPlacementAndPlacementsByExactText)
{
    std::string sections;
    for (int i = 0; i < 26; ++i)
        sections += std::string (i == 0 ? "" : ",") + R"({"type":"bell","hz":)" + std::to_string (100 + 50 * i)
                    + R"(,"q":1,"range_db":[-6,6]})";
    const std::string tones = R"([{"name":"Many","sweep":10,"reference":"5","default":"10","placement":"post","sections":[)" + sections
                              + R"(]},{"name":"Capital","sweep":10,"reference":"5","default":"10","placement":"Pre","sections":[)"
                              + R"({"type":"bell","hz":500,"q":1,"range_db":[-6,6]}]}])";
    RigPlayer player;
    playStage (player, stageWith (tones));
    std::vector<dsp::Biquad> played;
    for (int i = 0; i < 24; ++i)
        played.push_back (dsp::Biquad::cookbook (dsp::Biquad::bell, 100.0 + 50.0 * i, 6.0, 1.0, 48000.0, 0.5));
    // The first 24 post sections play, the last two are dropped (6 dB short at 1300 and
    // 1350 Hz), and placement "Pre", neither pre nor post, plays nothing (6 dB more at 500 Hz).
    expectSections (player, played, "24 sections after the captures");
}

TEST (ToneBands, CurveHelpers)
{
    const std::vector<double> curve { 1, 2, 3, 4, 5, 6, 7 };
    struct Trust
    {
        const char* what;
        device::TrustedRange range;
        std::vector<double> expected;
    };
    const Trust trusts[] = {
        { "levels 1 leaves the curve", { 100, 1000, 2, 4, 0, 1 }, curve },
        { "nothing said", { 0, 0, 0, 0, 12, 3 }, curve },
        { "lo_index above hi_index: flat", { 0, 0, 5, 3, 0, 2 }, std::vector<double> (7, 0.0) },
        { "lo_hz not below hi_hz: flat", { 1000, 1000, 1, 3, 0, 2 }, std::vector<double> (7, 0.0) },
        { "held outside 2 .. 4", { 100, 1000, 2, 4, 0, 2 }, { 3, 3, 3, 4, 5, 5, 5 } },
        { "indices clamped to the curve", { 0, 0, -3, 40, 0, 2 }, curve },
        { "only the high edge", { 0, 0, 0, 1, 0, 5 }, { 1, 2, 2, 2, 2, 2, 2 } },
    };
    for (const auto& t : trusts)
        EXPECT_EQ (rp::trustedCurve (curve, t.range), t.expected) << t.what;

    // The 50 Hz hold: points below the first at or above 50 Hz take its value; a grid that
    // ends at or below 50 Hz is flat.
    EXPECT_EQ (rp::holdBelow50Hz ({ 5, 4, 3, 2 }, { 20, 40, 80, 160 }), (std::vector<double> { 3, 3, 3, 2 }));
    EXPECT_EQ (rp::holdBelow50Hz ({ 5, 4, 3 }, { 20, 30, 50 }), (std::vector<double> { 0, 0, 0 }));
    EXPECT_EQ (rp::holdBelow50Hz ({ 5, 4, 3 }, { 10, 20, 40 }), (std::vector<double> { 0, 0, 0 }));
    EXPECT_EQ (rp::holdBelow50Hz ({ 5, 4 }, {}), (std::vector<double> { 5, 4 }));

    const std::vector<std::vector<double>> curves { { 0, 0 }, { 2, 4 }, { 6, 12 } };
    const std::vector<double> norms { 0.0, 0.5, 1.0 };
    struct Between
    {
        double x;
        std::vector<double> expected;
    };
    const Between betweens[] = { { -1.0, { 0, 0 } }, { 0.0, { 0, 0 } }, { 0.25, { 1, 2 } }, { 0.5, { 2, 4 } }, { 0.75, { 4, 8 } }, { 1.0, { 6, 12 } }, { 3.0, { 6, 12 } } };
    for (const auto& b : betweens)
        EXPECT_THAT (rp::curveBetween (curves, norms, b.x), ::testing::Pointwise (::testing::DoubleNear (1e-12), b.expected)) << b.x;
    EXPECT_TRUE (rp::curveBetween ({}, {}, 0.5).empty());
    EXPECT_EQ (rp::curveBetween (curves, { 0.0, 1.0 }, 0.9), curves[0]) << "counts differ: the first curve";
    EXPECT_EQ (rp::curveBetween ({ { 0, 0 }, { 2, 2 } }, { 0.5, 0.5 }, 0.5), (std::vector<double> { 0, 0 }));

    // A level control's curve: only positions on its grid count.
    device::ToneControl level;
    level.sweep = 10;
    level.positions.resize (3);
    level.positions[0].norm = 0.0;
    level.positions[0].db = { 0, 0, 0 };
    level.positions[1].norm = 0.5;
    level.positions[1].db = { 9, 9 };
    level.positions[2].norm = 1.0;
    level.positions[2].db = { 2, 4, 6 };
    const std::vector<double> grid { 100, 1000, 10000 };
    EXPECT_THAT (rp::toneCurveAt (level, grid, 0.5), ::testing::Pointwise (::testing::DoubleNear (1e-12), std::vector<double> { 1, 2, 3 }));
    EXPECT_TRUE (rp::toneCurveAt (level, {}, 0.5).empty());
    level.positions[0].db = { 1 };
    level.positions[2].db = { 1 };
    EXPECT_TRUE (rp::toneCurveAt (level, grid, 0.5).empty());
}

// A swept dry blend with its own dry curve: at "0" the dry path is silent and the wet one
// whole, at "10" the dry path at 0 dB and the wet one 6 dB down.
const char* const mixBlend = R"([{"name":"Mix","sweep":10,"reference":"0","grid":{"f_lo":20,"f_hi":20000,"points":4},
    "dry":[0,-2,-6,-12],"positions":[{"value":"0","norm":0,"dry_db":-120,"wet_db":0},{"value":"10","norm":1,"dry_db":0,"wet_db":-6}]}])";

// The dry and wet paths of a played stage heard apart, as impulse responses once the gains
// have settled: with a silent capture only the dry path sounds; with the identity capture
// the wet path adds to it, so the difference is the wet path.
struct BlendPaths
{
    std::vector<float> dry, wet;
};

BlendPaths blendPaths (const device::RigStage& stage, const std::function<void (RigPlayer&)>& set)
{
    BlendPaths paths;
    for (const float tap : { 0.0f, 1.0f })
    {
        RigPlayer player;
        playStage (player, stage, 256, 1, tap);
        set (player);
        runSilence (player, 24000);
        std::vector<float> y (4096, 0.0f);
        y[0] = 1.0f;
        for (size_t pos = 0; pos < y.size(); pos += 256)
        {
            float* io[1] { y.data() + pos };
            player.process (io, 1, 256);
        }
        if (tap == 0.0f)
            paths.dry = y;
        else
        {
            paths.wet = y;
            for (size_t k = 0; k < y.size(); ++k)
                paths.wet[k] -= paths.dry[k];
        }
    }
    return paths;
}

// A path's gain at DC: the sum of its impulse response.
double gainOf (const std::vector<float>& h)
{
    double sum = 0.0;
    for (const float v : h)
        sum += v;
    return sum;
}

// |H(f)| in dB of an impulse response at 48 kHz, by a plain DFT.
double levelDb (const std::vector<float>& h, double hz)
{
    std::complex<double> sum;
    for (size_t n = 0; n < h.size(); ++n)
        sum += (double) h[n] * std::polar (1.0, -2.0 * pi * hz * (double) n / 48000.0);
    return 20.0 * std::log10 (std::abs (sum));
}

// The output of a player for the same test signal, block by block.
std::vector<float> played (RigPlayer& player, int samples = 4096)
{
    auto x = capturetest::testSignal (samples, 48000.0);
    for (int pos = 0; pos < samples; pos += 256)
    {
        float* io[1] { x.data() + pos };
        player.process (io, 1, std::min (256, samples - pos));
    }
    return x;
}

TEST (ToneBands, BlendGains)
{
    const auto blendOf = [] (int sweep, int polarity, double dryLevelDb, std::vector<device::BlendPosition> positions) {
        device::Blend b;
        b.name = "Blend";
        b.sweep = sweep;
        b.polarity = polarity;
        b.dry_level_db = dryLevelDb;
        b.positions = std::move (positions);
        return b;
    };
    const auto stageOf = [] (const device::Blend& blend) {
        auto stage = stageWith ("[]");
        stage.blends = { blend };
        return stage;
    };
    const std::vector<device::BlendPosition> ramp { { "0", "", 0.0, -120.0, 0.0 }, { "10", "", 1.0, 0.0, -6.0 } };
    struct Case
    {
        const char* what;
        device::Blend blend;
        const char* value;
        float dry, wet;
    };
    const Case cases[] = {
        { "halfway: linear gains, not dB", blendOf (10, 1, 0.0, ramp), "5", 0.5f, (float) ((1.0 + std::pow (10.0, -6.0 / 20.0)) / 2.0) },
        { "at the first norm", blendOf (10, 1, 0.0, ramp), "0", 0.0f, 1.0f },
        { "beyond the sweep", blendOf (10, 1, 0.0, ramp), "30", 1.0f, (float) std::pow (10.0, -6.0 / 20.0) },
        { "polarity -1", blendOf (0, -1, 0.0, { { "on", "", 0.0, 0.0, 0.0 } }), "on", -1.0f, 1.0f },
        { "dry -120 dB is silence", blendOf (0, 1, 0.0, { { "on", "", 0.0, -120.0, 0.0 } }), "on", 0.0f, 1.0f },
        { "dry level -120 dB is silence", blendOf (0, 1, -120.0, { { "on", "", 0.0, 0.0, 0.0 } }), "on", 0.0f, 1.0f },
        { "wet +20 dB clamps to 4", blendOf (0, 1, 0.0, { { "on", "", 0.0, -120.0, 20.0 } }), "on", 0.0f, 4.0f },
        { "dry +20 dB inverted clamps to -4", blendOf (0, -1, 0.0, { { "on", "", 0.0, 20.0, 0.0 } }), "on", -4.0f, 1.0f },
        { "a value no position holds", blendOf (0, 1, 0.0, { { "on", "", 0.0, 0.0, -3.0 } }), "off", 0.0f, 1.0f },
        { "a text on a numbered blend", blendOf (10, 1, 0.0, { { "on", "", 0.0, 0.0, -3.0 } }), "on", 1.0f, (float) std::pow (10.0, -3.0 / 20.0) },
        { "dry level scales every position", blendOf (10, 1, -6.0, ramp), "10", (float) std::pow (10.0, -6.0 / 20.0), (float) std::pow (10.0, -6.0 / 20.0) },
    };
    for (const auto& c : cases)
    {
        const auto paths = blendPaths (stageOf (c.blend), [&c] (RigPlayer& p) { ASSERT_TRUE (p.setControlText ("Blend", c.value)); });
        EXPECT_NEAR (gainOf (paths.dry), c.dry, 1e-3) << c.what;
        EXPECT_NEAR (gainOf (paths.wet), c.wet, 1e-5) << c.what;
    }

    // A number on a swept blend plays the nearest step: 4.6 is step 5.
    const auto rounded = blendPaths (stageOf (blendOf (10, 1, 0.0, ramp)), [] (RigPlayer& p) { ASSERT_TRUE (p.setControl ("Blend", 4.6)); });
    EXPECT_NEAR (gainOf (rounded.dry), 0.5, 1e-3);

    // A stage without a blend, loaded after one whose dry path sounded, plays its capture
    // alone, bit for bit as a player that never had a blend.
    RigPlayer player, fresh;
    playStage (player, stageOf (blendOf (10, -1, 0.0, ramp)));
    ASSERT_TRUE (player.setControl ("Blend", 7.0));
    runSilence (player, 4800);
    ASSERT_TRUE (player.loadStage (stageWith ("[]"), tapReader()));
    for (int i = 0; i < 200; ++i)
    {
        runSilence (player, 256);
        if (auto job = player.nextLoadJob())
            player.accept (RigPlayer::load (std::move (*job)));
    }
    playStage (fresh, stageWith ("[]"));
    const auto heard = played (player);
    EXPECT_THAT (heard, ::testing::Contains (::testing::Ne (0.0f)));
    EXPECT_EQ (heard, played (fresh));
}

TEST (ToneBands, BlendOfALoadedRigFollowsItsControl)
{
    const auto stage = stageWith ("[]", mixBlend);

    // At its reference the dry path is silent and the wet one whole.
    const auto atReference = blendPaths (stage, [] (RigPlayer&) {});
    EXPECT_THAT (atReference.dry, ::testing::Each (0.0f));
    EXPECT_NEAR (gainOf (atReference.wet), 1.0, 1e-5);

    // At 5 both gains are halfway (linear): the dry path at 0.5 through its curve, the wet
    // one at (1 + 0.501) / 2, a single tap.
    const auto half = blendPaths (stage, [] (RigPlayer& p) { ASSERT_TRUE (p.setControl ("Mix", 5.0)); });
    EXPECT_NEAR (gainOf (half.wet), 0.75059, 1e-4);
    EXPECT_EQ (std::count_if (half.wet.begin(), half.wet.end(), [] (float v) { return std::fabs (v) > 1e-6f; }), 1);
    // The dry curve held below 50 Hz at its 200 Hz point, in log frequency between points.
    const std::vector<double> held { -2, -2, -6, -12 };
    for (const double hz : { 40.0, 100.0, 400.0, 1000.0, 2000.0, 5000.0, 12000.0 })
        EXPECT_NEAR (levelDb (half.dry, hz), 20.0 * std::log10 (0.5) + dsp::curveLevelAt (held, dsp::logGrid (20.0, 20000.0, 4), hz), 0.5)
            << hz << " Hz";
}

// A level control (pre, measured curves at norms 0 and 1), a section switch (post, two fixed
// sections) and a swept shelf (pre): the played response against the designed one.
const char* const threeControls = R"([
    {"name":"Presence","sweep":10,"reference":"0","placement":"pre","grid":{"f_lo":20,"f_hi":20000,"points":8},
     "positions":[{"value":"0","norm":0,"db":[0,0,0,0,0,0,0,0]},{"value":"10","norm":1,"db":[-2,-2,-1,0,1.5,3,4,4]}]},
    {"name":"Bright","reference":"off","placement":"post","positions":[{"value":"off","sections":[]},
     {"value":"on","sections":[{"type":"high_shelf","hz":3000,"q":0.7,"gain_db":4},{"type":"bell","hz":250,"q":1.2,"gain_db":-3}]}]},
    {"name":"Treble","sweep":10,"reference":"5","placement":"pre","sections":[
     {"type":"high_shelf","hz":2000,"q":0.7,"range_db":[-8,8],"hz_at":[2000,4000]}]}])";

TEST (ToneBands, PlayedResponseFollowsTheDesign)
{
    RigPlayer player;
    const auto stage = stageWith (threeControls);
    ASSERT_EQ (stage.tones.size(), 3u);
    playStage (player, stage);
    // Every control at its reference: the measured curve is flat, so no filter plays and
    // the signal passes bit for bit as through a stage without tone controls.
    RigPlayer plain;
    playStage (plain, stageWith ("[]"));
    EXPECT_EQ (played (player), played (plain));

    ASSERT_TRUE (player.setControl ("Presence", 5.0));
    ASSERT_TRUE (player.setControlText ("Bright", "on"));
    ASSERT_TRUE (player.setControl ("Treble", 8.0));
    runSilence (player, 24000);

    // Designed here: half the measured curve, plus the sections' magnitudes.
    const std::vector<double> presence { -1, -1, -0.5, 0, 0.75, 1.5, 2, 2 };
    const double fs = 48000.0;
    const std::vector<dsp::Biquad> sections {
        dsp::Biquad::cookbook (dsp::Biquad::highShelf, 2000.0 * std::pow (2.0, 0.6), 8.0 * 0.6, 0.7, fs, 0.5),
        dsp::Biquad::cookbook (dsp::Biquad::highShelf, 3000.0, 4.0, 0.7, fs, 0.5),
        dsp::Biquad::cookbook (dsp::Biquad::bell, 250.0, -3.0, 1.2, fs, 0.5),
    };
    expectResponse (player, designedResponse (presence, sections), "every control away from its reference");

    ASSERT_TRUE (player.setControl ("Presence", 0.0));
    ASSERT_TRUE (player.setControlText ("Bright", "off"));
    ASSERT_TRUE (player.setControl ("Treble", 5.0));
    runSilence (player, 24000);
    expectResponse (
        player, [] (double) { return 0.0; }, "every control at its reference");
}

TEST (BandCascade, DecayFollowsThePoleRadius)
{
    struct Pair
    {
        double a1, a2;
    };
    const Pair sections[] = { { -1.9, 0.95 }, { -1.2, 0.5 }, { 0.3, -0.4 }, { -1.5, 0.56 }, { 1.99, 0.99 }, { -0.5, 0.0 }, { -1.999, 0.9995 }, { 0.0, 0.0 }, { -2.0, 1.0 }, { 0.0, 1.2 }, { -2.5, 1.5 } };
    std::ostringstream script;
    script.precision (17);
    script << "import numpy as np\n";
    for (const auto& s : sections)
        script << "r = max(abs(np.roots([1.0, " << s.a1 << ", " << s.a2 << "])), default=0.0)\n"
               << "print(0 if r <= 0 else (2048 if r >= 1 - 1e-12 else min(2048, int(np.ceil(np.log(0.001) / np.log(r))))))\n";
    const auto expected = qmtest::parseNumbers (qmtest::runPython (script.str()));
    ASSERT_EQ (expected.size(), std::size (sections));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (rp::decaySamples (sections[i].a1, sections[i].a2, 2048), expected[i], 1.0)
            << sections[i].a1 << ", " << sections[i].a2;
}

BandBlock blockOf (std::initializer_list<dsp::Biquad> sections)
{
    BandBlock b;
    for (const auto& s : sections)
        b.sections[(size_t) b.count++] = s;
    return b;
}

std::vector<float> noise (int n, unsigned seed)
{
    std::vector<float> x ((size_t) n);
    std::uint32_t state = seed;
    for (auto& v : x)
    {
        state = state * 1664525u + 1013904223u;
        v = (float) ((double) (state >> 8) / 8388608.0 - 1.0) * 0.5f;
    }
    return x;
}

// Loads a stage into a prepared player and plays a signal through it in chunks of 256,
// serving its loads between chunks as the captured block's pump does.
std::vector<float> playedFromTheLoad (RigPlayer& player, const device::RigStage& stage, std::vector<float> x)
{
    EXPECT_TRUE (player.loadStage (stage, tapReader()));
    for (size_t pos = 0; pos < x.size(); pos += 256)
    {
        float* io[1] { x.data() + pos };
        EXPECT_TRUE (player.process (io, 1, 256));
        if (auto job = player.nextLoadJob())
            player.accept (RigPlayer::load (std::move (*job)));
        player.commitPending();
    }
    return x;
}

TEST (ToneBands, ARigWithFlatCurvesLoadedAfterAShapedOnePlaysAsInAFreshPlayer)
{
    // Both placements shaped, then a rig whose curves are flat: no filter runs for it, so
    // nothing of the last rig's curves or of the signal they last filtered is heard in it.
    const std::string shaped = R"([{"name":"Tilt","sweep":10,"reference":"0","placement":"post","grid":{"f_lo":20,"f_hi":20000,"points":8},
        "positions":[{"value":"0","norm":0,"db":[0,0,0,0,0,0,0,0]},{"value":"10","norm":1,"db":[-6,-6,-4,-1,1,4,6,6]}]},
        {"name":"Body","sweep":10,"reference":"0","placement":"pre","grid":{"f_lo":20,"f_hi":20000,"points":8},
        "positions":[{"value":"0","norm":0,"db":[0,0,0,0,0,0,0,0]},{"value":"10","norm":1,"db":[4,4,3,1,0,-2,-4,-4]}]}])";
    const struct
    {
        const char* what;
        std::string tone;
    } next[] = { { "the same rig at its references", shaped }, { "a rig without tone controls", "[]" } };
    const auto x = noise (256 * 38, 11);
    for (const auto& n : next)
    {
        SCOPED_TRACE (n.what);
        RigPlayer player;
        playStage (player, stageWith (shaped));
        ASSERT_TRUE (player.setControl ("Tilt", 10.0));
        ASSERT_TRUE (player.setControl ("Body", 10.0));
        auto before = noise (256 * 94, 7);
        for (size_t pos = 0; pos < before.size(); pos += 256)
        {
            float* io[1] { before.data() + pos };
            player.process (io, 1, 256);
            player.commitPending();
        }
        const auto reloaded = playedFromTheLoad (player, stageWith (n.tone), x);
        RigPlayer fresh;
        ASSERT_TRUE (fresh.prepare ({ 48000.0, 256, 1 }));
        EXPECT_EQ (reloaded, playedFromTheLoad (fresh, stageWith (n.tone), x));
    }
}

// The cascade's answer to an impulse `at` samples after it took `to`, having played `from`
// over 512 samples of silence before (no `from`: it played `to` all along) and taken `to`
// again halfway to the impulse; n samples from the impulse on. The same lead-in keeps the 64-sample cleaning in step between calls.
std::vector<float> impulseAfterTaking (const dsp::Biquad* from, const dsp::Biquad& to, int at, int n, double fs)
{
    BandCascade cascade;
    cascade.reset();
    std::vector<float> x ((size_t) (512 + at + n), 0.0f);
    x[(size_t) (512 + at)] = 1.0f;
    cascade.adopt (blockOf ({ from != nullptr ? *from : to }));
    float* io[1] { x.data() };
    cascade.process (io, 1, 512, fs);
    cascade.adopt (blockOf ({ to }));
    float* rest[1] { x.data() + 512 };
    cascade.process (rest, 1, at / 2, fs);
    // The same block again halfway: a running glide goes on, none starts.
    cascade.adopt (blockOf ({ to }));
    float* late[1] { x.data() + 512 + at / 2 };
    cascade.process (late, 1, at - at / 2 + n, fs);
    return { x.begin() + 512 + at, x.end() };
}

// One section in double from zero states, its coefficients gliding in a straight line from
// `from` to `to` over `length` samples (the first sample one step in, the last on `to`).
std::vector<double> glidedReference (const dsp::Biquad& from, const dsp::Biquad& to, int length, const std::vector<float>& x)
{
    std::vector<double> y (x.size());
    double s1 = 0.0, s2 = 0.0;
    for (size_t k = 0; k < x.size(); ++k)
    {
        const double t = length > 0 ? std::min (1.0, (double) (k + 1) / (double) length) : 1.0;
        const auto at = [t] (double a, double b) { return t >= 1.0 ? b : a + (b - a) * t; };
        const double b0 = at (from.b0, to.b0), b1 = at (from.b1, to.b1), b2 = at (from.b2, to.b2);
        const double a1 = at (from.a1, to.a1), a2 = at (from.a2, to.a2);
        const double in = x[k];
        y[k] = b0 * in + s1;
        s1 = b1 * in - a1 * y[k] + s2;
        s2 = b2 * in - a2 * y[k];
    }
    return y;
}

double largestGap (const std::vector<float>& a, const std::vector<double>& b)
{
    double gap = 0.0;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k)
        gap = std::max (gap, std::fabs ((double) a[k] - b[k]));
    return gap;
}

TEST (BandCascade, AMovedBellGlidesForItsDecayThenSitsOnTheNewCoefficients)
{
    const double rates[] = { 48000.0, 96000.0, 44100.0 };
    for (const double fs : rates)
    {
        const int shortest = std::max (1, (int) (fs * 0.0013333333333333333));
        const int longest = std::max (shortest, (int) (fs * 0.042666666666666665));
        struct Move
        {
            const char* what;
            dsp::Biquad from, to;
        };
        const Move moves[] = {
            { "bell 1 kHz to 2 kHz", dsp::Biquad::cookbook (1, 1000.0, 6.0, 2.0, fs, 0.5), dsp::Biquad::cookbook (1, 2000.0, 6.0, 2.0, fs, 0.5) },
            { "narrow bell", dsp::Biquad::cookbook (1, 100.0, 12.0, 20.0, fs, 0.5), dsp::Biquad::cookbook (1, 120.0, 12.0, 20.0, fs, 0.5) },
            { "poles on the unit circle", dsp::Biquad::cookbook (1, 1000.0, 6.0, 2.0, fs, 0.5), { 1.0, 0.0, 0.0, -1.0, 1.0 } },
            { "a gain change of a broad shelf", dsp::Biquad::cookbook (2, 8000.0, 2.0, 0.5, fs, 0.5), dsp::Biquad::cookbook (2, 8000.0, -2.0, 0.5, fs, 0.5) },
        };
        for (const auto& m : moves)
        {
            const std::string what = std::string (m.what) + " at " + std::to_string ((int) fs);
            const int decay = std::max (rp::decaySamples (m.from.a1, m.from.a2, longest), rp::decaySamples (m.to.a1, m.to.a2, longest));
            const int length = std::clamp (decay, shortest, longest);
            const int n = 4096;

            // A section new to the cascade plays its own response from the first sample.
            const auto fresh = impulseAfterTaking (nullptr, m.from, 0, n, fs);
            std::vector<float> impulse ((size_t) n, 0.0f);
            impulse[0] = 1.0f;
            const auto designed = glidedReference (m.from, m.from, 0, impulse);
            EXPECT_EQ (fresh[0], (float) m.from.b0) << what << ": a new section starts without a glide";
            EXPECT_LT (largestGap (fresh, designed), 1e-4 * (1.0 + std::fabs (designed[0]))) << what;

            // Noise through the move follows a straight-line glide of the decay's length.
            auto x = noise (length + 512, 3);
            const auto expected = glidedReference (m.from, m.to, length, x);
            {
                BandCascade cascade;
                cascade.reset();
                cascade.adopt (blockOf ({ m.from }));
                std::vector<float> silence (512, 0.0f);
                float* quiet[1] { silence.data() };
                cascade.process (quiet, 1, 512, fs);
                cascade.adopt (blockOf ({ m.to }));
                float* io[1] { x.data() };
                cascade.process (io, 1, (int) x.size(), fs);
            }
            double peak = 0.0;
            for (const double v : expected)
                peak = std::max (peak, std::fabs (v));
            EXPECT_LT (largestGap (x, expected), 2e-5 * peak) << what << ": the glide heard";

            // The glide lasts its length exactly: an impulse on its last sample meets the new
            // coefficients only, one sample earlier it still meets the glide.
            EXPECT_EQ (impulseAfterTaking (&m.from, m.to, length - 1, n, fs), impulseAfterTaking (nullptr, m.to, length - 1, n, fs))
                << what << ": the glide is over after " << length << " samples";
            EXPECT_NE (impulseAfterTaking (&m.from, m.to, length - 2, n, fs), impulseAfterTaking (nullptr, m.to, length - 2, n, fs))
                << what << ": the glide still runs after " << length - 1 << " samples";
        }
        // The poles on the circle glide for the longest time.
        EXPECT_EQ (rp::decaySamples (-1.0, 1.0, longest), longest);
    }
    EXPECT_EQ (std::clamp (rp::decaySamples (-1.0, 1.0, 2048), 64, 2048), 2048);
}

TEST (BandCascade, ChunksDoNotChangeTheOutput)
{
    // A glide and the 64-sample cleaning run on an absolute sample count, so any chunking of
    // the same input gives the same samples, bit for bit, on both channels.
    const double fs = 48000.0;
    const auto a = blockOf ({ dsp::Biquad::cookbook (1, 700.0, 9.0, 3.0, fs, 0.5), dsp::Biquad::cookbook (0, 150.0, -4.0, 0.7, fs, 0.5) });
    const auto b = blockOf ({ dsp::Biquad::cookbook (1, 1400.0, -6.0, 3.0, fs, 0.5), dsp::Biquad::cookbook (0, 150.0, 5.0, 0.7, fs, 0.5) });
    const auto input = noise (6000, 9);
    const auto render = [&] (const std::vector<int>& pattern) {
        BandCascade cascade;
        cascade.reset();
        cascade.adopt (a);
        std::vector<float> l = input, r = input;
        int done = 0;
        bool moved = false;
        for (size_t k = 0; done < (int) l.size(); ++k)
        {
            if (done >= 1000 && ! moved)
            {
                cascade.adopt (b);
                moved = true;
            }
            // The new block arrives at sample 1000 whatever the chunks.
            const int n = std::min (pattern[k % pattern.size()], (done < 1000 ? 1000 : (int) l.size()) - done);
            float* io[2] { l.data() + done, r.data() + done };
            cascade.process (io, 2, n, fs);
            done += n;
        }
        EXPECT_EQ (l, r);
        return l;
    };
    const auto whole = render ({ 1000 });
    EXPECT_EQ (render ({ 1 }), whole);
    EXPECT_EQ (render ({ 17, 250, 3, 64, 999 }), whole);
}

TEST (BandCascade, ShorterBlocksStopSectionsAndLongerOnesRestartThemFresh)
{
    const double fs = 48000.0;
    BandBlock twelve;
    for (int i = 0; i < 12; ++i)
        twelve.sections[(size_t) twelve.count++] = dsp::Biquad::cookbook (1, 200.0 * (i + 1), 3.0, 1.0, fs, 0.5);
    BandBlock ten = twelve;
    ten.count = 10;
    BandBlock changed = twelve;
    changed.sections[10] = dsp::Biquad::cookbook (1, 5000.0, -3.0, 2.0, fs, 0.5);
    changed.sections[11] = dsp::Biquad::cookbook (1, 7000.0, -3.0, 2.0, fs, 0.5);

    // Sections run in order, so the first ten carry the same states in a cascade that only
    // ever had those ten: it is the reference for the ten, sample for sample.
    BandCascade cascade, onlyTen;
    cascade.reset();
    onlyTen.reset();
    cascade.adopt (twelve);
    onlyTen.adopt (ten);
    const auto play = [fs] (BandCascade& c, std::vector<float> x) {
        float* io[1] { x.data() };
        c.process (io, 1, (int) x.size(), fs);
        return x;
    };
    const auto first = noise (300, 5), second = noise (300, 6), third = noise (300, 7);
    EXPECT_NE (play (cascade, first), play (onlyTen, first)) << "sections 10 and 11 are heard while they run";

    cascade.adopt (ten);
    const auto tenOnly = play (onlyTen, second);
    EXPECT_EQ (play (cascade, second), tenOnly) << "sections 10 and 11 no longer run";

    // Back to twelve: sections 10 and 11 start from zero states at their new coefficients,
    // without a glide from the ones they ran before, after the same first ten.
    cascade.adopt (changed);
    BandCascade restarted;
    restarted.reset();
    BandBlock lastTwo;
    lastTwo.sections[(size_t) lastTwo.count++] = changed.sections[10];
    lastTwo.sections[(size_t) lastTwo.count++] = changed.sections[11];
    restarted.adopt (lastTwo);
    onlyTen.adopt (ten);
    EXPECT_EQ (play (cascade, third), play (restarted, play (onlyTen, third))) << "restarted sections";
}

TEST (BandCascade, StatesAreCleanedEvery64Samples)
{
    const double fs = 48000.0;
    const auto bell = blockOf ({ dsp::Biquad::cookbook (1, 1000.0, 6.0, 1.0, fs, 0.5) });
    BandCascade cascade, clean;
    cascade.reset();
    clean.reset();
    cascade.adopt (bell);
    clean.adopt (bell);
    std::vector<float> x (64, 0.0f), y (64, 0.0f);
    x[3] = std::numeric_limits<float>::quiet_NaN();
    float* io[1] { x.data() };
    float* ref[1] { y.data() };
    cascade.process (io, 1, 40, fs);
    clean.process (ref, 1, 40, fs);
    // NaN cleared at the end of the chunk: the next one sounds as from silence.
    std::fill (x.begin(), x.end(), 0.25f);
    std::fill (y.begin(), y.end(), 0.25f);
    cascade.process (io, 1, 64, fs);
    clean.process (ref, 1, 64, fs);
    for (float v : x)
        EXPECT_TRUE (std::isfinite (v));
    EXPECT_EQ (x, y) << "the chunk after the NaN starts from zero states";

    // A decayed tail stops at a 64-sample boundary once its states are below 1e-15, never
    // running on in denormals.
    BandCascade tail;
    tail.reset();
    tail.adopt (bell);
    std::vector<float> z (8192, 0.0f);
    z[0] = 1.0f;
    float* t[1] { z.data() };
    tail.process (t, 1, (int) z.size(), fs);
    size_t stop = z.size();
    while (stop > 0 && z[stop - 1] == 0.0f)
        --stop;
    ASSERT_LT (stop, z.size()) << "the tail never stops";
    ASSERT_GT (stop, 64u);
    EXPECT_EQ (stop % 64, 0u) << "stopped at sample " << stop;
    EXPECT_LT (std::fabs (z[stop - 1]), 1e-14f) << "cut while still heard";
    for (const float v : z)
        EXPECT_TRUE (v == 0.0f || std::fabs (v) >= std::numeric_limits<float>::min()) << v;
}

TEST (ToneBands, TurningAKnobMakesNoLargerStepsThanItsPositions)
{
    // A 1 kHz tone through two knobs. One moves a bell on the tone a little and two shelves
    // around it a lot: steps of 3.6 dB in the shelves click unless their coefficients glide.
    // The other tilts a measured curve about 1 kHz and is flat at step 0, so the sweep turns
    // its FIR filter on and off again.
    struct Knob
    {
        const char* name;
        const char* tone;
    };
    const Knob knobs[] = {
        { "Contour", R"([{"name":"Contour","sweep":10,"reference":"5","placement":"pre","sections":[
            {"type":"bell","hz":1000,"q":1,"range_db":[-3,3]},{"type":"low_shelf","hz":300,"q":0.7,"range_db":[-18,18]},
            {"type":"high_shelf","hz":3000,"q":0.7,"range_db":[18,-18]}]}])" },
        { "Tilt", R"([{"name":"Tilt","sweep":10,"reference":"0","placement":"post","grid":{"f_lo":20,"f_hi":20000,"points":8},
            "positions":[{"value":"0","norm":0,"db":[0,0,0,0,0,0,0,0]},{"value":"10","norm":1,"db":[-6,-6,-4,-1,1,4,6,6]}]}])" },
    };
    for (const auto& knob : knobs)
    {
        RigPlayer player;
        playStage (player, stageWith (knob.tone));
        const double fs = 48000.0;
        long long phase = 0;
        float last = 0.0f;
        const auto play = [&] (int samples, float& largestStep) {
            std::vector<float> x ((size_t) samples);
            for (auto& v : x)
                v = (float) (0.5 * std::sin (2.0 * pi * 1000.0 * (double) (phase++) / fs));
            constexpr int block = 256; // as playStage prepares
            for (int done = 0; done < samples; done += block)
            {
                float* io[1] { x.data() + done };
                player.process (io, 1, std::min (block, samples - done));
                // What the captured block's pump does on its timer: hand over a response
                // that came while the previous one was still fading in.
                player.commitPending();
            }
            for (float v : x)
            {
                largestStep = std::max (largestStep, std::fabs (v - last));
                last = v;
            }
        };

        float settled = 0.0f, ignored = 0.0f;
        for (int position = 0; position <= 10; ++position)
        {
            ASSERT_TRUE (player.setControl (knob.name, position));
            play (24000, ignored);
            play (4800, settled);
        }
        ASSERT_TRUE (player.setControl (knob.name, 0.0));
        play (24000, ignored);

        float sweeping = 0.0f;
        for (const int position : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 0 })
        {
            ASSERT_TRUE (player.setControl (knob.name, position));
            play (1584, sweeping); // 33 ms
        }
        EXPECT_LE (sweeping, 1.1f * settled) << knob.name << ": settled " << settled;
    }
}

TEST (ToneBandsRealTime, ProcessAllocatesNothingWithFullBlocksAndRunningGlides)
{
    std::string sections;
    for (int i = 0; i < 24; ++i)
        sections += std::string (i == 0 ? "" : ",") + R"({"type":"bell","hz":)" + std::to_string (100 + 200 * i)
                    + R"(,"q":2,"range_db":[-6,6],"hz_at":[80,9000]})";
    const std::string tones = R"([{"name":"Pre","sweep":10,"reference":"5","placement":"pre","sections":[)" + sections
                              + R"(]},{"name":"Post","sweep":10,"reference":"5","placement":"post","sections":[)" + sections + "]}]";
    // Pre at 8 and post at 2: every bell 3.6 dB up (pre) or down (post), its frequency 0.6 of
    // the way toward its end of the sweep, geometrically.
    const double fs = 48000.0;
    std::vector<dsp::Biquad> designed;
    for (int i = 0; i < 24; ++i)
    {
        const double hz = 100.0 + 200.0 * i;
        designed.push_back (dsp::Biquad::cookbook (dsp::Biquad::bell, hz * std::pow (9000.0 / hz, 0.6), 3.6, 2.0, fs, 0.5));
        designed.push_back (dsp::Biquad::cookbook (dsp::Biquad::bell, hz * std::pow (80.0 / hz, 0.6), -3.6, 2.0, fs, 0.5));
    }
    // The dry blend halfway in, through its own curve, plays beside them.
    for (const int numChannels : { 1, 2 })
    {
        // The twin's glides are over before the guarded calls start.
        RigPlayer player, twin;
        playStage (player, stageWith (tones, mixBlend), 256, numChannels);
        playStage (twin, stageWith (tones, mixBlend), 256, numChannels);
        for (auto* p : { &player, &twin })
        {
            ASSERT_TRUE (p->setControl ("Pre", 8.0));
            ASSERT_TRUE (p->setControl ("Post", 2.0));
            ASSERT_TRUE (p->setControl ("Mix", 5.0));
        }
        runSilence (twin, 24000, 256, numChannels);
        std::vector<float> l (1000), r (1000), settled (1000);
        const auto signal = capturetest::testSignal (1000, 48000.0);
        bool glided = false;
        for (int callChannels = 1; callChannels <= numChannels; ++callChannels)
            for (const int n : { 1, 17, 64, 256, 1000 })
            {
                std::copy_n (signal.begin(), n, l.begin());
                std::copy_n (signal.begin(), n, r.begin());
                float* io[2] { l.data(), r.data() };
                qmtest::AllocationGuard guard;
                player.process (io, callChannels, n);
                EXPECT_EQ (guard.allocations(), 0u) << numChannels << " " << callChannels << " " << n;
                EXPECT_EQ (guard.locks(), 0u) << numChannels << " " << callChannels << " " << n;
                if (callChannels == 1 && n == 1)
                {
                    // Both from silence: only a running glide sounds different.
                    std::copy_n (signal.begin(), n, settled.begin());
                    float* heard[1] { settled.data() };
                    twin.process (heard, 1, n);
                    glided = l[0] != settled[0];
                }
            }
        EXPECT_TRUE (glided) << "a glide ran while the guard watched";
        ASSERT_TRUE (player.setControl ("Mix", 0.0));
        runSilence (player, 48000, 256, numChannels);
        expectSections (player, designed, "all 24 sections of both placements, " + std::to_string (numChannels) + " channel(s)", numChannels);
    }
}

TEST (ToneBandsConcurrency, EveryTakenBlockIsWholeAndTheLastOneStays)
{
    // A knob of 20000 steps raises two bells, by up to 12 and 6 dB, while the audio thread
    // plays impulses. Each impulse hears the band block taken at the start of its call, its
    // 64-sample glide over: it must sound as the design of one step, whole (a block copied
    // while it was written mixes two steps' coefficients), the steps heard never go back, and
    // the last one stays. One placement is moved at a time while the other plays nothing.
    constexpr int rounds = 20000, block = 128, at = 64;
    const double fs = 48000.0;
    const auto sectionsOf = [fs] (int i) {
        const double d = (double) i / (double) rounds;
        return std::array<dsp::Biquad, 2> { dsp::Biquad::cookbook (dsp::Biquad::bell, 6000.0, 12.0 * d, 0.5, fs, 0.5),
                                            dsp::Biquad::cookbook (dsp::Biquad::bell, 9000.0, 6.0 * d, 0.7, fs, 0.5) };
    };
    for (const int i : { 0, rounds })
        for (const auto& section : sectionsOf (i))
            ASSERT_LE (rp::decaySamples (section.a1, section.a2, 2048), 64) << "a glide longer than 64 samples";

    // The impulse at `at`, then a silent call in which its tail dies away.
    const auto hear = [] (RigPlayer& player) {
        std::vector<float> l ((size_t) block, 0.0f), r ((size_t) block, 0.0f);
        l[at] = r[at] = 1.0f;
        float* io[2] { l.data(), r.data() };
        player.process (io, 2, block);
        std::vector<float> quiet ((size_t) block * 2, 0.0f);
        float* tail[2] { quiet.data(), quiet.data() + block };
        player.process (tail, 2, block);
        return l;
    };
    // Without sections: the path's own delay and gain.
    RigPlayer plain;
    playStage (plain, stageWith ("[]"), block, 2);
    const auto bare = hear (plain);
    const auto bareAt = std::find_if (bare.begin(), bare.end(), [] (float v) { return v != 0.0f; });
    ASSERT_NE (bareAt, bare.end());
    const int from = (int) (bareAt - bare.begin());
    const double bareGain = *bareAt;
    ASSERT_GE (from, at);

    // Step i's response from the impulse on, in double.
    const auto designed = [&] (int i) {
        std::vector<double> h ((size_t) (block - from), 0.0);
        h[0] = bareGain;
        for (const auto& s : sectionsOf (i))
        {
            double s1 = 0.0, s2 = 0.0;
            for (auto& v : h)
            {
                const double x = v, y = s.b0 * x + s1;
                s1 = s.b1 * x - s.a1 * y + s2;
                s2 = s.b2 * x - s.a2 * y;
                v = y;
            }
        }
        return h;
    };
    // Both bells rise with the step, so the first sample of a response tells the step.
    std::vector<double> firstSample;
    for (int i = 0; i <= rounds; ++i)
    {
        const auto s = sectionsOf (i);
        firstSample.push_back (bareGain * s[0].b0 * s[1].b0);
    }
    // The step heard, or -1 for a response that is no step's design.
    const auto stepHeard = [&] (const std::vector<float>& y) {
        const auto near = std::lower_bound (firstSample.begin(), firstSample.end(), (double) y[(size_t) from]) - firstSample.begin();
        for (auto i = std::max<std::ptrdiff_t> (0, near - 2); i <= std::min<std::ptrdiff_t> (rounds, near + 2); ++i)
        {
            const auto h = designed ((int) i);
            double gap = 0.0;
            for (size_t k = 0; k < h.size(); ++k)
                gap = std::max (gap, std::fabs ((double) y[(size_t) from + k] - h[k]));
            if (gap < 2e-6 && std::all_of (y.begin(), y.begin() + from, [] (float v) { return v == 0.0f; }))
                return (int) i;
        }
        return -1;
    };

    for (const char* placement : { "pre", "post" })
    {
        const std::string tone = std::string (R"([{"name":"Knob","sweep":20000,"reference":"0","placement":")") + placement
                                 + R"(","sections":[{"type":"bell","hz":6000,"q":0.5,"range_db":[-12,12]},)"
                                 + R"({"type":"bell","hz":9000,"q":0.7,"range_db":[-6,6]}]}])";
        RigPlayer player;
        playStage (player, stageWith (tone), block, 2);
        ASSERT_EQ (stepHeard (hear (player)), 0) << placement << ": at its reference";

        std::atomic<bool> done { false };
        std::thread writer ([&] {
            for (int i = 1; i <= rounds; ++i)
                player.setControl ("Knob", (double) i);
            done.store (true, std::memory_order_release);
        });
        int lastSeen = 0;
        bool whole = true, forward = true;
        const auto check = [&] {
            const int step = stepHeard (hear (player));
            whole = whole && step >= 0;
            forward = forward && step >= lastSeen;
            lastSeen = std::max (lastSeen, step);
        };
        while (! done.load (std::memory_order_acquire))
            check();
        writer.join();
        check();
        EXPECT_TRUE (whole) << placement << ": a block was copied while it was written";
        EXPECT_TRUE (forward) << placement << ": an older block replaced a newer one";
        EXPECT_EQ (lastSeen, rounds) << placement << ": the last step";
    }
}

TEST (ToneBandsConcurrency, ControlsRebuildWhileTheAudioThreadPlays)
{
    RigPlayer player;
    playStage (player, stageWith (threeControls, mixBlend), 128, 2);
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        std::vector<float> l (128), r (128);
        const auto signal = capturetest::testSignal (128, 48000.0);
        while (! stop.load())
        {
            std::copy (signal.begin(), signal.end(), l.begin());
            std::copy (signal.begin(), signal.end(), r.begin());
            float* io[2] { l.data(), r.data() };
            player.process (io, 2, 128);
        }
    });
    for (int i = 0; i < 300; ++i)
    {
        player.setControl ("Treble", i % 11);
        player.setControlText ("Bright", (i & 1) ? "on" : "off");
        player.setControl ("Mix", i % 7);
        if (i % 10 == 0)
            player.setControl ("Presence", i % 11);
    }
    // The blend back at its reference: silent dry path, whole wet one.
    ASSERT_TRUE (player.setControl ("Mix", 0.0));
    stop.store (true);
    audio.join();
    ASSERT_TRUE (player.setControl ("Treble", 3.0));
    // What the captured block's pump does on its timer: hand over a measured response that
    // came while the previous one was still fading in.
    for (int round = 0; round < 3; ++round)
    {
        runSilence (player, 12000, 128, 2);
        player.commitPending();
    }
    runSilence (player, 12000, 128, 2);
    // The last rebuild plays: Presence at 4 (0.4 of its curve), Bright on and Treble at 3
    // (3.2 dB down at 2 kHz).
    const std::vector<double> presence { -0.8, -0.8, -0.4, 0, 0.6, 1.2, 1.6, 1.6 };
    const double fs = 48000.0;
    const std::vector<dsp::Biquad> sections {
        dsp::Biquad::cookbook (dsp::Biquad::highShelf, 2000.0, -3.2, 0.7, fs, 0.5),
        dsp::Biquad::cookbook (dsp::Biquad::highShelf, 3000.0, 4.0, 0.7, fs, 0.5),
        dsp::Biquad::cookbook (dsp::Biquad::bell, 250.0, -3.0, 1.2, fs, 0.5),
    };
    expectResponse (player, designedResponse (presence, sections), "the last rebuild plays");
}
} // namespace
