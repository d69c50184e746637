#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

/** Readers of NAMZ, the compact container of one capture: its model document with every
    weight array taken out into numbered blocks of 32-bit or 16-bit floats.
    Every reader is stateless, never throws and may run on any thread; a container that
    breaks any rule gives an empty result. */
namespace namz
{
/** What the parts reader yields: the configuration document and its weight blocks. */
struct NamzParts
{
    nlohmann::json document;                ///< the parsed document, weight references unresolved
    std::vector<std::vector<float>> blocks; ///< block i holds the weights of block i
};

/** The weight limit that capture loading passes to decodeNamzParts. */
inline constexpr std::uint64_t kLoadWeightLimit = 16777216;
/** The text limit that capture loading and capture saving pass to decodeNamz. */
inline constexpr std::size_t kLoadTextLimit = 67108864;
/** The nesting depth every reader allows in a JSON text. */
inline constexpr int kNestingLimit = 128;

/** True when data holds at least the four magic bytes "NAMZ"; nothing else is looked at. */
bool isNamz (const std::uint8_t* data, std::size_t size) noexcept;

/** The document and the weight blocks of a container, or nothing when any check fails or
    the container holds more than weightLimit weights (counted per reference as well). */
std::optional<NamzParts> decodeNamzParts (const std::uint8_t* data, std::size_t size,
                                          std::uint64_t weightLimit) noexcept;

/** The container as a complete .nam JSON text (compact, keys in byte order, weights exact
    as 32-bit floats), or an empty vector when any check fails or the text is longer than
    textLimit bytes. */
std::vector<std::uint8_t> decodeNamz (const std::uint8_t* data, std::size_t size, std::size_t textLimit) noexcept;

/** Validates every weight reference (a "weights" member holding an integer) of a document
    and adds the lengths of the referenced blocks to total; false for an index outside the
    blocks or when the total would pass limit. */
bool checkWeightRefs (const nlohmann::json& document, const std::uint32_t* blockLengths, std::size_t blockCount,
                      std::uint64_t limit, std::uint64_t& total) noexcept;

/** Replaces every weight reference by the array of its block's weights; a reference
    outside the blocks stays in place and clears ok. */
void resolveWeightRefs (nlohmann::json& document, const std::vector<std::vector<float>>& blocks, bool& ok);

/** True when the JSON text [begin, end) nests no deeper than limit brackets and braces
    (those inside strings not counted). */
bool nestingWithin (const char* begin, const char* end, int limit) noexcept;

/** Widens count 16-bit weights starting at weight index first into out, exactly. Plain
    order reads the pair at data + 2 * index; byte planes read the low byte at data + index
    and the high byte at data + planeSize + index. */
void halfToFloat (const std::uint8_t* data, std::size_t planeSize, std::size_t first, std::size_t count,
                  bool bytePlanes, float* out) noexcept;

/** The tags of a version-2 (or later) container as key -> text; empty when there are none
    or they cannot be read. */
std::map<std::string, std::string> readTags (const std::uint8_t* data, std::size_t size) noexcept;
} // namespace namz
