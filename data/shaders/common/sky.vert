// One triangle over the whole view from the vertex index (corners at -1 and 3), at depth 1:
// drawn after the opaque geometry with depth test LEQUAL it fills only what nothing covered.
// aZero is always 0; adding it keeps an attribute bound at location 0.
in float aZero;
out vec2 vNdc;

void main()
{
    vec2 p = vec2 (gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    p.x += aZero;
    vNdc = p;
    gl_Position = vec4 (p, 1.0, 1.0);
}
