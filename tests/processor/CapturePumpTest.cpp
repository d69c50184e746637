// The processor's capture pump and device memory, driven by calling the timer callback: the
// gain and boost mapping, selectors, device controls, the device restore with its retries and
// give-up, and the rescan that finds a moved device again by name.

#include "BassProduct.h"
#include "capture/CaptureTestUtil.h"
#include "processor/AmpProcessor.h"
#include "processor/CapturePump.h"
#include "processor/ConstantTables.h"
#include "processor/PluginState.h"
#include "processor/PreampDevice.h"
#include "products/Products.h"
#include "support/Fixtures.h"
#include "support/JuceFixtures.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

namespace
{
const std::string gainControl = R"({"name":"Gain","role":"gain","sweep":10,"values":["0","1","2","3","4","5","6","7","8","9","10"]})";

std::string rig (const std::string& id, const std::string& members)
{
    return R"({"format":"varnelrig","rig_id":")" + id + R"(","chain":[{"kind":"nam",)" + members + "}]}";
}

// A pack without a gain control: a selector, a positioned tone and a swept one.
const std::string plainRig = rig ("plain", R"("controls":[{"name":"Mode","values":["a","b","c"]}],
  "tone":[{"name":"Bright","reference":"off","positions":[{"value":"off","label":"Off","sections":[]},
      {"value":"on","label":"On","sections":[{"type":"high_shelf","hz":3000,"q":0.7,"gain_db":6}]}]},
    {"name":"Treble","sweep":10,"reference":"5","sections":[{"type":"high_shelf","hz":3000,"q":0.7,"range_db":[-6,6]}]}],
  "files":[{"file":"a.nam","settings":{"Mode":"a"}},{"file":"b.nam","settings":{"Mode":"b"}},{"file":"c.nam","settings":{"Mode":"c"}}])");

// A gain control captured at 0, 5 and 10.
const std::string gainRig = rig ("gain", R"("controls":[)" + gainControl + R"(],
  "files":[{"file":"g0.nam","settings":{"Gain":"0"}},{"file":"g5.nam","settings":{"Gain":"5"}},{"file":"g10.nam","settings":{"Gain":"10"}}])");

// A gain control and a selector named "boost".
const std::string boostRig = rig ("boost", R"("controls":[)" + gainControl + R"(,{"name":" Boost ","role":"boost","values":["off","on"]}],
  "files":[{"file":"g0.nam","settings":{"Gain":"0"," Boost ":"off"}},{"file":"g10.nam","settings":{"Gain":"10"," Boost ":"off"}}])");

// A home and an empty factory folder of the test's own, with packs in the user's Devices folder.
struct Library
{
    qmtest::ScopedHome home;
    qmtest::TempDir factory;
    qmtest::ScopedEnv factoryOverride { "QUILLMOOR_FACTORY_DIR", factory.path().string() };

    juce::File devices (const Product& product) const { return device::DeviceLibrary::userDevicesFolder (product.name); }

    void add (const Product& product, const juce::String& name, const std::string& rigJson) const
    {
        const auto folder = devices (product).getChildFile (name);
        folder.createDirectory();
        // Each pack its own rig identity: the library keeps one pack per identity.
        auto text = rigJson;
        const auto at = text.find ("\"rig_id\":\"") + 10;
        text.replace (at, text.find ('"', at) - at, name.toStdString());
        folder.getChildFile ("rig.json").replaceWithText (text);
    }
};

void set (AmpProcessor& processor, const juce::String& id, float plain)
{
    auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters().getParameter (id));
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
}

float raw (AmpProcessor& processor, const juce::String& id)
{
    return processor.parameters().getRawParameterValue (id)->load();
}

void selectPack (AmpProcessor& processor, const juce::String& name)
{
    const int index = processor.capturedBlock().indexOf (name);
    ASSERT_GE (index, 0) << name;
    set (processor, "preamp_device", (float) index);
    processor.timerCallback();
    ASSERT_EQ (processor.capturedBlock().selectedName(), name);
}

