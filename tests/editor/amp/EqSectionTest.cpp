// The amp block's EQ section on real processors: the drawn curve against the EQ the chain
// plays (measured between the taps around it), the curve's answers through the parameters a
// host hears, markers and knobs per standard and mode, the layout as numbers, the menus
// through the test hook, and the spectra with their timer stepped by hand. Also the curve
// functions against closed forms.

#include "editor/amp/Curves.h"
#include "editor/amp/EqSection.h"
#include "editor/widgets/BlockFrame.h"

#include "appkit/Folders.h"
#include "face/Text.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "processor/BassProduct.h"
#include "products/Products.h"

#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/RepaintLog.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace
{
constexpr double pi = std::numbers::pi;

TEST (AmpCurves, SectionsGridsAndClamps)
{
    const dsp::Biquad identity;
    const dsp::Biquad half { 0.5, 0.0, 0.0, 0.0, 0.0 };
    const dsp::Biquad twoPoint { 0.5, 0.5, 0.0, 0.0, 0.0 };
    for (double w : { 0.0, 0.3, 1.0, 2.5, pi })
    {
        EXPECT_NEAR (ampcurves::biquadMagnitude (identity, w), 1.0, 1e-12);
        EXPECT_NEAR (ampcurves::sectionDb (half, w), 20.0 * std::log10 (0.5), 1e-9);
        // (1 + e^-jw) / 2 has magnitude |cos(w / 2)|.
        EXPECT_NEAR (ampcurves::biquadMagnitude (twoPoint, w), std::abs (std::cos (w / 2.0)), 1e-12) << w;
    }
    EXPECT_NEAR (ampcurves::sectionDb (twoPoint, pi), -240.0, 1e-6); // floored at 1e-12

    // A grid of two points: log-frequency interpolation, held past the ends; a table of
    // another length adds nothing; sections add their own response.
    const std::vector<double> grid { 100.0, 1000.0 };
    const std::array<std::vector<double>, 2> curves { std::vector<double> { 0.0, 10.0 }, std::vector<double> { 1.0, 2.0, 3.0 } };
    const std::vector<std::vector<dsp::Biquad>> none (2);
    EXPECT_NEAR (ampcurves::toneCurveDb (grid, curves, none, 48000.0, std::sqrt (100.0 * 1000.0)), 5.0, 1e-9);
    EXPECT_NEAR (ampcurves::toneCurveDb (grid, curves, none, 48000.0, 100.0 * std::pow (10.0, 0.25)), 2.5, 1e-9);
    EXPECT_DOUBLE_EQ (ampcurves::toneCurveDb (grid, curves, none, 48000.0, 20.0), 0.0);
    EXPECT_DOUBLE_EQ (ampcurves::toneCurveDb (grid, curves, none, 48000.0, 15000.0), 10.0);
    EXPECT_DOUBLE_EQ (ampcurves::toneCurveDb ({}, { std::vector<double> {}, std::vector<double> {} }, none, 48000.0, 500.0), 0.0);
    const std::vector<std::vector<dsp::Biquad>> halved { { half }, { half } };
    EXPECT_NEAR (ampcurves::toneCurveDb (grid, curves, halved, 0.0, 20.0), 2.0 * 20.0 * std::log10 (0.5), 1e-9);

    // The EQ's bands: a bell at its centre gives its gain; the frequency clamps.
    dsp::PreampEq eq;
    eq.prepare ({ 48000.0, 256, 1 });
    dsp::PreampEq::Settings s;
    s.band2Db = 6.0;
    s.band2Hz = 1000.0;
    eq.setSettings (s);
    EXPECT_NEAR (ampcurves::eqBandsDb (eq, 1000.0, dsp::PreampEq::sectionCount), 6.0, 0.01);
    EXPECT_DOUBLE_EQ (ampcurves::eqBandsDb (eq, 0.0, 13), ampcurves::eqBandsDb (eq, 1.0, 13));
    EXPECT_DOUBLE_EQ (ampcurves::eqBandsDb (eq, -5.0, 13), ampcurves::eqBandsDb (eq, 1.0, 13));
    EXPECT_DOUBLE_EQ (ampcurves::eqBandsDb (eq, 30000.0, 13), ampcurves::eqBandsDb (eq, 0.499 * 48000.0, 13));
    EXPECT_DOUBLE_EQ (ampcurves::eqBandsDb (eq, 1000.0, 0), 0.0);
    EXPECT_DOUBLE_EQ (ampcurves::eqBandsDb (eq, 1000.0, -3), 0.0);
    // The first eight sections are the cuts: off, they are flat.
    EXPECT_NEAR (ampcurves::eqBandsDb (eq, 1000.0, 8), 0.0, 1e-9);
}

/** A processor with its own home and the build's factory data, and a section over it. */
struct Rig
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory { mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR) };
    AmpProcessor processor;
    BlockFrame frame { "Amp", 0 };
    std::unique_ptr<EqSection> section;

    explicit Rig (const Product& product, bool bass = false) : processor (product)
    {
        processor.setPlayConfigDetails (2, 2, 48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        set ("preamp_eq_mode", 1.0f);
        auto& chain = processor.chain();
        section = std::make_unique<EqSection> (processor.parameters(), 0, chain.tap (chain::ChainCore::Tap::ampEq),
                                               chain.tap (chain::ChainCore::Tap::ampOutput), [] { return 48000.0; });
        if (bass)
            section->setStandard (params::EqStandard::bass, frame);
        section->addTo (frame);
    }

    juce::RangedAudioParameter& p (const juce::String& id)
    {
        auto* parameter = processor.parameters().getParameter (id);
        EXPECT_NE (parameter, nullptr) << id;
        return *parameter;
    }
    void set (const juce::String& id, float plain) { p (id).setValueNotifyingHost (p (id).convertTo0to1 (plain)); }
    float plain (const juce::String& id) { return p (id).convertFrom0to1 (p (id).getValue()); }

    void render (int blocks, float first = 0.0f)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            if (b == 0)
            {
                buffer.setSample (0, 0, first);
                buffer.setSample (1, 0, first);
            }
            processor.processBlock (buffer, midi);
        }
    }

    /** The chain's amp EQ in dB at each frequency: an impulse through the amp, the windows
        the taps before and after the EQ publish, and their ratio by a direct DFT. */
    std::vector<double> heardDb (const std::vector<double>& hz)
    {
        auto& pre = processor.chain().tap (chain::ChainCore::Tap::ampOutput);
        auto& post = processor.chain().tap (chain::ChainCore::Tap::ampEq);
        processor.setAmpTapOrder (14);
        render (200); // the EQ's switch fade is over and the amp has settled on silence
        pre.ready.store (false);
        post.ready.store (false);
        pre.rewind();
        post.rewind();
        render (70, 0.5f);
        EXPECT_TRUE (pre.ready.load() && post.ready.load());
        EXPECT_EQ (pre.windowSize, 16384);
        std::vector<double> out;
        for (double f : hz)
        {
            const double w = 2.0 * pi * f / 48000.0;
            std::complex<double> x, y;
            for (int n = 0; n < pre.windowSize; ++n)
            {
                const auto e = std::polar (1.0, -w * n);
                x += (double) pre.window[(size_t) n] * e;
                y += (double) post.window[(size_t) n] * e;
            }
            out.push_back (20.0 * std::log10 (std::abs (y) / std::abs (x)));
        }
        return out;
    }
};

