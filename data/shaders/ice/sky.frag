// The Ice world's sky: stars, the sun, Jupiter with its cloud bands, spot and aurora, Io, and
// the horizon mist. Everything comes from the sky rig's fixed directions and the scene clock.
#include "common/hcell.glsl"
#include "ice/light.glsl"
uniform sampler2D uDetail;
uniform vec3 uCamFwd;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
uniform vec2 uTanHalf;
uniform float uShear;
uniform float uTime;
uniform float uPxAng;
uniform vec3 uJupR;
uniform vec3 uJupU;
uniform vec3 uJupAxis;
uniform vec3 uIo;
uniform float uJupSin;
uniform float uJupCos;
uniform float uIoSin;
uniform float uAurora;
in vec2 vNdc;
out vec4 fragColor;

// Falling edges written as rising ones: GLSL leaves smoothstep with e0 >= e1 undefined.
float fall (float e1, float e0, float x)
{
    return 1.0 - smoothstep (e0, e1, x);
}

vec3 jupiterColor (float lat, float lon)
{
    float n1 = texture (uDetail, vec2 (lon * 0.30, lat * 0.9)).b - 0.5;
    float n2 = texture (uDetail, vec2 (lon * 0.9 + 0.3, lat * 2.6)).b - 0.5;
    float la = lat + n1 * 0.045 + n2 * 0.012;
    float band = 0.5 + 0.5 * sin (14.0 * la + 0.6), band2 = 0.5 + 0.5 * sin (31.0 * la + 1.7);
    float t = 0.7 * smoothstep (0.2, 0.8, band) + 0.3 * band2;
    t = mix (t, 0.85, fall (0.08, 0.0, abs (la)));
    vec3 colour = mix (vec3 (0.56, 0.36, 0.24), vec3 (0.95, 0.90, 0.80), t);
    float pair = abs (la + 0.12);
    colour = mix (colour, vec3 (0.74, 0.62, 0.50), pair >= 0.35 && pair <= 0.6 ? 0.5 : 0.0);
    colour = mix (colour, vec3 (0.78, 0.70, 0.58), smoothstep (0.9, 1.3, abs (la)));
    colour = mix (colour, vec3 (0.62, 0.60, 0.68), smoothstep (1.15, 1.45, abs (la)));
    colour *= 0.94 + 0.12 * n2;
    float e = pow ((lon - 0.35) / 0.21, 2.0) + pow ((la - 0.36) / 0.085, 2.0);
    colour = mix (colour, vec3 (0.80, 0.48, 0.36), 0.85 * fall (1.0, 0.55, e));
    colour = mix (colour, vec3 (0.94, 0.84, 0.70), e > 1.0 ? 0.6 * fall (1.5, 1.0, e) : 0.0);
    return colour;
}

void main()
{
    vec3 dir = normalize (uCamFwd + uCamRight * vNdc.x * uTanHalf.x + uCamUp * (vNdc.y - uShear) * uTanHalf.y);
    vec3 colour = vec3 (0.0);

    // Stars on cells of 1/70 rad in azimuth and elevation; they do not twinkle.
    vec2 sky = vec2 (atan (dir.x, -dir.z), asin (clamp (dir.y, -1.0, 1.0)));
    ivec2 cell = ivec2 (floor (sky * 70.0));
    if (hcell (cell, 3u) < 0.16)
    {
        vec2 star = (vec2 (cell) + vec2 (hcell (cell, 4u), hcell (cell, 5u))) / 70.0;
        float d = length ((sky - star) * vec2 (cos (sky.y), 1.0)) / uPxAng;
        float m = hcell (cell, 6u);
        vec3 tint = mix (vec3 (0.75, 0.85, 1.0), vec3 (1.0, 0.92, 0.80), hcell (cell, 7u));
        colour += tint * (0.25 + 1.3 * m * m * m) * exp (-0.9 * d * d) * smoothstep (-0.01, 0.03, dir.y);
    }

    float c = max (dot (dir, uSun), 0.0);
    colour += vec3 (1.0, 0.97, 0.92) * uSunInt * (2.0 * smoothstep (0.999970, 0.999985, c) + 0.5 * pow (c, 1200.0) + 0.05 * pow (c, 40.0));

    if (dot (dir, uJup) > uJupCos - 0.002)
    {
        float u = dot (dir, uJupR) / uJupSin, v = dot (dir, uJupU) / uJupSin;
        float rr = u * u + v * v;
        float edge = 1.0 - smoothstep (1.0 - 2.5 * uPxAng / uJupSin, 1.0, rr);
        float z = sqrt (max (1.0 - rr, 0.0));
        vec3 n = u * uJupR + v * uJupU - z * uJup;
        float lat = asin (clamp (dot (n, uJupAxis), -1.0, 1.0));
        vec3 e1 = normalize (cross (uJupAxis, uJup));
        vec3 e2 = cross (uJupAxis, e1);
        float lon = atan (dot (n, e2), dot (n, e1)) + uTime * 0.0045;
        vec3 planet = jupiterColor (lat, lon);
        float l = dot (n, uSun);
        float lit = smoothstep (-0.06, 0.34, l) * (0.9 + 0.1 * max (l, 0.0));
        planet *= 1.25 * lit * (0.55 + 0.45 * z) + 0.045;
        planet += vec3 (0.55, 0.50, 1.0) * uAurora * (0.9 * exp (-pow ((abs (lat) - 1.2) / 0.09, 2.0)) + 0.7 * fall (0.4, 0.0, z));
        colour = mix (colour, planet, edge);
    }

    if (dot (dir, uIo) > 0.9995)
    {
        vec3 right = normalize (cross (uIo, vec3 (0.0, 1.0, 0.0)));
        vec3 up = cross (right, uIo);
        float u = dot (dir, right) / uIoSin, v = dot (dir, up) / uIoSin;
        float rr = u * u + v * v;
        float edge = 1.0 - smoothstep (1.0 - 3.0 * uPxAng / uIoSin, 1.0 + uPxAng / uIoSin, rr);
        vec3 n = u * right + v * up - sqrt (max (1.0 - rr, 0.0)) * uIo;
        colour = mix (colour, vec3 (0.88, 0.80, 0.52) * (smoothstep (-0.05, 0.3, dot (n, uSun)) + 0.02), edge);
    }

    float mist = exp (-max (dir.y, 0.0) / 0.024) * (0.6 + 0.4 * uSnow);
    colour = mix (colour, uMist, mist * smoothstep (-0.02, 0.0, dir.y));
    colour = mix (colour, uHorizon, fall (0.004, -0.01, dir.y));
    fragColor = vec4 (colour, 1.0);
}
