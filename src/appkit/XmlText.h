#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace mirelka::appkit
{
/** Deeper than any document the amps write (a workspace, its slots and their parameter
    trees): the framework's XML reader recurses once per level. */
inline constexpr int maxXmlDepth = 32;

/** Larger than any document the amps write, by far. */
inline constexpr std::size_t maxXmlBytes = 64 * 1024 * 1024;

/** Whether text from a file or a host is safe to give the framework's XML reader: valid UTF-8
    (the reader trusts it and otherwise steps past the end), at most maxXmlBytes, nested no deeper than
    maxXmlDepth, without a document type (the reader expands its entities and would read the
    files it names) and without a processing instruction past the XML declaration (inside an
    element it sends the reader round for ever). The amps write neither. */
bool isReadableXmlText (const char* text, std::size_t size);

/** The document element of text that isReadableXmlText accepts, else null. */
std::unique_ptr<juce::XmlElement> readXmlText (const char* text, std::size_t size);
} // namespace mirelka::appkit
