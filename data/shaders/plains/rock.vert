// The Plains' rocks, all made here from cell hashes: instance i is one cell of a W x W block
// ahead of the eye; a cell holds a rock of its variant with its probability, never on the
// mountains. A vertex of another variant's mesh, or of an empty cell, leaves the clip volume.
#include "plains/height.glsl"
uniform mat4 uViewProj;
uniform vec3 uCamRel;
uniform float uRockCell;
uniform int uRockW;
uniform float uRockProb;
uniform vec2 uRockSize;
uniform int uRockM;
uniform ivec2 uRockBase;
in vec3 aPos;
in vec3 aNrm;
out vec3 vNrm;
out vec3 vRel;
out float vTint;

vec3 turned (vec3 p, float angle)
{
    float c = cos (angle), s = sin (angle);
    return vec3 (c * p.x + s * p.z, p.y, c * p.z - s * p.x);
}

void main()
{
    ivec2 cell = ivec2 (gl_InstanceID % uRockW, gl_InstanceID / uRockW) + uRockBase;
    ivec2 w = (cell + 8 * uRockM) % uRockM;
    int variant = hcell (w, 19u) < 0.5 ? 0 : 1;
    // The cell's corner is a whole multiple of half a metre, so it and the eye's cell cancel exactly.
    vec2 centre = (vec2 (cell) * uRockCell - uCamCell) + vec2 (hcell (w, 12u), hcell (w, 13u)) * uRockCell;
    vNrm = vec3 (0.0, 1.0, 0.0);
    vRel = vec3 (0.0);
    vTint = 0.0;
    if (hcell (w, 11u) > uRockProb || variant != gl_VertexID / 240 || HTEX (layerUv (uTexOff0, centre, L0)).r > 0.62)
    {
        gl_Position = vec4 (0.0, 0.0, 2.0, 1.0); // outside the clip volume
        return;
    }
    float ground = terrainH (centre);
    float size = mix (uRockSize.x, uRockSize.y, pow (hcell (w, 14u), 2.2));
    vec3 scale = size * vec3 (0.7 + 0.6 * hcell (w, 15u), 0.5 + 0.5 * hcell (w, 16u), 0.7 + 0.6 * hcell (w, 17u));
    float yaw = 6.2831853 * hcell (w, 18u);
    vec3 p = turned (aPos * scale, yaw) + vec3 (centre.x, ground - 0.3 * scale.y, centre.y);
    vNrm = turned (normalize (aNrm / scale), yaw);
    vRel = p - uCamRel;
    vTint = hcell (w, 20u);
    gl_Position = uViewProj * vec4 (p, 1.0);
}