std::vector<double> fortyPoints()
{
    std::vector<double> hz;
    for (int i = 0; i < 40; ++i)
        hz.push_back (30.0 * std::pow (16000.0 / 30.0, i / 39.0));
    return hz;
}

struct Setting
{
    const char* what;
    std::vector<std::pair<const char*, float>> values;
};

void expectCurveIsHeard (Rig& rig, const std::vector<Setting>& table)
{
    const auto hz = fortyPoints();
    for (const auto& setting : table)
    {
        for (const auto& [id, v] : setting.values)
            rig.set (id, v);
        const auto heard = rig.heardDb (hz);
        for (size_t i = 0; i < hz.size(); ++i)
        {
            // Deep in a steep cut the measurement meets the float windows' floor: there both
            // need only be deep.
            const double drawn = rig.section->curveResponse (hz[i]);
            if (drawn < -40.0)
                EXPECT_LT (heard[i], -35.0) << setting.what << " at " << hz[i] << " Hz";
            else
                EXPECT_NEAR (drawn, heard[i], 0.1) << setting.what << " at " << hz[i] << " Hz";
        }
        for (const auto& [id, v] : setting.values)
            rig.p (id).setValueNotifyingHost (rig.p (id).getDefaultValue());
    }
}

TEST (EqSection, TheDrawnCurveIsTheHeardEq)
{
    Rig rig (products::varnel());
    std::vector<Setting> table {
        { "shelves", { { "preamp_eq_lo_db", 6.0f }, { "preamp_eq_lo_hz", 150.0f }, { "preamp_eq_hi_db", -5.0f }, { "preamp_eq_hi_hz", 5000.0f } } },
        { "bells", { { "preamp_eq_b1_db", 5.0f }, { "preamp_eq_b1_hz", 400.0f }, { "preamp_eq_b1_q", 1.5f }, { "preamp_eq_b2_db", -7.0f }, { "preamp_eq_b2_hz", 2500.0f }, { "preamp_eq_b2_q", 2.0f } } },
        { "bell 3", { { "preamp_eq_b3_on", 1.0f }, { "preamp_eq_b3_db", 9.0f }, { "preamp_eq_b3_hz", 4000.0f }, { "preamp_eq_b3_q", 4.0f } } },
    };
    for (int slope = 0; slope < 5; ++slope)
        table.push_back ({ "filters at one slope",
                           { { "preamp_eq_hpf_on", 1.0f }, { "preamp_eq_hpf_hz", 120.0f }, { "preamp_eq_hpf_slope", (float) slope }, { "preamp_eq_lpf_on", 1.0f }, { "preamp_eq_lpf_hz", 6000.0f }, { "preamp_eq_lpf_slope", (float) slope } } });
    expectCurveIsHeard (rig, table);
}

