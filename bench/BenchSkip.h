#pragma once

// The one way a benchmark gives up when what it measures cannot run here (no display, no
// OpenGL context, no factory data): skipped, saying why, instead of timing nothing.

#include <benchmark/benchmark.h>

/** Skips the benchmark with why (a C string) and returns from the function, with the value
    given after it if the function returns one, when the condition holds. */
#define QM_BENCH_SKIP_IF(state, condition, why, ...) \
    if (condition)                                   \
    {                                                \
        (state).SkipWithError (why);                 \
        return __VA_ARGS__;                          \
    }                                                \
    else                                             \
        (void) 0
