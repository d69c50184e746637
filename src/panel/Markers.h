#pragma once

#include "panel/Catalogue.h"
#include "panel/Setup.h"
#include "panel/Surface.h"

// The microphones over a drawing of a cabinet's face: each microphone that is on hangs its
// picture above its point, with a shadow that grows with its distance.
namespace pallon::ui
{
/** Where a distance (metres) sits on the catalogue's logarithmic scale: 0 at 1 cm or less,
    1 at the catalogue's largest microphone distance or beyond. */
float distanceShare (float distanceMetres, const Panel::Catalogue& catalogue);

/** The round head of a microphone seen from the front, of radius a about the centre; the
    opacity scales its fills. */
void drawMicHead (Graphics& g, Point centre, float a, float opacity);

/** The microphones of the setup that are on, over the face of the entry: origin is the first
    driver's centre, scale pixels per driver radius, sizeFactor scales the pictures;
    highlighted names microphone A (0) or B (1) to light up, anything else none. The farther
    microphone is drawn first. */
void drawMics (Graphics& g, const Panel::Catalogue& catalogue, const Panel::CabinetEntry& entry,
               const Panel::Setup& setup, Point origin, float scale, float sizeFactor, int highlighted);
} // namespace pallon::ui
