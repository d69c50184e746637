// The windscreen itself, over the whole view: the rotor disc above the canopy seen through its
// top, a glint that sweeps along it now and then, the wet film and the small flakes that
// gather since the rain began or the last wipe, and the three wiper arms and blades at the
// wipe's present angle. Premultiplied, over the scene.
#include <glass>
#include "titan/util.glsl"
#include "titan/hash.glsl"
uniform sampler2D uNoise;
uniform vec2 uRes;
uniform float uAspect, uTime;
uniform vec2 uTan;
uniform vec4 uWipe, uStroke, uRotor;
in vec2 vUv;
out vec4 fragColor;

// Over: premultiplied colour c with alpha a on top of what is there.
vec4 over (vec4 below, vec3 c, float a)
{
    return vec4 (c * a + below.rgb * (1.0 - a), a + below.a * (1.0 - a));
}

void main()
{
    vec2 ndc = vUv * 2.0 - 1.0;
    float tx = ndc.x * uTan.x, ty = (ndc.y - SHR) * uTan.y;
    // The eye's ray (tx, ty, -1) meets the glass plane through (0, YB, -ZB) with normal (0, SB, CB).
    float e = (YB * SB - ZB * CB) / (ty * SB - CB);
    vec3 p = vec3 (tx, ty, -1.0) * e;
    vec2 q = vec2 (p.x, (p.y - YB) * CB - (p.z + ZB) * SB);
    vec2 px = vec2 (vUv.x, 1.0 - vUv.y) * CAB_PX;
    float metre = uRes.y / (2.0 * uTan.y * e);
    vec4 c = vec4 (0.0);

    // The rotor disc: a faint shadow where the ray crosses it, a brighter rim at its edge.
    vec3 ray = normalize (vec3 (tx, ty, -1.0));
    if (ray.y > 0.01)
    {
        float lift = HUB.y + uRotor.y * (-ray.z / ray.y * HUB.y);
        vec3 hit = ray * (lift / ray.y) - HUB;
        float r = length (hit.xz) / ROT_R;
        if (r < 1.05)
        {
            float blades = 0.5 + 0.5 * sin (atan (hit.z, hit.x) * 2.0 + uRotor.x * 9.0);
            c = over (c, vec3 (0.0), 0.07 * (0.6 + 0.4 * blades) * (1.0 - s3 ((r - 0.98) / 0.07)));
            c.rgb += vec3 (0.09, 0.07, 0.05) * exp (-sq ((r - 0.99) / 0.015));
        }
    }
    if (uRotor.w > 0.0)
        c.rgb += vec3 (0.25, 0.2, 0.15) * (uRotor.w * exp (-sq ((ndc.x - uRotor.z * 0.6) / 0.08)) * s3 (vUv.y * 2.0 - 1.0));

    // Time since this point was last clear: the rain's start, or a wipe whose blade passed it.
    float s = uTime - uWipe.x;
    float reached = s < 0.0 ? 0.0 : s < uStroke.x ? s3 (s / uStroke.x) : 1.0;
    float cleared = uWipe.z;
    for (int k = 0; k < NW; ++k)
    {
        vec2 off = q - WP[k];
        float r = length (off);
        bool inPane = px.x > WM[k].x + WM[k].y * px.y && px.x < WM[k].z + WM[k].w * px.y;
        if (! inPane || r < WA[k].z || r > WA[k].w)
            continue;
        float fraction = (atan (off.y, off.x) - WA[k].x) / (WA[k].y - WA[k].x);
        if (fraction < 0.0 || fraction > 1.0)
            continue;
        cleared = max (cleared, fraction <= reached ? uWipe.x : uWipe.y);
    }
    float age = max (uTime - cleared, 0.0);
    float film = 1.0 - exp (-age * FILM_RATE * 3.0);
    float grain = texture (uNoise, q * 3.0).a;
    c = over (c, vec3 (0.5, 0.42, 0.36), film * (0.1 + 0.08 * grain));
    for (int level = 0; level < 2; ++level)
    {
        float size = level == 0 ? CELL : FINE;
        vec2 at = q / size;
        ivec2 cell = ivec2 (floor (at));
        float h = hcell (cell, uint (level) + 3u);
        float grown = clamp (age * FLAKE_RATE * (0.5 + h) - 0.3, 0.0, 1.0);
        vec2 centre = vec2 (hcell (cell, 5u), hcell (cell, 6u)) * 0.6 + 0.2;
        float d = length (fract (at) - centre) * size * metre;
        float radius = grown * size * metre * 0.2;
        if (h > 0.55 && radius > 0.05)
            c = over (c, vec3 (0.12, 0.1, 0.09), 0.55 * (1.0 - s3 (d - radius + 0.5)));
    }

    // Arms and blades at the wipe's angle (parked at the start of their sweep between wipes).
    float phase = uWipe.w < -1.0 ? 0.0 : uWipe.w;
    for (int k = 0; k < NW; ++k)
    {
        float angle = mix (WA[k].x, WA[k].y, phase);
        vec2 along = vec2 (cos (angle), sin (angle));
        vec2 off = q - WP[k];
        float t = dot (off, along);
        float side = abs (off.x * along.y - off.y * along.x);
        float blade = t > WA[k].z && t < WA[k].w ? side - 0.007 * WW : 1e3;
        float arm = t > -0.02 && t < WA[k].w ? side - 0.0035 * WW : 1e3;
        float dist = min (blade, arm) * metre;
        float cover = 1.0 - s3 (dist + 0.5);
        if (cover > 0.0)
            c = over (c, vec3 (0.015, 0.013, 0.012), cover);
    }
    fragColor = vec4 (c.rgb, c.a);
}
