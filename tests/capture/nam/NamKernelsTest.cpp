// The vector kernels against plain references: activations against the C library in double
// precision, and whole captures on the vector path against the portable baseline path.

#include "NamTestUtil.h"

#include "capture/nam/Core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <random>
#include <string>
#include <vector>

namespace
{
using nam::detail::Activation;

using nam::detail::KernelSet;

// Every kernel set this machine runs, the baseline first; the widest is restored afterwards.
struct RestoreKernels
{
    // The kernel set is a choice shared by the whole process, so a test that stops early at a
    // failed ASSERT would otherwise leave its set in force for the tests after it. Members outlive
    // the destructor body, so sets can still be read here.
    ~RestoreKernels() { nam::detail::useKernelSet (sets.back()); }
    // Filled when the guard is constructed. The tests rely on its order: the front is the baseline
    // they compare with, and the back is the widest set.
    const std::vector<KernelSet> sets = nam::detail::availableKernelSets();
};

// The leading space lets the name be appended directly to a trace text, such as "Tanh" followed by
// the set.
std::string nameOf (KernelSet set) { return std::string (" ") + nam::detail::kernelSetName (set); }

// What the kernel tests iterate over is every set the processor reports, read from the
// kernel's own account of it rather than from the code under test.
TEST (NamKernels, EverySetTheProcessorRunsIsOffered)
{
    // If the file cannot be opened, the loop below reads nothing, flags stays empty and the test
    // is skipped instead of failing.
    std::ifstream cpuinfo ("/proc/cpuinfo");
    std::string line;
    std::set<std::string> flags;
    // Matches a line that begins with "flags" and stops after the first one, so a single processor
    // entry stands for the machine. The words after the colon are the feature names.
    while (std::getline (cpuinfo, line))
        if (line.rfind ("flags", 0) == 0)
        {
            std::istringstream words (line.substr (line.find (':') + 1));
            for (std::string w; words >> w;)
                flags.insert (w);
            break;
        }
    if (flags.empty())
        GTEST_SKIP() << "no /proc/cpuinfo";
    // The vectors are compared element by element, so the sets have to be added from narrowest to
    // widest.
    std::vector<KernelSet> expected { KernelSet::baseline };
    if (flags.count ("avx2") && flags.count ("fma"))
        expected.push_back (KernelSet::avx2);
    // The widest set needs the avx2 and fma flags as well as three avx512 ones. A processor that
    // reports avx512f but not avx512vl is expected to stop at avx2.
    if (flags.count ("avx2") && flags.count ("fma") && flags.count ("avx512f") && flags.count ("avx512dq")
        && flags.count ("avx512vl"))
        expected.push_back (KernelSet::avx512);
    EXPECT_EQ (nam::detail::availableKernelSets(), expected);
    // getenv returns null when the variable is unset, which counts as no request and gives the
    // widest set.
    EXPECT_EQ (nam::detail::kernelSet(), nam::detail::startingKernelSet (std::getenv ("QM_NAM_KERNELS")));
}

// QM_NAM_KERNELS chooses a set the processor runs by its name; anything else, or nothing,
// leaves the widest.
TEST (NamKernels, TheEnvironmentChoosesASetTheProcessorRuns)
{
    const auto sets = nam::detail::availableKernelSets();
    const KernelSet widest = sets.back();
    // Tells whether this machine offers a set, so the expectations below hold on any processor:
    // asking for a set it lacks gives the widest one it has.
    auto runs = [&] (KernelSet set) { return std::find (sets.begin(), sets.end(), set) != sets.end(); };
    struct Case
    {
        const char* asked;
        KernelSet set;
    };
    // Names have to match exactly. Another case, a trailing blank, an empty text and an unknown
    // name are all treated like no request at all.
    const Case cases[] = {
        { "baseline", KernelSet::baseline },
        { "avx2", runs (KernelSet::avx2) ? KernelSet::avx2 : widest },
        { "avx512", runs (KernelSet::avx512) ? KernelSet::avx512 : widest },
        { nullptr, widest },
        { "", widest },
        { "AVX2", widest },
        { "sse", widest },
        { "avx2 ", widest },
    };
    // The message replaces a null request with a word, because streaming a null character pointer
    // is undefined.
    for (const auto& c : cases)
        EXPECT_EQ (nam::detail::startingKernelSet (c.asked), c.set) << (c.asked != nullptr ? c.asked : "unset");
}

TEST (NamKernels, ActivationsAreAccurateToFloatRoundingOnEveryPath)
{
    RestoreKernels restore;
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        double (*reference) (double);
    };
    const Case cases[] = {
        { "Tanh", [] (double x) { return std::tanh (x); } },
        { "Sigmoid", [] (double x) { return 1.0 / (1.0 + std::exp (-x)); } },
        { "SiLU", [] (double x) { return x / (1.0 + std::exp (-x)); } },
    };
    // Dense near zero, where tanh's two formulas meet, and out to where it saturates; an odd
    // count leaves a partial vector at the end.
    std::vector<float> grid;
    // About 54,700 points. The step is not a round binary fraction, so the points do not keep
    // falling on the same few mantissa patterns.
    for (float x = -20.0f; x <= 20.0f; x += 0.000731f)
        grid.push_back (x);
    // Both zeros, tiny values, 0.625 with its next lower float, and arguments at which a float
    // exponential is close to its limit or far beyond it. At 1e30 the result still has to be
    // finite: 1 for tanh and the sigmoid, and x itself for SiLU.
    for (float x : { 0.0f, -0.0f, 1e-30f, -1e-8f, 0.625f, -0.625f, 0.62499994f, 88.0f, -88.0f, 1e30f, -1e30f })
        grid.push_back (x);
    for (auto set : restore.sets)
    {
        ASSERT_TRUE (nam::detail::useKernelSet (set));
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + nameOf (set));
            // apply works in place, so it gets a copy and grid keeps the arguments for the
            // reference.
            auto v = grid;
            Activation::parse (c.name, "test").apply ({ v.data(), v.size() }, 1, (int) v.size());
            double worst = 0.0;
            for (std::size_t i = 0; i < grid.size(); ++i)
            {
                const double expected = c.reference ((double) grid[i]);
                // Relative to the value, with an absolute floor of one float ulp at 1.0.
                const double err = std::abs ((double) v[i] - expected) / std::max (std::abs (expected), 1.0);
                worst = std::max (worst, err);
                // This check is needed beside the bound on worst: std::max keeps its first
                // argument when the second is NaN, so a NaN result would leave no trace in worst.
                ASSERT_TRUE (std::isfinite (v[i])) << grid[i];
            }
            // The bound is four float epsilons, about 4.8e-7. For results below 1 in size it acts
            // as an absolute limit, which is why small arguments of tanh have their own test.
            EXPECT_LT (worst, 4.0 * 1.1920929e-7) << "worst relative error " << worst;
        }
    }
}

