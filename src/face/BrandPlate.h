#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mirelka::appkit
{
/** Paints the round product emblem centred on the point, designed on a 40 × 40 grid scaled to
    the size: a dark disc, a violet ring (brighter when lit), a lilac ring with four chevrons
    pointing in, and an orange centre dot. Message thread. */
void drawBrandPlate (juce::Graphics& g, float centreX, float centreY, float size, bool lit);
} // namespace mirelka::appkit
