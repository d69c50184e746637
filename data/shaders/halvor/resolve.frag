// The temporal resolve: the new sky frame blended into the history, reprojected through the
// last frame's camera and clamped to the new frame's neighbourhood, with half a step of dither.
#include <precision>
#include "halvor/hash.glsl"

uniform vec2 uRes;
uniform vec3 uCamR, uCamU, uCamF, uCamP;
uniform vec2 uTan;
uniform float uShear;
uniform vec3 uPrevR, uPrevU, uPrevF, uPrevP;
uniform vec2 uPrevTan;
uniform float uPrevShear;
uniform float uAlpha, uClamp, uTaps, uReactive;
uniform int uFrame;
uniform sampler2D uCur, uHist, uCraftNow, uCraftPrev;

out vec4 fragColor;

void main()
{
    vec2 uv = gl_FragCoord.xy / uRes;
    vec4 cur = texture (uCur, uv);
    float a = uAlpha;
    vec3 rgb = cur.rgb;
    if (a < 0.999)
    {
        vec2 ndc = 2.0 * uv - 1.0;
        vec3 d = rayThrough (ndc, uCamR, uCamU, uCamF, uTan, uShear);
        vec3 v = uCamP + d * distanceOf (cur.a) - uPrevP;
        float z = dot (v, uPrevF);
        vec2 puv = vec2 (dot (v, uPrevR) / max (z, 1e-4) / uPrevTan.x,
                         (dot (v, uPrevU) / max (z, 1e-4) - uPrevShear) / uPrevTan.y) * 0.5 + 0.5;
        if (z <= 0.0 || puv.x < 0.0 || puv.x > 1.0 || puv.y < 0.0 || puv.y > 1.0)
            a = 1.0;
        if (uReactive > 0.5)
        {
            float k = max (texture (uCraftNow, uv).a, texture (uCraftPrev, puv).a);
            a = max (a, 0.85 * smoothstep (0.02, 0.35, k));
        }
        vec3 h = texture (uHist, puv).rgb;
        if (uClamp > 0.5)
        {
            vec2 texel = 1.0 / uRes;
            vec3 lo = cur.rgb, hi = cur.rgb;
            for (int y = -1; y <= 1; ++y)
                for (int x = -1; x <= 1; ++x)
                {
                    if ((x != 0 && y != 0) && uTaps < 6.0)
                        continue;
                    vec3 c = texture (uCur, uv + vec2 (x, y) * texel).rgb;
                    lo = min (lo, c);
                    hi = max (hi, c);
                }
            h = clamp (h, lo, hi);
        }
        rgb = mix (h, cur.rgb, a);
    }
    uvec2 ip = uvec2 (gl_FragCoord.xy);
    uint hn = u (ip.x ^ u (ip.y ^ u (uint (uFrame) + 0x5EEDu)));
    fragColor = vec4 (rgb + (float (hn >> 8) / 16777216.0 - 0.5) / 255.0, cur.a);
}
