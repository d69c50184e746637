// The glow's soft disc, added onto the frame.
uniform vec3 uLamp;
in vec2 vUv;
in float vFade;
out vec4 fragColor;

void main()
{
    float r2 = dot (vUv, vUv);
    float g = exp (-5.0 * r2) * (1.0 - smoothstep (0.7, 1.0, r2));
    fragColor = vec4 (uLamp * 0.55 * g * vFade, 1.0);
}
