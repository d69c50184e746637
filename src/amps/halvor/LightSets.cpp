/*
 * Keeps up to three light records in step with the wanted scale. A request is met from the slot,
 * then from the shared cache, and only then by making the record, at once or in a job on the pool.
 * The job posts its record back to the message thread, where it enters the cache and, if its scale
 * is still wanted, the slot. Slots, flags and cache are touched on that thread alone, so they need
 * no mutex.
 */
#include "amps/halvor/LightSets.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvor
{
namespace
{
// Scales that round to the same thousandth share an entry: 1.2341 and 1.2344 both give 1234.
std::pair<int, int> keyOf (int light, float scale) { return { light, (int) std::lround (scale * 1000.0f) }; }

bool validLight (int light) { return light >= 0 && light < 3; }
} // namespace

std::map<std::pair<int, int>, std::weak_ptr<CabinLight>>& lightCache()
{
    static std::map<std::pair<int, int>, std::weak_ptr<CabinLight>> cache;
    return cache;
}

bool sameScale (float a, float b)
{
    const float size = std::max (std::abs (a), std::abs (b));
    return std::abs (a - b) <= std::max (size * std::numeric_limits<float>::epsilon(), std::numeric_limits<float>::min());
}

LightSets::LightSets (LightMaker m) : maker (m ? std::move (m) : LightMaker (&makeCabinLight)) {}

LightSets::~LightSets()
{
    // A completion already posted finds alive false and drops its record.
    *alive = false;
    // Waits up to 10 s for a running job. Jobs and posted completions hold their own copy of the
    // token, so resetting alive below does not free the flag they test.
    pool->removeAllJobs (true, 10000);
    pool.reset();
    alive.reset();
    sets = {};
    onReady = nullptr;
}

std::shared_ptr<CabinLight> LightSets::cached (int light, float at) const
{
    auto& cache = lightCache();
    const auto found = cache.find (keyOf (light, at));
    return found == cache.end() ? nullptr : found->second.lock();
}

const CabinLight* LightSets::get (int light, bool now)
{
    if (! validLight (light))
        return nullptr;
    const auto i = (std::size_t) light;
    if (sets[i] != nullptr && sameScale (madeAt[i], wanted))
        return sets[i].get();
    if (auto shared = cached (light, wanted))
    {
        sets[i] = std::move (shared);
        madeAt[i] = wanted;
        return sets[i].get();
    }
    if (now)
    {
        sets[i] = maker (light, wanted);
        madeAt[i] = wanted;
        lightCache()[keyOf (light, wanted)] = sets[i];
        return sets[i].get();
    }
    ask (light);
    return sets[i].get();
}

void LightSets::ask (int light)
{
    const auto i = (std::size_t) light;
    if (auto shared = cached (light, wanted))
    {
        sets[i] = std::move (shared);
        madeAt[i] = wanted;
        return;
    }
    // One job per light at a time: a scale changed meanwhile is caught in arrive, which asks
    // again.
    if (pending[i])
        return;
    pending[i] = true;
    // The job touches only what it captured; the set is used again on the message thread alone.
    pool->addJob ([this, light, at = wanted, make = maker, token = alive]() mutable {
        auto record = make (light, at);
        juce::MessageManager::callAsync ([this, light, at, record = std::move (record), token = std::move (token)]() mutable {
            if (*token)
                arrive (light, at, std::move (record));
        });
    });
}

void LightSets::arrive (int light, float at, std::shared_ptr<CabinLight> record)
{
    const auto i = (std::size_t) light;
    // Cleared first, since ask below returns early while it is set.
    pending[i] = false;
    auto& entry = lightCache()[keyOf (light, at)];
    // A living record that another editor has cached meanwhile wins, so both hold the same one and
    // the new copy is dropped.
    if (auto living = entry.lock())
        record = std::move (living);
    else
        entry = record;
    if (sameScale (at, wanted))
    {
        sets[i] = std::move (record);
        madeAt[i] = at;
    }
    else
    {
        ask (light);
    }
    if (onReady)
        onReady();
}

void LightSets::setScale (float x)
{
    x = std::clamp (x, 0.25f, 2.0f);
    if (sameScale (x, wanted))
        return;
    wanted = x;
    // Empty slots are left alone; get asks for them when they are wanted.
    for (int light = 0; light < 3; ++light)
        if (sets[(std::size_t) light] != nullptr)
            ask (light);
}

void LightSets::keepOnly (const std::vector<int>& lights)
{
    for (int light = 0; light < 3; ++light)
        if (std::find (lights.begin(), lights.end(), light) == lights.end())
            sets[(std::size_t) light].reset();
}

int LightSets::loadedCount() const
{
    return (int) std::count_if (sets.begin(), sets.end(), [] (const auto& s) { return s != nullptr; });
}

std::size_t LightSets::heldBytes() const
{
    std::size_t bytes = 0;
    // The call needs its halvor:: qualifier, as this member hides the free function of the same
    // name.
    for (const auto& s : sets)
        if (s != nullptr)
            bytes += halvor::heldBytes (*s);
    return bytes;
}

bool LightSets::isCurrent (int light) const
{
    return validLight (light) && sets[(std::size_t) light] != nullptr && sameScale (madeAt[(std::size_t) light], wanted);
}

bool LightSets::isPending (int light) const { return validLight (light) && pending[(std::size_t) light]; }
} // namespace halvor
