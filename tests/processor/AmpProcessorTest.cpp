#include "BassProduct.h"
#include "processor/AmpProcessor.h"
#include "processor/ProductPrefs.h"
#include "products/Products.h"
#include "support/AllocationGuard.h"
#include "support/ChordRender.h"
#include "support/Fixtures.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using qmtest::bassProduct;

void setRaw (AmpProcessor& processor, const char* id, float plain)
{
    auto* raw = processor.parameters().getRawParameterValue (id);
    ASSERT_NE (raw, nullptr) << id;
    raw->store (plain);
}

float raw (AmpProcessor& processor, const char* id)
{
    return processor.parameters().getRawParameterValue (id)->load();
}

// Every block that would change the measured sound switched off (the amp plays no capture
// here), so what comes out is the stage under test followed by plain delays and gains.
void onlyTheStageUnderTest (AmpProcessor& processor)
{
    for (const char* id : { "cab_on", "gate_on", "comp_on", "phaser_on", "delay_on", "reverb_on", "limiter_on" })
        if (processor.parameters().getRawParameterValue (id) != nullptr)
            setRaw (processor, id, 0.0f);
}

// Records every chunk the block callback hands to the chain; the chain doubles channel 0.
class RecordingProcessor : public AmpProcessor
{
public:
    using AmpProcessor::AmpProcessor;

    static constexpr int maxChunks = 16;
    int chunks = 0;
    int lengths[maxChunks] {};
    int channels[maxChunks] {};
    bool channelsAgree[maxChunks] {};
    int withoutAudio = -1;

protected:
    void processChain (juce::AudioBuffer<float>& chunk) noexcept override
    {
        if (chunks < maxChunks)
        {
            lengths[chunks] = chunk.getNumSamples();
            channels[chunks] = chunk.getNumChannels();
            bool agree = true;
            for (int c = 1; c < chunk.getNumChannels(); ++c)
                for (int i = 0; i < chunk.getNumSamples(); ++i)
                    agree = agree && chunk.getSample (c, i) == chunk.getSample (0, i);
            channelsAgree[chunks] = agree;
        }
        ++chunks;
        chunk.applyGain (0, 0, chunk.getNumSamples(), 2.0f);
    }
    void processWithoutAudio (int numSamples) noexcept override { withoutAudio = numSamples; }
};

juce::AudioBuffer<float> ramp (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, (float) (i + 1) * 0.001f);
    return buffer;
}

class ProcessorTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};

// ---------------------------------------------------------------------------------------------

TEST_F (ProcessorTest, BlockTableOffersBlocksByProductKindAndFlags)
{
    using namespace blocks;
    struct Case
    {
        const Product* product;
        std::vector<int> missing;
    };
    const Case cases[] = {
        { &products::varnel(), { octave, envelope, chorus, phaser } }, // comp and drive, no phaser
        { &products::corvane(), { octave, envelope, drive, chorus } }, // comp and phaser, no drive
        { &products::vintry(), { comp, octave, envelope, drive, chorus, phaser } },
        { &bassProduct(), { drive, phaser } },
    };
    for (const auto& c : cases)
    {
        AmpProcessor processor (*c.product);
        for (int n = 0; n < count; ++n)
        {
            const bool expected = std::find (c.missing.begin(), c.missing.end(), n) == c.missing.end();
            EXPECT_EQ (processor.hasBlock (n), expected) << c.product->name << " block " << blockTable[(size_t) n].label;
            if (! expected)
            {
                EXPECT_FALSE (processor.blockRuns (n)) << c.product->name << " block " << n;
            }
        }
        EXPECT_TRUE (processor.blockRuns (in)) << c.product->name;
        EXPECT_TRUE (processor.blockRuns (out)) << c.product->name;
        EXPECT_FALSE (processor.hasBlock (-1));
        EXPECT_FALSE (processor.hasBlock (count));
    }
}

TEST_F (ProcessorTest, BlockTableFollowsPresentAndOnSwitches)
{
    AmpProcessor processor (products::corvane());
    struct Case
    {
        float present, on;
        bool enabled, runs;
    };
    const Case cases[] = {
        { 1.0f, 1.0f, true, true },
        { 1.0f, 0.0f, true, false },
        { 0.0f, 1.0f, false, false }, // absent from the chain hides the block even when on
        { 0.5f, 1.0f, false, false }, // exactly a half counts as absent
        { 1.0f, 0.5f, true, false },  // and as off
    };
    for (const auto& c : cases)
    {
        setRaw (processor, "comp_present", c.present);
        setRaw (processor, "comp_on", c.on);
        EXPECT_EQ (processor.blockEnabled (blocks::comp), c.enabled) << c.present << " " << c.on;
        EXPECT_EQ (processor.blockRuns (blocks::comp), c.runs) << c.present << " " << c.on;
    }

    // A block with no present switch is always in the chain.
    setRaw (processor, "phaser_on", 0.0f);
    EXPECT_TRUE (processor.blockEnabled (blocks::phaser));
    EXPECT_FALSE (processor.blockRuns (blocks::phaser));
}

TEST_F (ProcessorTest, FlagshipTunerAlwaysRunsConsoleTunerFollowsItsSwitch)
{
    AmpProcessor flagship (products::varnel());
    AmpProcessor console (products::vintry());
    setRaw (flagship, "tuner_on", 0.0f);
    setRaw (console, "tuner_on", 0.0f);
    EXPECT_TRUE (flagship.blockRuns (blocks::tuner));
    EXPECT_FALSE (console.blockRuns (blocks::tuner));
    setRaw (console, "tuner_on", 1.0f);
    EXPECT_TRUE (console.blockRuns (blocks::tuner));
}

TEST_F (ProcessorTest, BusLayoutsAreMonoOrStereoWithTheInputEqualToTheOutput)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::discreteChannels (2), Set::discreteChannels (2), false },
        { Set::discreteChannels (1), Set::discreteChannels (1), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::stereo(), Set::create5point1(), false },
        { Set::disabled(), Set::stereo(), false },
    };
    AmpProcessor processor (products::varnel());
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    juce::AudioProcessor::BusesLayout noInput;
    noInput.outputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noInput));
}

// ---------------------------------------------------------------------------------------------

TEST_F (ProcessorTest, LongHostBlockRunsInChunksOfThePreparedSize)
{
    RecordingProcessor processor (products::varnel());
    processor.prepareToPlay (48000.0, 64);
    auto buffer = ramp (2, 3 * 64 + 1);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    ASSERT_EQ (processor.chunks, 4);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (processor.lengths[k], 64);
    EXPECT_EQ (processor.lengths[3], 1);
    // The chunks are views of the host's buffer: its last sample went through the chain.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 192), 2.0f * 0.193f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 192), 0.193f);

    // A block that fits runs once.
    auto small = ramp (2, 64);
    processor.processBlock (small, midi);
    EXPECT_EQ (processor.chunks, 5);
}

TEST_F (ProcessorTest, MonoBufferFeedsBothWorkChannelsAndOnlyItsOwnComesBack)
{
    RecordingProcessor processor (products::varnel());
    processor.prepareToPlay (48000.0, 32);
    ASSERT_EQ (processor.workChannelCount(), 2);

    auto buffer = ramp (1, 70);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    ASSERT_EQ (processor.chunks, 3);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (processor.channels[k], 2);
        EXPECT_TRUE (processor.channelsAgree[k]) << "chunk " << k;
    }
    EXPECT_EQ (processor.lengths[2], 6);
    for (int i : { 0, 31, 32, 69 })
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), 2.0f * (float) (i + 1) * 0.001f) << i;
}

TEST_F (ProcessorTest, SamplesWithoutChannelsKeepTimeOnly)
{
    RecordingProcessor processor (products::varnel());
    processor.prepareToPlay (48000.0, 64);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> noChannels (0, 100);
    processor.processBlock (noChannels, midi);
    EXPECT_EQ (processor.withoutAudio, 100);
    EXPECT_EQ (processor.chunks, 0);

    processor.withoutAudio = -1;
    juce::AudioBuffer<float> nothing (0, 0);
    processor.processBlock (nothing, midi);
    EXPECT_EQ (processor.withoutAudio, -1);
    EXPECT_EQ (processor.chunks, 0);
}

TEST_F (ProcessorTest, BeforePreparationAudioPassesUntouched)
{
    RecordingProcessor processor (products::varnel());
    // Far longer than anything a later preparation might size.
    auto buffer = ramp (1, 4096);
    const auto before = buffer;
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.chunks, 0);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (0, i), before.getSample (0, i)) << i;
}

TEST_F (ProcessorTest, MidiProgramAndControllerValuesReachTheirSlots)
{
    AmpProcessor processor (products::vintry());
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (16, 5), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 1);
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 7, 101), 2); // a later value overwrites
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 3);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 4);
    const auto sent = midi;

    auto buffer = ramp (2, 16);
    processor.processBlock (buffer, midi); // recorded even before preparation

    EXPECT_EQ (processor.midiProgramSlot().exchange (-1), 5);
    EXPECT_EQ (processor.midiProgramSlot().load(), -1);
    EXPECT_EQ (processor.midiControllerSlot (7).load(), 101);
    for (int n = 0; n < 128; ++n)
    {
        if (n == 7)
            continue;
        ASSERT_EQ (processor.midiControllerSlot (n).load(), -1) << n;
    }
    EXPECT_EQ (midi.getNumEvents(), sent.getNumEvents());
}

