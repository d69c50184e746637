// Streaking snowflakes in camera space: flake p owns vertices 6p .. 6p + 5, a quad round its
// streak from where it is to where it was 22 ms earlier. Flakes stream toward the glass as the
// rover travels and join in index order as the storm grows.
#include "common/hs.glsl"
uniform mat4 uProj;
uniform vec2 uResolution;
uniform float uTravel;
uniform float uTime;
uniform float uSpeed;
uniform float uSnow;
uniform float uCount;
in float aZero;
out vec2 vUv;
out float vAlpha;

vec2 toPixels (vec3 p)
{
    vec4 clip = uProj * vec4 (p, 1.0);
    return (clip.xy / clip.w * 0.5 + 0.5) * uResolution;
}

void main()
{
    int id = gl_VertexID;
    int corner = id - (id / 6) * 6;
    uint p = uint (id / 6);
    float cx = (corner == 1 || corner == 2 || corner == 4) ? 1.0 : 0.0;
    float cy = (corner == 2 || corner == 4 || corner == 5) ? 1.0 : 0.0;
    float r1 = hs (p, 1u), r2 = hs (p, 2u), r3 = hs (p, 3u), r4 = hs (p, 4u), r5 = hs (p, 5u);

    float z = fract (r3 - (uTravel + 0.35 * uTime) / 36.0) * 36.0 + 0.7;
    float sway = 0.4 * sin (uTime * (0.6 + r4) + 20.0 * r4);
    float y = fract (r2 - uTime * 1.1 / 12.0) * 12.0 - 6.5;
    vec3 head = vec3 ((2.0 * r1 - 1.0) * 22.0 * (0.35 + 0.65 * z / 36.0) + sway, y, -z);
    vec3 tail = head + vec3 (0.0, 1.1 * 0.022, min (uSpeed * 0.022, z - 0.4));

    vec2 a = toPixels (head), b = toPixels (tail);
    float radius = max ((0.012 + 0.03 * r5 * r5) / z * (uResolution.y / 2.0) / 0.23087, 0.9);
    vec2 run = b - a;
    float len = length (run);
    vec2 axis = len > 1e-4 ? run / len : vec2 (0.0, 1.0);
    vec2 across = vec2 (-axis.y, axis.x);
    vec2 pixel = a + axis * mix (-radius, len + radius, cx) + across * mix (-radius, radius, cy);

    float fadeIn = clamp ((uSnow * uCount - float (p)) / (0.12 * uCount), 0.0, 1.0);
    // smoothstep (36, 6, z) written with rising edges as GLSL asks.
    vAlpha = fadeIn * (0.45 + 0.45 * r4) * smoothstep (0.7, 2.0, z) * (0.35 + 0.65 * (1.0 - smoothstep (6.0, 36.0, z)))
             * (0.4 + 0.6 * min (1.0, 2.0 * radius / max (len + 2.0 * radius, 1.0)));
    vUv = vec2 (cx, cy);
    gl_Position = vec4 (pixel / uResolution * 2.0 - 1.0 + vec2 (aZero, 0.0), 0.0, 1.0);
}
