// The clean-match fit queue of the captured block: which model files to fit, one fit at a
// time on the capture pool, and how results join the player's lag table. Nothing is planned
// until enableFits; the measurement and the search are the fit engine's.

#include "capture/core/CapturedBlock.h"

#include "capture/core/FitEngine.h"

#include <algorithm>

namespace core
{
using mirelka::rigplayer::CleanMatch;

void CapturedBlock::enableFits()
{
    if (fitsOn)
        return;
    fitsOn = true;
    planFits();
}

void CapturedBlock::planFits()
{
    asks.clear();
    fits.clear();
    rigMatches.clear();
    // Off until the processor's first clean-blend update.
    if (! fitsOn || current == nullptr || ! player_.isLoaded())
        return;
    const auto& captures = player_.loadedStage().captures;
    rigMatches = mirelka::rigplayer::LagTable::build (captures).cleanMatches;
    const auto stated = [this] (const device::RigFile& f) { return f.file.empty() || rigMatches.count (f.file) != 0; };
    if (std::all_of (captures.files.begin(), captures.files.end(), stated))
        return;

    // Keyed by what is on disk now: a single model's pack records no time of its own, and a
    // pack file replaced since the scan must not reuse the old fits.
    const auto onDisk = current->file.getLastModificationTime().toMilliseconds();
    fitKey = current->file.getFullPathName() + "|" + juce::String (onDisk != 0 ? onDisk : current->modified);
    if (const auto cached = fitCache.find (fitKey); cached != fitCache.end())
    {
        if (! cached->second.empty())
            applyFits (cached->second);
        return;
    }

    for (const auto& file : captures.files)
    {
        if (stated (file))
            continue;
        const bool queued = std::any_of (asks.begin(), asks.end(),
                                         [&] (const FitAsk& a) { return a.captures.files.front().file == file.file; });
        if (queued)
            continue;
        FitAsk ask;
        ask.pack = current;
        ask.captures = captures;
        ask.captures.files = { file };
        ask.inputDb = player_.loadedStage().input_db;
        ask.lags = player_.lags();
        asks.push_back (std::move (ask));
    }
}

void CapturedBlock::serveFit (juce::ThreadPool* pool)
{
    if (fitBusy || asks.empty() || pool == nullptr)
        return;
    auto ask = std::make_shared<FitAsk> (std::move (asks.front()));
    asks.erase (asks.begin());
    const auto noted = generation;
    fitBusy = true;
    std::weak_ptr<int> token = alive;
    pool->addJob ([this, token, ask, noted] {
        auto found = std::make_shared<std::map<std::string, CleanMatch>> (fitOne (*ask));
        juce::MessageManager::callAsync ([block = this, token, noted, found] {
            if (token.lock() == nullptr)
                return;
            block->fitBusy = false;
            block->storeFit (noted, *found);
        });
    });
}

std::map<std::string, CleanMatch> CapturedBlock::fitOne (const FitAsk& ask)
{
    return fitModels (ask.captures, readerOf (ask.pack), ask.lags, ask.inputDb, 48000.0);
}

void CapturedBlock::storeFit (std::int32_t fitGeneration, std::map<std::string, CleanMatch> results)
{
    if (fitGeneration != generation)
        return;
    for (auto& [name, match] : results)
        fits[name] = match;
    if (! results.empty())
        applyFits (fits);
    if (asks.empty() && ! fitBusy)
        fitCache[fitKey] = fits;
}

void CapturedBlock::applyFits (const std::map<std::string, CleanMatch>& found)
{
    auto table = player_.lags();
    table.cleanMatches = rigMatches;
    for (const auto& [name, match] : found)
        table.cleanMatches.emplace (name, match);
    player_.takeLagTable (table);
}
} // namespace core
