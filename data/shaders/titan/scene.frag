// The view through the glass: the hazy orange sky with the sun, the ringed planet, the storm
// and its lightning, the volcano, the far shore from the skyline texture, and the liquid sea
// with its ripples reflecting all of it, mist banks, froth fields, rough patches and the
// searchlights; a veil of near spray where the craft crosses a rain field.
#include <world>
#include <scene>
#include <ripples>
#include "titan/util.glsl"
#include "titan/hash.glsl"
uniform sampler2D uNoise, uRipple, uProfile;
uniform vec2 uRes;
uniform vec3 uCamR, uCamU, uCamF, uHR, uHF;
uniform vec2 uTan;
uniform float uShear, uCamY, uTime, uExposure;
uniform vec2 uRip0, uRip1, uRip2;
uniform vec2 uMotion, uFog, uCloud, uOil;
uniform vec4 uOilN;
uniform vec3 uSun, uSunR, uSunU;
uniform vec3 uHorizon, uZenith, uGlow, uMist, uLand, uBody;
uniform ivec2 uMagicBase;
uniform vec2 uMagicFrac;
uniform vec3 uSat, uSatR, uSatU, uSatL;
uniform float uSatVis;
uniform vec3 uVolcF, uVolcR;
uniform float uVolcTop, uErupt;
uniform vec3 uStormF, uStormR;
uniform float uFlash;
uniform vec3 uFlashP;
uniform vec4 uField[2];
uniform vec2 uFieldSeed;
uniform float uWhite, uDown, uDash;
uniform int uFlags;
uniform vec2 uLamp;
in vec2 vUv;
out vec4 fragColor;

const int FAR_SHORE = 1, MIST_BANKS = 2, ROUGH_PATCHES = 8, CLOUD_STREAKS = 16, FROTH = 32;

bool flagOn (int bit)
{
    return (uFlags & bit) != 0;
}

float profileTangent (float column, int row)
{
    // Linear filtering between columns mixes both bytes alike, so the sum mixes the tangents.
    vec4 t = texture (uProfile, vec2 (column, (float (row) + 0.5) / 6.0));
    float q = t.r * 255.0 * 256.0 + t.g * 255.0;
    return mix (TAN_MIN, TAN_MAX, q / 65535.0);
}

// Horizontal offset of a direction from a level forward, as a tangent; large behind it.
float across (vec3 d, vec3 forward, vec3 right)
{
    float f = dot (d, forward);
    return f > 0.05 ? dot (d, right) / f : 1e3;
}

vec3 storm (vec3 d, vec3 c, float elevation)
{
    float x = across (d, uStormF, uStormR);
    // A bank of cloud low over the horizon, its top ragged with the noise.
    float n = texture (uNoise, vec2 (x * 0.9 + 0.31, elevation * 4.0 + 0.77)).r;
    float top = 0.02 + 0.045 * texture (uNoise, vec2 (x * 1.7 + 0.12, 0.4)).g;
    float mass = (1.0 - s3 ((abs (x) - 0.22) / 0.18)) * (1.0 - s3 ((elevation - top) / 0.012));
    c = mix (c, mix (STORM_D, STORM_L, n * n) * 0.5, mass * 0.8);
    if (uFlash > 0.0)
    {
        float glow = exp (-sq ((x - uFlashP.x) / max (uFlashP.y, 0.01))) * (1.0 - s3 ((elevation - top) / 0.03));
        c += FLASH * (uFlash * glow * 0.35 * (0.2 + mass));
        if (uFlashP.z > 0.5 && elevation < 0.035)
        {
            float wiggle = 0.004 * sin (elevation * 900.0 + uTime * 3.0) + 0.002 * sin (elevation * 2300.0);
            float bolt = exp (-sq ((x - uFlashP.x - wiggle) / 0.0009));
            c += FLASH * (uFlash * bolt * 2.5);
        }
    }
    return c;
}

