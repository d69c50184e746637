/*
 * Builds the factory data folder in memory as a list of paths and bytes; nothing here writes to
 * disk. factoryFiles drives the rest: it turns the pack table into set lists, has each cabinet
 * description read and rendered to WAV bytes, zips each voice's rig and models, and ends with a
 * manifest of what it gathered. Failures travel as std::runtime_error, so a caller gets the full
 * list or none of it. The renders run on tasks of their own, yet the order of the list doesn't
 * depend on which finishes first.
 */
#include "FactoryFolder.h"

#include "StandInAmp.h"

#include "synth/Cabinets.h"
#include "synth/CabSynth.h"
#include "synth/FactoryIrTable.h"

#include <future>
#include <stdexcept>

namespace factorydata
{
namespace
{
// At 48 kHz, 16384 samples last about 0.34 s.
constexpr int irLength = 16384;
constexpr double irRateHz = 48000.0;

std::vector<std::uint8_t> bytesOf (const std::string& text) { return { text.begin(), text.end() }; }

std::vector<std::uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

// The impulse-response lines are the same for every product; only the pack lines differ. Both
// kinds must match the paths factoryFiles gives its files, so a change to either path scheme
// belongs in both places.
std::string setList (const ProductPacks& product)
{
    std::string text = "# The factory packs and impulse responses of " + product.product + ", one per line.\n"
                                                                                           "# The packs are synthetic stand-ins, not captures of real devices.\n";
    for (const auto& id : product.packs)
        text += packFileName (id) + "\n";
    for (const auto& row : factoryIrTable())
        text += std::string ("IRs/") + row.group + "/" + row.file + "\n";
    return text;
}

const char* const readme =
    "QUILLMOOR FACTORY DATA\n\n"
    "The capture packs in this folder are synthetic stand-ins. Their models were written\n"
    "directly from a small amp structure (an input filter, a gain, a tanh stage and an\n"
    "output filter), with a tone stack of filters after it that the amps' tone knobs\n"
    "sweep; they are not captures of real devices. The impulse responses under\n"
    "IRs were rendered by the cabinet builder from cabinet descriptions; they are not\n"
    "measurements of real cabinets.\n\n"
    "Put your own captures in the Devices folder of each amp and your own impulse\n"
    "responses in the amp's impulse-response folder (see the README of the program).\n"
    "Files of your own are never replaced when the programs are installed again.\n";
} // namespace

// These ids only feed the set lists. The archives are made from voices(), so an id here needs a
// voice of the same id, or its set list names a pack the folder lacks.
const std::vector<ProductPacks>& productPacks()
{
    static const std::vector<ProductPacks> list {
        { "VarnelAmp", { "Varnel Crunch" } },
        { "VintryAmp", { "vintry-normal", "vintry-altered", "vintry-crunch", "vintry-overdrive" } },
        { "OstrelAmp", { "ir-x-ch1-poweramp-3e66", "ir-x-ch2-poweramp-67e9" } },
        { "KelbryAmp", { "revolt-clean-poweramp-bf62", "revolt-crunch-poweramp-73a7", "revolt-lead-poweramp-f5dc" } },
        { "TamselAmp", { "v4-copper-4ae0", "v4-sheriff-ch1-82ab", "v4-kraken-ch1-f7fc" } },
        { "CorvaneAmp", { "guitar-butler-clean-527c", "guitar-butler-dirty-e2fe" } },
    };
    return list;
}

std::string packFileName (const std::string& id) { return id + ".varnelrig.zip"; }

std::vector<std::uint8_t> packArchive (const std::string& rigJson, const std::vector<std::pair<std::string, std::string>>& models)
{
    // A fixed entry time keeps the archive's bytes the same from build to build.
    const juce::Time fixedTime (2024, 0, 1, 0, 0, 0, 0, false);
    juce::ZipFile::Builder builder;
    const auto add = [&] (const std::string& name, const std::string& text) {
        // The builder owns the stream and reads it only in writeToStream; the true makes the
        // stream keep its own copy of the text until then.
        builder.addEntry (new juce::MemoryInputStream (text.data(), text.size(), true), 9, juce::String (name), fixedTime);
    };
    add ("rig.json", rigJson);
    for (const auto& [name, text] : models)
        add (name, text);
    juce::MemoryOutputStream out;
    if (! builder.writeToStream (out, nullptr))
        throw std::runtime_error ("factorydata: a pack archive could not be written");
    out.flush();
    return bytesOf (out.getMemoryBlock());
}

std::string irDescription (const juce::File& descriptionFolder, const std::string& wavFile)
{
    // Only the last extension goes: "a.b.wav" looks for "a.b.toml".
    const auto stem = juce::String (wavFile).upToLastOccurrenceOf (".", false, false);
    const auto file = descriptionFolder.getChildFile (stem + ".toml");
    if (! file.existsAsFile())
        throw std::runtime_error ("factorydata: no cabinet description " + file.getFullPathName().toStdString());
    return file.loadFileAsString().toStdString();
}

std::vector<std::uint8_t> renderIr (const std::string& description)
{
    const auto state = device::Cabinets::readDescription (description);
    if (! state.has_value())
        throw std::runtime_error ("factorydata: a cabinet description does not read");
    // Kind 0 means the box isn't a built-in one, so there is no document to render from.
    const int kind = device::Cabinets::kindOf (*state);
    if (kind == 0)
        throw std::runtime_error ("factorydata: a cabinet description names no built-in box: " + state->box);
    pallon::synth::PairRenderer renderer;
    const auto parts = renderer.filtered (pallon::builtInDocument (kind), state->box, pallon::synth::pairOf (*state), irLength, irRateHz);
    if (parts.failed || parts.mix.empty())
        throw std::runtime_error ("factorydata: the cabinet " + state->box + " rendered nothing");
    return pallon::writeWav (parts.mix);
}

std::vector<FolderFile> factoryFiles (const juce::File& descriptionFolder)
{
    std::vector<FolderFile> files;
    files.push_back ({ "README.txt", bytesOf (std::string (readme)) });
    for (const auto& product : productPacks())
        files.push_back ({ "sets/" + product.product + ".txt", bytesOf (setList (product)) });

    // The renders are independent: each on a task of its own, collected in table order.
    const auto& table = factoryIrTable();
    // Descriptions are read here on the calling thread and only the rendering is handed over. If
    // one is missing, the throw leaves this loop, and the futures' destructors wait for the
    // renders already started.
    std::vector<std::future<std::vector<std::uint8_t>>> renders;
    for (const auto& row : table)
        renders.push_back (std::async (std::launch::async, renderIr, irDescription (descriptionFolder, row.file)));
    // Index i pairs a render with its row, so both loops must walk the table in the same order.
    // get() waits for the task and rethrows whatever renderIr threw.
    for (size_t i = 0; i < table.size(); ++i)
        files.push_back ({ std::string ("IRs/") + table[i].group + "/" + table[i].file, renders[i].get() });

    for (const auto& voice : voices())
        files.push_back ({ packFileName (voice.id), packArchive (rigText (voice), packModels (voice)) });

    // Must come after every other push_back: a file added below this loop would be missing from
    // the manifest. The manifest's own entry is added last and so isn't listed.
    std::string manifest = "# The files of the factory data folder, one path a line.\n";
    for (const auto& f : files)
        manifest += f.path + "\n";
    files.push_back ({ manifestName, bytesOf (manifest) });
    return files;
}
} // namespace factorydata
