// A trail darkens the glass a little, with a lighter edge where the water stands.
#include "common/sq.glsl"
in vec2 vAcross;
flat in float vHalf;
flat in float vAlpha;
out vec4 fragColor;

void main()
{
    float d = abs (vAcross.x);
    float cover = 1.0 - smoothstep (vHalf - 0.5, vHalf + 0.5, d);
    float edge = exp (-sq ((d - vHalf * 0.7) / max (vHalf * 0.3, 0.3)));
    float a = vAlpha * cover * 0.22;
    if (a <= 0.0)
        discard;
    fragColor = vec4 (vec3 (0.05, 0.045, 0.05) * a + vec3 (0.08, 0.07, 0.06) * (edge * vAlpha * cover * 0.3), a);
}