vec3 planet (vec3 d, vec3 c)
{
    float q = dot (d, uSat);
    if (q < 0.9)
        return c;
    vec2 local = vec2 (dot (d, uSatR), dot (d, uSatU)) / q / SAT_RAD;
    float r = length (local);
    vec2 ring = vec2 (local.x * SAT_TC + local.y * SAT_TS, -local.x * SAT_TS + local.y * SAT_TC);
    float e = length (vec2 (ring.x, ring.y / RING_OPEN));
    float band = (1.0 - s3 ((abs (e - 1.85) - 0.4) / 0.05)) * (0.55 + 0.25 * sin (e * 40.0));
    // The near half of the ring crosses in front of the disc; the far half is hidden by it.
    bool ringFront = ring.y < 0.0 || r > 1.0;
    vec3 lit = uHorizon * 0.9 + uGlow * 0.4;
    if (r < 1.0)
    {
        vec3 n = vec3 (local, sqrt (1.0 - r * r));
        float shade = max (dot (n, uSatL), 0.0);
        vec3 disc = mix (uZenith * 0.6, lit * (0.95 + 0.1 * sin (local.y * 30.0)), shade);
        c = mix (c, disc, uSatVis * (1.0 - s3 ((r - 0.97) / 0.03)));
    }
    if (ringFront)
        c = mix (c, lit, band * uSatVis * 0.6);
    return c;
}

vec3 volcano (vec3 d, vec3 c, float elevation, bool sky)
{
    float x = across (d, uVolcF, uVolcR);
    float top = uVolcTop - abs (x) * 0.42 - max (abs (x) - 0.06, 0.0) * 0.3;
    if (elevation < top && x < 1.0)
        return mix (c, mix (uLand, uHorizon, 0.72), 0.85);
    if (sky && uErupt > 0.0)
    {
        float above = elevation - uVolcTop;
        float plume = exp (-sq (x / (0.01 + 0.6 * max (above, 0.0)))) * exp (-max (above, 0.0) / 0.05);
        c += uGlow * (uErupt * plume * 1.6);
    }
    return c;
}

vec3 skyColour (vec3 d, bool clouds)
{
    float elevation = d.y / max (length (d.xz), 1e-4);
    float up = s3 (d.y / 0.34);
    vec3 c = mix (uHorizon, uZenith, sqrt (up));
    float cs = dot (d, uSun);
    float a2 = max (2.0 * (1.0 - cs), 0.0);
    c += uGlow * (0.5 * exp (-a2 / 0.05) + 0.18 * exp (-a2 / 0.4));
    c += uGlow * (CORE_AMP * exp (-a2 / CORE_W2));
    if (clouds && flagOn (CLOUD_STREAKS) && d.y > 0.01)
    {
        vec2 at = d.xz / d.y * (CLOUD_H / CLOUD_L);
        float n = texture (uNoise, uCloud + vec2 (at.x * 0.35, at.y)).g;
        c *= 1.0 + CLOUD_AMP * (n - 0.5) * 2.0 * s3 (d.y / 0.06);
    }
    c = planet (d, c);
    c = storm (d, c, elevation);
    c = volcano (d, c, elevation, true);
    return c;
}

// The shore's colour when d meets it before distance limit; below zero alpha when it does not.
vec4 shore (vec3 d, float limit)
{
    if (! flagOn (FAR_SHORE))
        return vec4 (0.0, 0.0, 0.0, -1.0);
    float ahead = dot (d, uHF);
    if (ahead < 0.05)
        return vec4 (0.0, 0.0, 0.0, -1.0);
    float column = (dot (d, uHR) / ahead / uTan.x - PROF_X0) / (PROF_X1 - PROF_X0);
    float elevation = d.y / max (length (d.xz), 1e-4);
    if (column < 0.0 || column > 1.0 || elevation >= profileTangent (column, 5))
        return vec4 (0.0, 0.0, 0.0, -1.0);
    for (int band = 0; band < 5; ++band)
        if (elevation < profileTangent (column, band) && BMIN[band] < limit)
        {
            float far = 1.0 - exp (-BMIN[band] / LAND_HAZE_L);
            return vec4 (mix (uLand, uHorizon * 0.85, far), 1.0);
        }
    return vec4 (0.0, 0.0, 0.0, -1.0);
}

vec2 layerSlope (vec2 offset, vec2 p, float wavelength, float c, float s)
{
    vec2 q = vec2 (p.x * c - p.y * s, p.y * c + p.x * s) / wavelength + offset;
    vec2 t = texture (uRipple, q).rg * 2.0 - 1.0;
    return vec2 (t.x * c + t.y * s, -t.x * s + t.y * c);
}

