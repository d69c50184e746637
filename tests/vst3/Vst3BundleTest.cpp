// The built "Quillmoor Amps" bundle, loaded the way hosts load it: dlopen and the raw VST3
// factory, and JUCE's own VST3 hosting.

#include "support/Fixtures.h"
#include "support/Measure.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

// The VST3 interfaces come through a plain include folder, not as system headers: their own
// shadowed names are not this code's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace Steinberg;
namespace fs = std::filesystem;

/** What each class must show, in factory order. */
struct ExpectedClass
{
    const char* name;
    // Becomes the last four bytes of the class id; a component and its controller share it.
    const char* code;
    // True for the audio component, false for the edit controller.
    bool component;
};

// Amp p has its component at 2 * p and its controller right behind it. The hosting test relies on
// this to find an amp's name, so a new amp needs both rows, in that order.
constexpr ExpectedClass expectedClasses[] = {
    { "VarnelAmp", "Vamp", true },
    { "VarnelAmp", "Vamp", false },
    { "VintryAmp", "Vntr", true },
    { "VintryAmp", "Vntr", false },
    { "OstrelAmp", "Ostr", true },
    { "OstrelAmp", "Ostr", false },
    { "KelbryAmp", "Klby", true },
    { "KelbryAmp", "Klby", false },
    { "TamselAmp", "Tmsl", true },
    { "TamselAmp", "Tmsl", false },
    { "CorvaneAmp", "Hlvr", true },
    { "CorvaneAmp", "Hlvr", false },
};

// Joins four words of four bytes: a fixed start, the kind, "Qmor" and the product code. Hosts
// store these ids in projects, so a changed byte would leave saved projects without their plug-in.
// The code must have at least four characters.
std::array<unsigned char, 16> classIdOf (const char* code, bool component)
{
    std::array<unsigned char, 16> id { 0x01, 0xEF, 0xCD, 0xAB };
    // The kind word is the sole difference between the ids of a component and of its controller.
    const std::array<unsigned char, 4> word = component ? std::array<unsigned char, 4> { 0x82, 0x91, 0xEB, 0xFA }
                                                        : std::array<unsigned char, 4> { 0x34, 0x12, 0xCD, 0xAB };
    std::memcpy (id.data() + 4, word.data(), 4);
    // Copies four characters and leaves out the literal's terminator.
    std::memcpy (id.data() + 8, "Qmor", 4);
    std::memcpy (id.data() + 12, code, 4);
    return id;
}

// A class id is 16 raw bytes with no terminator, so it is copied by length. As an array it
// compares by value and gtest can print it.
std::array<unsigned char, 16> bytesOf (const char* tuid)
{
    std::array<unsigned char, 16> b {};
    std::memcpy (b.data(), tuid, 16);
    return b;
}

// Reads up to the terminating zero, which must be there.
std::u16string wide (const char16* text)
{
    std::u16string s;
    for (; *text != 0; ++text)
        s.push_back ((char16_t) *text);
    return s;
}

// Widens char by char, which is right for ASCII text such as the names compared here.
std::u16string wide (const char* text)
{
    return std::u16string (text, text + std::strlen (text));
}

fs::path bundlePath()
{
    return fs::path (QM_VST3_BUNDLE);
}

/** The one module file of the bundle, whatever it is called. */
fs::path moduleFile()
{
    std::vector<fs::path> modules;
    const auto folder = bundlePath() / "Contents" / "x86_64-linux";
    // directory_iterator throws on a folder that does not exist; the check turns that case into
    // the empty path.
    if (fs::is_directory (folder))
        for (const auto& item : fs::directory_iterator (folder))
            if (item.path().extension() == ".so")
                modules.push_back (item.path());
    // None and several both give an empty path, which the caller reports as a failure.
    return modules.size() == 1 ? modules.front() : fs::path();
}

/** The bundle opened as a host opens it; kept open for the whole test process, since hosts
    never unload a module that still runs threads. */
