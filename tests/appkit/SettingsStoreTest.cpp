/*
 * Checks a JSON settings store kept per product: where its file lives, how its lock is named, what
 * it reads and writes, and how sets from several threads and processes combine. The fixture gives
 * each test a home folder and a store of its own, and written files are parsed with a JSON library
 * other than JUCE's, so the store's own reader is not the judge. Process tests run a helper
 * executable. Where the lock is held elsewhere, marker files steer that helper: the holder must
 * report the lock held before the contested writes begin, and must be released before queued
 * values can reach the file.
 */
#include "appkit/SettingsStore.h"

#include "support/Fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using mirelka::appkit::SettingsStore;

// Stores live until the process ends and keep the home folder they were made in, so every
// test takes a product name of its own.
juce::String freshProduct()
{
    // The first call gives "StoreTest0", the next "StoreTest1"; a repeated name would hand back an
    // earlier test's store with that test's home.
    static std::atomic<int> next { 0 };
    return "StoreTest" + juce::String (next++);
}

// parse throws on malformed text, so a half-written file fails the test here instead of passing as
// an empty object.
nlohmann::json readJson (const juce::File& file)
{
    return nlohmann::json::parse (file.loadFileAsString().toStdString());
}

class SettingsStoreTest : public ::testing::Test
{
protected:
    // Must stay declared before store: members are initialised in this order, and the store takes
    // its folder from the home in force when it is made.
    qmtest::ScopedHome home;
    SettingsStore& store = SettingsStore::storeFor (freshProduct());
};