TEST (CapturePump, GainArithmetic)
{
    const struct
    {
        float knob;
        float gain;
    } plain[] = { { 5.0f, 1.0f }, { 0.0f, 0.1f }, { 10.0f, 10.0f }, { 7.5f, std::pow (10.0f, 0.5f) } };
    for (const auto& c : plain)
        EXPECT_NEAR (capturepump::plainGainFor (c.knob), c.gain, 1e-6f * c.gain) << c.knob;

    std::vector<double> even;
    for (int i = 0; i <= 10; ++i)
        even.push_back (i);
    const std::vector<double> uneven { 0.0, 2.0, 5.0, 10.0 };
    const struct
    {
        const char* what;
        std::vector<double> steps;
        double x, value, beyond;
    } up[] = {
        { "top", even, 10.0, 10.0, 2.0 },
        { "one below the top", even, 9.0, 10.0, 1.0 },
        { "between steps", even, 3.5, 5.5, 0.0 },
        { "uneven, first gap", uneven, 1.0, 7.5, 0.0 },
        { "uneven, crossing the top", uneven, 6.0, 10.0, 1.2 },
        { "below the first step", uneven, -1.0, 3.5, 0.0 },
        { "far below", uneven, -10.0, -6.0, 0.0 },
        { "one step only", { 4.0 }, 7.0, 4.0, 2.0 },
        { "no steps", {}, 7.0, 7.0, 2.0 },
    };
    for (const auto& c : up)
    {
        const auto got = capturepump::twoStepsUp (c.x, c.steps);
        EXPECT_NEAR (got.value, c.value, 1e-12) << c.what;
        EXPECT_NEAR (got.beyond, c.beyond, 1e-12) << c.what;
    }
}
// The amp stage's gain ahead of its rig, dB, heard on a constant played through the captured
// block itself once its capture has loaded: every pack here plays identity captures, so what
// comes out is the input times the block's gains. Preparing first makes the level stand where
// the pump left it, without a ramp.
double inputGainDb (AmpProcessor& processor)
{
    auto& block = processor.capturedBlock();
    EXPECT_TRUE (block.prepare ({ 48000.0, 64, 1 }));
    std::vector<float> x (64);
    for (int i = 0; i < 400; ++i)
    {
        std::fill (x.begin(), x.end(), 0.25f);
        float* io[1] { x.data() };
        EXPECT_TRUE (block.process (io, 1, 64));
        block.pump (&processor.capturePool());
        EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return ! block.player().isLoadPending(); }));
    }
    return 20.0 * std::log10 (x.back() / 0.25);
}

TEST (CapturePump, GainAndBoostMapping)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Library lib;
    for (const auto* product : { &products::varnel(), &qmtest::bassProduct() })
    {
        lib.add (*product, "Plain", plainRig);
        lib.add (*product, "Gain", gainRig);
        lib.add (*product, "Boost", boostRig);
        for (const auto& [pack, files] : std::vector<std::pair<const char*, std::vector<const char*>>> {
                 { "Plain", { "a", "b", "c" } },
                 { "Gain", { "g0", "g5", "g10" } },
                 { "Boost", { "g0", "g10" } } })
            for (const char* file : files)
                lib.devices (*product).getChildFile (pack).getChildFile (juce::String (file) + ".nam").replaceWithText (capturetest::linearDocument ({ 1.0f }).dump());
    }
    AmpProcessor processor (products::varnel());
    auto& block = processor.capturedBlock();
    ASSERT_EQ (block.packs().size(), 3);

    // No gain control: the knob drives the captures by -20..+20 dB; the boost adds 6 dB.
    selectPack (processor, "Plain");
    const struct
    {
        float knob;
        bool boost;
        float gain;
        float levelDb;
    } plain[] = {
        { 5.0f, false, 1.0f, 0.0f },
        { 0.0f, false, 0.1f, 0.0f },
        { 10.0f, false, 10.0f, 0.0f },
        { 5.0f, true, 1.0f, 6.0f },
    };
    for (const auto& c : plain)
    {
        set (processor, "preamp_gain", c.knob);
        set (processor, "preamp_boost", c.boost ? 1.0f : 0.0f);
        processor.timerCallback();
        EXPECT_NEAR (inputGainDb (processor), 20.0 * std::log10 (c.gain) + c.levelDb, 1e-4) << c.knob << " " << c.boost;
        EXPECT_EQ (processor.boostSelector(), -1);
    }

    // A gain control: the knob moves it (snapped to captured steps without smoothing), the
    // boost two steps further, 3 dB for each step beyond the top.
    selectPack (processor, "Gain");
    const struct
    {
        float knob;
        bool boost;
        bool smooth;
        double control;
        float levelDb;
    } gain[] = {
        { 10.0f, true, true, 10.0, 6.0f },
        { 10.0f, false, true, 10.0, 0.0f },
        { 5.0f, true, true, 7.0, 0.0f },
        { 9.0f, true, true, 10.0, 3.0f },
        { 4.0f, false, false, 5.0, 0.0f },
        { 2.0f, false, false, 0.0, 0.0f },
        { 4.0f, true, false, 7.0, 0.0f },
    };
    for (const auto& c : gain)
    {
        set (processor, "preamp_gain", c.knob);
        set (processor, "preamp_boost", c.boost ? 1.0f : 0.0f);
        set (processor, "preamp_smooth", c.smooth ? 1.0f : 0.0f);
        processor.timerCallback();
        EXPECT_NEAR (block.player().captureSelection().value, c.control, 1e-9) << c.knob << " " << c.boost << " " << c.smooth;
        EXPECT_NEAR (inputGainDb (processor), c.levelDb, 1e-4) << c.knob << " " << c.boost << " " << c.smooth;
    }

    // A rig with its own boost selector takes the boost away from the processor.
    selectPack (processor, "Boost");
    set (processor, "preamp_boost", 1.0f);
    set (processor, "preamp_gain", 10.0f);
    processor.timerCallback();
    EXPECT_EQ (processor.boostSelector(), 0);
    EXPECT_NEAR (inputGainDb (processor), 0.0, 1e-4);

    // A bass amp has no processor boost.
    AmpProcessor bassAmp (qmtest::bassProduct());
    selectPack (bassAmp, "Plain");
    bassAmp.timerCallback();
    const double unboosted = inputGainDb (bassAmp);
    set (bassAmp, "preamp_boost", 1.0f);
    bassAmp.timerCallback();
    EXPECT_NEAR (inputGainDb (bassAmp), unboosted, 1e-4);
}