TEST_F (ProcessorTest, NonFiniteParametersReturnToDefaultOrLastFiniteValue)
{
    AmpProcessor processor (products::varnel());
    processor.prepareToPlay (48000.0, 64);
    auto buffer = ramp (2, 64);
    juce::MidiBuffer midi;

    setRaw (processor, "comp", 7.0f);
    setRaw (processor, "in_trim", 5.0f);
    processor.processBlock (buffer, midi);

    setRaw (processor, "comp", std::numeric_limits<float>::quiet_NaN());
    setRaw (processor, "in_trim", std::numeric_limits<float>::infinity());
    setRaw (processor, "reverb_mix", -std::numeric_limits<float>::infinity());
    processor.processBlock (buffer, midi);

    EXPECT_EQ (raw (processor, "comp"), 7.0f); // holds its last finite value
    auto* inTrim = processor.parameters().getParameter ("in_trim");
    EXPECT_FLOAT_EQ (raw (processor, "in_trim"), inTrim->convertFrom0to1 (inTrim->getDefaultValue()));
    auto* mix = processor.parameters().getParameter ("reverb_mix");
    EXPECT_FLOAT_EQ (raw (processor, "reverb_mix"), mix->convertFrom0to1 (mix->getDefaultValue()));
}

TEST_F (ProcessorTest, InputChoiceCrossfadesOverTwentyMilliseconds)
{
    AmpProcessor processor (products::varnel());
    ASSERT_EQ (processor.getTotalNumInputChannels(), 2);
    setRaw (processor, "stereo_mode", 0.0f);
    // Off, the limiter only delays, by exactly the latency the host is told; the reverb the
    // amp starts with and its drawn cabinet are off too, so only the input fold is heard.
    setRaw (processor, "limiter_on", 0.0f);
    setRaw (processor, "reverb_on", 0.0f);
    setRaw (processor, "cab_on", 0.0f);
    setRaw (processor, "delay_on", 0.0f);
    processor.prepareToPlay (48000.0, 256);
    EXPECT_TRUE (processor.hasStereoInput());
    const int late = processor.getLatencySamples();
    ASSERT_GT (late, 0);

    processor.setInputChoice (1);
    EXPECT_TRUE (processor.stateDirty().exchange (false));

    // Left carries 1, right 0: channel 0 follows the left gain down to 0 over 960 samples,
    // then the guitar input's 50 Hz high-pass.
    std::vector<float> out;
    juce::MidiBuffer midi;
    for (int block = 0; block < 5; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, 256);
        buffer.clear (1, 0, 256);
        processor.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
    }
    std::vector<double> folded (out.size(), 0.0);
    for (size_t i = (size_t) late; i < out.size(); ++i)
        folded[i] = std::max (0.0, 1.0 - (double) (i - (size_t) late + 1) / 960.0);
    folded = qmtest::butterworthHighPass (folded, 50.0, 48000.0);
    EXPECT_EQ (out[(size_t) late - 1], 0.0f);
    double worst = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
        worst = std::max (worst, std::abs (out[i] - folded[i]));
    EXPECT_LT (worst, 1e-5);

    // "Stereo" keeps both channels apart: no folding at all, so a tone on the left alone
    // keeps its level on channel 0.
    setRaw (processor, "stereo_mode", 1.0f);
    EXPECT_FALSE (processor.hasStereoInput());
    juce::AudioBuffer<float> buffer (2, 256);
    for (int block = 0; block < 8; ++block)
    {
        for (int i = 0; i < 256; ++i)
            buffer.setSample (0, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (block * 256 + i) / 48000.0));
        buffer.clear (1, 0, 256);
        processor.processBlock (buffer, midi);
    }
    EXPECT_NEAR (buffer.getRMSLevel (0, 0, 256), std::sqrt (0.5), 0.01);
}

TEST_F (ProcessorTest, StereoModesRouteTheFrontAndRearChannels)
{
    struct Case
    {
        const Product* product;
        float mode;
        bool apart;
    };
    const Case cases[] = {
        { &products::varnel(), 0.0f, false }, // "Mono": channel 0 all the way, copied at the end
        { &products::varnel(), 1.0f, true },  // "Stereo" keeps both sides
        { &products::varnel(), 2.0f, false }, // "Stereo Space" widens from channel 0
        { &bassProduct(), 1.0f, false },      // bass amps are mono in front whatever the mode
    };
    for (const auto& c : cases)
    {
        AmpProcessor processor (*c.product);
        setRaw (processor, "stereo_mode", c.mode);
        setRaw (processor, "limiter_on", 0.0f);
        // The flagship plays its drawn cabinet; the routing is heard without it.
        setRaw (processor, "cab_on", 0.0f);
        // The bass amp's own high-passes would shape the ramp; the routing is heard without them.
        if (c.product->kind == ProductKind::bass)
            setRaw (processor, "bass_hpf_on", 0.0f);
        processor.prepareToPlay (48000.0, 64);
        const int late = processor.getLatencySamples();
        std::vector<float> out[2];
        juce::MidiBuffer midi;
        for (int block = 0; block < 3; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 64);
            for (int i = 0; i < 64; ++i)
            {
                buffer.setSample (0, i, 0.01f * (float) (block * 64 + i));
                buffer.setSample (1, i, -0.5f);
            }
            processor.processBlock (buffer, midi);
            for (int ch : { 0, 1 })
                out[ch].insert (out[ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + 64);
        }
        // Guitar amps high-pass the front channels at 50 Hz; the bass amp's filters are off.
        std::vector<double> ramp (192, 0.0), side (192, 0.0);
        for (int i = late; i < 192; ++i)
        {
            ramp[(size_t) i] = 0.01 * (double) (i - late);
            side[(size_t) i] = -0.5;
        }
        if (c.product->kind != ProductKind::bass)
        {
            ramp = qmtest::butterworthHighPass (ramp, 50.0, 48000.0);
            side = qmtest::butterworthHighPass (side, 50.0, 48000.0);
        }
        for (int i : { late, late + 1, 191 })
        {
            const double left = ramp[(size_t) i];
            EXPECT_NEAR (out[0][(size_t) i], left, 1e-5) << c.product->name << " " << c.mode;
            EXPECT_NEAR (out[1][(size_t) i], c.apart ? side[(size_t) i] : left, 1e-5) << c.product->name << " " << c.mode;
        }
    }
}

// The amp itself refuses mono into stereo; a processor built on it that takes that layout
// still gets a second channel that starts silent rather than stale host memory.
class MonoIntoStereoProcessor final : public AmpProcessor
{
public:
    using AmpProcessor::AmpProcessor;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        return AmpProcessor::isBusesLayoutSupported (layout)
               || (layout.getMainInputChannelSet() == juce::AudioChannelSet::mono()
                   && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo());
    }
};

TEST_F (ProcessorTest, OutputWithoutAnInputStartsSilent)
{
    MonoIntoStereoProcessor processor (products::varnel());
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    // The layout change picked "Mono" for the single input; "Stereo" shows the clearing alone.
    setRaw (processor, "stereo_mode", 1.0f);
    setRaw (processor, "limiter_on", 0.0f);
    setRaw (processor, "cab_on", 0.0f); // the drawn cabinet would smear the step it looks for
    processor.prepareToPlay (48000.0, 32);

    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    int blocksRun = 0;
    for (; blocksRun * 32 <= processor.getLatencySamples(); ++blocksRun)
    {
        buffer.clear();
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.25f, 32);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 9.0f, 32); // stale host memory
        processor.processBlock (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (1, 0, 32), 0.0f);
    }
    // Channel 0 is the input step, late by the latency, through the guitar input's high-pass.
    const int heard = blocksRun * 32 - processor.getLatencySamples();
    const auto step = qmtest::butterworthHighPass (std::vector<double> ((size_t) heard, 0.25), 50.0, 48000.0);
    EXPECT_NEAR (buffer.getSample (0, 31), step.back(), 1e-6);
}

// ---------------------------------------------------------------------------------------------

// The latency a host is told is the delay it gets: the DI recording comes out late by
// exactly the reported latency, for every product at every common rate.
TEST_F (ProcessorTest, TheReportedLatencyIsTheDelayOfTheOutput)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (juce::File (qmtest::fixture ("audio/di_guitar_lead.wav").string())));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> di (1, 30000);
    ASSERT_TRUE (reader->read (&di, 0, 30000, 0, true, false));
    const std::vector<float> input (di.getReadPointer (0), di.getReadPointer (0) + 30000);

    // Each product as it starts, and the flagship with its drive in the chain but off, which
    // keeps the drive's oversampling delay on the signal.
    struct Case
    {
        const Product* product;
        bool drive;
    };
    const Case cases[] = {
        { &products::varnel(), false },
        { &products::varnel(), true },
        { &products::corvane(), false },
        { &products::tamsel(), false },
        { &products::ostrel(), false },
        { &products::kelbry(), false },
        { &products::vintry(), false },
    };
    for (const auto& c : cases)
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            AmpProcessor processor (*c.product);
            // Without the flagship's drawn cabinet, whose response would pull the peak late.
            setRaw (processor, "cab_on", 0.0f);
            if (c.drive)
            {
                setRaw (processor, "drive_present", 1.0f);
                setRaw (processor, "drive_on", 0.0f);
            }
            processor.prepareToPlay (rate, 512);
            std::vector<float> output;
            juce::MidiBuffer midi;
            for (size_t pos = 0; pos < input.size(); pos += 512)
            {
                const int n = (int) std::min<size_t> (512, input.size() - pos);
                juce::AudioBuffer<float> buffer (2, n);
                for (int i = 0; i < n; ++i)
                    buffer.setSample (0, i, input[pos + (size_t) i]), buffer.setSample (1, i, -0.5f * input[pos + (size_t) i]);
                processor.processBlock (buffer, midi);
                output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            }
            EXPECT_GT (processor.getLatencySamples(), 0) << c.product->name << " " << rate;
            // Against the input through the guitar input's 50 Hz high-pass, which every product has.
            std::vector<double> filtered (input.begin(), input.end());
            filtered = qmtest::butterworthHighPass (filtered, 50.0, rate);
            const std::vector<float> reference (filtered.begin(), filtered.end());
            EXPECT_EQ (qmtest::latencyByCrossCorrelation (reference, output, 2000), processor.getLatencySamples())
                << c.product->name << " " << rate << (c.drive ? " with the drive" : "");
        }
}

