// A point relative to the eye (world axes, metres) in clip space of the sheared view: the
// division by w = depth gives (x / (depth tx), y / (depth ty) + shear). Depth is not tested, so
// z stays 0; points less than near metres ahead are moved out of the view.
#ifndef QM_TITAN_TOPX
#define QM_TITAN_TOPX
vec4 topx (vec3 rel, vec3 right, vec3 up, vec3 forward, vec2 tangents, float shear, float near)
{
    float depth = dot (rel, forward);
    if (depth < near)
        return vec4 (0.0, 0.0, -2.0, 1.0);
    return vec4 (dot (rel, right) / tangents.x, dot (rel, up) / tangents.y + shear * depth, 0.0, depth);
}

// Clip space to target pixels.
vec2 clipToPixels (vec4 clip, vec2 resolution)
{
    return (clip.xy / clip.w * 0.5 + 0.5) * resolution;
}
#endif
