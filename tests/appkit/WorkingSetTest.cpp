#include "appkit/WorkingSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
namespace appkit = mirelka::appkit;

// The resident size from /proc/self/statm, read here apart from the code under test.
std::uint64_t statmResidentBytes()
{
    std::ifstream in ("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    in >> size >> resident;
    return resident * (std::uint64_t) sysconf (_SC_PAGESIZE);
}

TEST (WorkingSet, GrowsWithTouchedMemory)
{
    const auto before = appkit::workingSetBytes();
    ASSERT_GT (before, 0u);

    constexpr size_t bytes = 64u << 20;
    std::vector<unsigned char> block (bytes);
    const auto page = (size_t) sysconf (_SC_PAGESIZE);
    for (size_t i = 0; i < bytes; i += page)
        block[i] = (unsigned char) (i / page);

    const auto after = appkit::workingSetBytes();
    EXPECT_GE (after, before + (60u << 20)) << "before " << before << " after " << after;
    EXPECT_NE (block[page * 3], 0xff); // keeps the block alive past the reading
}

TEST (WorkingSet, AgreesWithStatmReadApart)
{
    // Other threads of the test process may touch or free memory between two readings, so
    // ours is bracketed by an independent reading on each side; one bracket in which all three
    // agree to within a few pages shows the figure is right, and a wrong figure never agrees.
    const auto pageBytes = (std::uint64_t) sysconf (_SC_PAGESIZE);
    const auto apart = [] (std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; };
    constexpr std::uint64_t fewPages = 16;
    std::uint64_t before = 0, ours = 0, after = 0;
    bool agreed = false;
    for (int attempt = 0; attempt < 200 && ! agreed; ++attempt)
    {
        before = statmResidentBytes();
        ours = appkit::workingSetBytes();
        after = statmResidentBytes();
        agreed = apart (ours, before) <= fewPages * pageBytes && apart (ours, after) <= fewPages * pageBytes;
        if (! agreed)
            std::this_thread::yield();
    }
    EXPECT_TRUE (agreed) << "last bracket: statm " << before << ", ours " << ours << ", statm " << after;
}

TEST (WorkingSet, UnreadableSourcesGiveZero)
{
    const auto dir = std::filesystem::temp_directory_path() / ("qm-statm-" + std::to_string (getpid()));
    std::filesystem::create_directories (dir);
    const auto write = [&dir] (const char* name, const char* text) {
        const auto path = dir / name;
        std::ofstream (path) << text;
        return path.string();
    };

    EXPECT_EQ (appkit::residentBytesFrom ((dir / "missing").c_str()), 0u);
    EXPECT_EQ (appkit::residentBytesFrom (dir.c_str()), 0u); // a folder
    EXPECT_EQ (appkit::residentBytesFrom (write ("empty", "").c_str()), 0u);
    EXPECT_EQ (appkit::residentBytesFrom (write ("one", "100\n").c_str()), 0u);
    EXPECT_EQ (appkit::residentBytesFrom (write ("words", "lots many\n").c_str()), 0u);
    EXPECT_EQ (appkit::residentBytesFrom (write ("good", "100 25 3 1 0 20 0\n").c_str()),
               25u * (std::uint64_t) sysconf (_SC_PAGESIZE));

    std::filesystem::remove_all (dir);
}

TEST (WorkingSetConcurrency, EightThreadsReadAtOnce)
{
    std::vector<std::thread> threads;
    std::vector<int> zeros (8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([&zeros, t] {
            for (int i = 0; i < 500; ++i)
                if (appkit::workingSetBytes() == 0)
                    ++zeros[(size_t) t];
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (zeros[(size_t) t], 0) << "thread " << t;
}
} // namespace
