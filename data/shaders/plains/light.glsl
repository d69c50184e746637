// The Plains world's light, shared by its terrain, rock and relic programs: the low sun and the
// sky's ambient on a surface, and the haze that turns distance into the horizon's colour, warmer
// toward the sun.
#ifndef QM_PLAINS_LIGHT
#define QM_PLAINS_LIGHT
uniform vec3 uSun;
uniform vec3 uHorizon;
uniform vec3 uZenith;
uniform vec3 uSunGlow;
uniform float uHazeK;
uniform float uStorm;

vec3 shade (vec3 albedo, vec3 n)
{
    vec3 sun = vec3 (1.0, 0.86, 0.70) * (1.3 - 0.45 * uStorm);
    vec3 ambient = mix (uHorizon, uZenith, 0.5) * (0.5 + 0.25 * uStorm) * (0.55 + 0.45 * n.y);
    return albedo * (ambient + sun * max (dot (n, uSun), 0.0));
}

vec3 applyHaze (vec3 colour, float dist, vec3 view)
{
    float f = max (1.0 - exp (-dist * uHazeK), smoothstep (11500.0, 15800.0, dist));
    float s = max (dot (view, uSun), 0.0);
    vec3 haze = uHorizon + uSunGlow * (0.55 * pow (s, 8.0) + 0.14 * s * s);
    return mix (colour, haze, f);
}
#endif
