// The exact gradient of the Ice height, term by term, from the gradient maps (map 1: R and B,
// map 2: G and A, each as -1..1 times its scale per texture unit, over the layer's length), with
// the five surface values the terrain shades by: the lineae tint, the faded chaos mask, the
// blocks' edges and tops, and the structures' contact shadow. The fades' own slopes are left
// out, but for the chaos mask's.
#include "ice/height.glsl"
#include "common/dss.glsl"
#ifndef QM_ICE_GRAD
#define QM_ICE_GRAD
uniform sampler2D uGrad1;
uniform sampler2D uGrad2;
uniform vec2 uGS1;
uniform vec2 uGS2;

struct Slopes
{
    vec2 r, g, b, a;
};

Slopes layerSlopes (vec2 uv, float scale)
{
    vec4 m1 = texture (uGrad1, uv) * 2.0 - 1.0, m2 = texture (uGrad2, uv) * 2.0 - 1.0;
    Slopes s;
    s.r = m1.rg * uGS1.x / scale;
    s.b = m1.ba * uGS1.y / scale;
    s.g = m2.rg * uGS2.x / scale;
    s.a = m2.ba * uGS2.y / scale;
    return s;
}

// One family's slope; tint is the family's share of the lineae's colour.
vec2 lineaFamGrad (vec2 pr, vec2 across, vec2 along, float period, float len, uint salt, float sOff, float tOff, int base, float warp,
                   vec2 warpGrad, out float tint)
{
    float sv = sOff + dot (pr, across) + warp;
    float line = floor (sv / period);
    int i = int (line) + base;
    float ds = sv - (line + 0.5) * period;
    float r1 = hcell (ivec2 (i, 7), salt), r2 = hcell (ivec2 (i, 8), salt), r3 = hcell (ivec2 (i, 9), salt);
    float h = 3.0 + 8.0 * r1 * r1;
    float w = 9.0 + 9.0 * r2, sg = 0.55 * w, s3 = 0.7 * sg;
    float phase = 6.28318530718 * (dot (pr, along) + tOff) / len + 6.28318530718 * r3;
    float x = 0.5 + 0.5 * sin (phase);
    float amp = smoothstep (0.15, 0.55, x);
    vec2 ampGrad = dss (0.15, 0.55, x) * 0.5 * cos (phase) * 6.28318530718 / len * along;
    float e1 = exp (-pow ((ds - w) / sg, 2.0)), e2 = exp (-pow ((ds + w) / sg, 2.0)), e3 = exp (-pow (ds / s3, 2.0));
    float de = e1 * (-2.0 * (ds - w) / (sg * sg)) + e2 * (-2.0 * (ds + w) / (sg * sg)) - 0.45 * e3 * (-2.0 * ds / (s3 * s3));
    tint = amp * (0.45 * (e1 + e2) + e3);
    return h * (ampGrad * (e1 + e2 - 0.45 * e3) + amp * de * (across + warpGrad));
}

