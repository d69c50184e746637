// One triangle over the whole view from the vertex index; vUv runs 0..1 across the view.
// aZero is always 0; adding it keeps an attribute bound at location 0.
in float aZero;
out vec2 vUv;

void main()
{
    vec2 p = vec2 (gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    p.x += aZero;
    vUv = p * 0.5 + 0.5;
    gl_Position = vec4 (p, 0.0, 1.0);
}