// The OUT boost raises the output by out_boost while the amp runs and the boost is engaged:
// by the amp's boost switch, or, for a rig with a selector named "boost", by that selector
// standing above its first position (the switch then does nothing). Measured on a 1 kHz tone
// as the output's level with out_boost at 6 dB against 0 dB, with no capture playing (the
// packs' files are missing) and the effects and the cabinet off.
TEST (CapturePump, TheOutputBoostFollowsTheRigsBoostSelector)
{
    Library lib;
    lib.add (products::varnel(), "Plain", plainRig);
    lib.add (products::varnel(), "Boost", boostRig);
    AmpProcessor processor (products::varnel());
    for (const char* off : { "cab_on", "limiter_on", "gate_on", "comp_on", "delay_on", "reverb_on", "drive_present" })
        set (processor, off, 0.0f);
    processor.prepareToPlay (48000.0, 256);
    // The output's level with the boost level given, once any ramp is over.
    const auto levelDb = [&processor] (float boostDb) {
        set (processor, "out_boost", boostDb);
        double out = 0.0;
        juce::MidiBuffer midi;
        for (int b = 0; b < 20; ++b)
        {
            juce::AudioBuffer<float> buffer (2, 256);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (b * 256 + i) / 48000.0));
            processor.processBlock (buffer, midi);
            if (b == 19)
                out = buffer.getRMSLevel (0, 0, 256);
        }
        return 20.0 * std::log10 (out);
    };
    const struct
    {
        const char* pack;
        float ampOn, boostSwitch, selector;
        double gainDb;
    } cases[] = {
        { "Plain", 1.0f, 0.0f, 0.0f, 0.0 },
        { "Plain", 1.0f, 1.0f, 0.0f, 6.0 },
        { "Plain", 0.0f, 1.0f, 0.0f, 0.0 }, // the boost is the amp's: off with it
        { "Boost", 1.0f, 1.0f, 0.0f, 0.0 }, // the rig's selector rules, at "off"
        { "Boost", 1.0f, 0.0f, 1.0f, 6.0 },
        { "Boost", 1.0f, 1.0f, 1.0f, 6.0 },
        { "Boost", 0.0f, 0.0f, 1.0f, 0.0 },
    };
    for (const auto& c : cases)
    {
        selectPack (processor, c.pack);
        set (processor, "preamp_on", c.ampOn);
        set (processor, "preamp_boost", c.boostSwitch);
        set (processor, "preamp_sel1", c.selector);
        processor.timerCallback();
        EXPECT_EQ (processor.boostSelector(), juce::String (c.pack) == "Boost" ? 0 : -1);
        EXPECT_NEAR (levelDb (6.0f) - levelDb (0.0f), c.gainDb, 0.01) << c.pack << " amp " << c.ampOn << " switch " << c.boostSwitch << " selector " << c.selector;
    }
}

