/*
 * Stores the hum settings field by field, bringing each into its range, so a bad value in one
 * field does not stop the others from being taken.
 */
#include "dsp/effects/HumFilter.h"

#include <algorithm>
#include <cmath>

namespace dsp
{
void HumFilter::configure (const Settings& asked) noexcept
{
    held.mode = (asked.mode >= 1 && asked.mode <= 3) ? asked.mode : 0;
    held.harmonics = std::clamp (asked.harmonics, 1, 128);

    if (std::isfinite (asked.widthPlayingHz))
        held.widthPlayingHz = std::clamp (asked.widthPlayingHz, 0.01, 20.0);
    if (std::isfinite (asked.widthQuietHz))
        held.widthQuietHz = std::clamp (asked.widthQuietHz, 0.01, 20.0);
    // Only the lower end is bounded here.
    if (std::isfinite (asked.upToHz) && asked.upToHz >= 0.0)
        held.upToHz = asked.upToHz;
    if (std::isfinite (asked.depth))
        held.depth = std::clamp (asked.depth, 0.0, 2.0);
}
} // namespace dsp
