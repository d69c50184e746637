// The far shore's skyline, one texel per column of a range a little wider than the view: for the level direction of the column,
// row b (0..4) holds the highest elevation tangent of land in distance band b, row 5 the
// highest of all five. A tangent is kept as a 16-bit fraction of TAN_MIN..TAN_MAX in red
// (high byte) and green (low byte); where a band has no land it reads TAN_MIN.
#include <world>
#include <profile>
#include "titan/util.glsl"
uniform sampler2D uNoise;
uniform vec3 uHR, uHF;
uniform float uTh;
uniform float uCamY;
uniform vec2 uLand0, uLand1, uLand2;
uniform float uDuneOff;
in vec2 vUv;
out vec4 fragColor;

// Land height (m) at an offset p from the eye, d metres away; below 0 where the sea is.
float landHeight (vec2 p, float d)
{
    float r = textureLod (uNoise, uLand0 + p / LA, 0.0).r;
    float g = textureLod (uNoise, uLand1 + p / LB, 0.0).g;
    // The same coast test as the simulation's, so the autopilot avoids what the eye sees.
    float share = s3 ((0.28 * g + 0.72 * r - C0) / (C1 - C0));
    if (share < 0.02)
        return -1.0;
    float ridge = textureLod (uNoise, uLand2 + p / LC, 0.0).b;
    float dune = 0.5 + 0.5 * sin (TAU * (dot (p, DUNE_N) / DUNE_P + uDuneOff));
    float height = share * (40.0 + 240.0 * ridge * share + 12.0 * dune);
    return height * s3 ((d - NEAR0) / (NEAR1 - NEAR0));
}

float bandTop (int band, vec2 dir)
{
    float best = TAN_MIN;
    for (int i = 0; i < BAND_STEPS; ++i)
    {
        float d = mix (BMIN[band], BMAX[band], (float (i) + 0.5) / BAND_STEPS_F);
        float h = landHeight (dir * d, d);
        if (h >= 0.0)
            best = max (best, (h - uCamY - d * d / (2.0 * R_T)) / d);
    }
    return best;
}

void main()
{
    int row = int (gl_FragCoord.y);
    float across = mix (PROF_X0, PROF_X1, gl_FragCoord.x / COLS_F) * uTh;
    vec2 dir = normalize ((uHF + uHR * across).xz);
    float best = TAN_MIN;
    for (int band = 0; band < 5; ++band)
        if (row == 5 || row == band)
            best = max (best, bandTop (band, dir));
    float q = floor (clamp ((best - TAN_MIN) / (TAN_MAX - TAN_MIN), 0.0, 1.0) * 65535.0 + 0.5);
    float high = floor (q / 256.0);
    fragColor = vec4 (high / 255.0, (q - high * 256.0) / 255.0, 0.0, 1.0);
}
