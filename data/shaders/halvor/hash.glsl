// The scene's integer hashes (the toolkit's lowbias32 and its cell forms), the same bits on
// every GPU.
#ifndef QM_HALVOR_HASH
#define QM_HALVOR_HASH
#include "common/ih.glsl"

uint u (uint x)
{
    return ih (x);
}

uint u2 (ivec2 c, uint seed)
{
    return u (uint (c.x) ^ u (uint (c.y) + seed));
}

float h01 (uint h)
{
    return float (h >> 8) / 16777216.0;
}

float hash12 (ivec2 c, uint seed)
{
    return h01 (u2 (c, seed));
}

vec2 hash22 (ivec2 c, uint seed)
{
    uint h = u2 (c, seed);
    return vec2 (h01 (h), h01 (u (h ^ 0x9E3779B9u)));
}

// The view ray through a point of normalised device coordinates.
vec3 rayThrough (vec2 ndc, vec3 R, vec3 U, vec3 F, vec2 tanXY, float shear)
{
    return normalize (R * ndc.x * tanXY.x + U * (ndc.y * tanXY.y + shear) + F);
}

// The distance (km) a target's alpha carries, log-encoded out to 26 km.
float distanceOf (float a)
{
    return exp2 (a * log2 (27.0)) - 1.0;
}
#endif
