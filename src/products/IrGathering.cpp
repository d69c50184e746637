#include "products/IrGathering.h"

#include "appkit/Folders.h"
#include "processor/ConstantTables.h"
#include "processor/ProductPrefs.h"
#include "synth/IrLibrary.h"

#include <mutex>
#include <set>
#include <string>

void gatherIrsOnce (const Product& product)
{
    // Held throughout, so two processors of one product constructed at once gather once.
    static std::mutex mutex;
    static std::set<std::string> gathered;
    const std::scoped_lock guard (mutex);
    if (! gathered.insert (product.name).second)
        return;
    if (prefs::readBool (product, keys::irsGathered, false))
        return;

    const juce::String name (product.name);
    const auto destination = mirelka::appkit::userFolderFor (product.kind == ProductKind::bass ? "Bass IRs" : "IRs");
    const auto source = mirelka::appkit::makerFolderOf (name).getChildFile ("IRs");
    std::uint64_t counts = 0;
    if (source.isDirectory() && destination.getFullPathName().isNotEmpty())
        counts = device::IrLibrary::gather (source, destination, juce::File::createLegalFileName (name.trim()));
    // A failed copy is tried again by the next process.
    if (device::IrLibrary::failedOf (counts) == 0)
        prefs::writeBool (product, keys::irsGathered, true);
}
