// The sky pass: one view ray per pixel through the Corvane world (a cumulus sea below, a deck
// above, two lower decks through its gaps, haze, sun, station, plume, rays, glory, lightning),
// with the craft laid in at their depth. Out: colour, and the log-encoded distance in alpha.
#include <precision>
#include "halvor/hash.glsl"

uniform vec2 uRes;
uniform vec4 uWin;
uniform vec3 uCamR, uCamU, uCamF, uCamP;
uniform vec2 uTan;
uniform float uShear, uPix, uSeaLod, uTime;
uniform vec3 uSun;
uniform vec4 uSunK;
uniform vec3 uPal[19];
uniform vec3 uWindLo, uWindHi;
uniform float uStorm;
uniform vec4 uFlashA, uFlashB;
uniform float uGlowA, uFlicker;
uniform vec4 uStation;
uniform vec2 uSelf;
uniform int uSteps, uVirga, uRelief, uFrame;
uniform float uNearStep;
uniform vec2 uJitter;
uniform vec3 uCorridorAt;
uniform float uGlory, uRays, uBillows, uMammatus, uStreaks;
uniform vec4 uPlume;
uniform vec2 uPlumeDrift;
uniform sampler2D uNoise2, uGloryLut, uCorridor, uCraftCol, uCraftDepth;
uniform sampler3D uNoise3;
uniform float uCraftOn;
uniform vec2 uCraftNF;

out vec4 fragColor;

const float Y_LO = -1.7;
const float T_MAX = 26.0;
const float T_MARCH = 17.0;
const float RELIEF_H = 1.5;
const vec2 SHEAR = vec2 (0.938, -0.346);
const vec3 FLASH = vec3 (0.95, 0.93, 1.0);

float yUp, yVeil, yHi, cs;
vec3 sun;

vec4 n2 (vec2 uv, float lod)
{
    return textureLod (uNoise2, uv, lod);
}

float lodAt (float t, float k)
{
    return max (0.0, log2 (uPix * t * k * 256.0));
}

float planeLod (float t, float dy, float k)
{
    return max (0.0, log2 (uPix * t * k * 256.0 / max (abs (dy), 0.001)));
}

float seaLod (float t, float t0)
{
    float span = uSeaLod > 0.5 ? 0.0 : 0.6 * (0.06 + 0.4 * (t - t0)) * (1.0 + t / 12.0);
    return max (0.0, log2 (max (uPix * t, span) * 0.055 * 256.0));
}

vec3 hazeColour (vec3 d)
{
    return mix (uPal[3], uPal[4], smoothstep (-0.25, 0.35, d.y)) + uPal[5] * exp ((dot (d, sun) - 1.0) * 3.5);
}

float hazeLength (float y)
{
    return mix (mix (19.0, 30.0, smoothstep (-1.0, 3.0, y)), 9.0, uStorm);
}

vec3 fogTo (vec3 c, vec3 haze, float t, float L)
{
    return mix (haze, c, exp (-t / L));
}

vec3 skyColour (vec3 d)
{
    float c = dot (d, sun);
    vec4 K = uSunK;
    return mix (uPal[1], uPal[0], pow (smoothstep (-0.05, 0.65, d.y), 0.7))
           + uPal[2] * (K.x * exp ((c - 1.0) * 7.0) + K.y * exp ((c - 1.0) * 45.0) + K.z * exp ((c - 1.0) * 400.0))
           + vec3 (1.6, 1.5, 1.3) * K.w * smoothstep (0.999950, 0.999985, c);
}

vec3 lightning (vec3 p, vec4 bolt, float extra)
{
    float k = bolt.w + extra;
    if (k <= 0.001)
        return vec3 (0.0);
    vec3 q = p - bolt.xyz;
    return FLASH * k * 1.8 / (1.0 + 2.0 * dot (q, q));
}

// The upper deck's cover and its raw value at a point of the deck.
vec2 upperCover (vec2 xz, float lod, float soft)
{
    vec2 q = xz + uWindHi.xz;
    q += (n2 (q * 0.0125 + vec2 (0.71, 0.23), max (lod - 2.06, 0.0)).gb - 0.5) * 4.0;
    vec2 uv = vec2 (0.42 * q.x, q.y) * 0.052;
    float n = n2 (uv, lod).r;
    float m = n2 (uv * 3.3 + vec2 (0.31, 0.77), lod + 1.72).a;
    float v = 0.72 * n + 0.38 * m - 0.08;
    return vec2 (smoothstep (0.36 - soft, 0.70 + soft, v + 0.12 * uStorm), v);
}

