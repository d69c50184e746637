// Writes seed corpora for the state harnesses: the state block of each amp (one of them
// with a short user impulse response embedded), the same blocks as CLAP state streams, and
// that short response for the impulse-response harness.
// Usage: state_seeds <state corpus> <CLAP stream corpus> <impulse-response corpus>

#include "FuzzHome.h"

#include "clap/ClapFactory.h"
#include "processor/AmpProcessor.h"
#include "processor/PluginState.h"
#include "products/Products.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{
// Makes the missing parent folders first, so the corpus folders need not exist beforehand. A
// folder that cannot be made throws, while a file that cannot be opened or written gives false
// through the stream's state.
bool write (const std::filesystem::path& file, const void* data, std::size_t size)
{
    std::filesystem::create_directories (file.parent_path());
    std::ofstream out (file, std::ios::binary);
    out.write (static_cast<const char*> (data), (std::streamsize) size);
    return (bool) out;
}

// A host that offers no extensions and ignores the plug-in's requests. Instances are handed its
// address, so it must outlive them.
const clap_host host {
    { 1, 2, 0 },
    nullptr,
    "seeds",
    "",
    "",
    "1",
    [] (const clap_host*, const char*) -> const void* { return nullptr; },
    [] (const clap_host*) {},
    [] (const clap_host*) {},
    [] (const clap_host*) {},
};

// Appends to the vector behind ctx, so a state saved in several calls ends up whole and in order.
// Reporting the full size tells the plug-in that nothing is left to resend.
int64_t collect (const clap_ostream* s, const void* buffer, uint64_t size)
{
    auto& bytes = *static_cast<std::vector<char>*> (s->ctx);
    bytes.insert (bytes.end(), static_cast<const char*> (buffer), static_cast<const char*> (buffer) + size);
    return (int64_t) size;
}
} // namespace

// Returns 2 for wrong arguments and 1 at the first seed that fails; files written before that stay
// on disk.
int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: state_seeds <state corpus> <CLAP stream corpus> <impulse-response corpus>\n";
        return 2;
    }
    // Comes before the first processor, since a folder looked up earlier could still be the
    // user's.
    fuzzhome::useTemporaryHome();
    juce::MessageManager::getInstance();
    const std::filesystem::path states = argv[1], streams = argv[2], responses = argv[3];

    const Product* products[] = { &products::varnel(), &products::vintry(), &products::ostrel(),
                                  &products::kelbry(), &products::tamsel(), &products::corvane() };
    int written = 0;
    for (const auto* product : products)
    {
        AmpProcessor amp (*product);
        juce::MemoryBlock block;
        amp.getStateInformation (block);
        if (! write (states / (juce::String (product->name).toStdString() + ".state"), block.getData(), block.getSize()))
            return 1;
        ++written;
    }

    // A user impulse response travels inside the state: a block that carries a short one.
    {
        AmpProcessor amp (products::varnel());
        juce::MemoryBlock block;
        amp.getStateInformation (block);
        auto tree = pluginstate::treeFromBlock (block.getData(), (int) block.getSize());
        juce::MemoryBlock wav;
        {
            // The inner scope matters: the WAV header and the block's size are final only once the
            // writer, which owns the stream, is destroyed.
            juce::AudioBuffer<float> ir (1, 64);
            for (int i = 0; i < 64; ++i)
                ir.setSample (0, i, std::exp (-0.1f * (float) i) * (i % 2 == 0 ? 1.0f : -0.5f));
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format.createWriterFor (new juce::MemoryOutputStream (wav, false), 48000.0, 1, 24, {}, 0));
            if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (ir, 0, 64))
                return 1;
        }
        if (! write (responses / "short.wav", wav.getData(), wav.getSize()))
            return 1;
        juce::ValueTree irs (pluginstate::embeddedIrsType), one (pluginstate::irType);
        one.setProperty (pluginstate::dataKey, wav, nullptr);
        irs.appendChild (one, nullptr);
        tree.appendChild (irs, nullptr);
        pluginstate::blockFromTree (tree, block);
        if (! write (states / "with-ir.state", block.getData(), block.getSize()))
            return 1;
        ++written;
    }

    // The CLAP streams: what the plug-in itself saves, behind a chunk-size byte.
    const auto& factory = clapentry::factory();
    for (const auto& descriptor : clapentry::descriptors())
    {
        const auto* p = factory.create_plugin (&factory, &host, descriptor.id);
        if (p == nullptr || ! p->init (p))
            return 1;
        // The CLAP state harness takes this byte off and multiplies it by 17, so 7 makes it read
        // in chunks of at most 119 bytes. Being nonzero, it also makes the stream end normally
        // instead of with an error.
        std::vector<char> bytes { (char) 7 };
        const clap_ostream out { &bytes, collect };
        const auto* state = static_cast<const clap_plugin_state*> (p->get_extension (p, CLAP_EXT_STATE));
        if (state == nullptr || ! state->save (p, &out))
            return 1;
        p->destroy (p);
        if (! write (streams / (std::string (descriptor.id) + ".clapstate"), bytes.data(), bytes.size()))
            return 1;
        ++written;
    }
    // The count covers state blocks and CLAP streams, six amps plus the one with a response making
    // 7 before the streams; short.wav is not counted.
    std::cout << "state_seeds: " << written << " seeds\n";
    return 0;
}
