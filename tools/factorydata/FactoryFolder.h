#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** The complete factory data folder as the build writes it: set lists, the factory cabinet
    impulse responses rendered from our cabinet descriptions, and the stand-in capture packs.
    Every byte follows from the sources: no time stamps, no random seeds of the clock. */
namespace factorydata
{
/** One file of the folder. */
struct FolderFile
{
    std::string path;                ///< relative to the folder, "/" separated
    std::vector<std::uint8_t> bytes; ///< its content
};

/** The products and the packs their set lists name, in list order. */
struct ProductPacks
{
    std::string product;            ///< the product's name
    std::vector<std::string> packs; ///< pack ids (file stems)
};

/** Every product's pack list. */
const std::vector<ProductPacks>& productPacks();

/** The file name of a voice's pack. */
std::string packFileName (const std::string& id);

/** The pack archive bytes of a voice: rig.json and its models. */
std::vector<std::uint8_t> packArchive (const std::string& rigJson, const std::vector<std::pair<std::string, std::string>>& models);

/** The cabinet description text of a factory IR, from descriptionFolder/<file stem>.toml. */
std::string irDescription (const juce::File& descriptionFolder, const std::string& wavFile);

/** The factory IR of a description: the cabinet builder's pair render at 48 kHz as WAV
    bytes. Throws std::runtime_error when the description does not read or renders nothing. */
std::vector<std::uint8_t> renderIr (const std::string& description);

/** Every file of the folder, the impulse responses rendered from descriptionFolder. Throws
    std::runtime_error on a description that does not read. */
std::vector<FolderFile> factoryFiles (const juce::File& descriptionFolder);

/** The name of the list of the folder's own files (one path a line, itself not listed),
    which the installer follows. */
inline constexpr const char* manifestName = "factory-files.txt";
} // namespace factorydata
