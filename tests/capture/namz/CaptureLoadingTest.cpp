/*
 * Feeds captures to loadCaptureModels as bytes, either packed into a NAMZ container or as plain
 * .nam text, and checks the models, traits or exceptions that come back. Expected sound comes from
 * the layer's own loader, played through the same helper so that results can be compared exactly.
 * Broken containers are made by unpacking a good one, editing it and packing it again, and a
 * failed load is reduced to a kind and a text that tables can list. The last test needs no bytes
 * at all: it asks from the document alone whether a direct build is possible.
 */
#include "capture/CaptureTestUtil.h"
#include "capture/namz/NamzWriter.h"

#include "capture/namz/CaptureLoading.h"
#include "capture/nam/Nam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace
{
using capturetest::Bytes;
using nlohmann::json;

Bytes namzOf (const json& document)
{
    return namztest::fromDocument (document, {});
}

/** A container of the document after an edit of its weight references or blocks. */
Bytes editedNamz (const json& document, const std::function<void (json&, std::vector<std::vector<float>>&)>& edit)
{
    // Starting from a container that reads back keeps the framing sound, so a rejected load points
    // to the edit and not to a badly packed file.
    const auto good = namzOf (document);
    auto parts = namz::decodeNamzParts (good.data(), good.size(), namz::kLoadWeightLimit);
    // This is thrown while a test builds its cases, outside failureOf, so it cannot pass for an
    // expected loading failure.
    if (! parts)
        throw std::logic_error ("the writer's container does not read back");
    edit (parts->document, parts->blocks);
    namztest::RawContainer raw;
    raw.config = parts->document.dump();
    std::vector<float> all;
    // Lengths are taken after the edit, so an edit may also resize a block. Blocks of 3 and 5
    // floats give lengths 3 and 5 over one run of 8 values.
    for (const auto& block : parts->blocks)
    {
        raw.blockLengths.push_back ((std::uint32_t) block.size());
        all.insert (all.end(), block.begin(), block.end());
    }
    raw.weightData = namztest::encodeWeights (all, namztest::Encoding::f32, false);
    return namztest::write (raw);
}

// Owns the result of one load. There are two slots even when one model is asked for, because a
// recurrent capture fills both.
struct Loaded
{
    // The count the loader returned, which can be larger than the count asked for.
    int n = 0;
    std::unique_ptr<::nam::DSP> models[2];
    namz::ModelTraits traits;
};

// Lets exceptions from the loader pass through, which failureOf relies on.
Loaded load (const Bytes& bytes, int count)
{
    Loaded l;
    l.n = namz::loadCaptureModels (bytes.data(), bytes.size(), count, l.models, l.traits);
    return l;
}

// Resets before rendering, so a model can be played again without state from an earlier run. Rate
// and block size are fixed here, which makes exact comparison between two models fair.
std::vector<float> play (::nam::DSP& model, const std::vector<float>& x)
{
    model.Reset (48000.0, 256);
    return capturetest::renderModel (model, x, 256);
}

/** The text and type of what loading throws ("" when it does not). */
struct Failure
{
    // For a JSON error this is the library's own message.
    std::string what;
    // One of "parse", "range", "type", "runtime" or "other", and empty when loading succeeded.
    std::string kind;
};

// The nlohmann exceptions derive from std::exception and not from std::runtime_error, so "runtime"
// means an error that is not a JSON one. The std::exception handler has to stay last, or it would
// take all the others.
Failure failureOf (const Bytes& bytes)
{
    try
    {
        load (bytes, 1);
    }
    catch (const json::parse_error& e)
    {
        return { e.what(), "parse" };
    }
    catch (const json::out_of_range& e)
    {
        return { e.what(), "range" };
    }
    catch (const json::type_error& e)
    {
        return { e.what(), "type" };
    }
    catch (const std::runtime_error& e)
    {
        return { e.what(), "runtime" };
    }
    catch (const std::exception& e)
    {
        return { e.what(), "other" };
    }
    // An empty kind matches no row in the failure table, so a broken capture that loads after all
    // fails its test.
    return {};
}
} // namespace

