// Documents that must be refused, each with an error naming the fault, and the figures a
// document carries (rates, levels, prewarm counts).

#include "NamTestUtil.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using nlohmann::json;

// One refused document: a fixture, the change that spoils it, and what the error must say.
struct Broken
{
    // Becomes part of the test's name, so it has to be unique in the table and made of letters and
    // digits.
    const char* name;
    const char* fixture;
    // Changes the test's own copy of the document in place, before it is loaded.
    std::function<void (json&)> mutate;
    const char* message; // part of the error text
};

// Returns a reference into d, so assigning through it edits the document. The index must exist: on
// a json that is not const, operator[] past the end of an array extends it with nulls instead of
// failing.
json& layer (json& d, int i) { return d["config"]["layers"][(size_t) i]; }
// The same for the members of a container. The entry holds max_value beside "model", which is a
// nested document with its own version, weights and rate.
json& member (json& d, int i) { return d["config"]["submodels"][(size_t) i]; }

const std::vector<Broken>& brokenDocuments()
{
    // The fixtures used here load when left alone, as the figures test below shows, so a refusal
    // comes from the change. Some texts carry numbers that follow from it: wavenet.nam uses 131
    // weights, so one more gives 132, and two slopes do not fit its 3 channels. 1e39 is a valid
    // double but above the float maximum of about 3.4e38. A new row has to quote enough of the
    // message to tell its fault from others.
    static const std::vector<Broken> cases = {
        { "WaveNetOneWeightTooMany", "wavenet.nam", [] (json& d) { d["weights"].push_back (0.5); }, "Weight mismatch: the model uses 131 weights, but 132" },
        { "WaveNetOneWeightShort", "wavenet.nam", [] (json& d) { d["weights"].erase (d["weights"].size() - 1); }, "Weight mismatch" },
        { "StandardWaveNetHalfTheWeights", "wavenet_a1_standard.nam", [] (json& d) { d["weights"].erase (d["weights"].begin() + 6000, d["weights"].end()); }, "Weight mismatch" },
        { "LstmTwoWeightsTooMany", "lstm.nam", [] (json& d) { d["weights"].push_back (0.0); d["weights"].push_back (0.0); }, "Weight mismatch: the model uses 70 weights, but 72" },
        { "LstmOneWeightShort", "lstm.nam", [] (json& d) { d["weights"].erase (d["weights"].size() - 1); }, "Weight mismatch" },
        { "ContainerMemberShort", "slimmable_container.nam", [] (json& d) { member (d, 2)["model"]["weights"].erase (0); }, "Weight mismatch" },
        { "ConditionModelTooMany", "wavenet_condition_dsp.nam", [] (json& d) { d["config"]["condition_dsp"]["weights"].push_back (1.0); }, "Weight mismatch" },
        { "MissingWeights", "wavenet.nam", [] (json& d) { d.erase ("weights"); }, "Corrupted model file is missing weights." },
        { "WeightsNotAnArray", "wavenet.nam", [] (json& d) { d["weights"] = 3; }, "weights" },
        { "WeightNotANumber", "wavenet.nam", [] (json& d) { d["weights"][5] = "0.1"; }, "Weight 5 is not a number" },
        { "WeightBeyondFloat", "wavenet.nam", [] (json& d) { d["weights"][7] = 1e39; }, "Weight 7 is not a finite number" },
        { "MissingVersion", "wavenet.nam", [] (json& d) { d.erase ("version"); }, "version" },
        { "VersionNotAString", "wavenet.nam", [] (json& d) { d["version"] = 0.5; }, "version" },
        { "MissingConfig", "wavenet.nam", [] (json& d) { d.erase ("config"); }, "config" },
        { "MissingArchitecture", "wavenet.nam", [] (json& d) { d.erase ("architecture"); }, "architecture" },
        { "UnknownArchitecture", "wavenet.nam", [] (json& d) { d["architecture"] = "Transformer"; }, "No config parser registered for architecture: Transformer" },
        { "ArchitectureWrongCase", "lstm.nam", [] (json& d) { d["architecture"] = "lstm"; }, "No config parser registered for architecture: lstm" },
        { "Version080", "wavenet.nam", [] (json& d) { d["version"] = "0.8.0"; }, "Model config is an unsupported version 0.8.0." },
        { "Version049", "wavenet.nam", [] (json& d) { d["version"] = "0.4.9"; }, "Model config is an unsupported version 0.4.9." },
        { "Version100", "wavenet.nam", [] (json& d) { d["version"] = "1.0.0"; }, "Model config is an unsupported version 1.0.0." },
        { "VersionTwoParts", "wavenet.nam", [] (json& d) { d["version"] = "0.5"; }, "Model config is an unsupported version 0.5." },
        { "VersionPrefixed", "wavenet.nam", [] (json& d) { d["version"] = "v0.5.0"; }, "unsupported version v0.5.0." },
        { "VersionSuffixed", "wavenet.nam", [] (json& d) { d["version"] = "0.5.0-rc1"; }, "unsupported version 0.5.0-rc1." },
        { "VersionHuge", "wavenet.nam", [] (json& d) { d["version"] = "0.5.99999999999"; }, "Version string out of range" },
        { "MemberVersionChecked", "A2.nam", [] (json& d) { member (d, 0)["model"]["version"] = "0.9.0"; }, "unsupported version 0.9.0." },
        { "SampleRateNull", "wavenet.nam", [] (json& d) { d["sample_rate"] = nullptr; }, "sample_rate" },
        { "LoudnessNotANumber", "lstm.nam", [] (json& d) { d["metadata"]["loudness"] = "loud"; }, "loudness" },
        { "NoLayerArrays", "wavenet.nam", [] (json& d) { d["config"]["layers"] = json::array(); }, "WaveNet config requires at least one layer array" },
        { "MissingChannels", "wavenet.nam", [] (json& d) { layer (d, 1).erase ("channels"); }, "channels" },
        { "MissingHeadScale", "wavenet.nam", [] (json& d) { d["config"].erase ("head_scale"); }, "head_scale" },
        { "ChannelsNotAnInteger", "wavenet.nam", [] (json& d) { layer (d, 0)["channels"] = 2.5; }, "must be an integer" },
        { "UnknownActivation", "wavenet.nam", [] (json& d) { layer (d, 0)["activation"] = "Swish"; }, "Unknown activation type: Swish" },
        { "ActivationNotStringOrObject", "wavenet.nam", [] (json& d) { layer (d, 0)["activation"] = 3; }, "Invalid activation config: expected string or object" },
        { "ActivationListTooShort", "wavenet.nam", [] (json& d) { layer (d, 0)["activation"] = json::array ({ "Tanh" }); }, "activation array size (1) must match dilations size (2)" },
        { "BothKernelKeys", "wavenet.nam", [] (json& d) { layer (d, 0)["kernel_sizes"] = json::array ({ 3, 3 }); }, "only one of kernel_size (int) or kernel_sizes (array) may be provided" },
        { "NoKernelKey", "wavenet.nam", [] (json& d) { layer (d, 0).erase ("kernel_size"); }, "kernel_size" },
        { "BadGatingMode", "wavenet.nam", [] (json& d) { layer (d, 0)["gating_mode"] = "sometimes"; }, "Invalid gating_mode: sometimes" },
        { "ZeroDilation", "wavenet.nam", [] (json& d) { layer (d, 0)["dilations"][1] = 0; }, "dilations must be at least 1" },
        { "IndivisibleGroups", "wavenet_a2_max.nam", [] (json& d) { layer (d, 0)["groups_input_mixin"] = 3; }, "must be divisible by numGroups (3)" },
        { "HeadSizeMismatch", "wavenet.nam", [] (json& d) { layer (d, 0)["head_size"] = 3; }, "doesn't match head_size of preceding layer" },
        { "InputSizeMismatch", "wavenet.nam", [] (json& d) { layer (d, 1)["input_size"] = 2; }, "input_size (2) must be 3" },
        { "ConditionSizeMismatch", "wavenet.nam", [] (json& d) { layer (d, 0)["condition_size"] = 2; }, "condition_size (2) must be 1" },
        { "NoHead", "wavenet.nam", [] (json& d) { layer (d, 0).erase ("head_size"); }, "expected 'head' object or legacy 'head_size' and 'head_bias'" },
        { "BottleneckWithoutLayer1x1", "wavenet.nam", [] (json& d) { layer (d, 0)["bottleneck"] = 2; layer (d, 0)["layer1x1"] = { { "active", false }, { "groups", 1 } }; }, "When layer1x1.active is false, bottleneck (2) must equal channels (3)" },
        { "FilmNull", "wavenet.nam", [] (json& d) { layer (d, 0)["conv_pre_film"] = nullptr; }, "conv_pre_film must be false or an object" },
        { "PreluSlopesDoNotFit", "wavenet.nam", [] (json& d) { layer (d, 0)["activation"] = { { "type", "PReLU" }, { "negative_slopes", { 0.1, 0.2 } } }; }, "PReLU has 2 negative_slopes for 3 channels" },
        { "ConditionRateMismatch", "wavenet_condition_dsp.nam", [] (json& d) { d["config"]["condition_dsp"]["sample_rate"] = 44100; }, "Condition DSP expected sample rate" },
        { "UnsupportedSlimming", "slimmable_wavenet.nam", [] (json& d) { layer (d, 0)["slimmable"]["method"] = "prune"; }, "unsupported slimmable method" },
        { "ContainerEmpty", "slimmable_container.nam", [] (json& d) { d["config"]["submodels"] = json::array(); }, "SlimmableContainer: 'submodels' must be a non-empty array" },
        { "ContainerUnsorted", "slimmable_container.nam", [] (json& d) { member (d, 0)["max_value"] = 0.9; }, "must be sorted by ascending max_value" },
        { "ContainerLastBelowOne", "slimmable_container.nam", [] (json& d) { member (d, 2)["max_value"] = 0.99; }, "at least 1.0" },
        { "ContainerMemberWithoutMaxValue", "slimmable_container.nam", [] (json& d) { member (d, 1).erase ("max_value"); }, "max_value" },
        { "ContainerRateMismatch", "slimmable_container.nam", [] (json& d) { member (d, 1)["model"]["sample_rate"] = 44100; }, "ContainerModel: submodel sample rate mismatch" },
        { "LstmInputSizeNotInChannels", "lstm.nam", [] (json& d) { d["config"]["input_size"] = 2; }, "input_size (2) must equal in_channels (1)" },
        { "LstmMissingHiddenSize", "lstm.nam", [] (json& d) { d["config"].erase ("hidden_size"); }, "hidden_size" },
    };
    return cases;
}