TEST_F (ProcessorTest, LatencyIsLimiterPlusDriveWhenTheDriveIsInTheChain)
{
    struct Case
    {
        const Product* product;
        float drivePresent;
        double rate;
        int latency;
    };
    const Case cases[] = {
        { &products::varnel(), 1.0f, 48000.0, 126 },
        { &products::varnel(), 0.0f, 48000.0, 63 },
        { &products::varnel(), 1.0f, 96000.0, 15 + 96 + 63 },
        { &products::vintry(), 1.0f, 48000.0, 63 },
        { &products::varnel(), 1.0f, 0.0, 63 },  // no rate: no limiter, only the drive
        { &products::varnel(), 1.0f, 40.0, 63 }, // too slow for the limiter
    };
    for (const auto& c : cases)
    {
        AmpProcessor processor (*c.product);
        if (processor.parameters().getRawParameterValue ("drive_present") != nullptr)
            setRaw (processor, "drive_present", c.drivePresent);
        processor.prepareToPlay (c.rate, 512);
        const int expected = c.latency;
        EXPECT_EQ (processor.getLatencySamples(), expected) << c.product->name << " " << c.rate;
        // A second preparation equals one.
        processor.prepareToPlay (c.rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), expected) << c.product->name << " again";
        EXPECT_EQ (processor.preparedBlockSize(), 512);
    }
}

TEST_F (ProcessorTest, ResetToDefaultsIsOneLabelledUndoStep)
{
    AmpProcessor processor (products::varnel());
    auto* inTrim = processor.parameters().getParameter ("in_trim");
    auto* reverbMix = processor.parameters().getParameter ("reverb_mix");
    inTrim->setValueNotifyingHost (inTrim->convertTo0to1 (6.0f));
    reverbMix->setValueNotifyingHost (reverbMix->convertTo0to1 (80.0f));
    processor.workspace().acceptLive();
    const auto steps = processor.workspace().activeSlot().history.size();

    processor.resetToDefaults();

    EXPECT_FLOAT_EQ (raw (processor, "in_trim"), inTrim->convertFrom0to1 (inTrim->getDefaultValue()));
    EXPECT_FLOAT_EQ (raw (processor, "reverb_mix"), 30.0f);
    const auto& history = processor.workspace().activeSlot().history;
    ASSERT_EQ (history.size(), steps + 1);
    EXPECT_EQ (history.back().label, "Reset to default");
    EXPECT_EQ (history.back().kind, Workspace::Store);

    ASSERT_TRUE (processor.workspace().undo());
    EXPECT_FLOAT_EQ (raw (processor, "in_trim"), 6.0f);
    EXPECT_FLOAT_EQ (raw (processor, "reverb_mix"), 80.0f);
}

TEST_F (ProcessorTest, QueriesNameTailAndWrapper)
{
    for (const Product* product : { &products::varnel(), &products::tamsel(), &bassProduct() })
    {
        AmpProcessor processor (*product);
        EXPECT_EQ (processor.getName(), juce::String (product->name));
        const double tail = processor.getTailLengthSeconds();
        EXPECT_GE (tail, 8.0);
        EXPECT_LE (tail, 30.0);
        EXPECT_EQ (processor.wrapperTypeName(), "Undefined");
        EXPECT_EQ (processor.getBypassParameter()->getName (32), "Bypass");
    }
}

// ---------------------------------------------------------------------------------------------
// Construction

TEST_F (ProcessorTest, GuardDefaultsAreTheProductDefaultsNotTheLayoutDefaults)
{
    AmpProcessor processor (products::varnel());
    // Built with a stereo input the layout's stereo_mode default is "Stereo"; the product
    // default a guard falls back to is "Mono".
    auto* mode = processor.parameters().getParameter ("stereo_mode");
    ASSERT_EQ (mode->convertFrom0to1 (mode->getDefaultValue()), 1.0f);
    processor.prepareToPlay (48000.0, 32);
    setRaw (processor, "stereo_mode", std::numeric_limits<float>::quiet_NaN());
    auto buffer = ramp (2, 32);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (raw (processor, "stereo_mode"), 0.0f);
}

TEST_F (ProcessorTest, ConstructionLeavesTheFlagshipWithoutEngineAndTheCabinetOpening)
{
    AmpProcessor processor (products::varnel());
    EXPECT_EQ (processor.productEngine(), nullptr);
    EXPECT_TRUE (processor.parameters().state.hasProperty ("cab_opening"));
    EXPECT_TRUE (processor.parameters().state.getProperty ("cab_opening").isInt());
    EXPECT_EQ ((int) processor.parameters().state.getProperty ("cab_opening"), 29);
    // The fresh state counts as saved, and the bypass comes after every tree parameter.
    EXPECT_EQ (processor.workspace().cleanChangeCount, processor.workspace().changeCount);
    EXPECT_EQ (processor.getParameters().getLast(), processor.getBypassParameter());
    EXPECT_TRUE (processor.cabinetReloadRequest().load());
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST_F (ProcessorTest, StereoModeFollowsTheBusesUntilTheUserOrAStateTakesOver)
{
    using Set = juce::AudioChannelSet;
    const auto layoutOf = [] (const Set& set) {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        return layout;
    };
    const auto mode = [] (AmpProcessor& p) {
        auto* parameter = p.parameters().getParameter ("stereo_mode");
        return (int) parameter->convertFrom0to1 (parameter->getValue());
    };

    AmpProcessor processor (products::varnel());
    EXPECT_EQ (mode (processor), 1); // built with a stereo input
    ASSERT_TRUE (processor.setBusesLayout (layoutOf (Set::mono())));
    EXPECT_EQ (mode (processor), 0);
    ASSERT_TRUE (processor.setBusesLayout (layoutOf (Set::stereo())));
    EXPECT_EQ (mode (processor), 1);

    // Moved by the user: the buses no longer choose.
    auto* parameter = processor.parameters().getParameter ("stereo_mode");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (2.0f));
    ASSERT_TRUE (processor.setBusesLayout (layoutOf (Set::mono())));
    EXPECT_EQ (mode (processor), 2);

    // A restored state ends the automatic choice for good.
    AmpProcessor restored (products::varnel());
    juce::MemoryBlock block;
    restored.getStateInformation (block);
    restored.setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_TRUE (restored.setBusesLayout (layoutOf (Set::mono())));
    EXPECT_EQ (mode (restored), 1);

    // A bass amp is mono whatever its buses.
    AmpProcessor bassAmp (bassProduct());
    EXPECT_EQ (bassAmp.stereoModeFor(), 0);
    EXPECT_EQ (mode (bassAmp), 0);
}

TEST_F (ProcessorTest, TheTimerSettlesAStillChangeIntoOneUndoStep)
{
    AmpProcessor processor (products::varnel());
    const auto steps = processor.workspace().activeSlot().history.size();
    auto* inTrim = processor.parameters().getParameter ("in_trim");
    inTrim->setValueNotifyingHost (inTrim->convertTo0to1 (3.0f));

    // Twelve still ticks of 33 ms, with room for a loaded machine.
    for (int i = 0; i < 100 && processor.workspace().activeSlot().history.size() == steps; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (processor.workspace().activeSlot().history.size(), steps + 1);
}

// ---------------------------------------------------------------------------------------------
// Preparation

// Sample i of a noise at about -13 dB RMS whose stretches never repeat, so a delay can be
// told by the samples alone.
float noiseAt (int i)
{
    auto h = (std::uint32_t) i * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return (float) ((double) h / 4294967296.0 - 0.5) * 0.75f;
}

// Plays the two input channels through the processor in blocks of the given size; before
// each block, act (block index) may change parameters. Returns both output channels.
std::array<std::vector<float>, 2> play (AmpProcessor& processor, const std::vector<float>& left, const std::vector<float>& right,
                                        int block, const std::function<void (int)>& act = {})
{
    std::array<std::vector<float>, 2> out;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, block);
    for (int b = 0; (size_t) b * (size_t) block < left.size(); ++b)
    {
        if (act)
            act (b);
        const auto from = (size_t) b * (size_t) block;
        const int n = (int) std::min (left.size() - from, (size_t) block);
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, left.data() + from, n);
        buffer.copyFrom (1, 0, right.data() + from, n);
        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            out[(size_t) c].insert (out[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
    }
    return out;
}

// Renders the noise on the left and -0.5 times it on the right through the
// processor in blocks of the given size; before each block, act (block index) may change
// parameters. Returns both output channels.
std::array<std::vector<float>, 2> renderStereo (AmpProcessor& processor, int block, int blockCount,
                                                const std::function<void (int)>& act = {})
{
    std::vector<float> left ((size_t) (block * blockCount)), right (left.size());
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = noiseAt ((int) i);
        right[i] = -0.5f * left[i];
    }
    return play (processor, left, right, block, act);
}

// A processor playing a capture with a latency the test chooses.
class CaptureLatencyProcessor : public AmpProcessor
{
public:
    using AmpProcessor::AmpProcessor;
    int capture = 0;

protected:
    int captureLatency() const noexcept override { return capture; }
};

