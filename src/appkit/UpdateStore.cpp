#include "appkit/UpdateStore.h"

#include "appkit/Folders.h"
#include "appkit/SettingsStore.h"

#include <map>
#include <string>

namespace prefs
{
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

UpdateStore::UpdateStore (const juce::String& productName)
    : product (productName), lock (productName + ".update.settings")
{
}

juce::File UpdateStore::file() const
{
    const auto& settings = mirelka::appkit::SettingsStore::storeFor (product);
    if (settings.base.getFullPathName().isEmpty())
        return {};
    return settings.file().getSiblingFile ("update.settings");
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
        options.processLock = &lock;
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.millisecondsBeforeSaving = 3000;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        // Opened by its path: the framework's own place would be a folder named with a
        // backslash on this platform, away from settings.json.
        properties = std::make_unique<juce::PropertiesFile> (where, options);
    }
    return properties.get();
}
} // namespace prefs
