#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace mirelka::analysis
{
/** The rolling history behind a scrolling two-signal picture: per column the minimum and
    maximum of two signals over samplesPerColumn samples, with the second signal's column
    scaled by the smoothed level ratio of the two, so a quiet capture output lines up with
    its input on screen. The ring of `columns` columns spans about three seconds.

    2^bits values are stored, four rings of 2^bits / 4 floats. One writer (the audio thread)
    folds samples with write(); readers on the message thread read the rings, writeColumn and
    filledColumns while it runs. Every field a reader looks at is a relaxed atomic, so reading
    during a write is defined (a column may show half old, half new for one frame).
    A view changes the column count with requestColumns(); the writer takes the request over
    at the start of its next block, so the count and the cleared fields never change under it.
    Audio thread: safe (write). */
template <int bits>
class RollingSpectrumTapT
{
public:
    static_assert (bits >= 4 && bits <= 20, "a tap holds 16 to 2^20 values");

    /** Floats in each of the four rings. */
    static constexpr int ringSize = (1 << bits) / 4;
    /** A column whose two RMS levels both lie below this is drawn as silence. */
    static constexpr float silenceRms = 3.2e-4f;
    /** Limits of the second signal's scale. */
    static constexpr float minRatio = 0.05f, maxRatio = 20.0f;

    using Ring = std::array<std::atomic<float>, (size_t) ringSize>;

    Ring firstMin, firstMax, secondMin, secondMax;      ///< per column: minimum and maximum of each signal
    std::atomic<std::int32_t> samplesPerColumn { 240 }; ///< samples folded into one column
    std::atomic<std::int32_t> columns { 640 };          ///< columns in use, 1 .. ringSize
    double sampleRate = 48000.0;                        ///< rate of the samples, Hz
    std::atomic<std::int32_t> writeColumn { 0 };        ///< the column being filled
    std::int32_t sampleCount = 0;                       ///< samples already folded into it (writer only)
    std::atomic<std::int32_t> columnSamples { 0 };      ///< sampleCount as published after each write, for readers
    double firstSquares = 0.0;                          ///< sum of the first signal's squares in the column (writer only)
    double secondSquares = 0.0;                         ///< sum of the second signal's squares in the column (writer only)
    float firstLevel = 0.0f;                            ///< smoothed RMS of the first signal (writer only)
    float secondLevel = 0.0f;                           ///< smoothed RMS of the second signal (writer only)
    std::atomic<float> levelRatio { 1.0f };             ///< first / second smoothed level, scales the second signal
    float decay = 0.99f;                                ///< per-column level smoothing factor
    std::atomic<std::int32_t> filledColumns { 0 };      ///< counts finished columns; 0: nothing to show

    /** Empty rings with the defaults. */
    RollingSpectrumTapT() { clearRings(); }

    RollingSpectrumTapT (const RollingSpectrumTapT&) = delete;
    RollingSpectrumTapT& operator= (const RollingSpectrumTapT&) = delete;

    /** Sets the rate, derives the column length (about three seconds across the ring) and
        the level smoothing (1.75 s at the column rate), and empties the picture. The writer
        must be idle: the processor's prepare step, or the writer itself taking a request. */
    void prepare (double rateHz) noexcept
    {
        sampleRate = rateHz;
        const double perColumn = 3.0 * rateHz / (double) std::max (1, columns.load (std::memory_order_relaxed));
        // The comparison also sends NaN and huge rates to 1 before the conversion.
        const int spc = perColumn > 1.0 && perColumn < 2147483647.0 ? (int) perColumn : 1;
        samplesPerColumn.store (spc, std::memory_order_relaxed);
        decay = (float) std::exp (-1.0 / (std::max (rateHz / (double) spc, 1.0) * 1.75));
        clearRings();
        levelRatio.store (1.0f, std::memory_order_relaxed);
        writeColumn.store (0, std::memory_order_relaxed);
        sampleCount = 0;
        columnSamples.store (0, std::memory_order_relaxed);
        firstLevel = secondLevel = 0.0f;
        filledColumns.store (0, std::memory_order_release);
    }

    /** Message thread: asks the writer to use this many columns (limited to 1 .. ringSize)
        and to start the picture afresh at its next block. */
    void requestColumns (int count) noexcept
    {
        requestedColumns.store (std::clamp (count, 1, ringSize), std::memory_order_release);
    }

    /** The column count a view asked for and the writer has not taken over yet; 0 for none. */
    int pendingColumns() const noexcept { return requestedColumns.load (std::memory_order_acquire); }

    /** Audio thread: takes over a pending column request, then folds n sample pairs. */
    void write (const float* first, const float* second, int n) noexcept
    {
        if (const int wanted = requestedColumns.exchange (0, std::memory_order_acq_rel); wanted > 0)
        {
            columns.store (wanted, std::memory_order_relaxed);
            prepare (sampleRate);
        }
        if (first == nullptr || second == nullptr)
            return;
        const int spc = samplesPerColumn.load (std::memory_order_relaxed);
        const int count = std::clamp (columns.load (std::memory_order_relaxed), 1, ringSize);
        int column = writeColumn.load (std::memory_order_relaxed);
        if (column < 0 || column >= count)
            column = 0;
        // Kept in locals across the block; stored once per sample that changes them.
        float aMin = 0.0f, aMax = 0.0f, bMin = 0.0f, bMax = 0.0f;
        if (sampleCount > 0)
        {
            aMin = firstMin[(size_t) column].load (std::memory_order_relaxed);
            aMax = firstMax[(size_t) column].load (std::memory_order_relaxed);
            bMin = secondMin[(size_t) column].load (std::memory_order_relaxed);
            bMax = secondMax[(size_t) column].load (std::memory_order_relaxed);
        }
        for (int i = 0; i < n; ++i)
        {
            const float a = first[i], b = second[i];
            if (sampleCount == 0)
            {
                aMin = aMax = a;
                bMin = bMax = b;
            }
            else
            {
                aMin = std::min (aMin, a);
                aMax = std::max (aMax, a);
                bMin = std::min (bMin, b);
                bMax = std::max (bMax, b);
            }
            firstSquares += (double) a * (double) a;
            secondSquares += (double) b * (double) b;
            ++sampleCount;
            if (sampleCount < spc)
                continue;

            const double divisor = spc < 2 ? 1.0 : (double) spc;
            const float rmsA = (float) std::sqrt (firstSquares / divisor);
            const float rmsB = (float) std::sqrt (secondSquares / divisor);
            firstSquares = secondSquares = 0.0;
            if (std::max (rmsA, rmsB) < silenceRms)
            {
                aMin = aMax = bMin = bMax = 0.0f;
                firstLevel *= decay;
                secondLevel *= decay;
            }
            else
            {
                firstLevel = decay * firstLevel + (1.0f - decay) * rmsA;
                secondLevel = decay * secondLevel + (1.0f - decay) * rmsB;
                float ratio = levelRatio.load (std::memory_order_relaxed);
                if (secondLevel > 1e-6f && firstLevel > 1e-6f)
                {
                    ratio = std::clamp (firstLevel / secondLevel, minRatio, maxRatio);
                    levelRatio.store (ratio, std::memory_order_relaxed);
                }
                bMin *= ratio;
                bMax *= ratio;
            }
            store (column, aMin, aMax, bMin, bMax);
            sampleCount = 0;
            column = (column + 1) % count;
            writeColumn.store (column, std::memory_order_relaxed);
            filledColumns.fetch_add (1, std::memory_order_release);
        }
        if (sampleCount > 0)
            store (column, aMin, aMax, bMin, bMax);
        columnSamples.store (sampleCount, std::memory_order_relaxed);
    }

private:
    void store (int column, float aMin, float aMax, float bMin, float bMax) noexcept
    {
        firstMin[(size_t) column].store (aMin, std::memory_order_relaxed);
        firstMax[(size_t) column].store (aMax, std::memory_order_relaxed);
        secondMin[(size_t) column].store (bMin, std::memory_order_relaxed);
        secondMax[(size_t) column].store (bMax, std::memory_order_relaxed);
    }

    void clearRings() noexcept
    {
        for (auto* ring : { &firstMin, &firstMax, &secondMin, &secondMax })
            for (auto& v : *ring)
                v.store (0.0f, std::memory_order_relaxed);
    }

    std::atomic<std::int32_t> requestedColumns { 0 };
};

/** The device scope's tap: 16384 values, four rings of 4096 columns. */
using RollingSpectrumTap = RollingSpectrumTapT<14>;
} // namespace mirelka::analysis
