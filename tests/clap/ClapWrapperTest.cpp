// ClapJuceWrapper against a small amp whose parameters and state are fixed by the test.

#include "Blocks.h"
#include "ClapTestHost.h"
#include "TestAmp.h"
#include "appkit/SharedTimer.h"
#include "support/AllocationGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <thread>

namespace
{
using namespace clapHost;

// Walks every index below count, so position i in the result is position i in the plug-in's list,
// which infoOf relies on. A get_info that returns false is recorded as a failure but does not stop
// the walk: that entry is still added, so later positions do not shift.
std::vector<clap_param_info> allInfo (const WrappedAmp& w)
{
    std::vector<clap_param_info> result;
    const auto& params = w.params();
    for (uint32_t i = 0; i < params.count (w.plugin); ++i)
    {
        clap_param_info info {};
        EXPECT_TRUE (params.get_info (w.plugin, i, &info));
        result.push_back (info);
    }
    return result;
}

/** The info of the parameter with this string id, and its position in the list. */
std::pair<clap_param_info, size_t> infoOf (const WrappedAmp& w, const char* stringId)
{
    const auto all = allInfo (w);
    // The search goes through the hash of the string id, so it finds a parameter only while that
    // parameter has its plain hash as id. One that had to give way in a collision is not found
    // under its string.
    const auto id = ClapJuceWrapper::idForParameter (stringId);
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].id == id)
            return { all[i], i };
    // Records the failure without ending the test. The caller goes on with a zeroed info and
    // position 0, so further mismatches after this message follow from it.
    ADD_FAILURE() << "no parameter " << stringId;
    return {};
}

double valueOf (const WrappedAmp& w, clap_id id)
{
    // The start value lies far below the ranges tested here, the lowest of which begins at -12. A
    // get_value that returns true without writing anything therefore shows up in the caller's
    // comparison.
    double v = -12345.0;
    EXPECT_TRUE (w.params().get_value (w.plugin, id, &v));
    return v;
}

std::string textOf (const WrappedAmp& w, clap_id id, double value, uint32_t capacity = 256)
{
    // Filled with 'x' rather than zeros, so the end of the text has to come from value_to_text
    // itself. The string below is read up to the first terminator, which must lie within capacity;
    // capacity must be at least 1.
    std::vector<char> buffer (capacity, 'x');
    EXPECT_TRUE (w.params().value_to_text (w.plugin, id, value, buffer.data(), capacity));
    return std::string (buffer.data());
}

