#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

/** The small forms of the faces' web documents (the console's and the flagship's), and the
    writer that puts such a text in place. */
namespace face
{
/** "#" and red, green, blue and alpha as two lower-case hex digits each. */
juce::String colourText (juce::Colour colour);
/** {"x", "y", "w", "h"}, each float widened to double. */
juce::var rectJson (juce::Rectangle<float> r);
/** {"x", "y"}, widened to double. */
juce::var pointJson (juce::Point<float> p);

/** No limit on the decimal places of webJsonText. */
inline constexpr int anyDecimals = -1;

/** A document as multi-line JSON ("\n" between lines), properties in insertion order. With
    no limit, every double is written so that it reads back exactly; with one, it is first
    rounded to that many decimal places (a widened float 0.33f gives 0.330000013113022 at
    15). Integers stay integers; a number that is not finite is written as null. */
juce::String webJsonText (const juce::var& document, int maxDecimals = anyDecimals);

/** Puts the text in the file with every line ending as CR LF: it is written to a hidden
    temporary file beside the target, which then replaces the target. False, with the old
    file as it was, when either step fails. */
bool replaceWithWebText (const juce::File& target, const juce::String& text);

/** The one writer of an export's JSON side files: the document's webJsonText (every double as
    it reads back) ending in a line break, put in place by replaceWithWebText (CR LF, no
    byte-order mark, through a temporary file); false, with the old file kept, when it fails. */
bool writeWebJson (const juce::File& target, const juce::var& document);
} // namespace face
