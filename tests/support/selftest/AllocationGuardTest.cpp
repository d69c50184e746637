// The allocation guard sees every allocator, frees and locks, in the executable and in an
// opened plug-in file; otherwise the zero counts of the real-time suites would prove nothing.

#include "support/AllocationGuard.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <mutex>
#include <thread>

namespace
{
struct Counts
{
    std::size_t allocations = 0;
    std::size_t frees = 0;
};

// Runs `callback` on a thread of its own, as a host's audio thread would, inside a guard.
template <typename Fn>
Counts onAudioThread (Fn&& callback)
{
    Counts counts;
    std::thread audio ([&] {
        qmtest::AllocationGuard guard;
        callback();
        counts = { guard.allocations(), guard.frees() };
    });
    audio.join();
    return counts;
}

// A process callback such as a plug-in's, with a fault planted in it on demand.
struct PlantedProcessor
{
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer midi;

    void prepare (int maxFrames)
    {
        scratch.setSize (2, maxFrames);
        midi.ensureSize (256);
    }

    void process (int frames, int midiEvents) noexcept
    {
        // Within the prepared size: no allocation; past it: the fault the guard must see.
        scratch.setSize (2, frames, false, false, true);
        const juce::uint8 noteOn[] = { 0x90, 60, 100 };
        for (int i = 0; i < midiEvents; ++i)
            midi.addEvent (noteOn, 3, i);
        midi.clear();
    }
};

TEST (AllocationGuardSelf, PlantedBufferAndMidiGrowthInAProcessCallbackAreCaught)
{
    PlantedProcessor processor;
    processor.prepare (512);

    struct Case
    {
        const char* what;
        int frames;
        int midiEvents;
        bool allocates;
    };
    const Case cases[] = {
        { "within the prepared sizes", 256, 16, false },
        { "AudioBuffer::setSize past the prepared frames", 4096, 0, true },
        { "MidiBuffer growth past its reserve", 64, 1000, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto counts = onAudioThread ([&] { processor.process (c.frames, c.midiEvents); });
        if (c.allocates)
        {
            EXPECT_GT (counts.allocations, 0u);
        }
        else
        {
            EXPECT_EQ (counts.allocations, 0u);
            EXPECT_EQ (counts.frees, 0u);
        }
    }
}

TEST (AllocationGuardSelf, FreesAreCounted)
{
    auto* buffer = new juce::AudioBuffer<float> (2, 1024);
    auto* block = std::malloc (64);
    const auto counts = onAudioThread ([&] {
        delete buffer;
        std::free (block);
        std::free (nullptr);
    });
    EXPECT_EQ (counts.allocations, 0u);
    // The buffer's HeapBlock, the buffer itself and the malloc'ed block; free (nullptr) frees nothing.
    EXPECT_EQ (counts.frees, 3u);
}

TEST (AllocationGuardSelf, PlainAndAlignedNewAndDeleteAreCounted)
{
    struct alignas (64) Line
    {
        float values[16];
    };
    // Through a volatile pointer, or the compiler may drop each pair of calls.
    static void* volatile kept = nullptr;
    Counts counts = onAudioThread ([] {
        kept = new int (3);
        delete static_cast<int*> (kept);
        kept = new Line();
        delete static_cast<Line*> (kept);
        kept = new Line[4];
        delete[] static_cast<Line*> (kept);
    });
    EXPECT_EQ (counts.allocations, 3u);
    EXPECT_EQ (counts.frees, 3u);
}

TEST (AllocationGuardSelf, OnlyTheGuardedThreadIsCounted)
{
    qmtest::AllocationGuard guard;
    std::thread other ([] { delete new int (1); });
    other.join();
    // The thread's own start may allocate on this thread; what the other thread did must not show.
    const auto before = guard.allocations();
    std::thread again ([] { for (int i = 0; i < 100; ++i) delete new int (i); });
    again.join();
    EXPECT_LT (guard.allocations() - before, 100u);
}

TEST (AllocationGuardSelf, LocksAreCounted)
{
    if (! qmtest::AllocationGuard::countsLocks())
        GTEST_SKIP() << "the sanitizer owns the pthread entry points";
    std::mutex m;
    qmtest::AllocationGuard guard;
    {
        std::lock_guard<std::mutex> lock (m);
    }
    EXPECT_EQ (guard.locks(), 1u);
}

// Each allocator called from inside an opened plug-in file, and the free of its block.
TEST (AllocationGuardSelf, EveryAllocatorIsSeenInsideAnOpenedPluginFile)
{
    void* module = dlopen (QM_GUARD_PROBE_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    using Allocate = void* (*) (int);
    using Free = void (*) (void*);
    auto allocate = reinterpret_cast<Allocate> (dlsym (module, "probeAllocate"));
    auto release = reinterpret_cast<Free> (dlsym (module, "probeFree"));
    ASSERT_NE (allocate, nullptr);
    ASSERT_NE (release, nullptr);

    const char* names[] = { "malloc", "calloc", "realloc", "posix_memalign", "aligned_alloc", "memalign", "valloc" };
    for (int which = 0; which < 7; ++which)
    {
        SCOPED_TRACE (names[which]);
        void* block = nullptr;
        std::size_t allocations = 0, frees = 0, largest = 0;
        {
            qmtest::AllocationGuard guard;
            block = allocate (which);
            allocations = guard.allocations();
            largest = guard.largestAllocation();
            release (block);
            frees = guard.frees();
        }
        EXPECT_NE (block, nullptr);
        EXPECT_EQ (allocations, 1u);
        EXPECT_GE (largest, 100u);
        EXPECT_EQ (frees, 1u);
    }
    dlclose (module);
}
} // namespace
