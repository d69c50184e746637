// The whole chain of every product on a real recording, a real capture and a real cabinet:
// with every block off but the amp and the cabinet, what comes out is the capture's own render
// (the model layer, fed the guitar input's 50 Hz high-pass) convolved with the cabinet's
// response by direct convolution, late by the reported latency; each block the product offers
// changes that sound when switched on; bypassed or with the amp off, the output is the input
// late by the latency the path keeps, and neither switch clicks.

#include "capture/CaptureTestUtil.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "support/Fixtures.h"
#include "support/JuceFixtures.h"
#include "support/Measure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

namespace
{
const Product* const everyProduct[] = { &products::varnel(), &products::corvane(), &products::tamsel(),
                                        &products::ostrel(), &products::kelbry(), &products::vintry() };

void setPlain (AmpProcessor& processor, const char* id, float plain)
{
    if (auto* parameter = processor.parameters().getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Plays the mono signal on both channels in blocks; channel 0 of the output.
std::vector<float> play (AmpProcessor& processor, const std::vector<float>& signal, int blockSize)
{
    std::vector<float> out (signal.size());
    juce::MidiBuffer midi;
    for (size_t pos = 0; pos < signal.size(); pos += (size_t) blockSize)
    {
        const int n = (int) std::min<size_t> ((size_t) blockSize, signal.size() - pos);
        juce::AudioBuffer<float> buffer (2, n);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal.data() + pos, n);
        processor.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), n, out.begin() + (long) pos);
    }
    return out;
}

// ac10.nam as a pack of its own.
class CapturePack
{
public:
    CapturePack()
    {
        std::filesystem::create_directories (dir.path() / "AC");
        std::ofstream (dir.path() / "AC" / "rig.json")
            << R"({"format":"varnelrig","rig_id":"ac","chain":[{"kind":"nam","files":[{"file":"ac10.nam"}]}]})";
        std::filesystem::copy_file (qmtest::fixture ("nam/ac10.nam"), dir.path() / "AC" / "ac10.nam");
    }
    juce::File folder() const { return juce::File (dir.path().string()); }

private:
    qmtest::TempDir dir;
};

// Every block off but the amp and the cabinet, one channel through the chain.
void ampAndCabinetOnly (AmpProcessor& processor)
{
    for (const char* off : { "gate_on", "comp_on", "phaser_on", "delay_on", "reverb_on", "limiter_on", "drive_present",
                             "tuner_mute", "preamp_boost" })
        setPlain (processor, off, 0.0f);
    for (const char* on : { "preamp_on", "cab_on" })
        setPlain (processor, on, 1.0f);
    setPlain (processor, "stereo_mode", 0.0f);
    setPlain (processor, "out_trim", 0.0f);
}

// Prepares the processor, a product of its own or the flagship, with every block off but the
// amp and the cabinet and then `setUp`'s settings, and loads the pack's capture into it:
// silence runs and the block is pumped
// until the capture plays in both slots and every fade is over. With `cabinet`, the Celestion
// response follows as the user's impulse response, installed by the processor's own pump.
void loadRig (AmpProcessor& processor, const CapturePack& pack, double rate, int blockSize, bool cabinet,
              const std::function<void (AmpProcessor&)>& setUp = {})
{
    ampAndCabinetOnly (processor);
    if (setUp)
        setUp (processor);
    processor.prepareToPlay (rate, blockSize);
    auto& block = processor.capturedBlock();
    juce::Array<device::DeviceLibrary::Pack> found;
    device::DeviceLibrary::scanFolder (pack.folder(), false, found, {}, 0, nullptr);
    block.setPacks (found);
    ASSERT_EQ (block.packs().size(), 1);
    block.select (0);
    const std::vector<float> silence ((size_t) blockSize, 0.0f);
    for (int i = 0; i < 400; ++i)
    {
        play (processor, silence, blockSize);
        block.pump (&processor.capturePool());
        ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return ! block.player().isLoadPending(); }));
    }
    if (cabinet)
    {
        const auto expectedLength = qmtest::readWavFixture ("ir/cab_celestion_48k.wav", 48000).size();
        juce::String why;
        ASSERT_TRUE (processor.loadUserIr (juce::File (qmtest::fixture ("ir/cab_celestion_48k.wav").string()), &why)) << why;
        ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] {
            processor.pumpCabinet();
            return processor.chain().cabinet().heldResponse().size() == expectedLength;
        }));
    }
    play (processor, std::vector<float> (24000, 0.0f), blockSize);
    processor.checkBypassWire();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

