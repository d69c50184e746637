// The clean-match fit queue of the captured block: which model files to fit, one fit at a
// time on the capture pool, and how results join the player's lag table. Nothing is planned
// while fitsEnabled is false; the measurement itself (fitOne) is the fit engine's.

#include "capture/core/CapturedBlock.h"

namespace core
{
using mirelka::rigplayer::CleanMatch;

void CapturedBlock::planFits()
{
    asks.clear();
    fits.clear();
    rigMatches.clear();
    // Off until the processor's first clean-blend update; the plan itself comes with the
    // fit engine, so no ask is queued yet.
    if (! fitsEnabled || current == nullptr || ! player.loaded)
        return;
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
    pool->addJob ([this, token, ask, noted]
    {
        auto found = std::make_shared<std::map<std::string, CleanMatch>> (fitOne (*ask));
        juce::MessageManager::callAsync ([block = this, token, noted, found]
        {
            if (token.lock() == nullptr)
                return;
            block->fitBusy = false;
            block->storeFit (noted, *found);
        });
    });
}

std::map<std::string, CleanMatch> CapturedBlock::fitOne (const FitAsk&)
{
    return {};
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
    auto table = player.lagTable;
    table.cleanMatches = rigMatches;
    for (const auto& [name, match] : found)
        table.cleanMatches.emplace (name, match);
    player.adoptLagTable (table, false);
    player.lagTable = table;
    if (player.loaded)
        player.refreshSlotDelays();
    player.rebuildAlignment();
}
} // namespace core