// The universal curve is sampled only when a parameter of the EQ moved: a repaint with nothing
// changed reads no level of the response but its dots', and after each change the kept curve equals the one
// a section built now on the same parameters draws.
TEST (EqSection, TheKeptCurveFollowsEveryParameterOfTheEq)
{
    Rig rig (products::varnel());
    auto& curve = rig.section->curve;
    curve.setBounds (0, 0, 520, 200);
    int reads = 0;
    curve.response = [&reads, levelAt = curve.response] (double hz) {
        ++reads;
        return levelAt (hz);
    };
    qmtest::snapshot (curve, "kept-first");
    const int first = curve.curveRenders();
    EXPECT_GT (reads, 0);
    reads = 0;
    qmtest::snapshot (curve, "kept-again");
    EXPECT_EQ (curve.curveRenders(), first) << "a repaint with nothing changed draws no curve";
    EXPECT_LE (reads, (int) curve.getPoints().size()) << "a repaint with nothing changed reads only its dots' levels";
    const std::vector<std::pair<const char*, float>> changes {
        { "preamp_eq_lo_db", 6.0f },
        { "preamp_eq_b1_q", 3.0f },
        { "preamp_eq_b2_hz", 900.0f },
        { "preamp_eq_b3_on", 1.0f },
        { "preamp_eq_hpf_on", 1.0f },
        { "preamp_eq_hpf_slope", 4.0f },
        { "preamp_eq_lpf_on", 1.0f },
        { "preamp_eq_lpf_hz", 3000.0f },
    };
    auto& chain = rig.processor.chain();
    for (const auto& [id, value] : changes)
    {
        SCOPED_TRACE (id);
        rig.set (id, value);
        reads = 0;
        const auto kept = qmtest::snapshot (curve, "kept-changed");
        EXPECT_GT (reads, 0);
        EqSection fresh (rig.processor.parameters(), 0, chain.tap (chain::ChainCore::Tap::ampEq), chain.tap (chain::ChainCore::Tap::ampOutput),
                         [] { return 48000.0; });
        fresh.curve.setBounds (curve.getBounds());
        EXPECT_TRUE (qmtest::sameWithin (kept, qmtest::snapshot (fresh.curve, "kept-fresh"), { 2, 0.0 }));
    }
}

TEST (EqSection, TheBassCurveIsTheHeardEq)
{
    Rig rig (qmtest::bassProduct(), true);
    rig.set ("bass_hpf_on", 0.0f);
    rig.set ("bass_lpf_on", 0.0f);
    expectCurveIsHeard (rig, { { "shelves and middle",
                                 { { "preamp_eq_lo_db", 4.0f }, { "preamp_eq_hi_db", -6.0f }, { "preamp_eq_b1_db", 6.0f }, { "preamp_eq_b1_hz", 100.0f }, { "preamp_eq_b2_db", 8.0f } } } });
}

TEST (EqSection, CurveAnswersThroughTheParameters)
{
    Rig rig (products::varnel());
    auto& eq = *rig.section;
    auto& curve = eq.curve;

    // The wheel over bell 2 multiplies or divides its Q by 1.6, one gesture each.
    rig.set ("preamp_eq_b2_q", 1.0f);
    {
        qmtest::ParameterRecorder heard (rig.p ("preamp_eq_b2_q"));
        curve.onWheel (2, 0.25f);
        EXPECT_NEAR (rig.plain ("preamp_eq_b2_q"), 1.6f, 0.006f);
        curve.onWheel (2, -0.25f);
        EXPECT_NEAR (rig.plain ("preamp_eq_b2_q"), 1.0f, 0.006f);
        EXPECT_EQ (heard.begins, 2);
        EXPECT_EQ (heard.ends, 2);
    }
    // The shelves' wheel does nothing; the cuts' steps their slope.
    curve.onWheel (0, 0.25f);
    curve.onWheel (5, 0.25f);
    EXPECT_EQ (rig.plain ("preamp_eq_hpf_slope"), 2.0f);
    curve.onWheel (6, -0.25f);
    EXPECT_EQ (rig.plain ("preamp_eq_lpf_slope"), 0.0f);
    // Slope steps stay within 0 … 4.
    curve.onSlopeStep (5, 7);
    EXPECT_EQ (rig.plain ("preamp_eq_hpf_slope"), 4.0f);
    curve.onSlopeStep (5, -9);
    EXPECT_EQ (rig.plain ("preamp_eq_hpf_slope"), 0.0f);
    curve.onSlopeStep (2, 1); // not a cut

    // A marker's drag is one gesture for its frequency and, with it, its gain.
    {
        qmtest::ParameterRecorder heard ({ &rig.p ("preamp_eq_lo_db"), &rig.p ("preamp_eq_lo_hz") });
        curve.onGesture (0, true);
        curve.onDrag (0, 200.0, 20.0);
        curve.onDrag (0, 210.0, 4.0);
        curve.onGesture (0, false);
        ASSERT_GE (heard.events.size(), 6u);
        EXPECT_TRUE (heard.events.front().endsWith ("begin"));
        EXPECT_TRUE (heard.events.back().endsWith ("end"));
        int open = 0;
        for (const auto& e : heard.events)
        {
            open += e.endsWith ("begin") ? 1 : e.endsWith ("end") ? -1
                                                                  : 0;
            if (e.contains ("value"))
            {
                EXPECT_EQ (open, 2) << e; // every value inside both gestures
            }
        }
        EXPECT_NEAR (rig.plain ("preamp_eq_lo_db"), 4.0f, 0.05f);
        EXPECT_NEAR (rig.plain ("preamp_eq_lo_hz"), 210.0f, 1.0f);
    }
    // +20 dB sets +15; marker 4 moves the HI knob (knob 3).
    curve.onDrag (0, 200.0, 20.0);
    EXPECT_FLOAT_EQ (rig.plain ("preamp_eq_lo_db"), 15.0f);
    curve.onDrag (4, 6000.0, -8.0);
    EXPECT_NEAR (eq.knobs[3]->getValue(), -8.0, 0.05);
    EXPECT_NEAR (rig.plain ("preamp_eq_hi_db"), -8.0f, 0.05f);
    // Bell 3's gain goes straight to its parameter.
    curve.onDrag (3, 3000.0, -30.0);
    EXPECT_FLOAT_EQ (rig.plain ("preamp_eq_b3_db"), -15.0f);

    // A double click on empty ground places bell 3 there; one on it removes it.
    curve.onAddAt (2500.0);
    EXPECT_NEAR (rig.plain ("preamp_eq_b3_hz"), 2500.0f, 1.0f);
    EXPECT_EQ (rig.plain ("preamp_eq_b3_on"), 1.0f);
    EXPECT_TRUE (curve.handles[3].visible);
    curve.onHandleDoubleClick (2);
    EXPECT_EQ (rig.plain ("preamp_eq_b3_on"), 1.0f);
    curve.onHandleDoubleClick (3);
    EXPECT_EQ (rig.plain ("preamp_eq_b3_on"), 0.0f);
    EXPECT_FALSE (curve.handles[3].visible);
    // With the device's own tone, neither.
    eq.setNativeResponse ([] (double) { return 0.0; });
    curve.onAddAt (800.0);
    EXPECT_EQ (rig.plain ("preamp_eq_b3_on"), 0.0f);
    EXPECT_NEAR (rig.plain ("preamp_eq_b3_hz"), 2500.0f, 1.0f);
    eq.setNativeResponse ({});

    // Modes are clamped to the two the amp has.
    eq.setMode (5, true);
    EXPECT_EQ (eq.eqMode, 1);
    EXPECT_TRUE (eq.deviceToneOffered);
    eq.setMode (-1, false);
    EXPECT_EQ (eq.eqMode, 0);
}

