// Architectures and features the fixture captures do not exercise, each checked against a
// plain per-sample evaluation of the model's formula; and building from parts.

#include "NamTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using nlohmann::json;

// The engine is seeded explicitly, so a test gets the same samples on every run and two seeds give
// two unrelated signals. Values lie in [-amplitude, amplitude). The standard does not fix the
// exact numbers a distribution yields, so they may differ between standard libraries; the tests
// therefore compute their expected output from the same vector and store no figures.
std::vector<float> noise (std::size_t n, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-amplitude, amplitude);
    std::vector<float> v (n);
    for (auto& x : v)
        x = d (rng);
    return v;
}

// The weights are read as double and then narrowed to float, ready to be passed to createModel.
// The document must have a "weights" key, because operator[] on a const json object does not
// insert a missing one and its behaviour is then undefined.
std::vector<float> weightsOf (const json& d)
{
    std::vector<float> w;
    for (const auto& x : d["weights"])
        w.push_back ((float) x.get<double>());
    return w;
}

// The weights have to be in the flat order in which the architecture consumes them, since nothing
// in the document labels them. The rate of 48000 matches the Reset calls of the tests that use
// this helper.
json document (const char* architecture, json config, std::vector<float> weights)
{
    return { { "version", "0.5.4" }, { "architecture", architecture }, { "config", std::move (config) }, { "weights", weights }, { "sample_rate", 48000 } };
}

TEST (NamArchitecture, LinearIsAnFirWithBiasOnEachFilteredChannel)
{
    // h[0] weighs the current sample and h[4] the one four samples back. The values differ from
    // one another and include a zero, so a reversed or shifted filter gives a different output.
    const std::vector<float> h = { 0.5f, -0.25f, 0.125f, 0.0f, 1.0f };
    auto w = h;
    w.push_back (0.01f); // bias
    auto model = nam::loadModel (document ("Linear", { { "receptive_field", 5 }, { "bias", true }, { "in_channels", 2 }, { "out_channels", 3 } }, w));
    ASSERT_EQ (model->numOutputChannels(), 3);
    model->Reset (48000.0, 16);

    const auto a = noise (100, 1), b = noise (100, 2);
    // The third output starts at 7 and not at 0, so finding zeros in it at the end proves that
    // process wrote them.
    std::vector<float> o0 (100), o1 (100), o2 (100, 7.0f);
    // 100 frames split into seven blocks of 13 and a last one of 9, all below the 16 given to
    // Reset. The filter reaches four samples back, so the first frames of a later block are right
    // only if the history survives between calls.
    for (int start = 0; start < 100; start += 13) // uneven blocks
    {
        const int n = std::min (13, 100 - start);
        const float* in[] = { a.data() + start, b.data() + start };
        float* out[] = { o0.data() + start, o1.data() + start, o2.data() + start };
        model->process (in, out, n);
    }
    for (int t = 0; t < 100; ++t)
    {
        // Both sums start from the bias. The condition k <= t drops the taps that would reach
        // before the signal, which amounts to a history of zeros: at t = 2 the sum is h[0] a[2] +
        // h[1] a[1] + h[2] a[0].
        double e0 = 0.01, e1 = 0.01;
        for (int k = 0; k < 5 && k <= t; ++k)
        {
            e0 += (double) h[(size_t) k] * a[(size_t) (t - k)];
            e1 += (double) h[(size_t) k] * b[(size_t) (t - k)];
        }
        ASSERT_NEAR (o0[(size_t) t], e0, 1e-6) << t;
        ASSERT_NEAR (o1[(size_t) t], e1, 1e-6) << t;
        ASSERT_EQ (o2[(size_t) t], 0.0f) << t; // no input channel feeds it
    }
}

/** Per-sample ConvNet: blocks of act (BN (W0 x[t-d] + W1 x[t] + b)), then a dense head,
    run from zero history after `lead` zeros (the prewarm). */
