#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>

/** The factory impulse responses of a product, read from the factory data folder. */
namespace irs
{
/** One entry of a factory list: a table row's response, with its bytes when the product's
    sets list names it and the file could be read. */
struct FactoryIr
{
    /** The row's group (its folder below "IRs"). */
    const char* group = nullptr;
    /** The row's file name when the file was read, else empty. */
    juce::String fileName;
    /** The file's bytes, or null. */
    const void* data = nullptr;
    /** The number of bytes at data, or 0. */
    int32_t size = 0;
    /** Owns the bytes; shared by every copy of the entry. */
    std::shared_ptr<const juce::MemoryBlock> block;
};

/** One entry per factory table row, in table order. */
using FactoryList = std::array<FactoryIr, 31>;

/** The product's factory list, read from the factory data folder on first use and kept for
    the rest of the process. Safe from any thread; the reference stays valid. */
const FactoryList& listFor (const juce::String& productName);

/** The list cached under key, built with readFactoryList for productName on a miss. Safe from
    any thread: a second caller waits until the first has finished building. */
const FactoryList& cachedList (const juce::String& key, const juce::String& productName);

/** A new list: a row whose path "IRs/group/file" is exactly one of the product's set lines
    gets the bytes of that file below factoryFolder. */
FactoryList readFactoryList (const juce::File& factoryFolder, const juce::String& productName);
} // namespace irs
