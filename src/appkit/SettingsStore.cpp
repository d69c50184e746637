#include "appkit/SettingsStore.h"

#include "appkit/Folders.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <locale.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace mirelka::appkit
{
namespace
{
constexpr double lockWaitMs = 2000.0;

// The same value with every floating number rounded to 15 decimals, so that the file never
// holds longer fractions. Objects and arrays are rebuilt: the caller's value is never changed.
juce::var withShortNumbers (const juce::var& value)
{
    if (value.isDouble())
    {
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
    static const locale_t unicode = newlocale (LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t> (0));
    if (unicode != static_cast<locale_t> (0))
        return static_cast<juce::juce_wchar> (towlower_l (static_cast<wint_t> (c), unicode));
    return juce::CharacterFunctions::toLowerCase (c);
}
} // namespace

SettingsStore::SettingsStore (const juce::String& productName)
    : maker (makerFolderName), product (productName), base (userAppDataFolder()),
      lock (lockNameFor (file().getFullPathName())), turnstile (turnstileNameFor (file().getFullPathName()))
{
}

SettingsStore& SettingsStore::storeFor (const juce::String& productName)
{
    static std::mutex registryMutex;
    static std::map<std::string, std::unique_ptr<SettingsStore>> registry;
    const std::scoped_lock guard (registryMutex);
    auto& store = registry[productName.toStdString()];
    if (store == nullptr)
        store.reset (new SettingsStore (productName));
    return *store;
}

juce::File SettingsStore::file() const
{
    const auto folder = base.getFullPathName().isNotEmpty() ? base : userAppDataFolder();
    return folder.getChildFile (maker).getChildFile (product).getChildFile ("settings.json");
}

juce::String SettingsStore::lockNameFor (const juce::String& fullPath)
{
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

SettingsStore::FileLock::FileLock (juce::InterProcessLock& turnstile, juce::InterProcessLock& interProcessLock)
    : lock (&interProcessLock)
{
    const double deadline = juce::Time::getMillisecondCounterHiRes() + lockWaitMs;
    const auto remainingMs = [deadline] {
        const int ms = static_cast<int> (deadline - juce::Time::getMillisecondCounterHiRes());
        return ms < 2 ? 1 : ms;
    };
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
    juce::var settings;
    {
        const FileLock held (turnstile, lock);
        settings = load();
    }
    if (const auto* object = settings.getDynamicObject(); object != nullptr && object->hasProperty (key))
        return object->getProperty (key);
    return fallback;
}

bool SettingsStore::set (const juce::Identifier& key, const juce::var& value) const
{
    const FileLock held (turnstile, lock);
    if (! held.isLocked())
        return false;

    auto settings = load();
    const auto change = [&] (juce::var& object) {
        if (auto* dynamicObject = object.getDynamicObject())
            dynamicObject->setProperty (key, value);
    };
    change (settings);

    const auto target = file();
    if (target.getFullPathName().isEmpty() || ! target.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::TemporaryFile temporary (target);
    {
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (! out.openedOk())
            return false;
        // The framework's layout ends lines with CR LF; the file keeps LF alone.
        const auto text = juce::JSON::toString (withShortNumbers (settings), false, 15).removeCharacters ("\r");
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace mirelka::appkit
