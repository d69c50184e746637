/*
 * Fills a fixed list of factory responses from disk and keeps finished lists for the life of the
 * process. listFor passes the product name as the cache key to cachedList, which calls
 * readFactoryList on a miss. A row keeps its table position whether or not its file was read, so
 * indices match the table.
 */
#include "synth/IrLists.h"

#include "appkit/Folders.h"
#include "synth/FactoryIrTable.h"

#include <limits>
#include <map>
#include <mutex>
#include <string>

namespace irs
{
FactoryList readFactoryList (const juce::File& factoryFolder, const juce::String& productName)
{
    const auto setLines = mirelka::appkit::readSetLines (factoryFolder, productName);
    const auto& table = factoryIrTable();
    FactoryList list;
    for (size_t row = 0; row < table.size(); ++row)
    {
        // The array's index operator checks no range, so the table may hold at most FactoryList's
        // 31 rows.
        auto& entry = list[row];
        entry.group = table[row].group;
        const auto path = juce::String ("IRs/") + table[row].group + "/" + table[row].file;
        if (! setLines.contains (path, false))
            continue;
        const auto file = factoryFolder.getChildFile (path);
        // The entry's size is 32-bit; a larger file is no response the convolver could take.
        if (file.getSize() > std::numeric_limits<int32_t>::max())
            continue;
        auto block = std::make_shared<juce::MemoryBlock>();
        if (! file.loadFileAsData (*block) || block->getSize() == 0)
            continue;
        entry.fileName = table[row].file;
        // Points into the block that the entry comes to own below; the move stands last because it
        // leaves the local pointer null.
        entry.data = block->getData();
        entry.size = static_cast<int32_t> (block->getSize());
        entry.block = std::move (block);
    }
    return list;
}

const FactoryList& cachedList (const juce::String& key, const juce::String& productName)
{
    // Lists are never removed, so references handed out stay valid until the process ends.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<const FactoryList>> lists;
    const std::scoped_lock guard (mutex);
    // The key alone decides a hit; productName matters only when the list is built.
    auto& list = lists[key.toStdString()];
    if (list == nullptr)
        list = std::make_unique<const FactoryList> (readFactoryList (mirelka::appkit::factoryFolder(), productName));
    return *list;
}

const FactoryList& listFor (const juce::String& productName)
{
    return cachedList (productName, productName);
}
} // namespace irs
