/*
 * Gathers the timing and polarity data of a capture set into maps keyed by file name, and answers
 * delay questions from them. build makes one pass over the files and then decides whether the lags
 * map holds absolute lags, lags relative to the reference file, or nothing. lagOf scales a file's
 * lag to the running rate, while paddingFor and spreadOf measure how far a file falls short of the
 * largest lag in the table. The three queries are const and change nothing in the table.
 */
#include "capture/rigplayer/LagTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirelka::rigplayer
{
namespace
{
// The limits are tested before the cast because converting an out-of-range double to an integer is
// undefined. NaN gives 0, and -2.5 gives -3.
std::int32_t saturated (double value)
{
    if (std::isnan (value))
        return 0;
    const double r = std::round (value); // halves away from zero
    if (r >= (double) std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (r <= (double) std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return (std::int32_t) r;
}

bool usableCleanMatch (const device::CleanMatchSpec& m)
{
    if (m.lag_samples < 0 || m.lag_samples > 48000 || (m.polarity != 1 && m.polarity != -1) || m.allpass_hz.size() > 2)
        return false;
    return std::all_of (m.allpass_hz.begin(), m.allpass_hz.end(), [] (double hz) { return std::isfinite (hz) && hz >= 1.0; });
}
} // namespace

LagTable LagTable::build (const device::CaptureSet& captures)
{
    LagTable table;
    bool allLags = true, allInputLags = true;
    for (const auto& file : captures.files)
    {
        if (file.file.empty())
            continue;
        if (table.reference.empty())
            table.reference = file.file;
        // One named file without a value turns the flag off for the whole set, so lags never mixes
        // files that have a value with files that lack one.
        allLags = allLags && file.lag_samples.has_value();
        allInputLags = allInputLags && file.input_lag_samples.has_value();
        if (file.input_lag_samples.has_value())
            table.inputLags[file.file] = *file.input_lag_samples;
        if (file.polarity == -1)
            table.inverted[file.file] = true;
        if (file.clean_match.has_value() && usableCleanMatch (*file.clean_match))
        {
            const auto& m = *file.clean_match;
            CleanMatch match;
            match.lag = m.lag_samples;
            match.invert = m.polarity == -1;
            match.allpassA = m.allpass_hz.empty() ? 0.0 : m.allpass_hz[0];
            match.allpassB = m.allpass_hz.size() < 2 ? 0.0 : m.allpass_hz[1];
            table.cleanMatches[file.file] = match;
        }
    }

    if (allLags)
    {
        for (const auto& file : captures.files)
            if (! file.file.empty())
                table.lags[file.file] = *file.lag_samples;
    }
    else if (allInputLags && ! table.reference.empty())
    {
        table.relative = true;
        // Input lags of 100 for the reference and 130 for another file become 0 and 30. The 64-bit
        // base keeps the subtraction from overflowing before the range check.
        const std::int64_t base = table.inputLags.at (table.reference);
        for (const auto& [name, lag] : table.inputLags)
        {
            const std::int64_t difference = (std::int64_t) lag - base;
            if (difference < std::numeric_limits<std::int32_t>::min() || difference > std::numeric_limits<std::int32_t>::max())
            {
                // One difference that does not fit drops all of them, so no partly filled map
                // remains; inputLags keeps its entries.
                table.lags.clear();
                break;
            }
            table.lags[name] = (int) difference;
        }
    }

    if (table.lags.empty() && table.inputLags.empty() && table.inverted.empty() && table.cleanMatches.empty())
        return {};
    return table;
}

std::int32_t LagTable::lagOf (const std::string& name, double runningRate, double modelRate, std::int32_t extraLag,
                              std::int32_t offset) const
{
    double base = 0.0;
    // An input lag takes precedence over the lags map, and extraLag is then left out; it is added
    // only on the other branch, even for a name found in neither map.
    if (const auto input = inputLags.find (name); input != inputLags.end())
        base = input->second;
    else
    {
        const auto lag = lags.find (name);
        base = (lag == lags.end() ? 0.0 : (double) lag->second) + (double) extraLag;
    }
    const double tableRate = rate > 0.0 ? rate : modelRate;
    // A lag of 100 at a table rate of 48000 becomes 200 when running at 96000. Without two
    // positive rates the lag is used unscaled.
    const double scale = runningRate > 0.0 && tableRate > 0.0 ? runningRate / tableRate : 1.0;

    if (const auto match = cleanMatches.find (name); match != cleanMatches.end())
    {
        const auto& m = match->second;
        double matchScale = scale;
        if (m.rate > 0.0)
            matchScale = runningRate > 0.0 ? runningRate / m.rate : 1.0;
        // A clean match replaces base entirely. Its lag may have a rate of its own, but offset is
        // still scaled by the table's rate.
        return saturated ((double) m.lag * matchScale + (double) offset * scale);
    }
    return saturated (((double) offset + base) * scale);
}

double LagTable::paddingFor (const std::string& name, double runningRate,
                             const std::function<double (const std::string&)>& rateOf) const
{
    const auto own = inputLags.find (name);
    if (own == inputLags.end() || ! (runningRate > 0.0))
        return 0.0;
    const auto seconds = [&] (const std::string& file, int lag) {
        double r = rateOf ? rateOf (file) : 0.0;
        if (! (r > 0.0))
            r = runningRate;
        return (double) lag / r;
    };
    // Lags are compared in seconds because the files may have different rates. At 48000
    // throughout, an own lag of 100 against a largest of 148 gives 48 samples; the file with the
    // largest lag gets 0.
    const double mine = seconds (own->first, own->second);
    double largest = mine;
    for (const auto& [file, lag] : inputLags)
        largest = std::max (largest, seconds (file, lag));
    return (largest - mine) * runningRate;
}

std::int32_t LagTable::spreadOf (const std::string& name) const
{
    const auto own = lags.find (name);
    if (own == lags.end())
        return 0;
    // The distance is taken in 64 bits, since two 32-bit lags can lie further apart than 32 bits
    // can hold. It is not scaled to any rate.
    std::int64_t largest = own->second;
    for (const auto& entry : lags)
        largest = std::max<std::int64_t> (largest, entry.second);
    return (std::int32_t) std::min<std::int64_t> (largest - own->second, std::numeric_limits<std::int32_t>::max());
}
} // namespace mirelka::rigplayer
