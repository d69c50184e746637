// The vector kernels against plain references: activations against the C library in double
// precision, and whole captures on the vector path against the portable baseline path.

#include "NamTestUtil.h"

#include "capture/nam/Core.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using nam::detail::Activation;

struct RestoreKernels
{
    ~RestoreKernels() { nam::detail::useWideKernels (true); }
};

TEST (NamKernels, ActivationsAreAccurateToFloatRoundingOnEveryPath)
{
    RestoreKernels restore;
    struct Case { const char* name; double (*reference) (double); };
    const Case cases[] = {
        { "Tanh", [] (double x) { return std::tanh (x); } },
        { "Sigmoid", [] (double x) { return 1.0 / (1.0 + std::exp (-x)); } },
        { "SiLU", [] (double x) { return x / (1.0 + std::exp (-x)); } },
    };
    // Dense near zero, where tanh's two formulas meet, and out to where it saturates; an odd
    // count leaves a partial vector at the end.
    std::vector<float> grid;
    for (float x = -20.0f; x <= 20.0f; x += 0.000731f)
        grid.push_back (x);
    for (float x : { 0.0f, -0.0f, 1e-30f, -1e-8f, 0.625f, -0.625f, 0.62499994f, 88.0f, -88.0f, 1e30f, -1e30f })
        grid.push_back (x);
    for (bool wide : { true, false })
    {
        const bool active = nam::detail::useWideKernels (wide);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + (active ? " vector" : " baseline"));
            auto v = grid;
            Activation::parse (c.name, "test").apply ({ v.data(), v.size() }, 1, (int) v.size());
            double worst = 0.0;
            for (std::size_t i = 0; i < grid.size(); ++i)
            {
                const double expected = c.reference ((double) grid[i]);
                // Relative to the value, with an absolute floor of one float ulp at 1.0.
                const double err = std::abs ((double) v[i] - expected) / std::max (std::abs (expected), 1.0);
                worst = std::max (worst, err);
                ASSERT_TRUE (std::isfinite (v[i])) << grid[i];
            }
            EXPECT_LT (worst, 4.0 * 1.1920929e-7) << "worst relative error " << worst;
        }
    }
}

TEST (NamKernels, TanhKeepsItsRelativeAccuracyNearZero)
{
    RestoreKernels restore;
    for (bool wide : { true, false })
    {
        nam::detail::useWideKernels (wide);
        std::vector<float> v;
        for (float x = 1e-6f; x < 0.7f; x *= 1.01f)
            v.push_back (x);
        const auto x = v;
        Activation::parse ("Tanh", "test").apply ({ v.data(), v.size() }, 1, (int) v.size());
        for (std::size_t i = 0; i < v.size(); ++i)
            ASSERT_NEAR (v[i], std::tanh ((double) x[i]), 4e-7 * std::tanh ((double) x[i])) << x[i];
    }
}

TEST (NamKernels, VectorAndBaselinePathsPlayTheSameCaptures)
{
    RestoreKernels restore;
    const auto input = namtest::readAudio (qmtest::fixture ("reference/di_guitar_lead_4s__input.wav").string());
    const std::vector<float> part (input.begin() + 48000, input.begin() + 72000);
    for (const char* name : { "wavenet_a1_standard.nam", "wavenet_a2_max.nam", "A2.nam", "lstm.nam" })
    {
        SCOPED_TRACE (name);
        std::vector<float> out[2];
        for (int path = 0; path < 2; ++path)
        {
            nam::detail::useWideKernels (path == 0);
            auto model = nam::loadModelFile (qmtest::fixture (std::string ("nam/") + name));
            model->Reset (48000.0, 64);
            out[path] = namtest::render (*model, part, { 64 });
        }
        EXPECT_LT (namtest::maxAbsDifference (out[0], out[1]), 5e-5f * std::max (1.0f, namtest::peak (out[1])));
    }
}
} // namespace
