/*
 * Places a row of items in a strip, shrinking them down to a minimum scale and then dropping the
 * ones that no longer fit. layoutRow picks scale and centres, asking fitCount for the most items
 * the strip holds at minimum scale.
 */
#include "face/RowPlace.h"

#include <algorithm>
#include <cmath>

namespace face
{
int RowPlace::fitCount() const noexcept
{
    if (! (pitch > 0.0f) || ! (itemWidth > 0.0f) || ! (minScale > 0.0f))
        return 0;
    const double width = area.getWidth();
    // For width 500, pitch 100, item width 80 and minScale 1, the second form gives floor(4.2) + 1
    // = 5. The 0.0001 absorbs rounding error at exact fits.
    const double n = evenly ? std::floor (width / ((double) pitch * minScale) + 0.0001)
                            : std::floor ((width / minScale - itemWidth) / pitch + 0.0001) + 1.0;
    // A strip far wider than its pitch still gives a count an int holds.
    return (int) std::clamp (n, 0.0, 1.0e6);
}

RowLayout layoutRow (const RowPlace& place, int count)
{
    RowLayout layout;
    if (count <= 0 || ! (place.pitch > 0.0f) || ! (place.itemWidth > 0.0f))
        return layout;
    const float x = place.area.getX(), width = place.area.getWidth();
    const float y = place.area.getCentreY();
    float s;
    if (place.evenly)
    {
        s = std::min (width / ((float) count * place.pitch), 1.0f);
        // Even spacing keeps at least one item, even when fitCount is 0; the other branch may end
        // up empty.
        if (place.minScale > s)
        {
            count = std::max (1, std::min (place.fitCount(), count));
            s = place.minScale;
        }
        for (int i = 0; i < count; ++i)
            layout.centres.push_back ({ x + width / (float) count * ((float) i + 0.5f), y });
    }
    else
    {
        const float need = place.pitch * (float) (count - 1) + place.itemWidth;
        s = width + 0.001f >= need ? 1.0f : width / need;
        const int fit = place.fitCount();
        if (s < place.minScale)
        {
            count = std::min (count, fit);
            s = place.minScale;
        }
        float gap = place.pitch * s;
        // Stretches a short row to the span of a full one: with fit 5, pitch 100 and 3 items the
        // gap is 200.
        if (place.spread && s >= 1.0f && count > 1 && count < fit)
            gap = (float) (fit - 1) * place.pitch / (float) (count - 1);
        for (int i = 0; i < count; ++i)
            layout.centres.push_back ({ x + width / 2.0f - (float) (count - 1) * gap / 2.0f + (float) i * gap, y });
    }
    layout.scale = s;
    return layout;
}
} // namespace face