TEST_F (ProcessorTest, PreparationTakesTheRateAndBlockAndServesTheCabinetReload)
{
    struct Case
    {
        const Product* product;
        double rate;
        int block;
        int preparedBlock;
    };
    const Case cases[] = {
        { &products::varnel(), 48000.0, 512, 512 },
        { &products::varnel(), 44100.0, 100, 100 },
        { &products::vintry(), 96000.0, 64, 64 },
        { &products::varnel(), 0.0, 0, 1 }, // no rate, no block: blocks of 1
        { &products::varnel(), -5.0, -3, 1 },
    };
    for (const auto& c : cases)
    {
        AmpProcessor processor (*c.product);
        processor.prepareToPlay (c.rate, c.block);
        const auto where = juce::String (c.product->name) + " " + juce::String (c.rate) + " " + juce::String (c.block);
        EXPECT_EQ (processor.preparedBlockSize(), c.preparedBlock) << where;
        EXPECT_EQ (processor.chain().sampleRateHz(), c.rate > 0.0 ? c.rate : 48000.0) << where;
        // The preparation raised the reload and the pump at its end served it.
        EXPECT_FALSE (processor.cabinetReloadRequest().load()) << where;
    }
}

// The magnitude of the tone at `hz` in one second of `x` from `from` on, at the rate:
// a direct Fourier sum, exact for a signal that repeats within that second.
double toneMagnitude (const std::vector<float>& x, size_t from, double hz, double rate)
{
    const auto n = (size_t) rate;
    const std::complex<double> turn = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / rate);
    std::complex<double> phase (1.0, 0.0), sum (0.0, 0.0);
    for (size_t i = 0; i < n; ++i)
    {
        sum += (double) x[from + i] * phase;
        phase *= turn;
        if (i % 4096 == 4095)
            phase /= std::abs (phase);
    }
    return std::abs (sum) * 2.0 / (double) n;
}

// DRIVE on both front channels at every preparation (at 48 kHz without a rate). Off but in
// the chain, it keeps its 63 samples: the output is the input through the guitar input's
// 50 Hz high-pass, late by exactly the reported latency. On at full gain, a -30 dBFS 5 kHz
// tone comes out with its products folded below -60 dB of it: the stages oversample eight
// times up to 50 kHz and four up to 100 kHz (measured: -77 dB at 48 kHz, -70 at 44.1, -81 at
// 96), where half those factors fold them to -45, -38 and -46 dB. A 5 kHz tone repeats
// within a second at these rates, so its folded products sit on the 100 Hz grid between the
// harmonics.
TEST_F (ProcessorTest, TheDriveKeepsItsDelayOffAndFoldsNoProductsOnAtEveryPreparation)
{
    struct Case
    {
        double rate;
        int block;
    };
    for (const Case c : { Case { 48000.0, 512 }, Case { 44100.0, 100 }, Case { 96000.0, 64 }, Case { 0.0, 0 }, Case { -5.0, -3 } })
    {
        const double rate = c.rate > 0.0 ? c.rate : 48000.0;
        const auto where = juce::String (c.rate) + " " + juce::String (c.block);
        const auto rendered = [&] (bool on, const std::vector<float>& left, const std::vector<float>& right) {
            AmpProcessor processor (products::varnel());
            onlyTheStageUnderTest (processor);
            for (const auto& [id, value] : { std::pair { "drive_present", 1.0f }, { "drive_on", on ? 1.0f : 0.0f }, { "drive_gain", 10.0f }, { "stereo_mode", 1.0f } })
                setRaw (processor, id, value);
            processor.prepareToPlay (c.rate, c.block);
            EXPECT_EQ (processor.getLatencySamples(), processor.chain().limiterLatency() + 63) << where;
            return std::pair { play (processor, left, right, processor.preparedBlockSize()), processor.getLatencySamples() };
        };

        // Off: the noise on the left, -0.5 times it on the right.
        std::vector<float> left ((size_t) (0.1 * rate)), right (left.size());
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = noiseAt ((int) i);
            right[i] = -0.5f * left[i];
        }
        const auto [off, late] = rendered (false, left, right);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            const auto& input = ch == 0 ? left : right;
            auto expected = qmtest::butterworthHighPass (std::vector<double> (input.begin(), input.end()), 50.0, rate);
            double worst = 0.0;
            for (size_t i = 0; i < off[ch].size(); ++i)
                worst = std::max (worst, std::abs ((double) off[ch][i] - (i >= (size_t) late ? expected[i - (size_t) late] : 0.0)));
            EXPECT_LT (worst, 1e-5) << where << " channel " << ch;
        }

        // On: 1.5 s of the tone, the last second measured.
        std::vector<float> tone ((size_t) (1.5 * rate));
        const double amplitude = std::pow (10.0, -30.0 / 20.0);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 5000.0 * (double) i / rate));
        const auto on = rendered (true, tone, tone).first;
        for (size_t ch = 0; ch < 2; ++ch)
        {
            const size_t from = tone.size() - (size_t) rate;
            const double fundamental = toneMagnitude (on[ch], from, 5000.0, rate);
            double folded = 0.0;
            for (int hz = 100; hz < (int) (rate / 2.0); hz += 100)
                if (hz % 5000 != 0)
                    folded = std::max (folded, toneMagnitude (on[ch], from, hz, rate));
            // The diodes clip it: its third harmonic is far above any folded product.
            const double third = toneMagnitude (on[ch], from, 15000.0, rate);
            EXPECT_GT (third, 0.01 * fundamental) << where << " channel " << ch;
            EXPECT_LT (20.0 * std::log10 (folded / fundamental), -60.0) << where << " channel " << ch;
        }
    }
}