TEST (NamKernels, TanhKeepsItsRelativeAccuracyNearZero)
{
    RestoreKernels restore;
    for (auto set : restore.sets)
    {
        SCOPED_TRACE (nameOf (set));
        ASSERT_TRUE (nam::detail::useKernelSet (set));
        std::vector<float> v;
        // Growing x by one percent a step gives every decade the same number of points, about 1350
        // in all, where even steps would nearly miss the small values.
        for (float x = 1e-6f; x < 0.7f; x *= 1.01f)
            v.push_back (x);
        // Copies the arguments before apply overwrites v.
        const auto x = v;
        Activation::parse ("Tanh", "test").apply ({ v.data(), v.size() }, 1, (int) v.size());
        // The tolerance shrinks with the result: at x = 1e-6 it is 4e-13. An error of 1e-7 there
        // would pass the test above although it is a tenth of the value.
        for (std::size_t i = 0; i < v.size(); ++i)
            ASSERT_NEAR (v[i], std::tanh ((double) x[i]), 4e-7 * std::tanh ((double) x[i])) << x[i];
    }
}

TEST (NamKernels, MatrixProductMatchesAPlainSumForEveryTileShape)
{
    RestoreKernels restore;
    using nam::detail::ConstRows;
    using nam::detail::Rows;
    using nam::detail::RowSpan;
    std::mt19937 random (7);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    // Input rows live in one block, each span at its own offset from a cache line (so loads
    // straddle lines) and with its own stride, as convolution taps do in a history.
    constexpr long stride = 203;
    // 64 rows of 203 floats leave room for the furthest read: row 9 at offset 40 with the longest
    // run of 71 frames ends at column 110.
    std::vector<float> inputs (64 * stride);
    for (auto& x : inputs)
        x = value (random);
    struct Layout
    {
        const char* name;
        std::vector<RowSpan> spans;
    };
    // The rows of all spans, taken in order, are the input vector of the product: 5 entries in the
    // first layout, 3 + 3 + 3 + 1 = 10 in the second.
    const Layout layouts[] = {
        { "one span", { { inputs.data() + 5, stride, 5 } } },
        { "taps and a condition row",
          { { inputs.data() + 1, stride, 3 }, { inputs.data() + 3 * stride + 2, stride, 3 }, { inputs.data() + 6 * stride + 16, stride, 3 }, { inputs.data() + 9 * stride + 40, 2 * stride, 1 } } },
    };
    enum class Addend
    {
        none,
        separate,
        inPlace
    };
    // Row and frame counts lie on and next to multiples of 8, so that full tiles, leftover rows
    // and partial vectors all occur, alone and combined.
    for (auto set : restore.sets)
        for (const auto& layout : layouts)
            for (int rows : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 16, 17 })
                for (int n : { 1, 7, 8, 9, 16, 23, 24, 25, 47, 48, 64, 71 })
                    for (Addend addend : { Addend::none, Addend::separate, Addend::inPlace })
                        for (bool withBias : { false, true })
                        {
                            ASSERT_TRUE (nam::detail::useKernelSet (set));
                            // J is the number of input rows over all spans and therefore the
                            // number of columns of W.
                            int J = 0;
                            for (const auto& s : layout.spans)
                                J += s.count;
                            std::vector<float> W ((std::size_t) (rows * J)), bias ((std::size_t) rows), add ((std::size_t) (rows * n));
                            for (std::size_t i = 0; i < W.size(); ++i)
                                W[i] = i % 5 == 3 ? 0.0f : value (random); // zeros as in grouped maps
                            for (auto& x : bias)
                                x = value (random);
                            for (auto& x : add)
                                x = value (random);
                            // One spare row and column around y: nothing outside rows x n is written.
                            const long yStride = n + 3;
                            // 42 lies far outside what the inputs contain, so an untouched cell
                            // can be told from a written one.
                            std::vector<float> y ((std::size_t) ((rows + 1) * yStride), 42.0f);
                            // Left as constructed, a stands for no addend.
                            ConstRows a;
                            if (addend == Addend::separate)
                                a = { add.data(), (std::size_t) n };
                            if (addend == Addend::inPlace)
                            {
                                // In place, the addend is put into y itself and a points at the
                                // same memory, so the kernel must read each value before it
                                // overwrites it. add keeps the original for the reference sum.
                                for (int r = 0; r < rows; ++r)
                                    std::copy (add.begin() + r * n, add.begin() + (r + 1) * n, y.begin() + r * yStride);
                                a = { y.data(), (std::size_t) yStride };
                            }
                            // gemm receives the same matrix twice, in plain row order and as
                            // rearranged by tileWeights. The reference below reads the plain one.
                            const auto tiled = nam::detail::tileWeights (W, rows, J);
                            nam::detail::gemm (W.data(), tiled.data(), rows, layout.spans.data(), (int) layout.spans.size(),
                                               withBias ? bias.data() : nullptr, a, Rows { y.data(), (std::size_t) yStride }, n);
                            SCOPED_TRACE (std::string (layout.name) + nameOf (set) + " rows " + std::to_string (rows)
                                          + " frames " + std::to_string (n));
                            for (int r = 0; r < rows; ++r)
                                for (int t = 0; t < n; ++t)
                                {
                                    double sum = (withBias ? bias[(std::size_t) r] : 0.0) + (addend != Addend::none ? add[(std::size_t) (r * n + t)] : 0.0);
                                    // The tolerance follows the sizes of the terms, not the
                                    // result, because terms that cancel leave their rounding
                                    // errors behind. Terms 0.9 and -0.9 sum to 0 with magnitude
                                    // 1.8, which allows 2.8e-6. Adding 1 keeps the limit from
                                    // vanishing.
                                    double magnitude = std::abs (sum);
                                    // j counts columns of W across all spans while i restarts in
                                    // each. In the second layout column 9 is row 0 of the last
                                    // span, the condition row.
                                    int j = 0;
                                    for (const auto& s : layout.spans)
                                        for (int i = 0; i < s.count; ++i, ++j)
                                        {
                                            const double term = (double) W[(std::size_t) (r * J + j)] * s.data[i * s.stride + t];
                                            sum += term;
                                            magnitude += std::abs (term);
                                        }
                                    ASSERT_NEAR (y[(std::size_t) (r * yStride + t)], sum, 1e-6 * (magnitude + 1.0)) << "row " << r << " frame " << t;
                                }
                            // In the rows of the product this visits the three columns after frame
                            // n; for the spare last row it starts at 0 and visits the whole row.
                            for (int r = 0; r <= rows; ++r)
                                for (long t = r < rows ? n : 0; t < yStride; ++t)
                                    ASSERT_EQ (y[(std::size_t) (r * yStride + t)], 42.0f) << "written outside: row " << r << " frame " << t;
                        }
}