std::vector<float> convNetByHand (const std::vector<float>& w, int C, const std::vector<int>& dilations, bool batchnorm,
                                  const std::vector<float>& input, int lead)
{
    // p is the read position in w and moves only forward, so the order of the reads below is the
    // weight layout: for each block the convolution, then its bias or its batch norm figures, and
    // at the end the head.
    std::size_t p = 0;
    std::vector<std::vector<float>> x (1, std::vector<float> ((size_t) lead, 0.0f));
    x[0].insert (x[0].end(), input.begin(), input.end());
    const std::size_t T = x[0].size();
    for (std::size_t j = 0; j < dilations.size(); ++j)
    {
        const int cin = (int) x.size(), d = dilations[j];
        // W is stored by output, then input, then tap. Tap 0 belongs to the delayed sample and tap
        // 1 to the current one.
        std::vector<float> W ((size_t) (C * cin * 2));
        for (auto& v : W)
            v = w[p++];
        // These defaults make the scale and offset an identity, so the loop below serves both
        // kinds of block. With batch norm the bias stays zero, because no convolution bias is
        // stored for such a block.
        std::vector<float> bias ((size_t) C, 0.0f), scale ((size_t) C, 1.0f), loc ((size_t) C, 0.0f);
        if (! batchnorm)
            for (auto& v : bias)
                v = w[p++];
        else
        {
            std::vector<float> mean ((size_t) C), var ((size_t) C), gamma ((size_t) C), beta ((size_t) C);
            for (auto* v : { &mean, &var, &gamma, &beta })
                for (auto& e : *v)
                    e = w[p++];
            // One eps serves the whole block and follows the four vectors, which makes 4C + 1
            // figures per block.
            const float eps = w[p++];
            for (int c = 0; c < C; ++c)
            {
                // Batch norm at inference, gamma (z - mean) / sqrt (eps + var) + beta, is folded
                // into scale * z + loc. With gamma 0.2, eps + var 1, mean 0.5 and beta 0.1 the
                // scale is 0.2 and loc is 0.1 - 0.2 * 0.5 = 0.
                scale[(size_t) c] = gamma[(size_t) c] / std::sqrt (eps + var[(size_t) c]);
                loc[(size_t) c] = beta[(size_t) c] - scale[(size_t) c] * mean[(size_t) c];
            }
        }
        std::vector<std::vector<float>> y ((size_t) C, std::vector<float> (T));
        for (int o = 0; o < C; ++o)
            for (std::size_t t = 0; t < T; ++t)
            {
                double acc = bias[(size_t) o];
                for (int i = 0; i < cin; ++i)
                {
                    const float old = t >= (size_t) d ? x[(size_t) i][t - (size_t) d] : 0.0f;
                    // With three inputs, output 1 and input 2 use entries (1 * 3 + 2) * 2 = 10 for
                    // the delayed sample and 11 for the current one.
                    acc += (double) W[(size_t) ((o * cin + i) * 2)] * old + (double) W[(size_t) ((o * cin + i) * 2 + 1)] * x[(size_t) i][t];
                }
                y[(size_t) o][t] = std::tanh ((float) acc * scale[(size_t) o] + loc[(size_t) o]);
            }
        // The block's output becomes the next block's input, so from the second block on cin is C
        // instead of 1. All frames, the leading zeros included, are kept so that later delays find
        // their history.
        x = std::move (y);
    }
    std::vector<float> out (input.size());
    std::vector<float> head ((size_t) C);
    for (auto& v : head)
        v = w[p++];
    const float hb = w[p++];
    // If a weight is left over, this evaluation and the count worked out by the caller disagree
    // about the layout, and a comparison of the outputs would mean nothing.
    EXPECT_EQ (p, w.size());
    for (std::size_t t = 0; t < input.size(); ++t)
    {
        double acc = hb;
        for (int c = 0; c < C; ++c)
            acc += (double) head[(size_t) c] * x[(size_t) c][t + (size_t) lead];
        out[t] = (float) acc;
    }
    return out;
}

