#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

/** A NAMZ writer for tests only: the product reads NAMZ but never writes it. It writes
    well-formed containers from .nam documents and, field by field, damaged ones. */
namespace namztest
{
/** Weight encodings of the container header. */
enum class Encoding : std::uint8_t
{
    f32 = 0,
    f16 = 1
};

/** Every field of a container, written as given (nothing is checked or derived). */
struct RawContainer
{
    std::uint8_t version = 1;
    std::uint8_t reserved = 0;
    std::uint8_t encoding = 0;
    std::uint8_t flags = 0;
    std::string tags;   ///< written for version 2 and above
    std::string config; ///< the config text
    std::vector<std::uint32_t> blockLengths;
    std::vector<std::uint8_t> weightData; ///< the weight area, already encoded
};

/** The bytes of a container. */
std::vector<std::uint8_t> write (const RawContainer& container);

/** The half-precision bit pattern nearest to a float (ties to even), by the compiler's
    _Float16 where it has one. */
std::uint16_t toHalfBits (float value);

/** The float a half-precision bit pattern stands for (the compiler's _Float16 where it has one). */
float halfBitsToFloat (std::uint16_t bits);

/** Encodes weights (in weight order) as the weight area of the given encoding, in plain
    order or as byte planes. */
std::vector<std::uint8_t> encodeWeights (const std::vector<float>& weights, Encoding encoding, bool bytePlanes);

/** Encodes raw 16-bit patterns as a 16-bit weight area. */
std::vector<std::uint8_t> encodeHalfBits (const std::vector<std::uint16_t>& halves, bool bytePlanes);

/** A container holding one .nam document: every "weights" member that is an array of
    numbers becomes a reference to a new block, in document order. */
struct FromDocument
{
    Encoding encoding = Encoding::f32;
    bool bytePlanes = false;
    std::uint8_t version = 1;
    std::string tags; ///< version 2: the tag object's text
};

/** The container of a .nam document. */
std::vector<std::uint8_t> fromDocument (const nlohmann::json& document, const FromDocument& options);

/** The document with every weight rounded to half precision and back, as an f16 container
    stores it. */
nlohmann::json roundedToHalf (nlohmann::json document);
} // namespace namztest
