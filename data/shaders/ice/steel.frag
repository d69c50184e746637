// Brushed steel under a black sky: it mirrors Jupiter, the bright ice below and the mist band,
// catches the sun, grows frost on its upward faces, and its lamps glow with the guitar.
#include "ice/light.glsl"
uniform sampler2D uDetail;
uniform float uJupCos;
uniform vec3 uLamp;
in vec3 vNrm;
in vec3 vRel;
in vec3 vWorld;
in float vSeed;
in float vLamp;
out vec4 fragColor;

void main()
{
    vec3 n = normalize (vNrm);
    float dist = length (vRel);
    vec3 view = vRel / max (dist, 1e-4);
    vec3 r = reflect (view, n);
    float jb = smoothstep (uJupCos - 0.12, uJupCos + 0.02, dot (r, uJup));
    vec3 sky = vec3 (0.01, 0.015, 0.03) + vec3 (0.78, 0.64, 0.50) * 0.75 * jb;
    vec3 ice = vec3 (0.82, 0.88, 0.97) * (0.7 + 0.3 * max (-r.y, 0.0));
    vec3 env = mix (ice, sky, smoothstep (-0.04, 0.06, r.y));
    env = mix (env, uMist, 0.5 * exp (-abs (r.y) / 0.05));

    float cosT = clamp (dot (n, -view), 0.0, 1.0);
    float fresnel = 0.56 + 0.44 * pow (1.0 - cosT, 5.0);
    vec3 sun = vec3 (1.0, 0.96, 0.90) * uSunInt;
    float ndl = dot (n, uSun);
    float ndh = max (dot (n, normalize (uSun - view)), 0.0);
    vec3 colour = env * fresnel * 0.85;
    if (ndl >= 0.0)
        colour += sun * (1.5 * pow (ndh, 110.0) + 0.12 * pow (ndh, 10.0));
    colour += vec3 (0.30, 0.44, 0.70) * 0.10 * (0.5 + 0.5 * n.y) + sun * 0.10 * max (ndl, 0.0) * vec3 (0.5, 0.5, 0.52);

    colour *= 0.9 + 0.2 * texture (uDetail, vWorld.xz * 0.9 + vWorld.y * vec2 (0.0, 2.7)).b;
    float frost = smoothstep (0.35, 0.8, n.y) * smoothstep (0.25, 0.65, texture (uDetail, vWorld.xz * 0.35 + vSeed).b + 0.25 * n.y);
    colour = mix (colour, shadeSnow (vec3 (0.93, 0.95, 0.99), n), frost);
    colour += uLamp * vLamp;
    fragColor = vec4 (applyHaze (colour, dist, view), 1.0);
}