//==============================================================================
TEST (ClapParams, IdsComeFromStringIdsNotPositions)
{
    // Published FNV-1a (32-bit) test vectors.
    EXPECT_EQ (ClapJuceWrapper::idForParameter (""), 0x811c9dc5u);
    EXPECT_EQ (ClapJuceWrapper::idForParameter ("a"), 0xe40c292cu);
    EXPECT_EQ (ClapJuceWrapper::idForParameter ("foobar"), 0xbf9cf968u);

    TestHost host;
    // The last argument turns the order of the test parameters round. Both wrappers live on the
    // same host at once, so their lists can be compared directly.
    WrappedAmp forwards (host, false), backwards (host, true);
    const auto& list = forwards.amp().getParameters();
    const auto info = allInfo (forwards);
    // Fatal, because the loop uses one index for both lists.
    ASSERT_EQ (info.size(), (size_t) list.size());
    for (int i = 0; i < list.size(); ++i)
    {
        // The string id exists only on this subclass, so a parameter of a plainer type has nothing
        // to hash and stops the test.
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (list[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (info[(size_t) i].id, ClapJuceWrapper::idForParameter (withId->getParameterID())) << withId->getParameterID();
    }

    // The five test parameters sit in the opposite order in the second amp, under the same ids.
    for (const char* id : { "t_gain", "t_mode", "t_bright", "t_drive_db", "t_voices" })
    {
        const auto [a, indexA] = infoOf (forwards, id);
        const auto [b, indexB] = infoOf (backwards, id);
        EXPECT_EQ (a.id, b.id) << id;
        EXPECT_STREQ (a.name, b.name);
        // The middle one of five keeps its place when the order is reversed: positions 0 1 2 3 4
        // become 4 3 2 1 0, and 2 stays 2. Its position therefore proves nothing here.
        if (std::string (id) != "t_bright")
        {
            EXPECT_NE (indexA, indexB) << id;
        }
    }
}

TEST (ClapParams, CollidingStringIdsStillGetTwoIds)
{
    // These two ids have the same FNV-1a hash.
    ASSERT_EQ (ClapJuceWrapper::idForParameter ("p2039599"), ClapJuceWrapper::idForParameter ("p2222382"));

    TestHost host;
    // The parameters are added before the amp is handed over, so they are already in its list when
    // the wrapper gives out ids. addParameter takes ownership of the raw pointers.
    auto amp = std::make_unique<TestAmp>();
    amp->addParameter (new juce::AudioParameterFloat (juce::ParameterID { "p2039599", 1 }, "First", 0.0f, 1.0f, 0.25f));
    amp->addParameter (new juce::AudioParameterFloat (juce::ParameterID { "p2222382", 1 }, "Second", 0.0f, 1.0f, 0.75f));
    // The capture must begin before the wrapper is constructed, since the message about the
    // collision is written during construction. GetCapturedStderr also ends the capture. The
    // message has to name the later of the two parameters, the one whose id changes.
    testing::internal::CaptureStderr();
    WrappedAmp w (host, false, std::move (amp));
    EXPECT_THAT (testing::internal::GetCapturedStderr(), testing::HasSubstr ("p2222382"));

    const auto all = allInfo (w);
    // The two parameters were added last, so they are the last two entries. The references stay
    // valid because the list is not changed after this.
    const auto& first = all[all.size() - 2];
    const auto& second = all.back();
    EXPECT_STREQ (first.name, "First");
    // The earlier parameter keeps its plain hash and the later one gives way, so ids already in
    // use by a host do not depend on what is added behind them.
    EXPECT_EQ (first.id, ClapJuceWrapper::idForParameter ("p2039599"));
    EXPECT_NE (second.id, first.id);
    for (const auto& other : all)
    {
        // Entries are compared by address, not by id, so only the second parameter itself is
        // skipped. The replacement id must be free in the whole list, not merely different from
        // the first one.
        if (&other != &second)
        {
            EXPECT_NE (other.id, second.id) << other.name;
        }
    }
    // The defaults differ, so each id is shown to reach its own parameter. Both 0.25 and 0.75 are
    // exact in float, which allows an exact comparison.
    EXPECT_DOUBLE_EQ (valueOf (w, first.id), 0.25);
    EXPECT_DOUBLE_EQ (valueOf (w, second.id), 0.75);
}

TEST (ClapParams, InfoValuesAndTextsArePlainValues)
{
    // One expected parameter, with all numbers in plain units. A null defaultText leaves out the
    // check of the default's text; typed is what a user might enter and typedValue what it must be
    // read as.
    struct Case
    {
        const char* name;
        double min, max, def;
        bool stepped, isEnum;
        const char* defaultText;
        const char* typed;
        double typedValue;
    };
    const Case cases[] = {
        { "t_gain", 0.0, 2.0, 1.0, false, false, nullptr, "1.5", 1.5 },
        // Skewed: the default is the plain 0 dB, not the normalised position.
        { "t_drive_db", -12.0, 24.0, 0.0, false, false, nullptr, "6", 6.0 },
        { "t_mode", 0.0, 2.0, 1.0, true, true, "Crunch", "Lead", 2.0 },
        { "t_bright", 0.0, 1.0, 0.0, true, false, "Off", "On", 1.0 },
        { "t_voices", 1.0, 8.0, 2.0, true, false, "2", "5", 5.0 },
    };

    TestHost host;
    WrappedAmp w (host);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto i = infoOf (w, c.name).first;
        EXPECT_DOUBLE_EQ (i.min_value, c.min);
        EXPECT_DOUBLE_EQ (i.max_value, c.max);
        // A tolerance is needed because the default may go through float range mapping before it
        // is reported as a double.
        EXPECT_NEAR (i.default_value, c.def, 1e-6);
        EXPECT_EQ ((i.flags & CLAP_PARAM_IS_STEPPED) != 0, c.stepped);
        EXPECT_EQ ((i.flags & CLAP_PARAM_IS_ENUM) != 0, c.isEnum);
        EXPECT_NE (i.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_NEAR (valueOf (w, i.id), c.def, 1e-6);
        if (c.defaultText != nullptr)
        {
            EXPECT_EQ (textOf (w, i.id, i.default_value), c.defaultText);
        }

        // None of the typed values is -1, so a conversion that reports success but leaves the
        // output alone fails the comparison below.
        double typed = -1.0;
        EXPECT_TRUE (w.params().text_to_value (w.plugin, i.id, c.typed, &typed));
        EXPECT_NEAR (typed, c.typedValue, 1e-4);

        // Text and value agree both ways at the ends of the range.
        for (double v : { c.min, c.max })
        {
            double back = -1.0;
            EXPECT_TRUE (w.params().text_to_value (w.plugin, i.id, textOf (w, i.id, v).c_str(), &back));
            // The tolerance grows with the range, since text shows a limited number of digits:
            // t_drive_db spans 36, which allows 0.0036, while t_gain spans 2 and allows 0.0002.
            EXPECT_NEAR (back, v, 1e-4 * (c.max - c.min)) << textOf (w, i.id, v);
        }
    }
    // Only the start is compared, so decimals or a unit may follow. It shows that the text is made
    // from the plain value at the top of the range.
    EXPECT_THAT (textOf (w, ClapJuceWrapper::idForParameter ("t_drive_db"), 24.0), testing::StartsWith ("24"));
}

TEST (ClapParams, UnknownIdsAndShortBuffers)
{
    TestHost host;
    WrappedAmp w (host);
    const auto& params = w.params();
    const auto mode = ClapJuceWrapper::idForParameter ("t_mode");

    clap_param_info info {};
    // The count itself is the first index past the end, and UINT32_MAX is the largest a host can
    // pass. Both must be refused.
    EXPECT_FALSE (params.get_info (w.plugin, params.count (w.plugin), &info));
    EXPECT_FALSE (params.get_info (w.plugin, UINT32_MAX, &info));

    // The id is well formed but belongs to no parameter. All three calls that take an id must
    // report this by returning false.
    const clap_id unknown = ClapJuceWrapper::idForParameter ("no_such_parameter");
    double v = 0.0;
    char text[16];
    EXPECT_FALSE (params.get_value (w.plugin, unknown, &v));
    EXPECT_FALSE (params.value_to_text (w.plugin, unknown, 0.0, text, sizeof (text)));
    EXPECT_FALSE (params.text_to_value (w.plugin, unknown, "1", &v));

    // A short buffer gets a cut, terminated text.
    EXPECT_EQ (textOf (w, mode, 1.0, 4), "Cru");
    // The capacity includes the terminator. With 4 bytes \"Crunch\" becomes \"Cru\" and a
    // terminator; with 1 byte only the terminator fits and the text is empty.
    EXPECT_EQ (textOf (w, mode, 1.0, 1), "");
}

//==============================================================================
struct Step
{
    // Counted from the start of the block. It may lie past the block's end, as one of the cases
    // below does.
    uint32_t frame;
    double gain;
};

struct EventCase
{
    // Serves both as the length of each block and as the largest block announced in activate.
    uint32_t frames;
    bool inPlace;
    // Must not be empty and must be in ascending frame order: the test reads the last step as the
    // gain that remains, and walks the list once from front to back.
    std::vector<Step> steps;
};

class ClapProcess : public testing::TestWithParam<EventCase>
{};

TEST_P (ClapProcess, ParameterEventsLandOnTheirSample)
{
    const auto& c = GetParam();
    TestHost host;
    WrappedAmp w (host);
    const clap_id gain = ClapJuceWrapper::idForParameter ("t_gain");
    // The smallest block is 1 and the largest is the case's own length, so a block of c.frames is
    // within what was announced.
    ASSERT_TRUE (w.plugin->activate (w.plugin, 48000.0, 1, c.frames));
    ASSERT_TRUE (w.plugin->start_processing (w.plugin));

    InputEvents events;
    for (const auto& s : c.steps)
        events.addValue (s.frame, gain, s.gain);

    // The first block carries the events and the second carries none. The second shows that the
    // last gain stays in force, including one stamped past the end of the first block.
    for (int block = 0; block < 2; ++block)
    {
        Block b (c.frames, 2, c.inPlace);
        for (uint32_t i = 0; i < c.frames; ++i)
        {
            // The channels hold constant signals of different size and sign, so each output sample
            // gives the gain directly and swapped channels would be noticed.
            b.in[0][i] = 1.0f;
            b.in[1][i] = -0.5f;
        }
        b.process.in_events = events.clap();
        ASSERT_EQ (w.plugin->process (w.plugin, &b.process), CLAP_PROCESS_CONTINUE);

        // The expected gain of each sample: the latest event at or before it.
        double expected = block == 0 ? 1.0 : c.steps.back().gain;
        size_t next = 0;
        for (uint32_t i = 0; i < c.frames; ++i)
        {
            // A loop rather than a single test, because several steps may share a frame. With
            // steps (1, 0.25), (1, 2.0) and (2, 0.75) the expected gain is 1.0 on frame 0, 2.0 on
            // frame 1 and 0.75 from frame 2 on. In the case with a step at 900, frames 300 to 511
            // expect 0.5 and the whole second block expects 2.0.
            while (block == 0 && next < c.steps.size() && c.steps[next].frame <= i)
                expected = c.steps[next++].gain;
            // Fatal, so a wrong gain is reported at its first frame only and not once for every
            // frame after it.
            ASSERT_FLOAT_EQ (b.outAt (0, i), (float) expected) << "block " << block << " frame " << i;
            ASSERT_FLOAT_EQ (b.outAt (1, i), (float) (-0.5 * expected)) << "block " << block << " frame " << i;
        }
        // The list is emptied only after the first block has been processed and checked, so the
        // second pass hands over the same list with nothing in it.
        events.clear();
    }
    w.plugin->stop_processing (w.plugin);
    w.plugin->deactivate (w.plugin);
}

INSTANTIATE_TEST_SUITE_P (Blocks, ClapProcess,
                          testing::Values (EventCase { 64, false, { { 0, 0.5 }, { 37, 1.5 }, { 63, 0.0 } } },
                                           EventCase { 64, true, { { 1, 0.25 }, { 1, 2.0 }, { 2, 0.75 } } },
                                           EventCase { 512, false, { { 100, 0.5 }, { 511, 1.25 } } },
                                           // An event stamped past the block takes effect at its end.
                                           EventCase { 512, true, { { 300, 0.5 }, { 900, 2.0 } } },
                                           EventCase { 1, false, { { 0, 0.125 } } }),
                          [] (const testing::TestParamInfo<EventCase>& tested) {
                              // The index at the end keeps the names unique even if two cases
                              // share length and buffer mode, which GoogleTest requires. The first
                              // case becomes 64FramesApart0.
                              return std::to_string (tested.param.frames) + (tested.param.inPlace ? "FramesInPlace" : "FramesApart") + std::to_string (tested.index);
                          });

/** The input or output port as the host sees it now. */
clap_audio_port_info portInfo (const WrappedAmp& w, bool isInput)
{
    const auto& ports = *extension<clap_plugin_audio_ports> (w.plugin, CLAP_EXT_AUDIO_PORTS);
    clap_audio_port_info info {};
    // The second argument chooses the side. These checks are not fatal, so the caller gets a
    // zeroed info if the port cannot be read.
    EXPECT_EQ (ports.count (w.plugin, isInput), 1u);
    EXPECT_TRUE (ports.get (w.plugin, 0, isInput, &info));
    EXPECT_FALSE (ports.get (w.plugin, 1, isInput, &info)) << "only one port on each side";
    return info;
}

/** Both ports and the processor's own buses carry this many channels. */
void expectChannels (const WrappedAmp& w, uint32_t channels)
{
    for (bool isInput : { true, false })
    {
        const auto info = portInfo (w, isInput);
        EXPECT_EQ (info.channel_count, channels) << (isInput ? "input" : "output");
        EXPECT_STREQ (info.port_type, channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO);
        // The pair names port id 0 on the other side instead of CLAP_INVALID_ID, which tells the
        // host that input and output may share their buffers.
        EXPECT_EQ (info.in_place_pair, 0u);
        EXPECT_NE (info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    }
    // The ports are only what the host is told. The processor's layout is checked as well, so a
    // configuration that changes one without the other is caught.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    EXPECT_EQ (w.amp().getBusesLayout().getMainInputChannelSet(), set);
    EXPECT_EQ (w.amp().getBusesLayout().getMainOutputChannelSet(), set);
}

/** An amp that takes only stereo, as a processor without a mono path would. */
struct StereoOnlyAmp final : TestAmp
{
    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        // The base class decides first, so this override can only narrow what TestAmp takes and
        // never adds a layout.
        return TestAmp::isBusesLayoutSupported (layout) && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }
};

TEST (ClapPorts, MonoConfigurationIsMonoOnBothSides)
{
    TestHost host;
    WrappedAmp w (host);
    const auto& config = *extension<clap_plugin_audio_ports_config> (w.plugin, CLAP_EXT_AUDIO_PORTS_CONFIG);
    expectChannels (w, 2);

    struct Offered
    {
        uint32_t index;
        clap_id id;
        const char* name;
        uint32_t channels;
        const char* type;
    };
    // The index is the position in the list and the id is what select takes. They happen to be
    // equal here, but they are checked separately.
    const Offered offered[] = { { 0, 0, "Stereo", 2, CLAP_PORT_STEREO }, { 1, 1, "Mono", 1, CLAP_PORT_MONO } };
    ASSERT_EQ (config.count (w.plugin), 2u);
    for (const auto& o : offered)
    {
        clap_audio_ports_config c {};
        ASSERT_TRUE (config.get (w.plugin, o.index, &c));
        EXPECT_EQ (c.id, o.id);
        EXPECT_STREQ (c.name, o.name);
        EXPECT_EQ (c.input_port_count, 1u);
        EXPECT_EQ (c.output_port_count, 1u);
        EXPECT_TRUE (c.has_main_input && c.has_main_output);
        EXPECT_EQ (c.main_input_channel_count, o.channels);
        EXPECT_EQ (c.main_output_channel_count, o.channels);
        EXPECT_STREQ (c.main_input_port_type, o.type);
        EXPECT_STREQ (c.main_output_port_type, o.type);
    }
    clap_audio_ports_config beyond {};
    EXPECT_FALSE (config.get (w.plugin, 2, &beyond));

    // The first id past the end, one far beyond it and the invalid marker. The check after the
    // loop shows that a refused selection also leaves the layout as it was.
    for (clap_id unknown : { clap_id (2), clap_id (77), CLAP_INVALID_ID })
        EXPECT_FALSE (config.select (w.plugin, unknown)) << unknown;
    expectChannels (w, 2);

    ASSERT_TRUE (config.select (w.plugin, 1));
    expectChannels (w, 1);

    ASSERT_TRUE (w.plugin->activate (w.plugin, 48000.0, 32, 32));
    // Once active, both ids are refused, even id 1, which is the configuration already in use.
    for (clap_id id : { clap_id (0), clap_id (1) })
        EXPECT_FALSE (config.select (w.plugin, id)) << "the layout changed while the amp was running";
    expectChannels (w, 1);

    // One channel each way: a second channel past the host's count must be neither read
    // (it holds NaN) nor written (it holds a mark).
    std::vector<float> in (32), out (32), spareIn (32, std::numeric_limits<float>::quiet_NaN()), spareOut (32, 7.0f);
    for (uint32_t i = 0; i < 32; ++i)
        in[i] = 0.01f * (float) i;
    // Each array holds two channel pointers, while channel_count in the buffers below says 1. Only
    // that count tells the wrapper that the second pointer is not part of the port.
    float* inPtrs[] = { in.data(), spareIn.data() };
    float* outPtrs[] = { out.data(), spareOut.data() };
    clap_audio_buffer input { inPtrs, nullptr, 1, 0, 0 }, output { outPtrs, nullptr, 1, 0, 0 };
    // Zeroed, so both event lists and the transport are null: the block must also be processed
    // without them.
    clap_process process {};
    process.frames_count = 32;
    // CLAP uses -1 to say that the host has no steady time to offer.
    process.steady_time = -1;
    process.audio_inputs = &input;
    process.audio_inputs_count = 1;
    process.audio_outputs = &output;
    process.audio_outputs_count = 1;
    ASSERT_EQ (w.plugin->process (w.plugin, &process), CLAP_PROCESS_CONTINUE);
    for (uint32_t i = 0; i < 32; ++i)
    {
        // The gain is still at its default of 1.0, so the output equals the input. Had the NaN
        // channel been mixed in, the sum would be NaN and fail this comparison.
        EXPECT_FLOAT_EQ (out[i], 0.01f * (float) i) << i;
        EXPECT_EQ (spareOut[i], 7.0f) << i;
    }

    // A host that hands a mono configuration fewer channels than it chose gets an error.
    output.channel_count = 0;
    // Only the output was reduced to no channels; the input still has its one. A shortfall on one
    // side is enough for the error.
    EXPECT_EQ (w.plugin->process (w.plugin, &process), CLAP_PROCESS_ERROR);

    // Must come before the selection below, which would be refused while the plug-in is active.
    w.plugin->deactivate (w.plugin);
    EXPECT_TRUE (config.select (w.plugin, 0));
    expectChannels (w, 2);
}

TEST (ClapPorts, MonoIsOfferedOnlyWhenTheProcessorTakesIt)
{
    TestHost host;
    WrappedAmp w (host, false, std::make_unique<StereoOnlyAmp>());
    const auto& config = *extension<clap_plugin_audio_ports_config> (w.plugin, CLAP_EXT_AUDIO_PORTS_CONFIG);
    ASSERT_EQ (config.count (w.plugin), 1u);
    clap_audio_ports_config c {};
    ASSERT_TRUE (config.get (w.plugin, 0, &c));
    EXPECT_STREQ (c.name, "Stereo");
    EXPECT_FALSE (config.get (w.plugin, 1, &c));
    EXPECT_FALSE (config.select (w.plugin, 1));
    expectChannels (w, 2);
    // Choosing the configuration already in use succeeds while inactive.
    EXPECT_TRUE (config.select (w.plugin, 0));
}

//==============================================================================
struct Recorder : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float v) override
    {
        // JUCE hands listeners the normalised value, 0 to 1, not the plain value that CLAP uses.
        values.push_back (v);
        // Holds the answer for the latest call only; the test using it checks that there was
        // exactly one.
        onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    }
    // The listener interface requires this method; gestures are not recorded.
    void parameterGestureChanged (int, bool) override {}
    std::vector<float> values;
    bool onMessageThread = false;
};