TEST (NamArchitecture, ConvNetWithAndWithoutBatchNormMatchesAPerSampleEvaluation)
{
    const int C = 3;
    const std::vector<int> dilations = { 1, 2, 4 };
    for (bool batchnorm : { false, true })
    {
        SCOPED_TRACE (batchnorm ? "batchnorm" : "bias");
        // The first block has 2 * 3 * 1 = 6 convolution weights and the other two 18 each. Adding
        // 3 biases per block and 4 head figures gives 55; with batch norm the blocks add 13 each
        // instead, which gives 85.
        std::size_t count = 0;
        for (std::size_t j = 0; j < dilations.size(); ++j)
            count += (size_t) (2 * C * (j == 0 ? 1 : C)) + (batchnorm ? (size_t) (4 * C + 1) : (size_t) C);
        count += (size_t) C + 1;
        auto w = noise (count, 7);
        if (batchnorm) // variances and eps must be positive
        {
            std::size_t p = 0;
            for (std::size_t j = 0; j < dilations.size(); ++j)
            {
                // Skips the convolution, so that p stands at the means. The variances are the
                // second of the four vectors and begin C entries further on; they end up between
                // 0.5 and 1.
                p += (size_t) (2 * C * (j == 0 ? 1 : C));
                for (int c = 0; c < C; ++c)
                    w[p + (size_t) (C + c)] = 0.5f + std::abs (w[p + (size_t) (C + c)]);
                w[p + (size_t) (4 * C)] = 1e-3f;
                p += (size_t) (4 * C + 1);
            }
        }
        auto model = nam::loadModel (document ("ConvNet", { { "channels", C }, { "dilations", dilations }, { "batchnorm", batchnorm }, { "activation", "Tanh" } }, w));
        // Two taps at dilations 1, 2 and 4 reach 1 + 2 + 4 = 7 samples back, and the current
        // sample makes 8.
        EXPECT_EQ (model->prewarmSamples(), 8);
        model->Reset (48000.0, 5);
        const auto input = noise (200, 3);
        const auto out = namtest::render (*model, input, { 5 });
        // The first output frame depends on the 7 samples before it, all inside these 10 zeros, so
        // the reference has settled by then. With a shorter lead than 7 the zero history it
        // assumes inside the later blocks would show.
        const auto expected = convNetByHand (w, C, dilations, batchnorm, input, 10); // ceil (8 / 5) * 5 zeros
        EXPECT_LT (namtest::maxAbsDifference (out, expected), 1e-5f);

        // A single surplus weight has to be refused, since it means the configuration and the
        // weights do not describe the same network.
        auto extra = w;
        extra.push_back (0.0f);
        EXPECT_THROW (nam::loadModel (document ("ConvNet", { { "channels", C }, { "dilations", dilations }, { "batchnorm", batchnorm }, { "activation", "Tanh" } }, extra)), std::runtime_error);
    }
}

TEST (NamArchitecture, StackedLstmMatchesAPerSampleCellEvaluation)
{
    // Two cells of five units: 20 gates per cell, so the gate vectors end in partial lanes,
    // and the second cell reads the first one's hidden state. Weights per cell: the gate
    // matrix 4H x (inputs + H) in gate order i, f, g, o, the biases, then h0 and c0; then the
    // head. Stored initial states that are not zero show that Reset starts from them.
    constexpr int H = 5, layers = 2;
    // The first cell takes 20 * 6 + 20 + 10 = 150 weights, the second 20 * 10 + 20 + 10 = 230 and
    // the head 6, which makes 386.
    std::size_t count = 0;
    for (int l = 0; l < layers; ++l)
        count += (size_t) (4 * H * ((l == 0 ? 1 : H) + H) + 4 * H + 2 * H);
    count += (size_t) H + 1;
    const auto w = noise (count, 11, 0.8f);
    auto model = nam::loadModel (document ("LSTM", { { "input_size", 1 }, { "hidden_size", H }, { "num_layers", layers } }, w));
    // A prewarm would move the cells away from their stored initial states before the first
    // sample, while the evaluation below starts directly from them. The switch has to be set
    // before Reset.
    model->setPrewarmOnReset (false);
    model->Reset (48000.0, 7);
    const auto input = noise (300, 5);
    const auto out = namtest::render (*model, input, { 7 });

    struct Cell
    {
        int inputs;
        std::vector<double> h, c;
        // Position in w of the cell's gate matrix; its biases follow 4H * (inputs + H) entries
        // later.
        std::size_t weights;
    };
    std::vector<Cell> cells;
    std::size_t p = 0;
    for (int l = 0; l < layers; ++l)
    {
        Cell cell { l == 0 ? 1 : H, {}, {}, p };
        // Jumps over the matrix and the biases to the initial states. For the first cell that is
        // 140, so h0 is at 140 to 144, c0 at 145 to 149, and the second cell begins at 150.
        p += (size_t) (4 * H * (cell.inputs + H) + 4 * H);
        for (int i = 0; i < H; ++i)
            cell.h.push_back (w[p++]);
        for (int i = 0; i < H; ++i)
            cell.c.push_back (w[p++]);
        cells.push_back (cell);
    }
    const auto sigmoid = [] (double x) { return 1.0 / (1.0 + std::exp (-x)); };
    for (std::size_t t = 0; t < input.size(); ++t)
    {
        // x passes through the stack within one sample: the second cell reads the hidden state the
        // first has just computed for this t, not the one from the sample before.
        std::vector<double> x = { input[t] };
        for (auto& cell : cells)
        {
            std::vector<double> xh = x;
            xh.insert (xh.end(), cell.h.begin(), cell.h.end());
            const int cols = cell.inputs + H;
            std::vector<double> a ((size_t) (4 * H));
            for (int r = 0; r < 4 * H; ++r)
            {
                double acc = w[cell.weights + (size_t) (4 * H * cols + r)]; // bias
                for (int k = 0; k < cols; ++k)
                    acc += (double) w[cell.weights + (size_t) (r * cols + k)] * xh[(size_t) k];
                a[(size_t) r] = acc;
            }
            for (int i = 0; i < H; ++i)
            {
                // The 20 sums are laid out gate by gate: rows 0 to 4 input gate, 5 to 9 forget
                // gate, 10 to 14 candidate, 15 to 19 output gate.
                const double ig = sigmoid (a[(size_t) i]), fg = sigmoid (a[(size_t) (H + i)]);
                const double gg = std::tanh (a[(size_t) (2 * H + i)]), og = sigmoid (a[(size_t) (3 * H + i)]);
                // The new cell state has to be stored before the hidden state, which is taken from
                // it. Overwriting both in place is fine because all sums in a were formed from the
                // old hidden state.
                cell.c[(size_t) i] = fg * cell.c[(size_t) i] + ig * gg;
                cell.h[(size_t) i] = og * std::tanh (cell.c[(size_t) i]);
            }
            x = cell.h;
        }
        // After the cells were read p stands at the head, at 380 here: H weights, then the bias at
        // 385.
        double expected = w[p + (size_t) H];
        for (int i = 0; i < H; ++i)
            expected += (double) w[p + (size_t) i] * x[(size_t) i];
        ASSERT_NEAR (out[t], expected, 2e-5) << t;
    }
}

