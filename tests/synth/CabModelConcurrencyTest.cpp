/*
 * Compiles one cabinet from eight threads at once and expects equal results.
 */
#include "synth/CabSynth.h"

#include "support/RunTogether.h"

#include <gtest/gtest.h>

TEST (CabModelConcurrency, CompiledFromEightThreadsAlike)
{
    constexpr int threads = 8;
    // Fetched before the threads start, so they share a finished document and run just cabFor
    // together.
    const pallon::Doc& doc = pallon::builtInDocument (2);
    std::vector<pallon::synth::Cab> cabs (threads);
    pallon::synth::MicSetup setup;
    setup.x = 0.2;
    qmtest::runTogether (threads, [&] (int t) { cabs[(std::size_t) t] = pallon::synth::cabFor (doc, "4x12-closed", setup, 48000); });
    for (int t = 1; t < threads; ++t)
        EXPECT_EQ (cabs[(std::size_t) t], cabs[0]) << t;
    EXPECT_EQ (cabs[0].drivers.size(), 4u);
}
