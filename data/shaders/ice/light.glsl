// The Ice world's light, shared by its terrain, steel and sky programs: haze toward the horizon
// colour, and snow lit by the sun, the blue skylight off the ice and Jupiter's shine.
#ifndef QM_ICE_LIGHT
#define QM_ICE_LIGHT
uniform vec3 uSun;
uniform vec3 uJup;
uniform vec3 uHorizon;
uniform vec3 uMist;
uniform float uHazeK;
uniform float uSnow;
uniform float uSunInt;

vec3 applyHaze (vec3 colour, float dist, vec3 view)
{
    float f = max (1.0 - exp (-dist * uHazeK), smoothstep (6500.0, 8000.0, dist));
    return mix (colour, uHorizon, f);
}

vec3 shadeSnow (vec3 albedo, vec3 n)
{
    float ndl = dot (n, uSun);
    float diffuse = max (ndl, 0.0) * 0.9 + 0.12 * smoothstep (-0.35, 0.35, ndl);
    vec3 sun = vec3 (1.0, 0.96, 0.90) * uSunInt;
    vec3 sky = vec3 (0.26, 0.42, 0.74) * (0.32 + 0.12 * uSnow) * (0.55 + 0.45 * n.y);
    vec3 shine = vec3 (0.60, 0.48, 0.38) * 0.18 * max (dot (n, uJup), 0.0);
    return albedo * (sky + shine + sun * diffuse);
}
#endif