TEST (NamArchitecture, PostStackHeadActivatesThenConvolvesTheScaledOutput)
{
    // wavenet.nam plays p[t]; the same model with a head of one kernel-2 stage plays
    // w0 relu (p[t-1]) + w1 relu (p[t]) + b.
    auto plainDoc = namtest::fixtureDocument ("wavenet.nam");
    auto headDoc = plainDoc;
    headDoc["config"]["head"] = { { "channels", 4 }, { "out_channels", 1 }, { "kernel_sizes", { 2 } }, { "activation", "ReLU" } };
    auto& w = headDoc["weights"];
    // The scale is the last weight of the document and has to stay last, so it is taken off and
    // put back after the head's two taps and bias. The older tap comes first.
    const double scale = w.back().get<double>();
    w.erase (w.size() - 1);
    for (double v : { -0.75, 2.0, 0.125, scale })
        w.push_back (v);

    auto plain = nam::loadModel (plainDoc);
    auto headed = nam::loadModel (headDoc);
    // A kernel of two taps looks one sample further back.
    EXPECT_EQ (headed->prewarmSamples(), plain->prewarmSamples() + 1);
    plain->Reset (48000.0, 64);
    headed->Reset (48000.0, 64);
    const auto input = namtest::readAudio (qmtest::fixture ("reference/di_guitar_lead_4s__input.wav").string());
    const std::vector<float> part (input.begin(), input.begin() + 20000);
    const auto p = namtest::render (*plain, part, { 64 });
    const auto y = namtest::render (*headed, part, { 64 });
    // Before the input the plain output is its steady state for silence.
    auto silent = nam::loadModel (plainDoc);
    // One zero sample played after Reset yields that resting value. The head has it in its history
    // when the input begins, so it stands in for p[-1] at t = 0.
    silent->Reset (48000.0, 64);
    const auto rest = namtest::render (*silent, std::vector<float> (1, 0.0f), { 1 });
    for (std::size_t t = 0; t < part.size(); ++t)
    {
        const float prev = t > 0 ? p[t - 1] : rest[0];
        // With a previous output of -0.2 and a current one of 0.1 this gives 0 + 0.2 + 0.125 =
        // 0.325. Activating after the convolution would give 0.475 instead.
        const float expected = -0.75f * std::max (prev, 0.0f) + 2.0f * std::max (p[t], 0.0f) + 0.125f;
        ASSERT_NEAR (y[t], expected, 1e-6f) << t;
    }
}