TEST (NamKernels, ActivationWithASumAddsExactlyWhatItWrites)
{
    RestoreKernels restore;
    std::mt19937 random (3);
    std::uniform_real_distribution<float> value (-4.0f, 4.0f);
    for (auto set : restore.sets)
        for (const char* name : { "Tanh", "LeakyReLU" })
            for (int n : { 1, 7, 8, 9, 17, 64, 67 })
            {
                ASSERT_TRUE (nam::detail::useKernelSet (set));
                SCOPED_TRACE (std::string (name) + nameOf (set) + " frames " + std::to_string (n));
                const auto act = Activation::parse (name, "test");
                constexpr int rows = 3;
                // Five spare values after each row are there to show whether a kernel writes past
                // frame n, for instance by storing a whole vector at the end.
                const std::size_t stride = (std::size_t) n + 5;
                std::vector<float> v (rows * stride), sum (rows * stride);
                for (auto& x : v)
                    x = value (random);
                for (auto& x : sum)
                    x = value (random);
                // The same input goes through apply here and through applyAccumulate in v; the
                // first result is the reference for the second.
                auto alone = v;
                const auto sum0 = sum;
                act.apply ({ alone.data(), stride }, rows, n);
                act.applyAccumulate ({ v.data(), stride }, rows, n, { sum.data(), stride });
                for (std::size_t i = 0; i < v.size(); ++i)
                {
                    // i % stride is the column: with n = 7 the stride is 12, so i = 20 is column 8
                    // of row 1 and lies outside. There the sum must be unchanged.
                    const bool inside = (int) (i % stride) < n;
                    ASSERT_EQ (v[i], alone[i]) << i;
                    // Equality is exact, so the value added has to be the very float that is
                    // written, not one rounded differently on the way.
                    ASSERT_EQ (sum[i], inside ? sum0[i] + alone[i] : sum0[i]) << i;
                }
            }
}