// Billow frame: (u across the roll, radius, inside the field).
vec3 billowFrame (vec2 xz)
{
    vec2 q = xz + 0.85 * uWindHi.xz;
    float s = dot (q, SHEAR), a = dot (q, vec2 (-SHEAR.y, SHEAR.x));
    ivec2 cf = ivec2 (int (floor (s / 3.6)), int (floor (a / 12.0)));
    vec2 hh = hash22 (cf, 3u);
    float a0 = 12.0 * float (cf.y) + 2.5 + 0.9 * hh.x, a1 = 12.0 * float (cf.y) + 9.5 - 0.9 * hh.y;
    float inside = min (a - a0, a1 - a);
    float R = 0.62 * (0.85 + 0.3 * hash12 (cf, 4u));
    float uu = (fract (s / 3.6) - 0.5) * 3.6 + 0.15 * sin (0.5 * a + 2.1 * float (cf.x));
    return vec3 (uu, R * smoothstep (-0.05, 0.5, inside), inside);
}

// Distance and normal of the rolls at p, h below the deck.
vec4 billowSdf (vec3 p, float h)
{
    vec3 fr = billowFrame (p.xz);
    float R = fr.y;
    if (R < 0.02)
        return vec4 (1e3, 0.0, 1.0, 0.0);
    float hc = R + 0.03;
    vec2 x = vec2 (fr.x, h);
    vec2 c0 = vec2 (-0.1 * R, hc), c1 = vec2 (0.82 * R, hc + 0.48 * R), c2 = vec2 (0.42 * R, hc + 0.12 * R);
    float d0 = length (x - c0) - R, d1 = length (x - c1) - 0.42 * R, d2 = 0.33 * R - length (x - c2);
    float dist = min (d0, d1);
    vec2 n = d0 < d1 ? normalize (x - c0) : normalize (x - c1);
    if (d2 > dist)
    {
        dist = d2;
        n = -normalize (x - c2);
    }
    if (abs (dist) < 0.3)
        dist += 0.16 * (texture (uNoise3, (p + uWindHi) * vec3 (1.6, 2.2, 1.6)).g - 0.5) * R / 0.42;
    return vec4 (dist, normalize (vec3 (SHEAR.x * n.x, -n.y, SHEAR.y * n.x)));
}

vec4 mammaSdf (vec3 p, float h)
{
    vec2 q = (p.xz + uWindHi.xz) / 0.75;
    vec2 base = floor (q - 0.5);
    float best = 1e3;
    vec3 nb = vec3 (0.0, -1.0, 0.0);
    for (int i = 0; i < 4; ++i)
    {
        vec2 cell = base + vec2 (i & 1, i >> 1);
        vec2 hh = hash22 (ivec2 (cell), 17u);
        vec2 c = cell + 0.5 + (hh - 0.5) * 0.45;
        float r = 0.50 + 0.14 * hh.x, ry = 0.20 + 0.20 * hh.y;
        vec3 e = vec3 ((q.x - c.x) / r, (h - 0.03) / ry, (q.y - c.y) / r);
        float l = length (e);
        if (l - 1.0 < best)
        {
            best = l - 1.0;
            nb = normalize (vec3 (e.x / (0.75 * r), -e.y / ry, e.z / (0.75 * r)));
        }
    }
    return vec4 (best, nb);
}

vec2 reliefGates (vec3 d, vec2 cover)
{
    float tm = (yUp - 0.75 - uCamP.y) / d.y;
    vec3 pm = uCamP + d * tm;
    vec4 g = n2 ((pm.xz + uWindHi.xz) * 0.0105 + vec2 (0.13, 0.57), planeLod (tm, d.y, 0.0105));
    float kb = uBillows * smoothstep (0.30, 0.45, g.g);
    float km = uMammatus * smoothstep (0.62 - 0.42 * uStorm, 0.74 - 0.42 * uStorm, g.a) * smoothstep (0.30, 0.60, cover.x);
    return vec2 (kb, km);
}

