// Writes a seed corpus for the NAMZ harnesses: small fixture captures as containers of every
// encoding, order and version, written by the test writer (the product writes no NAMZ).
// Usage: namz_seeds <folder of .nam files> <corpus folder>...

#include "NamzWriter.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: namz_seeds <folder of .nam files> <corpus folder>...\n";
        return 2;
    }
    const std::filesystem::path captures = argv[1];
    // Small captures only: libFuzzer's input length follows the largest seed.
    const char* names[] = { "wavenet.nam", "lstm.nam", "wavenet_condition_dsp.nam", "slimmable_wavenet.nam" };
    int written = 0;
    for (const char* name : names)
    {
        std::ifstream in (captures / name);
        const auto document = nlohmann::json::parse (in, nullptr, false);
        if (document.is_discarded())
        {
            std::cerr << "namz_seeds: cannot read " << (captures / name) << "\n";
            return 1;
        }
        for (const auto encoding : { namztest::Encoding::f32, namztest::Encoding::f16 })
        {
            for (const bool planes : { false, true })
            {
                for (const std::uint8_t version : { 1, 2 })
                {
                    const auto bytes = namztest::fromDocument (document, { encoding, planes, version,
                                                                           version == 2 ? R"({"name":"seed","gain":0.5,"tone_type":"clean"})" : "" });
                    const auto file = std::filesystem::path (name).stem().string() + (encoding == namztest::Encoding::f16 ? "-f16" : "-f32")
                                      + (planes ? "-planes" : "") + "-v" + std::to_string (version) + ".namz";
                    for (int i = 2; i < argc; ++i)
                    {
                        std::filesystem::create_directories (argv[i]);
                        std::ofstream out (std::filesystem::path (argv[i]) / file, std::ios::binary);
                        out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
                        if (! out)
                        {
                            std::cerr << "namz_seeds: cannot write " << file << "\n";
                            return 1;
                        }
                    }
                    ++written;
                }
            }
        }
    }
    std::cout << "namz_seeds: " << written << " seeds\n";
    return 0;
}
