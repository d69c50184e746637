#include "synth/CabSynth.h"

#include "support/RunTogether.h"

#include <gtest/gtest.h>

// CTest runs every test in a process of its own, so the documents' first use happens here.
TEST (BuiltInDocumentConcurrency, BuiltOnceUnderConcurrentFirstUse)
{
    constexpr int threads = 8;
    const pallon::Doc* seen[threads][2] = {};
    pallon::Keys resolved[threads];
    qmtest::runTogether (threads, [&] (int t) {
        const int kind = t % 2 == 0 ? 2 : 1;
        seen[t][0] = &pallon::builtInDocument (kind);
        seen[t][1] = &pallon::builtInDocument (3 - kind);
        resolved[t] = pallon::synth::resolveSection (pallon::builtInDocument (2), "4x12-closed edge");
    });
    for (int t = 0; t < threads; ++t)
    {
        const int kind = t % 2 == 0 ? 2 : 1;
        EXPECT_EQ (seen[t][0], &pallon::builtInDocument (kind));
        EXPECT_EQ (seen[t][1], &pallon::builtInDocument (3 - kind));
        EXPECT_EQ (resolved[t], resolved[0]);
    }
    EXPECT_EQ (pallon::builtInDocument (2).size(), 51u); // 59 sections less the 8 options
    EXPECT_FALSE (resolved[0].empty());
}
