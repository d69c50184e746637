#include "appkit/UpdateChecker.h"

namespace mirelka::appkit
{
UpdateChecker::Version UpdateChecker::parseVersion (const char* text, std::size_t length) noexcept
{
    if (text == nullptr || length == 0)
        return {};

    std::size_t i = 0;
    if (text[0] == 'v' || text[0] == 'V')
        ++i;

    // Six digits bound every component well inside 32 bits.
    constexpr int maxDigits = 6;
    int32_t parts[2] = {};
    int32_t current = 0;
    int digits = 0;
    int points = 0;

    for (; i < length; ++i)
    {
        const char c = text[i];
        if (c >= '0' && c <= '9')
        {
            if (digits == maxDigits)
                return {};
            current = current * 10 + (c - '0');
            ++digits;
        }
        else if (c == '.')
        {
            if (points == 2)
                break;
            parts[points++] = current;
            current = 0;
            digits = 0;
        }
        else
        {
            break;
        }
    }

    switch (points)
    {
        case 0:  return { current, 0, 0 };
        case 1:  return { parts[0], current, 0 };
        default: return { parts[0], parts[1], current };
    }
}
} // namespace mirelka::appkit