TEST (EqSection, ResetAllResetsTheTwentyAndNoBassParameter)
{
    Rig rig (qmtest::bassProduct(), true);
    auto& eq = *rig.section;
    for (const auto& id : EqSection::parameterIds())
    {
        auto& p = rig.p (id);
        p.setValueNotifyingHost (p.getDefaultValue() > 0.5f ? 0.1f : 0.9f);
    }
    rig.set ("bass_hpf", 0.0f);
    rig.set ("bass_lpf_hz_slap", 11000.0f);
    int resets = 0;
    bool allDefaultAtReset = false;
    eq.onReset = [&] {
        ++resets;
        allDefaultAtReset = true;
        for (const auto& id : EqSection::parameterIds())
            allDefaultAtReset = allDefaultAtReset && rig.p (id).getValue() == rig.p (id).getDefaultValue();
    };
    qmtest::ParameterRecorder heard (rig.p ("preamp_eq_lo_db"));
    eq.resetAll();
    EXPECT_EQ (resets, 1);
    EXPECT_TRUE (allDefaultAtReset);
    EXPECT_EQ (heard.events.front(), "begin");
    EXPECT_EQ (heard.events.back(), "end");
    EXPECT_EQ (rig.plain ("bass_hpf"), 0.0f);
    EXPECT_NEAR (rig.plain ("bass_lpf_hz_slap"), 11000.0f, 1.0f);
    EXPECT_EQ (EqSection::parameterIds().size(), 20);
}

