/*
 * Reads the NAMZ binary format: an eight-byte header, a tag section in version 2, a
 * length-prefixed JSON configuration, a table of block lengths and then the weights of those
 * blocks back to back. readLayout checks the header and yields the offsets on which both decoders
 * rely. decodeNamzParts returns the JSON with its weight references intact beside the decoded
 * blocks, while decodeNamz writes the blocks into the JSON as arrays and returns the text. Both
 * turn every failure, exceptions included, into an empty result.
 */
#include "capture/namz/Container.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace namz
{
namespace
{
using json = nlohmann::json;

// Little-endian and read byte by byte, so p needs no alignment: the bytes 34 12 (hex) give 0x1234.
std::uint32_t readU16 (const std::uint8_t* p) noexcept
{
    return static_cast<std::uint32_t> (p[0]) | (static_cast<std::uint32_t> (p[1]) << 8);
}

std::uint32_t readU32 (const std::uint8_t* p) noexcept
{
    // The casts come before the shifts because a byte of 0x80 or more, promoted to int, would not
    // fit after a shift by 24.
    return static_cast<std::uint32_t> (p[0]) | (static_cast<std::uint32_t> (p[1]) << 8)
           | (static_cast<std::uint32_t> (p[2]) << 16) | (static_cast<std::uint32_t> (p[3]) << 24);
}

bool hasMagic (const std::uint8_t* data, std::size_t size) noexcept
{
    return data != nullptr && size >= 4 && data[0] == 'N' && data[1] == 'A' && data[2] == 'M' && data[3] == 'Z';
}

/** Where the parts of a container lie, once its header has passed every check. */
struct Layout
{
    int weightBytes = 4; // 4 for 32-bit weights, 2 for 16-bit ones
    // True when the area holds the lowest byte of every weight first, then the second byte of
    // every weight, and so on, instead of whole weights side by side.
    bool bytePlanes = false;
    std::size_t configBegin = 0; // offset of the config text
    std::size_t configLength = 0;
    std::uint32_t blockCount = 0;
    std::size_t tableBegin = 0; // offset of the block lengths
    std::size_t dataBegin = 0;  // offset of the weight data
};

/** The header checks both decoders share, in their order; textLimit is only given by the
    text converter. Every length is checked against the input that remains. */
std::optional<Layout> readLayout (const std::uint8_t* data, std::size_t size, const std::size_t* textLimit) noexcept
{
    if (! hasMagic (data, size) || size < 8)
        return std::nullopt;

    const auto version = data[4];
    // Byte 4 is the version, byte 5 has to be zero and byte 6 selects 32-bit (0) or 16-bit (1)
    // weights. Anything else is refused rather than ignored.
    if ((version != 1 && version != 2) || data[5] != 0 || (data[6] != 0 && data[6] != 1))
        return std::nullopt;

    // In version 1 the configuration length follows at byte 8. Version 2 puts a 16-bit tag length
    // and the tag text in between, so 20 bytes of tags move headerEnd to 30.
    std::size_t headerEnd = 8;
    if (version == 2)
    {
        if (size < 10)
            return std::nullopt;
        const std::size_t tagLength = readU16 (data + 8);
        if (10 + tagLength > size)
            return std::nullopt;
        headerEnd = 10 + tagLength;
    }

    const std::size_t body = size - headerEnd;
    // Early refusal for the text converter, before anything is allocated. The first comparison
    // keeps body - 4096 from wrapping; with a limit of 10000, a body above 14096 bytes is refused.
    if (textLimit != nullptr && body > 4096 && body - 4096 > *textLimit)
        return std::nullopt;
    if (body < 4)
        return std::nullopt;

    const std::size_t configLength = readU32 (data + headerEnd);
    // Compared with what remains instead of added to an offset, so a huge length cannot overflow.
    // The test above guarantees that body - 4 does not wrap.
    if (configLength > body - 4)
        return std::nullopt;

    const std::size_t afterConfig = body - 4 - configLength;
    if (afterConfig < 4)
        return std::nullopt;
    const std::uint32_t blockCount = readU32 (data + headerEnd + 4 + configLength);
    // Dividing the remaining bytes avoids multiplying an unchecked count. If 20 bytes follow the
    // configuration, 16 are left after the count, which is room for at most four blocks.
    if (blockCount > (afterConfig - 4) / 4)
        return std::nullopt;

    Layout layout;
    layout.weightBytes = data[6] == 0 ? 4 : 2;
    // Only the lowest bit of byte 7 is looked at; the other bits have no effect.
    layout.bytePlanes = (data[7] & 1) != 0;
    layout.configBegin = headerEnd + 4;
    layout.configLength = configLength;
    layout.blockCount = blockCount;
    // The 8 covers the configuration length and the block count, four bytes each. With headerEnd
    // 8, 100 bytes of configuration and two blocks, the table starts at 116 and the data at 124.
    layout.tableBegin = headerEnd + 8 + configLength;
    layout.dataBegin = layout.tableBegin + 4 * static_cast<std::size_t> (blockCount);
    return layout;
}

/** Widens count weights from weight index first of a weight area of weightCount weights. */
void decodeWeights (const std::uint8_t* area, std::size_t weightCount, const Layout& layout, std::size_t first,
                    std::size_t count, float* out) noexcept
{
    if (layout.weightBytes == 2)
    {
        halfToFloat (area, weightCount, first, count, layout.bytePlanes, out);
        return;
    }

    for (std::size_t i = 0; i < count; ++i)
    {
        // Byte k of weight j lies at k * weightCount + j when planes are used. With ten weights in
        // the area, weight 3 is gathered from offsets 3, 13, 23 and 33, so weightCount must be
        // that of the whole area and not of one block.
        const std::size_t j = first + i;
        std::uint32_t bits = 0;
        if (layout.bytePlanes)
            for (int k = 0; k < 4; ++k)
                bits |= static_cast<std::uint32_t> (area[static_cast<std::size_t> (k) * weightCount + j]) << (8 * k);
        else
            bits = readU32 (area + 4 * j);
        // Copies the bit pattern into the float without breaking the aliasing rules.
        std::memcpy (out + i, &bits, sizeof (float));
    }
}

/** True when every weight has an exponent below all ones (no infinity, no NaN). */
bool allFinite (const float* weights, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, weights + i, sizeof bits);
        if ((bits & 0x7F800000u) == 0x7F800000u)
            return false;
    }
    return true;
}

