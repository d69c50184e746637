// One triangle that covers the target, its corners made from the vertex index.
#include <precision>
in float aZero;

void main()
{
    vec2 p = vec2 (gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4 (p.x + aZero, p.y, 0.0, 1.0);
}