TEST (EqSection, MarkersAndKnobsPerStandardAndMode)
{
    {
        Rig rig (products::varnel());
        auto& eq = *rig.section;
        const auto& m = eq.curve.handles;
        ASSERT_EQ (m.size(), 7u);
        const juce::uint32 colours[] { 0xff5ec8ff, 0xff62d2a2, 0xffb388ff, 0xff4dd0e1, 0xfff06292, 0xffff8a3d, 0xff9778ff };
        for (size_t i = 0; i < 7; ++i)
        {
            EXPECT_EQ (m[i].colour, colours[i]) << i;
            EXPECT_EQ (m[i].kind, i < 5 ? EqCurve::bell : EqCurve::cut) << i;
            EXPECT_EQ (m[i].visible, i != 3 && i < 5) << i; // bell 3 and the cuts are off by default
        }
        rig.set ("preamp_eq_b3_on", 1.0f);
        rig.set ("preamp_eq_hpf_on", 1.0f);
        rig.set ("preamp_eq_hpf_hz", 90.0f);
        EXPECT_TRUE (m[3].visible);
        EXPECT_TRUE (m[5].visible);
        EXPECT_NEAR (m[5].hz, 90.0, 0.5);
        EXPECT_FALSE (m[6].visible);

        // Knob texts: gains with a sign, device controls on a 0 … 10 scale.
        ASSERT_EQ (eq.knobs.size(), 4u);
        const juce::StringArray captions { "LO", "L MID", "H MID", "HI" };
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (eq.knobs[(size_t) i]->caption, captions[i]);
        for (auto [v, text] : { std::pair { 3.5, "+3.5" }, { 0.0, "0.0" }, { -2.0, "-2.0" } })
            EXPECT_EQ (eq.knobs[0]->formatValue (v), juce::String (text));

        // Device tone: device bands, their points on the curve, markers 0 … 4 hidden.
        std::vector<EqSection::Band> device (3);
        for (size_t i = 0; i < 3; ++i)
        {
            device[i].name = juce::String ("TONE ") + juce::String ((int) i);
            device[i].colour = EqSection::bandColours()[i];
            device[i].parameterId = "preamp_meas" + juce::String ((int) i + 1);
            device[i].isGain = false;
            device[i].frequency = i == 1 ? 0.0 : 200.0 * (double) (i + 1);
        }
        eq.setBands (device);
        eq.setNativeResponse ([] (double hz) { return hz > 1000.0 ? 3.0 : 0.0; });
        for (size_t i = 0; i < 5; ++i)
            EXPECT_FALSE (m[i].visible) << i;
        EXPECT_TRUE (m[5].visible);
        ASSERT_EQ (eq.curve.getPoints().size(), 2u);
        EXPECT_DOUBLE_EQ (eq.curve.getPoints()[1].hz, 600.0);
        EXPECT_EQ (eq.knobs[1]->formatValue (0.55), "5.5");
        EXPECT_DOUBLE_EQ (eq.knobs[1]->parseText ("7.5x"), 0.75);
        // The native response replaces the shelves and bells: only the cuts add to it.
        EXPECT_NEAR (eq.curveResponse (4000.0), 3.0, 0.01);

        // A first band with a pair text pairs nothing.
        auto first = device;
        first[0].pairText = [] (double v) { return juce::String (v, 2); };
        eq.setBands (first);
        EXPECT_EQ (eq.knobs[0]->caption, "TONE 0");
        EXPECT_TRUE (eq.knobs[0]->isValueShown());
        EXPECT_FALSE (eq.pairName.isVisible());
        // A second one does: the leader and the follower lose their captions.
        auto pair = device;
        pair[1].pairText = [] (double v) { return juce::String (juce::roundToInt (v * 1000)) + " Hz"; };
        eq.setBands (pair);
        EXPECT_TRUE (eq.knobs[0]->caption.isEmpty());
        EXPECT_TRUE (eq.knobs[1]->caption.isEmpty());
        EXPECT_FALSE (eq.knobs[1]->isValueShown());
        EXPECT_TRUE (eq.pairName.isVisible());
        EXPECT_TRUE (eq.pairName.text.startsWith ("TONE 0 ")) << eq.pairName.text;
    }
    {
        Rig rig (qmtest::bassProduct(), true);
        auto& eq = *rig.section;
        const auto& m = eq.curve.handles;
        rig.set ("preamp_eq_b3_on", 1.0f);
        rig.set ("bass_hpf_on", 1.0f);
        rig.set ("bass_lpf_on", 1.0f);
        rig.set ("preamp_eq_hpf_on", 1.0f);
        for (size_t i : { 2u, 3u, 5u, 6u })
            EXPECT_FALSE (m[i].visible) << i;
        EXPECT_EQ (m[0].kind, EqCurve::fixedBand);
        EXPECT_EQ (m[4].kind, EqCurve::fixedBand);
        EXPECT_EQ (m[1].kind, EqCurve::bell);
        ASSERT_EQ (eq.knobs.size(), 3u);
        EXPECT_EQ (eq.knobs[1]->caption, "MIDDLE");
        // MIDDLE sweeps 200 … 3000 Hz; marker 4 moves TREBLE (knob 2); marker 0 only BASS.
        eq.curve.onDrag (1, 100.0, 2.0);
        EXPECT_NEAR (rig.plain ("preamp_eq_b1_hz"), 200.0f, 1.0f);
        eq.curve.onDrag (1, 5000.0, 2.0);
        EXPECT_NEAR (rig.plain ("preamp_eq_b1_hz"), 3000.0f, 1.0f);
        eq.curve.onDrag (4, 6000.0, 5.0);
        EXPECT_NEAR (eq.knobs[2]->getValue(), 5.0, 0.05);
        eq.curve.onDrag (0, m[0].hz, -3.0); // a gain-only marker reports its own frequency
        EXPECT_NEAR (rig.plain ("preamp_eq_lo_db"), -3.0f, 0.05f);
        // No adding of bell 3 on bass.
        rig.set ("preamp_eq_b3_on", 0.0f);
        eq.curve.onAddAt (2500.0);
        EXPECT_EQ (rig.plain ("preamp_eq_b3_on"), 0.0f);

        // Four strings: "4 STR" and the switch on "4"; choosing "5" turns the cut on first.
        rig.set ("bass_hpf", 1.0f);
        EXPECT_EQ (eq.hpfSlope.textOverride(), "4 STR");
        EXPECT_EQ (eq.strSwitch.position, 0);
        rig.set ("bass_hpf", 0.0f);
        EXPECT_EQ (eq.hpfSlope.textOverride(), "5 STR");
        EXPECT_EQ (eq.strSwitch.position, 1);
        rig.set ("bass_hpf", 1.0f);
        rig.set ("bass_hpf_on", 0.0f);
        qmtest::ParameterRecorder heard ({ &rig.p ("bass_hpf_on"), &rig.p ("bass_hpf") });
        eq.strSwitch.setPosition (1, true);
        EXPECT_EQ (heard.events, (std::vector<juce::String> { "bass_hpf_on begin", "bass_hpf_on value 1.0000", "bass_hpf_on end",
                                                              "bass_hpf begin", "bass_hpf value 0.0000", "bass_hpf end" }));
        EXPECT_EQ (eq.lpfSlope.textOverride(), "FINGERS");
        // The cuts stay lit when the block is dimmed.
        rig.frame.setPower (false, false);
        EXPECT_EQ (eq.hpfSlope.getAlpha(), 1.0f);
        EXPECT_LT (eq.knobs[0]->getAlpha(), 0.5f);
    }
}

