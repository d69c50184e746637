#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <mutex>

namespace prefs
{
/** A product's update store: "update.settings" beside its "settings.json", a framework
    properties file (XML) holding what the update checker keeps between runs. One store per
    product is shared by all its processors in a process. Writes across processes are
    guarded by a lock file in the same folder of the user's own, waited on for lockWaitMs at
    most: a lock held elsewhere costs only this store's own write, which the next save
    retries. Reads take no lock (a write replaces the file whole). Message thread. */
class UpdateStore
{
public:
    /** The product's store, shared while anyone holds it; a new one once all are gone. */
    static std::shared_ptr<UpdateStore> forProduct (const juce::String& productName);

    /** The store of a product record (anything with a name field, such as `Product`). */
    template <typename ProductRecord>
    requires requires (const ProductRecord& product) { juce::String (product.name); }
    static std::shared_ptr<UpdateStore> forProduct (const ProductRecord& product)
    {
        return forProduct (juce::String (product.name));
    }

    /** A store of its own for the product; forProduct shares one instead. */
    explicit UpdateStore (const juce::String& productName);
    /** Saves what is pending, waiting no longer than a save does. */
    ~UpdateStore();

    /** The longest a save waits for the lock, in milliseconds. */
    static constexpr int lockWaitMs = 200;

    /** The store's file: the folder of the product's "settings.json" / "update.settings";
        empty when the application-data folder is unknown. Creates nothing. */
    juce::File file() const;

    /** The lock file beside file(); empty when file() is. */
    juce::File lockFile() const;

    /** The properties file, read from disk on first call; null when there is no file. Its
        timed saves go through save(). */
    juce::PropertiesFile* userSettings();

    /** Writes the pending changes under the lock; true when nothing was pending or they were
        written, false when the lock stayed held for lockWaitMs or the write failed (the
        changes stay pending). */
    bool save();

    /** The product's name. */
    const juce::String product;

    UpdateStore (const UpdateStore&) = delete;
    UpdateStore& operator= (const UpdateStore&) = delete;

private:
    class Properties;
    std::mutex openMutex;
    std::unique_ptr<Properties> properties;
};
} // namespace prefs
