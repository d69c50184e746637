// A buoy's three cards: the dark can lit by the sky and fading into the haze, its blinking lamp
// (brighter while the guitar plays) as a soft glow, and that lamp's streak on the water.
#include <world>
#include "titan/util.glsl"
uniform vec3 uAmb, uHaze;
uniform float uPlay, uTime, uExposure;
in vec2 vUv;
flat in int vPart;
flat in int vKind;
flat in float vPhase;
in float vDist;
out vec4 fragColor;

vec3 lampColour (int kind)
{
    return kind == 0 ? vec3 (1.0, 0.12, 0.06) : kind == 1 ? vec3 (0.1, 1.0, 0.3) : vec3 (1.0, 0.62, 0.12);
}

void main()
{
    float haze = 1.0 - exp (-vDist / HAZE_L);
    float blink = s3 ((sin (uTime * 2.4 + vPhase * 6.2831853) - 0.2) / 0.3);
    vec3 lamp = lampColour (vKind) * ((0.6 + 0.9 * uPlay) * blink) * (1.0 - haze);
    if (vPart == 0)
    {
        float halfWidth = mix (0.5, 0.22, vUv.y);
        if (abs (vUv.x - 0.5) > halfWidth)
            discard;
        vec3 paint = vKind == 0 ? vec3 (0.3, 0.03, 0.02) : vKind == 1 ? vec3 (0.03, 0.16, 0.05) : vec3 (0.35, 0.18, 0.03);
        vec3 c = mix (paint * uAmb * (0.35 + 0.4 * vUv.y), uHaze * 0.9, haze);
        fragColor = vec4 (toDisplay (c, uExposure), 1.0);
    }
    else if (vPart == 1)
    {
        vec2 q = (vUv - 0.5) * 2.0;
        float g = exp (-dot (q, q) * 5.0);
        fragColor = vec4 (toDisplay (lamp * g * 1.5, uExposure), 0.0);
    }
    else
    {
        float across = (vUv.x - 0.5) * 2.0;
        float g = exp (-across * across * 6.0) * vUv.y * vUv.y;
        fragColor = vec4 (toDisplay (lamp * g * 0.4, uExposure), 0.0);
    }
}
