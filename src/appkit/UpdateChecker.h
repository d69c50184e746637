#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace mirelka::appkit
{
/** Asks the release service's REST API, on a thread of its own, whether a newer release of
    the product exists, and hands the outcome to the message thread. One check at a time;
    the thread ends after each. Everything but fetch runs on the message thread. */
class UpdateChecker : public juce::Thread, public juce::AsyncUpdater
{
public:
    /** A version as three numbers; {0, 0, 0} also stands for a text that is no version. */
    struct Version
    {
        int32_t major = 0;
        int32_t minor = 0;
        int32_t patch = 0;

        friend bool operator== (const Version&, const Version&) = default;
    };

    /** Environment variable that, when set, replaces the default API base (tests point it
        at a server of their own). */
    static constexpr const char* apiBaseVariable = "QUILLMOOR_UPDATE_API";

    /** What the checker asks and where it keeps what it learns. */
    struct Config
    {
        /** The code repository, "owner/name". */
        juce::String repository;
        /** Prefix of this product's release tags ("bass-"), empty for plain tags. */
        juce::String tagPrefix;
        /** The product's name, for the thread's name and the User-Agent header. */
        juce::String product;
        /** The running version, without "v". */
        juce::String version;
        /** The update store's properties file; may be absent or give null. */
        std::function<juce::PropertiesFile*()> store;
        /** Writes the store's pending changes, true when written; when absent the properties
            file's own saveIfNeeded does. A store whose lock may be held elsewhere gives one
            that waits a bounded time. */
        std::function<bool()> save;
        /** Key of the newest version seen while it was newer than the running one. */
        juce::String lastSeenKey;
        /** Key of the time of the last successful check, ms since 1970 UTC. */
        juce::String lastCheckKey;
        /** Key of the user's consent to a daily check ("1" on). */
        juce::String autoCheckKey;
        /** Shortest time between two automatic checks. */
        int64_t intervalMs = 86400000;
        /** Connection time-out; the body may take twice as long. Brought into 1000 … 30000. */
        int timeoutMs = 5000;
        /** The service's API address, without a trailing "/". */
        juce::String apiBase = defaultApiBase();
        /** The service's web address, without a trailing "/"; release links must lie on its
            host. */
        juce::String webBase = "https://github.com";
    };

    /** The outcome of one check; a default Result stands for a failed one. */
    struct Result
    {
        /** An answer was read and held a usable version. */
        bool ok = false;
        /** That version is newer than the running one. */
        bool updateAvailable = false;
        /** The release's version without a leading "v". */
        juce::String tag;
        /** The release's web page, or the repository's release page. */
        juce::String url;
        /** The release's title; may be empty. */
        juce::String name;
    };

    /** One entry of a release list: its tag and whether it is neither a draft nor a
        pre-release. */
    struct Release
    {
        /** The release's tag. */
        juce::String tag;
        /** Neither a draft nor a pre-release. */
        bool eligible = false;
    };

    /** Takes the config; removes a stored version that is no longer newer than the running
        one. Does not start the thread. */
    explicit UpdateChecker (Config config);
    /** Stops a running check within timeoutMs + 3000 ms; a pending delivery is dropped. */
    ~UpdateChecker() override;

    /** Starts a check, or joins the one running; the callback runs once, on the message
        thread, with the outcome (a default Result at once when no thread can start). */
    void checkNow (std::function<void (Result)> callback);
    /** The daily check: starts one when the user allows it and the interval has passed
        since the last successful check. True when a check was started. */
    bool checkIfDue (std::function<void (Result)> callback);
    /** Writes the store's pending changes (Config::save); false without a store or when
        the write did not happen. */
    bool saveStore() const;

    /** The stored newest version; empty without a store or a value. */
    juce::String readStored() const;
    /** Whether the stored newest version is newer than the running one: what the update
        hints show. Read from the store at every call. */
    bool newerSeen() const;
    /** The web address of the repository's releases (of the latest one without a prefix). */
    juce::String releasePage() const;
    /** The config the checker was given. */
    const Config& config() const noexcept { return config_; }

    /** Asks the service once and reads its answer; a default Result for every failure.
        Blocks for up to timeoutMs to connect and 2 × timeoutMs to read. */
    Result fetch();

    /** True when candidate is a valid version text above 0.0.0 and newer than running (any
        valid candidate counts as newer than a running text that is no version). */
    static bool isNewer (const juce::String& running, const juce::String& candidate);
    /** An optional "v" or "V", then exactly three groups of 1 to 6 digits joined by dots. */
    static bool isValidVersion (const juce::String& text);
    /** The position of the newest eligible release whose tag is prefix + a version above
        0.0.0; the earlier one among equal versions; -1 when none qualifies. */
    static int newestRelease (const std::vector<Release>& releases, const juce::String& prefix);
    /** The API base the config starts with: apiBaseVariable's value when set, else the
        service's. */
    static juce::String defaultApiBase();

    /** Reads a release tag or version text such as "v1.2.3" or "0.13.0" (no terminator
        needed). Reading stops at the first byte that is neither a digit nor a point, or at a
        third point; a component of seven or more digits makes the whole text no version.
        Pure: no allocation, no state, any thread. */
    static Version parseVersion (const char* text, std::size_t length) noexcept;

private:
    void run() override;
    void handleAsyncUpdate() override;
    Result readAnswer (const juce::MemoryBlock& body) const;
    juce::String trustedLink (const juce::String& link) const;

    Config config_;
    std::function<void (Result)> callback;
    Result result;
    juce::CriticalSection section;
    juce::WebInputStream* inFlight = nullptr;
};
} // namespace mirelka::appkit
