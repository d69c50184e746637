#pragma once

#include <cstddef>
#include <cstdint>

namespace pallon::tml::utf8
{
/** The length of the valid UTF-8 sequence at text[i] (ASCII, or a lead byte C2 to F4 with
    its continuation bytes, no overlong form, no surrogate, nothing above 10FFFF, all within
    length), or 0 when there is none. */
inline size_t sequenceLength (const unsigned char* text, size_t i, size_t length) noexcept
{
    const unsigned char lead = text[i];
    if (lead < 0x80)
        return 1;
    size_t count;
    uint32_t lowest;
    if (lead >= 0xC2 && lead <= 0xDF)
        count = 2, lowest = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        count = 3, lowest = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        count = 4, lowest = 0x10000;
    else
        return 0;
    if (length - i < count)
        return 0;
    uint32_t c = lead & (0x7F >> count);
    for (size_t k = 1; k < count; ++k)
    {
        if ((text[i + k] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (text[i + k] & 0x3F);
    }
    if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return count;
}

/** Whole text is valid UTF-8. */
inline bool isValid (const char* text, size_t length) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    for (size_t i = 0; i < length;)
    {
        const size_t n = sequenceLength (bytes, i, length);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}
} // namespace pallon::tml::utf8