// The plug-in's bypass, measured with the processed sound silenced by OUT: the output starts
// processed (silent) unless the plug-in was bypassed when prepared; switched, it fades in a
// copy of both input channels over 15 ms at the prepared rate (at once without a rate), after
// which each channel is its input late by exactly the reported latency, up to half a second
// of it. Blocks are of the prepared size.
TEST_F (ProcessorTest, BypassFadesToTheInputLateByTheLatencyOverFifteenMilliseconds)
{
    struct Case
    {
        const Product* product;
        double rate;
        int block;
        bool preparedBypassed;
        double latencySeconds;
    };
    const Case cases[] = {
        { &products::varnel(), 48000.0, 512, false, 0.0 },
        { &products::varnel(), 44100.0, 100, false, 0.0 },
        { &products::vintry(), 96000.0, 64, false, 0.0 },
        { &products::varnel(), 48000.0, 512, true, 0.0 },
        { &products::varnel(), 48000.0, 512, false, 0.5 }, // the longest latency the copy matches
        { &products::varnel(), 44100.0, 256, false, 0.5 },
        { &products::varnel(), 0.0, 0, false, 0.0 },
        { &products::varnel(), -5.0, -3, false, 0.0 },
    };
    for (const auto& c : cases)
    {
        CaptureLatencyProcessor processor (*c.product);
        setRaw (processor, "out_trim", -100.0f);
        processor.getBypassParameter()->setValueNotifyingHost (c.preparedBypassed ? 1.0f : 0.0f);
        processor.prepareToPlay (c.rate, c.block);
        if (c.latencySeconds > 0.0)
        {
            processor.capture = (int) (c.latencySeconds * c.rate) - processor.getLatencySamples();
            processor.checkBypassWire();
        }
        const int latency = processor.getLatencySamples();
        const int block = processor.preparedBlockSize();
        const bool rated = c.rate > 0.0;
        const int fade = rated ? (int) std::ceil (0.015 * c.rate) : 1;
        if (c.latencySeconds > 0.0)
        {
            ASSERT_EQ (latency, (int) (c.latencySeconds * c.rate));
        }
        const int switchBlock = (latency + block) / block + 1;
        const int switchAt = switchBlock * block;
        const int blockCount = (switchAt + fade + 2000) / block + 1;
        const auto out = renderStereo (processor, block, blockCount, [&] (int b) {
            if (b == switchBlock)
                processor.getBypassParameter()->setValueNotifyingHost (c.preparedBypassed ? 0.0f : 1.0f);
        });
        const auto input = [] (int ch, int i) { return i < 0 ? 0.0f : ch == 0 ? noiseAt (i)
                                                                              : -0.5f * noiseAt (i); };
        const auto where = juce::String (c.product->name) + " " + juce::String (c.rate) + " " + juce::String (c.block)
                           + (c.preparedBypassed ? " bypassed" : "") + " latency " + juce::String (latency);

        // The copy is the input late by some delay: the reported latency wherever there is a rate.
        int delay = -1;
        // Without a rate the fade is one sample: the copy from the next sample on.
        const size_t from = (size_t) (c.preparedBypassed ? latency + 1 : switchAt + fade);
        const size_t to = c.preparedBypassed ? (size_t) switchAt : out[0].size();
        for (int d = 0; d <= latency && delay < 0; ++d)
        {
            bool all = true;
            for (size_t i = from; i < to && all; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    all = all && out[(size_t) ch][i] == input (ch, (int) i - d);
            if (all)
                delay = d;
        }
        ASSERT_GE (delay, 0) << where;
        if (rated)
        {
            EXPECT_EQ (delay, latency) << where;
        }
        const auto dry = [&] (int ch, int i) { return input (ch, i - delay); };

        if (c.preparedBypassed)
        {
            // Bypassed from the start: the copy from the first sample, then the fade to silence.
            for (int i = 0; i < switchAt; ++i)
                ASSERT_EQ (out[0][(size_t) i], dry (0, i)) << where << " sample " << i;
            for (size_t i = (size_t) (switchAt + fade); i < out[0].size(); ++i)
                ASSERT_EQ (out[0][i], 0.0f) << where << " sample " << i;
            continue;
        }
        for (int i = 0; i < switchAt; ++i)
            ASSERT_EQ (out[0][(size_t) i], 0.0f) << where << " sample " << i;
        // The copy's share grows linearly over the fade.
        int fading = 0;
        for (int i = switchAt; i < switchAt + fade; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                const float x = dry (ch, i);
                if (std::abs (x) < 0.02f)
                    continue;
                const double share = (double) out[(size_t) ch][(size_t) i] / x;
                EXPECT_NEAR (share, (double) (i - switchAt + 1) / fade, 1.5 / fade) << where << " sample " << i;
                fading += share < 0.999 ? 1 : 0;
            }
        if (rated)
        {
            EXPECT_GT (fading, fade / 2) << where;
        }
    }
}

// A block switched off fades its sound out over 15 ms at the prepared rate (the delay and
// reverb wind down by their own rules instead): between the renders with it on and with it
// off all along, the switched render moves linearly from the first to the second, then is
// the second. It reaches the output as late as the limiter's look-ahead after the block
// (none for the limiter itself). The other blocks are off, so nothing after the block
// remembers what it played; the cabinet plays a recorded response.
TEST_F (ProcessorTest, ABlockSwitchedOffFadesOverFifteenMillisecondsAtThePreparedRate)
{
    using Settings = std::vector<std::pair<const char*, float>>;
    struct Block
    {
        const char* name;
        const Product* product;
        const char* on;
        Settings settings;
        bool last;
        bool response = false;
    };
    const Block switched[] = {
        { "CAB IR", &products::corvane(), "cab_on", {}, false, true },
        { "COMP", &products::varnel(), "comp_on", { { "comp_present", 1.0f }, { "comp", 1.0f } }, false },
        { "DRIVE", &products::varnel(), "drive_on", { { "drive_present", 1.0f } }, false },
        { "PHASER", &products::corvane(), "phaser_on", { { "phaser_mix", 60.0f } }, false },
        { "LIMIT", &products::varnel(), "limiter_on", { { "out_trim", 12.0f } }, true },
    };
    juce::MemoryBlock response;
    ASSERT_TRUE (juce::File (qmtest::fixture ("ir/cab_celestion_48k.wav").string()).loadFileAsData (response));
    for (const auto& block : switched)
        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            const int chunk = 256, switchBlock = 40, blockCount = 60;
            int lookahead = 0;
            const auto rendered = [&] (bool before, bool after) {
                AmpProcessor processor (*block.product);
                for (const char* id : { "cab_on", "gate_on", "comp_on", "phaser_on", "delay_on", "reverb_on", "limiter_on" })
                    if (processor.parameters().getRawParameterValue (id) != nullptr)
                        setRaw (processor, id, 0.0f);
                for (const auto& [id, value] : block.settings)
                    setRaw (processor, id, value);
                setRaw (processor, block.on, before ? 1.0f : 0.0f);
                processor.prepareToPlay (rate, chunk);
                lookahead = processor.chain().limiterLatency();
                if (block.response)
                {
                    EXPECT_TRUE (processor.chain().cabinet().loadFromMemory (response.getData(), response.getSize()));
                }
                return renderStereo (processor, chunk, blockCount, [&] (int b) {
                    if (b == switchBlock)
                        setRaw (processor, block.on, after ? 1.0f : 0.0f);
                })[0];
            };
            const auto on = rendered (true, true), off = rendered (false, false), fading = rendered (true, false);
            const auto where = juce::String (block.name) + " at " + juce::String (rate);
            const int start = switchBlock * chunk + (block.last ? 0 : lookahead);
            const int fade = (int) std::ceil (0.015 * rate);
            int before = 0, after = 0, measured = 0;
            for (int i = 0; i < start; ++i)
                before += fading[(size_t) i] != on[(size_t) i];
            EXPECT_EQ (before, 0) << where;
            for (int i = start; i < start + fade; ++i)
            {
                const double difference = (double) on[(size_t) i] - off[(size_t) i];
                if (std::abs (difference) < 0.01)
                    continue;
                const double share = ((double) fading[(size_t) i] - off[(size_t) i]) / difference;
                ASSERT_NEAR (share, 1.0 - (double) (i - start + 1) / fade, 1.5 / fade) << where << " sample " << i;
                ++measured;
            }
            EXPECT_GT (measured, fade / 4) << where;
            for (size_t i = (size_t) (start + fade); i < fading.size(); ++i)
                after += std::abs (fading[i] - off[i]) > 1e-6f;
            EXPECT_EQ (after, 0) << where;
        }
}

// Prepared, a processor sounds as one that has stood a second in silence since: every
// block, the gate and the compressor start where their parameters stand instead of fading
// or gliding there over the first milliseconds. Where a case names a contrast, that one
// setting changed is heard, so the stage in question really plays. (A running phaser's
// sweep moves on in silence, so it stays off here.)
TEST_F (ProcessorTest, APreparedProcessorSoundsAsOneThatHasStoodInSilence)
{
    using Setting = std::pair<const char*, float>;
    struct Case
    {
        const char* what;
        const Product* product;
        double rate;
        int block;
        std::vector<Setting> settings;
        Setting contrast;
    };
    const Case cases[] = {
        { "the flagship as it starts", &products::varnel(), 48000.0, 512, {}, { "in_trim", -6.0f } },
        { "the flagship at 44.1 kHz", &products::varnel(), 44100.0, 100, {}, { "in_trim", -6.0f } },
        { "the flagship's drive", &products::varnel(), 48000.0, 128, { { "drive_present", 1.0f } }, { "drive_on", 0.0f } },
        { "a compressor at 0.4", &products::varnel(), 48000.0, 64, { { "gate_on", 0.0f }, { "comp_present", 1.0f }, { "comp_on", 1.0f }, { "comp", 0.4f } }, { "comp_on", 0.0f } },
        { "the limiter at work", &products::varnel(), 48000.0, 256, { { "out_trim", 12.0f } }, { "limiter_on", 0.0f } },
        { "a closed gate", &products::corvane(), 48000.0, 128, { { "gate_on", 1.0f }, { "gate_threshold", -10.0f }, { "in_trim", -24.0f } }, { "gate_on", 0.0f } },
        { "gate and compressor", &products::corvane(), 48000.0, 128, { { "gate_on", 1.0f }, { "comp", 0.25f } }, { "comp", 0.0f } },
        // At 1 Hz the phaser's sweep is back where it was after the second of silence.
        { "a six-stage phaser", &products::corvane(), 48000.0, 128, { { "phaser_on", 1.0f }, { "phaser_rate", 1.0f }, { "phaser_mix", 40.0f }, { "phaser_stages", 1.0f } }, { "phaser_stages", 0.0f } },
        { "a console amp at 96 kHz", &products::vintry(), 96000.0, 64, {}, { "in_trim", -6.0f } },
        { "a bass amp with its delay and reverb off", &bassProduct(), 48000.0, 64, { { "delay_on", 0.0f }, { "reverb_on", 0.0f } }, { "in_trim", -6.0f } },
    };
    for (const auto& c : cases)
    {
        const auto rendered = [&] (bool stoodStill, bool contrasted) {
            AmpProcessor processor (*c.product);
            setRaw (processor, "cab_on", 0.0f); // the drawn cabinet arrives from a pool at its own time
            for (const auto& [id, value] : c.settings)
                setRaw (processor, id, value);
            if (contrasted)
                setRaw (processor, c.contrast.first, c.contrast.second);
            processor.prepareToPlay (c.rate, c.block);
            if (stoodStill)
            {
                juce::AudioBuffer<float> silence (2, c.block);
                juce::MidiBuffer midi;
                for (int done = 0; done < (int) c.rate; done += c.block)
                {
                    silence.clear();
                    processor.processBlock (silence, midi);
                }
            }
            return renderStereo (processor, c.block, (int) (0.1 * c.rate) / c.block);
        };
        // The largest difference between two renders, against the second one's peak, in dB.
        const auto differenceDb = [] (const std::array<std::vector<float>, 2>& a, const std::array<std::vector<float>, 2>& b) {
            float peak = 0.0f, worst = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < a[0].size(); ++i)
                {
                    peak = std::max (peak, std::abs (b[(size_t) ch][i]));
                    worst = std::max (worst, std::abs (a[(size_t) ch][i] - b[(size_t) ch][i]));
                }
            return peak > 0.0f ? 20.0 * std::log10 (std::max (worst, 1e-30f) / peak) : 0.0;
        };
        const auto fresh = rendered (false, false);
        EXPECT_LT (differenceDb (fresh, rendered (true, false)), -80.0) << c.what;
        EXPECT_GT (differenceDb (rendered (false, true), fresh), -20.0) << c.what << " against " << c.contrast.first;
    }

    // The closed gate holds the sound at its floor of -90 dB.
    const auto level = [] (bool gateOn) {
        AmpProcessor processor (products::corvane());
        setRaw (processor, "gate_on", gateOn ? 1.0f : 0.0f);
        setRaw (processor, "gate_threshold", -10.0f);
        setRaw (processor, "in_trim", -24.0f);
        processor.prepareToPlay (48000.0, 128);
        double sum = 0.0;
        for (const auto& channel : renderStereo (processor, 128, 100))
            for (float v : channel)
                sum += (double) v * v;
        return sum;
    };
    EXPECT_NEAR (10.0 * std::log10 (level (true) / level (false)), -90.0, 0.1);
}