TEST (EqSection, LayoutAsNumbers)
{
    Rig rig (products::varnel());
    auto& eq = *rig.section;
    eq.layoutControls ({ 0, 0, 400, 72 });
    EXPECT_EQ (eq.hpfLabel.getBounds(), juce::Rectangle<int> (0, 0, 64, 14));
    EXPECT_EQ (eq.hpfSlope.getBounds(), juce::Rectangle<int> (0, 54, 64, 18));
    EXPECT_EQ (eq.hpfSwitch.getBounds(), juce::Rectangle<int> (17, 34, 30, 16));
    EXPECT_EQ (eq.lpfLabel.getBounds(), juce::Rectangle<int> (336, 0, 64, 14));
    EXPECT_EQ (eq.lpfSwitch.getBounds(), juce::Rectangle<int> (353, 34, 30, 16));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (eq.knobs[(size_t) i]->getBounds(), juce::Rectangle<int> (64 + 68 * i, 0, 68, 72)) << i;
    EXPECT_TRUE (eq.extraArea[0].isEmpty());

    // Extra areas beside the cut columns, cut to end at the switches' bottom.
    eq.extraWidth[0] = 40;
    eq.extraWidth[1] = 30;
    eq.layoutControls ({ 0, 10, 400, 72 });
    EXPECT_EQ (eq.extraArea[0], juce::Rectangle<int> (64, 10, 40, 50));
    EXPECT_EQ (eq.extraArea[1], juce::Rectangle<int> (306, 10, 30, 50));
    EXPECT_EQ (eq.knobs[0]->getBounds(), juce::Rectangle<int> (104, 10, 50, 72));
    eq.extraWidth[0] = eq.extraWidth[1] = 0;

    // A pair: S = 72 − 14 − 16 = 42 in a column of 272, the group 92 wide from x 154.
    std::vector<EqSection::Band> pair (2);
    pair[0].name = "BRIGHT";
    pair[0].parameterId = "preamp_meas1";
    pair[1].name = "FREQ";
    pair[1].parameterId = "preamp_meas2";
    pair[1].pairText = [] (double v) { return juce::String (v, 1); };
    eq.setBands (pair);
    eq.layoutControls ({ 0, 0, 400, 72 });
    EXPECT_EQ (eq.knobs[0]->getBounds(), juce::Rectangle<int> (154, 0, 42, 72));
    EXPECT_EQ (eq.knobs[1]->getBounds(), juce::Rectangle<int> (200, 0, 46, 72));
    EXPECT_EQ (eq.pairName.getBounds(), juce::Rectangle<int> (114, 0, 172, 14));
    EXPECT_EQ (eq.knobs[1]->captionHeight, eq.knobs[0]->captionHeight);

    // A narrow FINGERS combo ends its text 12 px inside its right edge, reaching past its left.
    Rig bassRig (qmtest::bassProduct(), true);
    auto& lpf = bassRig.section->lpfSlope;
    lpf.setBounds (0, 0, 40, 18);
    const auto area = lpf.textArea();
    EXPECT_FLOAT_EQ (area.getRight(), 28.0f);
    EXPECT_LT (area.getX(), 0.0f);
    EXPECT_FLOAT_EQ (area.getWidth(), face::trackedTextWidth ("FINGERS", ui::font (13.0f), 0.04f) + 2.0f);
    // Wide enough, the text is centred left of the chevron.
    lpf.setBounds (0, 0, 120, 18);
    EXPECT_EQ (lpf.textArea(), juce::Rectangle<float> (0.0f, 0.0f, 109.0f, 18.0f));
    // Without a value and a text override a combo paints nothing.
    EqSection::SlopeCombo bare;
    bare.setSize (60, 18);
    EXPECT_EQ (qmtest::peakAlpha (qmtest::snapshot (bare, "bare-combo")), 0);

    // The bass row: STR and STYL columns from their switches' widths.
    auto& bass = *bassRig.section;
    bass.extraWidth[0] = 1;
    bass.layoutControls ({ 0, 0, 400, 72 });
    EXPECT_TRUE (bass.bassRowShown);
    EXPECT_FALSE (bass.hpfSlope.isVisible());
    const float fL = bass.strSwitch.captionWidth;
    bass.strSwitch.captionWidth = -1.0f;
    EXPECT_FLOAT_EQ (fL, bass.strSwitch.leftWidth());
    const int wl = (int) std::ceil (fL + 40.0f + bass.strSwitch.rightWidth()) + 2;
    EXPECT_EQ (bass.strSwitch.getBounds(), juce::Rectangle<int> (0, 72 / 3 - 12, wl, 24));
    EXPECT_EQ (bass.extraArea[0], juce::Rectangle<int> (0, 2 * 72 / 3 - 12, wl, 24));
    EXPECT_TRUE (bass.extraArea[1].isEmpty());
    EXPECT_EQ (bass.stylSwitch.getRight(), 400);
    EXPECT_EQ (bass.knobs[0]->getX(), wl);
    bass.extraWidth[0] = 0;
    bass.layoutControls ({ 0, 0, 400, 72 });
    EXPECT_FALSE (bass.bassRowShown);
    EXPECT_TRUE (bass.hpfSlope.isVisible());
    EXPECT_FALSE (bass.strSwitch.isVisible());

    // There the cut columns widen just enough to hold the longest combo text, FINGERS, inside
    // its combo; the guitar columns above keep 64.
    const int wide = bass.lpfSlope.getWidth();
    EXPECT_GT (wide, 64);
    EXPECT_EQ (bass.hpfSlope.getBounds(), juce::Rectangle<int> (0, 54, wide, 18));
    EXPECT_EQ (bass.lpfSlope.getBounds(), juce::Rectangle<int> (400 - wide, 54, wide, 18));
    EXPECT_EQ (bass.knobs[0]->getX(), wide);
    ASSERT_EQ (bass.lpfSlope.textOverride(), "FINGERS");
    EXPECT_GE (bass.lpfSlope.textArea().getX(), 0.0f);
    bass.lpfSlope.setSize (wide - 1, 18);
    EXPECT_LT (bass.lpfSlope.textArea().getX(), 0.0f);
}