double rmsOf (const std::vector<float>& v, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        sum += (double) v[i] * v[i];
    return std::sqrt (sum / (double) std::max<size_t> (v.size() - from, 1));
}

// The level of a - b against the level of b, in dB, from sample `from` on.
double changeDb (const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
    std::vector<float> difference (b.size());
    for (size_t i = 0; i < b.size(); ++i)
        difference[i] = a[i] - b[i];
    return 20.0 * std::log10 (std::max (rmsOf (difference, from), 1e-30) / rmsOf (b, from));
}
} // namespace

TEST (ChainRender, AmpAndCabinetAloneAreTheCaptureConvolvedWithTheCabinet)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    // From 0.6 s of the recording: quiet at first, the first note from 0.8 s.
    const auto di = qmtest::readWavFixture ("audio/di_guitar_lead.wav", 24000, 28800);
    const auto raw = qmtest::readWavFixture ("ir/cab_celestion_48k.wav", 48000);
    ASSERT_EQ (di.size(), 24000u);
    const CapturePack pack;

    for (const Product* product : everyProduct)
    {
        SCOPED_TRACE (product->name);
        AmpProcessor processor (*product);
        ASSERT_NO_FATAL_FAILURE (loadRig (processor, pack, rate, blockSize, true));
        const auto shaping = processor.chain().cabinet().shaping();
        ASSERT_FALSE (shaping.trimOn || shaping.hpfOn || shaping.lpfOn || shaping.invert) << "the response is played as it is";

        const auto out = play (processor, di, blockSize);
        const int late = processor.getLatencySamples();
        EXPECT_EQ (late, processor.chain().limiterLatency() + processor.capturedBlock().latencySamples());

        // The model layer's own render of the high-passed input after as long a silence as the
        // chain heard before it (what a capture gives for silence rings through the cabinet too),
        // then the delay.
        constexpr size_t lead = 32768;
        std::vector<double> input (lead, 0.0);
        input.insert (input.end(), di.begin(), di.end());
        input = qmtest::butterworthHighPass (input, 50.0, rate);
        mirelka::nam::NamStage stage;
        ASSERT_TRUE (capturetest::loadStage (stage, capturetest::fixtureBytes ("nam/ac10.nam"), rate, blockSize, 1));
        const auto amp = capturetest::renderStage (stage, std::vector<float> (input.begin(), input.end()), blockSize, true);
        std::vector<double> x (amp.size(), (double) amp.front());
        for (size_t i = (size_t) late; i < x.size(); ++i)
            x[i] = amp[i - (size_t) late];

        // The cabinet: the file's response at the loudness gain fitted here, its silent edges
        // cut as the convolver cuts them.
        const auto expected = qmtest::cabinetReference (x, raw, out, lead);
        double worst = 0.0, peak = 0.0;
        bool finite = true;
        for (size_t i = 0; i < out.size(); ++i)
        {
            finite = finite && std::isfinite (out[i]);
            worst = std::max (worst, std::abs (out[i] - expected[i]));
            peak = std::max (peak, std::abs (expected[i]));
        }
        EXPECT_TRUE (finite);
        ASSERT_GT (peak, 0.01) << "not silent";
        EXPECT_LT (20.0 * std::log10 (worst / peak), -90.0);
    }
}