TEST (NamArchitecture, BuildingFromPartsEqualsLoadingTheDocument)
{
    for (const char* name : { "wavenet.nam", "lstm.nam", "wavenet_a2_max.nam" })
    {
        SCOPED_TRACE (name);
        const auto doc = namtest::fixtureDocument (name);
        nam::verifyConfigVersion (doc["version"].get<std::string>());
        const double rate = nam::readSampleRate (doc);
        auto config = nam::ConfigParserRegistry::instance().parse (doc["architecture"].get<std::string>(), doc["config"], rate);
        // These levels deliberately do not come from the document, so the checks below show that
        // createModel reports what it is handed. The input level is left unset and must be
        // reported as absent.
        nam::ModelMetadata meta;
        meta.version = doc["version"].get<std::string>();
        meta.expectedSampleRate = rate;
        meta.loudnessDb = -12.5;
        meta.outputLevelDbu = 4.0;
        // One configuration builds independent models.
        auto a = nam::createModel (*config, weightsOf (doc), meta);
        auto b = nam::createModel (*config, weightsOf (doc), meta);
        auto loaded = nam::loadModel (doc);
        EXPECT_EQ (a->loudnessDb(), -12.5);
        EXPECT_FALSE (a->hasInputLevel());
        EXPECT_EQ (a->outputLevelDbu(), 4.0);
        EXPECT_EQ (a->expectedSampleRate(), rate);

        const auto input = noise (3000, 5, 0.3f);
        a->Reset (48000.0, 128);
        loaded->Reset (48000.0, 128);
        const auto ya = namtest::render (*a, input, { 128 });
        // Exact equality is asked for, not a tolerance: both ways must end in the same model
        // running the same arithmetic.
        EXPECT_EQ (ya, namtest::render (*loaded, input, { 128 }));
        // b is reset and played after a has run, so any state shared through config would make its
        // output differ.
        b->Reset (48000.0, 128);
        EXPECT_EQ (ya, namtest::render (*b, input, { 128 }));

        auto wrong = weightsOf (doc);
        wrong.pop_back();
        EXPECT_THROW (nam::createModel (*config, wrong, meta), std::runtime_error);
        auto nan = weightsOf (doc);
        // Replacing a weight keeps the count right, so it is the value that has to cause the
        // refusal.
        nan[3] = std::nanf ("");
        EXPECT_THROW (nam::createModel (*config, nan, meta), std::runtime_error);
    }
    EXPECT_THROW (nam::ConfigParserRegistry::instance().parse ("Transformer", json::object(), -1.0), std::runtime_error);
}

TEST (NamArchitecture, ContainerPlaysItsLastMemberAndChecksItsMembers)
{
    auto make = [] (const char* name) { return nam::loadModelFile (qmtest::fixture (std::string ("nam/") + name)); };
    std::vector<nam::container::Submodel> members;
    members.push_back ({ 0.5, make ("lstm.nam") });
    members.push_back ({ 1.0, make ("wavenet.nam") });
    nam::container::ContainerModel box (std::move (members), 48000.0);
    EXPECT_EQ (box.activeIndex(), 1u);
    // 23 is the figure of wavenet.nam alone. lstm.nam asks for 24000, so prewarming by the wrong
    // member would show.
    EXPECT_EQ (box.prewarmSamples(), 23);

    auto alone = make ("wavenet.nam");
    box.Reset (48000.0, 64);
    alone->Reset (48000.0, 64);
    const auto input = noise (1000, 9, 0.3f);
    EXPECT_EQ (namtest::render (box, input, { 64 }), namtest::render (*alone, input, { 64 }));

    struct Bad
    {
        std::vector<double> maxValues;
        double rate;
    };
    // In order: no members, equal limits, falling limits, a last limit below 1.0, and a box at
    // 44100 around members at 48000. The limits of the last case are valid, so there the rate is
    // what gets refused.
    for (const auto& bad : std::vector<Bad> { { {}, 48000.0 }, { { 0.5, 0.5 }, 48000.0 }, { { 0.7, 0.3 }, 48000.0 }, { { 0.2, 0.9 }, 48000.0 }, { { 0.5, 1.0 }, 44100.0 } })
    {
        std::vector<nam::container::Submodel> m;
        for (double v : bad.maxValues)
            m.push_back ({ v, make ("wavenet.nam") });
        EXPECT_THROW (nam::container::ContainerModel (std::move (m), bad.rate), std::runtime_error);
    }
    // An unknown rate on either side is no mismatch.
    std::vector<nam::container::Submodel> m;
    // ac10.nam reports an expected rate of -1.0.
    m.push_back ({ 1.0, make ("ac10.nam") });
    EXPECT_NO_THROW (nam::container::ContainerModel (std::move (m), 48000.0));
}
} // namespace