class EqSectionMenus : public ::testing::Test
{
protected:
    Rig rig { products::varnel() };
};

TEST_F (EqSectionMenus, SlopeListResetAndAnswersAfterTheSectionWent)
{
    auto& eq = *rig.section;
    eq.hpfSlope.setSize (64, 18);
    rig.set ("preamp_eq_hpf_slope", 1.0f);
    {
        qmtest::MenuHook hook (3);
        eq.hpfSlope.mouseDown (qmtest::mouseAt (eq.hpfSlope, { 10.0f, 9.0f }, qmtest::leftButton));
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u);
        const auto& items = hook.menus[0];
        ASSERT_EQ (items.size(), 5u);
        const char* texts[] { "6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct", "48 dB/oct" };
        for (size_t i = 0; i < 5; ++i)
        {
            EXPECT_EQ (items[i].text, texts[i]);
            EXPECT_EQ (items[i].id, (int) i + 1);
            EXPECT_EQ (items[i].ticked, i == 1);
        }
        EXPECT_EQ (rig.plain ("preamp_eq_hpf_slope"), 2.0f);
    }
    int resets = 0;
    eq.onReset = [&] { ++resets; };
    rig.set ("preamp_eq_lo_db", 5.0f);
    for (int answer : { 0, 7 })
    {
        qmtest::MenuHook hook (answer);
        eq.showResetMenu ({ 100, 100 });
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u);
        EXPECT_EQ (hook.menus[0].size(), 1u);
        EXPECT_EQ (hook.menus[0][0].text, "RESET");
        EXPECT_EQ (hook.menus[0][0].id, 100);
    }
    EXPECT_EQ (resets, 0);
    EXPECT_FLOAT_EQ (rig.plain ("preamp_eq_lo_db"), 5.0f);
    {
        qmtest::MenuHook hook (100);
        eq.curve.onRightClick ({ 50, 50 });
        qmtest::settleMenus();
        EXPECT_EQ (resets, 1);
        EXPECT_FLOAT_EQ (rig.plain ("preamp_eq_lo_db"), 0.0f);
        // The panel's own menu takes the place of the reset menu when it has one.
        juce::Point<int> asked;
        eq.onCurveMenu = [&] (juce::Point<int> p) { asked = p; };
        eq.curve.onRightClick ({ 7, 8 });
        qmtest::settleMenus();
        EXPECT_EQ (asked, juce::Point<int> (7, 8));
        EXPECT_EQ (hook.menus.size(), 1u);
    }
    // Answered after the section went: nothing happens.
    {
        qmtest::MenuHook hook (100);
        rig.set ("preamp_eq_lo_db", 5.0f);
        eq.showResetMenu ({ 10, 10 });
        eq.hpfSlope.mouseDown (qmtest::mouseAt (eq.hpfSlope, { 10.0f, 9.0f }, qmtest::leftButton));
        rig.section.reset();
        qmtest::settleMenus();
        EXPECT_EQ (resets, 1);
        EXPECT_FLOAT_EQ (rig.plain ("preamp_eq_lo_db"), 5.0f);
    }
}

