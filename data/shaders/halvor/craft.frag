// A craft's surface, two-sided: matte, metal, glass with its Fresnel and lamps, lit by the
// sun, the sky, the environment and the lightning's flashes. Pass 0 draws solid surfaces,
// pass 1 glass and thin strands. Out: premultiplied, gamma-encoded colour.
#include <precision>
in vec3 vRel, vNormal, vColour;
in float vKind, vCoverage, vDepth;

uniform vec3 uSun, uSunCol, uSky, uLow, uHaze, uFlashCol;
uniform float uHazeLen, uFlicker, uFade, uPass;
uniform vec4 uFlash, uFlash2;

out vec4 fragColor;

float flashTerm (vec4 flash, vec3 N)
{
    vec3 L = flash.xyz - vRel;
    float d = length (L);
    return flash.w * 1.8 / (1.0 + 2.0 * d * d) * (0.35 + 0.65 * max (dot (N, L) / max (d, 1e-4), 0.0));
}

void main()
{
    bool glass = vKind > 1.5 && vKind < 2.5;
    bool thin = vCoverage < 0.999;
    if ((uPass < 0.5) == (glass || thin))
        discard;

    vec3 V = normalize (-vRel);
    vec3 N = normalize (vNormal);
    if (dot (N, V) < 0.0)
        N = -N;
    vec3 base = pow (vColour, vec3 (2.2));
    float ndl = max (dot (N, uSun), 0.0);
    vec3 amb = mix (uLow, uSky, 0.5 + 0.5 * N.y);
    vec3 R = reflect (-V, N);
    vec3 env = mix (uLow, uSky, 0.5 + 0.5 * R.y);
    vec3 flash = uFlashCol * (flashTerm (uFlash, N) + flashTerm (uFlash2, N) + 0.18 * uFlicker);

    vec3 colour;
    float alpha = 1.0;
    bool lamp = vKind > 2.5;
    if (lamp)
        colour = base * 2.4;
    else if (glass)
    {
        float F = 0.04 + 0.96 * pow (1.0 - clamp (dot (N, V), 0.0, 1.0), 5.0);
        colour = base * (0.55 * amb + uSunCol * (0.25 + 0.5 * ndl) * 0.5 + flash) + env * F
                 + uSunCol * pow (max (dot (R, uSun), 0.0), 60.0);
        alpha = clamp (0.3 + 0.65 * F, 0.0, 1.0);
    }
    else if (vKind > 0.5)
        colour = base * (0.55 * uSunCol * ndl + 0.45 * amb + flash) + 0.5 * base * env
                 + 1.5 * uSunCol * base * pow (max (dot (R, uSun), 0.0), 30.0);
    else
        colour = base * (uSunCol * ndl + amb + flash);

    if (uHazeLen > 0.0)
    {
        float fog = 1.0 - exp (-length (vRel) / uHazeLen);
        vec3 haze = uHaze + 0.18 * uSunCol * pow (max (dot (-V, uSun), 0.0), 8.0);
        colour = mix (colour, haze, lamp ? 0.55 * fog : fog);
    }

    alpha *= uFade * vCoverage;
    fragColor = vec4 (pow (max (colour, vec3 (0.0)), vec3 (1.0 / 2.2)) * alpha, alpha);
}