// Follows one host value from a block to a listener: process applies it and asks for a callback,
// and the listener is told only when the host runs that callback on the main thread.
TEST (ClapParamEvents, HostChangesReachListenersOnTheMainThreadWithoutEcho)
{
    TestHost host;
    WrappedAmp w (host);
    Recorder recorder;
    w.amp().gain->addListener (&recorder);
    const clap_id gain = ClapJuceWrapper::idForParameter ("t_gain");

    ASSERT_TRUE (w.plugin->activate (w.plugin, 48000.0, 16, 16));
    InputEvents events;
    events.addValue (3, gain, 0.5);
    Block b (16, 2, true);
    b.process.in_events = events.clap();
    OutputEvents out;
    b.process.out_events = out.clap();
    ASSERT_EQ (w.plugin->process (w.plugin, &b.process), CLAP_PROCESS_CONTINUE);

    EXPECT_TRUE (recorder.values.empty()) << "listeners ran inside process";
    EXPECT_GT (host.callbackRequests.load(), 0);
    EXPECT_TRUE (host.runCallback (w.plugin));
    ASSERT_EQ (recorder.values.size(), 1u);
    // The plain value 0.5 in a range of 0 to 2 is 0.25 when normalised.
    EXPECT_FLOAT_EQ (recorder.values[0], 0.25f);
    EXPECT_TRUE (recorder.onMessageThread);
    EXPECT_DOUBLE_EQ (valueOf (w, gain), 0.5);

    // Nothing goes back to the host as if the user had moved it.
    w.params().flush (w.plugin, nullptr, out.clap());
    // The same list was given to process above, so a count of zero covers both that block and this
    // flush.
    EXPECT_EQ (out.count, 0u);

    // Outside processing, flush applies values the same way.
    w.plugin->deactivate (w.plugin);
    InputEvents more;
    more.addValue (0, ClapJuceWrapper::idForParameter ("t_voices"), 5.0);
    w.params().flush (w.plugin, more.clap(), out.clap());
    // Read straight after the flush, with no host callback between, so the value itself must not
    // wait for the main thread; only telling the listeners may.
    EXPECT_DOUBLE_EQ (valueOf (w, ClapJuceWrapper::idForParameter ("t_voices")), 5.0);
    // The recorder is declared after the wrapper and so is destroyed first. It has to be taken off
    // the parameter, or the amp would keep the address of a dead object.
    w.amp().gain->removeListener (&recorder);
}

