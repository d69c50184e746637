/*
 * Paints microphones over a cabinet's face through the Graphics surface. drawMics goes through the
 * two microphones of a setup, skips one that is off and hands the other details to drawMic, which
 * takes picture size and the shadow's size, offset and darkness from one distanceShare value.
 * Apart from the black shadow, the colours come from the shared ui::look(). drawMicHead stands
 * apart: it paints a front view and needs no setup.
 */
#include "panel/Markers.h"

#include <cmath>
#include <numbers>

namespace pallon::ui
{
float distanceShare (float distanceMetres, const Panel::Catalogue& catalogue)
{
    // The scale's largest distance must be above 1 cm, since the logarithm of 1 is 0 and would be
    // the divisor. With a largest distance of 100 cm, 0.1 m is 10 cm and gives a share of 0.5.
    const float largest = catalogue.micDistanceScaleCm;
    const float cm = distanceMetres * 100.0f;
    const float h = cm < 1.0f ? 1.0f : std::min (cm, largest);
    return std::log (h) / std::log (largest);
}

// circle takes a diameter, so 2.0f * a is the head of radius a and 2.12f * a leaves a thin rim
// around it. The outlines keep fixed alphas whatever the opacity.
void drawMicHead (Graphics& g, Point centre, float a, float opacity)
{
    const auto& look = ui::look();
    g.setColour (scaled (look.surface, opacity));
    g.fillEllipse (circle (centre, 2.12f * a));
    g.setGradient ({ scaled (look.background, opacity), centre.x, centre.y, scaled (look.sunken, opacity),
                     centre.x + a, centre.y, true });
    g.fillEllipse (circle (centre, 2.0f * a));
    g.setColour (withAlpha (look.violet, 0xcc));
    g.drawEllipse (circle (centre, 2.0f * a), 1.2f);
    g.setColour (withAlpha (look.violet, 0x2e));
    for (float ring : { 0.45f, 0.7f, 0.88f })
        g.drawEllipse (circle (centre, 2.0f * a * ring), 0.8f);
    g.setColour (lightened (look.surface, 0.86956525f));
    g.fillEllipse (circle (centre, a / 2.0f));
    g.setColour (withAlpha (look.violet, 0x99));
    g.drawEllipse (circle (centre, a / 2.0f), 1.0f);
}

namespace
{
void drawMic (Graphics& g, const Panel::Catalogue& catalogue, const Panel::CabinetEntry& entry,
              const Panel::Setup::Mic& mic, bool isA, Point origin, float scale, float f, bool highlighted)
{
    const auto& look = ui::look();
    const float s = distanceShare (mic.distance, catalogue);
    // Screen y grows downwards while the microphone's y grows upwards, hence the minus sign.
    const Point at { origin.x + scale * mic.x, origin.y - scale * mic.y };
    // The picture is 30 to 100 pixels high before the size factor, and 36/96 as wide: share 0 with
    // factor 1 gives 30 by 11.25. The point lies 94 percent down the picture, and the same point
    // is the pivot when the picture is turned.
    const float v = (s * 70.0f + 30.0f) * f;
    const float w = v * 36.0f / 96.0f;
    const Rect picture { at.x - w / 2.0f, at.y - 0.94f * v, w, v };
    // Mirrored left of the origin, so that microphones on either side lean the same way.
    float angle = mic.angle * std::numbers::pi_v<float> / 180.0f;
    if (at.x < origin.x)
        angle = -angle;
    auto colour = isA ? look.accent : look.violetLight;
    if (highlighted)
        colour = lightened (colour, 0.7692308f);

    // The shadow fades with distance, from 0.55 (alpha 140) at share 0 to 0.2 (alpha 51) at share
    // 1, while it widens from 6 to 32 pixels and slides right and down.
    const float shade = 0.55f - s * 0.35f;
    const auto shadowAlpha = shade <= 0.0f   ? 0u
                             : shade >= 1.0f ? 255u
                                             : (std::uint32_t) std::nearbyint ((double) shade * 255.0);
    g.setColour (withAlpha (0xff000000u, shadowAlpha));
    const float shadowWidth = (s * 26.0f + 6.0f) * f;
    const float shadowHeight = 0.6f * shadowWidth;
    g.fillEllipse ({ at.x + 10.0f * s * f - shadowWidth / 2.0f, at.y + 8.0f * s * f - shadowHeight / 2.0f, shadowWidth,
                     shadowHeight });
    g.setColour (withAlpha (colour, 0xe6));
    g.fillEllipse (circle (at, 5.0f));
    if (highlighted)
    {
        g.setColour (withAlpha (colour, 0xd9));
        g.drawEllipse (circle (at, 16.0f), 1.2f);
    }
    g.drawIcon (mic.model.empty() ? entry.defaultMic : mic.model, picture, colour, angle, at);
}
} // namespace

void drawMics (Graphics& g, const Panel::Catalogue& catalogue, const Panel::CabinetEntry& entry,
               const Panel::Setup& setup, Point origin, float scale, float sizeFactor, int highlighted)
{
    const bool bFirst = setup.a.distance > setup.b.distance;
    for (int i = 0; i < 2; ++i)
    {
        // This one flag selects the on switch, the microphone's data, its colour and its highlight
        // number, so the four cannot disagree.
        const bool isA = bFirst ? i == 1 : i == 0;
        if (! (isA ? setup.aOn : setup.bOn))
            continue;
        drawMic (g, catalogue, entry, isA ? setup.a : setup.b, isA, origin, scale, sizeFactor,
                 highlighted == (isA ? 0 : 1));
    }
}
} // namespace pallon::ui
