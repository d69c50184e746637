/*
 * Checks that a real capture, written as a container in either weight encoding, sounds exactly as
 * it does when loaded from its JSON document. One test signal runs through the model loaded from
 * the document, then through models rebuilt from four container variants along two paths: the
 * decoded parts and the converted text. Outputs are compared bit for bit, so both sides must be
 * played with the same input, sample rate and block size. The 16-bit variants are held against a
 * document whose weights were rounded to half precision first.
 */
#include "NamzWriter.h"

#include "capture/nam/Nam.h"
#include "capture/namz/Container.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

namespace
{
using nlohmann::json;

json readDocument (const std::string& name)
{
    std::ifstream in (qmtest::fixture ("nam/" + name));
    // An unreadable file gives the parser an empty stream, which it rejects by throwing, so a
    // missing fixture fails the test instead of yielding an empty document.
    return json::parse (in);
}

/** A quarter second of a plucked-string-like test signal: decaying partials over noise. */
std::vector<float> testInput()
{
    std::vector<float> x (12000);
    std::mt19937 random (3);
    std::normal_distribution<float> noise (0.0f, 0.02f);
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        const double t = static_cast<double> (n) / 48000.0;
        const double pluck = std::exp (-6.0 * t) * (0.5 * std::sin (2 * M_PI * 110 * t) + 0.25 * std::sin (2 * M_PI * 330 * t + 1.0));
        x[n] = static_cast<float> (pluck) + noise (random);
    }
    return x;
}

std::vector<float> play (nam::DSP& model, const std::vector<float>& input)
{
    // 12000 samples make 23 full blocks and a last one of 224, since 23 * 512 = 11776. Reset gets
    // the largest block size before any audio is processed.
    constexpr int block = 512;
    model.Reset (48000.0, block);
    std::vector<float> output (input.size());
    for (std::size_t start = 0; start < input.size(); start += block)
    {
        const int n = static_cast<int> (std::min<std::size_t> (block, input.size() - start));
        const float* in[] { input.data() + start };
        float* out[] { output.data() + start };
        model.process (in, out, n);
    }
    return output;
}

/** Builds the model straight from the container's parts, as capture loading does for
    architectures it builds directly: configuration, the top-level weight block, metadata. */
std::unique_ptr<nam::DSP> buildFromParts (const namz::NamzParts& parts)
{
    const auto& document = parts.document;
    const auto& version = document.at ("version").get_ref<const std::string&>();
    nam::verifyConfigVersion (version);
    const double rate = nam::readSampleRate (document);
    const auto config = nam::ConfigParserRegistry::instance().parse (document.at ("architecture").get<std::string>(),
                                                                     document.at ("config"), rate);
    nam::ModelMetadata metadata;
    metadata.version = version;
    metadata.expectedSampleRate = rate;
    // Absent or non-numeric entries leave their metadata fields as constructed.
    if (const auto it = document.find ("metadata"); it != document.end() && it->is_object())
    {
        if (it->contains ("loudness") && (*it)["loudness"].is_number())
            metadata.loudnessDb = (*it)["loudness"].get<double>();
        if (it->contains ("input_level_dbu") && (*it)["input_level_dbu"].is_number())
            metadata.inputLevelDbu = (*it)["input_level_dbu"].get<float>();
        if (it->contains ("output_level_dbu") && (*it)["output_level_dbu"].is_number())
            metadata.outputLevelDbu = (*it)["output_level_dbu"].get<float>();
    }
    // In the parts, "weights" holds a block index rather than numbers. The parts are const, so
    // this copies the block, and the copy is then moved into the model.
    auto weights = parts.blocks.at (document.at ("weights").get<std::size_t>());
    return nam::createModel (*config, std::move (weights), metadata);
}

bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
{
    // Comparing bytes tells -0.0 from 0.0, which == would not. The sizes are compared first
    // because memcmp reads a.size() floats from both.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

double maxAbsDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    // Runs over the length of a, so b must be at least as long; both outputs here have the length
    // of the input.
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, static_cast<double> (std::abs (a[i] - b[i])));
    return worst;
}

TEST (NamzCapture, ARealCaptureConvertedToNamzPlaysThroughTheModelLayer)
{
    const auto original = readDocument ("ac10.nam");
    const auto input = testInput();
    const auto reference = play (*nam::loadModel (original), input);
    // An f16 container holds each weight rounded to half precision: that document is what
    // it must play exactly.
    const auto halfReference = play (*nam::loadModel (namztest::roundedToHalf (original)), input);

    double peak = 0.0;
    for (const float y : reference)
        peak = std::max (peak, static_cast<double> (std::abs (y)));
    // A nearly silent reference would make the comparisons below prove little, and the last bound
    // is a fraction of this peak.
    ASSERT_GT (peak, 0.01);

    struct Variant
    {
        namztest::Encoding encoding;
        bool planes;
        std::uint8_t version;
    };
    // Orders and versions are proven on small containers; here each encoding meets each order once.
    const Variant variants[] { { namztest::Encoding::f32, false, 1 }, { namztest::Encoding::f32, true, 2 }, { namztest::Encoding::f16, false, 2 }, { namztest::Encoding::f16, true, 1 } };
    for (const auto& v : variants)
    {
        SCOPED_TRACE (testing::Message() << (v.encoding == namztest::Encoding::f16 ? "f16" : "f32") << (v.planes ? ", byte planes" : "")
                                         << ", version " << int (v.version));
        // Tags are given only with version 2; version 1 gets an empty string.
        const auto bytes = namztest::fromDocument (original, { v.encoding, v.planes, v.version, v.version == 2 ? R"({"name":"AC10"})" : "" });
        const auto& expected = v.encoding == namztest::Encoding::f32 ? reference : halfReference;

        const auto parts = namz::decodeNamzParts (bytes.data(), bytes.size(), namz::kLoadWeightLimit);
        ASSERT_TRUE (parts.has_value());
        EXPECT_TRUE (bitIdentical (play (*buildFromParts (*parts), input), expected)) << "built from the parts";

        const auto text = namz::decodeNamz (bytes.data(), bytes.size(), namz::kLoadTextLimit);
        ASSERT_FALSE (text.empty());
        EXPECT_TRUE (bitIdentical (play (*nam::loadModel (json::parse (text.begin(), text.end())), input), expected))
            << "built from the converted text";
    }

    // Half-precision weights (relative error up to 2^-11) move the sound a little, not more.
    const double difference = maxAbsDifference (halfReference, reference);
    // Zero here would mean that rounding changed nothing and the f16 variants proved no more than
    // the f32 ones.
    EXPECT_GT (difference, 0.0);
    EXPECT_LT (difference, 0.02 * peak);
}
} // namespace
