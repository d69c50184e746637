// Small helpers of the Titan programs: the smooth step of the simulation, the eye's ray
// through a point of the sheared view, and the way linear light goes to the display.
#ifndef QM_TITAN_UTIL
#define QM_TITAN_UTIL
#include "common/sq.glsl"
const float PI = 3.14159265, TAU = 6.28318531;

float s3 (float x)
{
    x = clamp (x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

// ndc in -1..1 on both axes; the view is shifted up by shear, so the level ray meets the screen
// at ndc y = shear.
vec3 viewRay (vec2 ndc, vec3 right, vec3 up, vec3 forward, vec2 tangents, float shear)
{
    return normalize (forward + right * (ndc.x * tangents.x) + up * ((ndc.y - shear) * tangents.y));
}

// Linear light to display bytes. Bright values are eased under 1 by scaling all three
// channels alike, so a colour keeps its hue however bright it gets.
vec3 toDisplay (vec3 c, float exposure)
{
    c = max (c * exposure, vec3 (0.0));
    float top = max (c.r, max (c.g, c.b));
    if (top > 0.8)
        c *= (0.8 + 0.2 * (1.0 - exp ((0.8 - top) / 0.2))) / top;
    return pow (c, vec3 (1.0 / 2.2));
}
#endif