vec3 deckRelief (vec3 c, vec3 d, vec3 haze, float j, vec2 k)
{
    float H = k.x > 0.0 ? RELIEF_H : 0.55;
    float t0 = (yUp - H - uCamP.y) / d.y, t1 = (yUp - uCamP.y) / d.y;
    int nr = min (clamp (int (ceil ((t1 - t0) / 0.12)), uRelief, 3 * uRelief), 24);
    float dt = (t1 - t0) / float (max (nr, 1));
    vec3 acc = vec3 (0.0);
    float T = 1.0;
    for (int i = 0; i < 24; ++i)
    {
        if (i >= nr || T < 0.03)
            break;
        float t = t0 + (float (i) + j) * dt;
        vec3 p = uCamP + d * t;
        float h = yUp - p.y;
        float a = 0.0, glow = 0.35;
        vec3 n = vec3 (0.0, -1.0, 0.0);
        if (k.x > 0.0)
        {
            vec4 b = billowSdf (p, h);
            float ab = k.x * (1.0 - smoothstep (-0.7, 0.7, b.x / 0.07));
            if (ab > a)
            {
                a = ab;
                n = b.yzw;
                glow = 0.75;
            }
        }
        if (k.y > 0.0 && h < 0.5)
        {
            vec4 m = mammaSdf (p, h);
            float am = k.y * (1.0 - smoothstep (-0.6, 0.6, m.x / 0.12));
            if (am > a)
            {
                a = am;
                n = m.yzw;
                glow = 0.35;
            }
        }
        if (a > 0.003)
        {
            float sunL = max (0.8 * dot (n, sun) + 0.2, 0.0), under = max (-n.y, 0.0);
            float ao = 0.35 + 0.65 * smoothstep (0.0, 0.45, h);
            vec3 col = (0.75 * uPal[7] + uPal[3] * glow * under * under + 0.7 * uPal[6] * sunL * uSunK.w) * ao
                       + 0.6 * uPal[5] * exp ((cs - 1.0) * 4.0) * (1.0 - sunL) + vec3 (0.9, 0.92, 1.0) * 0.5 * uFlicker * under;
            col = fogTo (col, haze, t, 1.4 * hazeLength (yUp));
            float al = min (1.0, 1.4 * a);
            acc += T * al * col;
            T *= 1.0 - al;
        }
    }
    return acc + T * c;
}

vec3 upperDeck (vec3 c, vec3 d, vec3 haze, float j, out float tDeck)
{
    tDeck = (yUp - uCamP.y) / d.y;
    // The veil far above.
    float tv = (yVeil - uCamP.y) / d.y;
    vec3 pv = uCamP + d * tv;
    float nv = n2 (vec2 (0.5, 1.0) * (pv.xz + 1.6 * uWindHi.xz) * 0.025, planeLod (tv, d.y, 0.025)).g;
    float av = smoothstep (0.45, 0.8, nv) * 0.35 * (1.0 - 0.5 * uStorm);
    c = mix (c, fogTo (uPal[8] * (0.9 + 0.25 * exp ((cs - 1.0) * 5.0)), haze, tv, 1.4 * hazeLength (yVeil)), av);

    vec3 p = uCamP + d * tDeck;
    float lod = planeLod (tDeck, d.y, 0.052);
    vec2 cover = upperCover (p.xz, lod, 0.12 * (1.0 - smoothstep (0.05, 0.25, d.y)));
    vec2 k = vec2 (0.0);
    if (uBillows + uMammatus > 0.003)
    {
        k = reliefGates (d, cover);
        k.x *= 1.0 - smoothstep (0.12, 0.19, d.y);
        vec3 fr = billowFrame (p.xz);
        float lane = smoothstep (0.45, 0.85, abs (fr.x + 0.06) / 0.62) * smoothstep (-0.8, 0.4, fr.z);
        cover.x = max (cover.x * (1.0 - k.x * lane), 0.15 * cover.x * k.x * (1.0 - lane));
    }
    float thick = smoothstep (0.4, 1.0, cover.y + 0.12 * uStorm);
    vec3 under = mix (uPal[6], uPal[7], thick) + 0.8 * uPal[5] * (1.0 - thick) * exp ((cs - 1.0) * 4.0);
    under *= 0.92 + 0.16 * n2 ((p.xz + uWindHi.xz) * 0.25, planeLod (tDeck, d.y, 0.25)).b;
    under += vec3 (0.9, 0.92, 1.0) * 0.25 * uFlicker * (1.0 - thick);
    c = mix (c, fogTo (under, haze, tDeck, hazeLength (yUp)), cover.x);
    if (k.x + k.y > 0.01)
        c = deckRelief (c, d, haze, j, k);

    if (uVirga >= 1)
    {
        float acc = 0.0;
        int n = min (uVirga, 4);
        for (int i = 0; i < 4; ++i)
        {
            if (i >= n)
                break;
            float y = mix (yUp - 1.7, yUp - 0.05, (float (i) + j) / float (n));
            float t = (y - uCamP.y) / d.y;
            if (t <= 0.0)
                continue;
            vec3 q = uCamP + d * t;
            float col = n2 (vec2 (0.55 * q.x, q.z) * 0.16, lodAt (t, 0.16)).g;
            float gate = smoothstep (0.55, 0.78, upperCover (q.xz, lod, 0.0).y);
            float a = smoothstep (0.52, 0.72, col) * gate * smoothstep (yUp - 1.7, yUp - 0.5, y) * 0.13 * 4.0 / float (n);
            acc += a * (1.0 - acc);
        }
        float tm = (yUp - 0.9 - uCamP.y) / d.y;
        c = mix (c, fogTo (uPal[9], haze, tm, hazeLength (2.4)), acc);
    }
    return c;
}