/** The block index a reference names, or -1 when it lies outside 0 ... blockCount - 1. */
std::int64_t referencedBlock (const json& reference, std::size_t blockCount) noexcept
{
    // Unsigned values are compared as such, so an index too large for a signed 64-bit integer is
    // refused without being converted first.
    if (reference.is_number_unsigned())
    {
        const auto index = reference.get<std::uint64_t>();
        return index < blockCount ? static_cast<std::int64_t> (index) : -1;
    }
    const auto index = reference.get<std::int64_t>();
    return index >= 0 && static_cast<std::uint64_t> (index) < blockCount ? index : -1;
}

bool isReference (const std::string& key, const json& value) noexcept
{
    // is_number_integer holds for signed and unsigned numbers alike. A "weights" member that is an
    // array, object or fraction is no reference and is walked like any other value.
    return key == "weights" && value.is_number_integer();
}

json parseStrict (const std::uint8_t* begin, const std::uint8_t* end)
{
    // Throws on malformed text and does not accept comments; the callers catch it.
    return json::parse (begin, end, nullptr, true, false);
}

std::string compactText (const json& value)
{
    // An indent of -1 puts everything on one line, and strict handling throws on invalid UTF-8
    // instead of replacing it.
    return value.dump (-1, ' ', false, json::error_handler_t::strict);
}
} // namespace

bool isNamz (const std::uint8_t* data, std::size_t size) noexcept
{
    return hasMagic (data, size);
}

// Scans brackets without parsing, so it can run ahead of the parser and bound the recursion of the
// functions that later walk the document. It does not check that bracket kinds match; that is left
// to the parser.
bool nestingWithin (const char* begin, const char* end, int limit) noexcept
{
    if (begin == nullptr || end == nullptr)
        return true;
    int depth = 0;
    for (const char* p = begin; p < end;)
    {
        const char c = *p++;
        if (c == '"')
        {
            while (p < end)
            {
                const char s = *p++;
                // The character after a backslash is skipped, so an escaped quote does not end the
                // string and brackets behind it stay uncounted.
                if (s == '\\')
                {
                    if (p < end)
                        ++p;
                }
                else if (s == '"')
                {
                    break;
                }
            }
        }
        else if (c == '[' || c == '{')
        {
            // The limit itself is allowed: with a limit of 2, [[]] passes and [[[]]] does not.
            if (++depth > limit)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            // Stray closing brackets are ignored at depth zero. A negative depth would let later
            // brackets nest deeper than the limit.
            --depth;
        }
    }
    return true;
}

