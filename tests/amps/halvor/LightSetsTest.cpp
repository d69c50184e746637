// The light sets with a maker the tests gate and count: scale changes while a job runs, the set
// destroyed during a job, two sets sharing a record through the cache, the scale's clamp, the
// slots emptied, and the real maker over a folder with a bad picture.

#include "amps/halvor/LightSets.h"

#include "amps/halvor/CorvaneArt.h"
#include "appkit/Folders.h"
#include "support/Fixtures.h"
#include "support/JuceFixtures.h"
#include "support/ScopedEnv.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Holds each call past the permitted count until the test permits it, and keeps what it made so the cache's weak entries
// live as long as the test wants them.
struct GatedMaker
{
    std::mutex lock;
    std::condition_variable changed;
    int permits = 1 << 30;
    int entered = 0;
    std::vector<float> scales;
    std::vector<std::shared_ptr<halvor::CabinLight>> made;
    bool keep = true;

    halvor::LightMaker maker()
    {
        return [this] (int, float scale) {
            std::unique_lock<std::mutex> held (lock);
            const int call = entered++;
            scales.push_back (scale);
            changed.notify_all();
            changed.wait_for (held, std::chrono::seconds (20), [this, call] { return permits > call; });
            auto record = std::make_shared<halvor::CabinLight>();
            record->scale = scale;
            record->dashboard.image = juce::Image (juce::Image::ARGB, 4, 4, true);
            if (keep)
                made.push_back (record);
            return record;
        };
    }
    void permit (int calls)
    {
        std::lock_guard<std::mutex> held (lock);
        permits = calls;
        changed.notify_all();
    }
    bool waitEntered (int count)
    {
        std::unique_lock<std::mutex> held (lock);
        return changed.wait_for (held, std::chrono::seconds (20), [&] { return entered >= count; });
    }
    int calls()
    {
        std::lock_guard<std::mutex> held (lock);
        return (int) scales.size();
    }
};
} // namespace

TEST (LightSetsConcurrency, TwoScaleChangesDuringAJobGiveOneCompletionAndOneNewAsk)
{
    juce::ScopedJuceInitialiser_GUI gui;
    GatedMaker gate;
    halvor::LightSets sets (gate.maker());
    int ready = 0;
    sets.onReady = [&] { ++ready; };

    const auto* stale = sets.get (halvor::dirtyLight, true);
    ASSERT_NE (stale, nullptr);
    EXPECT_FLOAT_EQ (stale->scale, 2.0f);

    gate.permit (1);
    sets.setScale (1.0f);
    ASSERT_TRUE (gate.waitEntered (2));
    sets.setScale (0.5f);
    EXPECT_TRUE (sets.isPending (halvor::dirtyLight));
    // Meanwhile the slot shows what it had.
    EXPECT_EQ (sets.get (halvor::dirtyLight, false), stale);
    EXPECT_FALSE (sets.isCurrent (halvor::dirtyLight));

    gate.permit (2);
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return ready >= 1; }));
    // The first record arrived at the old scale: cached under its key, not shown, asked again.
    const auto old = halvor::lightCache()[{ halvor::dirtyLight, 1000 }].lock();
    ASSERT_NE (old, nullptr);
    EXPECT_FLOAT_EQ (old->scale, 1.0f);
    EXPECT_EQ (sets.get (halvor::dirtyLight, false), stale);
    EXPECT_TRUE (sets.isPending (halvor::dirtyLight));

    gate.permit (3);
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return ready >= 2; }));
    EXPECT_EQ (gate.scales, (std::vector<float> { 2.0f, 1.0f, 0.5f }));
    EXPECT_TRUE (sets.isCurrent (halvor::dirtyLight));
    EXPECT_FALSE (sets.isPending (halvor::dirtyLight));
    EXPECT_FLOAT_EQ (sets.get (halvor::dirtyLight, false)->scale, 0.5f);
    EXPECT_EQ (ready, 2);
}

