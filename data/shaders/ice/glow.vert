// A lamp's glow: one screen-facing quad per lamp and instance, at least uGlowPx wide, pulled a
// little toward the eye so the lamp's own steel does not hide it, fading with the haze.
#include "ice/height.glsl"
uniform mat4 uViewProj;
uniform vec3 uCamRel;
uniform int uVariant;
uniform vec3 uLampAt;
uniform float uLampSize;
uniform vec2 uPxNdc;
uniform float uMetrePx;
uniform float uGlowPx;
uniform float uFadeK;
in vec2 aCell;
out vec2 vUv;
out float vFade;

void main()
{
    int k = gl_VertexID % 6;
    vUv = vec2 (k == 1 || k == 2 || k == 4 ? 1.0 : -1.0, k == 2 || k == 4 || k == 5 ? 1.0 : -1.0);
    vFade = 0.0;
    ivec2 cell = ivec2 (aCell);
    int kind;
    vec2 foot;
    float scale, angle, radius;
    bool here = structCell (cell, kind, foot, scale, angle, radius);
    vec2 pr = (vec2 (cell - uStructBase) + foot - uStructOff) * SC;
    float mask = smoothstep (0.66, 0.74, HTEX (layerUv (uTexOff1, pr, L1)).a);
    if (! here || kind != uVariant || mask > 0.02)
    {
        gl_Position = vec4 (0.0, 0.0, 2.0, 1.0);
        return;
    }
    float gh = terrainH (pr);
    vec3 lamp = uLampAt * scale;
    float c = cos (angle), s = sin (angle);
    vec3 point = vec3 (pr.x + c * lamp.x - s * lamp.z, gh + lamp.y - 0.15, pr.y + s * lamp.x + c * lamp.z);
    vec3 toEye = uCamRel - point;
    float dist = length (toEye);
    point += toEye / max (dist, 1e-4) * min (1.0, 0.5 * dist);
    vec4 clip = uViewProj * vec4 (point, 1.0);
    float r = max (uGlowPx, 3.0 * uLampSize * scale * uMetrePx / clip.w);
    clip.xy += vUv * r * uPxNdc * clip.w;
    vFade = exp (-dist * uFadeK);
    gl_Position = clip;
}
