// A relic's faces: its own colours under the dust that settles on what faces up, in the sun
// and sky's light. Its beacon shines only with the guitar's light: dark in silence.
#include "plains/light.glsl"
uniform vec3 uBeacon;
in vec3 vNrm;
in vec3 vRel;
in vec3 vCol;
in float vDust;
in float vBeacon;
out vec4 fragColor;

void main()
{
    vec3 n = normalize (vNrm);
    float dist = length (vRel);
    vec3 albedo = mix (vCol, vec3 (0.76, 0.50, 0.30), vDust * smoothstep (0.2, 0.9, n.y));
    vec3 colour = shade (albedo, n) + albedo * mix (uHorizon, uZenith, 0.5) * 0.25;
    colour = mix (colour, uBeacon, vBeacon);
    fragColor = vec4 (applyHaze (colour, dist, vRel / max (dist, 1e-4)), 1.0);
}
