/*
 * Turns sets of single keys into safe replacements of one JSON file that several threads and
 * processes share. A set puts its value in a queue under queueMutex, then writeQueued takes the
 * file lock, reads the file again, merges the queue into it and swaps in a finished temporary
 * file. Values leave the queue after that swap, so a failed try loses none of them, and a
 * background thread tries again with growing pauses. Where both locks are needed, the file lock
 * comes first and queueMutex second.
 */
#include "appkit/SettingsStore.h"

#include "appkit/Folders.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <locale.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mirelka::appkit
{
namespace
{
// Bounds the lock wait of a set's own try and of a background try; file work after the lock is had
// is not counted.
constexpr double lockWaitMs = 2000.0;
// What is still queued when the process ends gets one longer try: nothing else waits on it.
constexpr double exitWaitMs = 10000.0;
// The pause doubles after a failed try up to the cap: 50, 100, 200, 400, 800, then 1000 ms.
constexpr int firstRetryMs = 50, lastRetryMs = 1000;

void report (const juce::String& text, bool atExit)
{
    // At exit the host's logger may be gone already; the standard error stream is not.
    if (atExit)
        std::fprintf (stderr, "%s\n", text.toRawUTF8());
    else
        juce::Logger::writeToLog (text);
}

juce::String keyList (const std::vector<juce::String>& keys)
{
    juce::StringArray names;
    for (const auto& key : keys)
        names.add ("\"" + key + "\"");
    return names.joinIntoString (", ");
}

// The same value with every floating number rounded to 15 decimals, so that the file never
// holds longer fractions. Objects and arrays are rebuilt: the caller's value is never changed.
juce::var withShortNumbers (const juce::var& value)
{
    if (value.isDouble())
    {
        // Below 1e6 the text needs at most 23 characters (sign, 6 digits, point, 15 decimals), so
        // the 64-byte buffer is ample. The float 0.1f, held as 0.10000000149011612, becomes
        // 0.100000001490116. Infinities and NaN go back unchanged.
        const double number = value;
        if (! std::isfinite (number) || std::abs (number) >= 1.0e6)
            return value;
        char text[64];
        std::snprintf (text, sizeof (text), "%.15f", number);
        return std::strtod (text, nullptr);
    }
    if (const auto* array = value.getArray())
    {
        juce::Array<juce::var> copy;
        for (const auto& element : *array)
            copy.add (withShortNumbers (element));
        return copy;
    }
    if (auto* object = value.getDynamicObject())
    {
        // The unique_ptr owns the copy while the nested values are built; release() then hands it
        // to the var, which counts references.
        auto copy = std::make_unique<juce::DynamicObject>();
        for (const auto& property : object->getProperties())
            copy->setProperty (property.name, withShortNumbers (property.value));
        return juce::var (copy.release());
    }
    return value;
}
// Lower case of any letter, not only of ASCII: the framework's lowering follows the process
// locale, which is "C" unless the host changed it, so two processes could disagree.
juce::juce_wchar lowerCase (juce::juce_wchar c)
{
    // Made once on first use and kept for the life of the process. Where the system has no such
    // locale the result is null, and the framework's lowering is used instead.
    static const locale_t unicode = newlocale (LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t> (0));
    if (unicode != static_cast<locale_t> (0))
        return static_cast<juce::juce_wchar> (towlower_l (static_cast<wint_t> (c), unicode));
    return juce::CharacterFunctions::toLowerCase (c);
}
} // namespace

// The initialisers of lock and turnstile call file(), which reads maker, product and base. Members
// are built in the order of their declaration, so those three must stay declared above the two
// locks.
SettingsStore::SettingsStore (const juce::String& productName)
    : maker (makerFolderName), product (productName), base (userAppDataFolder()),
      lock (lockNameFor (file().getFullPathName())), turnstile (turnstileNameFor (file().getFullPathName()))
{
}

SettingsStore& SettingsStore::storeFor (const juce::String& productName)
{
    // Made before the registry, so that it outlives the stores' last writes at exit.
    processLock();
    static std::mutex registryMutex;
    // The map holds pointers, so a store keeps its address when others are added and the
    // references handed out stay valid.
    static std::map<std::string, std::unique_ptr<SettingsStore>> registry;
    const std::scoped_lock guard (registryMutex);
    auto& store = registry[productName.toStdString()];
    if (store == nullptr)
        store.reset (new SettingsStore (productName));
    return *store;
}

juce::File SettingsStore::file() const
{
    // When the folder was unknown at construction, it is asked for again on each call.
    const auto folder = base.getFullPathName().isNotEmpty() ? base : userAppDataFolder();
    return folder.getChildFile (maker).getChildFile (product).getChildFile ("settings.json");
}

juce::String SettingsStore::lockNameFor (const juce::String& fullPath)
{
    // A polynomial hash of the lowered characters that wraps at 64 bits. For "/a" and "/A" alike
    // it gives 47 * 101 + 97 = 4844, so the name ends in "12ec". Processes meet on the same lock
    // only while they compute this the same way.
    uint64_t hash = 0;
    for (auto c = fullPath.getCharPointer(); ! c.isEmpty();)
        hash = hash * 101u + static_cast<uint64_t> (lowerCase (c.getAndAdvance()));
    char digits[24];
    std::snprintf (digits, sizeof (digits), "%llx", static_cast<unsigned long long> (hash));
    return "mirelka.settings." + juce::String (digits);
}

juce::CriticalSection& SettingsStore::processLock()
{
    static juce::CriticalSection section;
    return section;
}

SettingsStore::FileLock::FileLock (juce::InterProcessLock& turnstile, juce::InterProcessLock& interProcessLock,
                                   double waitMs)
    : lock (&interProcessLock)
{
    // One deadline covers the three waits, so time spent on the section is taken from what the
    // turnstile and the lock may use.
    const double deadline = juce::Time::getMillisecondCounterHiRes() + waitMs;
    const auto remainingMs = [deadline] {
        // A negative timeout would make the framework's lock wait without end, so a deadline
        // already passed still gives 1 ms.
        const int ms = static_cast<int> (deadline - juce::Time::getMillisecondCounterHiRes());
        return ms < 2 ? 1 : ms;
    };
    // The section comes first because an InterProcessLock counts entries per object, not per
    // thread: a second thread of this process would be let straight in. It is polled since it has
    // no timed enter.
    auto& section = processLock();
    while (! section.tryEnter())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return;
        juce::Thread::sleep (1);
    }
    if (! turnstile.enter (remainingMs()))
    {
        section.exit();
        return;
    }
    // The turnstile is let go whether or not the lock was had. On failure the section is released
    // here and the flags stay false, so the destructor releases nothing twice.
    const bool held = lock->enter (remainingMs());
    turnstile.exit();
    if (! held)
    {
        section.exit();
        return;
    }
    heldSection = heldInterProcess = locked = true;
}

