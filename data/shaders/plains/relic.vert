// A relic, one instance per occupied 532 m cell of the block ahead: it stands at its cell's
// foot, turned by its cell's hash. Its wheel tracks lie on the ground (and some have blown
// away); its beacon exists only while the scene is lit by the guitar.
#include "plains/height.glsl"
uniform mat4 uViewProj;
uniform vec3 uCamRel;
uniform float uLit;
in vec3 aPos;
in vec3 aNrm;
in vec3 aCol;
in float aKind;
in vec2 aCell;
out vec3 vNrm;
out vec3 vRel;
out vec3 vCol;
out float vDust;
out float vBeacon;

vec3 turned (vec3 p, float angle)
{
    float c = cos (angle), s = sin (angle);
    return vec3 (c * p.x + s * p.z, p.y, c * p.z - s * p.x);
}

void main()
{
    ivec2 cell = ivec2 (aCell);
    ivec2 w = (cell + 64 * 1250) % 1250;
    // The cell's corner in whole metres less the eye's cell: exact, then the small foot offset.
    vec2 foot = (vec2 (cell) * 532.0 - uCamCell) + (0.2 + 0.6 * vec2 (hcell (w, 51u), hcell (w, 52u))) * 532.0;
    float yaw = 6.2831853 * hcell (w, 54u);
    int kind = int (aKind + 0.5);
    vec3 local = turned (aPos, yaw);
    vec3 p = vec3 (foot.x + local.x, 0.0, foot.y + local.z);
    bool hidden = (kind == 2 && hcell (w, 56u) > 0.6) || (kind == 3 && uLit < 0.5);
    if (hidden)
        p = vec3 (foot.x, terrainH (foot), foot.y);
    else if (kind == 2)
        p.y = terrainH (p.xz) + 0.05;
    else
        p.y = terrainH (foot) + local.y;
    vNrm = turned (aNrm, yaw);
    vRel = p - uCamRel;
    vCol = aCol;
    vBeacon = kind == 3 ? 1.0 : 0.0;
    vDust = kind == 2 ? 0.0 : (0.35 + 0.5 * hcell (w, 55u)) * (kind > 0 ? 0.4 : 1.0);
    gl_Position = uViewProj * vec4 (p, 1.0);
}
