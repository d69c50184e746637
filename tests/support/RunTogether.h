#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace qmtest
{
/** Runs body(t) on `threads` threads at once: every thread waits until all have started, so
    first uses of shared state really race. Joins them all before returning. */
inline void runTogether (int threads, const std::function<void (int)>& body)
{
    std::atomic<int> ready { 0 };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back ([&, t] {
            ready.fetch_add (1);
            while (ready.load() < threads)
                std::this_thread::yield();
            body (t);
        });
    for (auto& th : pool)
        th.join();
}
} // namespace qmtest
