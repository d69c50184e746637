/*
 * Turns model documents into NAMZ bytes and offers the steps separately, so that tests can also
 * assemble unusual containers. The document path first takes the weight arrays out of the JSON and
 * leaves their block numbers behind, then joins and encodes the weights, and finally lays all
 * fields out in order. The half-precision helpers serve both the encoder and the rounding of a
 * document, so that a test can compare a decoded container with exactly the values it stores.
 */
#include "NamzWriter.h"

#include <cmath>
#include <cstring>

// GCC has the IEEE half type on every x86-64; clang 14 (the fuzzing build) has not, and
// there a plain round-to-nearest-even conversion stands in.
#if defined(__FLT16_MAX__)
#define QM_HAS_FLOAT16 1
#endif

namespace namztest
{
namespace
{
// Appends the low 16 bits, low byte first: 0x1234 becomes 34 12. Higher bits are dropped, so a
// length above 65535 does not fit.
void putU16 (std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back (static_cast<std::uint8_t> (v));
    out.push_back (static_cast<std::uint8_t> (v >> 8));
}

// Low byte first as well: 0x01020304 becomes 04 03 02 01, whatever the byte order of the machine.
void putU32 (std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.push_back (static_cast<std::uint8_t> (v >> (8 * k)));
}

// An empty array qualifies and becomes a block of length 0. One element that is not a number, a
// boolean included, disqualifies the whole array.
bool isWeightArray (const nlohmann::json& value)
{
    if (! value.is_array())
        return false;
    for (const auto& element : value)
        if (! element.is_number())
            return false;
    return true;
}

// Members are visited in key order, because nlohmann::json sorts them, and this order numbers the
// blocks. With {"weights":[2,3],"config":{"weights":[1]}} the nested array under "config" becomes
// block 0 and the top-level one block 1.
void extract (nlohmann::json& value, std::vector<std::vector<float>>& blocks)
{
    if (value.is_object())
    {
        for (auto it = value.begin(); it != value.end(); ++it)
        {
            if (it.key() == "weights" && isWeightArray (it.value()))
            {
                std::vector<float> block;
                for (const auto& w : it.value())
                    block.push_back (w.get<float>());
                // The size before the push is the index the new block is about to get, so this
                // line has to come before push_back. It also replaces the array, which is why the
                // values are copied out first.
                it.value() = blocks.size();
                blocks.push_back (std::move (block));
            }
            else
            {
                extract (it.value(), blocks);
            }
        }
    }
    else if (value.is_array())
    {
        for (auto& element : value)
            extract (element, blocks);
    }
}

// Selects the same arrays as extract, so that exactly the values that would go into a container
// are rounded.
void roundWeights (nlohmann::json& value)
{
    if (value.is_object())
    {
        for (auto it = value.begin(); it != value.end(); ++it)
        {
            // Each value passes through float before it is halved, just as on the container path.
            // Rounding a double straight to half could give another result in rare cases.
            if (it.key() == "weights" && isWeightArray (it.value()))
                for (auto& w : it.value())
                    w = static_cast<double> (halfBitsToFloat (toHalfBits (w.get<float>())));
            else
                roundWeights (it.value());
        }
    }
    else if (value.is_array())
    {
        for (auto& element : value)
            roundWeights (element);
    }
}

// Regroups the bytes by their position within an element: a0 a1 b0 b1 with width 2 becomes a0 b0
// a1 b1. The size must be a multiple of width; bytes beyond the last whole element would stay
// zero.
std::vector<std::uint8_t> spread (const std::vector<std::uint8_t>& plain, std::size_t width, bool bytePlanes)
{
    if (! bytePlanes)
        return plain;
    const std::size_t count = plain.size() / width;
    std::vector<std::uint8_t> planes (plain.size());
    for (std::size_t j = 0; j < count; ++j)
        for (std::size_t k = 0; k < width; ++k)
            planes[k * count + j] = plain[j * width + k];
    return planes;
}
} // namespace

// The counts in front of the tags, the config and the block lengths come from the actual sizes.
// The weight area gets no length of its own and is not compared with blockLengths, so a caller can
// make the two disagree. A version 1 container with 2 config bytes and one block of three 32-bit
// weights takes 8 + 4 + 2 + 4 + 4 + 12 = 34 bytes.
std::vector<std::uint8_t> write (const RawContainer& c)
{
    std::vector<std::uint8_t> out { 'N', 'A', 'M', 'Z', c.version, c.reserved, c.encoding, c.flags };
    if (c.version >= 2)
    {
        putU16 (out, static_cast<std::uint32_t> (c.tags.size()));
        out.insert (out.end(), c.tags.begin(), c.tags.end());
    }
    putU32 (out, static_cast<std::uint32_t> (c.config.size()));
    out.insert (out.end(), c.config.begin(), c.config.end());
    putU32 (out, static_cast<std::uint32_t> (c.blockLengths.size()));
    for (const auto length : c.blockLengths)
        putU32 (out, length);
    out.insert (out.end(), c.weightData.begin(), c.weightData.end());
    return out;
}

std::uint16_t toHalfBits (float value)
{
#if QM_HAS_FLOAT16
    const _Float16 half = static_cast<_Float16> (value);
    std::uint16_t bits;
    std::memcpy (&bits, &half, sizeof bits);
    return bits;
#else
    std::uint32_t u;
    std::memcpy (&u, &value, sizeof u);
    const auto sign = static_cast<std::uint32_t> ((u >> 16) & 0x8000u);
    const int exponent = static_cast<int> ((u >> 23) & 0xFFu);
    std::uint32_t mantissa = u & 0x7FFFFFu;
    // Infinity keeps an empty mantissa. A NaN gets the quiet bit 0x200, because its upper mantissa
    // bits may all be zero and the result would then read as infinity.
    if (exponent == 0xFF)
        return static_cast<std::uint16_t> (sign | 0x7C00u | (mantissa != 0 ? 0x200u | (mantissa >> 13) : 0u));
    // Moves the exponent from the float bias 127 to the half bias 15: 1.0 has exponent 127, so e
    // is 15 and the pattern 0x3C00.
    const int e = exponent - 127 + 15;
    if (e >= 31)
        return static_cast<std::uint16_t> (sign | 0x7C00u);
    int shift = 13;
    std::uint32_t half = 0;
    if (e <= 0)
    {
        // Below 2^-25 the value is less than half of the smallest half-precision step, 2^-24, so
        // just the sign remains.
        if (e < -10)
            return static_cast<std::uint16_t> (sign);
        // A subnormal result has no implicit leading one, so it is made explicit and shifted into
        // place. For 2^-24, e is -9, the shift 23, and the pattern 1.
        mantissa |= 0x800000u;
        shift = 14 - e;
    }
    else
    {
        half = static_cast<std::uint32_t> (e) << 10;
    }
    half |= mantissa >> shift;
    const std::uint32_t rest = mantissa & ((1u << shift) - 1u);
    const std::uint32_t halfway = 1u << (shift - 1);
    // The dropped bits decide. 1 + 2^-11 lies exactly halfway and stays at the even 0x3C00, while
    // 1 + 3 * 2^-11 goes up from 0x3C01 to 0x3C02. 65520 carries from 0x7BFF to 0x7C00, which is
    // infinity.
    if (rest > halfway || (rest == halfway && (half & 1u) != 0))
        ++half; // a carry into the exponent rounds up correctly, up to infinity
    return static_cast<std::uint16_t> (sign | half);
#endif
}

float halfBitsToFloat (std::uint16_t bits)
{
#if QM_HAS_FLOAT16
    _Float16 half;
    std::memcpy (&half, &bits, sizeof half);
    return static_cast<float> (half);
#else
    const std::uint32_t sign = (bits & 0x8000u) << 16;
    const std::uint32_t exponent = (bits >> 10) & 0x1Fu;
    const std::uint32_t mantissa = bits & 0x3FFu;
    float magnitude;
    if (exponent == 0)
        magnitude = std::ldexp (static_cast<float> (mantissa), -24);
    else if (exponent == 31)
        magnitude = mantissa == 0 ? HUGE_VALF : NAN;
    else
        magnitude = std::ldexp (static_cast<float> (mantissa | 0x400u), static_cast<int> (exponent) - 25);
    std::uint32_t u;
    std::memcpy (&u, &magnitude, sizeof u);
    // The sign is set in the bit pattern, so that negative zero keeps it too.
    u |= sign;
    std::memcpy (&magnitude, &u, sizeof u);
    return magnitude;
#endif
}

std::vector<std::uint8_t> encodeHalfBits (const std::vector<std::uint16_t>& halves, bool bytePlanes)
{
    std::vector<std::uint8_t> plain;
    for (const auto h : halves)
        putU16 (plain, h);
    return spread (plain, 2, bytePlanes);
}

std::vector<std::uint8_t> encodeWeights (const std::vector<float>& weights, Encoding encoding, bool bytePlanes)
{
    if (encoding == Encoding::f16)
    {
        std::vector<std::uint16_t> halves;
        for (const float w : weights)
            halves.push_back (toHalfBits (w));
        return encodeHalfBits (halves, bytePlanes);
    }
    std::vector<std::uint8_t> plain;
    for (const float w : weights)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &w, sizeof bits);
        putU32 (plain, bits);
    }
    return spread (plain, 4, bytePlanes);
}

// Works on a copy, since extract overwrites the weight arrays. The config text must be dumped
// after that step, or it would still hold the numbers instead of the block references.
std::vector<std::uint8_t> fromDocument (const nlohmann::json& document, const FromDocument& options)
{
    auto config = document;
    std::vector<std::vector<float>> blocks;
    extract (config, blocks);

    RawContainer c;
    c.version = options.version;
    c.encoding = static_cast<std::uint8_t> (options.encoding);
    c.flags = options.bytePlanes ? 1 : 0;
    c.tags = options.tags;
    c.config = config.dump();
    // The blocks are joined without gaps before encoding, so byte planes run across the whole
    // weight area and not block by block.
    std::vector<float> all;
    for (const auto& block : blocks)
    {
        c.blockLengths.push_back (static_cast<std::uint32_t> (block.size()));
        all.insert (all.end(), block.begin(), block.end());
    }
    c.weightData = encodeWeights (all, options.encoding, options.bytePlanes);
    return write (c);
}

nlohmann::json roundedToHalf (nlohmann::json document)
{
    roundWeights (document);
    return document;
}
} // namespace namztest
