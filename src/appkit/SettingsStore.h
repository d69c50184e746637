#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace mirelka::appkit
{
/** One product's settings file, "settings.json" in the product's folder under the user's
    application-data folder. Every process running the product shares the file, so each
    write reads, changes and replaces the whole file under a lock held across the threads of
    this process and across processes. A write that cannot be made at once stays queued in
    the process and is retried until it is written; when the process ends, what is still
    queued is written once more under a longer bound. Any thread but the audio thread. */
class SettingsStore
{
public:
    /** The store of a product name, made on first use and kept until the process ends. */
    static SettingsStore& storeFor (const juce::String& productName);

    /** The store of a product record (anything with a name field, such as `Product`). */
    template <typename ProductRecord>
    requires requires (const ProductRecord& product) { juce::String (product.name); }
    static SettingsStore& storeFor (const ProductRecord& product)
    {
        return storeFor (juce::String (product.name));
    }

    /** The settings file; creates nothing. */
    juce::File file() const;

    /** The file's top-level object, or a fresh empty object when the file is missing,
        unreadable, malformed or holds no object. Takes no lock. */
    juce::var load() const;

    /** The value of key this process last set (written or still queued), else the stored
        value, or fallback. Reads even when the lock cannot be had. */
    juce::var get (const juce::Identifier& key, const juce::var& fallback) const;

    /** Stores one value; true when the file now holds it (or a later value of the key).
        False when the lock could not be had within 2 s or the file could not be written: the
        value then stays queued, is retried in the background and the failure is logged.
        While earlier values are queued, a new one joins them at once and the call is false. */
    bool set (const juce::Identifier& key, const juce::var& value) const;

    /** Tries to write what is queued, waiting at most timeoutMs in all; true when nothing
        stays queued. */
    bool flush (int timeoutMs) const;

    /** How many keys wait to be written. */
    int queuedCount() const;

    /** The inter-process lock's name for a settings file's full path: the same for every
        process and every letter case of the path. */
    static juce::String lockNameFor (const juce::String& fullPath);
    /** The name of the turnstile that comes with that lock (see FileLock). */
    static juce::String turnstileNameFor (const juce::String& fullPath) { return lockNameFor (fullPath) + ".turn"; }

    /** The section every settings access of this process takes before a file's own lock. */
    static juce::CriticalSection& processLock();

    /** Holds the process section and a store's inter-process lock, waiting at most 2 s for
        all together. The lock is polled, so a process that writes again and again would win
        every time it lets go; a waiter first holds the turnstile, which the writer must pass
        before it takes the lock again, so the two take turns. */
    class FileLock
    {
    public:
        /** Takes the process section, the turnstile, then the inter-process lock, and lets
            the turnstile go once the lock is held, within waitMs in all. */
        FileLock (juce::InterProcessLock& turnstile, juce::InterProcessLock& interProcessLock, double waitMs = 2000.0);
        /** Releases what was taken, in the opposite order. */
        ~FileLock();
        FileLock (const FileLock&) = delete;
        FileLock& operator= (const FileLock&) = delete;

        /** Both parts are held. */
        bool isLocked() const noexcept { return locked; }

    private:
        juce::InterProcessLock* lock;
        bool heldSection = false;
        bool heldInterProcess = false;
        bool locked = false;
    };

    /** The maker's folder name. */
    const juce::String maker;
    /** The product's name. */
    const juce::String product;
    /** The user's application-data folder when the store was made; empty when unknown. */
    const juce::File base;

    SettingsStore (const SettingsStore&) = delete;
    SettingsStore& operator= (const SettingsStore&) = delete;
    /** Stops the retrying and writes what is still queued under the longer bound. */
    ~SettingsStore();

private:
    explicit SettingsStore (const juce::String& productName);

    struct Queued
    {
        juce::var value;
        uint64_t order = 0;
    };
    /** One attempt to write everything queued, bounded by waitMs for the locks. */
    bool writeQueued (double waitMs) const;
    void retryLoop() const;
    void startRetrying() const;

    /** Named after the file's path; entered through FileLock only. */
    mutable juce::InterProcessLock lock;
    /** The lock's name with ".turn": waiters queue on it (see FileLock). */
    mutable juce::InterProcessLock turnstile;

    /** Guards the queue and the retry thread's state; never held while the file is written. */
    mutable std::mutex queueMutex;
    mutable std::condition_variable queueChanged;
    mutable std::map<juce::String, Queued> queued;
    mutable uint64_t nextOrder = 1;
    mutable bool stopping = false;
    /** Queued values wait for the retry thread; new ones join them without a try of their own. */
    mutable bool retrying = false;
    mutable std::thread retrier;
};
} // namespace mirelka::appkit
