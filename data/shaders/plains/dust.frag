// A dust streak: soft across, tapered at both ends.
in vec2 vUv;
in float vA;
out vec4 fragColor;

void main()
{
    float u = vUv.x, v = vUv.y;
    // Interpolation can put v a hair outside 0..1; pow of a negative base is undefined.
    float a = vA * pow (max (1.0 - abs (2.0 * v - 1.0), 0.0), 1.5) * smoothstep (0.0, 0.2, u) * (1.0 - smoothstep (0.8, 1.0, u));
    fragColor = vec4 (0.92, 0.76, 0.56, a);
}
