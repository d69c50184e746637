// Buoys from the vertex index alone: buoy b owns vertices 18b .. 18b + 17, six for its body
// card, six for its lamp's glow and six for the lamp's streak reflected in the sea. Cards
// face the eye across the level right axis and bob on the swell.
#include "titan/topx.glsl"
uniform vec3 uCamR, uCamU, uCamF, uHR;
uniform vec2 uTan, uRes;
uniform float uShear, uCamY, uTime;
uniform vec4 uBuoy[8];
in float aZero;
out vec2 vUv;
flat out int vPart;
flat out int vKind;
flat out float vPhase;
out float vDist;

void main()
{
    int id = gl_VertexID;
    int b = id / 18;
    int part = (id / 6) - b * 3;
    int corner = id - (id / 6) * 6;
    vec2 c = vec2 ((corner == 1 || corner == 2 || corner == 4) ? 1.0 : 0.0, (corner == 2 || corner == 4 || corner == 5) ? 1.0 : 0.0);
    vec4 buoy = uBuoy[b];
    float dist = length (buoy.xy);
    float bob = 0.12 * sin (uTime * 1.3 + buoy.w * 6.2831853);
    vec3 base = vec3 (buoy.x, bob - uCamY + aZero, buoy.y);
    // A metre in pixels at this distance; lamps stay at least three pixels wide far away.
    float metre = uRes.y / (2.0 * uTan.y * max (dist, 1.0));
    vec2 size;
    vec3 centre;
    if (part == 0)
    {
        size = vec2 (0.9, 1.8);
        centre = base + vec3 (0.0, 0.9, 0.0);
    }
    else if (part == 1)
    {
        size = vec2 (max (1.4, 3.0 / metre));
        centre = base + vec3 (0.0, 2.0, 0.0);
    }
    else
    {
        size = vec2 (max (0.5, 2.0 / metre), 5.0);
        centre = base - vec3 (0.0, 2.4, 0.0);
    }
    vec3 p = centre + uHR * ((c.x - 0.5) * size.x) + vec3 (0.0, (c.y - 0.5) * size.y, 0.0);
    gl_Position = topx (p, uCamR, uCamU, uCamF, uTan, uShear, 1.0);
    vUv = c;
    vPart = part;
    vKind = int (buoy.z + 0.5);
    vPhase = buoy.w;
    vDist = dist;
}
