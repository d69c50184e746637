// After Reset the audio path allocates nothing, locks nothing, and its output does not
// depend on how the input is cut into blocks.

#include "NamTestUtil.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
std::vector<float> testSignal (std::size_t n)
{
    // The fixed seed gives the same samples for the same n on each call, so a failure can be
    // reproduced.
    std::mt19937 rng (11);
    std::normal_distribution<float> d (0.0f, 0.2f);
    std::vector<float> v (n);
    for (auto& x : v)
        x = d (rng);
    return v;
}

class NamRealTime : public ::testing::TestWithParam<const char*>
{
};

TEST_P (NamRealTime, ProcessAllocatesAndLocksNothingAfterReset)
{
    auto model = nam::loadModelFile (qmtest::fixture (std::string ("nam/") + GetParam()));
    constexpr int maxBlock = 256;
    model->Reset (48000.0, maxBlock);
    const auto input = testSignal (4 * maxBlock);
    std::vector<float> out (input.size());
    std::size_t allocations = 0, frees = 0, locks = 0;
    {
        // The guard opens only once the model and both buffers exist, since creating them
        // allocates and would be counted.
        qmtest::AllocationGuard guard;
        std::size_t pos = 0;
        // The sizes are 256, 1, 37, 218 and 256. The middle three add up to one full block, so the
        // calls cover 768 of the 1024 samples.
        for (int n : { maxBlock, 1, 37, maxBlock - 38, maxBlock })
        {
            const float* ip = input.data() + pos;
            float* op = out.data() + pos;
            model->process (&ip, &op, n);
            pos += (std::size_t) n;
        }
        // Longer than the reset size: cut internally, still without allocating.
        const float* ip = input.data();
        float* op = out.data();
        // This is 773 samples, read from the start again, so it stays inside the 1024 that both
        // buffers hold.
        model->process (&ip, &op, 3 * maxBlock + 5);
        // The counts are copied out while the guard is alive and checked after its scope, because
        // a failing expectation allocates for its message.
        allocations = guard.allocations();
        frees = guard.frees();
        locks = guard.locks();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (frees, 0u);
    EXPECT_EQ (locks, 0u);
}

TEST_P (NamRealTime, OutputDoesNotDependOnTheBlockCuts)
{
    const auto path = qmtest::fixture (std::string ("nam/") + GetParam());
    // Two instances are needed because rendering moves a model's state on. Both get the same reset
    // size, which leaves the cuts as the only difference.
    auto whole = nam::loadModelFile (path);
    auto cut = nam::loadModelFile (path);
    const auto input = testSignal (6000);
    whole->Reset (48000.0, 512);
    cut->Reset (48000.0, 512);
    const auto a = namtest::render (*whole, input, { 512 });
    // One cycle is 3117 samples, so in the second one the 2000 is clamped by render to the 1766
    // that remain.
    const auto b = namtest::render (*cut, input, { 1, 37, 500, 3, 512, 64, 2000 }); // 2000: above the reset size
    // The tolerance grows with the output: a peak of 5 allows 5e-6, while a peak below 1 still
    // allows 1e-6.
    EXPECT_LE (namtest::maxAbsDifference (a, b), 1e-6f * std::max (1.0f, namtest::peak (a)));
}

TEST_P (NamRealTime, ResetReturnsToTheSameState)
{
    auto model = nam::loadModelFile (qmtest::fixture (std::string ("nam/") + GetParam()));
    const auto input = testSignal (3000);
    model->Reset (48000.0, 128);
    const auto first = namtest::render (*model, input, { 128 });
    model->Reset (48000.0, 128);
    // Equality is exact: anything the first render left behind after this Reset would show as a
    // changed sample.
    EXPECT_EQ (namtest::render (*model, input, { 128 }), first);
}

INSTANTIATE_TEST_SUITE_P (Fixtures, NamRealTime,
                          ::testing::Values ("wavenet_a1_standard.nam", "dumble.nam", "lstm.nam", "lstm_1x16.nam", "lstm_2x8.nam", "wavenet.nam",
                                             "wavenet_condition_dsp.nam", "wavenet_a2_max.nam", "slimmable_wavenet.nam",
                                             "A2.nam", "slimmable_container.nam"),
                          [] (const auto& tested) {
                              // GoogleTest allows no dots in parameter names, so "lstm_2x8.nam"
                              // becomes "lstm_2x8".
                              std::string s = tested.param;
                              return s.substr (0, s.find ('.'));
                          });

TEST (NamRealTime, LinearAndConvNetProcessWithoutAllocating)
{
    using nlohmann::json;
    std::vector<float> fir (300, 0.001f);
    const json linear = { { "version", "0.5.4" }, { "architecture", "Linear" }, { "config", { { "receptive_field", 300 }, { "bias", false } } }, { "weights", fir } };
    // The weight count is 6 + 10 + 3 = 19 and has to fit the config, so change it along with the
    // channels, dilations or batchnorm.
    const json convnet = { { "version", "0.5.4" }, { "architecture", "ConvNet" }, { "config", { { "channels", 2 }, { "dilations", { 1, 8 } }, { "batchnorm", false }, { "activation", "ReLU" } } }, { "weights", std::vector<float> (2 * 2 + 2 + 2 * 2 * 2 + 2 + 2 + 1, 0.1f) } };
    for (const auto* doc : { &linear, &convnet })
    {
        auto model = nam::loadModel (*doc);
        model->Reset (48000.0, 64);
        const auto input = testSignal (64);
        std::vector<float> out (64);
        qmtest::AllocationGuard guard;
        for (int i = 0; i < 20; ++i)
        {
            const float* ip = input.data();
            float* op = out.data();
            model->process (&ip, &op, 64);
        }
        EXPECT_EQ (guard.allocations(), 0u);
        EXPECT_EQ (guard.frees(), 0u);
        EXPECT_EQ (guard.locks(), 0u);
    }
}
} // namespace