// Adds nothing of its own; it ties the test below to Broken as its parameter type.
class NamLoaderBroken : public ::testing::TestWithParam<Broken>
{
};

TEST_P (NamLoaderBroken, IsRefusedWithAnErrorNamingTheFault)
{
    const auto& c = GetParam();
    // Taken by value, so the change made for one case cannot reach another.
    auto doc = namtest::fixtureDocument (c.fixture);
    c.mutate (doc);
    try
    {
        // The refusal has to be a std::runtime_error. The json library's own exceptions derive
        // from std::exception but not from that class, so one that escaped the loader would pass
        // the handler below and fail the test.
        nam::loadModel (doc);
        FAIL() << "the document loaded";
    }
    catch (const std::runtime_error& e)
    {
        // The expected text may stand anywhere in the message, so the loader can add context
        // around it without breaking the table. The full message is printed when the search fails.
        EXPECT_NE (std::string (e.what()).find (c.message), std::string::npos) << "got: " << e.what();
    }
}

// ValuesIn copies the table when the suite is registered. The function names each test after its
// row, so a failure reads as the fault and not as an index.
INSTANTIATE_TEST_SUITE_P (Documents, NamLoaderBroken, ::testing::ValuesIn (brokenDocuments()),
                          [] (const auto& tested) { return std::string (tested.param.name); });