vec3 lowerDecks (vec3 d, vec3 haze)
{
    if (d.y >= -0.002)
        return haze;
    vec3 c = uPal[13];
    float tB = (-4.6 - uCamP.y) / d.y;
    vec3 pB = uCamP + d * tB;
    float nB = n2 (vec2 (0.45, 1.0) * (pB.xz + 0.5 * uWindLo.xz) * 0.05, planeLod (tB, d.y, 0.05)).g;
    vec3 colB = mix (uPal[14], uPal[15], nB) * (0.75 + 0.25 * smoothstep (-0.2, 0.3, d.y + 0.3));
    c = mix (c, colB, smoothstep (0.18, 0.45, nB));
    c = fogTo (c, haze * vec3 (0.9, 0.78, 0.68), tB, 7.5);
    float tA = (-2.1 - uCamP.y) / d.y;
    vec3 pA = uCamP + d * tA;
    vec2 uv = (pA.xz + 0.8 * uWindLo.xz) * 0.06;
    float lod = planeLod (tA, d.y, 0.06);
    float n = n2 (vec2 (0.45 * uv.x, uv.y) + vec2 (0.5), lod).r;
    float m = n2 (2.9 * uv + vec2 (0.2), lod + 1.54).a;
    float v = 0.7 * n + 0.4 * m - 0.05;
    vec3 colA = mix (uPal[16], uPal[17], smoothstep (0.3, 0.9, v)) + 0.4 * uPal[5] * exp ((cs - 1.0) * 5.0);
    return mix (c, fogTo (colA, haze, tA, hazeLength (-2.1)), smoothstep (0.30, 0.55, v));
}

// The sea's top at xz at a level of detail; streak in the out value.
float seaTop (vec2 xz, float lod, out float streak)
{
    vec2 q = xz + uWindLo.xz;
    vec2 uv = vec2 (0.68 * q.x, q.y) * 0.055;
    vec4 tn = n2 (uv, lod), tm = n2 (2.7 * uv + vec2 (0.37, 0.11), lod + 1.43);
    float n = tn.r, m = tm.g, v = 0.7 * n + 0.3 * m;
    float base = -1.25 + 0.55 * (n - 0.5) + 0.28 * (m - 0.5) - 0.7 * (1.0 - smoothstep (0.30, 0.42, v));
    float cell = 1.0 - pow (1.0 - smoothstep (0.50 - 0.08 * uStorm, 0.74 - 0.04 * uStorm, v), 3.0);
    float lateral = texture (uCorridor, (xz - uCorridorAt.xy) * uCorridorAt.z).r * 4.0;
    float corridor = smoothstep (mix (0.8, 1.25, uStorm), mix (2.0, 1.75, uStorm), lateral);
    streak = smoothstep (0.40, 0.80, 0.5 + 0.5 * sin (2.1 * q.y + 6.0 * (tn.r - 0.5) + 3.0 * (tn.g - 0.5))) * smoothstep (0.34, 0.54, tn.g);
    return base + cell * corridor * (1.9 + 1.0 * uStorm);
}

// Density, and the lump in y.
vec2 seaDensity (vec3 p, float top)
{
    float h = top - p.y, d = 0.0, lump = 0.0;
    if (h > -0.9)
    {
        vec3 w = p + uWindLo;
        float big = texture (uNoise3, w * 0.30).g;
        float e0 = h + 0.80 * (big - 0.45);
        lump = big;
        if (e0 > -0.21)
        {
            vec4 f = texture (uNoise3, w * 0.78 + vec3 (0.37, 0.11, 0.73));
            float mid = f.g, fine = f.r;
            float edge = e0 + 0.32 * (mid - 0.5) + 0.07 * (fine - 0.5);
            lump = clamp (0.6 * big + 0.4 * mid, 0.0, 1.0);
            d = smoothstep (0.0, 0.12, edge) * (0.75 + 0.25 * mid);
        }
    }
    if (abs (p.y - 0.12) < 0.75)
    {
        float w = texture (uNoise3, (p + 1.4 * uWindLo) * vec3 (1.1, 2.2, 2.0) * 0.9375).b;
        float a = (p.y - 0.12) / 0.32;
        d += smoothstep (0.72 - 0.06 * uStorm, 0.88, w) * exp (-a * a) * (0.40 + 0.5 * uStorm);
    }
    return vec2 (d * (1.0 + 0.5 * uStorm), lump);
}

