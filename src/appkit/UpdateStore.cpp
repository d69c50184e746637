#include "appkit/UpdateStore.h"

#include "appkit/Folders.h"
#include "appkit/SettingsStore.h"
#include "appkit/UserFileLock.h"

#include <map>
#include <string>

namespace prefs
{
// The framework's file with every save it makes itself (timed, and at the end) taken under
// the store's bounded lock.
class UpdateStore::Properties : public juce::PropertiesFile
{
public:
    Properties (const juce::File& settingsFile, const Options& settingsOptions, const juce::File& lockPath)
        : juce::PropertiesFile (settingsFile, settingsOptions), lockFile (lockPath)
    {
    }

    ~Properties() override
    {
        // The framework's own destructor would save without the lock: a write that cannot
        // get it within the bound is let go.
        if (! saveUnderLock())
            setNeedsToBeSaved (false);
    }

    bool saveUnderLock()
    {
        if (! needsToBeSaved())
            return true;
        const mirelka::appkit::UserFileLock held (lockFile, lockWaitMs);
        return held.isLocked() && save();
    }

private:
    void timerCallback() override
    {
        // The framework stops its timer before it saves; a write the lock kept out is tried
        // again after the same pause, as if the values had just changed.
        if (! saveUnderLock())
            juce::PropertiesFile::propertyChanged();
    }

    const juce::File lockFile;
};

std::shared_ptr<UpdateStore> UpdateStore::forProduct (const juce::String& productName)
{
    static std::mutex registryMutex;
    static std::map<std::string, std::weak_ptr<UpdateStore>> registry;
    const std::scoped_lock guard (registryMutex);
    auto& slot = registry[productName.toStdString()];
    auto store = slot.lock();
    if (store == nullptr)
    {
        store = std::make_shared<UpdateStore> (productName);
        slot = store;
    }
    return store;
}

UpdateStore::UpdateStore (const juce::String& productName) : product (productName)
{
}

UpdateStore::~UpdateStore() = default;

juce::File UpdateStore::file() const
{
    const auto& settings = mirelka::appkit::SettingsStore::storeFor (product);
    if (settings.base.getFullPathName().isEmpty())
        return {};
    return settings.file().getSiblingFile ("update.settings");
}

juce::File UpdateStore::lockFile() const
{
    const auto where = file();
    return where == juce::File() ? juce::File() : where.getSiblingFile ("update.settings.lock");
}

bool UpdateStore::save()
{
    const std::scoped_lock guard (openMutex);
    return properties == nullptr || properties->saveUnderLock();
}

juce::PropertiesFile* UpdateStore::userSettings()
{
    const std::scoped_lock guard (openMutex);
    if (properties == nullptr)
    {
        const auto where = file();
        if (where == juce::File())
            return nullptr;
        juce::PropertiesFile::Options options;
        options.applicationName = "update";
        options.filenameSuffix = "settings";
        options.folderName = juce::String (mirelka::appkit::makerFolderName) + "/" + product;
        options.osxLibrarySubFolder = "Application Support";
        // The framework's process lock lives in a folder every user shares and is waited on
        // without end; save() takes the store's own lock instead.
        options.processLock = nullptr;
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.millisecondsBeforeSaving = 3000;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        // Opened by its path: the framework's own place would be a folder named with a
        // backslash on this platform, away from settings.json.
        properties = std::make_unique<Properties> (where, options, lockFile());
    }
    return properties.get();
}
} // namespace prefs
