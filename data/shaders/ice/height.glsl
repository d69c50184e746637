// The Ice ground height: swell, hills, uplands, dunes, near detail, two families of lineae, chaos
// blocks and the snow drifted round the structures' feet, bent away with the moon's curvature.
// Its CPU twin is kelbry::IceWorld::heightAt (without the curvature); the two change together.
// Positions are relative to the eye's integer cell (uCamCell); every cell index is rebuilt from
// an integer base and a small offset, so nothing large passes through a float.
#include "common/hcell.glsl"
#include "common/ground.glsl"
#include "common/layer.glsl"
#ifndef QM_ICE_HEIGHT
#define QM_ICE_HEIGHT
const float L0 = 7000.0, L1 = 1250.0, L2 = 190.0, L3 = 50.0;
const float CHB = 14.0;
const int CHM = 47500;
const float SC = 70.0;
const int SM = 9500;
const float PROB_IN = 0.3, PROB_OUT = 0.035;
const float CURV_R = 1560000.0;

uniform vec2 uTexOff3;
uniform vec4 uLinOff;
uniform ivec2 uLinBase;
uniform vec2 uChaosOff;
uniform ivec2 uChaosBase;
uniform vec2 uStructOff;
uniform ivec2 uStructBase;

// One family of lineae: sOff, tOff and base place the eye's cell across and along its lines.
float lineaFam (vec2 pr, vec2 across, vec2 along, float period, float len, uint salt, float sOff, float tOff, int base, float warp)
{
    float sv = sOff + dot (pr, across) + warp;
    float line = floor (sv / period);
    int i = int (line) + base;
    float ds = sv - (line + 0.5) * period;
    float r1 = hcell (ivec2 (i, 7), salt), r2 = hcell (ivec2 (i, 8), salt), r3 = hcell (ivec2 (i, 9), salt);
    float h = 3.0 + 8.0 * r1 * r1;
    float w = 9.0 + 9.0 * r2, sg = 0.55 * w;
    float tv = dot (pr, along) + tOff;
    float x = 0.5 + 0.5 * sin (6.28318530718 * tv / len + 6.28318530718 * r3);
    float amp = smoothstep (0.15, 0.55, x);
    float e1 = exp (-pow ((ds - w) / sg, 2.0)), e2 = exp (-pow ((ds + w) / sg, 2.0)), e3 = exp (-pow (ds / (0.7 * sg), 2.0));
    return amp * h * (e1 + e2 - 0.45 * e3);
}

float lineae (vec2 pr, float warp)
{
    return lineaFam (pr, vec2 (0.904752, 0.425939), vec2 (-0.425939, 0.904752), 1100.0, 1600.0, 101u, uLinOff.x, uLinOff.y,
                     uLinBase.x, warp)
           + lineaFam (pr, vec2 (-0.370181, 0.928960), vec2 (-0.928960, -0.370181), 1700.0, 2300.0, 202u, uLinOff.z, uLinOff.w,
                       uLinBase.y, warp);
}

// Tilted ice blocks on the 14 m grid, where the mask is at least 0.005.
float chaos (vec2 pr, float mask, float green)
{
    if (mask < 0.005)
        return 0.0;
    vec2 local = uChaosOff * CHB + pr;
    vec2 inCells = floor (local / CHB);
    ivec2 cell = (uChaosBase + ivec2 (inCells) + 64 * CHM) % CHM;
    float ex = hcell (cell, 31u) <= 0.78 ? 1.0 : 0.0;
    float h32 = hcell (cell, 32u);
    float hgt = 0.6 + 3.6 * h32 * h32;
    vec2 tilt = (vec2 (hcell (cell, 33u), hcell (cell, 34u)) - 0.5) * 0.45;
    float m = 0.08 + 0.10 * hcell (cell, 35u);
    vec2 f = local / CHB - inCells;
    float mx = min (f.x, 1.0 - f.x), my = min (f.y, 1.0 - f.y);
    float pl = smoothstep (m, m + 0.16, mx) * smoothstep (m, m + 0.16, my);
    float top = hgt + dot (tilt, (f - 0.5) * 14.0);
    return mask * (ex * pl * top + (green - 0.5) * 1.2 - 0.8);
}

