#pragma once

#include "face/Theme.h"

#include <juce_graphics/juce_graphics.h>

namespace face
{
/** The colours and text settings of one drawn part of a face, handed over by value and copied
    into the widgets that draw with it. */
struct Ink
{
    juce::Colour main { ::ui::theme::argb::plateText }; ///< labels and line work
    juce::Colour text { ::ui::theme::argb::text };      ///< read-out text
    juce::Colour accent { ::ui::theme::argb::hot };     ///< the part's highlight
    juce::Colour shadow;                                ///< the text's shadow a pixel below; transparent draws none
    float dim = 0.0f;                                   ///< the alpha floor of inactive or "OFF" text
    float outline = 0.0f;                               ///< outline thickness of the text; 0 draws it plain
};
} // namespace face
