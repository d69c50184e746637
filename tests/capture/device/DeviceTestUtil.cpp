/*
 * Puts on disk the files that device scans are tested on, and runs those scans through Library.
 * writeZip makes the parent folder, then hands the entries to JUCE's builder or to a python3
 * process that gets them through a JSON file. A false stated size takes effect on the Python path
 * only, where the script patches it into both zip headers once the archive is closed. A failed
 * ASSERT here leaves just the function it stands in, so the calling test runs on unless it checks
 * for failure.
 */
#include "DeviceTestUtil.h"

#include "appkit/Folders.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace devicetest
{
namespace
{
// Python's zipfile as a second, independent archive writer.
constexpr const char* pythonWriter = R"(import json, sys, zipfile
spec = json.load(open(sys.argv[1]))
mode = zipfile.ZIP_DEFLATED if spec["deflate"] else zipfile.ZIP_STORED
with zipfile.ZipFile(spec["out"], "w", mode) as z:
    for e in spec["entries"]:
        if e["zeros"] > 0:
            with z.open(e["name"], "w") as f:
                block = bytes(1 << 20)
                left = e["zeros"]
                while left > 0:
                    n = min(left, len(block))
                    f.write(block[:n])
                    left -= n
        else:
            z.writestr(e["name"], e["text"].encode("latin-1"))
# An entry may state a false uncompressed size, as a crafted archive does.
data = bytearray(open(spec["out"], "rb").read())
at = data.find(b"PK\x01\x02")
while at >= 0:
    length = int.from_bytes(data[at + 28:at + 30], "little")
    name = data[at + 46:at + 46 + length].decode()
    for e in spec["entries"]:
        if e["name"] == name and e["stated"] > 0:
            local = int.from_bytes(data[at + 42:at + 46], "little")
            data[at + 24:at + 28] = e["stated"].to_bytes(4, "little")
            data[local + 22:local + 26] = e["stated"].to_bytes(4, "little")
    at = data.find(b"PK\x01\x02", at + 46)
open(spec["out"], "wb").write(data)
)";

void writePythonZip (const juce::File& archive, const std::vector<Entry>& entries, bool deflate)
{
    nlohmann::json spec { { "out", archive.getFullPathName().toStdString() }, { "deflate", deflate } };
    // The reference points into spec, so entries pushed to list land in the document that is
    // dumped below.
    auto& list = spec["entries"] = nlohmann::json::array();
    for (const auto& e : entries)
    {
        // Bytes pass through JSON as Latin-1 code points, so any byte value survives.
        std::string asLatin1;
        // Read as unsigned, or bytes from 0x80 up could be negative and pass the ASCII test.
        for (unsigned char c : e.text)
        {
            if (c < 0x80)
                asLatin1 += (char) c;
            else
            {
                // Two-byte UTF-8: 0xE9 becomes 0xC3 0xA9, which the script's latin-1 encoding
                // turns back into 0xE9. Raw high bytes could be invalid UTF-8, on which dump()
                // throws.
                asLatin1 += (char) (0xC0 | (c >> 6));
                asLatin1 += (char) (0x80 | (c & 0x3F));
            }
        }
        // In the script zeros wins over text. A stated size must fit in four bytes, or to_bytes
        // raises and the run ends with a non-zero status.
        list.push_back ({ { "name", e.name }, { "text", asLatin1 }, { "zeros", e.zeros }, { "stated", e.statedSize } });
    }
    const auto folder = archive.getParentDirectory();
    const auto script = folder.getNonexistentChildFile ("zipwriter", ".py");
    const auto specFile = folder.getNonexistentChildFile ("zipspec", ".json");
    script.replaceWithText (pythonWriter);
    specFile.replaceWithText (spec.dump());
    const auto command = "python3 '" + script.getFullPathName() + "' '" + specFile.getFullPathName() + "'";
    // system() waits for the script, so the archive is complete afterwards. On failure the return
    // skips the deletions and both helper files stay in the folder.
    ASSERT_EQ (std::system (command.toRawUTF8()), 0) << command;
    script.deleteFile();
    specFile.deleteFile();
}

void writeJuceZip (const juce::File& archive, const std::vector<Entry>& entries, int level)
{
    juce::ZipFile::Builder builder;
    for (const auto& e : entries)
    {
        juce::MemoryBlock bytes;
        if (e.zeros > 0)
            bytes.setSize (e.zeros, true);
        else
            bytes.append (e.text.data(), e.text.size());
        // The builder owns the stream and reads it only in writeToStream, when bytes is long gone;
        // hence the stream keeps its own copy (true).
        builder.addEntry (new juce::MemoryInputStream (bytes, true), level, e.name, juce::Time::getCurrentTime());
    }
    // FileOutputStream appends to an existing file, so an old archive has to go first.
    archive.deleteFile();
    juce::FileOutputStream out (archive);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (builder.writeToStream (out, nullptr));
}
} // namespace

void writeZip (const juce::File& archive, const std::vector<Entry>& entries, Zip how)
{
    archive.getParentDirectory().createDirectory();
    switch (how)
    {
        // Level 0 stores the bytes as they are; 9 is the strongest deflate level.
        case Zip::juceStored: writeJuceZip (archive, entries, 0); break;
        case Zip::juceDeflated: writeJuceZip (archive, entries, 9); break;
        case Zip::pythonStored: writePythonZip (archive, entries, false); break;
        case Zip::pythonDeflated: writePythonZip (archive, entries, true); break;
    }
}

std::string rigJson (const std::string& rigId, const std::string& name, const std::string& chain,
                     const std::string& familyId)
{
    nlohmann::json rig { { "format", "varnelrig" }, { "schema", 1 }, { "rig_id", rigId }, { "name", name }, { "family_id", familyId } };
    // Parsed so that the chain nests as JSON and not as a quoted string; malformed chain text
    // throws here.
    rig["chain"] = nlohmann::json::parse (chain);
    return rig.dump();
}

std::string namChain (const std::string& members)
{
    // Members come without braces or a leading comma: "x":1 gives [{"kind":"nam","x":1}].
    return R"([{"kind":"nam")" + (members.empty() ? std::string {} : "," + members) + "}]";
}

void writeText (const juce::File& file, const std::string& text)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
}

// Members are built in declaration order, so factoryDir exists before its path goes into the
// environment variable. Keep factoryDir declared ahead of factoryOverride.
Library::Library()
    : factoryOverride (mirelka::appkit::factoryFolderVariable, factoryDir.path().string())
{
}

juce::File Library::factory() const { return juce::File (factoryDir.path().string()); }

juce::File Library::devices() const { return device::DeviceLibrary::userDevicesFolder (product); }

void Library::setList (const std::string& text) const
{
    writeText (factory().getChildFile ("sets").getChildFile (juce::String (product) + ".txt"), text);
}

juce::Array<device::DeviceLibrary::Pack> Library::scan (device::DeviceLibrary::Slot filter, bool dropSuperseded) const
{
    return device::DeviceLibrary::scan (product, filter, dropSuperseded);
}

std::vector<std::string> names (const juce::Array<device::DeviceLibrary::Pack>& packs)
{
    std::vector<std::string> result;
    for (const auto& pack : packs)
        result.push_back (pack.displayName().toStdString());
    return result;
}
} // namespace devicetest