SettingsStore::FileLock::~FileLock()
{
    if (heldInterProcess)
        lock->exit();
    if (heldSection)
        processLock().exit();
}

juce::var SettingsStore::load() const
{
    const auto f = file();
    if (f.getFullPathName().isNotEmpty() && f.existsAsFile())
    {
        // Arrays count as objects to the framework; only a JSON object is a settings file.
        auto parsed = juce::JSON::parse (f.loadFileAsString());
        if (parsed.getDynamicObject() != nullptr)
            return parsed;
    }
    return juce::var (new juce::DynamicObject());
}

juce::var SettingsStore::get (const juce::Identifier& key, const juce::var& fallback) const
{
    {
        // This guard ends before the file lock is taken; holding it longer would reverse the order
        // writeQueued uses and could deadlock. A key leaves the queue only after the file was
        // replaced, so one missing here is already in the file.
        const std::scoped_lock guard (queueMutex);
        if (const auto entry = queued.find (key.toString()); entry != queued.end())
            return entry->second.value;
    }
    juce::var settings;
    {
        // The result is not checked: after 2 s without the lock the file is read anyway.
        const FileLock held (turnstile, lock);
        settings = load();
    }
    if (const auto* object = settings.getDynamicObject(); object != nullptr && object->hasProperty (key))
        return object->getProperty (key);
    return fallback;
}

bool SettingsStore::set (const juce::Identifier& key, const juce::var& value) const
{
    const auto name = key.toString();
    uint64_t mine = 0;
    {
        const std::scoped_lock guard (queueMutex);
        // A value still waiting under the same key is replaced, so only the latest is written. The
        // order number tells the two apart later.
        auto& entry = queued[name];
        entry.value = value;
        entry.order = mine = nextOrder++;
        // While earlier writes wait for the lock, this one joins them rather than making the
        // caller wait its own 2 s as well.
        if (retrying)
            return false;
    }
    writeQueued (lockWaitMs);

    bool landed = false;
    {
        const std::scoped_lock guard (queueMutex);
        const auto entry = queued.find (name);
        landed = entry == queued.end() || entry->second.order > mine;
    }
    if (! landed)
    {
        report ("Settings: could not write \"" + name + "\" to " + file().getFullPathName()
                    + " (the file is locked or cannot be written); it stays queued and is retried",
                false);
        startRetrying();
    }
    return landed;
}

