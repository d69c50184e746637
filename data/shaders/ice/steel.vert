// The Ice world's steel, one instance per occupied 70 m cell: the structure's place, size and
// turn come from its cell as the ground's do, so steel and drifts agree. Thin bars widen to
// about 1.3 pixels far away, detail parts vanish beyond 900 m and lamp cubes exist only while
// the scene is lit.
#include "ice/height.glsl"
uniform mat4 uViewProj;
uniform vec3 uCamRel;
uniform int uVariant;
uniform float uPxExpand;
uniform float uLit;
in vec3 aPos;
in vec3 aNrm;
in vec3 aExp;
in float aLod;
in vec2 aCell;
out vec3 vNrm;
out vec3 vRel;
out vec3 vWorld;
out float vSeed;
out float vLamp;

vec2 turned (vec2 p, float angle)
{
    float c = cos (angle), s = sin (angle);
    return vec2 (c * p.x - s * p.y, s * p.x + c * p.y);
}

void main()
{
    ivec2 cell = ivec2 (aCell);
    int kind;
    vec2 foot;
    float scale, angle, radius;
    bool here = structCell (cell, kind, foot, scale, angle, radius);
    // Relative to the eye's cell through the integer base, so no large number is a float.
    vec2 pr = (vec2 (cell - uStructBase) + foot - uStructOff) * SC;
    float mask = smoothstep (0.66, 0.74, HTEX (layerUv (uTexOff1, pr, L1)).a);
    vLamp = aLod > 1.5 ? 1.0 : 0.0;
    vNrm = vec3 (0.0, 1.0, 0.0);
    vRel = vec3 (0.0);
    vWorld = vec3 (0.0);
    vSeed = 0.0;
    if (! here || kind != uVariant || mask > 0.02)
    {
        gl_Position = vec4 (0.0, 0.0, 2.0, 1.0); // outside the clip volume
        return;
    }
    float gh = terrainH (pr);
    float dist = distance (uCamRel, vec3 (pr.x, gh, pr.y));
    vec3 local = aPos * scale + aExp * max (0.0, uPxExpand * dist * 1.3 - 0.22 * scale) * 0.5;
    bool detailGone = aLod > 0.5 && aLod < 1.5 && dist > 900.0;
    bool lampDark = aLod > 1.5 && uLit < 0.5;
    if (detailGone || lampDark)
        local = vec3 (0.0);
    vec2 lxz = turned (local.xz, angle);
    vec2 nxz = turned (aNrm.xz, angle);
    vec3 world = vec3 (pr.x + lxz.x, gh + local.y - 0.15, pr.y + lxz.y);
    vNrm = vec3 (nxz.x, aNrm.y, nxz.y);
    vRel = world - uCamRel;
    // The grain's world point, its cell taken modulo 64 so the float stays fine to the millimetre.
    ivec2 wrapped = (cell + SM * 64) % SM;
    vWorld = vec3 (vec2 (wrapped % 64) * SC + foot * SC + lxz, gh + local.y);
    vSeed = hcell (wrapped, 48u);
    gl_Position = uViewProj * vec4 (world, 1.0);
}
