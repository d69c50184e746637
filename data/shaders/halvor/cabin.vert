// A cabin layer's quad on the 1672 × 941 stage: its half size turned clockwise about its centre
// (y downwards), the corners made from the vertex index.
#include <precision>
in float aZero;
uniform vec2 uStage;
uniform vec4 uRect;
uniform vec2 uRot;
out vec2 vUV;

void main()
{
    vec2 c = vec2 (float (gl_VertexID & 1), float (gl_VertexID >> 1));
    vec2 q = (2.0 * c - 1.0) * uRect.zw;
    vec2 p = vec2 (q.x * uRot.x - q.y * uRot.y, q.x * uRot.y + q.y * uRot.x) + uRect.xy;
    vUV = c;
    gl_Position = vec4 (p.x / uStage.x * 2.0 - 1.0 + aZero, 1.0 - p.y / uStage.y * 2.0, 0.0, 1.0);
}