// Both roads (weight blocks straight into the layer, or the full .nam text) must give
// models that play exactly like the layer's own loader, one per asked channel, two for a
// recurrent capture whatever was asked.
TEST (CaptureLoader, BothRoadsPlayLikeTheLayersLoader)
{
    struct Case
    {
        const char* file;
        bool direct; // a NAMZ of it is built from its blocks
        // The loader must then give two models for a count of 1 as well as 2.
        bool recurrent;
    };
    const Case cases[] = {
        { "wavenet.nam", true, false },
        { "A2.nam", true, false },
        { "slimmable_container.nam", false, true },
        { "lstm.nam", false, true },
        { "wavenet_condition_dsp.nam", false, false },
    };
    const auto x = capturetest::testSignal (3000, 48000.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto document = capturetest::fixtureDocument (c.file);
        auto reference = ::nam::loadModel (document);
        const auto expected = play (*reference, x);
        const auto namz = namzOf (document);
        {
            // Decoded here only to question the document, since canBuildDirectly takes the form in
            // which weights are references to blocks.
            auto parts = namz::decodeNamzParts (namz.data(), namz.size(), namz::kLoadWeightLimit);
            ASSERT_TRUE (parts);
            EXPECT_EQ (namz::canBuildDirectly (parts->document), c.direct);
        }
        // The first entry is the container, the second the fixture file's own text, so the same
        // expectations hold for both.
        for (const auto& bytes : { namz, capturetest::fixtureBytes (std::string ("nam/") + c.file) })
        {
            for (int count : { 1, 2 })
            {
                auto l = load (bytes, count);
                EXPECT_EQ (l.n, c.recurrent ? 2 : count);
                EXPECT_EQ (l.traits.recurrent, c.recurrent);
                // The signature must not depend on the packing: it is compared with the one
                // computed from the plain document.
                EXPECT_EQ (l.traits.signature, namz::modelTraits (document).signature);
                for (int i = 0; i < l.n; ++i)
                {
                    ASSERT_TRUE (l.models[i]);
                    // The allowed difference is zero, because both roads must end with the same
                    // weights in the same kind of model.
                    EXPECT_EQ (capturetest::maxAbsDifference (play (*l.models[i], x), expected), 0.0f);
                }
                if (l.n == 2)
                {
                    // The sound check cannot see two slots sharing one model, since play resets it
                    // each time. Only comparing the pointers shows that each channel has its own
                    // state.
                    EXPECT_NE (l.models[0].get(), l.models[1].get());
                }
            }
        }
    }
}

// Asking for two channels must give two whole containers, each with the full list of submodels,
// and not the submodels spread over the channels.
TEST (CaptureLoader, ContainerIsOneContainerModelPerChannel)
{
    const auto document = capturetest::fixtureDocument ("A2.nam");
    auto l = load (namzOf (document), 2);
    ASSERT_EQ (l.n, 2);
    for (auto& m : l.models)
    {
        // The cast gives null for any other model type, and the assertion stops the test before
        // that null is used.
        auto* container = dynamic_cast<::nam::container::ContainerModel*> (m.get());
        ASSERT_NE (container, nullptr);
        EXPECT_EQ (container->submodels().size(), document["config"]["submodels"].size());
    }
}

// A model slot that already holds something is replaced, not appended to or kept.
TEST (CaptureLoader, ReplacesWhatTheSlotsHeld)
{
    const auto bytes = capturetest::textBytes (capturetest::linearDocument ({ 0.5f }).dump());
    Loaded l;
    // The old model has a gain of 2 and the new one 0.5, so an input of 1 tells them apart: 0.5
    // means replaced, 2 would mean kept.
    l.models[0] = ::nam::loadModel (capturetest::linearDocument ({ 2.0f }));
    ASSERT_EQ (namz::loadCaptureModels (bytes.data(), bytes.size(), 1, l.models, l.traits), 1);
    const std::vector<float> one { 1.0f };
    EXPECT_EQ (play (*l.models[0], one)[0], 0.5f);
}

