// Streaks drawn as capsules in target pixels: the vertex side spans a quad round the segment
// a..b widened by the radius and a pixel, the fragment side measures the distance to it.
#ifndef QM_TITAN_CAPSULE
#define QM_TITAN_CAPSULE
vec2 capsuleCorner (vec2 a, vec2 b, float radius, int corner)
{
    vec2 run = b - a;
    float len = length (run);
    vec2 along = len > 1e-4 ? run / len : vec2 (1.0, 0.0);
    vec2 across = vec2 (-along.y, along.x);
    float r = radius + 1.0;
    float s = (corner == 1 || corner == 2 || corner == 4) ? 1.0 : 0.0;
    float t = (corner == 2 || corner == 4 || corner == 5) ? 1.0 : -1.0;
    return mix (a - along * r, b + along * r, s) + across * (t * r);
}

float capsuleDistance (vec2 p, vec2 a, vec2 b)
{
    vec2 run = b - a, off = p - a;
    float k = clamp (dot (off, run) / max (dot (run, run), 1e-6), 0.0, 1.0);
    return length (off - run * k);
}

// Pixels as clip coordinates of a target of that size.
vec4 pixelsToClip (vec2 p, vec2 resolution)
{
    return vec4 (p / resolution * 2.0 - 1.0, 0.0, 1.0);
}
#endif
