// Drizzle falling through a box of side B round the point 18 m ahead: 2,600 drops from the
// vertex index. A drop's place in the box is fixed in the world (the box base follows the eye
// and the wind), so drops stream past as the craft flies; each is a streak from where it is
// now, seen by this frame's camera, to where it was one exposure earlier, seen by that one.
#include <drizzle>
#include "titan/hash.glsl"
#include "titan/util.glsl"
#include "titan/topx.glsl"
#include "titan/capsule.glsl"
uniform vec3 uCamR, uCamU, uCamF, uCamRp, uCamUp, uCamFp;
uniform vec2 uTan, uRes;
uniform float uShear, uCamY, uTime, uExpo, uExposure;
uniform vec2 uBoxBase, uBoxCen, uWind;
uniform vec3 uVel, uAmb;
uniform float uDown;
in float aZero;
flat out vec2 vA;
flat out vec2 vB;
flat out float vR;
flat out vec4 vColour;

void main()
{
    int id = gl_VertexID;
    uint n = uint (id / 6);
    int corner = id - (id / 6) * 6;
    vec2 cell = fract (vec2 (hs (n, 1u), hs (n, 2u)) - uBoxBase / B + 0.5) - 0.5;
    float fall = 5.0 + 2.5 * hs (n, 4u);
    float height = HB * fract (hs (n, 3u) - uTime * fall / HB);
    vec3 now = vec3 (uBoxCen.x + cell.x * B, height - uCamY + aZero, uBoxCen.y + cell.y * B);
    // One exposure earlier the drop was higher and upwind, and the eye further back.
    vec3 before = now + vec3 (-uWind.x * uExpo, fall * uExpo, -uWind.y * uExpo) + uVel * uExpo;
    vec4 h = topx (now, uCamR, uCamU, uCamF, uTan, uShear, 0.5);
    vec4 t = topx (before, uCamRp, uCamUp, uCamFp, uTan, uShear, 0.5);
    if (h.z < -1.0 || t.z < -1.0)
    {
        gl_Position = vec4 (0.0, 0.0, -2.0, 1.0);
        vA = vB = vec2 (0.0);
        vR = 0.0;
        vColour = vec4 (0.0);
        return;
    }
    vec2 a = clipToPixels (h, uRes), b = clipToPixels (t, uRes);
    float size = 0.004 * uRes.y / (2.0 * uTan.y * h.w);
    vR = max (size, 0.5);
    vA = a;
    vB = b;
    // Drops fade at the box's edges and in its top and bottom so none pops in or out.
    float edge = s3 ((0.5 - max (abs (cell.x), abs (cell.y))) / 0.1) * s3 (height / 1.0) * s3 ((HB - height) / 1.5);
    vColour = vec4 (uAmb * 0.7, edge * (0.18 + 0.1 * uDown) * min (size / 0.5, 1.0));
    gl_Position = pixelsToClip (capsuleCorner (a, b, vR, corner), uRes);
}
