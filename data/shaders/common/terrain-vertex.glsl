// The ground's level vertex of a terrain world, after the world's height (terrainH): the
// engine's lattice, placed and morphed toward the next coarser level in its outer band; it
// hands on the world point (relative to the eye's cell) and the three layer samples.
#ifndef QM_TERRAIN_VERTEX
#define QM_TERRAIN_VERTEX
uniform vec2 uLvlOrigin;
uniform float uCellSize;
uniform float uMorphOn;
uniform mat4 uViewProj;
in vec2 aGrid;
out vec3 vPos;
out vec4 vA;
out vec4 vB;
out vec4 vC;

void main()
{
    vec2 pr = uLvlOrigin + aGrid * uCellSize;
    vec4 a, b, c;
    float h = terrainH (pr, a, b, c);
    vec2 g = abs (aGrid - 64.0);
    float alpha = clamp ((max (g.x, g.y) - 48.0) / 15.0, 0.0, 1.0) * uMorphOn;
    if (alpha > 0.0)
    {
        // Only the outer band morphs; inside it the coarse pair is not needed.
        vec2 d = mod (aGrid, 2.0) * uCellSize;
        h = mix (h, 0.5 * (terrainH (pr - d) + terrainH (pr + d)), alpha);
    }
    vPos = vec3 (pr.x, h, pr.y);
    vA = a;
    vB = b;
    vC = c;
    gl_Position = uViewProj * vec4 (vPos, 1.0);
}
#endif