// The structure of a 70 m cell (absolute index). The group (4 x 4 cells) wraps with the world,
// as the cell does, so both sides of the seam agree.
bool structCell (ivec2 cell, out int kind, out vec2 foot, out float scale, out float angle, out float radius)
{
    ivec2 idx = cell + SM * 64;
    ivec2 c = idx % SM;
    ivec2 g = (idx / 4) % (SM / 4);
    float prob = hcell (g, 47u) < 0.3 ? PROB_IN : PROB_OUT;
    kind = min (int (4.0 * hcell (c, 42u)), 3);
    foot = 0.22 + 0.56 * vec2 (hcell (c, 43u), hcell (c, 44u));
    scale = 0.8 + 0.5 * hcell (c, 45u);
    angle = 6.28318530718 * hcell (c, 46u);
    float radii[4] = float[4] (2.4, 6.0, 2.8, 3.4);
    radius = radii[kind] * scale;
    return hcell (c, 41u) <= prob;
}

// The snow drifted round the foot of the structure of pr's cell (x) and its contact shadow (y).
vec2 structFoot (vec2 pr)
{
    vec2 local = uStructOff * SC + pr;
    vec2 inCells = floor (local / SC);
    int kind;
    vec2 foot;
    float scale, angle, radius;
    if (! structCell (uStructBase + ivec2 (inCells), kind, foot, scale, angle, radius))
        return vec2 (0.0);
    vec2 d = local - (inCells + foot) * SC;
    float r2 = dot (d, d);
    float drift = 0.55 * scale * exp (-r2 / (2.0 * pow (radius + 1.5, 2.0)));
    float shadow = 0.45 * exp (-r2 / (2.0 * pow (0.75 * radius, 2.0)));
    return vec2 (drift, shadow);
}

// The height at pr, handing on the three layer samples.
float terrainH (vec2 pr, out vec4 a, out vec4 b, out vec4 c)
{
    a = HTEX (layerUv (uTexOff0, pr, L0));
    b = HTEX (layerUv (uTexOff1, pr, L1));
    c = HTEX (layerUv (uTexOff2, pr, L2));
    float dist = length (pr - uCamFrac);
    float h = (a.a - 0.5) * 70.0;
    h += (b.r - 0.5) * 30.0 * (0.3 + 0.7 * a.g);
    h += (a.r - 0.5) * 24.0 * smoothstep (0.55, 0.8, a.b);
    float dune = ((c.r - 0.5) * 1.6 + (c.b - 0.5) * 0.6) * (1.0 - smoothstep (600.0, 2000.0, dist));
    float fade3 = 1.0 - smoothstep (250.0, 600.0, dist);
    if (fade3 > 0.0)
    {
        vec4 d = HTEX (layerUv (uTexOff3, pr, L3));
        dune += ((d.r - 0.5) * 1.1 + (d.b - 0.5) * 0.9 + (d.g - 0.5) * 0.4) * fade3;
    }
    h += dune;
    h += lineae (pr, (b.b - 0.5) * 160.0);
    h -= dist * dist / (2.0 * CURV_R);
    float cm = smoothstep (0.66, 0.74, b.a) * (1.0 - smoothstep (700.0, 900.0, dist));
    if (dist < 900.0)
        h += chaos (pr, cm, c.g);
    if (dist < 400.0)
        h += structFoot (pr).x * (1.0 - cm) * (1.0 - smoothstep (300.0, 400.0, dist));
    return h;
}

float terrainH (vec2 pr)
{
    vec4 a, b, c;
    return terrainH (pr, a, b, c);
}
#endif