float sunDensity (vec3 p, float top)
{
    float h = top - p.y;
    if (h < -0.9)
        return 0.0;
    return smoothstep (0.0, 0.14, h + 0.80 * (texture (uNoise3, (p + uWindLo) * 0.30).g - 0.45));
}

float selfShadow (vec3 p)
{
    vec3 H = vec3 (uSelf.x, 0.0, uSelf.y), S = vec3 (uSelf.y, 0.0, -uSelf.x), C = uCamP + vec3 (0.0, 0.06, 0.0);
    float sd = -dot (p - C, sun);
    if (sd <= 0.0)
        return 0.0;
    vec3 q = p + sun * sd - C;
    float e = length (vec3 (dot (q, H) / 0.15, q.y / 0.035, dot (q, S) / 0.035));
    float w = clamp (0.0032 * sd / 0.035, 0.08, 3.0);
    return min (1.0, 1.0 / (w * w)) * (1.0 - smoothstep (max (1.0 - w, 0.0), 1.0 + w, e));
}

// March results: the light and transmittance in front of each layer.
vec3 layerA[3];
float layerT[3];
float tHit;

vec4 marchSea (vec3 d, vec3 haze, float tCap, vec3 glory, bool shade, float j, vec3 tL)
{
    float t0 = 0.0, t1 = min (tCap, T_MARCH);
    if (abs (d.y) > 1e-4)
    {
        float a = (Y_LO - uCamP.y) / d.y, b = (yHi - uCamP.y) / d.y;
        t0 = max (0.0, min (a, b));
        t1 = min (t1, max (a, b));
    }
    vec3 acc = vec3 (0.0);
    float T = 1.0;
    bool done[3] = bool[3] (false, false, false);
    tHit = -1.0;
    if (t1 > t0)
    {
        int N = min (uSteps, 48);
        vec3 sunC = uPal[10], ambC = uPal[11], deepC = uPal[12];
        vec3 gloryC = sunC * (glory - 1.0) * 0.45;
        float silverK = pow (max (cs, 0.0), 6.0) * 0.5, powderK = 0.25 + 0.25 * (1.0 - cs);
        float t = t0 + 0.06 * j;
        for (int i = 0; i < 48; ++i)
        {
            if (i >= N || t > t1 || T <= 0.0)
                break;
            for (int l = 0; l < 3; ++l)
                if (! done[l] && tL[l] <= t)
                {
                    done[l] = true;
                    layerA[l] = acc;
                    layerT[l] = T;
                }
            vec3 p = uCamP + d * t;
            float lev = seaLod (t, t0), streak;
            float top = seaTop (p.xz, lev, streak);
            float above = p.y - top, dt;
            if (above > 0.75)
                dt = clamp (0.45 * above, 0.08, 0.6) + 0.03 * t;
            else
            {
                dt = (0.06 + 0.022 * t) * uNearStep;
                vec2 dl = seaDensity (p, top);
                float dens = dl.x, lump = dl.y;
                if (dens > 0.004)
                {
                    float h = max (-above, 0.0);
                    float dummy;
                    float tau = (0.10 * sunDensity (p + 0.10 * sun, top)
                                 + 0.25 * smoothstep (-0.1, 0.3, seaTop ((p + 0.40 * sun).xz, lev, dummy) - (p + 0.40 * sun).y))
                                * 4.5;
                    float beer = exp (-tau);
                    if (shade)
                        beer *= 1.0 - 0.8 * selfShadow (p);
                    float ms = 0.30 * exp (-0.30 * tau) + 0.12 * exp (-0.08 * tau);
                    float powder = 1.0 - powderK * exp (-5.0 * dens);
                    float hTop = exp (-1.6 * h), lift = smoothstep (-1.8, 0.6, p.y);
                    float ao = 0.45 + (1.0 + 0.5 * uStorm) * lump;
                    float silver = silverK * exp (-6.0 * h) * (1.0 - 0.5 * dens);
                    vec3 col = sunC * ((beer * powder + ms) * 0.42 * (0.7 + 0.6 * lump) + silver * beer)
                               + ambC * (0.25 + 0.40 * hTop + 0.25 * lift) * powder * ao * (1.0 + 0.7 * uStorm)
                               + deepC * (1.0 - hTop) * 0.45 + gloryC * beer * hTop;
                    if (uStreaks > 0.003)
                        col *= mix (vec3 (1.0), uPal[18], uStreaks * streak * (0.4 + 0.6 * hTop));
                    col += lightning (p, uFlashA, 0.18 * uGlowA) + lightning (p, uFlashB, 0.0) + FLASH * 0.18 * uFlicker;
                    col = fogTo (col, haze, t, hazeLength (p.y));
                    float alpha = 1.0 - exp (-dens * 3.6 * dt);
                    acc += T * alpha * col;
                    T *= 1.0 - alpha;
                    if (tHit < 0.0 && T < 0.5)
                        tHit = t;
                    if (T < 0.02)
                        T = 0.0;
                }
                else
                    dt += max (above - 0.1, 0.0) * 0.35;
            }
            t += dt * (0.8 + 0.4 * j);
        }
    }
    for (int l = 0; l < 3; ++l)
        if (! done[l])
        {
            layerA[l] = acc;
            layerT[l] = T;
        }
    return vec4 (acc, T);
}