// The delay and reverb play only at rates and blocks their engines serve: switched on there,
// they change the sound; elsewhere they are skipped and the output is the same as with
// them off. The gate plays at every one of them: closed on a quiet input, it holds the
// sound at its floor of -90 dB from the first block (the rate it runs at is measured by its
// hold, below).
TEST_F (ProcessorTest, DelayAndReverbEnginesTakeOnlyTheRatesAndBlocksTheyServe)
{
    struct Case
    {
        double rate;
        int block;
        bool delay, reverb;
    };
    const Case cases[] = {
        { 48000.0, 512, true, true },
        { 1000.0, 64, true, true },
        { 999.0, 64, false, false },
        { 0.0, 64, false, false }, // the engines see the host's rate, not 48 kHz
        { 768000.0, 64, true, true },
        { 800000.0, 64, false, false },
        { 48000.0, 8192, true, true },
        { 48000.0, 8193, true, true }, // the reverb cuts longer blocks into 8192s
    };
    for (const auto& c : cases)
    {
        const auto rendered = [&] (const char* on) {
            AmpProcessor processor (products::varnel());
            setRaw (processor, "cab_on", 0.0f);
            if (on != nullptr && std::string (on) == "gate_on")
            {
                setRaw (processor, "gate_on", 1.0f);
                setRaw (processor, "gate_threshold", -10.0f);
                setRaw (processor, "in_trim", -24.0f);
            }
            else if (on != nullptr && std::string (on) == "gate_off")
                setRaw (processor, "in_trim", -24.0f);
            setRaw (processor, "delay_sync", 0.0f);
            setRaw (processor, "delay_time_ms", 20.0f);
            setRaw (processor, "delay_mix", 60.0f);
            setRaw (processor, "reverb_mix", 80.0f);
            for (const char* id : { "delay_on", "reverb_on" })
                setRaw (processor, id, on != nullptr && std::string (id) == on ? 1.0f : 0.0f);
            processor.prepareToPlay (c.rate, c.block);
            const int length = std::max (2 * c.block, (int) (0.1 * std::max (c.rate, 48000.0)));
            return renderStereo (processor, c.block, (length + c.block - 1) / c.block);
        };
        const auto neither = rendered (nullptr);
        EXPECT_EQ (rendered ("delay_on") != neither, c.delay) << "delay at " << c.rate << " " << c.block;
        EXPECT_EQ (rendered ("reverb_on") != neither, c.reverb) << "reverb at " << c.rate << " " << c.block;
        const auto energy = [] (const std::array<std::vector<float>, 2>& out) {
            double sum = 0.0;
            for (const auto& channel : out)
                for (float v : channel)
                    sum += (double) v * v;
            return sum;
        };
        EXPECT_NEAR (10.0 * std::log10 (energy (rendered ("gate_on")) / energy (rendered ("gate_off"))), -90.0, 0.1)
            << "gate at " << c.rate << " " << c.block;
    }
}

// The gate's hold, heard at every rate: a tone at the Nyquist frequency (a constant magnitude
// for the key's follower) opens the gate, falls to 1.1 times the close level (threshold - 6
// dB), where the gate stays open, then to half the close level. The follower falls below the
// close level ln (0.6 / 0.5) of its 20 ms release later; the gate holds 40 ms more, then its
// gain starts to fall. Measured against the render with the gate off, in samples of the rate
// the gate runs at: the host's above 1 kHz, else 48 kHz.
TEST_F (ProcessorTest, TheGateHoldsFortyMillisecondsAtTheRateItRuns)
{
    struct Case
    {
        double rate;
        double gateRate;
    };
    const Case cases[] = {
        { 48000.0, 48000.0 },
        { 44100.0, 44100.0 },
        { 96000.0, 96000.0 },
        { 768000.0, 768000.0 },
        { 800000.0, 800000.0 },
        { 1000.0, 48000.0 }, // the gate needs more than 1 kHz of its own
        { 999.0, 48000.0 },
        { 0.0, 48000.0 },
    };
    constexpr float thresholdDb = -40.0f;
    for (const auto& c : cases)
    {
        const double g = c.gateRate;
        // The key's 75 Hz high-pass lifts a tone at the Nyquist frequency by 2 / (1 + pole).
        const double lift = 2.0 / (1.0 + std::exp (-75.0 * 2.0 * juce::MathConstants<double>::pi / g));
        const double close = std::pow (10.0, (thresholdDb - 6.0) / 20.0);
        const int loud = (int) (0.1 * g), above = (int) (0.2 * g), below = (int) (0.1 * g);
        std::vector<float> input ((size_t) (loud + above + below));
        for (size_t i = 0; i < input.size(); ++i)
        {
            const double level = (int) i < loud ? 3.0 * close : (int) i < loud + above ? 1.1 * close
                                                                                       : 0.5 * close;
            input[i] = (float) ((i % 2 == 0 ? level : -level) / lift);
        }
        const auto rendered = [&] (bool gateOn) {
            AmpProcessor processor (products::corvane());
            onlyTheStageUnderTest (processor);
            setRaw (processor, "gate_on", gateOn ? 1.0f : 0.0f);
            setRaw (processor, "gate_threshold", thresholdDb);
            processor.prepareToPlay (c.rate, 512);
            return std::pair { play (processor, input, input, 512)[0], processor.getLatencySamples() };
        };
        const auto [gated, latency] = rendered (true);
        const auto open = rendered (false).first;
        // The gate opened on the loud part (it starts closed) and from then on passes the
        // sound whole until its gain falls.
        const int from = latency + loud / 2;
        int falls = -1;
        for (size_t i = (size_t) from; i < gated.size() && falls < 0; ++i)
            if (gated[i] != open[i])
                falls = (int) i - latency;
        ASSERT_GT (falls, loud + above) << c.rate;
        EXPECT_LT (std::abs (gated[(size_t) (falls + latency)]), std::abs (open[(size_t) (falls + latency)])) << c.rate;
        const double heldMs = 1000.0 * (falls - (loud + above)) / g;
        EXPECT_NEAR (heldMs, 20.0 * std::log (1.2) + 40.0, 0.1) << c.rate;
        EXPECT_LT (std::abs (gated.back()), 0.1f * std::abs (open.back())) << c.rate;
    }
}

// "Metal" reaches the gate through the timer's hand-over: the next block closes in 35 ms.
TEST_F (ProcessorTest, TheGateDecayReachesTheGateThroughTheTimer)
{
    AmpProcessor processor (products::corvane());
    setRaw (processor, "gate_on", 1.0f);
    processor.prepareToPlay (48000.0, 128);
    auto& gate = const_cast<chain::ChainCore&> (processor.chain()).gate();
    std::vector<float> silence (128, 0.0f);
    float* key[] = { silence.data() };
    for (const auto& [decay, closeMs] : { std::pair { 1.0f, 35.0f }, std::pair { 0.0f, 100.0f } })
    {
        setRaw (processor, "gate_decay", decay);
        processor.timerCallback();
        gate.setSettings ({ true, -50.0f, true });
        ASSERT_TRUE (gate.process ({ key, 1, 128 }));
        EXPECT_FLOAT_EQ (gate.tuningInForce().closeMs, closeMs);
    }
}

// Off, the gate passes the signal whole, also when it was on and closed before the
// preparation: a quiet signal under a high threshold sounds as through a processor whose
// gate was never on, and the meter reads the gate's gain of 0 dB.
TEST_F (ProcessorTest, AGateSwitchedOffBeforeAPreparationPassesTheSignalWhole)
{
    const auto rendered = [] (bool closedBefore) {
        AmpProcessor processor (products::corvane());
        setRaw (processor, "gate_threshold", -10.0f);
        setRaw (processor, "in_trim", -24.0f);
        if (closedBefore)
        {
            setRaw (processor, "gate_on", 1.0f);
            processor.prepareToPlay (48000.0, 128);
            renderStereo (processor, 128, 40);
            EXPECT_LE (processor.chain().meters().gateGainDb.load(), -89.0f);
        }
        setRaw (processor, "gate_on", 0.0f);
        processor.prepareToPlay (48000.0, 128);
        auto out = renderStereo (processor, 128, 40);
        EXPECT_EQ (processor.chain().meters().gateGainDb.load(), 0.0f);
        return out;
    };
    EXPECT_EQ (rendered (true), rendered (false));
}

// COMP starts at its mix on both channels. Its gain computer listens to the dry signal
// whatever the mix, so from the first sample the output at comp 0.25 is three quarters of the
// render at 0 (the dry signal) and a quarter of the render at 1 (fully wet), on each channel;
// the fully wet render is well away from the dry one, so both compressors play.
TEST_F (ProcessorTest, TheCompressorsStartAtTheirMixOnBothChannels)
{
    const auto rendered = [] (float amount) {
        AmpProcessor processor (products::corvane());
        onlyTheStageUnderTest (processor);
        for (const auto& [id, value] : { std::pair { "comp_present", 1.0f }, { "comp_on", 1.0f }, { "stereo_mode", 1.0f }, { "comp_threshold", -40.0f }, { "comp", amount } })
            setRaw (processor, id, value);
        processor.prepareToPlay (48000.0, 128);
        return renderStereo (processor, 128, 100);
    };
    const auto dry = rendered (0.0f), wet = rendered (1.0f), quarter = rendered (0.25f);
    for (size_t c = 0; c < 2; ++c)
    {
        double worst = 0.0, apart = 0.0, peak = 0.0;
        for (size_t i = 0; i < dry[c].size(); ++i)
        {
            worst = std::max (worst, std::abs ((double) quarter[c][i] - (0.75 * dry[c][i] + 0.25 * wet[c][i])));
            apart = std::max (apart, (double) std::abs (wet[c][i] - dry[c][i]));
            peak = std::max (peak, (double) std::abs (dry[c][i]));
        }
        EXPECT_LT (worst, 1e-6 * peak) << "channel " << c;
        EXPECT_GT (apart, 0.3 * peak) << "channel " << c;
    }
}