// Each block a product offers, switched on in turn over the amp and the cabinet with settings
// that make it heard, changes the render of the recording by more than a floor below that
// render's level (the amp and the cabinet are switched off from it instead). The same render
// played again after all the others differs by less than -80 dB, so what a block changes is
// the block's own. Measured with these settings, alike on every product: tuner mute 0, gate
// -13, compressor -18, drive +2, amp +13, phaser 0, delay -4, reverb -10, cabinet +4 and
// limiter -1 dB.
TEST (ChainRender, SwitchingEachOfferedBlockOnChangesTheRecordingAboveAFloor)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    const auto di = qmtest::readWavFixture ("audio/di_guitar_lead.wav", 72000, 28800);
    ASSERT_EQ (di.size(), 72000u);
    const size_t from = 4800;
    const CapturePack pack;

    using Settings = std::vector<std::pair<const char*, float>>;
    struct BlockCase
    {
        int block;
        Settings on;        // the switch and what makes the block heard
        bool inTheBaseline; // the amp and the cabinet: switched off from the baseline instead
        double floorDb;
        Settings both {}; // what the renders with the block off and on share
    };
    const BlockCase cases[] = {
        { blocks::tuner, { { "tuner_on", 1.0f }, { "tuner_mute", 1.0f } }, false, -3.0 },
        { blocks::gate, { { "gate_on", 1.0f }, { "gate_threshold", -30.0f } }, false, -20.0 },
        { blocks::comp, { { "comp_present", 1.0f }, { "comp_on", 1.0f }, { "comp", 1.0f }, { "comp_threshold", -36.0f }, { "comp_ratio", 8.0f } }, false, -25.0 },
        { blocks::drive, { { "drive_present", 1.0f }, { "drive_on", 1.0f }, { "drive_gain", 7.0f } }, false, -15.0 },
        { blocks::amp, { { "preamp_on", 0.0f } }, true, -10.0 },
        { blocks::phaser, { { "phaser_on", 1.0f }, { "phaser_mix", 60.0f }, { "phaser_depth", 0.9f } }, false, -20.0 },
        { blocks::delay, { { "delay_present", 1.0f }, { "delay_on", 1.0f }, { "delay_sync", 0.0f }, { "delay_time_ms", 20.0f }, { "delay_mix", 60.0f } }, false, -15.0 },
        { blocks::reverb, { { "reverb_present", 1.0f }, { "reverb_on", 1.0f }, { "reverb_mix", 80.0f } }, false, -25.0 },
        { blocks::cabinet, { { "cab_on", 0.0f } }, true, -10.0 },
        // The output raised 24 dB into a ceiling of -3 dB, for the limiter to hold down.
        { blocks::limiter, { { "limiter_on", 1.0f }, { "limiter_ceiling", -3.0f } }, false, -15.0, { { "out_trim", 24.0f } } },
    };

    for (const Product* product : everyProduct)
    {
        SCOPED_TRACE (product->name);
        AmpProcessor processor (*product);
        ASSERT_NO_FATAL_FAILURE (loadRig (processor, pack, rate, blockSize, true));

        // A render with the given settings over the baseline: after the faders have moved, the
        // stages' running states are cleared and their tails played out in silence.
        const auto renderWith = [&] (const Settings& settings) {
            ampAndCabinetOnly (processor);
            for (const auto& [id, value] : settings)
                setPlain (processor, id, value);
            play (processor, std::vector<float> (4800, 0.0f), blockSize);
            processor.chain().reset();
            play (processor, std::vector<float> (48000, 0.0f), blockSize);
            return play (processor, di, blockSize);
        };
        const auto baseline = renderWith ({});
        ASSERT_GT (rmsOf (baseline, from), 1e-3) << "not silent";

        for (int n = 0; n < blocks::count; ++n)
        {
            // Every block the product offers with a switch it follows is in the table.
            const char* name = blockTable[(size_t) n].label;
            const char* onId = blockTable[(size_t) n].onParameter;
            if (! processor.hasBlock (n) || onId == nullptr || processor.parameters().getRawParameterValue (onId) == nullptr)
                continue;
            setPlain (processor, onId, 0.0f);
            const bool followsItsSwitch = ! processor.blockRuns (n);
            ampAndCabinetOnly (processor);
            if (! followsItsSwitch)
                continue;
            const auto* c = std::find_if (std::begin (cases), std::end (cases), [n] (const BlockCase& b) { return b.block == n; });
            if (c == std::end (cases))
            {
                ADD_FAILURE() << name << " is offered but not in the table";
                continue;
            }
            const auto off = c->both.empty() ? baseline : renderWith (c->both);
            auto settings = c->both;
            settings.insert (settings.end(), c->on.begin(), c->on.end());
            const auto render = renderWith (settings);
            ASSERT_EQ (processor.blockRuns (n), ! c->inTheBaseline) << name;
            for (float v : render)
                ASSERT_TRUE (std::isfinite (v)) << name;
            const double change = c->inTheBaseline ? changeDb (off, render, from) : changeDb (render, off, from);
            EXPECT_GT (change, c->floorDb) << name;
        }
        const auto again = renderWith ({});
        EXPECT_LT (changeDb (again, baseline, from), -80.0) << "the same settings render the same";
    }
}