// The station's balloon, gondola and tether: colour, distance in w; alpha out.
vec4 station (vec3 d, out float alpha)
{
    alpha = 0.0;
    if (uStation.w <= 0.003)
        return vec4 (0.0, 0.0, 0.0, 1e9);
    vec3 body = vec3 (0.34, 0.25, 0.18);
    float best = 1e9;
    vec3 col = vec3 (0.0);
    for (int i = 0; i < 2; ++i)
    {
        vec3 c = uStation.xyz - vec3 (0.0, i == 0 ? 0.0 : 0.125, 0.0);
        vec3 r = i == 0 ? vec3 (0.11, 0.085, 0.11) : vec3 (0.028, 0.02, 0.028);
        vec3 o = (uCamP - c) / r, dd = d / r;
        float a = dot (dd, dd), b = dot (o, dd), e = dot (o, o) - 1.0, disc = b * b - a * e;
        if (disc < 0.0)
            continue;
        float t = (-b - sqrt (disc)) / a;
        if (t <= 0.0 || t >= best)
            continue;
        best = t;
        vec3 n = normalize ((o + dd * t) / r);
        vec3 lit = body * (0.55 + 0.45 * max (dot (n, sun), 0.0)) + vec3 (0.12, 0.08, 0.04);
        col = i == 0 ? lit : 0.6 * lit;
        alpha = 1.0;
    }
    // The tether hangs below the balloon.
    vec3 top = uStation.xyz - vec3 (0.0, 0.14, 0.0);
    vec2 rel = top.xz - uCamP.xz, dh = d.xz;
    float th = dot (rel, dh) / max (dot (dh, dh), 1e-8);
    if (th > 0.0 && th < best)
    {
        vec3 p = uCamP + d * th;
        float miss = length (p.xz - top.xz), width = 0.0006 * th + 0.004;
        if (miss < width && p.y < top.y && p.y > top.y - 3.36)
        {
            best = th;
            col = 0.5 * body;
            alpha = (1.0 - miss / width) * 0.7 * smoothstep (uStation.y - 3.5, uStation.y - 2.0, p.y);
        }
    }
    alpha *= uStation.w;
    return vec4 (col, best);
}

// The closest approach of the ray to a tube a–b (radii ra–rb): miss in radii, distance, along.
vec3 tube (vec3 d, vec3 a, vec3 b, float ra, float rb)
{
    vec3 ab = b - a, ao = uCamP - a;
    float A = dot (ab, ab), B = dot (ab, d), C = dot (ab, ao), D = dot (d, ao);
    float den = max (A - B * B, 1e-7);
    float s = clamp ((C - B * D) / den, 0.0, 1.0);
    float t = max (dot (a + ab * s - uCamP, d), 0.0);
    vec3 miss = uCamP + d * t - (a + ab * s);
    return vec3 (length (miss) / mix (ra, rb, s), t, s);
}