TEST (NamKernels, EveryKernelSetPlaysTheCapturesAsTheBaselineDoes)
{
    RestoreKernels restore;
    const auto input = namtest::readAudio (qmtest::fixture ("reference/di_guitar_lead_4s__input.wav").string());
    // 24,000 samples beginning at sample 48,000; the recording must hold at least 72,000.
    const std::vector<float> part (input.begin() + 48000, input.begin() + 72000);
    for (const char* name : { "wavenet_a1_standard.nam", "wavenet_a2_max.nam", "A2.nam", "lstm.nam" })
    {
        SCOPED_TRACE (name);
        std::vector<std::vector<float>> out;
        for (auto set : restore.sets)
        {
            ASSERT_TRUE (nam::detail::useKernelSet (set));
            // The model is built after the set has been chosen, so loading, Reset and playing all
            // happen under the same set.
            auto model = nam::loadModelFile (qmtest::fixture (std::string ("nam/") + name));
            model->Reset (48000.0, 64);
            out.push_back (namtest::render (*model, part, { 64 }));
        }
        // out[0] is the baseline's output. On a machine that offers nothing wider there is nothing
        // to compare, and the loop does not run.
        for (std::size_t i = 1; i < out.size(); ++i)
        {
            SCOPED_TRACE (nameOf (restore.sets[i]));
            // The limit grows with the signal but not below full scale: a peak of 4 allows 2e-4, a
            // peak of 0.3 still 5e-5.
            EXPECT_LT (namtest::maxAbsDifference (out[i], out[0]), 5e-5f * std::max (1.0f, namtest::peak (out[0])));
        }
    }
}
// The fixed-size LSTM kernels (hidden sizes 8 to 32, one or two layers, padded to whole
// vectors) against the general path of the baseline, on random weights of the scale
// trained captures have, with more than one input and output channel where they apply.
TEST (NamKernels, EveryFixedSizeLstmPlaysAsTheGeneralPathDoes)
{
    RestoreKernels restore;
    std::mt19937 random (11);
    const auto input = namtest::readAudio (qmtest::fixture ("reference/di_guitar_lead_4s__input.wav").string(), 12000);
    // Size 5 and three layers lie outside what the fixed-size kernels cover, so they take the
    // general path under the wider sets too. Sizes 12 and 20 are not multiples of 8 and need
    // padding.
    for (int hidden : { 8, 12, 16, 20, 24, 32, 5 })
        for (int layers : { 1, 2, 3 })
        {
            SCOPED_TRACE ("hidden " + std::to_string (hidden) + " layers " + std::to_string (layers));
            // Dividing by the root of the size keeps the gate sums about equally large as more
            // terms enter them: the deviation is 0.3 for 16 units and 0.6 for 4.
            std::normal_distribution<float> weight (0.0f, 1.2f / std::sqrt ((float) hidden));
            std::vector<float> weights;
            for (int l = 0; l < layers; ++l)
            {
                // A layer reads its input and its own hidden state: 1 + hidden columns in the
                // first layer, twice hidden in later ones. With 8 units the first layer has 4 * 8
                // * 9 = 288 matrix weights and 32 biases.
                const int cols = (l == 0 ? 1 : hidden) + hidden;
                for (int i = 0; i < 4 * hidden * cols + 4 * hidden; ++i)
                    weights.push_back (weight (random));
                for (int i = 0; i < 2 * hidden; ++i)
                    weights.push_back (0.1f * weight (random)); // initial hidden and cell state
            }
            // The loop runs to hidden inclusive, because the head has one weight per unit and a
            // bias.
            for (int i = 0; i <= hidden; ++i)
                weights.push_back (weight (random));
            const nlohmann::json document {
                { "version", "0.5.4" },
                { "architecture", "LSTM" },
                { "sample_rate", 48000 },
                { "config", { { "input_size", 1 }, { "hidden_size", hidden }, { "num_layers", layers } } },
                { "weights", weights },
            };
            std::vector<std::vector<float>> out;
            for (auto set : restore.sets)
            {
                SCOPED_TRACE (nameOf (set));
                ASSERT_TRUE (nam::detail::useKernelSet (set));
                auto model = nam::loadModel (document);
                model->Reset (48000.0, 64);
                // Mixed block lengths, among them a single frame, make the cells carry their state
                // over uneven boundaries.
                out.push_back (namtest::render (*model, input, { 64, 1, 37 }));
            }
            for (std::size_t i = 1; i < out.size(); ++i)
            {
                SCOPED_TRACE (nameOf (restore.sets[i]));
                EXPECT_LT (namtest::maxAbsDifference (out[i], out[0]), 2e-5f * std::max (1.0f, namtest::peak (out[0])));
            }
        }
}
} // namespace
