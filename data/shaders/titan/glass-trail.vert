// A wet trail a drop left on the glass: one quad round its segment (screen units 0..1 in
// aSeg), aW.x wide as a fraction of the view's height, fading with aW.y.
uniform vec2 uRes;
uniform float uAspect;
in vec4 aSeg;
in vec2 aW;
out vec2 vAcross;
flat out float vHalf;
flat out float vAlpha;

void main()
{
    int corner = gl_VertexID - (gl_VertexID / 6) * 6;
    vec2 a = aSeg.xy * uRes, b = aSeg.zw * uRes;
    vec2 run = b - a;
    float len = length (run);
    vec2 along = len > 1e-4 ? run / len : vec2 (0.0, 1.0);
    vec2 across = vec2 (-along.y, along.x);
    float halfWidth = max (0.5 * aW.x * uRes.y, 0.5);
    float reach = halfWidth + 1.0;
    float s = (corner == 1 || corner == 2 || corner == 4) ? 1.0 : 0.0;
    float t = (corner == 2 || corner == 4 || corner == 5) ? 1.0 : -1.0;
    vec2 p = mix (a, b, s) + across * (t * reach);
    vAcross = vec2 (t * reach, 0.0);
    vHalf = halfWidth;
    vAlpha = clamp (aW.y, 0.0, 1.0);
    gl_Position = vec4 (p / uRes * 2.0 - 1.0, 0.0, 1.0);
}
