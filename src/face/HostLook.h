#pragma once

#include "face/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace pallon
{
/** The look of the editor that hosts the cabinet drawings: eleven colours in the drawing
    look's slot order, and the host's font and lettering. An editor dresses it in its own
    theme; the drawings read it when they draw. */
struct Look
{
    std::array<juce::uint32, 11> colours { ::ui::theme::argb::hot, ::ui::theme::argb::accent, ::ui::theme::argb::accentLight,
                                           ::ui::theme::argb::buttonFill, 0xff15151f, ::ui::theme::argb::well,
                                           ::ui::theme::argb::accentFaint, ::ui::theme::argb::accentLine, ::ui::theme::argb::text,
                                           ::ui::theme::argb::textMuted, ::ui::theme::argb::textDim };

    /** The host's font at a height in pixels. */
    std::function<juce::Font (float height)> font;
    /** Draws one line of text with tracking (font heights between glyphs) by the
        justification flags. */
    std::function<void (juce::Graphics&, const juce::String&, juce::Rectangle<float>, const juce::Font&, float tracking,
                        int justification)>
        drawText;
    /** The width drawText takes for the text. */
    std::function<float (const juce::String&, const juce::Font&, float tracking)> measure;
};

/** The process's one host look: the framework's default typeface (plain, its height kept to
    0.1 … 10000) and the kit's tracked lettering until an editor sets its own. Message thread. */
Look& hostLook();
} // namespace pallon
