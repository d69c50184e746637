#pragma once

#include "face/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mirelka::appkit
{
/** A button drawn as a small vector icon, optionally on a rounded frame. Kinds: 0 upload,
    1 download (also every kind not listed), 2 counter-clockwise arrow, 3 clockwise arrow,
    4 gear, 5 waste bin, 6 save, 7 save as. Message thread. */
class IconButton : public juce::Button
{
public:
    /** A button named "icon" of the kind, with the pointing-hand cursor. */
    explicit IconButton (int kind);

    /** The frame or hover wash, then the icon scaled into the inset icon area. */
    void paintButton (juce::Graphics&, bool hovered, bool pressed) override;

    /** The icon's colour; its alpha is scaled by the button's state. */
    juce::Colour iconColour { 0xffc0c0c8 };
    /** The frame's fill when framed. */
    juce::Colour frameFill { 0xff1b1b1f };
    /** Whether the icon sits on a rounded frame. */
    bool framed = false;
    /** Which icon is drawn. */
    int kind;
};

/** The corner-brackets icon that toggles full screen. The owner sets the cursor and colour.
    Message thread. */
class FullScreenIcon : public juce::Button
{
public:
    /** A button named "fullscreen". */
    FullScreenIcon();

    /** Four corner marks of a 15 × 13 box centred in the button. */
    void paintButton (juce::Graphics&, bool hovered, bool pressed) override;

    /** The marks' colour; its alpha is replaced by the button's state. */
    juce::Colour colour { ui::theme::textMuted };
};
} // namespace mirelka::appkit
