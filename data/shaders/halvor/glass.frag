// The cabin window: the resolved sky through a rainy pane, the visible lightning channels laid
// over it where no nearer cloud hides them, and the pane's edge shadow.
#include <precision>
#include "halvor/hash.glsl"

uniform vec2 uRes;
uniform vec4 uWin;
uniform vec2 uSceneScale, uTexel;
uniform float uTime, uRain, uSpeed, uVignette, uFlicker;
uniform vec3 uCamR, uCamU, uCamF, uCamP;
uniform vec2 uTan;
uniform float uShear, uPix;
uniform vec4 uBoltA[32], uBoltB[32];
uniform vec4 uBoltC[2];
uniform vec2 uBoltR;
uniform sampler2D uScene;

out vec4 fragColor;

const float TWO_PI = 6.28318530718;

float zig (float x)
{
    float i = floor (x);
    uint k = uint (int (i));
    return mix (h01 (u (k + 0xB017u)), h01 (u (k + 1u + 0xB017u)), fract (x)) - 0.5;
}

// One layer of streaks running outward from below the window: offset in xy, mask in z.
vec3 drops (vec2 w, float layer, float cellsA, float cellsR, float speed)
{
    vec2 rel = w - vec2 (0.0, -2.6);
    float r = length (rel) + 0.02;
    float ang = atan (rel.y, rel.x) / TWO_PI + 0.5;
    vec2 g = vec2 (ang * cellsA, r * cellsR + 7.0 * layer);
    ivec2 id = ivec2 (floor (g));
    vec2 f = fract (g);
    vec2 q = hash22 (id, 13u + 7919u * uint (layer));
    float on = step (0.80 - 0.15 * uRain, q.x);
    float head = fract (uTime * speed * (0.6 + 0.8 * q.y) + 7.0 * q.x);
    float tail = 0.18 + 0.25 * q.y;
    float dx = (f.x - 0.5 - (q.y - 0.5) * 0.6) * (r * TWO_PI / cellsA);
    float dy = (f.y - head) / cellsR;
    float width = 0.004 + 0.003 * q.x;
    float along = smoothstep (-tail / cellsR, 0.0, dy) * step (dy, 0.0);
    float across = 1.0 - smoothstep (0.0, width * (0.5 + along), abs (dx));
    float headBlob = 1.0 - smoothstep (0.0, 1.6 * width, length (vec2 (dx, dy)));
    float m = max (0.7 * across * along, headBlob) * on;
    vec2 dir = normalize (rel);
    return vec3 ((dir * (-0.012 - 0.15 * dy) + vec2 (-dir.y, dir.x) * 2.5 * dx) * m, m);
}

vec4 boltPoint (int i, int k)
{
    return i == 0 ? uBoltA[k] : uBoltB[k];
}

float channel (vec3 d, int i)
{
    vec3 C = uBoltC[i].xyz;
    float r = i == 0 ? uBoltR.x : uBoltR.y;
    vec3 tc = C - uCamP;
    float dc = length (tc);
    if (dc > r && dot (d, tc) < sqrt (dc * dc - r * r))
        return 0.0;
    float core = 0.0, glow = 0.0;
    for (int k = 1; k < 32; ++k)
    {
        vec4 p1 = boltPoint (i, k);
        if (p1.w <= 0.0)
            continue;
        vec3 p0 = boltPoint (i, k - 1).xyz;
        vec3 uu = p1.xyz - p0;
        vec3 q0 = p0 - uCamP;
        float a = dot (uu, uu), b = dot (uu, d), e = dot (d, q0), dd = dot (uu, q0);
        float s = clamp ((b * e - dd) / max (a - b * b, 1e-7), 0.0, 1.0);
        vec3 cp = p0 + uu * s - uCamP;
        float tt = max (dot (cp, d), 0.01);
        vec3 miss = cp - d * tt;
        vec3 cr = cross (uu, d);
        vec3 across = cr / max (length (cr), 1e-6);
        float segAng = length (uu - d * b) / tt;
        float wig = (0.17 * zig (6.0 * s + 7.31 * float (k)) + 0.06 * zig (19.0 * s + 3.17 * float (k))) * segAng * sin (3.14159265 * s);
        float sg = dot (miss, across) / tt;
        float ang = length (vec2 (sg - wig, length (miss - across * dot (miss, across)) / tt));
        core = max (core, p1.w * exp (-pow (ang / max (1.2 * uPix, 0.0022), 2.0)));
        glow = max (glow, p1.w * exp (-ang / 0.012));
    }
    return core + 0.35 * glow;
}

vec3 boltColour (float k)
{
    return vec3 (0.75, 0.72, 1.0) * 0.9 * k + vec3 (1.0) * 2.4 * max (k - 0.35, 0.0);
}

void main()
{
    vec2 px = gl_FragCoord.xy - uWin.xy;
    vec2 uv = px * uSceneScale;
    vec2 w = (px - uWin.zw * 0.5) / uWin.w;

    vec2 offset = vec2 (0.0);
    float mask = 0.0;
    if (uRain > 0.01)
    {
        vec3 A = drops (w, 0.0, 140.0, 2.2, 0.16 + 0.12 * uSpeed);
        vec3 B = drops (w, 1.0, 220.0, 3.4, 0.22 + 0.16 * uSpeed);
        offset = (A.xy + B.xy) * uRain;
        mask = max (A.z, B.z) * uRain;
        vec2 g = 90.0 * w;
        ivec2 cell = ivec2 (floor (g));
        vec2 f = fract (g) - 0.5;
        vec2 q = hash22 (cell, 21u);
        float bead = (1.0 - smoothstep (0.0, 0.18, length (f - (q - 0.5) * 0.6))) * step (0.86, hash12 (cell, 22u)) * uRain;
        offset += f * bead * 0.012;
        mask = max (mask, 0.5 * bead);
    }

    vec2 suv = uv + offset * vec2 (uWin.w / uWin.z, 1.0);
    vec2 p = max (0.45 * uSceneScale, 0.5 * uTexel);
    vec3 colour = (texture (uScene, suv + vec2 (p.x, 0.5 * p.y)).rgb + texture (uScene, suv + vec2 (-0.5 * p.x, p.y)).rgb
                   + texture (uScene, suv + vec2 (-p.x, -0.5 * p.y)).rgb + texture (uScene, suv + vec2 (0.5 * p.x, -p.y)).rgb)
                  * 0.25;
    colour += vec3 (0.02, 0.019, 0.018) * mask * (0.6 + 0.8 * uFlicker);

    if (uBoltC[0].w > 0.003 || uBoltC[1].w > 0.003)
    {
        vec2 ndc = px / uWin.zw * 2.0 - 1.0;
        vec3 d = rayThrough (ndc, uCamR, uCamU, uCamF, uTan, uShear);
        float depth = distanceOf (texture (uScene, suv).a);
        for (int i = 0; i < 2; ++i)
        {
            if (uBoltC[i].w <= 0.003)
                continue;
            float tb = length (uBoltC[i].xyz - uCamP);
            colour += boltColour (channel (d, i)) * uBoltC[i].w * smoothstep (tb - 0.6, tb + 0.1, depth) * exp (-tb / 14.0);
        }
    }

    vec2 e = px / uWin.zw;
    float edge = smoothstep (0.0, 0.10, e.x) * smoothstep (0.0, 0.10, 1.0 - e.x) * smoothstep (0.0, 0.18, e.y)
                 * smoothstep (0.0, 0.14, 1.0 - e.y);
    colour *= mix (1.0, 0.72 + 0.28 * edge, uVignette);
    fragColor = vec4 (colour, 1.0);
}