TEST (NamLoader, AcceptsEverySupportedVersionAndWarnsOnLaterPatchLevels)
{
    // Together with the refused 0.4.9 and 0.8.0 this marks the accepted span: minor versions 5 to
    // 7 under major version 0, with patch levels of more than one digit. The test checks that
    // loading succeeds and does not look at any warning.
    for (const char* v : { "0.5.0", "0.5.4", "0.6.0", "0.7.0", "0.7.1", "0.7.12" })
    {
        auto doc = namtest::fixtureDocument ("wavenet.nam");
        doc["version"] = v;
        EXPECT_NO_THROW (nam::loadModel (doc)) << v;
    }
}

TEST (NamLoader, MissingFileHasItsOwnMessage)
{
    try
    {
        // The path names a file the fixtures must not contain; FAIL reports the case in which
        // loading returns after all.
        nam::loadModelFile (qmtest::fixture ("nam/no_such_capture.nam"));
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        // Here the whole text is compared and not a part of it, so any change to the wording shows
        // up.
        EXPECT_STREQ (e.what(), "Config file doesn't exist!");
    }
}

// What a loaded fixture must report about itself.
struct Figures
{
    const char* fixture;
    // -1.0 is what expectedSampleRate gives for a capture whose rate is unknown.
    double rate;
    // An empty value does not mean "not checked": the model must then say that it has no such
    // level.
    std::optional<double> loudness, inputLevel, outputLevel;
    // Samples of warm-up the model asks for, counted at its own rate: the 24000 of lstm.nam are
    // half a second at 48000 Hz.
    int prewarm;
};