// The gradient at pr (x and z per metre) from the layer samples the height handed on.
vec2 terrainGrad (vec2 pr, vec4 a, vec4 b, vec4 c, out float tint, out float chaosMask, out float blockEdge, out float blockTop,
                  out float shadow)
{
    Slopes ga = layerSlopes (layerUv (uTexOff0, pr, L0), L0);
    Slopes gb = layerSlopes (layerUv (uTexOff1, pr, L1), L1);
    Slopes gc = layerSlopes (layerUv (uTexOff2, pr, L2), L2);
    vec2 rel = pr - uCamFrac;
    float dist = length (rel);
    vec2 distGrad = dist > 1e-4 ? rel / dist : vec2 (0.0);

    vec2 g = 70.0 * ga.a;
    g += 30.0 * (gb.r * (0.3 + 0.7 * a.g) + (b.r - 0.5) * 0.7 * ga.g);
    g += 24.0 * (ga.r * smoothstep (0.55, 0.8, a.b) + (a.r - 0.5) * dss (0.55, 0.8, a.b) * ga.b);
    g += (1.6 * gc.r + 0.6 * gc.b) * (1.0 - smoothstep (600.0, 2000.0, dist));
    float fade3 = 1.0 - smoothstep (250.0, 600.0, dist);
    if (fade3 > 0.0)
    {
        Slopes gd = layerSlopes (layerUv (uTexOff3, pr, L3), L3);
        g += (1.1 * gd.r + 0.9 * gd.b + 0.4 * gd.g) * fade3;
    }

    float warp = (b.b - 0.5) * 160.0;
    vec2 warpGrad = 160.0 * gb.b;
    float tintA, tintB;
    g += lineaFamGrad (pr, vec2 (0.904752, 0.425939), vec2 (-0.425939, 0.904752), 1100.0, 1600.0, 101u, uLinOff.x, uLinOff.y, uLinBase.x,
                       warp, warpGrad, tintA);
    g += lineaFamGrad (pr, vec2 (-0.370181, 0.928960), vec2 (-0.928960, -0.370181), 1700.0, 2300.0, 202u, uLinOff.z, uLinOff.w, uLinBase.y,
                       warp, warpGrad, tintB);
    tint = max (tintA, tintB);
    g -= rel / CURV_R;

    float maskOf = smoothstep (0.66, 0.74, b.a), chaosFade = 1.0 - smoothstep (700.0, 900.0, dist);
    float cm = maskOf * chaosFade;
    vec2 cmGrad = dss (0.66, 0.74, b.a) * gb.a * chaosFade - maskOf * dss (700.0, 900.0, dist) * distGrad;
    chaosMask = cm;
    blockEdge = 0.0;
    blockTop = 0.0;
    if (dist < 900.0 && cm >= 0.005)
    {
        vec2 local = uChaosOff * CHB + pr;
        vec2 inCells = floor (local / CHB);
        ivec2 cell = (uChaosBase + ivec2 (inCells) + 64 * CHM) % CHM;
        float ex = hcell (cell, 31u) <= 0.78 ? 1.0 : 0.0;
        float h32 = hcell (cell, 32u);
        vec2 tilt = (vec2 (hcell (cell, 33u), hcell (cell, 34u)) - 0.5) * 0.45;
        float m = 0.08 + 0.10 * hcell (cell, 35u);
        vec2 f = local / CHB - inCells;
        float mx = min (f.x, 1.0 - f.x), my = min (f.y, 1.0 - f.y);
        float sx = smoothstep (m, m + 0.16, mx), sy = smoothstep (m, m + 0.16, my);
        float pl = sx * sy;
        vec2 plGrad = vec2 (dss (m, m + 0.16, mx) * sy * (f.x < 0.5 ? 1.0 : -1.0), sx * dss (m, m + 0.16, my) * (f.y < 0.5 ? 1.0 : -1.0)) / CHB;
        float top = 0.6 + 3.6 * h32 * h32 + dot (tilt, (f - 0.5) * 14.0);
        float inner = ex * pl * top + (c.g - 0.5) * 1.2 - 0.8;
        g += cmGrad * inner + cm * (ex * (plGrad * top + pl * tilt) + 1.2 * gc.g);
        blockEdge = pl >= 0.02 ? cm * ex * (1.0 - pl) : 0.0;
        blockTop = cm * ex * pl;
    }

    shadow = 0.0;
    if (dist < 400.0)
    {
        float fade4 = 1.0 - smoothstep (300.0, 400.0, dist);
        vec2 local = uStructOff * SC + pr;
        vec2 inCells = floor (local / SC);
        int kind;
        vec2 foot;
        float scale, angle, radius;
        if (structCell (uStructBase + ivec2 (inCells), kind, foot, scale, angle, radius))
        {
            vec2 d = local - (inCells + foot) * SC;
            float spread = radius + 1.5;
            float drift = 0.55 * scale * exp (-dot (d, d) / (2.0 * spread * spread));
            g += (drift * (-d / (spread * spread)) * (1.0 - cm) - drift * cmGrad) * fade4;
            shadow = 0.45 * exp (-dot (d, d) / (2.0 * pow (0.75 * radius, 2.0))) * (1.0 - cm) * fade4;
        }
    }
    return g;
}
#endif
