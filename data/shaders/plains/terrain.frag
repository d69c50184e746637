// The Plains ground's surface: dust on the flats, bare rock on the slopes, detail normals near
// the eye, the sun and sky's light, and haze.
#include "plains/grad.glsl"
#include "plains/light.glsl"
uniform sampler2D uDetail;
uniform vec3 uCamRel;
uniform vec2 uDetOff0;
uniform vec2 uDetOff1;
in vec3 vPos;
in vec4 vA;
in vec4 vB;
in vec4 vC;
out vec4 fragColor;

void main()
{
    vec3 rel = vPos - uCamRel;
    float dist = length (rel);
    vec3 view = rel / max (dist, 1e-4);
    vec2 g = terrainGrad (vPos.xz, vA, vB, vC);
    vec3 n = normalize (vec3 (-g.x, 1.0, -g.y));
    vec4 d1 = texture (uDetail, uDetOff0 + vPos.xz / 1.75) * 2.0 - 1.0;
    vec4 d2 = texture (uDetail, uDetOff1 + vPos.xz / 0.35) * 2.0 - 1.0;
    float f1 = exp (-dist / 140.0), f2 = exp (-dist / 30.0);
    n = normalize (n + vec3 (d1.x, 0.0, d1.y) * 0.55 * f1 + vec3 (d2.x, 0.0, d2.y) * 0.25 * f2);
    float slope = 1.0 - n.y;
    vec3 dust = mix (vec3 (0.72, 0.45, 0.27), vec3 (0.80, 0.55, 0.34), vB.a);
    vec3 albedo = mix (dust, vec3 (0.38, 0.22, 0.14), smoothstep (0.12, 0.45, slope));
    albedo *= (1.0 + 0.16 * d1.z * f1 + 0.10 * d2.z * f2) * (0.9 + 0.2 * vB.g);
    fragColor = vec4 (applyHaze (shade (albedo, n), dist, view), 1.0);
}