class Vst3BundleLoader : public ::testing::Test
{
protected:
    // Runs once for the suite. A failed ASSERT returns early and leaves factory3 null, which SetUp
    // takes as the sign that loading failed.
    static void SetUpTestSuite()
    {
        const auto file = moduleFile();
        ASSERT_FALSE (file.empty()) << "no single .so in " << bundlePath();
        // RTLD_NOW resolves the functions at once, so an undefined one fails here and not in the
        // middle of a later test. RTLD_LOCAL keeps the module's symbols out of the lookups of
        // libraries loaded afterwards.
        handle = dlopen (file.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();

        using Entry = bool (*) (void*);
        auto moduleEntry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
        ASSERT_NE (moduleEntry, nullptr);
        // On Linux a VST3 module has to be entered with its library handle before its factory is
        // asked for.
        ASSERT_TRUE (moduleEntry (handle));

        using GetFactory = IPluginFactory*(PLUGIN_API*) ();
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
        ASSERT_NE (getFactory, nullptr);
        factory = getFactory();
        ASSERT_NE (factory, nullptr);

        void* f3 = nullptr;
        // queryInterface adds a reference of its own, so factory and factory3 are two references
        // and are released separately.
        ASSERT_EQ (factory->queryInterface (IPluginFactory3::iid, &f3), kResultOk);
        factory3 = static_cast<IPluginFactory3*> (f3);
    }

    // The null checks cover a setup that stopped halfway. The handle is not closed.
    static void TearDownTestSuite()
    {
        if (factory3 != nullptr)
            factory3->release();
        if (factory != nullptr)
            factory->release();
        factory3 = nullptr;
        factory = nullptr;
    }

    void SetUp() override
    {
        // Tests when factory3 is null are skipped rather than run into a null pointer; the failure
        // itself was already reported by the suite's setup.
        if (factory3 == nullptr)
            GTEST_SKIP() << "the bundle did not load";
    }

    // Static because the tests of the suite share one loaded module.
    static inline void* handle = nullptr;
    static inline IPluginFactory* factory = nullptr;
    static inline IPluginFactory3* factory3 = nullptr;
};

// Looks from two sides: dlsym for names that must or must not resolve, and then the module's own
// symbol table for names nobody thought to list.
TEST_F (Vst3BundleLoader, ExportsOnlyTheEntryPoints)
{
    for (const char* symbol : { "GetPluginFactory", "ModuleEntry", "ModuleExit", "InitDll", "ExitDll" })
        EXPECT_NE (dlsym (handle, symbol), nullptr) << symbol;

    using Flag = bool (*)();
    EXPECT_TRUE (reinterpret_cast<Flag> (dlsym (handle, "InitDll"))());
    EXPECT_TRUE (reinterpret_cast<Flag> (dlsym (handle, "ExitDll"))());

    // The wrapper's own single-class factory and the engine stay inside the module.
    for (const char* symbol : { "juceSingleClassGetPluginFactory", "createPluginFilter", "_Z18createPluginFilterv",
                                "_Z15ProductRegistryRK15ProductTableRow" })
        EXPECT_EQ (dlsym (handle, symbol), nullptr) << symbol;

        // The whole dynamic symbol table, as the toolchain's own reader lists it: nothing defined
        // there but the entry points (sanitizer builds add their runtime's hooks, so only the
        // plain build is held to the exact list).
#ifndef QM_SANITIZER_BUILD
    const auto command = "nm -D --defined-only '" + moduleFile().string() + "' 2>/dev/null";
    // pclose as the deleter closes the pipe on each way out of the test.
    std::unique_ptr<FILE, int (*) (FILE*)> pipe (popen (command.c_str(), "r"), pclose);
    ASSERT_NE (pipe, nullptr);
    // A set, so neither the order nor a repeated line of the listing matters. If nm cannot run, it
    // stays empty and the comparison below fails.
    std::set<std::string> defined;
    char line[4096];
    while (std::fgets (line, sizeof (line), pipe.get()) != nullptr)
    {
        std::istringstream fields (line);
        std::string address, type, name;
        // A line such as "0000000000001120 T ModuleEntry" gives the name ModuleEntry; a line with
        // fewer than three fields is passed over.
        if (fields >> address >> type >> name)
            defined.insert (name);
    }
    EXPECT_EQ (defined, (std::set<std::string> { "ExitDll", "GetPluginFactory", "InitDll", "ModuleEntry", "ModuleExit" }));
#endif
}

TEST_F (Vst3BundleLoader, FactoryInformation)
{
    PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Quillmoor");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, 16);
    EXPECT_EQ (factory->getFactoryInfo (nullptr), kInvalidArgument);
    // Six amps, a component and a controller for each.
    EXPECT_EQ (factory->countClasses(), 12);

    // Each call makes a factory of its own.
    using GetFactory = IPluginFactory*(PLUGIN_API*) ();
    auto* second = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"))();
    ASSERT_NE (second, nullptr);
    EXPECT_NE (second, factory);
    EXPECT_EQ (second->countClasses(), 12);
    // The count drops to zero at once, so this call returned the sole reference to a new object
    // and the shared factory is untouched by it.
    EXPECT_EQ (second->release(), 0u);
}

// Reads each class through the three generations of the info structure, since hosts differ in
// which one they ask for; id, category and name must agree in all of them.
TEST_F (Vst3BundleLoader, TwelveClassesInProductOrder)
{
    // An ASSERT, because the loop indexes expectedClasses by the factory's own count.
    ASSERT_EQ (factory3->countClasses(), (int32) std::size (expectedClasses));
    for (int32 i = 0; i < factory3->countClasses(); ++i)
    {
        const auto& expected = expectedClasses[i];
        const auto id = classIdOf (expected.code, expected.component);
        const char* category = expected.component ? "Audio Module Class" : "Component Controller Class";
        SCOPED_TRACE (std::string (expected.name) + (expected.component ? " component" : " controller"));

        PClassInfo info;
        ASSERT_EQ (factory3->getClassInfo (i, &info), kResultOk);
        EXPECT_EQ (bytesOf (info.cid), id);
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (info.category, category);
        EXPECT_STREQ (info.name, expected.name);

        PClassInfo2 info2;
        ASSERT_EQ (factory3->getClassInfo2 (i, &info2), kResultOk);
        EXPECT_EQ (bytesOf (info2.cid), id);
        EXPECT_EQ (info2.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (info2.category, category);
        EXPECT_STREQ (info2.name, expected.name);
        EXPECT_EQ (info2.classFlags, 0u);
        EXPECT_STREQ (info2.subCategories, "Fx|Distortion");
        EXPECT_STREQ (info2.vendor, "Quillmoor");
        // Fixed text on purpose: a new bundle version has to be entered here, in the Unicode check
        // below and in the hosting test.
        EXPECT_STREQ (info2.version, "0.13.0");
        EXPECT_STREQ (info2.sdkVersion, "VST 3.8.0");

        PClassInfoW infoW;
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &infoW), kResultOk);
        EXPECT_EQ (bytesOf (infoW.cid), id);
        EXPECT_EQ (infoW.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (infoW.category, category);
        // This structure holds name, vendor and versions as UTF-16, while category and
        // subCategories stay narrow, hence the two kinds of comparison.
        EXPECT_EQ (wide (infoW.name), wide (expected.name));
        EXPECT_EQ (infoW.classFlags, 0u);
        EXPECT_STREQ (infoW.subCategories, "Fx|Distortion");
        EXPECT_EQ (wide (infoW.vendor), u"Quillmoor");
        EXPECT_EQ (wide (infoW.version), u"0.13.0");
        EXPECT_EQ (wide (infoW.sdkVersion), u"VST 3.8.0");
    }
}

// Writes the bytes out by hand. The other tests build their ids with classIdOf, so a mistake in
// that helper alone shows up here.
TEST_F (Vst3BundleLoader, OstrelComponentIdSpelledOut)
{
    const unsigned char expected[16] = { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA,
                                         'Q', 'm', 'o', 'r', 'O', 's', 't', 'r' };
    PClassInfo info;
    // Index 4 is 2 * 2, the component of the third amp.
    ASSERT_EQ (factory3->getClassInfo (4, &info), kResultOk);
    EXPECT_STREQ (info.name, "OstrelAmp");
    EXPECT_EQ (std::memcmp (info.cid, expected, 16), 0);
}

TEST_F (Vst3BundleLoader, ClassQueriesRefuseBadIndicesAndNullOutputs)
{
    // Valid indices are 0 to 11. 12 is the first one past the end, and the extremes catch a check
    // that overflows or tests one side only.
    for (int32 index : { -1, 12, 13, INT_MIN, INT_MAX })
    {
        SCOPED_TRACE (index);
        PClassInfo info;
        PClassInfo2 info2;
        PClassInfoW infoW;
        EXPECT_EQ (factory3->getClassInfo (index, &info), kInvalidArgument);
        EXPECT_EQ (factory3->getClassInfo2 (index, &info2), kInvalidArgument);
        EXPECT_EQ (factory3->getClassInfoUnicode (index, &infoW), kInvalidArgument);
    }
    // The first and the last valid index, so the null output is the one reason left to refuse.
    for (int32 index : { 0, 11 })
    {
        EXPECT_EQ (factory3->getClassInfo (index, nullptr), kInvalidArgument);
        EXPECT_EQ (factory3->getClassInfo2 (index, nullptr), kInvalidArgument);
        EXPECT_EQ (factory3->getClassInfoUnicode (index, nullptr), kInvalidArgument);
    }
}

TEST_F (Vst3BundleLoader, CreateInstanceRefusesBadArguments)
{
    const auto varnel = classIdOf ("Vamp", true);
    const auto* cid = reinterpret_cast<const char*> (varnel.data());
    const char zeroIid[16] = {};
    // Well formed, with a product code that no row of the table has.
    const auto unknownCode = classIdOf ("Qmor", true);
    const auto unknownKind = [&] {
        auto id = classIdOf ("Vamp", true);
        // Byte 4 is the first of the kind word; the rest of the id stays that of a real component.
        id[4] = 0xA1; // the wrapper's ARA factory word, which this bundle does not offer
        return id;
    }();

    struct Case
    {
        const char* what;
        const char* cid;
        const char* iid;
        tresult result;
    };
    // Arguments that are unusable in themselves give kInvalidArgument; well-formed ids that match
    // nothing give kNoInterface. The rows point into the id arrays above, which must outlive the
    // loop.
    const Case cases[] = {
        { "null class id", nullptr, Vst::IComponent::iid, kInvalidArgument },
        { "null interface id", cid, nullptr, kInvalidArgument },
        { "zero interface id", cid, zeroIid, kInvalidArgument },
        { "unknown product code", reinterpret_cast<const char*> (unknownCode.data()), Vst::IComponent::iid, kNoInterface },
        { "unknown kind word", reinterpret_cast<const char*> (unknownKind.data()), Vst::IComponent::iid, kNoInterface },
        { "interface the class lacks", cid, IPluginFactory::iid, kNoInterface },
        { "controller interface of a component", cid, Vst::IEditController::iid, kNoInterface },
    };
    for (const auto& c : cases)
    {
        void* obj = &obj; // anything but null, so that the factory must clear it
        EXPECT_EQ (factory3->createInstance (c.cid, c.iid, &obj), c.result) << c.what;
        EXPECT_EQ (obj, nullptr) << c.what;
    }
    // Kept out of the loop, which always passes a place for the result; here there is none to
    // clear.
    EXPECT_EQ (factory3->createInstance (cid, Vst::IComponent::iid, nullptr), kInvalidArgument);
}

TEST_F (Vst3BundleLoader, EachComponentNamesItsOwnController)
{
    for (const auto& row : expectedClasses)
    {
        // Controller rows are passed over, since the body derives the controller's id from the
        // component's code.
        if (! row.component)
            continue;
        SCOPED_TRACE (row.name);

        const auto componentId = classIdOf (row.code, true);
        void* obj = nullptr;
        // The component is never initialised here; it must name its controller without that.
        ASSERT_EQ (factory3->createInstance (reinterpret_cast<const char*> (componentId.data()), Vst::IComponent::iid, &obj),
                   kResultOk);
        auto* component = static_cast<Vst::IComponent*> (obj);
        ASSERT_NE (component, nullptr);

        TUID controllerId {};
        EXPECT_EQ (component->getControllerClassId (controllerId), kResultOk);
        EXPECT_EQ (bytesOf (controllerId), classIdOf (row.code, false));
        // Zero means createInstance handed over exactly one reference and asking for the
        // controller id kept none.
        EXPECT_EQ (component->release(), 0u);

        const auto controllerClass = classIdOf (row.code, false);
        // Cleared so that the released component's pointer cannot pass for a new controller.
        obj = nullptr;
        // The id the component gave is worth something to a host only if the factory can make that
        // class.
        ASSERT_EQ (factory3->createInstance (reinterpret_cast<const char*> (controllerClass.data()), Vst::IEditController::iid, &obj),
                   kResultOk);
        ASSERT_NE (obj, nullptr);
        EXPECT_EQ (static_cast<Vst::IEditController*> (obj)->release(), 0u);
    }
}

/** JUCE as the host: the six amps appear as six plug-ins and play audio. */
class Vst3Hosting : public ::testing::Test
{
protected:
    // Must stay ahead of format: members are built in order and destroyed in reverse, so JUCE is
    // up for the format's whole life.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
};

// At each common host rate (the recording's samples played at that rate), every amp's
// output lags the input by exactly the latency it tells the host.
TEST_F (Vst3Hosting, SixAmpsInstantiateAndPlayTheRecordingLateByTheirLatency)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (juce::File (qmtest::fixture ("audio/di_guitar_lead.wav").string())));
    ASSERT_NE (reader, nullptr);
    // As many samples as the file's rate, which is one second at that rate and a shorter or longer
    // time at the other rates played below.
    const int length = (int) reader->sampleRate;
    juce::AudioBuffer<float> di (1, length);
    ASSERT_TRUE (reader->read (&di, 0, length, 0, true, false));

    // Distinct content per side, so that a swap or a mix of the channels shows.
    juce::AudioBuffer<float> input (2, length);
    for (int i = 0; i < length; ++i)
    {
        input.setSample (0, i, di.getSample (0, i));
        // A left sample of 0.4 goes with -0.2 on the right. Swapped sides change sign and level,
        // and a mix matches neither.
        input.setSample (1, i, -0.5f * di.getSample (0, i));
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, juce::String (bundlePath().string()));
    // Six and not twelve: the hosting lists one plug-in per component. The index into
    // expectedClasses below depends on this count.
    ASSERT_EQ (found.size(), 6);

    constexpr int blockSize = 512;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int p = 0; p < found.size(); ++p)
        {
            const auto& description = *found[p];
            // Steps over the controller rows: p = 2 reads row 4, OstrelAmp.
            const auto* expectedName = expectedClasses[2 * p].name;
            SCOPED_TRACE (juce::String (expectedName) + " at " + juce::String (rate));
            EXPECT_EQ (description.name, juce::String (expectedName));
            EXPECT_EQ (description.manufacturerName, "Quillmoor");
            EXPECT_EQ (description.version, "0.13.0");

            juce::String error;
            // A new instance for each rate and amp, so no filter or fade state is carried from one
            // run into the next.
            auto plugin = format.createInstanceFromDescription (description, rate, blockSize, error);
            ASSERT_NE (plugin, nullptr) << error;
            EXPECT_EQ (plugin->getName(), juce::String (expectedName));
            EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
            EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);

            plugin->prepareToPlay (rate, blockSize);
            // The amp tells the host its latency from its preparation; the host takes the news
            // on its message loop.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            juce::MidiBuffer midi;
            // The effect blocks some amps start with and the flagship's drawn cabinet are
            // switched off, and silence runs until their fades are over, so that only the
            // fixed-latency path is heard.
            const juce::StringArray effects { "Gate", "Comp", "Phaser", "Delay", "Reverb", "Cabinet" };
            // Matches by displayed name, so a block the amp does not have is passed over. A
            // renamed parameter would stay on and spoil the comparison.
            for (auto* parameter : plugin->getParameters())
                if (effects.contains (parameter->getName (100)))
                    parameter->setValueNotifyingHost (0.0f);
            juce::AudioBuffer<float> silence (2, blockSize);
            // Covers 30 ms rounded up to whole blocks, plus one more: at 48000 that is 1440
            // samples, 2.8 blocks, so 3 + 1 = 4; at 96000 it is 7.
            for (int i = 0; i < (int) std::ceil (0.03 * rate / blockSize) + 1; ++i)
            {
                // processBlock writes its output into the same buffer, so it has to be emptied
                // before each round.
                silence.clear();
                plugin->processBlock (silence, midi);
            }
            juce::AudioBuffer<float> output (input);
            for (int start = 0; start < length; start += blockSize)
            {
                // The last block may be shorter: 48000 samples would end with one of 384.
                const int n = std::min (blockSize, length - start);
                // Refers to the samples of output without copying them, so the amp renders in
                // place and the sides stay continuous from block to block.
                juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, n);
                plugin->processBlock (block, midi);
            }
            plugin->releaseResources();

            // The recording stays below the limiter's ceiling, so what comes out is the input
            // through the guitar input's 50 Hz high-pass, delayed by exactly the latency the
            // host is told: the cross-correlation peaks there, and the render matches sample
            // for sample.
            const int latency = plugin->getLatencySamples();
            EXPECT_GT (latency, 0);
            double worst = 0.0;
            bool finite = true;
            for (int ch = 0; ch < 2; ++ch)
            {
                std::vector<double> expected ((size_t) length, 0.0);
                // The first latency samples stay zero, as nothing can have come through yet.
                for (int i = latency; i < length; ++i)
                    expected[(size_t) i] = input.getSample (ch, i - latency);
                // Filtering after the shift is the same as shifting after the filter, because the
                // filter starts from rest and does not change over time.
                expected = qmtest::butterworthHighPass (expected, 50.0, rate);
                for (int i = 0; i < length; ++i)
                {
                    // Tracked apart from worst: std::max keeps its first argument when the second
                    // is NaN, so a NaN in the output would leave worst small and go unnoticed.
                    finite = finite && std::isfinite (output.getSample (ch, i));
                    worst = std::max (worst, std::abs (output.getSample (ch, i) - expected[(size_t) i]));
                }
                // Against the input through the high-pass, whose phase lead would otherwise pull the peak early.
                std::vector<double> filtered (input.getReadPointer (ch), input.getReadPointer (ch) + length);
                filtered = qmtest::butterworthHighPass (filtered, 50.0, rate);
                const std::vector<float> sent (filtered.begin(), filtered.end());
                const std::vector<float> heard (output.getReadPointer (ch), output.getReadPointer (ch) + length);
                // A second measure of the delay, taken from the signal itself, so it does not lean
                // on the shift used for expected.
                EXPECT_EQ (qmtest::latencyByCrossCorrelation (sent, heard, 2000), latency) << "channel " << ch;
            }
            EXPECT_TRUE (finite);
            // 1e-4 is 80 dB below full scale.
            EXPECT_LT (worst, 1e-4);
        }
}

