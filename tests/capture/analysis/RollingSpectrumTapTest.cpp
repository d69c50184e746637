// The device scope's column history: preparation figures, the fold against a numpy model of
// the same samples, and a column change while the writer runs.

#include "capture/analysis/RollingSpectrumTap.h"

#include "support/AllocationGuard.h"
#include "support/Fixtures.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

namespace
{
using Tap = mirelka::analysis::RollingSpectrumTapT<14>;

// A column covers three seconds of audio divided by the column count, cut to a whole number and at
// least 1: 3 * 44100 / 64 = 2067.19 gives 2067. Rates of zero and below are expected to act like a
// rate of 1.
TEST (RollingSpectrumTap, PrepareFigures)
{
    const struct
    {
        double rate;
        int columns;
        int samples;
        // Smoothing factor per column for a time constant of 1.75 seconds, so it depends on how
        // many columns pass in a second.
        double decay;
    } cases[] = {
        { 48000.0, 640, 225, std::exp (-1.0 / (48000.0 / 225.0 * 1.75)) },
        { 100.0, 4096, 1, std::exp (-1.0 / 175.0) },
        { 0.0, 640, 1, std::exp (-1.0 / 1.75) },
        { 44100.0, 64, 2067, std::exp (-1.0 / (44100.0 / 2067.0 * 1.75)) },
        { -5.0, 640, 1, std::exp (-1.0 / 1.75) },
    };
    // Plain numbers check the table's own formula: 48000 / 225 * 1.75 is 373.33 columns, and exp
    // (-1 / 373.33) is 0.997325.
    EXPECT_NEAR (cases[0].decay, 0.997325, 1e-6);
    EXPECT_NEAR (cases[1].decay, 0.994302, 1e-6);
    for (const auto& c : cases)
    {
        auto tap = std::make_unique<Tap>();
        EXPECT_EQ (tap->samplesPerColumn.load(), 240) << "default";
        EXPECT_FLOAT_EQ (tap->decay, 0.99f) << "default";
        // A used tap comes back empty.
        std::vector<float> noise (5000, 0.3f);
        // At the default 240 samples a column this fills 20 columns and leaves 200 samples in the
        // next, so both the column counters and sampleCount have something to reset.
        tap->write (noise.data(), noise.data(), (int) noise.size());
        ASSERT_GT (tap->filledColumns.load(), 0);
        // The count has to be in place before prepare, which works out samplesPerColumn from it.
        tap->columns = c.columns;
        tap->prepare (c.rate);
        EXPECT_EQ (tap->samplesPerColumn.load(), c.samples) << c.rate;
        EXPECT_FLOAT_EQ (tap->decay, (float) c.decay) << c.rate;
        EXPECT_EQ (tap->filledColumns.load(), 0);
        EXPECT_EQ (tap->writeColumn.load(), 0);
        EXPECT_EQ (tap->sampleCount, 0);
        EXPECT_EQ (tap->levelRatio.load(), 1.0f);
        EXPECT_EQ (tap->firstLevel, 0.0f);
        for (const auto* ring : { &tap->firstMin, &tap->firstMax, &tap->secondMin, &tap->secondMax })
            EXPECT_EQ ((*ring)[0].load(), 0.0f);
    }
}

// A numpy model of the fold: per column min and max, RMS over the column, silence below
// 3.2e-4, smoothed levels and the clamped ratio scaling the second signal's column.
std::vector<double> numpyColumns (const std::vector<float>& first, const std::vector<float>& second, int spc, float decay)
{
    qmtest::TempDir dir;
    const auto a = dir.path() / "a.f32", b = dir.path() / "b.f32";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before Python reads it.
    std::ofstream (a, std::ios::binary).write ((const char*) first.data(), (std::streamsize) (first.size() * sizeof (float)));
    std::ofstream (b, std::ios::binary).write ((const char*) second.data(), (std::streamsize) (second.size() * sizeof (float)));
    std::ostringstream script;
    // Seventeen digits carry a double through text unchanged, so the model smooths with the very
    // decay the tap uses.
    script.precision (17);
    // The levels are updated before the ratio, so a column is scaled by the ratio it has itself
    // just moved. Silence lets both levels decay but leaves the ratio alone. Levels of 0.5 and
    // 0.001 would ask for a ratio of 500 and get 20.
    script << "import numpy as np\n"
           << "a = np.fromfile('" << a.string() << "', dtype=np.float32).astype(np.float64)\n"
           << "b = np.fromfile('" << b.string() << "', dtype=np.float32).astype(np.float64)\n"
           << "spc = " << spc << "\ndecay = " << (double) decay << "\n"
           << "fl = sl = 0.0\nratio = 1.0\nrows = []\n"
           << "for c in range(len(a) // spc):\n"
           << "    x = a[c*spc:(c+1)*spc]; y = b[c*spc:(c+1)*spc]\n"
           << "    d = spc if spc >= 2 else 1\n"
           << "    ra = np.sqrt(np.sum(x*x) / d); rb = np.sqrt(np.sum(y*y) / d)\n"
           << "    if max(ra, rb) < 3.2e-4:\n"
           << "        fl *= decay; sl *= decay; v = [0, 0, 0, 0]\n"
           << "    else:\n"
           << "        fl = decay*fl + (1-decay)*ra; sl = decay*sl + (1-decay)*rb\n"
           << "        if sl > 1e-6 and fl > 1e-6: ratio = min(max(fl/sl, 0.05), 20.0)\n"
           << "        v = [x.min(), x.max(), y.min()*ratio, y.max()*ratio]\n"
           << "    rows.append(v + [ratio])\n"
           << "print(' '.join('%.9g' % v for r in rows for v in r))\n";
    // The result is one flat list with five numbers per column: first min and max, scaled second
    // min and max, then the ratio. Column c starts at index 5 * c.
    return qmtest::parseNumbers (qmtest::runPython (script.str()));
}

TEST (RollingSpectrumTap, ColumnsMatchANumpyModel)
{
    auto tap = std::make_unique<Tap>();
    tap->columns = 64;
    // The low rate keeps columns short: 3 * 2000 / 64 = 93.75, cut to 93 samples.
    tap->prepare (2000.0);
    const int spc = tap->samplesPerColumn.load();
    ASSERT_EQ (spc, 93);

    // Segments of 150 columns: an ordinary ratio, silence, an output so quiet or so loud that
    // the ratio clamps, an output that stops while the input goes on, a barely audible pair.
    struct Segment
    {
        float inLevel, outLevel;
    };
    // At 2000 / 93 * 1.75 = 37.6 columns per time constant, 150 columns leave about 2% of the
    // level before. That is long enough for the smoothed ratio to run into its limits.
    const Segment segments[] = { { 0.5f, 0.1f }, { 1e-4f, 0.0f }, { 0.5f, 1e-3f }, { 0.01f, 1.0f }, { 0.3f, 0.0f }, { 4e-4f, 3e-4f }, { 0.2f, 0.25f } };
    std::mt19937 random (7);
    std::uniform_real_distribution<float> jitter (-1.0f, 1.0f);
    std::vector<float> first, second;
    for (const auto& s : segments)
        for (int i = 0; i < 150 * spc; ++i)
        {
            // Both signals take their phase from the same sample index, read before either push;
            // the second runs 1.3 times as fast, so their extremes fall on different samples.
            const float phase = (float) first.size() * 0.37f;
            first.push_back (s.inLevel * (std::sin (phase) + 0.2f * jitter (random)));
            second.push_back (s.outLevel * (std::sin (phase * 1.3f + 0.5f) + 0.2f * jitter (random)));
        }
    const auto model = numpyColumns (first, second, spc, tap->decay);
    const int columnCount = (int) first.size() / spc;
    ASSERT_EQ ((int) model.size(), columnCount * 5);

    // Uneven blocks, each finishing fewer columns than the ring holds, read as they finish.
    int read = 0, worstColumn = -1;
    double worst = 0.0;
    // At most 92 samples carried over plus 700 new ones finish 8 columns, far below the ring's 64,
    // so no column is overwritten before it is compared.
    std::uniform_int_distribution<int> sizes (1, 700);
    for (std::size_t pos = 0; pos < first.size();)
    {
        const int n = std::min<int> (sizes (random), (int) (first.size() - pos));
        tap->write (first.data() + pos, second.data() + pos, n);
        pos += (std::size_t) n;
        // filledColumns counts on past the ring's size, so the slot is the remainder: column 70 is
        // found in slot 6.
        for (; read < tap->filledColumns.load(); ++read)
        {
            const auto k = (size_t) (read % 64);
            const double got[4] { tap->firstMin[k], tap->firstMax[k], tap->secondMin[k], tap->secondMax[k] };
            for (int v = 0; v < 4; ++v)
            {
                const double want = model[(size_t) read * 5 + (size_t) v];
                // The error is relative, with a floor of 1e-6 under the divisor so that silent
                // columns, where the model says 0, don't divide by zero.
                const double error = std::abs (got[v] - want) / std::max (1e-6, std::abs (want));
                if (error > worst)
                {
                    worst = error;
                    worstColumn = read;
                }
            }
        }
    }
    EXPECT_EQ (read, columnCount);
    EXPECT_LT (worst, 1e-4) << "column " << worstColumn;
    EXPECT_NEAR (tap->levelRatio.load(), model.back(), 1e-4 * model.back());

    // The model itself went through every clamp and the silence rule.
    bool clampedHigh = false, clampedLow = false, silent = false;
    // Exact comparison works here because a clamped ratio is the limit itself and a silent row is
    // literal zeros. Both maxima must be zero, since a stopped output alone also gives a zero
    // second maximum.
    for (int c = 0; c < columnCount; ++c)
    {
        clampedHigh = clampedHigh || model[(size_t) c * 5 + 4] == 20.0;
        clampedLow = clampedLow || model[(size_t) c * 5 + 4] == 0.05;
        silent = silent || (model[(size_t) c * 5 + 1] == 0.0 && model[(size_t) c * 5 + 3] == 0.0);
    }
    EXPECT_TRUE (clampedHigh && clampedLow && silent);
}

TEST (RollingSpectrumTap, AColumnBeingFilledHoldsItsRunningExtremes)
{
    auto tap = std::make_unique<Tap>();
    tap->prepare (48000.0);
    const float a[] { 0.2f, -0.5f, 0.1f }, b[] { -0.1f, 0.4f, 0.3f };
    tap->write (a, b, 1);
    // The slot holds 0 after prepare, so merely taking the minimum with it would leave 0 here
    // instead of 0.2, and the maximum below would be 0 instead of -0.1.
    EXPECT_EQ (tap->firstMin[0].load(), 0.2f) << "the first sample sets all four";
    EXPECT_EQ (tap->secondMax[0].load(), -0.1f);
    tap->write (a + 1, b + 1, 2);
    EXPECT_EQ (tap->firstMin[0].load(), -0.5f);
    EXPECT_EQ (tap->firstMax[0].load(), 0.2f);
    EXPECT_EQ (tap->secondMin[0].load(), -0.1f);
    EXPECT_EQ (tap->secondMax[0].load(), 0.4f);
    EXPECT_EQ (tap->sampleCount, 3);
    EXPECT_EQ (tap->filledColumns.load(), 0);
}

// A view changes the column count and reads the picture while the writer runs.
TEST (RollingSpectrumTapConcurrency, ColumnChangesDuringAudio)
{
    auto tap = std::make_unique<Tap>();
    tap->prepare (48000.0);
    std::atomic<bool> stop { false };
    std::atomic<std::size_t> writerAllocations { 0 };
    std::atomic<int> badColumn { 0 };
    std::thread writer ([&] {
        std::vector<float> a (512), b (512);
        for (size_t i = 0; i < a.size(); ++i)
        {
            a[i] = 0.5f * std::sin ((float) i * 0.05f);
            b[i] = 0.1f * std::sin ((float) i * 0.07f);
        }
        // The guard starts after the buffers are built, so that only what happens in the write
        // loop is counted.
        qmtest::AllocationGuard guard;
        int n = 1;
        while (! stop.load())
        {
            tap->write (a.data(), b.data(), n);
            // Block sizes run 1, 39, 77 and so on, and the remainder keeps them between 1 and 512,
            // the length of the buffers.
            n = (n + 37) % 512 + 1;
            if (tap->writeColumn.load() >= tap->columns.load())
                badColumn.fetch_add (1);
        }
        writerAllocations = guard.allocations() + guard.frees();
    });

    std::mt19937 random (3);
    std::uniform_int_distribution<int> counts (64, 4096);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (1500);
    int lastAsked = 640;
    float sum = 0.0f;
    while (std::chrono::steady_clock::now() < end)
    {
        lastAsked = counts (random);
        tap->requestColumns (lastAsked);
        for (int i = 0; i < 200; ++i)
        {
            // The count is read once, so the index stays below it even if the writer changes the
            // count in between. Adding shown - 1 steps back one column and wraps: write column 0
            // of 640 gives 639.
            const int shown = tap->columns.load();
            const int at = (tap->writeColumn.load() + shown - 1) % shown;
            sum += tap->firstMax[(size_t) at].load() - tap->secondMin[(size_t) at].load() + tap->levelRatio.load();
            std::this_thread::yield();
        }
        (void) tap->filledColumns.load();
    }
    // The writer takes the last request over at its next block.
    while (tap->pendingColumns() != 0)
        std::this_thread::yield();
    // The writer may stop only after the wait above, since it is the one that takes requests over;
    // stopped sooner, it could leave that loop waiting forever.
    stop.store (true);
    writer.join();
    EXPECT_TRUE (std::isfinite (sum));
    EXPECT_EQ (tap->columns.load(), lastAsked);
    EXPECT_EQ (tap->samplesPerColumn.load(), std::max (1, (int) (3.0 * 48000.0 / lastAsked)));
    EXPECT_EQ (badColumn.load(), 0);
    EXPECT_EQ (writerAllocations.load(), 0u);
}
} // namespace