vec3 sea (vec3 d, vec2 ndc)
{
    float dist = uCamY / max (-d.y, 1e-4);
    vec2 p = d.xz * dist;
    vec2 slope = layerSlope (uRip0, p, RIP_L0, RIP_C0, RIP_S0) * RIP_W0 + layerSlope (uRip1, p, RIP_L1, RIP_C1, RIP_S1) * RIP_W1
                 + layerSlope (uRip2, p, RIP_L2, RIP_C2, RIP_S2) * RIP_W2;
    // At speed the nearest ripples smear along the travel.
    slope *= 1.0 - 0.4 * uDash * exp (-dist / 30.0);
    float rough = 0.0;
    if (flagOn (ROUGH_PATCHES))
    {
        vec2 at = uMagicFrac + p / MAGIC_CELL;
        ivec2 cell = uMagicBase + ivec2 (floor (at));
        if (hcell (cell, 7u) < MAGIC_P)
        {
            vec2 centre = vec2 (hcell (cell, 8u), hcell (cell, 9u)) * 0.6 + 0.2;
            float pulse = 0.5 + 0.5 * sin (TAU * (uTime / MAGIC_T + hcell (cell, 10u)));
            rough = (1.0 - s3 (length (fract (at) - centre) / 0.18)) * pulse;
            slope *= 1.0 + 1.5 * rough;
        }
    }
    vec3 n = normalize (vec3 (-slope.x, 1.0, -slope.y));
    vec3 r = reflect (d, n);
    r.y = max (r.y, 0.002);
    r = normalize (r);
    float fresnel = 0.02 + 0.98 * pow (1.0 - max (dot (-d, n), 0.0), 5.0);
    vec3 reflected = skyColour (r, false);
    vec4 land = shore (r, 1e9);
    if (land.a > 0.0)
        reflected = land.rgb;
    float oil = texture (uNoise, uOil + p / OIL_L).g * 0.6 + texture (uNoise, uOilN.xy + p / 23.0).a * 0.25
                + texture (uNoise, uOilN.zw + p / 19.0).a * 0.15;
    vec3 body = uBody * (0.8 + 0.5 * oil);
    vec3 c = mix (body, reflected, fresnel) + reflected * (rough * 0.08);

    if (flagOn (FROTH))
        for (int i = 0; i < 2; ++i)
        {
            if (uField[i].z <= 0.0)
                continue;
            float f = length (p - uField[i].xy) / uField[i].z;
            float noise = texture (uNoise, p / 9.0 + vec2 (uFieldSeed[i], 0.5 * uFieldSeed[i])).b;
            float froth = (1.0 - s3 ((f - 0.5) / 0.45)) * uField[i].w * s3 ((noise - 0.35) / 0.4);
            c = mix (c, mix (FOAM_SH, FOAM, noise) * 0.45, froth * 0.7);
        }

    for (int side = 0; side < 2; ++side)
    {
        float lamp = side == 0 ? uLamp.x : uLamp.y;
        if (lamp <= 0.0)
            continue;
        vec2 spot = uHF.xz * 26.0 + uHR.xz * (side == 0 ? -5.0 : 5.0);
        vec2 off = p - spot;
        float beam = exp (-dot (off, off) / 90.0) + 0.25 * exp (-dot (off, off) / 600.0);
        c += vec3 (1.0, 0.88, 0.7) * (lamp * beam * (0.05 + 0.3 * fresnel));
    }

    if (flagOn (MIST_BANKS))
    {
        float m = texture (uNoise, uFog + p / MIST_L).a;
        float bank = s3 ((m - 0.5) / 0.25);
        float thick = 1.0 - exp (-dist * MIST_DENS * bank * MIST_HS / (MIST_HS + uCamY * 4.0));
        c = mix (c, uMist * 0.55 + uHorizon * 0.25, thick * 0.6);
    }
    float haze = 1.0 - exp (-dist / HAZE_L);
    c = mix (c, uHorizon * 0.92, haze);
    vec4 land2 = shore (d, dist);
    if (land2.a > 0.0)
        c = land2.rgb;
    // The volcano stands 16 km out: only sea beyond it can lie behind its flanks.
    return dist > 16000.0 ? volcano (d, c, d.y / max (length (d.xz), 1e-4), false) : c;
}

void main()
{
    vec2 ndc = vUv * 2.0 - 1.0;
    vec3 d = viewRay (ndc, uCamR, uCamU, uCamF, uTan, uShear);
    vec3 c;
    if (d.y < -0.0005)
    {
        c = sea (d, ndc);
    }
    else
    {
        c = skyColour (d, true);
        vec4 land = shore (d, 1e9);
        if (land.a > 0.0)
            c = land.rgb;
    }
    // Near spray on the glass where the craft crosses a rain field, thickest low in the view.
    c = mix (c, VAP_LIT * 0.5 + VAP_SH * 0.2, uWhite * 0.35 * (1.0 - s3 (vUv.y * 1.4)));
    fragColor = vec4 (toDisplay (c, uExposure), 1.0);
}
