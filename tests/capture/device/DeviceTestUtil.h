#pragma once

#include "capture/device/DeviceLibrary.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"

#include <string>
#include <vector>

namespace devicetest
{
/** How a test archive is written: by JUCE's zip builder or by Python's zipfile, stored or
    deflated. Every kind must read the same. */
enum class Zip
{
    juceStored,
    juceDeflated,
    pythonStored,
    pythonDeflated
};

/** One entry of a test archive; zeros > 0 writes that many zero bytes in place of text.
    statedSize > 0 makes a Python-written archive state that size instead of the true one. */
struct Entry
{
    std::string name;
    std::string text;
    std::size_t zeros = 0;
    std::size_t statedSize = 0;
};

/** Writes an archive of the entries. */
void writeZip (const juce::File& archive, const std::vector<Entry>& entries, Zip how = Zip::juceDeflated);

/** A rig description with the given identity and chain (a JSON array text). */
std::string rigJson (const std::string& rigId, const std::string& name, const std::string& chain,
                     const std::string& familyId = {});
/** A chain of one nam stage with the given extra members. */
std::string namChain (const std::string& members = {});

/** Writes text to a file, creating its folders. */
void writeText (const juce::File& file, const std::string& text);

/** A temporary home and factory folder for one product's scans. */
struct Library
{
    /** The product every scan of a test is for. */
    static constexpr const char* product = "TestAmp";

    qmtest::ScopedHome home;
    qmtest::TempDir factoryDir;
    qmtest::ScopedEnv factoryOverride;

    Library();
    /** The factory folder. */
    juce::File factory() const;
    /** The user devices folder of the product. */
    juce::File devices() const;
    /** Writes the product's set list. */
    void setList (const std::string& text) const;
    /** The scan of the product. */
    juce::Array<device::DeviceLibrary::Pack> scan (device::DeviceLibrary::Slot filter = device::DeviceLibrary::Slot::any,
                                                   bool dropSuperseded = true) const;
};

/** The display names of packs, in order. */
std::vector<std::string> names (const juce::Array<device::DeviceLibrary::Pack>& packs);
} // namespace devicetest
