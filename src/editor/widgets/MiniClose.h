#pragma once

#include "face/Theme.h"

/** The small cross that closes the shell's overlays and list rows. The owner sets onClick.
    Message thread. */
class MiniClose : public juce::Button
{
public:
    /** A button named "close" with the pointing-hand cursor. */
    MiniClose();

    /** Strokes the cross, fainter until the pointer is over it or it is held. */
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** The colour of the cross; owners may change it. */
    juce::Colour colour = ui::theme::textMuted;
};
