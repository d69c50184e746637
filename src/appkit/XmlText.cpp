#include "appkit/XmlText.h"

#include <cstring>

namespace mirelka::appkit
{
namespace
{
// The nesting depth of XML text, counted over its tags (quoted attribute values skipped), or
// -1 once it passes the limit.
int depthOf (const char* text, std::size_t size)
{
    int depth = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        if (text[i] != '<')
            continue;
        if (i + 1 < size && (text[i + 1] == '?' || text[i + 1] == '!'))
            continue;
        const bool closing = i + 1 < size && text[i + 1] == '/';
        char quote = 0;
        std::size_t j = i + 1;
        for (; j < size; ++j)
        {
            if (quote != 0)
            {
                if (text[j] == quote)
                    quote = 0;
            }
            else if (text[j] == '"' || text[j] == '\'')
                quote = text[j];
            else if (text[j] == '>')
                break;
        }
        const bool selfClosing = j < size && j > i + 1 && text[j - 1] == '/';
        if (closing)
            --depth;
        else if (! selfClosing && ++depth > maxXmlDepth)
            return -1;
        i = j;
    }
    return depth;
}

bool declaresDocumentType (const char* text, std::size_t size)
{
    static constexpr char mark[] = "<!DOCTYPE";
    constexpr std::size_t markLength = sizeof (mark) - 1;
    for (std::size_t i = 0; i + markLength <= size; ++i)
        if (text[i] == '<' && std::memcmp (text + i, mark, markLength) == 0)
            return true;
    return false;
}

// A processing instruction anywhere but first in the text: inside an element the framework's
// reader skips it as white space, finds text, rolls back before it and skips it again, for
// ever. The amps write only the XML declaration, first.
bool instructsPastTheProlog (const char* text, std::size_t size)
{
    std::size_t start = 0;
    while (start < size && juce::CharacterFunctions::isWhitespace (text[start]))
        ++start;
    for (std::size_t i = 0; i + 1 < size; ++i)
        if (text[i] == '<' && text[i + 1] == '?' && i != start)
            return true;
    return false;
}
} // namespace

bool isReadableXmlText (const char* text, std::size_t size)
{
    if (text == nullptr || size == 0 || size > maxXmlBytes)
        return false;
    return juce::CharPointer_UTF8::isValidString (text, (int) size)
           && ! declaresDocumentType (text, size)
           && ! instructsPastTheProlog (text, size)
           && depthOf (text, size) >= 0;
}

std::unique_ptr<juce::XmlElement> readXmlText (const char* text, std::size_t size)
{
    if (! isReadableXmlText (text, size))
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (text, (int) size));
}
} // namespace mirelka::appkit