TEST (CapturePump, SelectorsAndDeviceControls)
{
    Library lib;
    lib.add (products::varnel(), "Plain", plainRig);
    AmpProcessor processor (products::varnel());
    // Identity captures, so that the tones are heard.
    const auto identity = capturetest::linearDocument ({ 1.0f }).dump();
    for (const char* file : { "a.nam", "b.nam", "c.nam" })
        lib.devices (products::varnel()).getChildFile ("Plain").getChildFile (file).replaceWithText (identity);
    const auto reader = [identity] (const std::string&) { return capturetest::textBytes (identity); };
    auto& player = processor.capturedBlock().player();
    const dsp::Spec spec { 48000.0, 64, 1 };
    ASSERT_TRUE (processor.capturedBlock().prepare (spec));
    selectPack (processor, "Plain");

    // The file the selectors choose to play.
    const auto chosen = [&player] {
        const auto f = player.captureSelection().fileLo;
        return f < 0 ? std::string() : player.loadedStage().captures.files[(size_t) f].file;
    };
    const struct
    {
        float value;
        const char* mode;
    } selectorCases[] = { { 15.0f, "c" }, { 1.0f, "b" }, { 0.0f, "a" }, { 2.0f, "c" } };
    for (const auto& c : selectorCases)
    {
        set (processor, "preamp_sel1", c.value);
        processor.timerCallback();
        EXPECT_EQ (chosen(), std::string (c.mode) + ".nam") << c.value;
    }

    // The rig's tones sound as a player of the rig set by hand to the values, and unlike one
    // left at the rig's own.
    const auto stage = player.loadedStage();
    const auto soundsAt = [&] (const device::Settings& tones, const device::Settings& other) {
        const auto heard = capturetest::toneResponse (player);
        EXPECT_LT (capturetest::maxAbsDifference (heard, capturetest::toneResponseAt (stage, tones, spec, reader)), 1e-5f);
        EXPECT_GT (capturetest::maxAbsDifference (heard, capturetest::toneResponseAt (stage, other, spec, reader)), 1e-3f);
    };
    const device::Settings deviceTones { { "Bright", "on" }, { "Treble", "3" } }, rigTones { { "Bright", "off" }, { "Treble", "5" } };
    set (processor, "preamp_meas1", 1.0f);
    set (processor, "preamp_meas2", 0.3f);
    processor.timerCallback();
    soundsAt (deviceTones, rigTones);

    // Universal EQ: the rig's own control values come back; switching back applies all six again.
    set (processor, "preamp_eq_mode", 1.0f);
    processor.timerCallback();
    soundsAt (rigTones, deviceTones);
    set (processor, "preamp_eq_mode", 0.0f);
    processor.timerCallback();
    soundsAt (deviceTones, rigTones);
}

TEST (CapturePump, TwoPumpsWithoutChangesQueueNoSecondLoad)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Library lib;
    lib.add (products::varnel(), "Plain", plainRig);
    AmpProcessor processor (products::varnel());
    auto& block = processor.capturedBlock();
    selectPack (processor, "Plain");
    processor.prepareToPlay (48000.0, 64);
    std::vector<float> l (64), r (64);
    float* io[2] { l.data(), r.data() };
    block.process (io, 2, 64);
    processor.timerCallback();
    ASSERT_TRUE (block.player().isLoadPending()) << "the wanted capture's load is out";
    processor.timerCallback();
    EXPECT_LE (processor.capturePool().getNumJobs(), 1) << "no second load while one is out";
}

// What the state holds of the choice by name.
juce::String stored (AmpProcessor& processor, const char* key)
{
    return processor.parameters().state.getProperty (key).toString();
}

TEST (DeviceMemory, NamesFollowTheChoice)
{
    Library lib;
    lib.add (products::varnel(), "Alpha", plainRig);
    lib.add (products::varnel(), "Beta", plainRig);
    AmpProcessor processor (products::varnel());
    selectPack (processor, "Beta");
    set (processor, "preamp_meas1", 1.0f);
    processor.timerCallback();
    EXPECT_EQ (stored (processor, "preamp_device_dev"), "Beta");
    EXPECT_EQ (stored (processor, "preamp_meas1_pos"), "on");
    set (processor, "preamp_meas1", 0.0f);
    processor.timerCallback();
    EXPECT_EQ (stored (processor, "preamp_meas1_pos"), "off");

    // Not yet settled on the chosen device: nothing is written.
    set (processor, "preamp_device", (float) processor.capturedBlock().indexOf ("Alpha"));
    EXPECT_FALSE (processor.applyDevice (true));
    EXPECT_EQ (stored (processor, "preamp_device_dev"), "Beta");
    processor.timerCallback();
    EXPECT_EQ (stored (processor, "preamp_device_dev"), "Alpha");
    EXPECT_EQ (stored (processor, "preamp_meas1_pos"), "Off") << "a device choice writes position labels";
}

TEST (DeviceMemory, RestoreRetriesAndGivesUp)
{
    Library lib;
    lib.add (products::varnel(), "Alpha", plainRig);
    lib.add (products::varnel(), "Beta", plainRig);
    const struct
    {
        const char* what;
        const char* device;
        const char* position;
        int ticksUntilDone;
        const char* expectDevice;
        float expectMeas1;
    } cases[] = {
        { "a known device and label", "Beta", "On", 2, "Beta", 1.0f },
        { "a known device and value text", "Beta", "on", 2, "Beta", 1.0f },
        { "a label the rig lacks", "Beta", "Loud", 2, "Beta", 0.0f },
        { "a device the library lacks", "Gamma", "On", 150, "Alpha", 0.0f },
    };
    for (const auto& c : cases)
    {
        AmpProcessor processor (products::varnel());
        selectPack (processor, "Alpha");
        set (processor, "preamp_meas1", 0.0f);
        processor.timerCallback();
        auto& tree = processor.parameters().state;
        tree.setProperty ("preamp_device_dev", c.device, nullptr);
        tree.setProperty ("preamp_meas1_pos", c.position, nullptr);
        processor.armDeviceRestore();
        int ticks = 0;
        while (processor.deviceRestoreTicks() > 0 && ticks < 200)
        {
            processor.timerCallback();
            ++ticks;
        }
        EXPECT_EQ (ticks, c.ticksUntilDone) << c.what;
        EXPECT_EQ (processor.capturedBlock().selectedName(), c.expectDevice) << c.what;
        EXPECT_EQ (raw (processor, "preamp_meas1"), c.expectMeas1) << c.what;
        EXPECT_EQ (stored (processor, "preamp_device_dev"), juce::String (c.device)) << c.what << ": the stored name is kept";
    }
}