// The compressors' side chain is high-passed at 30 Hz by one second-order Butterworth
// section: a 25 Hz and a 400 Hz tone that reach COMP at the same level ("Smooth", ratio 4,
// both far above the threshold and its knee) are reduced by amounts that differ by 3/4 of
// the filter's loss at 25 Hz against 400 Hz, read from the compressor's meter.
TEST_F (ProcessorTest, TheCompressorsSideChainIsHighPassedAtThirtyHertz)
{
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    const auto tone = [] (double hz, double amplitude) {
        std::vector<float> x ((size_t) (2 * rate));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate));
        return x;
    };
    // The mean reduction over the last second, and the output's level there.
    const auto played = [&] (float amount, const std::vector<float>& x) {
        AmpProcessor processor (products::corvane());
        onlyTheStageUnderTest (processor);
        for (const auto& [id, value] : { std::pair { "comp_present", 1.0f }, { "comp_on", 1.0f }, { "comp_threshold", -48.0f }, { "comp_ratio", 4.0f }, { "comp_character", 0.0f }, { "comp_attack", 0.0f }, { "comp_release", 1.0f }, { "comp", amount } })
            setRaw (processor, id, value);
        processor.prepareToPlay (rate, block);
        double reduction = 0.0;
        int readings = 0;
        const auto out = play (processor, x, x, block, [&] (int b) {
            if (b * block >= (int) rate)
            {
                reduction += processor.chain().meters().compReductionDb.load();
                ++readings;
            }
        })[0];
        return std::pair { reduction / readings, qmtest::rms (std::vector<float> (out.begin() + (long) rate, out.end())) };
    };
    // The level each tone reaches the compressor with, after the guitar input's high-pass.
    std::array<double, 2> reductions {};
    const double hz[] = { 25.0, 400.0 };
    for (size_t k = 0; k < 2; ++k)
    {
        const double reach = played (0.0f, tone (hz[k], 0.1)).second / 0.1;
        reductions[k] = played (1.0f, tone (hz[k], 0.1 / reach)).first;
        EXPECT_LT (reductions[k], -10.0) << hz[k];
    }
    const auto lossDb = [] (double f) {
        const double ratio = std::tan (juce::MathConstants<double>::pi * 30.0 / rate) / std::tan (juce::MathConstants<double>::pi * f / rate);
        return 10.0 * std::log10 (1.0 + std::pow (ratio, 4.0));
    };
    EXPECT_NEAR (reductions[0] - reductions[1], 0.75 * (lossDb (25.0) - lossDb (400.0)), 0.3);
}

// The phaser's mix glides over 20 ms at the prepared rate: after a change from 40 to 100 %
// the output is the render at 40 % plus the share 1 - exp (-t / 20 ms) of its difference from
// the render at 100 % (the phaser's wet signal does not depend on its mix), window by window.
TEST_F (ProcessorTest, ThePhasersMixGlidesOverTwentyMillisecondsAtThePreparedRate)
{
    for (const double rate : { 48000.0, 96000.0 })
    {
        constexpr int block = 128, switchBlock = 40;
        int latency = 0;
        const auto rendered = [&] (float from, float to) {
            AmpProcessor processor (products::corvane());
            onlyTheStageUnderTest (processor);
            for (const auto& [id, value] : { std::pair { "phaser_on", 1.0f }, { "phaser_rate", 1.0f }, { "phaser_stages", 1.0f }, { "phaser_mix", from } })
                setRaw (processor, id, value);
            processor.prepareToPlay (rate, block);
            latency = processor.getLatencySamples();
            return renderStereo (processor, block, switchBlock + (int) (0.1 * rate) / block, [&] (int b) {
                if (b == switchBlock)
                    setRaw (processor, "phaser_mix", to);
            })[0];
        };
        const auto before = rendered (40.0f, 40.0f), after = rendered (100.0f, 100.0f), gliding = rendered (40.0f, 100.0f);
        const int start = switchBlock * block + latency; // the limiter's delay, kept while it is off
        const double c = std::exp (-1.0 / (0.02 * rate));
        for (const double atMs : { 2.0, 10.0, 20.0, 40.0, 80.0 })
        {
            double heard = 0.0, expected = 0.0, weight = 0.0;
            const int from = start + (int) (atMs * 0.001 * rate);
            for (int i = from; i < from + (int) (0.001 * rate); ++i)
            {
                const double d = (double) after[(size_t) i] - before[(size_t) i];
                heard += ((double) gliding[(size_t) i] - before[(size_t) i]) * d;
                expected += (1.0 - std::pow (c, i - start + 1)) * d * d;
                weight += d * d;
            }
            ASSERT_GT (weight, 0.0);
            EXPECT_NEAR (heard / weight, expected / weight, 2e-3) << rate << " Hz, " << atMs << " ms";
        }
    }
}

// A product without the compressor: its switches, where the layout has them, change nothing.
TEST_F (ProcessorTest, AProductWithoutTheCompressorIgnoresItsSwitches)
{
    ASSERT_FALSE (AmpProcessor (products::vintry()).hasBlock (blocks::comp));
    const auto rendered = [] (bool asked) {
        AmpProcessor processor (products::vintry());
        setRaw (processor, "cab_on", 0.0f);
        for (const char* id : { "comp_present", "comp_on", "comp" })
            if (asked && processor.parameters().getRawParameterValue (id) != nullptr)
                setRaw (processor, id, 1.0f);
        processor.prepareToPlay (48000.0, 128);
        return renderStereo (processor, 128, 40);
    };
    EXPECT_EQ (rendered (true), rendered (false));
}

TEST_F (ProcessorTest, TrimsStartAtTheirTargets)
{
    struct Case
    {
        float inDb, outDb, inGain, outGain;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 1.0f, 1.0f },
        { -6.0f, 6.0f, 0.501187f, 1.995262f },
        { -100.0f, -99.9f, 0.0f, 1.0116e-5f }, // -100 dB and below is silence
    };
    for (const auto& c : cases)
    {
        AmpProcessor processor (products::varnel());
        setRaw (processor, "in_trim", c.inDb);
        setRaw (processor, "out_trim", c.outDb);
        processor.prepareToPlay (48000.0, 64);
        EXPECT_NEAR (processor.chain().trimGain (false), c.inGain, 1e-5f) << c.inDb;
        EXPECT_NEAR (processor.chain().trimGain (true), c.outGain, 1e-5f) << c.outDb;
    }
}

// A processor prepared twice, or at another rate and block first, sounds exactly like one
// prepared once, through the bypass fade and blocks switched on and off.
TEST_F (ProcessorTest, TwoPreparationsInARowEqualOne)
{
    const auto rendered = [] (std::initializer_list<std::pair<double, int>> preparations) {
        AmpProcessor processor (products::varnel());
        setRaw (processor, "cab_on", 0.0f); // the drawn cabinet arrives from a pool at its own time
        setRaw (processor, "comp_present", 1.0f);
        setRaw (processor, "drive_present", 1.0f);
        for (const auto& [rate, block] : preparations)
            processor.prepareToPlay (rate, block);
        EXPECT_EQ (processor.preparedBlockSize(), 256);
        auto out = renderStereo (processor, 256, 60, [&] (int b) {
            if (b == 10 || b == 20)
                processor.getBypassParameter()->setValueNotifyingHost (b == 10 ? 1.0f : 0.0f);
            if (b == 25)
                setRaw (processor, "comp_on", 1.0f), setRaw (processor, "comp", 0.6f);
            if (b == 30 || b == 45)
                setRaw (processor, "drive_on", b == 30 ? 1.0f : 0.0f);
            if (b == 35)
                setRaw (processor, "delay_on", 1.0f);
        });
        return std::pair { processor.getLatencySamples(), out };
    };
    const auto once = rendered ({ { 44100.0, 256 } });
    EXPECT_EQ (once.first, 59 + 63); // the limiter at 44.1 kHz and the drive
    EXPECT_EQ (rendered ({ { 44100.0, 256 }, { 44100.0, 256 } }), once);
    EXPECT_EQ (rendered ({ { 96000.0, 2048 }, { 44100.0, 256 } }), once);
}

TEST_F (ProcessorTest, CaptureLatencyJoinsTheReportWhole)
{
    CaptureLatencyProcessor processor (products::varnel());
    setRaw (processor, "drive_present", 1.0f);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 126);

    // A capture lands: the check reports the new sum. (That the amp's dry path grows to a
    // capture's latency is heard in the chain render tests: with the amp off the output is
    // the input late by the capture's latency at blocks shorter than it.)
    processor.capture = 3000;
    processor.checkBypassWire();
    EXPECT_EQ (processor.getLatencySamples(), 3126);

    // Beyond what a dry path can carry: the report stays whole.
    CaptureLatencyProcessor huge (products::varnel());
    huge.capture = 300000;
    huge.prepareToPlay (48000.0, 64);
    EXPECT_EQ (huge.getLatencySamples(), 300000 + 63);
}