namespace
{
// What a switch turns the output into.
struct Dry
{
    std::vector<double> signal; ///< what the output turns into
    size_t late = 0;            ///< samples the path delays it after the switch
};

// Renders the recording through two processors set up alike, `turn` applied at the
// sample `at` of one of them, and checks that the switch crossfades from the steady render
// to `dry` within 15 ms without a click: every step of the output stays within the larger
// step of the two signals it moves between plus what the fade's own step adds, and from the
// end of the fade (and of `late` samples more, the delay the path adds after the switch) on
// the output is `dry` to within `tolerance` (0 asks for sample equality).
void checkSwitchToDry (const Product& product, const std::function<void (AmpProcessor&)>& setUp,
                       const std::function<void (AmpProcessor&)>& turn, const std::vector<float>& input,
                       const std::function<Dry (AmpProcessor&)>& dryOf, double rate, int blockSize, size_t at, double tolerance)
{
    const CapturePack pack;
    std::vector<float> out[2];
    Dry afterSwitch;
    for (int twin = 0; twin < 2; ++twin)
    {
        AmpProcessor processor (product);
        ASSERT_NO_FATAL_FAILURE (loadRig (processor, pack, rate, blockSize, true, setUp));
        const std::vector<float> head (input.begin(), input.begin() + (long) at);
        const std::vector<float> tail (input.begin() + (long) at, input.end());
        out[twin] = play (processor, head, blockSize);
        if (twin == 1)
            turn (processor);
        const auto rest = play (processor, tail, blockSize);
        out[twin].insert (out[twin].end(), rest.begin(), rest.end());
        if (twin == 1)
            afterSwitch = dryOf (processor);
    }
    const auto& steady = out[0];
    const auto& heard = out[1];
    const auto& dry = afterSwitch.signal;
    ASSERT_EQ (dry.size(), heard.size());
    // Their captures land at moments of their own, so the twins agree only to rounding.
    double apart = 0.0;
    for (size_t i = 0; i < at; ++i)
        apart = std::max (apart, (double) std::abs (heard[i] - steady[i]));
    ASSERT_LT (apart, 1e-6) << "the twins play alike before the switch";

    const double step = 1.0 / (0.015 * rate);
    const size_t fadeEnd = at + (size_t) std::ceil (0.015 * rate) + afterSwitch.late;
    double worstExcess = -1.0;
    for (size_t i = at; i < heard.size(); ++i)
    {
        const double allowed = std::max ((double) std::abs (steady[i] - steady[i - 1]), std::abs (dry[i] - dry[i - 1]))
                               + step * std::abs (steady[i - 1] - dry[i - 1]) + 2e-6;
        worstExcess = std::max (worstExcess, (double) std::abs (heard[i] - heard[i - 1]) - allowed);
    }
    EXPECT_LE (worstExcess, 0.0) << "a step beyond the fade's at " << rate;

    double worst = 0.0;
    int mismatches = 0;
    for (size_t i = fadeEnd; i < heard.size(); ++i)
    {
        worst = std::max (worst, std::abs (heard[i] - dry[i]));
        mismatches += (float) dry[i] != heard[i];
    }
    if (tolerance == 0.0)
        EXPECT_EQ (mismatches, 0) << rate;
    else
        EXPECT_LT (worst, tolerance) << rate;
    // The dry signal is not the processed one: the switch was heard.
    EXPECT_GT (changeDb (heard, steady, fadeEnd), -20.0) << rate;
}
} // namespace

