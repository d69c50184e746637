#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

namespace halvor
{
/** The frame-time governor of the Corvane sky: watches frame times (and GPU times when the
    pipeline measures them) and moves the quality level between 0 (finest) and levelCount − 1.
    It steps down at once when frames run late and probes whether that helped; it steps up
    only after frames have stayed on time for a hold that it learns per level. Fed scripted
    times it decides the same way every time: it reads no clock of its own.

    Render thread only. */
class FrameStats
{
public:
    /** gpuGate: GPU times may veto decisions; factors: each level's relative cost. */
    FrameStats (bool gpuGate, int levelCount, std::vector<double> factors);

    /** One frame of dt seconds, with its GPU time in ms (0 or less: none). fixed (a quality
        fixed by the view's options) keeps the statistics and decides nothing. A dt that is not
        a positive finite number is skipped. */
    void note (double dt, double gpuMs, bool fixed);
    /** Clamps to the levels; a change is stored and handed to levelCallback. */
    void setLevel (int newLevel);

    /** The element at n / 2 of the sorted values; 0 for none. */
    static double median (std::vector<double> values);
    /** The element at floor(n / 20) of the sorted values (the 5 % point); 0 for none. */
    static double percentile (std::vector<double> values);

    static constexpr double sixtyHz = 16.666666666666668; ///< ms, the least display interval assumed
    static constexpr std::size_t windowSize = 60;

    struct Record
    {
        double clock; ///< s
        double frameMs;
        bool ok;      ///< the frame waited for the display (or no GPU time says otherwise)
        double gpuMs; ///< a fresh exact GPU time, 0 when none
    };

    std::function<void (int)> levelCallback;
    bool gpuGate;
    bool gpuExact = false; ///< every GPU time handed in is this frame's own measurement
    const int levelCount;
    const std::vector<double> factor;
    int level = 0;
    double refresh = sixtyHz; ///< ms, the estimated display interval
    double clock = 0;
    double lastGpu = 0, meanFrame = sixtyHz, meanGpu = 0;
    int overCount = 0;
    double overTime = 0, goodTime = 0, cooldown = 0;
    std::vector<double> hold; ///< seconds of good frames before stepping up to each level
    double lastUpAt = -1e9;
    int upTo = -1;
    bool probing = false;
    int probeFrom = 0;
    double probeStart = 0, probeFrameMs = 0, probeGpuMs = 0;
    std::deque<double> window; ///< the last 60 frame times, oldest first
    double windowMedian = 0, windowWorst = 0;
    std::deque<Record> recent; ///< the last 2 s of frames

private:
    /** Frame or GPU times (> 0) of the records after a clock value. */
    std::vector<double> framesAfter (double after) const;
    std::vector<double> gpuAfter (double after) const;
    void settle();
};
} // namespace halvor