TEST_F (ProcessorTest, TailLengthIsClampedBetweenEightAndThirtySeconds)
{
    AmpProcessor processor (products::varnel());
    // The delay's and reverb's tails add to the cabinet's and the guitar's 0.1 s.
    const double echoes = processor.chain().echoTailSeconds();
    EXPECT_GT (echoes, 2.653);
    struct Case
    {
        double cabinetSeconds;
        bool bass;
        double tail;
    };
    for (const Case c : { Case { 0.0, false, 8.0 }, Case { 12.0, false, 12.1 + echoes }, Case { 40.0, false, 30.0 },
                          Case { 12.0, true, 12.17101265341043473 + echoes } })
        EXPECT_NEAR (AmpProcessor::tailFor (echoes, c.cabinetSeconds, c.bass), c.tail, 1e-5) << c.cabinetSeconds;

    // The processor tells the figure of the response its cabinet holds.
    EXPECT_NEAR (processor.getTailLengthSeconds(), 8.0, 1e-9);
    processor.prepareToPlay (48000.0, 64);
    juce::MemoryBlock ir;
    ASSERT_TRUE (juce::File (qmtest::fixture ("ir/cab_celestion_48k.wav").string()).loadFileAsData (ir));
    ASSERT_TRUE (processor.chain().cabinet().loadFromMemory (ir.getData(), ir.getSize()));
    EXPECT_NEAR (processor.chain().cabinet().irSeconds(), 0.5, 0.01);
    EXPECT_EQ (processor.getTailLengthSeconds(),
               AmpProcessor::tailFor (echoes, processor.chain().cabinet().irSeconds(), false));
}

TEST_F (ProcessorTest, ResetWhileTheWorkspaceIsBusyChangesNothing)
{
    AmpProcessor processor (products::varnel());
    auto* inTrim = processor.parameters().getParameter ("in_trim");
    inTrim->setValueNotifyingHost (inTrim->convertTo0to1 (6.0f));
    processor.workspace().acceptLive();

    int resets = 0;
    processor.workspace().onHistory = [&] (Workspace::Kind) {
        ++resets;
        processor.resetToDefaults();
    };
    processor.workspace().selectSnap (1); // its history callback runs inside the operation
    ASSERT_EQ (resets, 1);
    EXPECT_FLOAT_EQ (raw (processor, "in_trim"), 6.0f);
    EXPECT_TRUE (processor.workspace().activeSlot().history.empty());
}

// ---------------------------------------------------------------------------------------------
// Threads

class ProcessorConcurrency : public ProcessorTest
{
protected:
    // Runs the message loop until the condition holds or a second has passed.
    template <typename Condition>
    static bool pumpUntil (Condition condition)
    {
        for (int i = 0; i < 200 && ! condition(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return condition();
    }

    // Runs the message loop until the pool has no job left (the flagship draws its default
    // cabinet there at construction, which takes seconds under a sanitizer), at most 2 minutes.
    static bool pumpUntilIdle (juce::ThreadPool& pool)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 120000u;
        while (pool.getNumJobs() > 0 && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return pool.getNumJobs() == 0;
    }
};

TEST_F (ProcessorConcurrency, EveryProductConstructsPlaysAndGoes)
{
    for (const Product* product : { &products::varnel(), &products::vintry(), &products::corvane(),
                                    &products::ostrel(), &products::kelbry(), &products::tamsel(), &bassProduct() })
    {
        auto processor = std::make_unique<AmpProcessor> (*product);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (processor.get()) % 64, 0u) << product->name;
        processor->prepareToPlay (48000.0, 128);
        auto buffer = ramp (2, 300);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        // Let the 33 ms timer tick a few times.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (80);
        processor.reset();
    }
}

TEST_F (ProcessorConcurrency, PoolsRunOneWorkerNamedPool)
{
    AmpProcessor processor (products::varnel());
    for (auto* pool : { &processor.capturePool(), &processor.cabinetPool() })
    {
        EXPECT_EQ (pool->getNumThreads(), 1);
        ASSERT_TRUE (pumpUntilIdle (*pool));
        std::atomic<bool> done { false };
        juce::String name;
        pool->addJob ([&] {
            name = juce::Thread::getCurrentThread()->getThreadName();
            done = true;
        });
        ASSERT_TRUE (pumpUntil ([&] { return done.load(); }));
        EXPECT_EQ (name, "Pool");
    }
}

TEST_F (ProcessorConcurrency, WireCheckOnTheMessageThreadWhileAHostPreparesElsewhere)
{
    CaptureLatencyProcessor processor (products::varnel());
    processor.capture = 700;
    std::atomic<bool> preparing { true };
    std::thread host ([&] {
        for (int i = 0; i < 20; ++i)
            processor.prepareToPlay (i % 2 == 0 ? 48000.0 : 96000.0, 64 + 32 * i);
        preparing = false;
    });
    int checks = 0;
    while (preparing.load())
    {
        processor.checkBypassWire();
        ++checks;
    }
    host.join();
    processor.checkBypassWire();
    EXPECT_GT (checks, 0);
    // The last preparation was at 96 kHz: 15 + 96 for the limiter, and the capture's 700.
    EXPECT_EQ (processor.getLatencySamples(), 700 + 15 + 96);
}

// The view-lit setting is written by the settings on the message thread while the audio
// thread reads it every block; each block follows the value it read: lit, the scenes get
// the playing levels, dark they get none.
TEST_F (ProcessorConcurrency, TheViewLitSettingChangesWhileAudioPlays)
{
    const Product& product = products::corvane();
    auto* lit = prefs::viewLitByGuitar (product);
    const bool before = *lit;
    *lit = false;
    AmpProcessor processor (product);
    processor.prepareToPlay (48000.0, 128);
    const auto playBlock = [&processor] {
        juce::AudioBuffer<float> buffer (2, 128);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                buffer.setSample (c, i, 0.5f * (float) std::sin (0.05 * i));
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    };

    std::atomic<bool> playing { true };
    std::atomic<int> blocksPlayed { 0 };
    std::thread audio ([&] {
        while (playing.load() || blocksPlayed.load() < 200)
        {
            playBlock();
            ++blocksPlayed;
        }
    });
    for (int i = 0; i < 2000 || blocksPlayed.load() < 200; ++i)
        *lit = i % 2 == 0;
    playing = false;
    audio.join();

    *lit = false;
    processor.takeSceneLevels();
    playBlock();
    EXPECT_EQ (processor.takeSceneLevels().first, -1.0f) << "dark: the scenes get nothing";
    *lit = true;
    playBlock();
    EXPECT_NEAR (processor.takeSceneLevels().first, 0.5f, 0.01f) << "lit: the scenes get the input's peak";
    *lit = before;
}

TEST_F (ProcessorConcurrency, DeletingWhileACabinetJobRunsWaitsForItAndAppliesNothing)
{
    auto processor = std::make_unique<AmpProcessor> (products::varnel());
    std::atomic<bool> started { false }, finished { false };
    std::atomic<int> applied { 0 }, expired { 0 };

    // A synthesis job that works until told to stop, then hands its result to the message thread.
    struct Synthesis : juce::ThreadPoolJob
    {
        Synthesis (std::weak_ptr<int> token, std::atomic<bool>& s, std::atomic<bool>& f, std::atomic<int>& a, std::atomic<int>& e)
            : juce::ThreadPoolJob ("cabinet"), owner (std::move (token)), startedFlag (s), finishedFlag (f), appliedCount (a), expiredCount (e) {}

        JobStatus runJob() override
        {
            startedFlag = true;
            while (! shouldExit())
                juce::Thread::sleep (1);
            juce::Thread::sleep (20); // finishing takes a while: the deleting thread must wait
            juce::MessageManager::callAsync ([token = owner, &a = appliedCount, &e = expiredCount] {
                if (token.lock() != nullptr)
                    ++a;
                else
                    ++e;
            });
            finishedFlag = true;
            return jobHasFinished;
        }

        std::weak_ptr<int> owner;
        std::atomic<bool>& startedFlag;
        std::atomic<bool>& finishedFlag;
        std::atomic<int>& appliedCount;
        std::atomic<int>& expiredCount;
    };

    ASSERT_TRUE (pumpUntilIdle (processor->cabinetPool()));
    processor->cabinetPool().addJob (new Synthesis (processor->aliveToken(), started, finished, applied, expired), true);
    ASSERT_TRUE (pumpUntil ([&] { return started.load(); }));

    processor.reset();
    EXPECT_TRUE (finished.load()) << "the processor went while its cabinet job still ran";

    ASSERT_TRUE (pumpUntil ([&] { return expired.load() == 1; }));
    EXPECT_EQ (applied.load(), 0);
}

// ---------------------------------------------------------------------------------------------

class ProcessorRealTime : public ProcessorTest
{};

TEST_F (ProcessorRealTime, BlockCallbackNeitherAllocatesNorLocks)
{
    for (const Product* product : { &products::varnel(), &products::vintry(), &products::corvane(),
                                    &products::ostrel(), &products::kelbry(), &products::tamsel(), &bassProduct() })
    {
        AmpProcessor processor (*product);
        processor.prepareToPlay (48000.0, 64);
        processor.setInputChoice (2);
        juce::AudioBuffer<float> stereo (2, 3 * 64 + 1), mono (1, 100), none (0, 50);
        stereo.clear();
        mono.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, 3), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 11, 64), 0);
        setRaw (processor, "in_trim", std::numeric_limits<float>::quiet_NaN());

        qmtest::AllocationGuard guard;
        processor.processBlock (stereo, midi);
        processor.processBlock (mono, midi);
        processor.processBlock (none, midi);
        EXPECT_EQ (guard.allocations(), 0u) << product->name;
        EXPECT_EQ (guard.frees(), 0u) << product->name;
        EXPECT_EQ (guard.locks(), 0u) << product->name;
    }
}
} // namespace
