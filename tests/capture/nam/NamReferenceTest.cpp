// Every fixture capture against the reference renders: same output, no delay, at any block size,
// on every kernel set the processor runs.

#include "NamTestUtil.h"

#include "capture/nam/Core.h"

#include <gtest/gtest.h>

namespace
{
const std::vector<float>& referenceInput()
{
    static const auto input = namtest::readAudio (qmtest::fixture ("reference/di_guitar_lead_4s__input.wav").string());
    return input;
}

class NamReference : public ::testing::TestWithParam<const char*>
{
};

TEST_P (NamReference, MatchesTheReferenceRenderAtEveryBlockSize)
{
    const std::string name = GetParam();
    const auto expected = namtest::readAudio (qmtest::fixture ("reference/di_guitar_lead_4s__" + name + ".wav").string());
    const auto& input = referenceInput();
    ASSERT_EQ (expected.size(), input.size());
    // Full scale, or the peak for the untrained models that go far above it.
    const float tolerance = 1e-4f * std::max (1.0f, namtest::peak (expected));

    const auto sets = nam::detail::availableKernelSets();
    for (auto set : sets)
    {
        SCOPED_TRACE (nam::detail::kernelSetName (set));
        // Models choose their kernels when they are made.
        ASSERT_TRUE (nam::detail::useKernelSet (set));
        auto model = nam::loadModelFile (qmtest::fixture ("nam/" + name + ".nam"));
        for (int block : { 1, 37, 64, 512 })
        {
            SCOPED_TRACE ("block " + std::to_string (block));
            model->Reset (48000.0, block);
            const auto out = namtest::render (*model, input, { block });
            EXPECT_LT (namtest::maxAbsDifference (out, expected), tolerance);
        }
    }
    nam::detail::useKernelSet (sets.back());
}

INSTANTIATE_TEST_SUITE_P (Fixtures, NamReference,
                          ::testing::Values ("A2", "ac10", "ampeg", "deluxe", "dumble", "lstm", "lstm_1x16", "lstm_2x8", "slimmable_container",
                                             "slimmable_wavenet", "wavenet", "wavenet_a1_standard", "wavenet_a2_max",
                                             "wavenet_condition_dsp"),
                          [] (const auto& tested) { return std::string (tested.param); });
} // namespace
