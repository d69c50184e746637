// The exact slope of the Plains height (plains/height.glsl) from the gradient maps: per layer,
// map 1 holds the slopes of channels R and B, map 2 those of G and A, per texture unit over
// their scales. The dune fade and the mesa's layer-2 factor are taken as constant (both vary
// far more slowly than what they scale), and so is the crater mask.
#include "plains/height.glsl"
#include "common/dss.glsl"
#ifndef QM_PLAINS_GRAD
#define QM_PLAINS_GRAD
uniform sampler2D uGrad1;
uniform sampler2D uGrad2;
uniform vec2 uGS1;
uniform vec2 uGS2;

// The slopes per metre of channels R, B (xy, zw of the first) and G, A (of the second) of a layer.
void layerGrad (vec2 uv, float scale, out vec4 rb, out vec4 ga)
{
    rb = (texture (uGrad1, uv) * 2.0 - 1.0) * vec4 (uGS1.xx, uGS1.yy) / scale;
    ga = (texture (uGrad2, uv) * 2.0 - 1.0) * vec4 (uGS2.xx, uGS2.yy) / scale;
}

// The crater term's slope at pr for a mask k held constant: the same cell, centre and radius as craters.
vec2 craterGrad (vec2 pr, float k)
{
    vec2 local, centre;
    float r;
    if (k < 0.01 || ! craterAt (pr, local, centre, r))
        return vec2 (0.0);
    vec2 off = local - centre;
    float len = length (off);
    float d = len / r;
    if (d > 1.6)
        return vec2 (0.0);
    float e = (d - 1.0) / 0.22;
    float slope = (d <= 1.0 ? 0.48 * d : 0.0) + 0.065 * exp (-e * e) * (-2.0 * (d - 1.0) / (0.22 * 0.22));
    return k * r * slope * off / (max (len, 0.001) * r);
}

// d(height)/dx and d(height)/dz at pr for the layer samples a, b, c that terrainH handed on.
vec2 terrainGrad (vec2 pr, vec4 a, vec4 b, vec4 c)
{
    vec4 aRB, aGA, bRB, bGA, cRB, cGA;
    layerGrad (layerUv (uTexOff0, pr, L0), L0, aRB, aGA);
    layerGrad (layerUv (uTexOff1, pr, L1), L1, bRB, bGA);
    layerGrad (layerUv (uTexOff2, pr, L2), L2, cRB, cGA);
    vec2 gaR = aRB.xy, gaB = aRB.zw, gaG = aGA.xy, gaA = aGA.zw;
    vec2 gbR = bRB.xy, gbB = bRB.zw, gbG = bGA.xy;
    vec2 gcR = cRB.xy, gcB = cRB.zw;

    float m = smoothstep (0.50, 0.92, a.r);
    vec2 gm = dss (0.50, 0.92, a.r) * gaR;
    vec2 mountains = 430.0 * (1.25 * pow (m, 0.25) * gm * (0.5 + 0.9 * b.b) + pow (m, 1.25) * 0.9 * gbB);
    vec2 swell = 90.0 * gaA;
    vec2 hills = 48.0 * (gbR * (0.4 + 0.6 * a.g) + 0.6 * (b.r - 0.5) * gaG);
    float plain = 1.0 - m;
    float m1 = smoothstep (0.60, 0.64, b.g), m2 = smoothstep (0.35, 0.60, a.b);
    vec2 gm1 = dss (0.60, 0.64, b.g) * gbG, gm2 = dss (0.35, 0.60, a.b) * gaB;
    vec2 mesa = 24.0 * (1.0 + 0.35 * (c.g - 0.5)) * (gm1 * m2 * plain + m1 * gm2 * plain - m1 * m2 * gm);
    float ridge = 1.0 - abs (2.0 * a.g - 1.0);
    vec2 gridge = -2.0 * sign (2.0 * a.g - 1.0) * gaG;
    float c3 = smoothstep (0.80, 0.97, ridge), c4 = smoothstep (0.45, 0.62, a.b);
    vec2 gc3 = dss (0.80, 0.97, ridge) * gridge, gc4 = dss (0.45, 0.62, a.b) * gaB;
    vec2 canyon = -34.0 * (gc3 * plain * c4 - c3 * gm * c4 + c3 * plain * gc4);
    float dist = length (pr - uCamFrac);
    vec2 dunes = (1.0 - smoothstep (800.0, 2500.0, dist)) * (5.0 * gcR + 1.3 * gcB);
    float s = m1 * m2 * plain;
    float k = plain * (1.0 - s) * (1.0 - smoothstep (0.75, 0.90, ridge));
    return mountains + swell + hills + mesa + canyon + dunes + craterGrad (pr, k);
}
#endif