TEST (LightSetsConcurrency, DestroyingTheSetDuringAJobWaitsAndTheCompletionDoesNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    GatedMaker gate;
    gate.keep = false;
    std::atomic<bool> returned { false };
    std::weak_ptr<halvor::CabinLight> inFlight;
    std::mutex inFlightLock;
    int ready = 0;
    {
        // The job runs until the destructor has begun, so the destructor must wait for it.
        std::atomic<bool> destroying { false };
        auto inner = gate.maker();
        halvor::LightSets sets ([&] (int light, float scale) {
            auto record = inner (light, scale);
            while (! destroying.load())
                std::this_thread::yield();
            {
                std::lock_guard<std::mutex> held (inFlightLock);
                inFlight = record;
            }
            returned = true;
            return record;
        });
        sets.onReady = [&] { ++ready; };
        EXPECT_EQ (sets.get (halvor::cleanLight, false), nullptr);
        ASSERT_TRUE (gate.waitEntered (1));
        destroying = true;
    }
    EXPECT_TRUE (returned.load());
    // The posted completion is delivered, drops its record and calls nothing.
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] {
        std::lock_guard<std::mutex> held (inFlightLock);
        return inFlight.expired();
    }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_EQ (ready, 0);
}

TEST (LightSetsConcurrency, TwoSetsAtOneScaleShareARecordAndQueueNoJob)
{
    juce::ScopedJuceInitialiser_GUI gui;
    GatedMaker gate;
    gate.keep = false;
    halvor::LightSets first (gate.maker());
    int ready = 0;
    first.onReady = [&] { ++ready; };
    EXPECT_EQ (first.get (halvor::flashLight, false), nullptr);
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return ready == 1; }));
    const auto* record = first.get (halvor::flashLight, false);
    ASSERT_NE (record, nullptr);

    halvor::LightSets second (gate.maker());
    EXPECT_EQ (second.get (halvor::flashLight, false), record);
    EXPECT_FALSE (second.isPending (halvor::flashLight));
    EXPECT_TRUE (second.isCurrent (halvor::flashLight));
    EXPECT_EQ (gate.calls(), 1);

    // Held by the second set alone, the record outlives the first.
    first.keepOnly ({});
    EXPECT_EQ (second.get (halvor::flashLight, false), record);
}

TEST (LightSets, TheScaleIsClampedAndEmptiedSlotsHoldNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    GatedMaker gate;
    gate.keep = false;
    halvor::LightSets sets (gate.maker());
    EXPECT_FLOAT_EQ (sets.scale(), 2.0f);
    sets.setScale (3.0f);
    EXPECT_FLOAT_EQ (sets.scale(), 2.0f);
    sets.setScale (0.1f);
    EXPECT_FLOAT_EQ (sets.scale(), 0.25f);
    EXPECT_EQ (sets.loadedCount(), 0);
    EXPECT_EQ (gate.calls(), 0); // no filled slot asks again

    for (int light = 0; light < 3; ++light)
        ASSERT_NE (sets.get (light, true), nullptr);
    EXPECT_EQ (sets.loadedCount(), 3);
    EXPECT_EQ (sets.heldBytes(), 3u * 4 * 4 * 4);
    sets.keepOnly ({ halvor::dirtyLight });
    EXPECT_EQ (sets.loadedCount(), 1);
    EXPECT_TRUE (sets.isCurrent (halvor::dirtyLight));
    EXPECT_EQ (sets.heldBytes(), 64u);
    sets.keepOnly ({});
    EXPECT_EQ (sets.loadedCount(), 0);
    EXPECT_EQ (sets.heldBytes(), 0u);
    EXPECT_EQ (sets.get (7, true), nullptr);
}

TEST (LightSetsLoader, AFailingPictureStillLetsTheRecordArrive)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::TempDir dir;
    const juce::File root (juce::String (dir.path().string()));
    const auto art = root.getChildFile ("art");
    art.createDirectory();
    // Every picture missing but the dashboard, which is text.
    art.getChildFile (juce::String (halvor::lightFileName ("dashboard", halvor::cleanLight))).replaceWithText ("not a picture");
    qmtest::ScopedEnv factoryEnv { mirelka::appkit::factoryFolderVariable, root.getChildFile ("none").getFullPathName().toStdString() };
    qmtest::ScopedEnv artEnv { halvor::artDirVariable, art.getFullPathName().toStdString() };

    halvor::LightSets sets;
    sets.setScale (0.5f);
    int ready = 0;
    sets.onReady = [&] { ++ready; };
    EXPECT_EQ (sets.get (halvor::cleanLight, false), nullptr);
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return ready == 1; }));
    const auto* record = sets.get (halvor::cleanLight, false);
    ASSERT_NE (record, nullptr);
    EXPECT_TRUE (record->dashboard.isEmpty());
    EXPECT_EQ (sets.heldBytes(), 0u);
}