vec4 plume (vec3 d, out float alpha)
{
    alpha = 0.0;
    if (uPlume.w <= 0.003)
        return vec4 (0.0, 0.0, 0.0, 1e9);
    float top = uPlume.y;
    vec2 drift = uPlumeDrift;
    vec3 B = vec3 (uPlume.x, -2.4, uPlume.z);
    vec3 M = vec3 (uPlume.x + 0.12 * drift.x, mix (-2.4, top, 0.55), uPlume.z + 0.12 * drift.y);
    vec3 H = vec3 (uPlume.x + 0.35 * drift.x, top - 0.35, uPlume.z + 0.35 * drift.y);
    vec3 E = vec3 (uPlume.x + 1.7 * drift.x, top + 0.1, uPlume.z + 1.7 * drift.y);
    float trail = smoothstep (0.2, 1.0, length (drift)), rh = 0.70 + 0.35 * smoothstep (0.0, 2.5, top);
    vec3 best = tube (d, B, M, 0.42, 0.58);
    vec3 c = tube (d, M, H, 0.58, 0.85 * rh);
    if (c.x < best.x)
        best = c;
    c = tube (d, H, H, rh, rh);
    if (c.x < best.x)
        best = c;
    float ash = 0.0;
    if (trail > 0.01)
    {
        c = tube (d, H, E, 0.85 * rh, 1.4 * rh);
        c.x /= sqrt (trail);
        if (c.x < best.x)
        {
            best = c;
            ash = c.z;
        }
    }
    if (best.x > 1.8 || best.y <= 0.0)
        return vec4 (0.0, 0.0, 0.0, 1e9);
    vec3 p = uCamP + d * best.y;
    vec4 nz = texture (uNoise3, p * vec3 (0.75, 0.6, 0.75) + vec3 (0.0, -0.04 * uTime, 0.0));
    float edge = best.x + 0.7 * (nz.g - 0.5) + 0.4 * (nz.r - 0.5);
    alpha = (1.0 - smoothstep (0.3, 1.05, edge)) * (1.0 - 0.8 * ash) * 0.95 * uPlume.w;
    vec3 n = normalize (vec3 (0.0, 1.0, 0.0) * best.x + 0.9 * (nz.rgb - 0.5) - d);
    float lit = clamp (0.45 + 0.55 * dot (n, sun), 0.0, 1.0);
    vec3 col = mix (vec3 (0.11, 0.085, 0.07), vec3 (0.46, 0.33, 0.23), lit * (0.25 + 0.75 * uSunK.w)) * (0.85 + 0.3 * nz.b);
    col = mix (col, vec3 (0.40, 0.33, 0.28), 0.4 * ash);
    return vec4 (fogTo (col, hazeColour (d), best.y, 1.15 * hazeLength (1.0)), best.y);
}

vec3 rays (vec3 d, float tEnd)
{
    vec3 w = d * sun.y - sun * d.y;
    vec2 dir = w.xz / max (length (w.xz), 1e-4);
    vec2 P0 = uCamP.xz + sun.xz * (yUp - uCamP.y) / sun.y;
    float acc = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        vec2 q = P0 + dir * (3.0 + 3.0 * float (i)) + uWindHi.xz;
        q += (texture (uNoise2, q * 0.0125 + vec2 (0.71, 0.23), 1.2).gb - 0.5) * 4.0;
        vec2 uv = vec2 (0.42 * q.x, q.y) * 0.052;
        float v = 0.72 * texture (uNoise2, uv, 1.2).r + 0.38 * texture (uNoise2, uv * 3.3 + vec2 (0.31, 0.77), 1.2).a - 0.08;
        acc += 0.45 - smoothstep (0.36, 0.70, v + 0.12 * uStorm);
    }
    acc /= 3.0;
    float phase = (0.2 + 1.4 * exp ((cs - 1.0) * 7.0)) * (1.0 - smoothstep (0.990, 0.998, cs)) + 0.3 * exp ((-cs - 1.0) * 8.0);
    float depth = 1.0 - exp (-max (tEnd - 2.0, 0.0) / 7.0);
    return (0.55 * uPal[2] + uPal[5]) * uRays * phase * depth * acc * 0.32;
}