void halfToFloat (const std::uint8_t* data, std::size_t planeSize, std::size_t first, std::size_t count,
                  bool bytePlanes, float* out) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::size_t j = first + i;
        // With byte planes the low bytes fill the first planeSize positions and the high bytes
        // follow, so planeSize has to be the weight count of the whole area. It is not used for
        // the interleaved form.
        const std::uint32_t half = bytePlanes ? static_cast<std::uint32_t> (data[j]) | (static_cast<std::uint32_t> (data[planeSize + j]) << 8)
                                              : readU16 (data + 2 * j);
        const std::uint32_t sign = (half & 0x8000u) << 16;
        const std::uint32_t exponent = (half >> 10) & 0x1Fu;
        std::uint32_t mantissa = half & 0x3FFu;
        std::uint32_t bits;
        if (exponent == 31)
        {
            // Infinity and NaN keep their kind here; the decoders reject them afterwards through
            // allFinite.
            bits = sign | 0x7F800000u | (mantissa << 13);
        }
        else if (exponent != 0)
        {
            // Adds 112 to move from the half bias of 15 to the float bias of 127. 0x3C00 has
            // exponent 15, which becomes 127, so the result is 1.0.
            bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
        }
        else if (mantissa == 0)
        {
            // Only the sign remains, so negative zero survives.
            bits = sign;
        }
        else
        {
            // A subnormal half is mantissa * 2^-24: shift its leading one up to the implicit bit.
            std::uint32_t e = 113;
            // Ends after at most ten shifts because the mantissa is not zero. A mantissa of 0x200
            // is shifted once and leaves e at 112, which is 2^-15, the same as 512 * 2^-24.
            while ((mantissa & 0x400u) == 0)
            {
                mantissa <<= 1;
                --e;
            }
            bits = sign | (e << 23) | ((mantissa & 0x3FFu) << 13);
        }
        std::memcpy (out + i, &bits, sizeof (float));
    }
}

// Checks every reference in the document and adds up the weights it would stand for. A block
// counts once per reference, not once overall: with blocks of 3 and 5 weights and a limit of 10,
// references 0, 1, 0 fail at the third, since only 2 of the limit are left. The caller starts
// total at zero, and the recursion carries it along.
bool checkWeightRefs (const json& document, const std::uint32_t* blockLengths, std::size_t blockCount,
                      std::uint64_t limit, std::uint64_t& total) noexcept
{
    if (document.is_object())
    {
        for (auto it = document.begin(); it != document.end(); ++it)
        {
            if (isReference (it.key(), it.value()))
            {
                const auto index = referencedBlock (it.value(), blockCount);
                // Ruling out total > limit here keeps the subtraction below from wrapping.
                if (index < 0 || blockLengths == nullptr || total > limit)
                    return false;
                const std::uint64_t length = blockLengths[index];
                if (limit - total < length)
                    return false;
                total += length;
            }
            else if (! checkWeightRefs (it.value(), blockLengths, blockCount, limit, total))
            {
                return false;
            }
        }
    }
    else if (document.is_array())
    {
        for (const auto& element : document)
            if (! checkWeightRefs (element, blockLengths, blockCount, limit, total))
                return false;
    }
    return true;
}

// Replaces each reference in place with an array of its block's weights, so a block named twice is
// copied twice. ok is only ever cleared, which means the caller must set it to true beforehand.
void resolveWeightRefs (json& document, const std::vector<std::vector<float>>& blocks, bool& ok)
{
    if (document.is_object())
    {
        for (auto it = document.begin(); it != document.end(); ++it)
        {
            if (isReference (it.key(), it.value()))
            {
                const auto index = referencedBlock (it.value(), blocks.size());
                if (index < 0)
                {
                    ok = false;
                    continue;
                }
                const auto& block = blocks[static_cast<std::size_t> (index)];
                json array = json::array();
                // Fills the library's underlying array directly, with its storage reserved in one
                // go.
                auto& elements = array.get_ref<json::array_t&>();
                elements.reserve (block.size());
                // Widening a float to double is exact, so no weight changes its value.
                for (const float w : block)
                    elements.emplace_back (static_cast<double> (w));
                // Only the value is replaced, not the key, so the iterator stays valid and the
                // loop can go on.
                it.value() = std::move (array);
            }
            else
            {
                resolveWeightRefs (it.value(), blocks, ok);
            }
        }
    }
    else if (document.is_array())
    {
        for (auto& element : document)
            resolveWeightRefs (element, blocks, ok);
    }
}

