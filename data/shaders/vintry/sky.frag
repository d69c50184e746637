// The Vintry sky: a dark violet field, two nebulae swelling past the glass half a cycle apart,
// a glow ahead at speed and four layers of stars streaming out of the focus point, streaked
// back along their rays and sideways while the ship turns. No state, no texture: every input
// is a uniform. vintry::skyPixel is this shader's CPU twin, step for step; change both.

uniform vec2 uOrigin;
uniform vec2 uSize;
uniform float uTravel;
uniform float uSpeed;
uniform float uWarp;
uniform float uFocus;
uniform float uRoll;
uniform float uSlide;
uniform vec4 uDrift;
uniform vec2 uCloudDrift;
uniform float uShine;
uniform float uCloudShine;

// The smoothstep formula written out: two calls pass e0 > e1 for a falling ramp.
float ramp (float e0, float e1, float x)
{
    float t = clamp ((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

float hash (vec2 p)
{
    p = fract (p * vec2 (123.34, 456.21));
    p = p + dot (p, p + 45.32);
    return fract (p.x * p.y);
}

float noise (vec2 p)
{
    vec2 i = floor (p);
    vec2 f = fract (p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float bottom = mix (hash (i), hash (i + vec2 (1.0, 0.0)), u.x);
    float top = mix (hash (i + vec2 (0.0, 1.0)), hash (i + vec2 (1.0, 1.0)), u.x);
    return mix (bottom, top, u.y);
}

float fbm (vec2 p)
{
    float sum = 0.0;
    float a = 0.5;
    for (int k = 0; k < 5; k++)
    {
        sum = sum + a * noise (p);
        p = p * 2.03 + vec2 (1.7, 9.2);
        a = a * 0.5;
    }
    return sum;
}

// The bank: a turn by -uRoll.
vec2 bank (vec2 v)
{
    float c = cos (uRoll);
    float s = sin (uRoll);
    return vec2 (c * v.x + s * v.y, -s * v.x + c * v.y);
}

vec3 cloud (vec2 uv, float i, float drift)
{
    float ph = fract (uTravel * 0.12 + i * 0.5);
    float zoom = mix (2.6, 0.35, ph * ph);
    vec2 p = bank (uv * zoom + vec2 (drift, 0.0)) + vec2 (7.3 * i + 3.0, 3.1 * i + 1.0);
    vec2 q = vec2 (fbm (p * 1.1), fbm (p * 1.1 + vec2 (5.2, 1.3)));
    float d = fbm (p * 1.4 + 3.2 * q);
    vec3 c = mix (vec3 (0.16, 0.07, 0.38), vec3 (0.42, 0.17, 0.72), ramp (0.45, 0.72, d));
    c = mix (c, vec3 (0.69, 0.29, 0.66), ramp (0.68, 0.9, d));
    c = c + vec3 (1.0, 0.54, 0.24) * ramp (0.80, 0.95, fbm (p * 2.6 + 9.0)) * 0.45;
    return c * ramp (0.42, 0.80, d) * sin (ph * 3.14159) * 0.8 * (1.0 + uCloudShine);
}

// One layer of stars, l = 0..3, at its approach z from far (0) to near (1).
vec3 layer (vec2 uv, vec2 dir, float l, float drift)
{
    float z = fract (l * 0.25 + uTravel * 0.45);
    float fade = ramp (0.0, 0.3, z) * ramp (1.0, 0.86, z);
    float scale = mix (16.0, 1.2, z);
    vec2 p = bank (uv * scale + vec2 (drift, 0.0)) + vec2 (l * 17.1, l * 31.7);
    vec2 home = floor (p);
    float len = 0.004 + uSpeed * 0.18 * z * z;
    float size = 0.010 + 0.035 * z * z;
    vec2 trail = bank (-dir) * 2.0 * len + bank (vec2 (1.0, 0.0)) * uSlide * 0.035;
    float reach = dot (trail, trail);
    // A slow star stays well inside its cell; a long streak may reach in from a neighbour.
    // The loops' bounds, not a test inside them, keep a slow sky at one cell a layer.
    int span = sqrt (reach) + size > 0.15 ? 1 : 0;
    vec3 col = vec3 (0.0);
    for (int j = -span; j <= span; j++)
    {
        for (int i = -span; i <= span; i++)
        {
            vec2 cell = home + vec2 (float (i), float (j));
            float h = hash (cell);
            if (h < 0.62)
                continue;
            vec2 at = p - cell - 0.5 - (vec2 (hash (cell + 3.1), hash (cell + 7.7)) - 0.5) * 0.7;
            float d = length (at - trail * clamp (dot (at, trail) / max (reach, 1e-8), 0.0, 1.0));
            float star = ramp (size, 0.0, d) * fade * (0.55 + 0.45 * fract (h * 13.0));
            float t = fract (h * 7.0);
            vec3 tint = t < 0.12 ? vec3 (0.72, 0.61, 1.0) : t < 0.18 ? vec3 (1.0, 0.78, 0.6) : vec3 (0.91, 0.93, 1.0);
            col = col + tint * star * 1.4 * (1.0 + uShine);
        }
    }
    return col;
}

void main()
{
    vec2 uv = (gl_FragCoord.xy - uOrigin - 0.5 * uSize) / uSize.y - vec2 (uFocus, 0.0);
    float r = length (uv);
    vec3 col = mix (vec3 (0.028, 0.024, 0.086), vec3 (0.004, 0.004, 0.016), clamp (r * 0.8, 0.0, 1.0));
    col = col + cloud (uv, 0.0, uCloudDrift.x);
    col = col + cloud (uv, 1.0, uCloudDrift.y);
    col = col + vec3 (0.81, 0.77, 1.0) * uWarp * 0.32 * exp (-r * r * 5.0);
    vec2 dir = uv / max (r, 1e-4);
    col = col + layer (uv, dir, 0.0, uDrift.x);
    col = col + layer (uv, dir, 1.0, uDrift.y);
    col = col + layer (uv, dir, 2.0, uDrift.z);
    col = col + layer (uv, dir, 3.0, uDrift.w);
    gl_FragColor = vec4 (col, 1.0);
}