void main()
{
    sun = uSun;
    yUp = mix (3.3, 2.5, uStorm) + uCamP.y;
    yVeil = 7.5 + uCamP.y;
    yHi = mix (1.6, 2.4, uStorm);
    vec2 ndc = (gl_FragCoord.xy - uWin.xy) / uWin.zw * 2.0 - 1.0 + uJitter;
    vec3 d = rayThrough (ndc, uCamR, uCamU, uCamF, uTan, uShear);
    cs = dot (d, sun);
    vec3 haze = hazeColour (d);
    vec2 fp = gl_FragCoord.xy + 5.588238 * float (uFrame);
    float j = fract (52.9829189 * fract (0.06711056 * fp.x + 0.00583715 * fp.y));

    float aNb, aPl;
    vec4 nb = station (d, aNb);
    vec4 pl = plume (d, aPl);
    float tCap = 1e9;
    if (aNb > 0.99)
        tCap = nb.w;

    vec4 craft = vec4 (0.0);
    float tC = 1e9;
    if (uCraftOn > 0.5)
    {
        ivec2 ip = ivec2 (gl_FragCoord.xy);
        craft = texelFetch (uCraftCol, ip, 0);
        if (craft.a > 0.004)
        {
            float z = texelFetch (uCraftDepth, ip, 0).r;
            if (z >= 0.99999)
                for (int y = -1; y <= 1; ++y)
                    for (int x = -1; x <= 1; ++x)
                        z = min (z, texelFetch (uCraftDepth, ip + ivec2 (x, y), 0).r);
            if (z < 0.99999)
            {
                float n = uCraftNF.x, f = uCraftNF.y;
                tC = 2.0 * n * f / ((f + n) - (2.0 * z - 1.0) * (f - n)) / max (dot (d, uCamF), 0.001);
                craft.rgb = fogTo (craft.rgb / craft.a, haze, tC, 1.1 * hazeLength ((uCamP + d * tC).y));
                if (craft.a > 0.99)
                    tCap = min (tCap, tC);
            }
            else
                craft.a = 0.0;
        }
    }

    vec3 glory = vec3 (1.0);
    bool shade = false;
    float anti = acos (clamp (-cs, -1.0, 1.0));
    if (uGlory > 0.003 && anti < 0.6981317)
    {
        float g = texture (uGloryLut, vec2 (anti / 0.6981317 * 63.0 / 64.0 + 0.5 / 64.0, 0.5)).r;
        g = g * g * sqrt (g);
        glory = 1.0 + uGlory * g * vec3 (1.45, 1.5, 1.6);
        shade = anti < 0.1047198;
    }

    vec3 tL = vec3 (aNb > 0.003 ? nb.w : 1e9, aPl > 0.003 ? pl.w : 1e9, craft.a > 0.004 ? tC : 1e9);
    vec4 m = marchSea (d, haze, tCap, glory, shade, j, tL);
    vec3 col = m.rgb;
    float T = m.a;
    float tDeck = T_MAX;
    if (T > 0.004)
    {
        vec3 bg;
        if (d.y > 0.0)
        {
            bg = skyColour (d);
            if (d.y > 0.01)
                bg = upperDeck (bg, d, haze, j, tDeck);
            bg = mix (bg, haze, 1.0 - exp (-0.022 / max (d.y, 0.004)));
        }
        else
        {
            bg = lowerDecks (d, haze);
            bg = mix (bg, haze, 1.0 - exp (-0.030 / max (-d.y, 0.004)));
        }
        col += T * bg;
    }

    // The layers from the farthest in, each over what the march had in front of it.
    vec3 Lc[3] = vec3[3] (fogTo (nb.rgb, haze, nb.w, 1.1 * hazeLength (0.0)), pl.rgb, craft.rgb);
    float La[3] = float[3] (aNb, aPl, craft.a);
    int order[3] = int[3] (0, 1, 2);
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2 - a; ++b)
            if (tL[order[b]] < tL[order[b + 1]])
            {
                int s = order[b];
                order[b] = order[b + 1];
                order[b + 1] = s;
            }
    for (int i = 0; i < 3; ++i)
    {
        int l = order[i];
        if (La[l] <= 0.003 || tL[l] >= 1e8)
            continue;
        col = layerA[l] + layerT[l] * La[l] * Lc[l] + (1.0 - La[l]) * (col - layerA[l]);
    }

    if (uRays > 0.003)
    {
        float tEnd = tHit > 0.0 ? tHit : T_MAX;
        if (aPl > 0.3)
            tEnd = min (tEnd, pl.w);
        if (craft.a > 0.99)
            tEnd = min (tEnd, tC);
        col += rays (d, min (tEnd, T_MAX));
    }
    col += FLASH * 0.06 * uFlicker;
    col = col / (1.0 + 0.22 * max (col - 0.75, 0.0));

    float depth = tHit > 0.0 ? tHit : d.y > 0.01 ? min (tDeck, T_MAX) : T_MAX;
    if (aNb > 0.5)
        depth = min (depth, nb.w);
    if (aPl > 0.5)
        depth = min (depth, pl.w);
    if (craft.a > 0.5 && (craft.a > 0.99 || tC < (tHit > 0.0 ? tHit : 1e9)))
        depth = min (depth, tC);
    fragColor = vec4 (col, log2 (1.0 + depth) / log2 (27.0));
}
