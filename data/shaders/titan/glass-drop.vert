// A rain drop on the glass: a quad one pixel wider than its ellipse (centre and radii in
// screen units 0..1), carrying its opacity.
uniform vec2 uRes;
in vec4 aDrop;
in float aDropA;
out vec2 vLocal;
flat out vec2 vRadiusPx;
flat out float vAlpha;

void main()
{
    int corner = gl_VertexID - (gl_VertexID / 6) * 6;
    vec2 c = vec2 ((corner == 1 || corner == 2 || corner == 4) ? 1.0 : -1.0, (corner == 2 || corner == 4 || corner == 5) ? 1.0 : -1.0);
    vec2 radiusPx = max (aDrop.zw * uRes, vec2 (1e-3));
    vec2 reach = radiusPx + 1.0;
    vLocal = c * reach / radiusPx;
    vRadiusPx = radiusPx;
    vAlpha = clamp (aDropA, 0.0, 1.0);
    gl_Position = vec4 ((aDrop.xy * uRes + c * reach) / uRes * 2.0 - 1.0, 0.0, 1.0);
}