TEST_F (Vst3Hosting, BusArrangementsAreMonoOrStereoWithTheInputEqualToTheOutput)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, juce::String (bundlePath().string()));
    ASSERT_EQ (found.size(), 6);
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*found[0], 48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;

    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // The cases run on one instance, so their order counts: the refused layouts come after mono
    // was accepted, and the last one leaves stereo, which makes the mono layout set below a real
    // change.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::stereo(), Set::stereo(), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in.getDescription() + " -> " + c.out.getDescription());
        // Starts from the current layout and replaces the main bus on either side, so further
        // buses, if there are any, keep theirs.
        auto layout = plugin->getBusesLayout();
        ASSERT_FALSE (layout.inputBuses.isEmpty());
        ASSERT_FALSE (layout.outputBuses.isEmpty());
        layout.getChannelSet (true, 0) = c.in;
        layout.getChannelSet (false, 0) = c.out;
        EXPECT_EQ (plugin->setBusesLayout (layout), c.accepted);
        if (c.accepted)
        {
            // The accepted layout must be in force as well, not merely answered with true.
            EXPECT_EQ (plugin->getMainBusNumInputChannels(), c.in.size());
            EXPECT_EQ (plugin->getMainBusNumOutputChannels(), c.out.size());
        }
    }

    // Mono both ways plays: a mono block comes back delayed by the reported latency.
    ASSERT_TRUE (plugin->setBusesLayout (juce::AudioProcessor::BusesLayout { { Set::mono() }, { Set::mono() } }));
    // Heard without the flagship's drawn cabinet.
    for (auto* parameter : plugin->getParameters())
        if (parameter->getName (100) == "Cabinet")
            parameter->setValueNotifyingHost (0.0f);
    plugin->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> block (1, 256);
    // About 382 Hz at 48000, well above the 50 Hz high-pass, and a peak of 0.25.
    for (int i = 0; i < 256; ++i)
        block.setSample (0, i, 0.25f * std::sin (0.05f * (float) i));
    // Taken before processing, which overwrites block.
    const juce::AudioBuffer<float> sent (block);
    juce::MidiBuffer midi;
    // The new latency reaches the host through the message loop, so the loop has to run before
    // getLatencySamples is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    plugin->processBlock (block, midi);
    plugin->releaseResources();
    const int latency = plugin->getLatencySamples();
    ASSERT_GT (latency, 0);
    // With a latency of 256 or more this one block would hold nothing but the silence before the
    // signal, and the comparison would prove nothing.
    ASSERT_LT (latency, 256);
    std::vector<double> expected (256, 0.0);
    for (int i = latency; i < 256; ++i)
        expected[(size_t) i] = sent.getSample (0, i - latency);
    expected = qmtest::butterworthHighPass (expected, 50.0, 48000.0); // the guitar input's high-pass
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR (block.getSample (0, i), expected[(size_t) i], 1e-3f) << i; // the limiter's filters, -60 dB
}

// Two amps out of the same loaded module, alive together.
TEST_F (Vst3Hosting, TwoAmpsSideBySideKeepTheirOwnProcessors)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, juce::String (bundlePath().string()));
    ASSERT_EQ (found.size(), 6);

    juce::String error;
    // Plug-ins 2 and 3 match rows 4 and 6 of expectedClasses.
    auto first = format.createInstanceFromDescription (*found[2], 48000.0, 256, error);
    auto second = format.createInstanceFromDescription (*found[3], 48000.0, 256, error);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (first->getName(), "OstrelAmp");
    EXPECT_EQ (second->getName(), "KelbryAmp");
    first.reset();
    // Asked again after the first amp is gone: its end must not take anything the second one uses.
    EXPECT_EQ (second->getName(), "KelbryAmp");
}
} // namespace
