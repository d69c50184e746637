#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

/** Hands the newest copy of a small record from one writer to any number of readers
    without a lock: a sequence count around words that are atomics themselves, so that a read
    racing a write is well defined and retried rather than torn. The writer never waits; a
    reader retries only while a write is under way.
    Publish from one thread at a time; read from any. */
template <typename Record>
class LatestRecord
{
    static_assert (std::is_trivially_copyable_v<Record>, "records are copied as bytes");
    static constexpr std::size_t words = (sizeof (Record) + sizeof (uint64_t) - 1) / sizeof (uint64_t);

public:
    LatestRecord() noexcept { publish (Record {}); }

    /** Makes record the one readers get. The one writer only. */
    void publish (const Record& record) noexcept
    {
        std::array<uint64_t, words> bytes {};
        std::memcpy (bytes.data(), &record, sizeof (Record));
        const uint32_t v = version.load (std::memory_order_relaxed);
        version.store (v + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        for (std::size_t i = 0; i < words; ++i)
            data[i].store (bytes[i], std::memory_order_relaxed);
        version.store (v + 2, std::memory_order_release);
    }

    /** The newest whole record. Any thread. */
    Record read() const noexcept
    {
        std::array<uint64_t, words> bytes {};
        for (;;)
        {
            const uint32_t before = version.load (std::memory_order_acquire);
            if ((before & 1u) != 0)
            {
                std::this_thread::yield();
                continue;
            }
            for (std::size_t i = 0; i < words; ++i)
                bytes[i] = data[i].load (std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_acquire);
            if (version.load (std::memory_order_relaxed) == before)
                break;
        }
        Record record;
        std::memcpy (static_cast<void*> (&record), bytes.data(), sizeof (Record));
        return record;
    }

    /** Publications so far (the constructor's counts as one). Any thread. */
    uint32_t count() const noexcept { return version.load (std::memory_order_acquire) / 2; }

private:
    std::array<std::atomic<uint64_t>, words> data {};
    std::atomic<uint32_t> version { 0 };
};
