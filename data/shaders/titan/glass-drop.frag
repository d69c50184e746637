// A drop is a small lens: it shows the view upside down (sea above, sky below, split at the
// horizon's height), a dark rim and a highlight. Nothing is drawn outside its ellipse.
uniform vec2 uRes;
uniform float uHorizonV;
uniform vec3 uSkyLo, uSkyHi, uSeaFar, uSeaNear, uMistC;
in vec2 vLocal;
flat in vec2 vRadiusPx;
flat in float vAlpha;
out vec4 fragColor;

void main()
{
    float r = length (vLocal);
    if (r >= 1.0)
        discard;
    float pixel = 1.0 / max (min (vRadiusPx.x, vRadiusPx.y), 1.0);
    float cover = 1.0 - smoothstep (1.0 - pixel, 1.0, r);
    // Upside down: the drop's top shows what lies below the horizon.
    float v = -vLocal.y * 0.8 + (uHorizonV - 0.5) * 1.5;
    vec3 c = v > 0.0 ? mix (uSkyLo, uSkyHi, clamp (v, 0.0, 1.0)) : mix (uSeaFar, uSeaNear, clamp (-v, 0.0, 1.0));
    c = mix (c, uMistC, 0.15);
    c *= 1.0 - 0.55 * smoothstep (0.55, 1.0, r);
    vec2 glint = vLocal - vec2 (-0.35, 0.4);
    c += vec3 (0.9, 0.85, 0.8) * exp (-dot (glint, glint) * 30.0) * 0.5;
    float a = vAlpha * cover * 0.9;
    if (a <= 0.0)
        discard;
    fragColor = vec4 (c * a, a);
}
