#pragma once

// The GL screen of a benchmark: made, or the benchmark skipped saying why there is none.

#include "support/gl/GlKit.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace qmtest
{
/** A shown GL screen, or null with the benchmark skipped when the display offers no context. */
inline std::unique_ptr<GlScreen> screenOrSkip (benchmark::State& state, int width = 64, int height = 64)
{
    auto screen = std::make_unique<GlScreen> (width, height);
    if (! screen->unavailable.empty())
    {
        state.SkipWithError (screen->unavailable.c_str());
        return nullptr;
    }
    return screen;
}
} // namespace qmtest
