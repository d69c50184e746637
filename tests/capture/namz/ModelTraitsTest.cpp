/*
 * These tests pin down how a model's JSON document is turned into the figures a host needs. Those
 * figures are the number of past samples a configuration looks back on, the extra tail, whether a
 * recurrent network is present, a signature of the model's shape, and the latency of converting
 * between host and model rate. Most tests are tables that run one call per row under a
 * SCOPED_TRACE, so a failure names its row. Expected values are literals or short sums that follow
 * the layer arithmetic, and the fixture table applies the same arithmetic to whole model documents
 * read from disk.
 */
#include "capture/namz/ModelTraits.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace
{
using nlohmann::json;

// Parses one model document from the nam fixture folder. If the file cannot be opened, the stream
// yields no text and json::parse throws, so the calling test fails instead of going on with an
// empty document.
json fixtureDocument (const std::string& name)
{
    std::ifstream in (qmtest::fixture ("nam/" + name));
    return json::parse (in);
}

// Each configuration is evaluated twice, once with the flag starting false and once starting true.
// The first call checks the value and whether doubt is raised, the second that a caller can pass
// one flag through several calls and keep any doubt raised earlier.
TEST (NamzModelTraits, ReceptiveFieldOfOneConfiguration)
{
    struct Row
    {
        const char* what;
        const char* config;
        // Zero means that nothing looks back. A kernel of size one adds dilation * 0, so the
        // expected field is then 0 and not the 1 that the leading term of the sum would give.
        std::int32_t field;
        // Set where the document holds something that could not be read or that the rules do not
        // cover; the field then counts just the parts that were understood.
        bool uncertain;
    };
    // Layers give 1 plus the sum of dilation * (kernel size - 1). Dilations 1, 2, 4 with kernel 3
    // give 1 + 2 * 7 = 15. With a kernel_sizes list the two lists are paired and the shorter one
    // ends the sum, so sizes 3, 3 give 1 + 2 + 4 = 7. An unreadable entry is skipped and flagged:
    // 1, "x", 4 with kernel 2 gives 1 + 1 + 4 = 6. An explicit receptive_field of n counts as n -
    // 1, and a conditioning model adds its own figure, as in 1000 + 100 = 1100.
    const Row rows[] {
        { "dilations with one kernel size", R"({"layers":[{"dilations":[1,2,4],"kernel_size":3}]})", 15, false },
        { "kernel sizes stop the dilations", R"({"layers":[{"dilations":[1,2,4],"kernel_sizes":[3,3]}]})", 7, false },
        { "per-dilation kernel sizes", R"({"layers":[{"dilations":[1,3],"kernel_sizes":[2,5]}]})", 1 + 1 * 1 + 3 * 4, false },
        { "dilations without a kernel size", R"({"layers":[{"dilations":[1,2,4]}]})", 0, false },
        { "a kernel size that is a string", R"({"layers":[{"dilations":[1,2,4],"kernel_size":"3"}]})", 0, true },
        { "a kernel size of one", R"({"layers":[{"dilations":[1,2,4],"kernel_size":1}]})", 0, false },
        { "a layer head of kernel size 1", R"({"layers":[{"head":{"kernel_size":1}}]})", 0, false },
        { "a layer head of kernel size 5", R"({"layers":[{"head":{"kernel_size":5}}]})", 5, false },
        { "a layer head of unreadable size", R"({"layers":[{"head":{"kernel_size":null}}]})", 0, true },
        { "a top-level head", R"({"layers":[{"dilations":[2],"kernel_size":2}],"head":{"kernel_sizes":[3,4]}})", 1 + 2 + 2 + 3, false },
        { "a top-level head with an unreadable size", R"({"layers":[{"dilations":[2],"kernel_size":2}],"head":{"kernel_sizes":[3,[]]}})", 1 + 2 + 2, true },
        { "two layer arrays add up", R"({"layers":[{"dilations":[1,2],"kernel_size":3},{"dilations":[8],"kernel_size":3}]})", 23, false },
        { "a layer that is no object", R"({"layers":[5,{"dilations":[4],"kernel_size":2}]})", 5, false },
        { "negative dilations and kernel sizes count nothing", R"({"layers":[{"dilations":[-4,2],"kernel_sizes":[9,-1]}]})", 0, false },
        { "an unreadable dilation", R"({"layers":[{"dilations":[1,"x",4],"kernel_size":2}]})", 6, true },
        { "a dilation of 2.9 counts as 2", R"({"layers":[{"dilations":[2.9],"kernel_size":3}]})", 5, false },
        { "a boolean counts as 1", R"({"layers":[{"dilations":[true],"kernel_size":3}]})", 3, false },
        { "an unsigned 4294967295 is not accepted", R"({"layers":[{"dilations":[4294967295,1],"kernel_size":2}]})", 2, true },
        { "a float beyond int32 is not accepted", R"({"layers":[{"dilations":[2147483648.0,1],"kernel_size":2}]})", 2, true },
        { "explicit receptive field 4096", R"({"receptive_field":4096})", 4095, false },
        { "explicit receptive field 1", R"({"receptive_field":1})", 0, false },
        { "explicit receptive field that is text", R"({"receptive_field":"abc"})", 0, true },
        { "only dilations", R"({"dilations":[1,2,4,8]})", 16, false },
        { "only dilations, none positive", R"({"dilations":[0,-3]})", 0, false },
        { "dilations beside an explicit field: the larger", R"({"dilations":[1,2],"receptive_field":10})", 9, false },
        { "layers beside an explicit field", R"({"layers":[{"dilations":[1,2,4],"kernel_size":3}],"receptive_field":15})", 15, true },
        { "layers beside a zero explicit field", R"({"layers":[{"dilations":[1,2,4],"kernel_size":3}],"receptive_field":0})", 15, false },
        { "the largest submodel", R"({"submodels":[{"model":{"config":{"receptive_field":8192}}},{"model":{"config":{"receptive_field":4096}}}]})", 8191, false },
        { "a conditioning model adds its field",
          R"({"layers":[{"dilations":[999],"kernel_size":2}],"condition_dsp":{"config":{"receptive_field":101}}})", 1100, false },
        { "a conditioning model without layers is not counted", R"({"condition_dsp":{"config":{"receptive_field":101}}})", 0, false },
        { "an unknown member holding a model", R"({"layers":[{"dilations":[2],"kernel_size":2}],"other":{"layers":[]}})", 3, true },
        { "an unknown member holding no model", R"({"layers":[{"dilations":[2],"kernel_size":2}],"other":{"n":1}})", 3, false },
        { "a model inside a layer", R"({"layers":[{"dilations":[2],"kernel_size":2,"inner":{"receptive_field":null}}]})", 3, true },
        { "a model in an array member", R"({"list":[1,{"dilations":[]}]})", 0, true },
        { "an object under an unknown config member", R"({"config":{"n":1}})", 0, true },
        { "a submodel's other members are scanned", R"({"submodels":[{"model":{"config":{}},"extra":{"model":{}}}]})", 0, true },
        { "a configuration that is no object", R"([{"receptive_field":100}])", 0, false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        bool uncertain = false;
        EXPECT_EQ (namz::receptiveField (json::parse (row.config), uncertain), row.field);
        EXPECT_EQ (uncertain, row.uncertain);

        bool stays = true;
        namz::receptiveField (json::parse (row.config), stays);
        EXPECT_TRUE (stays) << "the uncertain flag is never cleared";
    }
}

// The sums here go far beyond 32 bits, and a wrapped result could come out small or negative. The
// expected answer is the largest int32, and clamping alone must not raise the uncertain flag.
TEST (NamzModelTraits, SumsClampInsteadOfWrapping)
{
    json dilations = json::array();
    for (int i = 0; i < 1000; ++i)
        dilations.push_back (2147483647);
    // The additional brace pair makes "layers" an array with one object in it. Two kernel sizes
    // pair with the first two of the thousand dilations, and each product is already close to
    // 2^62, so the products themselves need 64 bits.
    const json config { { "layers", { { { "dilations", dilations }, { "kernel_sizes", json::array ({ 2147483647, 2147483647 }) } } } } };
    bool uncertain = false;
    EXPECT_EQ (namz::receptiveField (config, uncertain), std::numeric_limits<std::int32_t>::max());
    EXPECT_FALSE (uncertain);

    uncertain = false;
    // Without layers the bare dilations are summed, here about 2.1 * 10^12, which has to clamp on
    // this path as well.
    EXPECT_EQ (namz::receptiveField (json { { "dilations", dilations } }, uncertain), std::numeric_limits<std::int32_t>::max());

    // The explicit field of 9 beside the layers makes the result uncertain, which adds a margin to
    // the field. That addition happens on a value already at the limit and must not wrap either;
    // the tail of 2048 shows that the uncertain case was really taken.
    const json model { { "config", { { "layers", { { { "dilations", dilations }, { "kernel_size", 3 } } } }, { "receptive_field", 9 } } } };
    const auto traits = namz::modelTraits (model);
    EXPECT_EQ (traits.receptiveField, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ (traits.extraTail, 2048);
}

// Checks the figures after the whole document has been read, where the doubt about a field is no
// longer a flag but has been turned into larger numbers.
TEST (NamzModelTraits, FiguresOfWholeModels)
{
    struct Row
    {
        const char* what;
        const char* model;
        std::int32_t field;
        std::int32_t extraTail;
        bool recurrent;
    };
    // A certain field passes through unchanged with no extra tail. An uncertain one gains 48000
    // samples and a tail of 2048, so 15 becomes 48015. A Linear model gets the tail without the
    // margin: 32 - 1 = 31 and 2048, and the same holds when it is the conditioning model, where 1
    // + 1 from the layers and 3 from the conditioning make 5. An LSTM sets recurrent at whatever
    // nesting these rows place it, and adds nothing to the field itself.
    const Row rows[] {
        { "no object", "[1,2]", 0, 0, false },
        { "no config", R"({"architecture":"WaveNet"})", 0, 0, false },
        { "a certain field", R"({"config":{"layers":[{"dilations":[1,2,4],"kernel_size":3}]}})", 15, 0, false },
        { "an uncertain field", R"({"config":{"layers":[{"dilations":[1,2,4],"kernel_size":3}],"receptive_field":15}})", 48015, 2048, false },
        { "a linear model", R"({"architecture":"Linear","config":{"receptive_field":32}})", 31, 2048, false },
        { "linear is case-sensitive", R"({"architecture":"linear","config":{"receptive_field":32}})", 31, 0, false },
        { "an LSTM", R"({"architecture":"LSTM","config":{"hidden_size":3}})", 0, 0, true },
        { "an LSTM among submodels", R"({"architecture":"SlimmableContainer","config":{"submodels":[{"model":{"architecture":"WaveNet","config":{"dilations":[3]}}},{"model":{"architecture":"LSTM","config":{}}}]}})", 4, 0, true },
        { "a linear conditioning model", R"({"config":{"layers":[{"dilations":[1],"kernel_size":2}],"condition_dsp":{"architecture":"Linear","config":{"receptive_field":4}}}})", 5, 2048, false },
        { "an LSTM deep in a submodel's conditioning model",
          R"({"config":{"submodels":[{"model":{"config":{"layers":[],"condition_dsp":{"architecture":"LSTM","config":{}}}}}]}})", 0, 0, true },
        { "an LSTM found by the generic search", R"({"config":{"other":{"architecture":"LSTM","config":{}}}})", 48000, 2048, true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto traits = namz::modelTraits (json::parse (row.model));
        EXPECT_EQ (traits.receptiveField, row.field);
        EXPECT_EQ (traits.extraTail, row.extraTail);
        EXPECT_EQ (traits.recurrent, row.recurrent);
        EXPECT_NE (traits.signature, 0u);
    }
    // A document that is no object contributes nothing to the hash, so its signature is the bare
    // FNV-1a start value, which is still different from zero.
    EXPECT_EQ (namz::modelTraits (json::parse ("[1,2]")).signature, 2166136261u);
}

// The depth limit bounds the recursion on deeply nested documents. Both sides of the limit are
// tested, so moving it by one in either direction fails a line here.
TEST (NamzModelTraits, GenericSearchStopsAtDepth32)
{
    // Each level hides the next model under a member the receptive-field rules do not know;
    // the search looks at the model n levels down at depth n - 1.
    const auto chain = [] (int levels) {
        // Builds from the inside out: the LSTM is the innermost model and each pass wraps what
        // exists so far in one more object, so chain (n) hides it under n wrappers.
        json model { { "architecture", "LSTM" }, { "config", json::object() } };
        for (int i = 0; i < levels; ++i)
            model = json { { "receptive_field", 0 }, { "other", model } };
        return model;
    };
    // The LSTM of chain (32) is looked at at depth 31 and found, that of chain (33) would need
    // depth 32 and is not. Starting at depth 1 uses up one level, which shifts the same boundary
    // to 31 and 32 wrappers.
    EXPECT_TRUE (namz::anyModel (chain (32), namz::isLstm, 0));
    EXPECT_FALSE (namz::anyModel (chain (33), namz::isLstm, 0));
    EXPECT_TRUE (namz::anyModel (chain (31), namz::isLstm, 1));
    EXPECT_FALSE (namz::anyModel (chain (32), namz::isLstm, 1));
}

// Runs the rules on complete model documents. The extra tail is expected to be 0 for every file,
// which also shows that none of them is treated as uncertain or linear.
TEST (NamzModelTraits, FixtureModelsHaveTheFieldsTheirLayersImply)
{
    struct Row
    {
        const char* file;
        std::int32_t field;
        bool recurrent;
    };
    // Two arrays of kernel 3 over dilations 1 ... 512: 1 + 2 * 2 * 1023.
    const std::int32_t standard = 4093;
    // Where a sum is written out it follows the dilations: 1 + 2 * 3 + 2 * 8 = 23 for wavenet.nam,
    // and twice 23 when a conditioning model with the same layers is added. The container takes
    // the field of its largest submodel and is recurrent because one submodel is an LSTM.
    const Row rows[] {
        { "ac10.nam", standard, false },
        { "deluxe.nam", standard, false },
        { "ampeg.nam", standard, false },
        { "wavenet_a1_standard.nam", standard, false },
        { "dumble.nam", standard, false }, // 1 ... 64, then 128 ... 512 and 1 ... 512
        { "wavenet.nam", 1 + 2 * (1 + 2) + 2 * 8, false },
        { "wavenet_condition_dsp.nam", 23 + 23, false }, // its conditioning model has the same layers
        { "slimmable_wavenet.nam", 1 + 2 * 1023, false },
        { "lstm.nam", 0, true },
        { "slimmable_container.nam", standard, true }, // LSTM, small and standard WaveNets
        { "A2.nam", 6347, false },
        { "wavenet_a2_max.nam", 32, false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.file);
        const auto traits = namz::modelTraits (fixtureDocument (row.file));
        EXPECT_EQ (traits.receptiveField, row.field);
        EXPECT_EQ (traits.extraTail, 0);
        EXPECT_EQ (traits.recurrent, row.recurrent);
    }
}

// Changes one place of a base document at a time and compares signatures. Two documents that
// differ just in trained values or descriptive text must agree, while a change to the structure
// must show.
TEST (NamzModelTraits, SignatureFollowsTheShapeOnly)
{
    const json base = json::parse (R"({"version":"0.5.4","architecture":"WaveNet","sample_rate":48000,
        "config":{"layers":[{"channels":16,"kernel_size":3,"dilations":[1,2],"activation":"Tanh","weights":[1]}],"head_scale":0.02},
        "weights":[0.1,0.2],"metadata":{"name":"a"}})");
    const auto signature = namz::signatureOf (base);
    EXPECT_NE (signature, 0u);

    struct Row
    {
        const char* what;
        const char* pointer;
        json value;
        bool same;
    };
    // Float values, weights, metadata and the version leave the signature alone. The type of a
    // number still counts: 16 becoming 16.0 is numerically equal but changes the signature.
    const Row rows[] {
        { "a float value", "/config/head_scale", 0.5, true },
        { "the top-level weights", "/weights", json::array ({ 1, 2, 3 }), true },
        { "nested weights", "/config/layers/0/weights", json::array ({ 7 }), true },
        { "the metadata", "/metadata/name", "b", true },
        { "the version", "/version", "0.6.0", true },
        { "an integer", "/config/layers/0/channels", 8, false },
        { "a dilation", "/config/layers/0/dilations/1", 4, false },
        { "an integer becoming a float", "/config/layers/0/channels", 16.0, false },
        { "a string", "/config/layers/0/activation", "ReLU", false },
        { "the architecture", "/architecture", "ConvNet", false },
        { "the sample rate", "/sample_rate", 44100, false },
        { "a new member", "/config/extra", nullptr, false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        auto changed = base;
        // A JSON pointer used on a mutable document creates a missing member, so the
        // "/config/extra" row adds a null member where the other rows replace an existing value.
        changed[json::json_pointer (row.pointer)] = row.value;
        EXPECT_EQ (namz::signatureOf (changed) == signature, row.same);
    }

    // The same content with its members in another order. nlohmann::json keeps object members
    // sorted by key, so the order of the text is already gone after parsing.
    const json reordered = json::parse (R"({"metadata":{"name":"a"},"weights":[0.1,0.2],
        "config":{"head_scale":0.02,"layers":[{"weights":[1],"activation":"Tanh","dilations":[1,2],"kernel_size":3,"channels":16}]},
        "sample_rate":48000,"architecture":"WaveNet","version":"0.5.4"})");
    EXPECT_EQ (namz::signatureOf (reordered), signature);

    // FNV-1a by hand for {"architecture": "X"}: the name's JSON text, then the value's, each
    // followed by 0xFF.
    std::uint32_t h = 2166136261u;
    // Reading the characters as unsigned char keeps 0xFF at 255; a signed char would be extended
    // to all ones and disturb the upper bits of the hash. The byte 0xFF does not occur in UTF-8,
    // so the separator cannot be mistaken for text.
    for (const unsigned char b : std::string ("\"architecture\"\xff\"X\"\xff"))
        h = (h ^ b) * 16777619u;
    EXPECT_EQ (namz::signatureOf (json { { "architecture", "X" } }), h);
}

// Covers the choice of model rate, the decision whether conversion is needed, and the latency that
// conversion adds in host samples.
TEST (NamzModelTraits, RateMatchAndLatencyTables)
{
    struct Row
    {
        double hostRate, modelRate, expectedModelRate;
        bool differs;
        std::int32_t latency;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A model rate of zero, NaN or below zero is replaced by 48000. Rates 0.4 Hz apart count as
    // equal and those 0.6 Hz apart do not. Equal rates cost no latency, others 32 + 32 * host rate
    // / model rate, rounded to the nearest sample: 44100 to 48000 gives 32 + 29.4 = 61.4, so 61,
    // and 88200 gives 90.8, so 91.
    const Row rows[] {
        { 48000.4, 48000, 48000, false, 0 },
        { 48000.6, 48000, 48000, true, 64 },
        { 44100, 48000, 48000, true, 61 },
        { 96000, 48000, 48000, true, 96 },
        { 88200, 48000, 48000, true, 91 },
        { 192000, 48000, 48000, true, 160 },
        { 48000, 0, 48000, false, 0 },
        { 44100, 0, 48000, true, 61 },
        { 44100, nan, 48000, true, 61 },
        { 44100, -1, 48000, true, 61 },
        { 48000, 44100, 44100, true, 67 }, // 32 + 32 * 48000 / 44100 = 66.83
        { 22050, 44100, 44100, true, 48 }, // exactly 48
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.hostRate << " Hz to " << row.modelRate << " Hz");
        const auto match = namz::rateMatch (row.hostRate, row.modelRate);
        EXPECT_EQ (match.modelRate, row.expectedModelRate);
        EXPECT_EQ (match.differs, row.differs);
        EXPECT_EQ (match.conversionLatency, row.latency);
    }

    // The expected figures are those of a 48000 Hz model, as in 32 + 32 * 8000 / 48000 = 37.33 for
    // a host at 8000 Hz. A host at 48000 Hz gets 64 here, although rateMatch reports 0 for that
    // equal pair.
    const std::pair<double, std::int32_t> largest[] { { 48000, 64 }, { 44100, 61 }, { 96000, 96 }, { 192000, 160 }, { 88200, 91 }, { 8000, 37 } };
    for (const auto& [hostRate, latency] : largest)
        EXPECT_EQ (namz::maxConversionLatency (hostRate), latency) << hostRate;
}
} // namespace