TEST (ClapParamEvents, EditorGesturesReachTheHostInOrderEvenWhenItsQueueIsFull)
{
    TestHost host;
    WrappedAmp w (host);
    const clap_id gain = ClapJuceWrapper::idForParameter ("t_gain");
    const clap_id mode = ClapJuceWrapper::idForParameter ("t_mode");

    // A full gesture gives three events: begin, value and end. The normalised 0.75 in a range of 0
    // to 2 is the plain 1.5 expected below.
    w.amp().gain->beginChangeGesture();
    w.amp().gain->setValueNotifyingHost (0.75f);
    w.amp().gain->endChangeGesture();
    *w.amp().mode = 2;
    // The plug-in is not active, so no block comes to carry the events out. The wrapper has to ask
    // the host for a flush instead.
    host.pump (w.plugin, 20);
    EXPECT_GT (host.flushRequests.load(), 0);

    OutputEvents out;
    // The host's list accepts two events and then refuses. The gesture's end and the mode change
    // must stay queued, neither lost nor sent twice.
    out.capacity = 2;
    w.params().flush (w.plugin, nullptr, out.clap());
    ASSERT_EQ (out.count, 2u);
    // The same list goes on collecting, so received holds both flushes one after the other and the
    // count rises from 2 to 4.
    out.capacity = 256;
    w.params().flush (w.plugin, nullptr, out.clap());
    ASSERT_EQ (out.count, 4u);

    EXPECT_EQ (out.received[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (out.received[0].id, gain);
    EXPECT_EQ (out.received[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ (out.received[1].id, gain);
    EXPECT_DOUBLE_EQ (out.received[1].value, 1.5);
    EXPECT_EQ (out.received[2].type, CLAP_EVENT_PARAM_GESTURE_END);
    EXPECT_EQ (out.received[2].id, gain);
    EXPECT_EQ (out.received[3].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ (out.received[3].id, mode);
    EXPECT_DOUBLE_EQ (out.received[3].value, 2.0);
}

TEST (ClapParamEvents, ChangesTheAmpMakesWhileProcessingLeaveWithThatBlock)
{
    TestHost host;
    WrappedAmp w (host);
    ASSERT_TRUE (w.plugin->activate (w.plugin, 48000.0, 1, 32));
    // A normalised position: 1.0 is the top of the range 1 to 8, hence the plain 8.0 expected in
    // the event.
    w.amp().moveVoicesTo = 1.0f;

    Block block (32, 2, true);
    OutputEvents out;
    block.process.out_events = out.clap();
    // Taken just before the block, so requests made earlier, during set-up or activation, do not
    // count.
    const int flushRequests = host.flushRequests;
    // Runs process on a thread that is not the main thread, as a host does. The join comes before
    // anything is read, so the results need no further synchronisation.
    std::thread audioThread ([&] { w.plugin->process (w.plugin, &block.process); });
    audioThread.join();

    ASSERT_EQ (out.count, 1u);
    EXPECT_EQ (out.received[0].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ (out.received[0].id, ClapJuceWrapper::idForParameter ("t_voices"));
    EXPECT_DOUBLE_EQ (out.received[0].value, 8.0);
    EXPECT_EQ (host.flushRequests, flushRequests) << "a flush was asked for from the audio thread";
    w.plugin->deactivate (w.plugin);
}

//==============================================================================
std::vector<double> allValues (const WrappedAmp& w)
{
    // The values follow the order of the parameter list, so the results of two wrappers with the
    // same order can be compared entry by entry.
    std::vector<double> v;
    for (const auto& info : allInfo (w))
        v.push_back (valueOf (w, info.id));
    return v;
}

TEST (ClapState, RoundTripThroughChunkedStreamsIsBitExact)
{
    TestHost host;
    WrappedAmp source (host);
    InputEvents events;
    // Values such as 0.3 and 7.3 have no exact binary form, so a state that rounded them on the
    // way through text or a range conversion would not compare bit for bit.
    events.addValue (0, ClapJuceWrapper::idForParameter ("t_gain"), 0.3);
    events.addValue (0, ClapJuceWrapper::idForParameter ("t_mode"), 2.0);
    events.addValue (0, ClapJuceWrapper::idForParameter ("t_bright"), 1.0);
    events.addValue (0, ClapJuceWrapper::idForParameter ("t_drive_db"), 7.3);
    events.addValue (0, ClapJuceWrapper::idForParameter ("t_voices"), 6.0);
    source.params().flush (source.plugin, events.clap(), nullptr);
    const auto saved = allValues (source);
    const auto& state = *extension<clap_plugin_state> (source.plugin, CLAP_EXT_STATE);

    // Chunks of 7 and 3 bytes force save and load to go on after partial writes and reads, and
    // UINT64_MAX puts no limit on a call. Every write size is combined with every read size, nine
    // rounds in all.
    for (uint64_t writeChunk : { uint64_t (7), uint64_t (4096), UINT64_MAX })
        for (uint64_t readChunk : { uint64_t (3), uint64_t (5000), UINT64_MAX })
        {
            SCOPED_TRACE (testing::Message() << "write " << writeChunk << ", read " << readChunk);
            MemoryOut out (writeChunk);
            ASSERT_TRUE (state.save (source.plugin, out.clap()));

            // A new wrapper each round starts from the defaults, so matching values can only come
            // from the loaded state.
            WrappedAmp fresh (host);
            // Counted after the wrapper is built, so only a rescan caused by the load satisfies
            // the check below.
            const int rescans = host.paramRescans;
            MemoryIn in (out.bytes, readChunk);
            ASSERT_TRUE (extension<clap_plugin_state> (fresh.plugin, CLAP_EXT_STATE)->load (fresh.plugin, in.clap()));
            EXPECT_EQ (fresh.amp().stateLoads, 1);
            const auto loaded = allValues (fresh);
            ASSERT_EQ (loaded.size(), saved.size());
            // Compares the bytes of the doubles, which is stricter than ==: 0.0 and -0.0 would
            // count as different.
            EXPECT_EQ (std::memcmp (loaded.data(), saved.data(), saved.size() * sizeof (double)), 0);
            EXPECT_GT (host.paramRescans, rescans);
            EXPECT_NE (host.lastRescanFlags & CLAP_PARAM_RESCAN_VALUES, 0u);

            // A loaded state is not the user's automation.
            OutputEvents echo;
            fresh.params().flush (fresh.plugin, nullptr, echo.clap());
            EXPECT_EQ (echo.count, 0u);
        }
}

TEST (ClapState, BrokenStreamsChangeNothing)
{
    TestHost host;
    WrappedAmp w (host);
    const auto& state = *extension<clap_plugin_state> (w.plugin, CLAP_EXT_STATE);

    // The second argument makes the stream refuse writes, which save must pass on by returning
    // false.
    MemoryOut failing (UINT64_MAX, true);
    EXPECT_FALSE (state.save (w.plugin, failing.clap()));

    MemoryOut good;
    ASSERT_TRUE (state.save (w.plugin, good.clap()));
    const auto before = allValues (w);
    // The bytes are good, but the stream reports an error on the way. What was read before the
    // error must not be used.
    MemoryIn breaksHalfWay (good.bytes, 4096, true);
    EXPECT_FALSE (state.load (w.plugin, breaksHalfWay.clap()));
    // The amp was not even offered the part that arrived, which is why the values below can be
    // compared exactly.
    EXPECT_EQ (w.amp().stateLoads, 0);
    EXPECT_EQ (allValues (w), before);
}

TEST (ClapState, TheBypassTravelsAfterTheAmpsBlockAndABareBlockStillLoads)
{
    TestHost host;
    WrappedAmp source (host);
    InputEvents events;
    events.addValue (0, ClapJuceWrapper::idForParameter ("t_gain"), 0.6);
    events.addValue (0, ClapJuceWrapper::idForParameter ("bypass"), 1.0);
    source.params().flush (source.plugin, events.clap(), nullptr);
    MemoryOut out;
    ASSERT_TRUE (extension<clap_plugin_state> (source.plugin, CLAP_EXT_STATE)->save (source.plugin, out.clap()));

    // The stream is the amp's own block, then bypass, the block's length and the mark.
    juce::MemoryBlock own;
    source.amp().getStateInformation (own);
    // The 9 bytes are 1 for the bypass, 4 for the length and 4 for the mark.
    ASSERT_EQ (out.bytes.size(), own.getSize() + 9);
    EXPECT_EQ (std::memcmp (out.bytes.data(), own.getData(), own.getSize()), 0);
    // Read as unsigned bytes, so a length byte of 0x80 or more is not taken as negative when it is
    // widened.
    const auto* trailer = reinterpret_cast<const uint8_t*> (out.bytes.data()) + own.getSize();
    EXPECT_EQ (trailer[0], 1);
    // The length is stored with its lowest byte first, whatever the machine's own order: a block
    // of 300 bytes would be written as 2c 01 00 00.
    EXPECT_EQ ((uint32_t) trailer[1] | (uint32_t) trailer[2] << 8 | (uint32_t) trailer[3] << 16 | (uint32_t) trailer[4] << 24,
               (uint32_t) own.getSize());
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (trailer) + 5, 4), "QMby");

    // Loads the bytes into a new wrapper, in reads of at most 100 bytes, and returns it for
    // inspection. The load is expected to return true even for the broken trailers below, where
    // the amp refuses the block: the result speaks for the stream, not for what the amp makes of
    // it.
    const auto loadInto = [&] (const std::vector<char>& bytes) {
        auto fresh = std::make_unique<WrappedAmp> (host);
        MemoryIn in (bytes, 100);
        EXPECT_TRUE (extension<clap_plugin_state> (fresh->plugin, CLAP_EXT_STATE)->load (fresh->plugin, in.clap()));
        return fresh;
    };
    const auto bypassOf = [] (const WrappedAmp& w) { return w.amp().getBypassParameter()->getValue(); };

    // The test amp keeps the bypass in its own block too: set it back there to see the trailer work.
    source.amp().getBypassParameter()->setValueNotifyingHost (0.0f);
    juce::MemoryBlock ownWithoutBypass;
    source.amp().getStateInformation (ownWithoutBypass);
    auto withTrailer = out.bytes;
    // Replaces only the amp's block and leaves the trailer behind it. Block and trailer now
    // disagree, bypass off in one and on in the other. This needs both blocks to have the same
    // length, as the trailer's position and stored length still refer to the first one.
    std::memcpy (withTrailer.data(), ownWithoutBypass.getData(), ownWithoutBypass.getSize());
    {
        const auto w = loadInto (withTrailer);
        EXPECT_EQ (w->amp().stateLoads, 1);
        EXPECT_FLOAT_EQ (w->amp().gain->get(), 0.6f);
        // The block alone would leave the bypass off, so 1 can only come from the trailer, applied
        // after the block.
        EXPECT_EQ (bypassOf (*w), 1.0f);
    }

    // A block written by another format's wrapper has no trailer: the amp gets it whole.
    const auto* ownBytes = static_cast<const char*> (ownWithoutBypass.getData());
    {
        const auto w = loadInto (std::vector<char> (ownBytes, ownBytes + ownWithoutBypass.getSize()));
        EXPECT_EQ (w->amp().stateLoads, 1);
        EXPECT_EQ (bypassOf (*w), 0.0f);
    }

    // A trailer that does not add up is part of the amp's block, which then refuses it.
    for (size_t at : { size_t (0), size_t (1), size_t (8) })
    {
        SCOPED_TRACE (at);
        auto broken = withTrailer;
        broken[ownWithoutBypass.getSize() + at] = 7;
        const auto w = loadInto (broken);
        // stateLoads stays at 0 because the amp is given block and trailer as one piece and does
        // not accept it. The bypass then keeps its default, although the trailer carried a 1 in
        // two of the three cases.
        EXPECT_EQ (w->amp().stateLoads, 0);
        EXPECT_EQ (bypassOf (*w), 0.0f);
    }
}

//==============================================================================
TEST (ClapNotePorts, OneMidiInputTakingMidiAndClapNotes)
{
    TestHost host;
    WrappedAmp w (host);
    const auto* ports = extension<clap_plugin_note_ports> (w.plugin, CLAP_EXT_NOTE_PORTS);
    ASSERT_NE (ports, nullptr);
    EXPECT_EQ (ports->count (w.plugin, true), 1u);
    EXPECT_EQ (ports->count (w.plugin, false), 0u);

    clap_note_port_info info {};
    ASSERT_TRUE (ports->get (w.plugin, 0, true, &info));
    EXPECT_EQ (info.id, 0u);
    EXPECT_EQ (info.supported_dialects, CLAP_NOTE_DIALECT_MIDI | CLAP_NOTE_DIALECT_CLAP);
    EXPECT_EQ (info.preferred_dialect, CLAP_NOTE_DIALECT_MIDI);
    EXPECT_GT (std::strlen (info.name), 0u);
    EXPECT_FALSE (ports->get (w.plugin, 1, true, &info));
    EXPECT_FALSE (ports->get (w.plugin, 0, false, &info));
    // A missing output struct is answered with false, even for a port that exists.
    EXPECT_FALSE (ports->get (w.plugin, 0, true, nullptr));
}

/** A block's events of several kinds, in time order, read without allocating. */
struct MixedEvents
{
    // Holds only pointers; the events belong to the test and must outlive the process call.
    std::vector<const clap_event_header*> list;
    // The context is the address of this object, so a copied or moved MixedEvents would still read
    // the list of the one it came from.
    clap_input_events in { this, size, get };

    // CLAP calls plain C function pointers, so these are static and find their object through ctx.
    static uint32_t size (const clap_input_events* e) { return (uint32_t) static_cast<MixedEvents*> (e->ctx)->list.size(); }
    static const clap_event_header* get (const clap_input_events* e, uint32_t i)
    {
        auto& self = *static_cast<MixedEvents*> (e->ctx);
        return i < self.list.size() ? self.list[i] : nullptr;
    }
};

// b2 may be left out for messages with one data byte, such as a program change; the event always
// carries three bytes and the receiver takes the length from the status.
clap_event_midi midiAt (uint32_t frame, uint8_t b0, uint8_t b1, uint8_t b2 = 0)
{
    clap_event_midi e {};
    // In order: size, time, event space, type and flags. The size is that of the whole event, not
    // of the header.
    e.header = { sizeof (e), frame, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, CLAP_EVENT_IS_LIVE };
    e.data[0] = b0;
    e.data[1] = b1;
    e.data[2] = b2;
    return e;
}

TEST (ClapNotePorts, MidiFromTheProcessCallReachesTheAmpOnItsFrame)
{
    TestHost host;
    WrappedAmp w (host);
    constexpr uint32_t frames = 512;
    ASSERT_TRUE (w.plugin->activate (w.plugin, 48000.0, 1, frames));
    ASSERT_TRUE (w.plugin->start_processing (w.plugin));

    // Status 0xc3 is a program change on the fourth channel. It has two bytes, so the third must
    // not reach the amp.
    const auto programChange = midiAt (100, 0xc3, 5);
    clap_event_param_value gain {};
    gain.header = { sizeof (gain), 150, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    gain.param_id = ClapJuceWrapper::idForParameter ("t_gain");
    // In CLAP -1 stands for any note, port, channel or key, so the value applies to the parameter
    // as a whole.
    gain.note_id = gain.port_index = gain.channel = gain.key = -1;
    gain.value = 0.5;
    const auto controller = midiAt (200, 0xb0, 7, 99);
    // Shares frame 200 with the controller before it, to show that events on one frame keep their
    // order.
    const auto sameFrame = midiAt (200, 0xb0, 11, 3);
    // The first byte is below 0x80 and so is no status byte. The event does not appear in the
    // expected list: it must be dropped, not joined to the status before it.
    const auto runningStatus = midiAt (250, 0x40, 0x10);
    clap_event_note note {};
    note.header = { sizeof (note), 300, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0 };
    // Expected as the MIDI bytes 0x92, 64, 127: note on is 0x90 plus channel 2, and velocity 1.0
    // becomes 127.
    note.channel = 2;
    note.key = 64;
    note.velocity = 1.0;
    clap_event_note anyKey = note;
    anyKey.header.time = 310;
    // A key of -1 means any key, which a MIDI note on cannot say, so this event must not reach the
    // amp.
    anyKey.key = -1;
    const auto lastFrame = midiAt (frames - 1, 0xc0, 9);

    MixedEvents events;
    // In time order, as CLAP requires of an input list: 100, 150, 200, 200, 250, 300, 310 and 511.
    events.list = { &programChange.header, &gain.header, &controller.header, &sameFrame.header,
                    &runningStatus.header, &note.header, &anyKey.header, &lastFrame.header };

    Block b (frames, 2, true);
    b.process.in_events = &events.in;
    size_t allocations = 0, frees = 0, locks = 0;
    {
        // The events and the block are built before the guard starts, so it counts the process
        // call and not the set-up. The counts are copied out inside the scope and checked after
        // it, where the checks may allocate freely.
        qmtest::AllocationGuard guard;
        ASSERT_EQ (w.plugin->process (w.plugin, &b.process), CLAP_PROCESS_CONTINUE);
        allocations = guard.allocations();
        frees = guard.frees();
        locks = guard.locks();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (frees, 0u);
    EXPECT_EQ (locks, 0u);

    struct Expected
    {
        int64_t frame;
        std::vector<uint8_t> bytes;
    };
    // Eight events go in and five messages come out: the gain is a parameter change, and the event
    // without a status byte and the note without a key are left out.
    const std::vector<Expected> expected {
        { 100, { 0xc3, 5 } },
        { 200, { 0xb0, 7, 99 } },
        { 200, { 0xb0, 11, 3 } },
        { 300, { 0x92, 64, 127 } },
        { (int64_t) frames - 1, { 0xc0, 9 } }
    };
    const auto& amp = w.amp();
    // Fatal, because the loop below reads as many entries of midiSeen as are expected here.
    ASSERT_EQ (amp.midiCount, (int) expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& seen = amp.midiSeen[i];
        EXPECT_EQ (seen.frame, expected[i].frame);
        EXPECT_EQ (std::vector<uint8_t> (seen.bytes, seen.bytes + seen.size), expected[i].bytes);
    }
    EXPECT_FLOAT_EQ (amp.gain->get(), 0.5f) << "parameter events still apply between the MIDI";

    // The next block starts with no MIDI left over.
    Block next (frames, 2, true);
    ASSERT_EQ (w.plugin->process (w.plugin, &next.process), CLAP_PROCESS_CONTINUE);
    // midiCount goes on counting across blocks, so an unchanged number means that the second block
    // brought nothing.
    EXPECT_EQ (amp.midiCount, (int) expected.size());
    w.plugin->stop_processing (w.plugin);
    w.plugin->deactivate (w.plugin);
}

//==============================================================================
TEST (ClapLatency, ReportedLatencyFollowsTheProcessor)
{
    // The processor's own tick reports the chain's latency again; held still, so the only
    // changes are the ones made here (a tick inside the first pump undid the planted 128).
    mirelka::appkit::SharedTimer::setClock ([] { return int64_t { 1000 }; });
    // Puts the clock back by its destructor, so this happens even when a fatal check leaves the
    // test early. It is declared before the host and the wrapper and therefore destroyed after
    // them: the clock stays held until both are gone.
    struct ClockBack
    {
        ~ClockBack() { mirelka::appkit::SharedTimer::setClock ({}); }
    } clockBack;
    TestHost host;
    WrappedAmp w (host);
    const auto& latency = *extension<clap_plugin_latency> (w.plugin, CLAP_EXT_LATENCY);
    EXPECT_EQ (latency.get (w.plugin), 0u);

    // CLAP lets the latency change only in activation: an inactive plug-in tells it then.
    // The pump spans many of the processor's periods, so the figure stays only while its tick
    // is held (with 20 ms, a tick came inside only now and then).
    w.amp().setLatencySamples (128);
    host.pump (w.plugin, 300);
    // The new figure can be read at once, but the host is not told that it changed while the
    // plug-in is inactive.
    EXPECT_EQ (host.latencyChanges, 0);
    EXPECT_EQ (latency.get (w.plugin), 128u);

    // Activation prepares the amp, which works out its own latency: reported once.
    ASSERT_TRUE (w.plugin->activate (w.plugin, 48000.0, 1, 256));
    const int prepared = w.amp().getLatencySamples();
    // Activation must arrive at a figure other than the planted 128, or there would be no change
    // to report and the count below would prove nothing.
    ASSERT_NE (prepared, 128);
    EXPECT_EQ (latency.get (w.plugin), (uint32_t) prepared);
    EXPECT_EQ (host.latencyChanges, 1);
    w.plugin->deactivate (w.plugin);
    ASSERT_TRUE (w.plugin->activate (w.plugin, 48000.0, 1, 256));
    EXPECT_EQ (host.latencyChanges, 1) << "the latency did not change, but was reported again";

    // A running plug-in asks for a restart, once, from the main thread, and reports the new
    // latency when activated again. The processor's timer reports its latency again on every
    // tick, so the changes come from the chain itself: the drive goes in, out and in again.
    auto* drive = w.amp().parameters().getRawParameterValue ("drive_present");
    for (const float present : { 1.0f, 0.0f, 1.0f })
    {
        drive->store (present);
        // Called directly, because the held clock keeps the processor's own tick from coming. Each
        // call works out the latency again from the drive just stored.
        w.amp().timerCallback();
        // The drive adds 63 samples, so the figure goes to prepared + 63, back to prepared and up
        // to prepared + 63 again: three changes in a row.
        EXPECT_EQ (w.amp().getLatencySamples(), prepared + (present > 0.5f ? 63 : 0));
    }
    host.pump (w.plugin, 20);
    EXPECT_EQ (host.latencyChanges, 1);
    // The three changes are merged into a single request. The latency report itself waits, so
    // latencyChanges is still 1 above.
    EXPECT_EQ (host.restartRequests.load(), 1);
    w.plugin->deactivate (w.plugin);
    ASSERT_TRUE (w.plugin->activate (w.plugin, 48000.0, 1, 256));
    EXPECT_EQ (host.latencyChanges, 2);
    EXPECT_EQ (w.amp().getLatencySamples(), prepared + 63);
    EXPECT_EQ (latency.get (w.plugin), (uint32_t) w.amp().getLatencySamples());
    w.plugin->deactivate (w.plugin);
}

//==============================================================================
struct Ticker : juce::Timer
{
    void timerCallback() override
    {
        ++ticks;
        // Holds the thread of the latest tick only.
        onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    }
    int ticks = 0;
    bool onMessageThread = false;
};

class ClapMainLoop : public testing::TestWithParam<Loop>
{};

TEST_P (ClapMainLoop, TimersAndAsyncCallsRunOnTheHostsMainThread)
{
    // The parameter decides what this host offers the plug-in for its main loop: file descriptors,
    // timers only, or neither.
    TestHost host (GetParam());
    {
        // The inner scope destroys the wrapper while the host is still there, so the checks after
        // it can see what was unregistered.
        WrappedAmp w (host);
        if (GetParam() == Loop::fds)
            EXPECT_FALSE (host.fds.empty());
        else if (GetParam() == Loop::timerOnly)
            EXPECT_EQ (host.timers.size(), 1u);
        else
            EXPECT_GT (host.callbackRequests.load(), 0) << "no fds or timers: the loop asks for callbacks";

        Ticker ticker;
        bool asyncRan = false;
        ticker.startTimer (5);
        // Captures a local by reference, so the call has to run before this scope ends; the loop
        // below waits for it.
        juce::MessageManager::callAsync ([&asyncRan] { asyncRan = true; });
        // Pumps until there have been three ticks and the async call has run, and gives up after
        // 200 rounds. A slow machine gets more time, while a loop that never runs still ends in
        // failed checks rather than a hang.
        for (int i = 0; i < 200 && (ticker.ticks < 3 || ! asyncRan); ++i)
            host.pump (w.plugin, 10);
        ticker.stopTimer();

        EXPECT_GE (ticker.ticks, 3);
        EXPECT_TRUE (ticker.onMessageThread);
        EXPECT_TRUE (asyncRan);
    }
    // A descriptor or timer left here would let the host call into a plug-in that no longer
    // exists.
    EXPECT_TRUE (host.fds.empty());
    EXPECT_TRUE (host.timers.empty());
}

INSTANTIATE_TEST_SUITE_P (Hosts, ClapMainLoop, testing::Values (Loop::fds, Loop::timerOnly, Loop::none),
                          [] (const testing::TestParamInfo<Loop>& tested) { return tested.param == Loop::fds ? "PosixFds" : tested.param == Loop::timerOnly ? "TimerOnly"
                                                                                                                                                            : "CallbacksOnly"; });
} // namespace
