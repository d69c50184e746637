// The Plains ground height: swells, hills, mountains, mesas, canyons, near dunes and craters,
// from the three layers of the field set. Its CPU twin is ostrel::PlainsWorld::heightAt; the
// two change together. Positions are relative to the eye's integer cell (uCamCell).
#include "common/hcell.glsl"
#include "common/ground.glsl"
#include "common/layer.glsl"
#ifndef QM_PLAINS_HEIGHT
#define QM_PLAINS_HEIGHT
const float L0 = 7000.0, L1 = 1250.0, L2 = 190.0;
const float CRC = 350.0;
const int CRM = 1900;


// The crater of pr's 350 m cell, if it has one: its centre and radius, and pr in the same frame
// (local). The cell is found from the eye's integer cell and the small offset pr, never from a
// large float sum, so it stays exact far from the origin.
bool craterAt (vec2 pr, out vec2 local, out vec2 centre, out float r)
{
    ivec2 cam = ivec2 (uCamCell);
    ivec2 base = cam / 350;
    local = vec2 (cam - base * 350) + pr;
    vec2 inCells = floor (local / CRC);
    ivec2 w = (base + ivec2 (inCells) + 64 * CRM) % CRM;
    centre = (inCells + 0.25 + 0.5 * vec2 (hcell (w, 2u), hcell (w, 3u))) * CRC;
    float t = hcell (w, 4u);
    r = CRC * (0.045 + 0.16 * t * t);
    return hcell (w, 1u) <= 0.42;
}

// The crater term at pr for a crater mask k.
float craters (vec2 pr, float k)
{
    vec2 local, centre;
    float r;
    if (k < 0.01 || ! craterAt (pr, local, centre, r))
        return 0.0;
    float d = length (local - centre) / r;
    if (d > 1.6)
        return 0.0;
    float bowl = d <= 1.0 ? -(1.0 - d * d) : 0.0;
    float e = (d - 1.0) / 0.22;
    float rim = exp (-e * e);
    return k * r * (0.24 * bowl + 0.065 * rim);
}

// The height at pr, handing on the three layer samples.
float terrainH (vec2 pr, out vec4 a, out vec4 b, out vec4 c)
{
    a = HTEX (layerUv (uTexOff0, pr, L0));
    b = HTEX (layerUv (uTexOff1, pr, L1));
    c = HTEX (layerUv (uTexOff2, pr, L2));
    float dist = length (pr - uCamFrac);
    float m = smoothstep (0.50, 0.92, a.r);
    float mountains = 430.0 * pow (m, 1.25) * (0.5 + 0.9 * b.b);
    float swell = 90.0 * (a.a - 0.5);
    float hills = 48.0 * (b.r - 0.5) * (0.4 + 0.6 * a.g);
    float plain = 1.0 - m;
    float s = smoothstep (0.60, 0.64, b.g) * smoothstep (0.35, 0.60, a.b) * plain;
    float mesa = 24.0 * s * (1.0 + 0.35 * (c.g - 0.5));
    float ridge = 1.0 - abs (2.0 * a.g - 1.0);
    float canyon = -34.0 * smoothstep (0.80, 0.97, ridge) * plain * smoothstep (0.45, 0.62, a.b);
    float dunes = (5.0 * (c.r - 0.5) + 1.3 * (c.b - 0.5)) * (1.0 - smoothstep (800.0, 2500.0, dist));
    // smoothstep (0.90, 0.75, ridge), written with rising edges as GLSL asks.
    float k = plain * (1.0 - s) * (1.0 - smoothstep (0.75, 0.90, ridge));
    return swell + mountains + hills + mesa + canyon + dunes + craters (pr, k);
}

float terrainH (vec2 pr)
{
    vec4 a, b, c;
    return terrainH (pr, a, b, c);
}
#endif