// A host saving right after a device choice, before any tick: on the message thread the state
// names the new device; on another thread the old names are left out, so the restore goes by
// the value. Either way a fresh instance plays the new device and position.
TEST (DeviceMemory, AChoiceJustBeforeASaveIsTheOneRestored)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Library lib;
    lib.add (products::varnel(), "Alpha", plainRig);
    lib.add (products::varnel(), "Beta", plainRig);
    const struct
    {
        const char* what;
        bool onMessageThread;
        const char* savedDevice;
        const char* savedMeas1;
    } cases[] = {
        { "message thread", true, "Beta", "On" },
        { "another thread", false, "", "" },
    };
    for (const auto& c : cases)
    {
        AmpProcessor processor (products::varnel());
        selectPack (processor, "Alpha");
        juce::MemoryBlock block;
        processor.getStateInformation (block); // the cache now names Alpha
        const int beta = processor.capturedBlock().indexOf ("Beta");
        set (processor, "preamp_device", (float) beta);
        set (processor, "preamp_meas1", 1.0f);

        if (c.onMessageThread)
            processor.getStateInformation (block);
        else
            std::thread ([&] { processor.getStateInformation (block); }).join();

        const auto live = pluginstate::treeFromBlock (block.getData(), (int) block.getSize())
                              .getChildWithName (pluginstate::liveType)
                              .getChild (0);
        ASSERT_TRUE (live.isValid()) << c.what;
        EXPECT_EQ (live.getProperty ("preamp_device_dev").toString(), c.savedDevice) << c.what;
        EXPECT_EQ (live.getProperty ("preamp_meas1_pos").toString(), c.savedMeas1) << c.what;

        AmpProcessor fresh (products::varnel());
        fresh.setStateInformation (block.getData(), (int) block.getSize());
        for (int ticks = 0; ticks < 200 && (ticks < 2 || fresh.deviceRestoreTicks() > 0); ++ticks)
            fresh.timerCallback();
        EXPECT_EQ (fresh.deviceRestoreTicks(), 0) << c.what;
        EXPECT_EQ (fresh.capturedBlock().selectedName(), "Beta") << c.what;
        EXPECT_EQ (raw (fresh, "preamp_device"), (float) beta) << c.what;
        EXPECT_EQ (raw (fresh, "preamp_meas1"), 1.0f) << c.what;
    }
}

// A state saved without the device's name (another thread's save, or an older state): the
// restored instance names the device its number plays at once, before any tick, so a save
// straight after the restore carries it.
TEST (DeviceMemory, ARestoredStateWithoutTheDeviceNameGetsItAtOnce)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Library lib;
    lib.add (products::varnel(), "Alpha", plainRig);
    lib.add (products::varnel(), "Beta", plainRig);
    AmpProcessor processor (products::varnel());
    selectPack (processor, "Beta");
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    auto whole = pluginstate::treeFromBlock (block.getData(), (int) block.getSize());
    auto live = whole.getChildWithName (pluginstate::liveType).getChild (0);
    ASSERT_TRUE (live.isValid());
    live.removeProperty ("preamp_device_dev", nullptr);
    juce::MemoryBlock nameless;
    pluginstate::blockFromTree (whole, nameless);

    AmpProcessor fresh (products::varnel());
    fresh.setStateInformation (nameless.getData(), (int) nameless.getSize());
    EXPECT_EQ (stored (fresh, "preamp_device_dev"), "Beta") << "named before any tick";
    juce::MemoryBlock again;
    fresh.getStateInformation (again);
    const auto savedLive = pluginstate::treeFromBlock (again.getData(), (int) again.getSize())
                               .getChildWithName (pluginstate::liveType)
                               .getChild (0);
    EXPECT_EQ (savedLive.getProperty ("preamp_device_dev").toString(), "Beta");
}

