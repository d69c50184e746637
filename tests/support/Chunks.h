#pragma once

// The whole-block, single-sample and uneven-chunk check that every stateful processor's
// tests make: the same render cut three ways gives the same output.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>

namespace qmtest
{
/** Uneven chunk lengths to repeat, so block edges land everywhere. */
inline constexpr int chunkPattern[] = { 1, 17, 64, 3, 128, 5, 40 };

/** Walks total samples in chunks: nextChunk (k) is the k-th chunk's length, cut short at the
    end and at every edge (where a test changes settings), so that no chunk crosses one.
    Calls play (start, length) for each chunk in order. */
template <typename NextChunk, typename Play>
void inChunks (std::size_t total, NextChunk nextChunk, Play play, std::initializer_list<std::size_t> edges = {})
{
    for (std::size_t i = 0, k = 0; i < total; ++k)
    {
        std::size_t n = std::min<std::size_t> ((std::size_t) nextChunk (k), total - i);
        for (std::size_t edge : edges)
            if (i < edge && i + n > edge)
                n = edge - i;
        play (i, n);
        i += n;
    }
}

/** One render cut three ways. */
template <typename Signal>
struct ThreeCuts
{
    Signal whole;  ///< in blocks of the whole length
    Signal single; ///< one sample at a time
    Signal uneven; ///< in the uneven pattern, or the test's own uneven cut
};

/** Renders three times: render (nextChunk) plays its signal in the chunks nextChunk gives and
    returns the output. Whole blocks are wholeLength long; the uneven cut is chunkPattern's
    unless the test gives its own. */
template <typename Render, typename Uneven>
auto renderThreeWays (Render render, int wholeLength, Uneven uneven)
{
    using Signal = decltype (render ([] (std::size_t) { return 1; }));
    return ThreeCuts<Signal> { render ([wholeLength] (std::size_t) { return wholeLength; }),
                               render ([] (std::size_t) { return 1; }), render (uneven) };
}

template <typename Render>
auto renderThreeWays (Render render, int wholeLength)
{
    return renderThreeWays (render, wholeLength, [] (std::size_t k) { return chunkPattern[k % 7]; });
}

/** Single samples and uneven chunks give the whole blocks' output within the tolerance,
    sample by sample; the first sample that does not stops the check. */
template <typename Signal>
void expectCutsAgree (const ThreeCuts<Signal>& cuts, float tolerance)
{
    for (std::size_t i = 0; i < cuts.whole.size(); ++i)
    {
        ASSERT_NEAR (cuts.single[i], cuts.whole[i], tolerance) << i;
        ASSERT_NEAR (cuts.uneven[i], cuts.whole[i], tolerance) << i;
    }
}
} // namespace qmtest
