// A craft mesh in the camera's frame: its vertex channels animated (hoses, gulps, fins, the
// bell's squeeze), far strands widened to a pixel and a half and faded instead, projected with
// the sky's lens and jitter and a depth between the craft's near and far planes.
#include <precision>
in vec3 aPos, aNrm;
in vec2 aUV;
in vec3 aCol;
in float aKind;

uniform mat3 uView, uM, uN;
uniform vec2 uTan, uNF, uJit;
uniform float uPix, uShear, uTime, uPhase, uFade, uJet, uScale;
uniform vec3 uT;
uniform vec4 uChanA[8], uChanB[8];

out vec3 vRel, vNormal, vColour;
out float vKind, vCoverage, vDepth;

// A jellyfish bell's squeeze over one period, forced open by the jet.
float pulse (float x)
{
    float f = fract (x);
    return max (uJet, f < 0.35 ? sin (1.5707963 * f / 0.35) : 0.5 + 0.5 * cos (3.1415927 * (f - 0.35) / 0.65));
}

void main()
{
    vec3 p = aPos;
    float u = aUV.x;
    float chf = floor (aUV.y + 0.0001);
    float ph = aUV.y - chf;
    int ch = int (clamp (chf, 0.0, 7.0));
    bool known = chf >= 0.0 && chf <= 7.0;
    vec4 A = uChanA[ch];
    float a = 6.2831853 * (uTime / A.y - A.z * u + ph + uPhase);
    if (known && (ch == 1 || ch == 2 || ch == 5))
    {
        p.xy += A.x * pow (max (u, 0.0), 1.5) * (vec2 (cos (a), sin (a)) + 0.35 * vec2 (sin (0.37 * a + 2.0), cos (0.29 * a)));
        if (ch == 2)
        {
            float g = fract (uTime / uChanB[2].x + ph);
            float b = (u - (1.0 - g)) / 0.035;
            p += aNrm * A.w * exp (-b * b);
        }
        if (ch == 5)
            p.xy *= 1.0 - uChanA[4].x * pulse (uTime / uChanA[4].y + uPhase);
    }
    else if (known && (ch == 3 || ch == 6))
    {
        p.x += A.x * u * sin (a);
        p.z += A.x / 3.0 * u * sin (1.3 * a + 1.0);
    }
    else if (known && ch == 4)
    {
        float c = pulse (uTime / uChanA[4].y + uPhase);
        p.xy *= 1.0 - uChanA[4].x * c * u;
        p.z -= uChanA[4].w * c * u;
    }

    float coverage = 1.0;
    float r0 = uChanB[ch].y;
    if (known && (ch == 1 || ch == 2 || ch == 5 || ch == 6 || ch == 7) && r0 > 0.0)
    {
        // The size of a pixel at this depth, in the model's metres.
        float pm = (uView * (uM * p + uT)).z * 1000.0 * uPix / uScale;
        if (0.75 * pm > r0)
        {
            p += aNrm * (0.75 * pm - r0);
            coverage = r0 / (0.75 * pm);
        }
    }

    vec3 rel = uM * p + uT;
    vec3 v = uView * rel;
    vRel = rel;
    vNormal = uN * aNrm;
    vColour = aCol;
    vKind = aKind;
    vCoverage = coverage;
    vDepth = v.z;
    float n = uNF.x, f = uNF.y;
    gl_Position = vec4 (v.x / uTan.x - uJit.x * v.z, (v.y - uShear * v.z) / uTan.y - uJit.y * v.z,
                        v.z * (f + n) / (f - n) - 2.0 * f * n / (f - n), v.z);
}
