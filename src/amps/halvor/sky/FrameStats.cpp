/*
 * Decides from frame times when the picture should get coarser or finer. Each call of note first
 * updates the statistics and the estimate of the display interval, then judges a running probe,
 * then looks for a reason to step down, and last for a reason to step up. A step down opens a
 * probe that later compares times before and after; a step up is judged by how soon the next step
 * down follows, which lengthens or shortens the hold for that level. Both leave a cooldown of 0.6
 * s during which no further step is taken.
 */
#include "amps/halvor/sky/FrameStats.h"

#include <algorithm>
#include <cmath>

namespace halvor
{
// At least one level is kept, since setLevel clamps to levelCount − 1 and needs a range that is
// not empty.
FrameStats::FrameStats (bool gate, int levels, std::vector<double> factors)
    : gpuGate (gate), levelCount (std::max (levels, 1)), factor (std::move (factors)),
      hold ((std::size_t) std::max (levels, 1), 18.0)
{
}

// Takes a copy because nth_element reorders it. An even count gives the upper middle: 1, 2, 3, 4
// gives 3.
double FrameStats::median (std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

double FrameStats::percentile (std::vector<double> values)
{
    if (values.empty())
        return 0;
    // Below 20 values this is index 0, the smallest.
    const auto at = values.begin() + (std::ptrdiff_t) (values.size() / 20);
    std::nth_element (values.begin(), at, values.end());
    return *at;
}

void FrameStats::setLevel (int newLevel)
{
    newLevel = std::clamp (newLevel, 0, levelCount - 1);
    if (newLevel == level)
        return;
    level = newLevel;
    if (levelCallback)
        levelCallback (level);
}

std::vector<double> FrameStats::framesAfter (double after) const
{
    std::vector<double> out;
    for (const auto& r : recent)
        if (r.clock > after)
            out.push_back (r.frameMs);
    return out;
}

std::vector<double> FrameStats::gpuAfter (double after) const
{
    std::vector<double> out;
    for (const auto& r : recent)
        if (r.clock > after && r.gpuMs > 0)
            out.push_back (r.gpuMs);
    return out;
}

// After a decision: a quiet spell, and the averages start again from the display interval.
void FrameStats::settle()
{
    cooldown = 0.6;
    overCount = 0;
    overTime = 0;
    // Late frames from the old level would otherwise count against the new one.
    meanFrame = refresh;
    meanGpu = 0;
    goodTime = 0;
}

namespace
{
double factorOf (const std::vector<double>& f, int i)
{
    return i >= 0 && (std::size_t) i < f.size() ? f[(std::size_t) i] : 1.0;
}
} // namespace

void FrameStats::note (double dt, double gpu, bool fixed)
{
    // The windscreen clamps dt, but one NaN here would poison meanFrame for good.
    if (! std::isfinite (dt) || ! (dt > 0))
        return;
    const double F = dt * 1000;

    clock += dt;
    window.push_back (F);
    while (window.size() > windowSize)
        window.pop_front();
    windowMedian = median ({ window.begin(), window.end() });
    windowWorst = *std::max_element (window.begin(), window.end());

    meanFrame += (F - meanFrame) * 0.15;

    // Unless the times are exact, a repeated value is taken for the old reading and not averaged
    // again.
    const bool fresh = gpu > 0 && std::isfinite (gpu) && (gpuExact || gpu != lastGpu);
    if (fresh)
    {
        lastGpu = gpu;
        meanGpu = meanGpu == 0 ? gpu : meanGpu + (gpu - meanGpu) * 0.05;
    }

    const bool gated = gpuGate && lastGpu > 0;
    // A GPU busy for less than half the frame means the frame was spent waiting: 5 ms of 16.7 is
    // ok, 10 ms is not.
    const bool ok = gated ? lastGpu < 0.5 * F : true;
    recent.push_back ({ clock, F, ok, gpuExact && fresh ? gpu : 0.0 });
    while (! recent.empty() && recent.front().clock < clock - 2)
        recent.pop_front();

    if (gated)
    {
        std::vector<double> okFrames;
        for (const auto& r : recent)
            if (r.ok)
                okFrames.push_back (r.frameMs);
        if (okFrames.size() >= 8)
            refresh = std::max (percentile (std::move (okFrames)), sixtyHz);
    }
    else
    {
        std::vector<double> frames;
        for (const auto& r : recent)
            frames.push_back (r.frameMs);
        const double p = percentile (std::move (frames));
        // Without GPU times the estimate only falls here, and by more than a tenth; a failed probe
        // is what raises it. From 33.3 ms, a fast point of 16.7 brings it back.
        if (p < 0.9 * refresh)
            refresh = std::max (p, sixtyHz);
    }

    if (fixed || clock < 1)
        return;

    cooldown = std::max (cooldown - dt, 0.0);

    if (probing && cooldown <= 0 && clock - probeStart >= 1)
    {
        // Skips the first 0.6 s after the switch and judges the rest.
        const double m = median (framesAfter (probeStart + 0.6));
        const double g = gpuExact ? median (gpuAfter (probeStart + 0.6)) : 0.0;
        // From 30 ms before, 28 ms after has failed (27 is the limit) and 24 ms has helped.
        const bool failed = g > 0 && probeGpuMs > 0 ? g >= 0.9 * probeGpuMs : m >= 0.9 * probeFrameMs;
        if (failed)
        {
            // The coarser level did not bring the time down by a tenth: go on down, or, at the
            // coarsest, take the time for the display's and go back.
            if (level < levelCount - 1)
            {
                // The probe goes on with a new start but keeps the times measured at the first
                // level, so the gain is judged over all the steps together.
                probeStart = clock;
                setLevel (level + 1);
            }
            else
            {
                refresh = std::max (m, sixtyHz);
                setLevel (probeFrom);
                probing = false;
            }
            settle();
            return;
        }
        probing = false;
    }

    if (upTo >= 0 && clock - lastUpAt >= 20)
    {
        // The last step up has lasted 20 s, so the wait for that level is halved, down to 18 s at
        // the least.
        hold[(std::size_t) upTo] = std::max (hold[(std::size_t) upTo] * 0.5, 18.0);
        upTo = -1;
    }

    overCount = F > 1.2 * refresh ? overCount + 1 : 0;
    overTime = meanFrame > 1.15 * refresh ? overTime + dt : 0.0;

    // With GPU times in use, late frames alone are not enough: a GPU below three quarters of the
    // interval is not what a coarser level would relieve.
    if (cooldown <= 0 && ! probing && level < levelCount - 1 && (! gated || lastGpu > 0.75 * refresh)
        && (overCount >= 8 || overTime >= 0.3))
    {
        bool two = meanFrame > 1.9 * refresh || (gated && lastGpu > 1.9 * refresh);
        if (upTo >= 0 && clock - lastUpAt < 6)
        {
            // The last step up failed at once: wait longer before the next one.
            hold[(std::size_t) upTo] = std::min (hold[(std::size_t) upTo] * 2, 600.0);
            two = false;
        }
        upTo = -1;
        probing = true;
        probeFrom = level;
        // Taken before setLevel, while the last 0.3 s still show the old level.
        probeFrameMs = median (framesAfter (clock - 0.3));
        probeGpuMs = gpuExact ? median (gpuAfter (clock - 0.3)) : 0.0;
        probeStart = clock;
        setLevel (level + (two ? 2 : 1));
        settle();
        return;
    }

    if (level == 0 || cooldown > 0 || probing)
    {
        goodTime = 0;
        return;
    }
    // Predicts the GPU time one level finer from the cost factors: 6 ms with factors 1 and 0.6
    // gives 10 ms, under the 11.7 allowed at 60 Hz.
    const bool good = gated && meanGpu > 0
                          ? meanGpu * factorOf (factor, level - 1) / factorOf (factor, level) < 0.7 * refresh
                          : F < 1.08 * refresh;
    // A single frame that is not good starts the wait again.
    goodTime = good && meanFrame < 1.05 * refresh ? goodTime + dt : 0.0;
    if (goodTime > hold[(std::size_t) level - 1])
    {
        lastUpAt = clock;
        upTo = level - 1;
        setLevel (level - 1);
        cooldown = 0.6;
        meanGpu = 0;
        goodTime = 0;
    }
}
} // namespace halvor