// "Amp Device" beyond the list plays the first device, and the host is told the number that
// plays; a device the state names but this machine lacks keeps its number (it plays where it
// is installed), and so does a number a restore is still settling.
TEST (DeviceMemory, ANumberBeyondTheListIsToldToTheHost)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Library lib;
    lib.add (products::varnel(), "Alpha", plainRig);
    struct Told : juce::AudioProcessorListener
    {
        std::vector<float> values;
        int index = -1;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float v) override
        {
            if (i == index)
                values.push_back (v);
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };
    AmpProcessor processor (products::varnel());
    processor.timerCallback();
    auto* device = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters().getParameter ("preamp_device"));
    ASSERT_NE (device, nullptr);
    Told host;
    host.index = device->getParameterIndex();
    processor.addListener (&host);
    set (processor, "preamp_device", 6.0f);
    processor.timerCallback();
    EXPECT_EQ (raw (processor, "preamp_device"), 0.0f);
    EXPECT_EQ (processor.capturedBlock().selectedName(), "Alpha");
    ASSERT_FALSE (host.values.empty());
    EXPECT_EQ (host.values.back(), device->convertTo0to1 (0.0f)) << "the host shows the device that plays";
    processor.timerCallback();
    EXPECT_EQ (stored (processor, "preamp_device_dev"), "Alpha");

    // A state from a machine with more devices, whose restore found none of its name here.
    processor.parameters().state.setProperty ("preamp_device_dev", "Gamma", nullptr);
    processor.parameters().getRawParameterValue ("preamp_device")->store (6.0f);
    processor.armDeviceRestore();
    for (int ticks = 0; ticks < 200 && processor.deviceRestoreTicks() > 0; ++ticks)
        processor.timerCallback();
    processor.timerCallback();
    EXPECT_EQ (raw (processor, "preamp_device"), 6.0f) << "a device missing here keeps its number";
    EXPECT_EQ (stored (processor, "preamp_device_dev"), "Gamma");
    EXPECT_EQ (processor.capturedBlock().selectedName(), "Alpha");

    processor.parameters().state.setProperty ("preamp_device_dev", "Alpha", nullptr);
    processor.armDeviceRestore();
    set (processor, "preamp_device", 6.0f);
    processor.pumpCapture();
    EXPECT_EQ (raw (processor, "preamp_device"), 6.0f) << "a restore settles the number itself";
    processor.removeListener (&host);
}

// A preparation ends with the pump on the message thread: a device chosen since the last tick
// is selected at once. A host preparing on its own thread leaves it to the next tick.
TEST (DeviceMemory, PreparationPumpsOnTheMessageThread)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Library lib;
    lib.add (products::varnel(), "Alpha", plainRig);
    lib.add (products::varnel(), "Beta", plainRig);
    const struct
    {
        const char* what;
        bool onMessageThread;
        const char* afterPrepare;
    } cases[] = {
        { "message thread", true, "Beta" },
        { "another thread", false, "Alpha" },
    };
    for (const auto& c : cases)
    {
        AmpProcessor processor (products::varnel());
        selectPack (processor, "Alpha");
        set (processor, "preamp_device", (float) processor.capturedBlock().indexOf ("Beta"));
        if (c.onMessageThread)
            processor.prepareToPlay (48000.0, 64);
        else
            std::thread ([&] { processor.prepareToPlay (48000.0, 64); }).join();
        EXPECT_EQ (processor.capturedBlock().selectedName(), c.afterPrepare) << c.what;
        processor.timerCallback();
        EXPECT_EQ (processor.capturedBlock().selectedName(), "Beta") << c.what;
    }
}

TEST (DeviceMemory, TheUsersChoiceDuringARestoreWins)
{
    Library lib;
    lib.add (products::varnel(), "Alpha", plainRig);
    lib.add (products::varnel(), "Beta", plainRig);
    AmpProcessor processor (products::varnel());
    selectPack (processor, "Alpha");
    processor.parameters().state.setProperty ("preamp_device_dev", "Missing", nullptr);
    processor.armDeviceRestore();
    processor.timerCallback();
    EXPECT_GT (processor.deviceRestoreTicks(), 0);
    set (processor, "preamp_device", (float) processor.capturedBlock().indexOf ("Beta"));
    processor.timerCallback();
    processor.timerCallback();
    EXPECT_EQ (processor.deviceRestoreTicks(), 0);
    EXPECT_EQ (processor.capturedBlock().selectedName(), "Beta");
    EXPECT_EQ (stored (processor, "preamp_device_dev"), "Beta");
}

