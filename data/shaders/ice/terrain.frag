// The Ice ground's surface: snow, blue ice on slopes and block edges, salt along the lineae and
// rubble in the chaos, detail normals near the eye, sparkle within 160 m, the structures'
// contact shadow, and haze.
#include "ice/grad.glsl"
#include "ice/light.glsl"
uniform sampler2D uDetail;
uniform vec3 uCamRel;
uniform vec2 uDetOff0;
uniform vec2 uDetOff1;
uniform vec2 uDetOff2;
in vec3 vPos;
in vec4 vA;
in vec4 vB;
in vec4 vC;
out vec4 fragColor;

void main()
{
    vec2 pr = vPos.xz;
    vec3 rel = vPos - uCamRel;
    float dist = length (rel);
    vec3 view = rel / max (dist, 1e-4);
    float tint, chaosMask, blockEdge, blockTop, shadow;
    vec2 g = terrainGrad (pr, vA, vB, vC, tint, chaosMask, blockEdge, blockTop, shadow);
    vec3 n = normalize (vec3 (-g.x, 1.0, -g.y));

    vec4 d1 = texture (uDetail, uDetOff0 + pr / 3.1) * 2.0 - 1.0;
    vec4 d2 = texture (uDetail, uDetOff1 + pr / 0.45) * 2.0 - 1.0;
    float f1 = exp (-dist / 160.0), f2 = exp (-dist / 35.0);
    vec3 nd = normalize (n + vec3 (d1.r, 0.0, d1.g) * 0.55 * f1 + vec3 (d2.r, 0.0, d2.g) * 0.16 * f2);
    float slope = 1.0 - n.y;

    vec3 ice = vec3 (0.72, 0.84, 0.97);
    vec3 albedo = mix (vec3 (0.93, 0.95, 0.99), ice, smoothstep (0.08, 0.35, slope));
    albedo = mix (albedo, ice, 0.8 * blockEdge);
    albedo = mix (albedo, vec3 (0.58, 0.40, 0.29), clamp (tint * (0.55 + 0.45 * vB.g) * smoothstep (0.1, 0.5, tint), 0.0, 0.7));
    albedo = mix (albedo, vec3 (0.80, 0.86, 0.95), 0.5 * chaosMask * (1.0 - blockTop));
    albedo *= 1.0 + 0.07 * d1.b * f1 + 0.06 * d2.b * f2;
    albedo *= 0.96 + 0.08 * vB.g;
    vec3 colour = shadeSnow (albedo, nd);

    if (dist < 160.0)
    {
        ivec2 cell = ivec2 (floor (pr * 8.0));
        if (hcell (cell, 71u) >= 0.955)
        {
            vec4 d3 = texture (uDetail, uDetOff2 + pr / 0.13) * 2.0 - 1.0;
            vec3 micro = normalize (nd + vec3 (d3.r, 0.0, d3.g) * 1.6);
            vec3 halfway = normalize (uSun - view);
            float spark = pow (max (dot (micro, halfway), 0.0), 240.0) * 2.2 * exp (-dist / 70.0) * max (dot (nd, uSun), 0.0) * uSunInt;
            colour += vec3 (1.0, 0.98, 0.95) * spark;
        }
    }
    colour = mix (colour, colour * vec3 (0.50, 0.62, 0.85), shadow);
    fragColor = vec4 (applyHaze (colour, dist, view), 1.0);
}