bool SettingsStore::writeQueued (double waitMs) const
{
    const FileLock held (turnstile, lock, waitMs);
    if (! held.isLocked())
        return false;

    // Taken under the lock, so the batch holds the latest value of every key.
    std::map<juce::String, Queued> batch;
    {
        const std::scoped_lock guard (queueMutex);
        // A copy, not a move: on any early return below, the queue still holds everything for the
        // next try.
        batch = queued;
    }
    if (batch.empty())
        return true;

    // Read again under the lock, so keys that other processes wrote since then are kept.
    auto settings = load();
    if (auto* object = settings.getDynamicObject())
        for (const auto& [name, entry] : batch)
            object->setProperty (juce::Identifier (name), entry.value);

    const auto target = file();
    if (target.getFullPathName().isEmpty() || ! target.getParentDirectory().createDirectory().wasOk())
        return false;

    // The temporary file lies beside the target, and its destructor removes it if a step below
    // fails. The inner scope closes the stream before the swap.
    juce::TemporaryFile temporary (target);
    {
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (! out.openedOk())
            return false;
        // The framework's layout ends lines with CR LF; the file keeps LF alone.
        const auto text = juce::JSON::toString (withShortNumbers (settings), false, 15).removeCharacters ("\r");
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.flush();
        // A full disk shows up here, before the swap, so the old file stays whole.
        if (out.getStatus().failed())
            return false;
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return false;

    // A key set again meanwhile stays queued with its newer value.
    const std::scoped_lock guard (queueMutex);
    // If a key was copied with order 7 and set again as 8 during the write, the numbers differ and
    // it stays.
    for (const auto& [name, entry] : batch)
        if (const auto now = queued.find (name); now != queued.end() && now->second.order == entry.order)
            queued.erase (now);
    return true;
}

void SettingsStore::startRetrying() const
{
    // Checking and starting under the mutex keeps two failing sets from starting two threads.
    const std::scoped_lock guard (queueMutex);
    retrying = true;
    if (! stopping && ! retrier.joinable())
        retrier = std::thread ([this] { retryLoop(); });
    queueChanged.notify_all();
}

void SettingsStore::retryLoop() const
{
    int delayMs = firstRetryMs;
    int attempts = 0;
    std::unique_lock guard (queueMutex);
    while (! stopping)
    {
        if (queued.empty())
        {
            if (attempts > 0)
                report ("Settings: queued values written to " + file().getFullPathName() + " after "
                            + juce::String (attempts) + " tries",
                        false);
            attempts = 0;
            delayMs = firstRetryMs;
            retrying = false;
            queueChanged.wait (guard, [this] { return stopping || ! queued.empty(); });
            continue;
        }
        // The pause comes before the try because the caller's own has just failed; only stopping
        // cuts it short.
        queueChanged.wait_for (guard, std::chrono::milliseconds (delayMs), [this] { return stopping; });
        if (stopping)
            break;
        // writeQueued locks this mutex itself, and sets must be able to queue during the write.
        guard.unlock();
        const bool written = writeQueued (lockWaitMs);
        guard.lock();
        ++attempts;
        delayMs = written ? firstRetryMs : std::min (2 * delayMs, lastRetryMs);
    }
}

bool SettingsStore::flush (int timeoutMs) const
{
    const double deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (queuedCount() > 0)
    {
        // With a timeout of 0 and keys waiting, this returns false without a try.
        const double left = deadline - juce::Time::getMillisecondCounterHiRes();
        if (left <= 0.0)
            return false;
        // A try can fail at once when the file cannot be written, so the short sleep keeps the
        // loop from spinning. With 3.4 ms left it sleeps 4 ms.
        if (! writeQueued (left))
            juce::Thread::sleep (std::min (10, static_cast<int> (left) + 1));
    }
    return true;
}

int SettingsStore::queuedCount() const
{
    const std::scoped_lock guard (queueMutex);
    return static_cast<int> (queued.size());
}

SettingsStore::~SettingsStore()
{
    {
        // Set under the mutex, so the retry thread cannot check the flag, miss the notification
        // and then sleep on.
        const std::scoped_lock guard (queueMutex);
        stopping = true;
    }
    queueChanged.notify_all();
    // A try under way is finished first, so the last write below does not compete with it.
    if (retrier.joinable())
        retrier.join();
    if (queuedCount() == 0 || writeQueued (exitWaitMs))
        return;
    std::vector<juce::String> lost;
    for (const auto& [name, entry] : queued)
        lost.push_back (name);
    report ("Settings: could not write " + keyList (lost) + " to " + file().getFullPathName() + " before the process ended",
            true);
}
} // namespace mirelka::appkit
