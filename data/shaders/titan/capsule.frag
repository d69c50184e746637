// A capsule streak of spray or drizzle: soft-edged, premultiplied, brightest along its core.
#include <world>
#include "titan/util.glsl"
#include "titan/capsule.glsl"
uniform float uExposure;
flat in vec2 vA;
flat in vec2 vB;
flat in float vR;
flat in vec4 vColour;
out vec4 fragColor;

void main()
{
    float d = capsuleDistance (gl_FragCoord.xy, vA, vB);
    float cover = 1.0 - s3 ((d - vR + 0.5) / 1.0);
    // A long streak spreads the same water over more pixels.
    float spread = vR / (vR + 0.5 * length (vB - vA));
    float a = vColour.a * cover * (0.4 + 0.6 * spread);
    if (a <= 0.0)
        discard;
    fragColor = vec4 (toDisplay (vColour.rgb, uExposure) * a, a);
}
