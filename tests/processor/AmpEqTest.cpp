#include "BassProduct.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "support/AllocationGuard.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

// The amp EQ as the processor plays it: its response measured from the processor's output
// against the analog filters it is designed to match, computed here in double.
namespace
{
using qmtest::bassProduct;

constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

// An amp that loads no capture, so the AMP block passes the signal and only its EQ shapes it.
class EqProcessor : public AmpProcessor
{
public:
    using AmpProcessor::AmpProcessor;
    void pumpCapture() override {}
};

using Setting = std::pair<const char*, float>;

void set (AmpProcessor& processor, const char* id, float plain)
{
    auto* raw = processor.parameters().getRawParameterValue (id);
    ASSERT_NE (raw, nullptr) << id;
    raw->store (plain);
}

// Selects a rig for the amp whose tone control has a tone model (a shelf at its "on" position)
// or, with toneModel false, one whose positions shape nothing. Its capture file is missing and
// its control rests at "off", so the AMP block still passes the signal unshaped.
void selectToneRig (AmpProcessor& processor, bool toneModel)
{
    auto& block = processor.capturedBlock();
    if (block.packs().isEmpty())
    {
        juce::Array<device::DeviceLibrary::Pack> packs;
        for (const char* on : { R"({"type":"high_shelf","hz":3000,"q":0.7,"gain_db":6})", "" })
        {
            device::DeviceLibrary::Pack pack;
            pack.name = *on != 0 ? "Tone" : "Plain";
            bool valid = false;
            pack.rig = device::readRigJson (std::string (R"({"format":"varnelrig","rig_id":"r","chain":[{"kind":"nam",
              "tone":[{"name":"Bright","reference":"off","positions":[{"value":"off","sections":[]},{"value":"on","sections":[)")
                                                + on + R"(]}]}],"files":[{"file":"missing.nam"}]}]})",
                                            &valid);
            EXPECT_TRUE (valid);
            packs.add (pack);
        }
        block.setPacks (packs);
    }
    block.select (toneModel ? 0 : 1);
    ASSERT_EQ (block.hasToneModel(), toneModel);
}

// Everything around the amp that is not a fixed linear filter goes out of the path.
std::unique_ptr<EqProcessor> quietAmp (const Product& product, int block)
{
    auto processor = std::make_unique<EqProcessor> (product);
    for (const char* id : { "cab_on", "reverb_on", "limiter_on", "gate_on", "delay_on" })
        if (processor->parameters().getRawParameterValue (id) != nullptr)
            set (*processor, id, 0.0f);
    processor->prepareToPlay (rate, block);
    return processor;
}

// Channel 0 of the processor's answer to an impulse of 0.1 on both channels.
std::vector<float> impulseResponse (AmpProcessor& processor, int block, int length = 32768)
{
    std::vector<float> out;
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += block)
    {
        juce::AudioBuffer<float> buffer (2, block);
        buffer.clear();
        if (start == 0)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, 0, 0.1f);
        processor.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    return out;
}

// The EQ's own response: the processor with the settings over the same processor flat, so
// the chain's fixed filters and latency fall out.
std::vector<float> flatResponse (const Product& product)
{
    auto flat = quietAmp (product, 512);
    return impulseResponse (*flat, 512);
}

double eqResponseDb (const std::vector<float>& withEq, const std::vector<float>& flat, double hz)
{
    return 20.0 * std::log10 (std::abs (qmtest::responseAt (withEq, hz, rate)) / std::abs (qmtest::responseAt (flat, hz, rate)));
}

// Analog magnitudes in dB, s normalised to the filter's frequency.
using Analog = std::function<double (double hz)>;

double db (std::complex<double> h) { return 20.0 * std::log10 (std::abs (h)); }

// A bell whose boost keeps the poles at Q and lifts the zeros by the gain; a cut is the
// equal boost upside down.
Analog peak (double f0, double q, double gainDb)
{
    return [=] (double hz) {
        const double g = std::pow (10.0, std::abs (gainDb) / 20.0);
        const std::complex<double> s (0.0, hz / f0);
        const double boost = db ((s * s + s * (g / q) + 1.0) / (s * s + s / q + 1.0));
        return gainDb < 0.0 ? -boost : boost;
    };
}

// Butterworth high- or low-pass of order 1..8 (the EQ's 6..48 dB per octave).
Analog butterworth (double fc, int order, bool highPass)
{
    return [=] (double hz) {
        const double r = highPass ? hz / fc : fc / hz;
        return 10.0 * std::log10 (std::pow (r, 2.0 * order) / (1.0 + std::pow (r, 2.0 * order)));
    };
}

// Second-order shelves of Q 1/sqrt 2 whose corner is where half the gain is reached.
Analog shelf (double f0, double gainDb, bool high)
{
    return [=] (double hz) {
        const double a = std::pow (10.0, gainDb / 40.0);
        const std::complex<double> s (0.0, hz / f0);
        const double k = std::sqrt (2.0 * a);
        if (high)
            return db (a * (a * s * s + k * s + 1.0) / (s * s + k * s + a));
        return db (a * (s * s + k * s + a) / (a * s * s + k * s + 1.0));
    };
}

Analog sum (std::vector<Analog> parts)
{
    return [parts = std::move (parts)] (double hz) {
        double total = 0.0;
        for (const auto& p : parts)
            total += p (hz);
        return total;
    };
}

const Analog flat = [] (double) { return 0.0; };

constexpr double probeHz[] = { 60.0, 100.0, 150.0, 200.0, 300.0, 500.0, 700.0, 1000.0,
                               1500.0, 2000.0, 3000.0, 5000.0, 8000.0 };

struct Case
{
    const char* what;
    const Product* product;
    std::vector<Setting> settings;
    Analog expected;
    bool deviceTone = false;
};

// The matched designs follow their analog filters within 0.35 dB from 60 Hz to 8 kHz at 48 kHz.
void checkResponse (const Case& c, const std::vector<float>& flatIr)
{
    auto processor = quietAmp (*c.product, 512);
    if (c.deviceTone)
        selectToneRig (*processor, true);
    for (const auto& [id, value] : c.settings)
        set (*processor, id, value);
    const auto ir = impulseResponse (*processor, 512);
    for (double hz : probeHz)
        EXPECT_NEAR (eqResponseDb (ir, flatIr, hz), c.expected (hz), 0.35) << c.what << " at " << hz << " Hz";
}

class AmpEq : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};

// The slope choices are 6, 12, 18, 24, 48 dB per octave at indices 0..4.
TEST_F (AmpEq, TheProcessorPlaysTheEqItsParametersDescribe)
{
    const Product& guitar = products::varnel();
    const std::vector<Case> cases = {
        { "24 dB high-pass at 200 Hz and +6 dB at 1 kHz, Q 1", &guitar, { { "preamp_eq_hpf_on", 1 }, { "preamp_eq_hpf_hz", 200 }, { "preamp_eq_hpf_slope", 3 }, { "preamp_eq_b1_db", 6 }, { "preamp_eq_b1_hz", 1000 }, { "preamp_eq_b1_q", 1 } }, sum ({ butterworth (200, 4, true), peak (1000, 1, 6) }) },
        { "shelves: +6 dB below 150 Hz, -6 dB above 5 kHz", &guitar, { { "preamp_eq_lo_db", 6 }, { "preamp_eq_lo_hz", 150 }, { "preamp_eq_hi_db", -6 }, { "preamp_eq_hi_hz", 5000 } }, sum ({ shelf (150, 6, false), shelf (5000, -6, true) }) },
        { "12 dB low-pass at 3 kHz, band 2 +4 dB at 700 Hz Q 2, band 3 -9 dB at 300 Hz Q 4", &guitar, { { "preamp_eq_lpf_on", 1 }, { "preamp_eq_lpf_hz", 3000 }, { "preamp_eq_lpf_slope", 1 }, { "preamp_eq_b2_db", 4 }, { "preamp_eq_b2_hz", 700 }, { "preamp_eq_b2_q", 2 }, { "preamp_eq_b3_on", 1 }, { "preamp_eq_b3_db", -9 }, { "preamp_eq_b3_hz", 300 }, { "preamp_eq_b3_q", 4 } }, sum ({ butterworth (3000, 2, false), peak (700, 2, 4), peak (300, 4, -9) }) },
        { "band 3 switched off plays no band 3", &guitar, { { "preamp_eq_b3_on", 0 }, { "preamp_eq_b3_db", -9 }, { "preamp_eq_b3_hz", 300 } }, flat },
        { "6 dB high-pass at 300 Hz, 48 dB low-pass at 5 kHz", &guitar, { { "preamp_eq_hpf_on", 1 }, { "preamp_eq_hpf_hz", 300 }, { "preamp_eq_hpf_slope", 0 }, { "preamp_eq_lpf_on", 1 }, { "preamp_eq_lpf_hz", 5000 }, { "preamp_eq_lpf_slope", 4 } }, sum ({ butterworth (300, 1, true), butterworth (5000, 8, false) }) },
        { "18 dB high-pass; a slope past the table plays its last entry", &guitar, { { "preamp_eq_hpf_on", 1 }, { "preamp_eq_hpf_hz", 150 }, { "preamp_eq_hpf_slope", 2 }, { "preamp_eq_lpf_on", 1 }, { "preamp_eq_lpf_hz", 3000 }, { "preamp_eq_lpf_slope", 7 } }, sum ({ butterworth (150, 3, true), butterworth (3000, 8, false) }) },
    };
    const auto flatIr = flatResponse (guitar);
    for (const auto& c : cases)
        checkResponse (c, flatIr);
}

// With the device's own tone controls in charge the universal EQ's gains step aside; the
// edge filters stay. "Universal EQ" keeps the whole EQ whatever the device has.
TEST_F (AmpEq, DeviceToneKeepsOnlyTheHighAndLowPass)
{
    const Product& guitar = products::varnel();
    const std::vector<Setting> everything = {
        { "preamp_eq_hpf_on", 1 },
        { "preamp_eq_hpf_hz", 200 },
        { "preamp_eq_hpf_slope", 3 },
        { "preamp_eq_lpf_on", 1 },
        { "preamp_eq_lpf_hz", 6000 },
        { "preamp_eq_lpf_slope", 1 },
        { "preamp_eq_lo_db", 6 },
        { "preamp_eq_lo_hz", 150 },
        { "preamp_eq_hi_db", -6 },
        { "preamp_eq_hi_hz", 5000 },
        { "preamp_eq_b1_db", 6 },
        { "preamp_eq_b1_hz", 1000 },
        { "preamp_eq_b1_q", 1 },
        { "preamp_eq_b2_db", -5 },
        { "preamp_eq_b2_hz", 2500 },
        { "preamp_eq_b2_q", 1 },
        { "preamp_eq_b3_on", 1 },
        { "preamp_eq_b3_db", 8 },
        { "preamp_eq_b3_hz", 500 },
        { "preamp_eq_b3_q", 3 },
    };
    const auto edges = sum ({ butterworth (200, 4, true), butterworth (6000, 2, false) });
    const auto whole = sum ({ edges, shelf (150, 6, false), shelf (5000, -6, true), peak (1000, 1, 6),
                              peak (2500, 1, -5), peak (500, 3, 8) });
    const auto with = [&] (float mode) {
        auto s = everything;
        s.push_back ({ "preamp_eq_mode", mode });
        return s;
    };
    const std::vector<Case> cases = {
        { "Device Tone, the device has its own tone", &guitar, with (0), edges, true },
        { "Device Tone, the device has none", &guitar, with (0), whole, false },
        { "Universal EQ, the device has its own tone", &guitar, with (1), whole, true },
    };
    const auto flatIr = flatResponse (guitar);
    for (const auto& c : cases)
        checkResponse (c, flatIr);
}

// A bass amp never high-passes, plays no band 2 or 3, keeps band 1 at 200 Hz or above, and
// with a device of its own tone keeps none of the gains.
TEST_F (AmpEq, BassProductsFollowTheirOwnRules)
{
    const Product& product = bassProduct();
    const std::vector<Setting> asked = {
        { "preamp_eq_hpf_on", 1 },
        { "preamp_eq_hpf_hz", 500 },
        { "preamp_eq_hpf_slope", 4 },
        { "preamp_eq_b1_db", 6 },
        { "preamp_eq_b1_hz", 100 },
        { "preamp_eq_b1_q", 1 },
        { "preamp_eq_b2_db", 6 },
        { "preamp_eq_b2_hz", 2500 },
        { "preamp_eq_b2_q", 1 },
        { "preamp_eq_b3_on", 1 },
        { "preamp_eq_b3_db", 6 },
        { "preamp_eq_b3_hz", 5000 },
        { "preamp_eq_b3_q", 2 },
        { "preamp_eq_lo_db", -6 },
        { "preamp_eq_lo_hz", 80 },
    };
    auto withLowPass = asked;
    for (const Setting& s : { Setting { "preamp_eq_lpf_on", 1 }, Setting { "preamp_eq_lpf_hz", 3000 },
                              Setting { "preamp_eq_lpf_slope", 1 } })
        withLowPass.push_back (s);
    const std::vector<Case> cases = {
        { "bass: no high-pass, band 1 from 100 up to 200 Hz, no band 2 or 3", &product, asked,
          sum ({ peak (200, 1, 6), shelf (80, -6, false) }) },
        { "bass with its own tone: only the low-pass stays", &product, withLowPass, butterworth (3000, 2, false), true },
    };
    const auto flatIr = flatResponse (product);
    for (const auto& c : cases)
        checkResponse (c, flatIr);
}

// A change lands at the next chunk: the coefficients change under kept states, so a steady
// tone moves to its new level within that chunk. The jump of the coefficients may overshoot
// a little (no sample moves more than twice as far as the louder tone does in one sample),
// far from the jump by the tone's whole level that cleared states give.
TEST_F (AmpEq, AChangeTakesEffectByTheNextChunkWithoutAClick)
{
    struct Step
    {
        const char* what;
        std::vector<Setting> before, after;
        double hz;
    };
    const std::vector<Step> steps = {
        { "band 1 from 0 to +6 dB at 1 kHz", { { "preamp_eq_b1_hz", 1000 }, { "preamp_eq_b1_q", 1 } }, { { "preamp_eq_b1_db", 6 } }, 1000.0 },
        { "band 1 from +6 to -6 dB at 1 kHz", { { "preamp_eq_b1_hz", 1000 }, { "preamp_eq_b1_q", 1 }, { "preamp_eq_b1_db", 6 } }, { { "preamp_eq_b1_db", -6 } }, 1000.0 },
        { "24 dB high-pass from 300 Hz to 1 kHz under a 700 Hz tone",
          { { "preamp_eq_hpf_on", 1 }, { "preamp_eq_hpf_hz", 300 }, { "preamp_eq_hpf_slope", 3 } },
          { { "preamp_eq_hpf_hz", 1000 } },
          700.0 },
        { "low shelf from 0 to +9 dB at 300 Hz under 200 Hz", { { "preamp_eq_lo_hz", 300 } }, { { "preamp_eq_lo_db", 9 } }, 200.0 },
    };
    constexpr int block = 256;
    constexpr int before = 40;
    constexpr int after = 20;
    const double amplitude = 0.1;
    for (const auto& step : steps)
    {
        auto processor = quietAmp (products::varnel(), block);
        for (const auto& [id, v] : step.before)
            set (*processor, id, v);
        std::vector<float> out;
        juce::MidiBuffer midi;
        for (int b = 0; b < before + after; ++b)
        {
            if (b == before)
                for (const auto& [id, v] : step.after)
                    set (*processor, id, v);
            juce::AudioBuffer<float> buffer (2, block);
            for (int i = 0; i < block; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, (float) (amplitude * std::sin (2.0 * pi * step.hz * (b * block + i) / rate)));
            processor->processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }
        // Peak over the last full periods of a span.
        const auto peakOf = [&out] (int from, int to) {
            float p = 0.0f;
            for (int i = from; i < to; ++i)
                p = std::max (p, std::abs (out[(size_t) i]));
            return (double) p;
        };
        const double oldPeak = peakOf ((before - 4) * block, before * block);
        const double newPeak = peakOf ((before + after - 4) * block, (before + after) * block);
        ASSERT_GT (std::abs (20.0 * std::log10 (newPeak / oldPeak)), 3.0) << step.what << ": the change is heard";
        const double lateInFirstChunk = peakOf (before * block + 3 * block / 4, (before + 1) * block);
        EXPECT_NEAR (20.0 * std::log10 (lateInFirstChunk / newPeak), 0.0, 0.5)
            << step.what << ": the end of the first chunk after the change plays the new EQ";

        const double w = 2.0 * std::sin (pi * step.hz / rate);
        double worst = 0.0;
        for (int i = (before - 1) * block; i < (before + 2) * block; ++i)
            worst = std::max (worst, (double) std::abs (out[(size_t) i] - out[(size_t) i - 1]));
        EXPECT_LE (worst, 2.0 * w * std::max (oldPeak, newPeak)) << step.what << ": a click at the change";
    }
}

// Each of the amp EQ's switches, and the EQ taken from the device's tone to the universal EQ,
// turned on and off in the middle of a 440 Hz sine: no sample-to-sample step larger than the
// signal's own largest step, before or after, by more than 1e-3, at a small and a large block.
TEST_F (AmpEq, SwitchingTheEqOnAndOffMidNoteDoesNotClick)
{
    struct Switch
    {
        const char* what;
        std::vector<Setting> set;
        Setting on, off;
        bool toneRig;
    };
    const std::vector<Switch> switches = {
        { "band 3, +12 dB at 440 Hz", { { "preamp_eq_b3_db", 12 }, { "preamp_eq_b3_hz", 440 }, { "preamp_eq_b3_q", 2 } }, { "preamp_eq_b3_on", 1 }, { "preamp_eq_b3_on", 0 }, false },
        { "24 dB high-pass at 400 Hz", { { "preamp_eq_hpf_hz", 400 }, { "preamp_eq_hpf_slope", 3 } }, { "preamp_eq_hpf_on", 1 }, { "preamp_eq_hpf_on", 0 }, false },
        { "48 dB low-pass at 500 Hz", { { "preamp_eq_lpf_hz", 500 }, { "preamp_eq_lpf_slope", 4 } }, { "preamp_eq_lpf_on", 1 }, { "preamp_eq_lpf_on", 0 }, false },
        { "universal EQ in place of the device's tone",
          { { "preamp_eq_b1_db", 9 }, { "preamp_eq_b1_hz", 500 }, { "preamp_eq_lo_db", -6 }, { "preamp_eq_hi_db", 6 } },
          { "preamp_eq_mode", 1 },
          { "preamp_eq_mode", 0 },
          true },
    };
    const double amplitude = 0.5;
    for (const int block : { 32, 512 })
        for (const auto& sw : switches)
            for (const bool switchOn : { true, false })
            {
                auto processor = quietAmp (products::varnel(), block);
                if (sw.toneRig)
                    selectToneRig (*processor, true);
                for (const auto& [id, v] : sw.set)
                    set (*processor, id, v);
                const auto& [id, before] = switchOn ? sw.off : sw.on;
                const float after = switchOn ? sw.on.second : sw.off.second;
                set (*processor, id, before);
                const int total = 24000, at = 12000 + block / 3;
                std::vector<float> out;
                juce::MidiBuffer midi;
                for (int start = 0; start < total; start += block)
                {
                    if (start <= at && at < start + block)
                        set (*processor, id, after);
                    juce::AudioBuffer<float> buffer (2, block);
                    for (int i = 0; i < block; ++i)
                        for (int c = 0; c < 2; ++c)
                            buffer.setSample (c, i, (float) (amplitude * std::sin (2.0 * pi * 440.0 * (start + i) / rate)));
                    processor->processBlock (buffer, midi);
                    out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
                }
                const auto largestStep = [&out] (int from, int to) {
                    double worst = 0.0;
                    for (int i = from + 1; i < to; ++i)
                        worst = std::max (worst, (double) std::abs (out[(size_t) i] - out[(size_t) i - 1]));
                    return worst;
                };
                const double own = std::max (largestStep (6000, 12000 - block), largestStep (total - 6000, total));
                const double atSwitch = largestStep (12000 - block, 12000 + 4 * block + 2400);
                EXPECT_LE (atSwitch, own + 1e-3) << sw.what << (switchOn ? " on" : " off") << ", block " << block;
            }
}

// The amp output tap hears the amp before its EQ and the amp EQ tap after it, each in windows
// of the order the captured-amp panel asks for: 2^11 samples from construction, 2^14 for the
// panel's large tone view.
TEST_F (AmpEq, TheAmpTapsPublishWindowsOfTheOrderAsked)
{
    auto processor = quietAmp (products::varnel(), 512);
    for (const Setting& s : { Setting { "preamp_eq_b1_db", 6 }, Setting { "preamp_eq_b1_hz", 1000 }, Setting { "preamp_eq_b1_q", 1 } })
        set (*processor, s.first, s.second);
    auto& before = processor->chain().tap (chain::ChainCore::Tap::ampOutput);
    auto& after = processor->chain().tap (chain::ChainCore::Tap::ampEq);
    const double amplitude = 0.2;
    long long played = 0;
    const auto play = [&] (int samples) {
        juce::MidiBuffer midi;
        for (int done = 0; done < samples; done += 512)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            for (int i = 0; i < 512; ++i, ++played)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, (float) (amplitude * std::sin (2.0 * pi * 1000.0 * (double) played / rate)));
            processor->processBlock (buffer, midi);
        }
    };
    const auto rmsDb = [] (const chain::SampleTap& tap) {
        double sum = 0.0;
        for (int i = 0; i < tap.windowSize; ++i)
            sum += (double) tap.window[(size_t) i] * tap.window[(size_t) i];
        return 10.0 * std::log10 (sum / std::max (tap.windowSize, 1));
    };
    const double toneDb = 20.0 * std::log10 (amplitude / std::sqrt (2.0));
    for (const int order : { 0, 14, 11 })
    {
        if (order > 0)
            processor->setAmpTapOrder (order);
        before.ready = false;
        after.ready = false;
        play (20480);
        const int expected = 1 << (order > 0 ? order : 11);
        for (const auto* tap : { &before, &after })
        {
            ASSERT_TRUE (tap->ready.load()) << "order " << order;
            EXPECT_EQ (tap->windowSize, expected) << "order " << order;
        }
        EXPECT_NEAR (rmsDb (before), toneDb, 0.2) << "order " << order << ": the amp's output before its EQ";
        EXPECT_NEAR (rmsDb (after), toneDb + 6.0, 0.2) << "order " << order << ": after the +6 dB band";
    }
}

// Every EQ parameter moves with every block; the block callback still allocates and locks nothing.
class AmpEqRealTime : public AmpEq
{};

TEST_F (AmpEqRealTime, AnEqChangingEveryBlockNeitherAllocatesNorLocks)
{
    for (const Product* product : { &products::varnel(), &bassProduct() })
    {
        auto processor = quietAmp (*product, 64);
        set (*processor, "preamp_eq_b3_on", 1.0f);
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        qmtest::AllocationGuard guard;
        for (int b = 0; b < 64; ++b)
        {
            const float x = (float) b / 64.0f;
            set (*processor, "preamp_eq_hpf_on", (float) (b % 2));
            set (*processor, "preamp_eq_hpf_slope", (float) (b % 5));
            set (*processor, "preamp_eq_hpf_hz", 50.0f + 400.0f * x);
            set (*processor, "preamp_eq_lpf_on", (float) ((b / 2) % 2));
            set (*processor, "preamp_eq_lpf_slope", (float) ((b + 2) % 5));
            set (*processor, "preamp_eq_lpf_hz", 2000.0f + 8000.0f * x);
            set (*processor, "preamp_eq_b1_db", -12.0f + 24.0f * x);
            set (*processor, "preamp_eq_b2_hz", 500.0f + 5000.0f * x);
            set (*processor, "preamp_eq_b3_q", 1.0f + 10.0f * x);
            set (*processor, "preamp_eq_lo_db", 12.0f * x);
            set (*processor, "preamp_eq_hi_db", -12.0f * x);
            set (*processor, "preamp_eq_mode", (float) ((b / 4) % 2));
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    buffer.setSample (c, i, 0.2f * (float) std::sin (0.07 * (b * 64 + i)));
            processor->processBlock (buffer, midi);
        }
        EXPECT_EQ (guard.allocations(), 0u) << product->name;
        EXPECT_EQ (guard.frees(), 0u) << product->name;
        EXPECT_EQ (guard.locks(), 0u) << product->name;
    }
}

// The message thread moves the EQ, the device's tone flag and the amp taps' order while audio plays.
class AmpEqConcurrency : public AmpEq
{};

TEST_F (AmpEqConcurrency, TheEqTheDeviceToneAndTheTapOrderMoveWhileAudioPlays)
{
    auto processor = quietAmp (products::varnel(), 128);
    std::atomic<bool> playing { true };
    std::atomic<int> blocksPlayed { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        while (playing.load() || blocksPlayed.load() < 100)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample (c, i, 0.3f * (float) std::sin (0.05 * i));
            processor->processBlock (buffer, midi);
            ++blocksPlayed;
        }
    });
    for (int i = 0; i < 2000 || blocksPlayed.load() < 100; ++i)
    {
        set (*processor, "preamp_eq_b1_db", (float) (i % 25) - 12.0f);
        set (*processor, "preamp_eq_hpf_on", (float) (i % 2));
        if (i % 3 == 0)
            selectToneRig (*processor, (i / 3) % 2 == 0);
        processor->setAmpTapOrder (i % 7 == 0 ? 14 : 11);
    }
    playing = false;
    audio.join();
    EXPECT_GE (blocksPlayed.load(), 100);
}
} // namespace