TEST (NamLoader, ReportsRatesLevelsAndPrewarmCountsOfEveryFixture)
{
    // The figures belong to the fixture files, so replacing a file means updating its row. A new
    // fixture needs a row here to be covered.
    const std::vector<Figures> table = {
        { "wavenet_a1_standard.nam", -1.0, {}, {}, {}, 4093 },
        { "ac10.nam", -1.0, {}, {}, {}, 4093 },
        { "deluxe.nam", -1.0, -8.731651902198792, {}, {}, 4093 },
        { "ampeg.nam", 48000.0, -21.06308937072754, {}, {}, 4093 },
        { "lstm.nam", 48000.0, -37.8406867980957, 18.3, 12.3, 24000 },
        { "wavenet.nam", 48000.0, -20.020729064941406, 18.3, 12.3, 23 },
        { "wavenet_condition_dsp.nam", 48000.0, -20.0, {}, {}, 45 },
        { "wavenet_a2_max.nam", 48000.0, -20.0, {}, {}, 31 },
        { "slimmable_wavenet.nam", 48000.0, {}, {}, {}, 2047 },
        // Containers carry their own metadata, not their members', and prewarm the member that plays.
        { "A2.nam", 48000.0, -26.383899688720703, 14.76, {}, 6347 },
        { "slimmable_container.nam", 48000.0, {}, {}, {}, 4093 },
    };
    for (const auto& f : table)
    {
        // Names the fixture in every failure below, since all rows run inside one test.
        SCOPED_TRACE (f.fixture);
        auto model = nam::loadModelFile (qmtest::fixture (std::string ("nam/") + f.fixture));
        EXPECT_EQ (model->expectedSampleRate(), f.rate);
        EXPECT_EQ (model->numInputChannels(), 1);
        EXPECT_EQ (model->numOutputChannels(), 1);
        EXPECT_EQ (model->prewarmSamples(), f.prewarm);
        // An ASSERT and not an EXPECT: if the model lacked a level the row expects, the getter
        // below would throw and hide the real difference.
        ASSERT_EQ (model->hasLoudness(), f.loudness.has_value());
        if (f.loudness)
        {
            // Compared to within a few units in the last place of a double, so the loudness must
            // not pass through a float on its way from the document.
            EXPECT_DOUBLE_EQ (model->loudnessDb(), *f.loudness);
        }
        else
        {
            // Asking for an absent loudness is an error of the caller and gives a logic_error,
            // unlike the runtime_error for a faulty document. Callers have to ask hasLoudness
            // first.
            EXPECT_THROW (model->loudnessDb(), std::logic_error);
        }
        ASSERT_EQ (model->hasInputLevel(), f.inputLevel.has_value());
        if (f.inputLevel)
        {
            // The tolerance of 1e-6 is wide enough for a level such as 18.3 that has no exact
            // binary form, and far below any difference that matters in decibels.
            EXPECT_NEAR (model->inputLevelDbu(), *f.inputLevel, 1e-6);
        }
        ASSERT_EQ (model->hasOutputLevel(), f.outputLevel.has_value());
        if (f.outputLevel)
        {
            EXPECT_NEAR (model->outputLevelDbu(), *f.outputLevel, 1e-6);
        }
    }
}

TEST (NamLoader, MetadataThatIsNotAnObjectOrNullGivesNoLevels)
{
    auto doc = namtest::fixtureDocument ("lstm.nam");
    // An array in place of the metadata object is passed over and does not stop the document from
    // loading.
    doc["metadata"] = json::array ({ 1, 2 });
    EXPECT_FALSE (nam::loadModel (doc)->hasLoudness());
    // A null loudness counts as absent, whereas a text in its place is refused, as the table of
    // broken documents shows. The input level beside it is still read, and the integer 3 is
    // accepted as 3.0.
    doc["metadata"] = { { "loudness", nullptr }, { "input_level_dbu", 3 } };
    auto model = nam::loadModel (doc);
    EXPECT_FALSE (model->hasLoudness());
    EXPECT_EQ (model->inputLevelDbu(), 3.0);
}
} // namespace
