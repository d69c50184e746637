#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <mutex>

namespace prefs
{
/** A product's update store: "update.settings" beside its "settings.json", a framework
    properties file (XML) holding what the update checker keeps between runs. One store per
    product is shared by all its processors in a process; an inter-process lock guards the
    file across processes. Message thread. */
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

    /** The store's file: the folder of the product's "settings.json" / "update.settings";
        empty when the application-data folder is unknown. Creates nothing. */
    juce::File file() const;

    /** The properties file, read from disk on first call; null when there is no file. */
    juce::PropertiesFile* userSettings();

    /** The product's name. */
    const juce::String product;

    UpdateStore (const UpdateStore&) = delete;
    UpdateStore& operator= (const UpdateStore&) = delete;

private:
    juce::InterProcessLock lock;
    std::mutex openMutex;
    std::unique_ptr<juce::PropertiesFile> properties;
};
} // namespace prefs
