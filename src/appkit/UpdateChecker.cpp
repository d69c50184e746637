/*
 * Fetches release data over HTTP on a worker thread, picks a usable version from the JSON and
 * delivers the outcome on the message thread. checkIfDue leads to checkNow, which starts run; run
 * calls fetch, which passes a complete body to readAnswer, and handleAsyncUpdate then writes the
 * store before it calls the waiting callback. The lock named section guards what both threads
 * touch: the stream in flight and the result. The callback and the store stay with the message
 * thread and need no lock. Version texts are checked strictly by isValidVersion before the lenient
 * parseVersion turns them into numbers.
 */
#include "appkit/UpdateChecker.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace mirelka::appkit
{
namespace
{
// Most bytes an answer may have; a longer one is no answer.
constexpr size_t maxBodyBytes = 1048576;
// Redirects followed before a request gives up.
constexpr int maxRedirects = 3;
// How long destruction waits for a check beyond its time-out.
constexpr int stopGraceMs = 3000;

using Json = nlohmann::json;

// A member as text: strings as they are, numbers and booleans written out, others empty.
juce::String textOf (const Json& object, const char* key)
{
    const auto it = object.find (key);
    if (it == object.end() || it->is_null() || it->is_object() || it->is_array())
        return {};
    if (it->is_string())
        return juce::String::fromUTF8 (it->get_ref<const std::string&>().c_str());
    // A numeric tag such as 12 becomes the text "12" and is left for the version check to refuse.
    return juce::String (it->dump());
}

// A draft or pre-release flag counts as unset only when missing, null, false or 0.
bool flagSet (const Json& object, const char* key)
{
    const auto it = object.find (key);
    if (it == object.end() || it->is_null())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    if (it->is_number())
        return it->get<double>() != 0.0;
    // Strings, arrays and objects count as set, so even the string "false" makes a release
    // ineligible.
    return true;
}

// Callers check isValidVersion first, because the parser alone would take "1.2.3-beta" as 1.2.3.
UpdateChecker::Version versionOf (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    return UpdateChecker::parseVersion (utf8.data(), utf8.size());
}

// A text that is no version also parses to 0.0.0, so zero can never count as a release.
bool isZero (const UpdateChecker::Version& v)
{
    return v.major == 0 && v.minor == 0 && v.patch == 0;
}

// Compares numbers, not text: 0.10.0 is greater than 0.9.9. Equal versions give false, which
// newestRelease relies on to keep the earlier entry.
bool greater (const UpdateChecker::Version& a, const UpdateChecker::Version& b)
{
    if (a.major != b.major)
        return a.major > b.major;
    if (a.minor != b.minor)
        return a.minor > b.minor;
    return a.patch > b.patch;
}

// The "host[:port]" of an address "scheme://host[:port]/...", or empty.
juce::String authorityOf (const juce::String& address)
{
    const auto start = address.indexOf ("://");
    // Refuses an address without "://" and one with nothing before it.
    if (start <= 0)
        return {};
    return address.substring (start + 3).upToFirstOccurrenceOf ("/", false, false);
}
} // namespace

UpdateChecker::UpdateChecker (Config config)
    : juce::Thread (config.product + " UpdateChecker"), config_ (std::move (config))
{
    // Clamped before any use, since the connection, the reading deadline and the destructor's wait
    // all derive from it; 500 becomes 1000.
    config_.timeoutMs = juce::jlimit (1000, 30000, config_.timeoutMs);
    if (! config_.store)
        return;
    if (auto* store = config_.store())
    {
        // Reads the file again, so the test below sees what is on disk now.
        store->reload();
        const auto seen = store->getValue (config_.lastSeenKey);
        // Once the running version has caught up, say 1.3.0 with 1.3.0 stored, the entry is
        // dropped and the update hint ends.
        if (seen.isNotEmpty() && ! isNewer (config_.version, seen))
        {
            store->removeValue (config_.lastSeenKey);
            saveStore();
        }
    }
}

bool UpdateChecker::saveStore() const
{
    if (config_.save)
        return config_.save();
    auto* store = config_.store ? config_.store() : nullptr;
    return store != nullptr && store->saveIfNeeded();
}

UpdateChecker::~UpdateChecker()
{
    // The flag is set before the lock is taken. fetch tests it under the same lock before it
    // publishes its stream, so either fetch sees the flag or this code sees the stream and cancels
    // it.
    signalThreadShouldExit();
    {
        const juce::ScopedLock guard (section);
        if (inFlight != nullptr)
            inFlight->cancel();
    }
    // The thread is never killed, which would leave its stream and locks behind: the
    // cancelled request and the stop flag end it, well inside this wait.
    if (! waitForThreadToExit (config_.timeoutMs + stopGraceMs))
    {
        jassertfalse;
        // The thread uses this object's members, so they must not be destroyed while it still
        // runs.
        waitForThreadToExit (-1);
    }
    // Comes after the thread has ended, because run could otherwise queue a new delivery behind
    // this call.
    cancelPendingUpdate();
}

void UpdateChecker::checkNow (std::function<void (Result)> newCallback)
{
    // Set even when a check is under way: the newest callback replaces the one waiting and
    // receives that check's outcome.
    callback = std::move (newCallback);
    // The thread may have ended with its delivery still queued; a pending update therefore counts
    // as a check in progress too.
    if (isThreadRunning() || isUpdatePending())
        return;
    if (! startThread())
    {
        auto waiting = std::move (callback);
        callback = nullptr;
        if (waiting)
            waiting (Result {});
    }
}

bool UpdateChecker::checkIfDue (std::function<void (Result)> newCallback)
{
    auto* store = config_.store ? config_.store() : nullptr;
    // Without a stored consent the value is 0, so no automatic check is made.
    if (store == nullptr || store->getIntValue (config_.autoCheckKey, 0) == 0)
        return false;
    // Milliseconds since 1970 do not fit in an int, hence the 64-bit read. A missing value gives
    // 0, which makes the first check due at once.
    const auto last = store->getValue (config_.lastCheckKey, "0").getLargeIntValue();
    if (juce::Time::currentTimeMillis() - last < config_.intervalMs)
        return false;
    checkNow (std::move (newCallback));
    return true;
}

juce::String UpdateChecker::readStored() const
{
    auto* store = config_.store ? config_.store() : nullptr;
    return store == nullptr ? juce::String() : store->getValue (config_.lastSeenKey);
}

bool UpdateChecker::newerSeen() const
{
    const auto stored = readStored();
    return stored.isNotEmpty() && isNewer (config_.version, stored);
}

juce::String UpdateChecker::releasePage() const
{
    // With a tag prefix the repository's latest release may carry another prefix, so the whole
    // list is linked instead.
    return config_.webBase + "/" + config_.repository + (config_.tagPrefix.isNotEmpty() ? "/releases" : "/releases/latest");
}

bool UpdateChecker::isValidVersion (const juce::String& text)
{
    auto p = text.getCharPointer();
    if (*p == 'v' || *p == 'V')
        ++p;
    for (int group = 0; group < 3; ++group)
    {
        if (group > 0 && p.getAndAdvance() != '.')
            return false;
        int digits = 0;
        while (*p >= '0' && *p <= '9')
        {
            ++p;
            // The same six-digit limit as in parseVersion, so a text accepted here always parses
            // to its full numbers.
            if (++digits > 6)
                return false;
        }
        if (digits == 0)
            return false;
    }
    return p.isEmpty();
}

bool UpdateChecker::isNewer (const juce::String& running, const juce::String& candidate)
{
    if (candidate.isEmpty() || ! isValidVersion (candidate))
        return false;
    const auto next = versionOf (candidate);
    if (isZero (next))
        return false;
    if (running.isEmpty() || ! isValidVersion (running))
        return true;
    return greater (next, versionOf (running));
}

int UpdateChecker::newestRelease (const std::vector<Release>& releases, const juce::String& prefix)
{
    int best = -1;
    juce::String bestVersion;
    for (size_t i = 0; i < releases.size(); ++i)
    {
        const auto& release = releases[i];
        // A tag that is only the prefix holds no version, so it must be longer than the prefix.
        if (! release.eligible || ! release.tag.startsWith (prefix) || release.tag.length() <= prefix.length())
            continue;
        const auto version = release.tag.substring (prefix.length());
        if (! isValidVersion (version) || isZero (versionOf (version)))
            continue;
        // The first match is taken outright, later ones only when strictly newer. With the prefix
        // "bass-", the tags bass-1.9.0, lead-2.0.0 and bass-1.10.0 give position 2.
        if (best < 0 || isNewer (bestVersion, version))
        {
            best = static_cast<int> (i);
            bestVersion = version;
        }
    }
    return best;
}

juce::String UpdateChecker::defaultApiBase()
{
    // A variable that is set but empty counts as unset.
    if (const char* base = std::getenv (apiBaseVariable); base != nullptr && *base != 0)
        return juce::String::fromUTF8 (base);
    return "https://api.github.com";
}

UpdateChecker::Result UpdateChecker::fetch()
{
    // Spaces would split the product token of the User-Agent header, so "Tune Box" is sent as
    // "TuneBox-UpdateChecker".
    const auto headers = "User-Agent: " + config_.product.removeCharacters (" ") + "-UpdateChecker\r\n"
                         + "Accept: application/vnd.github+json\r\n" + "X-GitHub-Api-Version: 2022-11-28";
    // With a prefix one page of up to 20 releases is requested and searched; a match further down
    // the list is not found.
    const auto address = config_.apiBase + "/repos/" + config_.repository
                         + (config_.tagPrefix.isNotEmpty() ? "/releases?per_page=20" : "/releases/latest");
    juce::WebInputStream stream (juce::URL (address), false);
    stream.withExtraHeaders (headers).withConnectionTimeout (config_.timeoutMs).withNumRedirectsToFollow (maxRedirects);
    {
        const juce::ScopedLock guard (section);
        if (threadShouldExit())
            return {};
        inFlight = &stream;
    }

    juce::MemoryBlock body;
    bool complete = false;
    if (stream.connect (nullptr) && stream.getStatusCode() == 200)
    {
        // One deadline for the whole body, so a slow trickle of bytes cannot extend it; a time-out
        // of 5000 ms allows 10 seconds.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 2.0 * config_.timeoutMs;
        char chunk[1024];
        // The size may equal the limit and still loop: a body of exactly 1048576 bytes needs one
        // more read to show that it has ended.
        while (! threadShouldExit() && juce::Time::getMillisecondCounterHiRes() < deadline && body.getSize() <= maxBodyBytes)
        {
            const auto got = stream.read (chunk, static_cast<int> (sizeof (chunk)));
            if (got <= 0)
            {
                // A read of nothing can mean the end or a failure; only an exhausted stream
                // without an error makes the body complete.
                complete = stream.isExhausted() && ! stream.isError();
                break;
            }
            body.append (chunk, static_cast<size_t> (got));
        }
    }
    {
        const juce::ScopedLock guard (section);
        // Cleared under the lock before the stream leaves scope, so the destructor cannot cancel a
        // stream that is gone.
        inFlight = nullptr;
    }
    // A body cut short by the stop, the deadline, the size limit or a broken transfer is no
    // answer, even when its first part happens to parse.
    if (threadShouldExit() || ! complete || body.isEmpty() || body.getSize() > maxBodyBytes)
        return {};
    return readAnswer (body);
}

UpdateChecker::Result UpdateChecker::readAnswer (const juce::MemoryBlock& body) const
{
    const auto* bytes = static_cast<const char*> (body.getData());
    // fetch has already limited the size to 1048576 bytes, so the cast to int loses nothing.
    if (! juce::CharPointer_UTF8::isValidString (bytes, static_cast<int> (body.getSize())))
        return {};
    // The last argument turns exceptions off; a syntax error yields a discarded value instead.
    const auto answer = Json::parse (bytes, bytes + body.getSize(), nullptr, false);
    if (answer.is_discarded())
        return {};

    const Json* release = &answer;
    juce::String versionText;
    if (config_.tagPrefix.isNotEmpty())
    {
        if (! answer.is_array())
            return {};
        std::vector<Release> releases;
        for (const auto& entry : answer)
        {
            // An entry that is no object is still added, as an ineligible one with an empty tag,
            // so that positions in releases match those in answer.
            const bool isObject = entry.is_object();
            releases.push_back ({ isObject ? textOf (entry, "tag_name").trim() : juce::String(),
                                  isObject && ! flagSet (entry, "draft") && ! flagSet (entry, "prerelease") });
        }
        const auto chosen = newestRelease (releases, config_.tagPrefix);
        if (chosen < 0)
            return {};
        release = &answer[static_cast<size_t> (chosen)];
        versionText = releases[static_cast<size_t> (chosen)].tag.substring (config_.tagPrefix.length());
    }
    else
    {
        if (! answer.is_object())
            return {};
        versionText = textOf (answer, "tag_name");
    }
    if (! release->is_object())
        return {};

    auto bare = versionText.trim();
    // The "v" goes only when the whole text is valid, so what is stored and shown is bare:
    // "v1.4.0" becomes "1.4.0".
    if ((bare.startsWithChar ('v') || bare.startsWithChar ('V')) && isValidVersion (bare))
        bare = bare.substring (1);
    if (bare.isEmpty() || ! isValidVersion (bare))
        return {};

    Result found;
    found.ok = true;
    found.tag = bare;
    found.url = trustedLink (textOf (*release, "html_url"));
    found.name = textOf (*release, "name");
    // 0.0.0 passes the format check above, but isNewer refuses it, so it gives an outcome that is
    // ok without an update.
    found.updateAvailable = isNewer (config_.version, bare);
    return found;
}

juce::String UpdateChecker::trustedLink (const juce::String& link) const
{
    // The panel opens this link, so only a plain https page on the service's own web host is
    // kept; anything else falls back to the repository's release page.
    const auto host = authorityOf (config_.webBase);
    // The closing slash marks the end of the host, so a longer host name that merely begins the
    // same does not match.
    const auto prefix = "https://" + host + "/";
    bool plain = ! link.containsAnyOf ("\\\"<>^`{|} ");
    for (auto p = link.getCharPointer(); plain && ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Refuses control characters and spaces, the delete character included.
        plain = c > 0x20 && c != 0x7f;
    }
    // An empty host never matches, and the link must name something beyond the host itself.
    if (host.isNotEmpty() && plain && link.startsWithIgnoreCase (prefix) && link.length() > prefix.length())
        return link;
    return releasePage();
}

void UpdateChecker::run()
{
    auto found = fetch();
    // A stopped check queues no delivery, as the object is about to go.
    if (threadShouldExit())
        return;
    {
        const juce::ScopedLock guard (section);
        // Stored before the update is triggered, so the message thread finds this check's result.
        result = std::move (found);
    }
    triggerAsyncUpdate();
}

void UpdateChecker::handleAsyncUpdate()
{
    Result delivered;
    {
        const juce::ScopedLock guard (section);
        // Copied out so that the lock is not held during the file write and the callback.
        delivered = result;
    }
    // A failed check leaves the store alone: the last version seen stays, and the time of the last
    // check does not move, so checkIfDue may try again without waiting a full interval.
    if (delivered.ok)
    {
        if (auto* store = config_.store ? config_.store() : nullptr)
        {
            if (delivered.updateAvailable && delivered.tag.isNotEmpty())
                store->setValue (config_.lastSeenKey, delivered.tag);
            else
                store->removeValue (config_.lastSeenKey);
            store->setValue (config_.lastCheckKey, juce::String (juce::Time::currentTimeMillis()));
            saveStore();
        }
    }
    // Called after the store is written, so newerSeen already reflects this outcome. The member is
    // cleared first, so each callback runs at most once and one set during the call is kept.
    auto waiting = std::move (callback);
    callback = nullptr;
    if (waiting)
        waiting (delivered);
}

UpdateChecker::Version UpdateChecker::parseVersion (const char* text, std::size_t length) noexcept
{
    if (text == nullptr || length == 0)
        return {};

    std::size_t i = 0;
    if (text[0] == 'v' || text[0] == 'V')
        ++i;

    // Six digits bound every component well inside 32 bits.
    constexpr int maxDigits = 6;
    // Two slots are enough, since the last component read stays in current.
    int32_t parts[2] = {};
    int32_t current = 0;
    int digits = 0;
    int points = 0;

    for (; i < length; ++i)
    {
        const char c = text[i];
        if (c >= '0' && c <= '9')
        {
            // A seventh digit rejects the whole text, so the largest component is 999999 and the
            // multiplication below cannot overflow.
            if (digits == maxDigits)
                return {};
            current = current * 10 + (c - '0');
            ++digits;
        }
        else if (c == '.')
        {
            // Stopping at the third point also keeps the index into parts at 0 or 1.
            if (points == 2)
                break;
            parts[points++] = current;
            current = 0;
            digits = 0;
        }
        else
        {
            break;
        }
    }

    // Components not given are zero. "0.13.5" ends with two points, parts {0, 13} and current 5,
    // giving 0.13.5; "7" has no point and gives 7.0.0.
    switch (points)
    {
        case 0: return { current, 0, 0 };
        case 1: return { parts[0], current, 0 };
        default: return { parts[0], parts[1], current };
    }
}
} // namespace mirelka::appkit