// Two switches with a capture playing, at every common rate. The plug-in's bypass, with the
// cabinet, the limiter and the drive in the chain: after the 15 ms fade the output is the
// input late by exactly the reported latency (the capture's, the limiter's and the drive's),
// sample for sample. The amp switched off: the output is the input through the guitar input's
// 50 Hz high-pass, late by the capture's latency and the limiter's, and the amp's output level
// reads silence; so also for a console amp and at blocks shorter than the capture's latency
// (61 samples at 44.1 kHz, 96 at 96 kHz), where the amp's dry path had to grow to it.
TEST (ChainRender, BypassAndTheAmpOffLeaveTheInputLateByTheLatencyTheyKeep)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto di = qmtest::readWavFixture ("audio/di_guitar_lead.wav", 48000, 38400);
    struct Case
    {
        bool bypass;
        const Product* product;
        double rate;
        int block;
    };
    const Case cases[] = {
        { true, &products::varnel(), 44100.0, 256 },
        { true, &products::varnel(), 48000.0, 256 },
        { true, &products::varnel(), 96000.0, 256 },
        { false, &products::varnel(), 44100.0, 256 },
        { false, &products::varnel(), 48000.0, 256 },
        { false, &products::varnel(), 96000.0, 256 },
        { false, &products::varnel(), 48000.0, 512 },
        { false, &products::varnel(), 44100.0, 100 },
        { false, &products::varnel(), 44100.0, 32 },
        { false, &products::vintry(), 96000.0, 64 },
    };
    for (const auto& [bypass, product, rate, block] : cases)
    {
        SCOPED_TRACE (bypass ? "bypass" : "amp off");
        SCOPED_TRACE (product->name + juce::String (" block ") + juce::String (block));
        const auto setUp = [bypass] (AmpProcessor& processor) {
            setPlain (processor, bypass ? "drive_present" : "cab_on", bypass ? 1.0f : 0.0f);
            setPlain (processor, "limiter_on", bypass ? 1.0f : 0.0f);
        };
        const auto turn = [bypass] (AmpProcessor& processor) {
            if (bypass)
                processor.getBypassParameter()->setValueNotifyingHost (1.0f);
            else
                setPlain (processor, "preamp_on", 0.0f);
        };
        int captureLatency = 0;
        const auto dryOf = [&] (AmpProcessor& processor) {
            captureLatency = processor.capturedBlock().latencySamples();
            const int limiter = processor.chain().limiterLatency();
            const int late = captureLatency + limiter + (bypass ? 63 : 0);
            EXPECT_EQ (late, processor.getLatencySamples());
            if (! bypass)
            {
                EXPECT_EQ (processor.chain().meters().ampOutputLevelDb.load(), -90.0f);
            }
            // The amp's crossfade reaches the output through the limiter's delay.
            Dry d { std::vector<double> (di.size(), 0.0), bypass ? 0 : (size_t) limiter };
            for (size_t i = (size_t) late; i < di.size(); ++i)
                d.signal[i] = di[i - (size_t) late];
            if (! bypass)
                d.signal = qmtest::butterworthHighPass (d.signal, 50.0, rate);
            return d;
        };
        checkSwitchToDry (*product, setUp, turn, di, dryOf, rate, block, 20480, bypass ? 0.0 : 1e-5);
        EXPECT_EQ (captureLatency > 0, rate != 48000.0) << rate << ": captures convert only away from their own rate";
    }
}

// A processor prepared again while its capture plays starts with the amp where it stands:
// what it plays from the first sample is what it plays after a second of silence, and that
// is the capture's sound (the amp switched off before the preparation plays another).
TEST (ChainRender, PreparedAgainTheAmpPlaysItsCaptureFromTheFirstSample)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto di = qmtest::readWavFixture ("audio/di_guitar_lead.wav", 48000, 9600);
    const CapturePack pack;
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        const auto rendered = [&] (bool stoodStill, bool ampOn) {
            AmpProcessor processor (products::varnel());
            loadRig (processor, pack, rate, 256, false);
            setPlain (processor, "cab_on", 0.0f); // its tail of the capture's silence would differ
            setPlain (processor, "preamp_on", ampOn ? 1.0f : 0.0f);
            processor.prepareToPlay (rate, 256);
            if (stoodStill)
                play (processor, std::vector<float> ((size_t) rate, 0.0f), 256);
            return play (processor, di, 256);
        };
        const auto fresh = rendered (false, true), still = rendered (true, true);
        // The capture's own state settles within a few milliseconds; a fade would last 15.
        const auto settled = (size_t) (0.005 * rate);
        double early = 0.0, worst = 0.0, peak = 0.0;
        for (size_t i = 0; i < fresh.size(); ++i)
        {
            auto& bound = i < settled ? early : worst;
            bound = std::max (bound, (double) std::abs (fresh[i] - still[i]));
            peak = std::max (peak, (double) std::abs (still[i]));
        }
        EXPECT_LT (20.0 * std::log10 (early / peak), -50.0);
        EXPECT_LT (20.0 * std::log10 (worst / peak), -100.0);
        EXPECT_GT (changeDb (rendered (false, false), fresh, 0), -20.0) << "the capture is heard";
    }
}
