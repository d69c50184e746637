#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mirelka::appkit
{
/** The maker's logo compiled into the program, parsed once and shared for the process; null
    when its SVG does not parse. Callers size and place it themselves. Any thread for the first
    call; draw it on the message thread. */
const juce::Drawable* makerLogo();

/** The compiled-in logo's SVG text, for faces that take their mark as text. Any thread. */
juce::String makerLogoSvg();
} // namespace mirelka::appkit