std::optional<NamzParts> decodeNamzParts (const std::uint8_t* data, std::size_t size, std::uint64_t weightLimit) noexcept
{
    try
    {
        const auto layout = readLayout (data, size, nullptr);
        if (! layout)
            return std::nullopt;

        // The whole block table is checked against the input and the limit before anything
        // as large as the weights is allocated.
        const std::size_t dataBytes = size - layout->dataBegin;
        // A remainder means that the data ends in the middle of a weight.
        if (dataBytes % static_cast<std::size_t> (layout->weightBytes) != 0)
            return std::nullopt;
        const std::uint64_t weightCount = dataBytes / static_cast<std::size_t> (layout->weightBytes);
        if (weightCount > weightLimit)
            return std::nullopt;

        std::vector<std::uint32_t> lengths (layout->blockCount);
        std::uint64_t sum = 0;
        for (std::uint32_t i = 0; i < layout->blockCount; ++i)
        {
            lengths[i] = readU32 (data + layout->tableBegin + 4 * static_cast<std::size_t> (i));
            sum += lengths[i];
            // Tested after every addition, so sum enters each step no larger than weightCount and
            // the 64-bit addition cannot overflow.
            if (sum > weightCount)
                return std::nullopt;
        }
        // The table has to account for all the weight data; leftover weights are refused as well
        // as missing ones.
        if (sum != weightCount)
            return std::nullopt;

        const auto* configBegin = data + layout->configBegin;
        const auto* configEnd = configBegin + layout->configLength;
        // Must come before the parse and the recursive reference check, whose depth it bounds.
        if (! nestingWithin (reinterpret_cast<const char*> (configBegin), reinterpret_cast<const char*> (configEnd), kNestingLimit))
            return std::nullopt;

        NamzParts parts;
        parts.document = parseStrict (configBegin, configEnd);

        std::uint64_t referenced = 0;
        // The references stay numbers in the result, so this check ensures that each one names an
        // existing block. The sum itself is not needed afterwards.
        if (! checkWeightRefs (parts.document, lengths.data(), lengths.size(), weightLimit, referenced))
            return std::nullopt;

        parts.blocks.resize (layout->blockCount);
        std::size_t first = 0;
        for (std::uint32_t i = 0; i < layout->blockCount; ++i)
        {
            auto& block = parts.blocks[i];
            block.resize (lengths[i]);
            // first runs on across the blocks, while the count passed for the area stays the
            // total, as the byte-plane offsets require.
            decodeWeights (data + layout->dataBegin, static_cast<std::size_t> (weightCount), *layout, first, block.size(), block.data());
            if (! allFinite (block.data(), block.size()))
                return std::nullopt;
            first += block.size();
        }
        return parts;
    }
    catch (...)
    {
        // Malformed JSON and failed allocations end here, since this function must not throw.
        return std::nullopt;
    }
}

