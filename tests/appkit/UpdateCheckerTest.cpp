/*
 * Tests the update checker from the inside out: version parsing and comparison as plain functions,
 * then whole checks over HTTP, then the settings file and the lock that guards it. For a service
 * test, canned routes go to a loopback server as JSON text and a checker is built on a temporary
 * properties file. The test then pumps the message loop, because a result is delivered only while
 * this thread runs it. The callback's result, the requests the server logged and the values a
 * fresh reader finds on disk are compared with the expected ones.
 */
#include "appkit/UpdateChecker.h"
#include "appkit/UpdateStore.h"
#include "appkit/SettingsStore.h"
#include "appkit/UserFileLock.h"

#include "support/Fixtures.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace
{
using mirelka::appkit::UpdateChecker;
using Version = UpdateChecker::Version;

Version parse (const std::string& text)
{
    return UpdateChecker::parseVersion (text.data(), text.size());
}

TEST (UpdateCheckerVersion, ParsesReleaseTags)
{
    struct Case
    {
        std::string text;
        Version expected;
    };
    // One leading v or V is skipped, and an empty group counts as 0, so 1..3 gives 1.0.3. A group
    // may have up to six digits, leading zeros included: 000001 reads as 1, while the seven digits
    // of 0000001 turn the whole version into 0.0.0. Reading ends after the third group, so the
    // overlong fourth one in 1.2.3.4567890 does no harm.
    const Case cases[] = {
        { "v1.2.3", { 1, 2, 3 } },
        { "V1.2.3", { 1, 2, 3 } },
        { "1.2.3", { 1, 2, 3 } },
        { "0.13.0", { 0, 13, 0 } },
        { "1.2", { 1, 2, 0 } },
        { "10", { 10, 0, 0 } },
        { "v", { 0, 0, 0 } },
        { "", { 0, 0, 0 } },
        { "1.2.3.4", { 1, 2, 3 } },
        { "1.2.3-beta", { 1, 2, 3 } },
        { "1.2.3 ", { 1, 2, 3 } },
        { "1.2-rc1", { 1, 2, 0 } },
        { "x1.2.3", { 0, 0, 0 } },
        { "1..3", { 1, 0, 3 } },
        { "999999.1.1", { 999999, 1, 1 } },
        { "1234567.1.1", { 0, 0, 0 } },
        { "1.1.1000000", { 0, 0, 0 } },
        { "vv1.2.3", { 0, 0, 0 } },
        { "1.", { 1, 0, 0 } },
        { "000001.2.3", { 1, 2, 3 } },
        { "0000001.2.3", { 0, 0, 0 } },
        { "1.2.3.4567890", { 1, 2, 3 } },
    };
    for (const auto& c : cases)
    {
        const auto v = parse (c.text);
        EXPECT_EQ (v, c.expected) << '"' << c.text << "\" gave " << v.major << '.' << v.minor << '.' << v.patch;
    }
}

TEST (UpdateCheckerVersion, ReadsOnlyTheGivenBytes)
{
    // The text need not end in a terminator: bytes past the length are never read.
    const char bytes[] = { '1', '.', '2', '.', '3', '4' };
    // With length 5 the last digit is cut off: reading on would give a patch number of 34.
    EXPECT_EQ (UpdateChecker::parseVersion (bytes, 5), (Version { 1, 2, 3 }));
    EXPECT_EQ (UpdateChecker::parseVersion (bytes, 3), (Version { 1, 2, 0 }));
    EXPECT_EQ (UpdateChecker::parseVersion (bytes, 0), (Version {}));
    // A null pointer is allowed together with length 0.
    EXPECT_EQ (UpdateChecker::parseVersion (nullptr, 0), (Version {}));
}

// ---------------------------------------------------------------------------------------------
// The check against a release service stand-in on 127.0.0.1.

using Json = nlohmann::json;
using Result = UpdateChecker::Result;
using Clock = std::chrono::steady_clock;

// Asked when the configuration has no tag prefix. With a prefix the checker asks for the list
// below instead, since the single latest release may carry another product's tag.
constexpr const char* latestPath = "/repos/quillmoor/varnel-amp/releases/latest";
constexpr const char* listPath = "/repos/quillmoor/varnel-amp/releases?per_page=20";
// Used to judge and build release links, while the requests themselves go to the loopback server.
// The .test domain is reserved for uses like this.
constexpr const char* webBase = "https://releases.test";
// The tests read and write the stores under the same keys that configFor hands to the checker.
const juce::String lastSeenKey = "updateLastSeenLatest", lastCheckKey = "updateLastCheckEpoch", autoCheckKey = "updateAutoCheck";

// Writer and readers share these options, so a fresh reader parses the file in the format it was
// written in. The UpdateStore tests also read the product's own file with them.
juce::PropertiesFile::Options storeOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "update";
    options.filenameSuffix = "settings";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

// A properties file in a temporary folder, standing in for the product's update store.
struct TestStore
{
    // The order matters: the file path is built from the folder and the properties from the file.
    // Destruction runs backwards, so the properties are closed before the folder goes.
    qmtest::TempDir dir;
    juce::File file { juce::String ((dir.path() / "update.settings").string()) };
    juce::PropertiesFile properties { file, storeOptions() };

    // The value a fresh reader of the file finds, or none.
    std::optional<juce::String> onDisk (const juce::String& key) const
    {
        // A new reader loads the file afresh, so a value that was set in memory but not saved does
        // not show up here.
        juce::PropertiesFile reader (file, storeOptions());
        if (! reader.containsKey (key))
            return std::nullopt;
        return reader.getValue (key);
    }

    // Saves at once, so the value is on disk before a checker is built. A failed save ends this
    // function and marks the test as failed, but the calling test runs on.
    void put (const juce::String& key, const juce::String& value)
    {
        properties.setValue (key, value);
        ASSERT_TRUE (properties.save());
    }
};

// The store is passed on as a bare pointer, so the properties file must outlive the checker. Null
// is allowed and gives a checker that remembers nothing.
UpdateChecker::Config configFor (const qmtest::LoopbackServer& server, juce::PropertiesFile* store,
                                 const juce::String& prefix = {}, int timeoutMs = 1000)
{
    UpdateChecker::Config config;
    config.repository = "quillmoor/varnel-amp";
    config.tagPrefix = prefix;
    config.product = "Varnel Amp";
    config.version = "0.13.0";
    config.store = [store] { return store; };
    config.lastSeenKey = lastSeenKey;
    config.lastCheckKey = lastCheckKey;
    config.autoCheckKey = autoCheckKey;
    // One day: 24 x 3600 x 1000 ms. The cases at 23 and 25 hours lie on either side of it.
    config.intervalMs = 86400000;
    config.timeoutMs = timeoutMs;
    config.apiBase = server.base();
    config.webBase = webBase;
    return config;
}

// Runs the message loop until done holds or maxMs have passed.
template <typename Done>
bool pumpUntil (Done done, int maxMs)
{
    // The steady clock is not moved by changes to the system time, so the deadline holds.
    const auto end = Clock::now() + std::chrono::milliseconds (maxMs);
    while (! done() && Clock::now() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // Asked once more, so that a condition met during the last slice still counts.
    return done();
}

// The condition never holds, so the full time passes. Tests use it to give an unwanted callback
// the chance to show itself.
void pumpFor (int ms)
{
    pumpUntil ([] { return false; }, ms);
}

// The fields the tests vary, with values of a good release. An empty name is replaced by "Release
// " and the tag.
Json release (const std::string& tag, const std::string& name = "")
{
    return { { "tag_name", tag },
             { "html_url", std::string (webBase) + "/quillmoor/varnel-amp/releases/tag/" + tag },
             { "name", name.empty() ? "Release " + tag : name },
             { "draft", false },
             { "prerelease", false } };
}

// Takes the object by value, as the next helper does, so calls can be nested and the caller's
// object stays as it was.
Json without (Json object, const char* key)
{
    object.erase (key);
    return object;
}

Json with (Json object, const char* key, Json value)
{
    object[key] = std::move (value);
    return object;
}

// The body is stored as text inside the route, not as nested JSON. That lets raw send text that is
// not valid JSON through the same field.
Json answer (const Json& body, int status = 200)
{
    auto route = Json::object();
    route["status"] = status;
    route["body"] = body.dump();
    return route;
}

// A route answering with the text as it stands.
Json raw (const std::string& text)
{
    auto route = Json::object();
    route["body"] = text;
    return route;
}

// A route answering with these bytes, which need not be text.
Json rawBytes (const std::string& bytes)
{
    auto route = Json::object();
    // The routes travel as JSON, and dumping a string that is not valid UTF-8 throws. Hex digits
    // carry any byte; group size 0 keeps spaces out of them.
    route["body_hex"] = juce::String::toHexString (bytes.data(), static_cast<int> (bytes.size()), 0).toStdString();
    return route;
}

// A route sending its text a few bytes at a time.
Json dribbled (const std::string& text, int bytes, double intervalS)
{
    auto route = raw (text);
    // A pair of the piece size in bytes and the pause in seconds: 400 and 0.1 send 400 bytes every
    // tenth of a second.
    route["dribble"] = Json::array();
    route["dribble"].push_back (bytes);
    route["dribble"].push_back (intervalS);
    return route;
}

// The routes text of one route.
std::string onlyRoute (const char* path, const Json& route)
{
    auto routes = Json::object();
    routes[path] = route;
    return routes.dump();
}

template <typename... Items>
Json arrayOf (const Items&... items)
{
    // Built item by item, since a braced list leaves it to the library to choose between an array
    // and an object.
    auto array = Json::array();
    (array.push_back (Json (items)), ...);
    return array;
}

// This thread as the message thread; the framework's timer thread (the properties files' saves
// use it) is shut down before the statics it uses go.
class WithMessageLoop : public ::testing::Test
{
protected:
    void SetUp() override { juce::MessageManager::getInstance(); }

    void TearDown() override
    {
        // Objects registered for deletion at shutdown go first, while the message manager still
        // exists. The framework's own shutdown keeps the same order.
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
    }
};

class UpdateCheckerService : public WithMessageLoop
{
protected:
    // Asks once through checkNow and returns what the callback got, if it ran.
    std::optional<Result> checkOnce (UpdateChecker& checker, int maxMs = 15000)
    {
        // Stays empty if the callback has not run within maxMs, so callers must test it before
        // they read it.
        std::optional<Result> got;
        int calls = 0;
        checker.checkNow ([&] (Result r) {
            got = r;
            ++calls;
        });
        pumpUntil ([&] { return got.has_value(); }, maxMs);
        // No call at all is reported through the empty result; this line catches a second one.
        EXPECT_LE (calls, 1);
        return got;
    }

    // A new server for each test, so its request log starts empty. The cases within one test share
    // it and have to count from where they began.
    qmtest::LoopbackServer server;
};

TEST_F (UpdateCheckerService, ReadsTheServiceAnswersAndRemembersOnlyGoodOnes)
{
    const std::string page = std::string (webBase) + "/quillmoor/varnel-amp/releases";
    const auto spaces = [] (size_t n) { return std::string (n, ' '); };
    const auto exactlyOneMiB = [&] {
        auto text = release ("v0.14.0").dump();
        // Leading spaces are legal in JSON, so they bring the text to 1048576 bytes without
        // changing the release. One more space makes the case that must be refused.
        return spaces (1048576 - text.size()) + text;
    }();

    struct Case
    {
        const char* label;
        juce::String prefix;
        Json routes;
        // The defaults describe a failed check, so a case that stops after its routes expects no
        // tag, link or name.
        bool ok = false;
        bool updateAvailable = false;
        juce::String tag {}, url {}, name {};
        // Against 1000 ms, headers delayed by 3 s fail. The first dribble sends a little over 2000
        // bytes at 400 per tenth of a second, about half a second in all. The second sends over
        // 6000 at 200, about three seconds, which is beyond twice the time-out.
        int timeoutMs = 1000;
    };
    const auto at = [] (const char* path, const Json& route) {
        auto routes = Json::object();
        routes[path] = route;
        return routes;
    };
    const auto linked = [] (const char* link) { return with (release ("v0.14.0"), "html_url", link); };
    // With a count of 2 the latest path leads to /hop1, that to /hop2, and /hop2 answers with the
    // release. Three hops are followed; a fourth makes the check fail.
    const auto hops = [&] (int count) {
        Json routes;
        std::string from = latestPath;
        for (int hop = 1; hop <= count; ++hop)
        {
            const auto to = "/hop" + std::to_string (hop);
            routes[from]["status"] = 302;
            routes[from]["location"] = server.base() + to;
            from = to;
        }
        routes[from] = answer (release ("v0.14.0"));
        return routes;
    };
    // Must build the same link as release does, since it is the expected value for links that are
    // kept.
    const auto tagUrl = [] (const std::string& tag) { return juce::String (webBase) + "/quillmoor/varnel-amp/releases/tag/" + tag; };

    const std::vector<Case> cases = {
        // Versions against the running 0.13.0.
        { "newer", "", at (latestPath, answer (release ("v0.14.0"))), true, true, "0.14.0", tagUrl ("v0.14.0"), "Release v0.14.0" },
        { "same", "", at (latestPath, answer (release ("0.13.0"))), true, false, "0.13.0", tagUrl ("0.13.0"), "Release 0.13.0" },
        { "older", "", at (latestPath, answer (release ("v0.12.9"))), true, false, "0.12.9", tagUrl ("v0.12.9"), "Release v0.12.9" },
        { "two groups", "", at (latestPath, answer (release ("0.14"))) },
        { "no html_url", "", at (latestPath, answer (without (release ("V1.0.0"), "html_url"))), true, true, "1.0.0", page + "/latest", "Release V1.0.0" },
        // Release links the panel would open: only https pages on the web host stay.
        { "plain http link", "", at (latestPath, answer (linked ("http://releases.test/x"))), true, true, "0.14.0", page + "/latest", "Release v0.14.0" },
        { "other host", "", at (latestPath, answer (linked ("https://elsewhere.test/x"))), true, true, "0.14.0", page + "/latest", "Release v0.14.0" },
        { "host as user name", "", at (latestPath, answer (linked ("https://releases.test@elsewhere.test/x"))), true, true, "0.14.0", page + "/latest", "Release v0.14.0" },
        { "host as sub-domain", "", at (latestPath, answer (linked ("https://releases.test.elsewhere.test/x"))), true, true, "0.14.0", page + "/latest", "Release v0.14.0" },
        { "script link", "", at (latestPath, answer (linked ("javascript:alert(1)"))), true, true, "0.14.0", page + "/latest", "Release v0.14.0" },
        { "link with a space", "", at (latestPath, answer (linked ("https://releases.test/a b"))), true, true, "0.14.0", page + "/latest", "Release v0.14.0" },
        // Bass release lists.
        { "bass newest", "bass-", at (listPath, answer (arrayOf (release ("v0.20.0"), release ("bass-v0.14.0"), release ("bass-v0.15.0")))),
          true, true, "0.15.0", tagUrl ("bass-v0.15.0"), "Release bass-v0.15.0" },
        { "bass drafts skipped", "bass-",
          at (listPath, answer (arrayOf (release ("bass-v0.15.0"), with (release ("bass-v0.16.0"), "draft", true),
                                         with (release ("bass-v0.16.0"), "prerelease", true)))),
          true, true, "0.15.0", tagUrl ("bass-v0.15.0"), "Release bass-v0.15.0" },
        { "bass guitar tags only", "bass-", at (listPath, answer (arrayOf (release ("v0.20.0"), release ("v0.21.0")))) },
        { "bass equal versions", "bass-", at (listPath, answer (arrayOf (release ("bass-v0.14.0", "first"), release ("bass-0.14.0", "second")))),
          true, true, "0.14.0", tagUrl ("bass-v0.14.0"), "first" },
        { "bass no html_url", "bass-", at (listPath, answer (arrayOf (without (release ("bass-v0.14.0"), "html_url")))),
          true, true, "0.14.0", page, "Release bass-v0.14.0" },
        // Answers that are no release.
        { "pre-release tag", "", at (latestPath, answer (release ("v0.14.0-beta"))) },
        { "empty tag", "", at (latestPath, answer (release (""))) },
        { "four groups", "", at (latestPath, answer (release ("1.2.3.4"))) },
        { "zero version", "", at (latestPath, answer (release ("v0.0.0"))), true, false, "0.0.0", tagUrl ("v0.0.0"), "Release v0.0.0" },
        { "number tag", "", at (latestPath, answer (with (release ("x"), "tag_name", 14))) },
        { "missing tag", "", at (latestPath, answer (without (release ("v0.14.0"), "tag_name"))) },
        { "array for an object", "", at (latestPath, answer (arrayOf (release ("v0.14.0")))) },
        { "object for an array", "bass-", at (listPath, answer (release ("bass-v0.14.0"))) },
        { "strings in the list", "bass-", at (listPath, answer (arrayOf (std::string ("bass-v0.14.0")))) },
        { "malformed JSON", "", at (latestPath, raw ("{\"tag_name\": \"v0.14.0\"")) },
        { "invalid UTF-8", "", at (latestPath, rawBytes ("{\"tag_name\": \"v0.14.0\", \"name\": \"\xff\"}")) },
        // A mebibyte takes a while to read under the sanitizers: these two get the real time-out.
        { "exactly 1 MiB", "", at (latestPath, raw (exactlyOneMiB)), true, true, "0.14.0", tagUrl ("v0.14.0"), "Release v0.14.0", 5000 },
        { "over 1 MiB", "", at (latestPath, raw (" " + exactlyOneMiB)), false, false, {}, {}, {}, 5000 },
        { "not found", "", at (latestPath, answer (release ("v0.14.0"), 404)) },
        { "forbidden", "", at (latestPath, answer (release ("v0.14.0"), 403)) },
        { "server error", "", at (latestPath, answer (release ("v0.14.0"), 500)) },
        { "three redirects", "", hops (3), true, true, "0.14.0", tagUrl ("v0.14.0"), "Release v0.14.0" },
        { "four redirects", "", hops (4) },
        { "slow headers", "", at (latestPath, with (answer (release ("v0.14.0")), "delay_s", 3)) },
        { "dribble in time", "", at (latestPath, dribbled (spaces (2000) + release ("v0.14.0").dump(), 400, 0.1)),
          true, true, "0.14.0", tagUrl ("v0.14.0"), "Release v0.14.0" },
        { "dribble past twice the time-out", "", at (latestPath, dribbled (spaces (6000) + release ("v0.14.0").dump(), 200, 0.1)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        server.setRoutes (c.routes.dump());
        // The index of this case's first request in the log that all the cases share.
        const auto sentBefore = server.requests().size();
        TestStore store;
        // Values that no case produces, so finding them later proves that nothing was written. The
        // tag must be newer than the running 0.13.0, because the checker drops an older one when
        // it is made.
        store.put (lastSeenKey, "0.13.5");
        store.put (lastCheckKey, "12345");
        UpdateChecker checker (configFor (server, &store.properties, c.prefix, c.timeoutMs));

        // The two clock readings bracket the check, and the stored check time must fall between
        // them.
        const auto before = juce::Time::currentTimeMillis();
        const auto got = checkOnce (checker);
        const auto after = juce::Time::currentTimeMillis();
        ASSERT_TRUE (got.has_value());
        EXPECT_EQ (got->ok, c.ok);
        EXPECT_EQ (got->updateAvailable, c.updateAvailable);
        EXPECT_EQ (got->tag, c.tag);
        EXPECT_EQ (got->url, c.url);
        EXPECT_EQ (got->name, c.name);

        const auto sent = server.requests();
        // Must stop the case here, since the next line indexes the log at sentBefore.
        ASSERT_GT (sent.size(), sentBefore);
        // Only the first request is looked at, because redirects add more.
        const auto first = Json::parse (sent[sentBefore]);
        EXPECT_EQ (first["path"], c.prefix.isEmpty() ? latestPath : listPath);
        // The product name goes in without its space: Varnel Amp becomes VarnelAmp.
        EXPECT_EQ (first["headers"]["User-Agent"], "VarnelAmp-UpdateChecker");

        if (c.ok)
        {
            // A missing key becomes an empty text and so 0, which fails the comparison with
            // before.
            const auto checked = store.onDisk (lastCheckKey).value_or ("").getLargeIntValue();
            EXPECT_GE (checked, before);
            EXPECT_LE (checked, after);
            // A good answer that is no update removes the remembered tag, so the seeded 0.13.5
            // must be gone.
            EXPECT_EQ (store.onDisk (lastSeenKey), c.updateAvailable ? std::optional<juce::String> (c.tag) : std::nullopt);
        }
        else
        {
            EXPECT_EQ (store.onDisk (lastSeenKey), juce::String ("0.13.5"));
            EXPECT_EQ (store.onDisk (lastCheckKey), juce::String ("12345"));
            // The value in memory must be unchanged too, otherwise a later save would still write
            // it.
            EXPECT_EQ (store.properties.getValue (lastCheckKey), "12345");
        }
    }
}

TEST_F (UpdateCheckerService, ChecksDailyOnlyWhenAllowedAndDue)
{
    server.setRoutes (onlyRoute (latestPath, answer (release ("v0.14.0"))));
    constexpr int64_t hourMs = 3600000;
    struct Case
    {
        const char* label;
        std::optional<juce::String> autoCheck;
        int64_t lastCheckAgoMs;
        bool due;
    };
    // Consent has to be given: an absent key counts like an explicit 0. The last two cases differ
    // only in the time since the last check.
    const Case cases[] = {
        { "consent absent", std::nullopt, 25 * hourMs, false },
        { "consent off", juce::String ("0"), 25 * hourMs, false },
        { "23 hours ago", juce::String ("1"), 23 * hourMs, false },
        { "25 hours ago", juce::String ("1"), 25 * hourMs, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        TestStore store;
        // Without a value the key is never written, so the case tests an absent key and not an
        // empty one.
        if (c.autoCheck)
            store.put (autoCheckKey, *c.autoCheck);
        store.put (lastCheckKey, juce::String (juce::Time::currentTimeMillis() - c.lastCheckAgoMs));
        UpdateChecker checker (configFor (server, &store.properties));
        const auto sentBefore = server.requests().size();

        int calls = 0;
        // The return value tells whether a check was started, not how it ended; that comes through
        // the callback.
        EXPECT_EQ (checker.checkIfDue ([&] (Result r) {
            ++calls;
            EXPECT_TRUE (r.ok);
        }),
                   c.due);
        // A due check ends the wait with its callback. Otherwise the whole 300 ms pass, so that a
        // check started by mistake could still be noticed.
        pumpUntil ([&] { return calls > 0; }, c.due ? 15000 : 300);
        EXPECT_EQ (calls, c.due ? 1 : 0);
        EXPECT_EQ (server.requests().size() - sentBefore, c.due ? 1u : 0u);
    }

    // Without a store nothing is remembered and the daily check never runs.
    UpdateChecker bare (configFor (server, nullptr));
    EXPECT_FALSE (bare.checkIfDue ([] (Result) {}));
    // With a null store, reading gives an empty text and does not fail.
    EXPECT_EQ (bare.readStored(), "");
}

TEST_F (UpdateCheckerService, DropsAStoredVersionNoLongerNewerWhenMade)
{
    struct Case
    {
        const char* stored;
        bool kept;
    };
    // An equal version is dropped like an older one. So is 0.14, which has two groups and is
    // therefore not accepted as a newer version.
    const Case cases[] = { { "0.13.0", false }, { "0.12.0", false }, { "0.14", false }, { "0.14.0", true }, { "1.0.0", true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        TestStore store;
        store.put (lastSeenKey, c.stored);
        // Construction alone cleans up the store; no check is started in this test.
        UpdateChecker checker (configFor (server, &store.properties));
        EXPECT_EQ (checker.readStored(), c.kept ? juce::String (c.stored) : juce::String());
        // The key must be gone from the file as well, or the next start would find the old tag
        // again.
        EXPECT_EQ (store.onDisk (lastSeenKey).has_value(), c.kept);
        EXPECT_EQ (checker.newerSeen(), c.kept);
        // A newer tag stored later (by another window's check) is seen at the next call.
        store.put (lastSeenKey, "2.0.0");
        EXPECT_TRUE (checker.newerSeen());
        store.put (lastSeenKey, "0.1.0");
        EXPECT_FALSE (checker.newerSeen());
    }
    // Everything above was settled from the store, without a request.
    EXPECT_TRUE (server.requests().empty());
}

TEST (UpdateCheckerTags, ChoosesTheNewestEligibleReleaseWithThePrefix)
{
    using Release = UpdateChecker::Release;
    struct Case
    {
        const char* label;
        std::vector<Release> releases;
        int chosen;
    };
    // The number is an index into the list, and -1 means that no release fits. The flag next to
    // each tag says whether it may be chosen. A later release must be strictly newer to replace an
    // earlier one, so equal versions keep the first. A tag with two groups or version 0.0.0 is
    // never chosen.
    const Case cases[] = {
        { "newest wins", { { "v0.20.0", true }, { "bass-v0.14.0", true }, { "bass-v0.15.0", true } }, 2 },
        { "ineligible skipped", { { "bass-v0.15.0", true }, { "bass-v0.16.0", false } }, 0 },
        { "equal keeps the first", { { "bass-v0.14.0", true }, { "bass-0.14.0", true } }, 0 },
        { "prefix is case-sensitive", { { "Bass-v0.14.0", true }, { "bass-v0.13.0", true } }, 1 },
        { "prefix alone", { { "bass-", true } }, -1 },
        { "zero version", { { "bass-0.0.0", true } }, -1 },
        { "no version", { { "bass-v0.14", true }, { "bass-latest", true } }, -1 },
        { "empty list", {}, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateChecker::newestRelease (c.releases, "bass-"), c.chosen) << c.label;
}

TEST (UpdateCheckerTags, ComparesVersionTexts)
{
    struct Case
    {
        const char* running;
        const char* candidate;
        bool newer;
    };
    // The two sides are treated differently. A running version without numbers, such as dev,
    // counts as 0.0.0, so 0.0.1 is newer. A candidate must be a complete version: 0.14 and
    // 1.2.3-beta are not newer than 0.13.0, although their leading numbers are greater.
    const Case cases[] = {
        { "0.13.0", "0.14.0", true },
        { "0.13.0", "v0.13.1", true },
        { "0.13.0", "1.0.0", true },
        { "0.13.0", "0.13.0", false },
        { "0.13.0", "v0.12.9", false },
        { "0.13.0", "0.14", false },
        { "0.13.0", "", false },
        { "0.13.0", "0.0.0", false },
        { "0.13.0", "1.2.3-beta", false },
        { "0.13.0", "1234567.0.0", false },
        { "", "0.0.1", true },
        { "dev", "0.0.1", true },
        { "0.13.0", "V0.13.10", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateChecker::isNewer (c.running, c.candidate), c.newer) << c.running << " -> " << c.candidate;
}

class UpdateCheckerConcurrency : public UpdateCheckerService
{
};

TEST_F (UpdateCheckerConcurrency, OfTwoChecksInARowOnlyTheSecondCallbackRunsOnce)
{
    // The delay keeps the first check in flight when the second call comes.
    server.setRoutes (onlyRoute (latestPath, with (answer (release ("v0.14.0")), "delay_s", 0.5)));
    TestStore store;
    UpdateChecker checker (configFor (server, &store.properties));
    int first = 0, second = 0;
    checker.checkNow ([&] (Result) { ++first; });
    checker.checkNow ([&] (Result r) {
        ++second;
        EXPECT_TRUE (r.ok);
    });
    EXPECT_TRUE (pumpUntil ([&] { return second > 0; }, 15000));
    // The loop runs on after the second callback, so that a late call of the first would be
    // counted.
    pumpFor (300);
    EXPECT_EQ (first, 0);
    EXPECT_EQ (second, 1);
    // The second call takes over the request already under way and sends none of its own.
    EXPECT_EQ (server.requests().size(), 1u);
}

TEST_F (UpdateCheckerConcurrency, DestroyingDuringAHangingRequestEndsTheThreadInTime)
{
    // The server takes this request and does not answer, so the checker's thread is left waiting
    // for it.
    server.setRoutes (onlyRoute (latestPath, with (Json::object(), "hang", true)));
    TestStore store;
    store.put (lastCheckKey, "12345");
    // Long enough that a thread ended by this time-out cannot be mistaken for one ended by the
    // destructor, which has to be done in half the time.
    constexpr int timeoutMs = 10000;
    int calls = 0;
    {
        // Held by pointer so that the destruction can be started, and timed, at a chosen moment.
        auto checker = std::make_unique<UpdateChecker> (configFor (server, &store.properties, {}, timeoutMs));
        checker->checkNow ([&] (Result) { ++calls; });
        // Destroying earlier could come before the request was sent, and would then test nothing.
        // The extra 200 ms let the thread settle into its wait.
        ASSERT_TRUE (pumpUntil ([&] { return ! server.requests().empty(); }, 5000));
        pumpFor (200);

        const auto start = Clock::now();
        checker.reset();
        const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
        EXPECT_LT (tookMs, timeoutMs + 3000);
        // Well before the request's own time-out: the cancelled request ended the thread.
        EXPECT_LT (tookMs, timeoutMs / 2);
    }
    // A callback that was still queued after the destruction would run here.
    pumpFor (200);
    EXPECT_EQ (calls, 0);
    // A cancelled check does not count as one, so the old check time stays and the next daily
    // check is not put off.
    EXPECT_EQ (store.onDisk (lastCheckKey), juce::String ("12345"));
}

TEST_F (UpdateCheckerConcurrency, DestroyingDropsAPendingDelivery)
{
    server.setRoutes (onlyRoute (latestPath, answer (release ("v0.14.0"))));
    TestStore store;
    int calls = 0;
    {
        UpdateChecker checker (configFor (server, &store.properties));
        checker.checkNow ([&] (Result) { ++calls; });
        // The check ends on its thread while this thread delivers nothing.
        for (int i = 0; i < 1500 && checker.isThreadRunning(); ++i)
            juce::Thread::sleep (10);
        // The loop above gives the thread up to 1500 x 10 ms, or 15 s. It sleeps instead of
        // pumping, so a finished result stays queued and the next check finds it pending.
        EXPECT_FALSE (checker.isThreadRunning());
        EXPECT_TRUE (checker.isUpdatePending());
    }
    pumpFor (200);
    EXPECT_EQ (calls, 0);
    // A result that is not delivered leaves no check time in the file either.
    EXPECT_FALSE (store.onDisk (lastCheckKey).has_value());
}

// The fixture shares its name with the class under test, which is why the tests write
// prefs::UpdateStore for the latter.
class UpdateStore : public WithMessageLoop
{
};

TEST_F (UpdateStore, LivesBesideTheSettingsAndReadsBackWithTheFrameworkReader)
{
    // Must come before the first store is made, so that its file lands below this home folder.
    qmtest::ScopedHome home;
    const juce::String product = "Update Store Test";
    auto store = prefs::UpdateStore::forProduct (product);
    // While one owner holds the store, asking again for the same product gives the same object, so
    // its users share one set of properties.
    EXPECT_EQ (prefs::UpdateStore::forProduct (product), store);
    // Watches the store without keeping it alive, for the last check of this test.
    const std::weak_ptr<prefs::UpdateStore> watch = store;

    const auto settings = mirelka::appkit::SettingsStore::storeFor (product).file();
    EXPECT_EQ (store->file(), settings.getSiblingFile ("update.settings"));
    EXPECT_TRUE (store->file().isAChildOf (juce::File (juce::String (home.path().string()))));
    EXPECT_FALSE (store->file().getFullPathName().containsChar ('\\'));

    auto* properties = store->userSettings();
    ASSERT_NE (properties, nullptr);
    // Repeated calls return the same object, so a change made through one pointer is seen through
    // the other.
    EXPECT_EQ (store->userSettings(), properties);
    properties->setValue (lastSeenKey, "0.14.0");
    properties->setValue (lastCheckKey, "1700000000000");
    properties->setValue (autoCheckKey, "1");
    ASSERT_TRUE (properties->saveIfNeeded());

    juce::PropertiesFile reader (store->file(), storeOptions());
    EXPECT_EQ (reader.getValue (lastSeenKey), "0.14.0");
    EXPECT_EQ (reader.getValue (lastCheckKey), "1700000000000");
    EXPECT_EQ (reader.getIntValue (autoCheckKey), 1);
    // Read as plain XML as well, to fix the format itself and not just what the framework makes of
    // it.
    const auto xml = juce::parseXML (store->file());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));

    store.reset();
    // The test held the last owner, so forProduct itself does not keep a store alive.
    EXPECT_TRUE (watch.expired());
}
TEST_F (UpdateStore, AHeldLockCostsAtMostTheBoundAndOnlyItsOwnWriteWhichTheNextSaveRetries)
{
    qmtest::ScopedHome home;
    const juce::String product = "Update Store Lock Test";
    // Made directly and not through forProduct, so this pointer is the only owner and its reset at
    // the end destroys the store.
    auto store = std::make_shared<prefs::UpdateStore> (product);
    // The lock sits in the user's own folder, beside the file it guards.
    EXPECT_EQ (store->lockFile(), store->file().getSiblingFile ("update.settings.lock"));
    EXPECT_TRUE (store->lockFile().isAChildOf (juce::File (juce::String (home.path().string()))));
    auto* properties = store->userSettings();
    ASSERT_NE (properties, nullptr);
    // Puts 1 on disk as the known value that a blocked save must leave alone.
    properties->setValue (lastCheckKey, "1");
    ASSERT_TRUE (store->save());

    const auto waited = [] (auto&& step) {
        const double start = juce::Time::getMillisecondCounterHiRes();
        step();
        return juce::Time::getMillisecondCounterHiRes() - start;
    };
    {
        // Another holder: flock locks belong to the open file, so this one shuts the store out
        // as another process would.
        const mirelka::appkit::UserFileLock elsewhere (store->lockFile(), 0);
        ASSERT_TRUE (elsewhere.isLocked());
        properties->setValue (lastCheckKey, "2");
        // Starts as true, so the check below passes only if save really returned false.
        bool saved = true;
        const double ms = waited ([&] { saved = store->save(); });
        EXPECT_FALSE (saved);
        // The save must wait for the lock and not give up at once. The 5 ms allow for the
        // coarseness of timers.
        EXPECT_GE (ms, prefs::UpdateStore::lockWaitMs - 5);
        EXPECT_LT (ms, 1000.0);
        // The change stays marked as unsaved, which is what lets the next save write it.
        EXPECT_TRUE (properties->needsToBeSaved());
        EXPECT_EQ (juce::PropertiesFile (store->file(), storeOptions()).getValue (lastCheckKey), "1");
    }
    // The other holder went with the block above, so the same pending value 2 now reaches the
    // file.
    EXPECT_TRUE (store->save());
    EXPECT_EQ (juce::PropertiesFile (store->file(), storeOptions()).getValue (lastCheckKey), "2");

    // At the end: a held lock delays the close by the bound only, and the pending write goes.
    properties->setValue (lastCheckKey, "3");
    // Copied now, because the store is gone when the file is read at the end.
    const auto file = store->file();
    const mirelka::appkit::UserFileLock elsewhere (store->lockFile(), 0);
    ASSERT_TRUE (elsewhere.isLocked());
    const double ms = waited ([&] { store.reset(); });
    EXPECT_LT (ms, 1000.0);
    // The value 3 was still pending when the store closed without the lock, so the file keeps the
    // 2 of the last good save.
    EXPECT_EQ (juce::PropertiesFile (file, storeOptions()).getValue (lastCheckKey), "2");
}

TEST (UserFileLock, IsExclusiveBetweenHoldersAndFreeOnceReleased)
{
    qmtest::TempDir dir;
    // The folder sub does not exist yet; taking the lock has to create it.
    const juce::File file (juce::String ((dir.path() / "sub" / "x.lock").string()));
    {
        const mirelka::appkit::UserFileLock first (file, 0);
        ASSERT_TRUE (first.isLocked());
        EXPECT_EQ (file.getParentDirectory().getFileName(), "sub");
        // Readable by its owner only: the folder is the user's, the file says nothing to others.
        EXPECT_EQ (std::filesystem::status (file.getFullPathName().toStdString()).permissions() & std::filesystem::perms::all,
                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // Waits up to 30 ms and then gives up. It is refused within the same process too, since
        // each holder opens the file for itself.
        const mirelka::appkit::UserFileLock second (file, 30);
        EXPECT_FALSE (second.isLocked());
    }
    // Both holders are gone with the block, so a single try without waiting succeeds.
    const mirelka::appkit::UserFileLock again (file, 0);
    EXPECT_TRUE (again.isLocked());
    // An empty path gives an object that is not locked, so callers must ask isLocked before they
    // rely on it.
    EXPECT_FALSE (mirelka::appkit::UserFileLock (juce::File(), 0).isLocked());
}
} // namespace
