// Dust streaks flying at the glass in a storm: streak k owns vertices 6k .. 6k + 5, a quad in
// pixels from its tail to its head. A light storm has fewer streaks, not fainter ones.
#include "common/hs.glsl"
uniform mat4 uProj;
uniform vec2 uResolution;
uniform float uTravel;
uniform float uTime;
uniform float uSpeed;
uniform float uStorm;
in float aZero;
out vec2 vUv;
out float vA;

vec2 toPixels (vec3 p)
{
    vec4 clip = uProj * vec4 (p, 1.0);
    return (clip.xy / clip.w * 0.5 + 0.5) * uResolution;
}

void main()
{
    int id = gl_VertexID;
    int place = id - (id / 6) * 6;
    uint k = uint (id / 6);
    float cx = (place == 1 || place == 2 || place == 4) ? 1.0 : 0.0;
    float cy = (place == 2 || place == 4 || place == 5) ? 1.0 : 0.0;
    vUv = vec2 (cx, cy);
    vA = 0.0;
    if (hs (k, 5u) > uStorm)
    {
        gl_Position = vec4 (0.0, 0.0, 2.0, 1.0); // outside the clip volume
        return;
    }
    float r1 = hs (k, 1u), r2 = hs (k, 2u), r3 = hs (k, 3u), r4 = hs (k, 4u);
    float z = fract (r3 - (1.2 * uTravel + 9.0 * uTime) / 70.0) * 70.0 + 2.5;
    vec3 tail = vec3 ((2.0 * r1 - 1.0) * 30.0, (2.0 * r2 - 1.0) * 6.5 - 0.5, -z);
    vec3 head = tail + vec3 (0.0, 0.0, min (0.4 + 0.09 * uSpeed, z - 1.4));
    vec2 a = toPixels (tail), b = toPixels (head);
    vec2 run = b - a;
    float len = length (run);
    vec2 axis = len > 1e-4 ? run / len : vec2 (0.0, 1.0);
    vec2 across = vec2 (-axis.y, axis.x);
    float halfWidth = 0.5 * (1.4 + 22.0 / z);
    vec2 pixel = a + run * cx + across * mix (-halfWidth, halfWidth, cy);
    // smoothstep (70, 8, z) written with rising edges as GLSL asks.
    vA = min (1.0, 0.4 + 0.6 * uStorm) * (0.10 + 0.42 * (1.0 - smoothstep (8.0, 70.0, z))) * (0.5 + 0.5 * r4);
    gl_Position = vec4 (pixel / uResolution * 2.0 - 1.0 + vec2 (aZero, 0.0), 0.0, 1.0);
}