TEST (DeviceMemory, RescanFindsAMovedDeviceByName)
{
    Library lib;
    for (const char* name : { "Alpha", "Beta", "Gamma" })
        lib.add (products::varnel(), name, plainRig);
    AmpProcessor processor (products::varnel());
    selectPack (processor, "Gamma");
    ASSERT_EQ (raw (processor, "preamp_device"), 2.0f);
    processor.timerCallback();
    ASSERT_EQ (stored (processor, "preamp_device_dev"), "Gamma");

    // Another pack renamed on disk moves the chosen one up the list.
    ASSERT_TRUE (lib.devices (products::varnel()).getChildFile ("Alpha").moveFileTo (lib.devices (products::varnel()).getChildFile ("Zeta")));
    auto& workspace = processor.workspace();
    for (int i = 0; i < 13; ++i)
        processor.timerCallback();
    const auto entriesBefore = workspace.activeSlot().history.size();
    processor.rescanDevices();
    EXPECT_EQ (processor.capturedBlock().selectedName(), "Gamma");
    EXPECT_EQ (raw (processor, "preamp_device"), 1.0f);
    for (int i = 0; i < 13; ++i)
        processor.timerCallback();
    EXPECT_EQ (workspace.activeSlot().history.size(), entriesBefore) << "the move writes no history entry of its own";
    EXPECT_EQ (processor.capturedBlock().selectedName(), "Gamma");

    // The chosen pack itself gone: the old index is selected in the new list, no parameter change.
    ASSERT_TRUE (lib.devices (products::varnel()).getChildFile ("Gamma").deleteRecursively());
    processor.rescanDevices();
    EXPECT_EQ (raw (processor, "preamp_device"), 1.0f);
    EXPECT_EQ (processor.capturedBlock().selectedName(), "Zeta");
}

TEST (ProcessorServices, HostNameOfAnUnknownHost)
{
    AmpProcessor processor (products::varnel());
    const auto exe = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileNameWithoutExtension();
    EXPECT_EQ (processor.hostName(), "VarnelAmp  CLAP in " + exe) << "no wrapper type reads as the CLAP plug-in";
}
// A constant riff as a 32-bit float WAV file.
void writeRiff (const juce::File& file, float value, double rate)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 1, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    juce::AudioBuffer<float> samples (1, 4800);
    samples.clear();
    for (int i = 0; i < samples.getNumSamples(); ++i)
        samples.setSample (0, i, value);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

float firstRiffSample (AmpProcessor& processor)
{
    auto& demo = processor.chain().demo();
    demo.prepare ({ 48000.0, 512, 2 });
    demo.setPlaying (true);
    juce::AudioBuffer<float> chunk (1, 16);
    chunk.clear();
    demo.render (chunk);
    demo.setPlaying (false);
    return chunk.getSample (0, 0);
}

TEST (ProcessorServices, DemoRiffsByIndex)
{
    Library lib;
    const auto& list = demo::trackTitles (false);
    const auto folder = demo::trackFile (false);
    writeRiff (folder.getChildFile (list.files[0]), 0.25f, 44100.0);
    writeRiff (folder.getChildFile (list.files[list.files.size() - 1]), 0.5f, 48000.0);
    AmpProcessor processor (products::varnel());

    processor.loadDemoRiff (-1);
    EXPECT_EQ (processor.demoIndex(), 0);
    EXPECT_EQ (firstRiffSample (processor), 0.25f);
    processor.loadDemoRiff (1000);
    EXPECT_EQ (processor.demoIndex(), list.files.size() - 1);
    EXPECT_EQ (firstRiffSample (processor), 0.5f);
    EXPECT_EQ (processor.demoProblem(), "");
    // A missing file changes the index and keeps the riff.
    processor.loadDemoRiff (3);
    EXPECT_EQ (processor.demoIndex(), 3);
    EXPECT_EQ (firstRiffSample (processor), 0.5f);
    EXPECT_EQ (processor.demoProblem(), "The riff's file is missing.");
}

// A damaged factory riff: a chunk after the audio claims 2 GB, which the framework's reader
// would allocate before reading. It is refused with the reason and the riff already loaded
// stays; one byte less than the file holds is still a riff.
TEST (DemoRiffLoader, RefusesAChunkClaimingMoreThanTheFile)
{
    Library lib;
    const auto& list = demo::trackTitles (false);
    const auto folder = demo::trackFile (false);
    const auto good = folder.getChildFile (list.files[0]);
    const auto bad = folder.getChildFile (list.files[1]);
    writeRiff (good, 0.25f, 48000.0);
    const auto damage = [&bad] (std::uint32_t claimed, int held) {
        writeRiff (bad, 0.75f, 48000.0);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (bad.loadFileAsData (bytes));
        juce::MemoryOutputStream chunk;
        chunk.write ("bext", 4);
        chunk.writeInt ((int) claimed);
        for (int i = 0; i < held; ++i)
            chunk.writeByte (0);
        bytes.append (chunk.getData(), chunk.getDataSize());
        const auto riffBytes = (std::uint32_t) bytes.getSize() - 8;
        bytes.copyFrom (&riffBytes, 4, 4); // little-endian host, as a WAV stores it
        ASSERT_TRUE (bad.replaceWithData (bytes.getData(), bytes.getSize()));
    };
    AmpProcessor processor (products::varnel());
    processor.loadDemoRiff (0);
    ASSERT_EQ (firstRiffSample (processor), 0.25f);

    damage (0x7fffff00u, 16);
    processor.loadDemoRiff (1);
    EXPECT_EQ (processor.demoIndex(), 1);
    EXPECT_EQ (processor.demoProblem(), "The file is damaged: a part of it claims more bytes than the file holds.");
    EXPECT_EQ (firstRiffSample (processor), 0.25f);

    damage (17, 16);
    processor.loadDemoRiff (1);
    EXPECT_EQ (processor.demoProblem(), "The file is damaged: a part of it claims more bytes than the file holds.");

    damage (16, 16);
    processor.loadDemoRiff (1);
    EXPECT_EQ (processor.demoProblem(), "");
    EXPECT_EQ (firstRiffSample (processor), 0.75f);
}

