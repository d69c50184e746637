#pragma once

#include "amps/halvor/CabinLight.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// The cabin's three light records at the editor's picture scale, decoded off the message thread
// on the set's own one-thread pool and shared between editors through a process-wide cache.
namespace halvor
{
/** Makes one light's record at a scale; called on the pool's thread (or at once by get). */
using LightMaker = std::function<std::shared_ptr<CabinLight> (int light, float scale)>;

/** The process-wide cache of made records, keyed by (light, round(scale × 1000)); entries are
    weak and never removed. Message thread only. */
std::map<std::pair<int, int>, std::weak_ptr<CabinLight>>& lightCache();

/** Owned by the editor; every member function runs on the message thread. */
class LightSets
{
public:
    /** An empty maker makes records with makeCabinLight. */
    explicit LightSets (LightMaker maker = {});
    ~LightSets();

    /** Called on the message thread whenever a record has arrived. */
    std::function<void()> onReady;

    /** The light's record at the current scale: the slot's, else the cache's, else made at once
        when `now`, else asked for and the slot's present one (older scale, or null) returned. */
    const CabinLight* get (int light, bool now);
    /** Clamps to 0.25 … 2; a new scale asks again for every filled slot, which keeps its old
        record until the new one arrives. */
    void setScale (float x);
    float scale() const { return wanted; }
    /** Empties every slot whose light is not listed. */
    void keepOnly (const std::vector<int>& lights);

    int loadedCount() const;
    /** Bytes of the pictures the slots hold (4 per pixel). */
    std::size_t heldBytes() const;
    /** True when the slot holds a record made at the current scale. */
    bool isCurrent (int light) const;
    /** True while a job for the light is queued or running. */
    bool isPending (int light) const;

private:
    void ask (int light);
    void arrive (int light, float madeAt, std::shared_ptr<CabinLight> record);
    std::shared_ptr<CabinLight> cached (int light, float at) const;

    LightMaker maker;
    float wanted = 2.0f;
    std::array<std::shared_ptr<CabinLight>, 3> sets;
    std::array<float, 3> madeAt {};
    std::array<bool, 3> pending {};
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    std::unique_ptr<juce::ThreadPool> pool = std::make_unique<juce::ThreadPool> (1);

    JUCE_DECLARE_NON_COPYABLE (LightSets)
};

/** Two scales equal within a relative float epsilon (floor: the smallest normal float). */
bool sameScale (float a, float b);
} // namespace halvor
