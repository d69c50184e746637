// A rock's flat faces in the sun and sky's light, with a little light bounced off the dust.
#include "plains/light.glsl"
in vec3 vNrm;
in vec3 vRel;
in float vTint;
out vec4 fragColor;

void main()
{
    vec3 n = normalize (vNrm);
    float dist = length (vRel);
    vec3 albedo = mix (vec3 (0.42, 0.27, 0.19), vec3 (0.58, 0.40, 0.28), vTint);
    vec3 colour = shade (albedo, n) + albedo * mix (uHorizon, uZenith, 0.5) * 0.25;
    fragColor = vec4 (applyHaze (colour, dist, vRel / max (dist, 1e-4)), 1.0);
}