// Each row breaks one thing and expects the kind of exception, and where the text is fixed, its
// exact words.
TEST (CaptureLoader, FailuresCarryTheirOwnWords)
{
    const auto wavenet = capturetest::fixtureDocument ("wavenet.nam");
    const auto container = capturetest::fixtureDocument ("A2.nam");
    const std::string notACapture = "namz: not a capture";
    const std::string missing = "Corrupted model file is missing weights.";

    auto longer = namzOf (wavenet);
    longer.push_back (0);
    // Counts the blocks of a packed document. Indices start at 0, so the count itself is the first
    // reference past the end: with one block, 0 is valid and 1 is not.
    auto blocks = [] (const json& doc) {
        const auto b = namzOf (doc);
        return (int) namz::decodeNamzParts (b.data(), b.size(), namz::kLoadWeightLimit)->blocks.size();
    };

    struct Case
    {
        const char* name;
        Bytes bytes;
        std::string kind;
        std::string what; // exact text, or empty to check only the kind
    };
    // Input that starts with the NAMZ magic fails as "not a capture" even when nothing follows,
    // while empty or commented text reaches the JSON parser and fails there.
    const Case cases[] = {
        { "one byte too many", longer, "runtime", notACapture },
        { "magic and nothing else", capturetest::textBytes ("NAMZ"), "runtime", notACapture },
        { "NaN weight", editedNamz (wavenet, [] (json&, auto& b) { b[0][0] = std::numeric_limits<float>::quiet_NaN(); }), "runtime", notACapture },
        { "no top-level weights", editedNamz (wavenet, [] (json& d, auto&) { d.erase ("weights"); }), "runtime", missing },
        { "inline top-level weights", editedNamz (wavenet, [] (json& d, auto&) { d["weights"] = json::array ({ 0.5 }); }), "runtime", missing },
        { "container without its own weights", editedNamz (container, [] (json& d, auto&) { d.erase ("weights"); }), "runtime", missing },
        { "reference -1", editedNamz (wavenet, [] (json& d, auto&) { d["weights"] = -1; }), "runtime", notACapture },
        { "reference past the blocks", editedNamz (wavenet, [&] (json& d, auto&) { d["weights"] = blocks (wavenet); }), "runtime", notACapture },
        { "submodel without max_value", editedNamz (container, [] (json& d, auto&) { d["config"]["submodels"][0].erase ("max_value"); }), "range", "" },
        { "max_value not a number", editedNamz (container, [] (json& d, auto&) { d["config"]["submodels"][0]["max_value"] = "big"; }), "type", "" },
        { "submodels not ascending", editedNamz (container, [] (json& d, auto&) {
              // Swapping the first and last limits breaks the ascending order and leaves the
              // models alone: limits of 0.5 and 1 would become 1 and 0.5.
              auto& s = d["config"]["submodels"];
              std::swap (s[0]["max_value"], s[s.size() - 1]["max_value"]); }), "runtime", "" },
        { "loudness not a number", editedNamz (wavenet, [] (json& d, auto&) { d["metadata"] = { { "loudness", "loud" } }; }), "type", "" },
        { "empty input", {}, "parse", "" },
        { "text with a comment", capturetest::textBytes ("// capture\n" + capturetest::linearDocument ({ 1.0f }).dump()), "parse", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = failureOf (c.bytes);
        // The text is printed when the kind is wrong, which shows what was really thrown.
        EXPECT_EQ (f.kind, c.kind) << f.what;
        if (! c.what.empty())
        {
            EXPECT_EQ (f.what, c.what);
        }
    }
}

// Levels reach the model on both roads; a null loudness or a metadata member that is no
// object leaves the levels absent rather than failing.
TEST (CaptureLoader, MetadataLevelsReachTheModel)
{
    struct Case
    {
        const char* name;
        json metadata;
        // An empty optional means the model must report the level as absent, which is different
        // from a level of 0.
        std::optional<double> loudness, input, output;
    };
    // Whole numbers such as 7 must be accepted as levels too. The fractions used are exact in
    // binary, so the values can be compared with EXPECT_EQ.
    const Case cases[] = {
        { "all three", { { "loudness", -12.5 }, { "input_level_dbu", 7 }, { "output_level_dbu", 3.25 } }, -12.5, 7.0, 3.25 },
        { "null loudness", { { "loudness", nullptr }, { "output_level_dbu", 1 } }, std::nullopt, std::nullopt, 1.0 },
        { "metadata is a string", "studio", std::nullopt, std::nullopt, std::nullopt },
        { "metadata is null", nullptr, std::nullopt, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto document = capturetest::linearDocument ({ 1.0f, 0.25f }, { { "metadata", c.metadata } });
        for (const auto& bytes : { namzOf (document), capturetest::textBytes (document.dump()) })
        {
            auto l = load (bytes, 1);
            ASSERT_TRUE (l.models[0]);
            const auto& m = *l.models[0];
            EXPECT_EQ (m.hasLoudness(), c.loudness.has_value());
            EXPECT_EQ (m.hasInputLevel(), c.input.has_value());
            EXPECT_EQ (m.hasOutputLevel(), c.output.has_value());
            // The value is read only when the model says it has one. With both sides absent this
            // compares 0 with 0, and the check on hasLoudness above has already covered presence.
            EXPECT_EQ (m.hasLoudness() ? m.loudnessDb() : 0.0, c.loudness.value_or (0.0));
            EXPECT_EQ (m.hasInputLevel() ? m.inputLevelDbu() : 0.0, c.input.value_or (0.0));
            EXPECT_EQ (m.hasOutputLevel() ? m.outputLevelDbu() : 0.0, c.output.value_or (0.0));
        }
    }
}

// The container gets -20 and each submodel -3, so a level that leaked up or down between them
// would show at once.
TEST (CaptureLoader, ContainerLevelsAreTheContainersOwn)
{
    auto document = capturetest::fixtureDocument ("A2.nam");
    document["metadata"] = { { "loudness", -20.0 } };
    for (auto& s : document["config"]["submodels"])
        s["model"]["metadata"] = { { "loudness", -3.0 } };
    auto l = load (namzOf (document), 1);
    auto* container = dynamic_cast<::nam::container::ContainerModel*> (l.models[0].get());
    ASSERT_NE (container, nullptr);
    EXPECT_EQ (container->loudnessDb(), -20.0);
    EXPECT_EQ (container->submodels().back().model->loudnessDb(), -3.0);
}

// The answer depends on architecture and config, not on the weights: the Linear row has none and
// is still expected to be true.
TEST (CaptureLoader, WhatCanBeBuiltDirectly)
{
    const json plainConfig = { { "layers", json::array() } };
    struct Case
    {
        const char* name;
        json document;
        bool expected;
    };
    const json plain = { { "architecture", "WaveNet" }, { "config", plainConfig }, { "weights", 0 } };
    // A nested "weights" member or a config that is no object rules out a direct build. A
    // container qualifies only when it has submodels and each one qualifies, so one LSTM beside a
    // plain WaveNet is enough to refuse it.
    const Case cases[] = {
        { "WaveNet", plain, true },
        { "Linear", { { "architecture", "Linear" }, { "config", json::object() } }, true },
        { "LSTM", { { "architecture", "LSTM" }, { "config", json::object() } }, false },
        { "config with nested weights", { { "architecture", "WaveNet" }, { "config", { { "condition_dsp", { { "weights", 1 } } } } } }, false },
        { "config not an object", { { "architecture", "WaveNet" }, { "config", json::array() } }, false },
        { "container of plain models", { { "architecture", "SlimmableContainer" }, { "config", { { "submodels", { { { "max_value", 1 }, { "model", plain } } } } } } }, true },
        { "container with an LSTM", { { "architecture", "SlimmableContainer" }, { "config", { { "submodels", { { { "model", plain } }, { { "model", { { "architecture", "LSTM" }, { "config", json::object() } } } } } } } } }, false },
        { "empty container", { { "architecture", "SlimmableContainer" }, { "config", { { "submodels", json::array() } } } }, false },
        { "not an object", json::array ({ 1 }), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (namz::canBuildDirectly (c.document), c.expected) << c.name;
}
