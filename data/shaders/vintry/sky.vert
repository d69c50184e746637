// The Vintry sky's quad: the whole clip space, which the viewport cuts to the sky's rectangle.
attribute vec2 position;

void main()
{
    gl_Position = vec4 (position, 0.0, 1.0);
}