// A processor that counts the pumps and the device applications and can refuse them.
struct CountingProcessor : AmpProcessor
{
    using AmpProcessor::AmpProcessor;
    int pumps = 0, applies = 0;
    bool lastClearFirst = false, refuse = false;
    void pumpCapture() override
    {
        ++pumps;
        AmpProcessor::pumpCapture();
    }
    bool applyDevice (bool clearFirst) override
    {
        ++applies;
        lastClearFirst = clearFirst;
        return refuse ? false : AmpProcessor::applyDevice (clearFirst);
    }
};

TEST (PreampDevice, AppliesAChangedDeviceOnceAndLeavesARefusalToTheTimer)
{
    Library lib;
    lib.add (products::varnel(), "Alpha", plainRig);
    lib.add (products::varnel(), "Beta", plainRig);
    CountingProcessor processor (products::varnel());
    processor.timerCallback();
    processor.timerCallback();
    const float alpha = (float) processor.capturedBlock().indexOf ("Alpha");
    const float beta = (float) processor.capturedBlock().indexOf ("Beta");
    set (processor, "preamp_device", alpha);
    processor.timerCallback();
    ASSERT_EQ (processor.capturedBlock().selectedName(), "Alpha");

    // Unchanged since last applied: only the pump.
    processor.pumps = processor.applies = 0;
    core::applyPreampDevice (processor);
    EXPECT_EQ (processor.pumps, 1);
    EXPECT_EQ (processor.applies, 0);

    // Changed: the block takes it at once, forced, and the next tick does not apply it again.
    set (processor, "preamp_device", beta);
    core::applyPreampDevice (processor);
    EXPECT_EQ (processor.pumps, 2);
    EXPECT_EQ (processor.applies, 1);
    EXPECT_TRUE (processor.lastClearFirst);
    EXPECT_EQ (processor.capturedBlock().selectedName(), "Beta");
    EXPECT_EQ (stored (processor, "preamp_device_dev"), "Beta");
    EXPECT_EQ (processor.seenDeviceValue(), beta);
    EXPECT_EQ (processor.appliedDeviceValue(), beta);
    processor.timerCallback();
    EXPECT_EQ (processor.applies, 1) << "the timer applied the same change a second time";
    core::applyPreampDevice (processor);
    EXPECT_EQ (processor.applies, 1);

    // Refused: the seen value stays, so the timer tries again and records the device.
    processor.refuse = true;
    set (processor, "preamp_device", alpha);
    core::applyPreampDevice (processor);
    EXPECT_EQ (processor.applies, 2);
    EXPECT_EQ (processor.seenDeviceValue(), beta);
    EXPECT_EQ (stored (processor, "preamp_device_dev"), "Beta");
    processor.refuse = false;
    processor.timerCallback();
    EXPECT_EQ (processor.applies, 3);
    EXPECT_EQ (stored (processor, "preamp_device_dev"), "Alpha");
    EXPECT_EQ (processor.appliedDeviceValue(), alpha);
}
// A bounce asked for at once while the chosen device's capture file has gone: the render does
// not wait for it for ever, plays on without it and says which file it began without.
TEST (CapturePump, AnOfflineRenderWithAMissingCaptureGoesOnAndSaysWhy)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Library lib;
    lib.add (products::varnel(), "Alpha", plainRig); // its three capture files are not there
    AmpProcessor processor (products::varnel());
    processor.setNonRealtime (true);
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                audio.setSample (ch, i, 0.25f * std::sin (0.05f * (float) (256 * block + i)));
        processor.processBlock (audio, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (audio.getSample (ch, i)));
    }
    const auto problem = processor.offlineProblem();
    EXPECT_TRUE (problem.contains ("\"a.nam\" of \"Alpha\" is missing")) << problem;
    EXPECT_TRUE (problem.startsWith ("VarnelAmp: ")) << problem;
}
} // namespace