std::vector<std::uint8_t> decodeNamz (const std::uint8_t* data, std::size_t size, std::size_t textLimit) noexcept
{
    try
    {
        const auto layout = readLayout (data, size, &textLimit);
        if (! layout)
            return {};

        std::vector<std::uint32_t> lengths (layout->blockCount);
        std::uint64_t sum = 0;
        for (std::uint32_t i = 0; i < layout->blockCount; ++i)
        {
            lengths[i] = readU32 (data + layout->tableBegin + 4 * static_cast<std::size_t> (i));
            // There is no weight limit to stop the sum early in this decoder, so the addition is
            // guarded against wrapping directly.
            if (sum > std::numeric_limits<std::uint64_t>::max() - lengths[i])
                return {};
            sum += lengths[i];
        }
        const std::size_t dataBytes = size - layout->dataBegin;
        // Compares the sum with the actual data before the weights are allocated, so the table
        // alone cannot cause a large allocation of floats.
        if (dataBytes % static_cast<std::size_t> (layout->weightBytes) != 0
            || dataBytes / static_cast<std::size_t> (layout->weightBytes) != sum)
            return {};

        const auto weightCount = static_cast<std::size_t> (sum);
        std::vector<float> weights (weightCount);
        decodeWeights (data + layout->dataBegin, weightCount, *layout, 0, weightCount, weights.data());
        if (! allFinite (weights.data(), weights.size()))
            return {};

        std::vector<std::vector<float>> blocks (layout->blockCount);
        std::size_t first = 0;
        for (std::uint32_t i = 0; i < layout->blockCount; ++i)
        {
            blocks[i].assign (weights.begin() + static_cast<std::ptrdiff_t> (first),
                              weights.begin() + static_cast<std::ptrdiff_t> (first + lengths[i]));
            first += lengths[i];
        }
        // Swapping with an empty vector releases the storage, which clear() need not do. The
        // weights now live in blocks.
        std::vector<float>().swap (weights);

        const auto* configBegin = data + layout->configBegin;
        const auto* configEnd = configBegin + layout->configLength;
        if (! nestingWithin (reinterpret_cast<const char*> (configBegin), reinterpret_cast<const char*> (configEnd), kNestingLimit))
            return {};
        auto document = parseStrict (configBegin, configEnd);

        bool ok = true;
        resolveWeightRefs (document, blocks, ok);
        // Unlike decodeNamzParts, this path finds bad references only while replacing them, so a
        // partly resolved document is dropped here.
        if (! ok)
            return {};
        // The document has its own copies by now, so the blocks are released before the text is
        // produced.
        std::vector<std::vector<float>>().swap (blocks);

        const auto text = compactText (document);
        // The early test in readLayout saw only the binary size. Weights written as decimal text
        // can be much longer, so the finished text is measured again.
        if (text.size() > textLimit)
            return {};
        return std::vector<std::uint8_t> (text.begin(), text.end());
    }
    catch (...)
    {
        return {};
    }
}

std::map<std::string, std::string> readTags (const std::uint8_t* data, std::size_t size) noexcept
{
    std::map<std::string, std::string> tags;
    try
    {
        // Version 1 has no tag section; there, byte 8 already belongs to the configuration length.
        if (! hasMagic (data, size) || size < 10 || data[4] < 2)
            return tags;
        const std::size_t tagLength = readU16 (data + 8);
        if (tagLength < 1 || size < tagLength + 10)
            return tags;
        const auto* begin = data + 10;
        const auto* end = begin + tagLength;
        if (! nestingWithin (reinterpret_cast<const char*> (begin), reinterpret_cast<const char*> (end), kNestingLimit))
            return tags;

        const auto object = parseStrict (begin, end);
        if (! object.is_object())
            return tags;

        // The inner try keeps the tags gathered so far when one member fails, whereas an exception
        // outside it yields an empty map.
        try
        {
            for (auto it = object.begin(); it != object.end(); ++it)
            {
                // Strings are stored without their quotes, while null, arrays and objects are kept
                // as compact JSON text.
                const auto& value = it.value();
                std::string text;
                if (value.is_string())
                    text = value.get<std::string>();
                else if (value.is_boolean())
                    text = value.get<bool>() ? "true" : "false";
                else if (value.is_number_unsigned())
                    text = std::to_string (value.get<std::uint64_t>());
                else if (value.is_number_integer())
                    text = std::to_string (value.get<std::int64_t>());
                else if (value.is_number_float())
                {
                    const double number = value.get<double>();
                    // The first call only measures. 1.5 prints as 1.500000, so length is 8; the
                    // buffer gets 9 characters for the terminator, which the last resize removes
                    // again.
                    const int length = std::snprintf (nullptr, 0, "%f", number);
                    if (length < 0)
                        return tags;
                    text.resize (static_cast<std::size_t> (length) + 1);
                    std::snprintf (text.data(), text.size(), "%f", number);
                    text.resize (static_cast<std::size_t> (length));
                }
                else
                    text = compactText (value);
                tags[it.key()] = std::move (text);
            }
        }
        catch (...)
        {
            // A member that cannot be turned into text ends the reading with what was read.
        }
        return tags;
    }
    catch (...)
    {
        return {};
    }
}
} // namespace namz