TEST (SettingsStoreLockName, MatchesAnIndependentHashAndIgnoresCase)
{
    // Expected names from Python: h = (h * 101 + ord (c)) % 2**64 over path.lower(), as "%x".
    struct Case
    {
        const char* path;
        const char* expected;
    };
    // The upper and lower case pairs must share a name, also beyond ASCII. The hash runs over
    // characters, not bytes: "a" gives 0 * 101 + 97 = 97, hex 61, and an empty path leaves h at 0.
    const Case cases[] = {
        { "/home/User/.config/Quillmoor/VarnelAmp/settings.json", "mirelka.settings.a857e7abf39f02f5" },
        { "/HOME/user/.CONFIG/quillmoor/varnelamp/SETTINGS.JSON", "mirelka.settings.a857e7abf39f02f5" },
        { "/tmp/\xc3\x84rger/Quillmoor/\xc3\x9c/settings.json", "mirelka.settings.1645acd95ccf412d" },
        { "/tmp/\xc3\xa4rger/quillmoor/\xc3\xbc/Settings.json", "mirelka.settings.1645acd95ccf412d" },
        { "", "mirelka.settings.0" },
        { "a", "mirelka.settings.61" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SettingsStore::lockNameFor (juce::String::fromUTF8 (c.path)).toStdString(), c.expected) << c.path;
}

TEST_F (SettingsStoreTest, LivesInTheProductsFolderUnderTheUsersApplicationData)
{
    EXPECT_EQ (store.file().getFullPathName().toStdString(),
               (home.path() / ".config" / "Quillmoor" / store.product.toStdString() / "settings.json").string());
    // Compared by address: a second request for a product must return the same object, not an
    // equal one.
    EXPECT_EQ (&SettingsStore::storeFor (store.product), &store);
}

TEST_F (SettingsStoreTest, FirstSetCreatesTheFolderAndAOneKeyFile)
{
    // Making the store leaves the disk untouched. The absent file then reads as the caller's
    // default from get, and as an empty object, not a void value, from load.
    EXPECT_FALSE (store.file().getParentDirectory().exists());
    EXPECT_EQ (store.get ("tuner_floor_db", -60), juce::var (-60));
    EXPECT_TRUE (store.load().getDynamicObject()->getProperties().isEmpty());

    ASSERT_TRUE (store.set ("tuner_floor_db", -70));
    EXPECT_EQ (readJson (store.file()), nlohmann::json ({ { "tuner_floor_db", -70 } }));
    EXPECT_EQ (store.get ("tuner_floor_db", -60), juce::var (-70));
}

TEST_F (SettingsStoreTest, UnreadableFilesReadAsEmptyAndAreReplacedByAnObject)
{
    // Covers valid JSON that is not an object, text cut off in the middle, and bytes that are no
    // JSON at all. The cut-off object already holds a complete "hum_mains", yet get must return
    // "off": nothing is salvaged from a broken file.
    const char* contents[] = {
        "[1, 2, 3]",
        "5",
        "\"text\"",
        "null",
        "",
        "{\"hum_mains\": \"50\", \"tuner",
        "{\"a\": [1, {\"b\": ",
        "garbage }{",
        "\xff\xfe\x00\x01",
    };
    for (const char* content : contents)
    {
        ASSERT_TRUE (store.file().getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (store.file().replaceWithData (content, std::strlen (content)));
        EXPECT_EQ (store.get ("hum_mains", "off"), juce::var ("off")) << content;
        ASSERT_TRUE (store.set ("tuner_display", 1)) << content;
        // Compares the whole object, so any remnant of the old contents beside the new key fails
        // too.
        EXPECT_EQ (readJson (store.file()), nlohmann::json ({ { "tuner_display", 1 } })) << content;
    }
}

TEST_F (SettingsStoreTest, ReadsCrLfAndWritesLfKeepingUnknownKeys)
{
    ASSERT_TRUE (store.file().getParentDirectory().createDirectory().wasOk());
    // "someone_elses" stands for a key this process never set; the set below has to carry it over,
    // nested array included.
    ASSERT_TRUE (store.file().replaceWithText ("{\r\n  \"someone_elses\": [1, \"x\"],\r\n  \"hum_mains\": \"60\"\r\n}\r\n"));
    EXPECT_EQ (store.get ("hum_mains", "off"), juce::var ("60"));

    ASSERT_TRUE (store.set ("hum_mains", "auto"));
    const auto text = store.file().loadFileAsString();
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_EQ (readJson (store.file()),
               nlohmann::json::parse (R"({"someone_elses": [1, "x"], "hum_mains": "auto"})"));
}

TEST_F (SettingsStoreTest, WritesTheMultiLineLayoutWithAtMostFifteenDecimals)
{
    // Copies of a juce::var share the array they hold, so a store that rounded the elements in
    // place would change this list as well; the last check of the test looks for that.
    auto list = juce::var (juce::Array<juce::var> { 1.0 / 3.0, 2.0 / 3.0 * 100.0, 1.0e-7 / 3.0 });
    const std::vector<std::pair<const char*, juce::var>> values = {
        { "third", 1.0 / 3.0 },
        { "sum", 0.1 + 0.2 },
        { "small", 0.012345678901234567 },
        { "whole", 3.0 },
        { "large", 12345.678901234567 },
        { "list", list },
        { "text", "two\nlines" },
        { "flag", true },
        { "count", -70 },
    };
    for (const auto& [key, value] : values)
        ASSERT_TRUE (store.set (key, value));
    const auto text = store.file().loadFileAsString().toStdString();

    EXPECT_THAT (text, ::testing::StartsWith ("{\n  \"third\": "));
    EXPECT_EQ (text.find ('\r'), std::string::npos);
    // Captures the digits after each decimal point. 0.1 + 0.2 is 0.30000000000000004, 17 decimals
    // in full, so it passes only if written rounded.
    const std::regex fraction (R"(\.(\d+))");
    for (auto it = std::sregex_iterator (text.begin(), text.end(), fraction); it != std::sregex_iterator(); ++it)
        EXPECT_LE ((*it)[1].length(), 15) << (*it)[0];

    const auto json = nlohmann::json::parse (text);
    // Rounding to 15 decimals moves a value by at most 5e-16, which 1e-15 allows. Near 12345
    // neighbouring doubles are already about 1.8e-12 apart, hence the wider 1e-10 for "large".
    EXPECT_NEAR (json["third"].get<double>(), 1.0 / 3.0, 1e-15);
    EXPECT_NEAR (json["sum"].get<double>(), 0.3, 1e-15);
    EXPECT_NEAR (json["large"].get<double>(), 12345.678901234567, 1e-10);
    EXPECT_NEAR (json["list"][2].get<double>(), 1.0e-7 / 3.0, 1e-15);
    EXPECT_EQ (json["whole"], 3.0);
    EXPECT_EQ (json["text"], "two\nlines");
    EXPECT_EQ (json["flag"], true);
    EXPECT_EQ (json["count"], -70);
    // The caller's value is written rounded, never changed.
    EXPECT_EQ (static_cast<double> (list[0]), 1.0 / 3.0);
}

TEST_F (SettingsStoreTest, ConcurrencyThreadsSettingDifferentKeysAllLand)
{
    constexpr int threads = 4, keysEach = 50;
    std::atomic<int> failures { 0 };
    std::vector<std::thread> writers;
    // t is captured by value because the loop changes it while writers run; the rest is captured
    // by reference, so the threads must be joined before these locals go.
    for (int t = 0; t < threads; ++t)
        writers.emplace_back ([&, t] {
            for (int i = 0; i < keysEach; ++i)
                if (! store.set (juce::Identifier ("t" + juce::String (t) + "_" + juce::String (i)), i))
                    ++failures;
        });
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ (failures.load(), 0);
    const auto json = readJson (store.file());
    // Keys t0_0 to t3_49 make 200. A set that read the file before another thread's write and
    // saved after it would drop that key and lower the count.
    EXPECT_EQ (json.size(), static_cast<size_t> (threads * keysEach));
}

TEST_F (SettingsStoreTest, ConcurrencyTwoProcessesSettingDifferentKeysAllLand)
{
    constexpr int keysEach = 200;
    juce::ChildProcess first, second;
    const auto args = [&] (const char* prefix) {
        return juce::StringArray { QM_SETTINGS_HELPER, "set", store.product, prefix, juce::String (keysEach) };
    };
    // Both processes are started before either is waited for, so that their writes can overlap.
    // Flags of 0 leave their output uncaptured.
    ASSERT_TRUE (first.start (args ("a"), 0));
    ASSERT_TRUE (second.start (args ("b"), 0));
    ASSERT_TRUE (first.waitForProcessToFinish (60000));
    ASSERT_TRUE (second.waitForProcessToFinish (60000));
    EXPECT_EQ (first.getExitCode(), 0u) << "a set of the first process returned false";
    EXPECT_EQ (second.getExitCode(), 0u) << "a set of the second process returned false";

    const auto json = readJson (store.file());
    EXPECT_EQ (json.size(), static_cast<size_t> (2 * keysEach));
    // A missing key reads as -1, which no key holds; 0 would not do as the default, since a0 and
    // b0 are really 0.
    for (int i = 0; i < keysEach; ++i)
        for (const char* prefix : { "a", "b" })
            EXPECT_EQ (json.value (prefix + std::to_string (i), -1), i) << prefix << i;
}

// Threads that spin until the test ends.
struct BusyLoad
{
    explicit BusyLoad (int count)
    {
        for (int t = 0; t < count; ++t)
            threads.emplace_back ([this] {
                // volatile keeps the compiler from dropping the arithmetic, whose result nobody
                // reads.
                volatile double x = 1.0;
                while (busy.load (std::memory_order_relaxed))
                    x = x * 1.0000001 + 1.0e-9;
            });
    }
    ~BusyLoad()
    {
        // Has to come before the joins, which would otherwise wait for ever on loops that never
        // see the flag fall.
        busy = false;
        for (auto& thread : threads)
            thread.join();
    }
    std::atomic<bool> busy { true };
    std::vector<std::thread> threads;
};

// A holder of the store's lock in another process, until the test lets it go.
struct LockHolder
{
    LockHolder (const juce::String& product, const juce::File& endFile) : end (endFile)
    {
        started = process.start (juce::StringArray { QM_SETTINGS_HELPER, "hold", product, end.getFullPathName() });
        char said[5] = {};
        // The read waits for the helper's "held" line, so started is true only once the other
        // process has the lock. The length is passed because the five characters fill the buffer
        // and leave no terminating zero.
        started = started && process.readProcessOutput (said, 5) == 5 && std::string (said, 5) == "held\n";
    }
    ~LockHolder() { release(); }
    // Creating the end file is the signal to let go; the wait for the exit makes sure the lock is
    // free on return. The destructor calls this again, so a test that stops early still ends the
    // helper, and a second call finds the file made and the process finished.
    bool release()
    {
        end.create();
        return process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
    }
    juce::File end;
    juce::ChildProcess process;
    bool started = false;
};

TEST_F (SettingsStoreTest, ConcurrencyALockHeldElsewhereQueuesTheWriteUntilItIsFree)
{
    ASSERT_TRUE (store.set ("hum_mains", "50"));
    const auto before = store.file().loadFileAsString();

    // Only a name at first, as the file's appearance is the signal. Declared before the holder, so
    // it is destroyed after it and removes the file the holder's destructor may create.
    const juce::TemporaryFile end;
    LockHolder holder (store.product, end.getFile());
    ASSERT_TRUE (holder.started);

    const double start = juce::Time::getMillisecondCounterHiRes();
    // false here means not written yet, not lost: the call waits for the lock, gives up after at
    // least 1.9 s and leaves the value queued for the flush below.
    EXPECT_FALSE (store.set ("hum_mains", "60"));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 1900.0);
    // Later writes join the queue; this process already reads what it set.
    EXPECT_FALSE (store.set ("tuner_display", 2));
    EXPECT_EQ (store.queuedCount(), 2);
    EXPECT_EQ (store.get ("hum_mains", "off"), juce::var ("60"));
    // The queued values are visible through get alone; the file stays as it was while another
    // process has the lock.
    EXPECT_EQ (store.file().loadFileAsString(), before);

    ASSERT_TRUE (holder.release());
    ASSERT_TRUE (store.flush (30000));
    const auto json = readJson (store.file());
    EXPECT_EQ (json["hum_mains"], "60");
    EXPECT_EQ (json["tuner_display"], 2);
}

TEST_F (SettingsStoreTest, ConcurrencyFourProcessesUnderLoadLandEveryKeysLastValue)
{
    // Each writer sets its 200 keys twice while another process holds the lock, so its first
    // write fails on the bound and the rest queue; the lock is let go once all four have set
    // everything, and each writer ends right after: what its retries have not written yet,
    // its exit writes. Busy threads make the scheduling uneven.
    constexpr int writers = 4, keysEach = 200;
    const BusyLoad load (4);

    const juce::TemporaryFile holderEnd, writersEnd;
    LockHolder holder (store.product, holderEnd.getFile());
    ASSERT_TRUE (holder.started);

    const auto folder = juce::File (home.path().string()).getChildFile ("writers");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    juce::OwnedArray<juce::ChildProcess> children;
    for (int w = 0; w < writers; ++w)
    {
        const juce::String prefix = juce::String::charToString (static_cast<juce::juce_wchar> ('a' + w));
        auto* child = children.add (new juce::ChildProcess());
        ASSERT_TRUE (child->start (juce::StringArray { QM_SETTINGS_HELPER, "queue", store.product, prefix, juce::String (keysEach),
                                                       folder.getChildFile (prefix + ".done").getFullPathName(),
                                                       writersEnd.getFile().getFullPathName() },
                                   juce::ChildProcess::wantStdOut));
    }
    // Each writer is handed a .done path of its own, so four such files mean all four have
    // finished setting; the wait below is bounded at about 120 s.
    const auto allDone = [&] { return folder.findChildFiles (juce::File::findFiles, false, "*.done").size() == writers; };
    for (int waited = 0; waited < 120000 && ! allDone(); waited += 10)
        juce::Thread::sleep (10);
    ASSERT_TRUE (allDone());

    // The lock is freed before the writers are told to end, since what they still have queued
    // needs it.
    EXPECT_TRUE (holder.release());
    EXPECT_TRUE (writersEnd.getFile().create().wasOk());
    for (auto* child : children)
    {
        // Reads until the writer closes its output, so this comes before the wait for its exit.
        // The number it prints must be above 0, or the run never exercised the queue.
        const auto said = child->readAllProcessOutput();
        ASSERT_TRUE (child->waitForProcessToFinish (60000));
        EXPECT_EQ (child->getExitCode(), 0u);
        EXPECT_GT (said.getIntValue(), 0) << "no write of a writer met the held lock";
    }

    const auto json = readJson (store.file());
    // 4 writers * 200 keys = 800, a0 to d199; setting each key twice must not add entries.
    EXPECT_EQ (json.size(), static_cast<size_t> (writers * keysEach));
    for (int w = 0; w < writers; ++w)
        for (int i = 0; i < keysEach; ++i)
        {
            const auto key = std::string (1, static_cast<char> ('a' + w)) + std::to_string (i);
            // Each key must end at its own index, the last value set, so an older queued value
            // landing late would show; -2 marks a missing key.
            EXPECT_EQ (json.value (key, -2), i) << key;
        }
}
} // namespace