TEST (EqSection, SpectraFollowTheTapsWhileShown)
{
    Rig rig (products::varnel());
    auto& eq = *rig.section;
    std::atomic<bool> spectraOn { true };
    eq.showSpectra = &spectraOn;
    eq.setCurveBounds ({ 0, 0, 400, 160 });
    eq.setShown (true);
    EXPECT_TRUE (eq.isRunning());
    rig.processor.setAmpTapOrder (11);

    const auto picture = [&] (const juce::String& name) { return qmtest::snapshot (eq.curve, name); };
    const auto quiet = picture ("quiet");
    // A 1 kHz tone through the amp, the timer stepped after each few blocks.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    double phase = 0.0;
    const auto playTone = [&] (double amplitude, int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 256; ++i, phase += 2.0 * pi * 1000.0 / 48000.0)
                buffer.setSample (0, i, (float) (amplitude * std::sin (phase)));
            buffer.copyFrom (1, 0, buffer, 0, 0, 256);
            rig.processor.processBlock (buffer, midi);
            if (b % 4 == 3)
                eq.timerCallback();
        }
    };
    playTone (0.3, 400);
    const auto bin = [] (double hz) { return (size_t) std::lround (hz * 2048.0 / 48000.0); };
    for (auto* s : { eq.preSpectrum.get(), eq.postSpectrum.get() })
    {
        EXPECT_GT (s->smoothedDb[bin (1000.0)], -40.0f);
        EXPECT_GT (s->smoothedDb[bin (1000.0)], s->smoothedDb[bin (300.0)] + 20.0f);
    }
    const auto playing = picture ("playing");
    // The fills rise at the tone's x and not at 100 Hz: the highest changed pixel of each column.
    const auto topChanged = [&] (int x) {
        for (int y = 0; y < 160; ++y)
            if (! qmtest::near (quiet.getPixelAt (x, y), playing.getPixelAt (x, y), 6))
                return y;
        return 160;
    };
    const int x1k = juce::roundToInt (std::log (1000.0 / 20.0) / std::log (1000.0) * 400.0);
    const int x100 = juce::roundToInt (std::log (100.0 / 20.0) / std::log (1000.0) * 400.0);
    EXPECT_LT (topChanged (x1k), 100);
    EXPECT_LT (topChanged (x1k) + 30, topChanged (x100));
    // Orange (after the EQ) over the blue-grey (before it) where the tone stands.
    const auto tint = playing.getPixelAt (x1k, 120);
    EXPECT_GT (tint.getRed(), quiet.getPixelAt (x1k, 120).getRed());

    // The setting off: no spectra, but the curve still follows the EQ.
    spectraOn = false;
    const auto off = picture ("spectra-off");
    EXPECT_TRUE (qmtest::sameWithin (off, quiet, { 2, 0.0 }));
    rig.set ("preamp_eq_lo_db", 12.0f);
    EXPECT_FALSE (qmtest::sameWithin (picture ("spectra-off-shelf"), off, { 2, 0.0 }));
    rig.set ("preamp_eq_lo_db", 0.0f);

    // Hidden, a quieter tone still moves the analysers but asks no repaint of the curve past
    // the one that takes the spectra away; shown again, the next tick repaints it at once.
    auto& log = qmtest::RepaintLog::on (eq.curve, true);
    const float loud = eq.postSpectrum->smoothedDb[bin (1000.0)];
    playTone (0.05, 40);
    EXPECT_LT (eq.postSpectrum->smoothedDb[bin (1000.0)], loud - 6.0f) << "fed while hidden";
    EXPECT_EQ (log.wholes, 1) << "the spectra went, and nothing after";
    EXPECT_EQ (log.count(), 1);
    log.clear();
    spectraOn = true;
    eq.timerCallback();
    EXPECT_GE (log.wholes, 1) << "shown again at once";
    playTone (0.05, 8);
    EXPECT_GT (log.count(), 1) << "and following the taps";
    eq.curve.setCachedComponentImage (nullptr);

    // A window of another order is taken but not analysed.
    rig.processor.setAmpTapOrder (12);
    auto& post = rig.processor.chain().tap (chain::ChainCore::Tap::ampEq);
    const float held = eq.postSpectrum->smoothedDb[bin (1000.0)];
    for (int b = 0; b < 40 && ! post.ready.load(); ++b)
        rig.processor.processBlock (buffer, midi);
    ASSERT_TRUE (post.ready.load());
    ASSERT_EQ (post.windowOrder, 12);
    const int age = eq.postSpectrum->frameAge;
    eq.timerCallback();
    EXPECT_FALSE (post.ready.load());
    EXPECT_EQ (eq.postSpectrum->frameAge, age + 1);
    EXPECT_FLOAT_EQ (eq.postSpectrum->smoothedDb[bin (1000.0)], held);

    eq.setShown (false);
    EXPECT_FALSE (eq.isRunning());
    EXPECT_FALSE (eq.curve.isVisible());
}

TEST (EqSection, Golden)
{
    Rig rig (products::varnel());
    auto& eq = *rig.section;
    std::atomic<bool> spectraOff { false };
    eq.showSpectra = &spectraOff;
    rig.frame.setSize (420, 260);
    eq.setCurveBounds ({ 10, 10, 400, 160 });
    eq.layoutControls ({ 10, 180, 400, 72 });
    rig.set ("preamp_eq_lo_db", 4.0f);
    rig.set ("preamp_eq_b2_db", -6.0f);
    rig.set ("preamp_eq_hpf_on", 1.0f);
    rig.set ("preamp_eq_b3_on", 1.0f);
    rig.set ("preamp_eq_b3_db", 7.0f);
    juce::Image sheet (juce::Image::ARGB, 420, 260, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (ui::theme::backdrop);
        g.drawImageAt (qmtest::snapshot (rig.frame, "eq-section-bare"), 0, 0);
    }
    qmtest::saveShot (sheet, "eq-section");
    expectMatchesGolden (sheet, "editor/amp", "eq-section");
}
TEST (EqSection, BassCutMenusFromTheCombosAndTheRowSwitches)
{
    Rig rig (qmtest::bassProduct(), true);
    auto& eq = *rig.section;
    rig.set ("bass_hpf_on", 1.0f);
    rig.set ("bass_lpf_on", 0.0f);
    eq.hpfSlope.setSize (64, 18);
    eq.lpfSlope.setSize (64, 18);
    struct Opened
    {
        juce::Component* at;
        bool ticked;
        const char* toggles;
    };
    for (const auto& o : { Opened { &eq.hpfSlope, true, "bass_hpf_on" }, Opened { &eq.lpfSlope, false, "bass_lpf_on" },
                           Opened { &eq.strSwitch, false, "bass_hpf_on" }, Opened { &eq.stylSwitch, true, "bass_lpf_on" } })
    {
        qmtest::MenuHook hook (1); // the "ON" item
        const auto button = o.at == &eq.hpfSlope || o.at == &eq.lpfSlope ? qmtest::leftButton : qmtest::rightButton;
        o.at->mouseDown (qmtest::mouseAt (*o.at, { 5.0f, 5.0f }, button));
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u) << o.toggles;
        const auto& items = hook.menus[0];
        ASSERT_FALSE (items.empty());
        EXPECT_EQ (items[0].text, "ON");
        EXPECT_EQ (items[0].ticked, o.ticked) << o.toggles;
        EXPECT_EQ (items.back().text, "RESET");
        EXPECT_EQ (rig.plain (o.toggles) > 0.5f, ! o.ticked) << o.toggles;
    }
}
} // namespace
