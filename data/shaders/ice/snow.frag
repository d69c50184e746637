// A flake's streak: soft across, tapered at both ends, a little brighter with the glint.
uniform float uGlint;
in vec2 vUv;
in float vAlpha;
out vec4 fragColor;

void main()
{
    float u = vUv.x, v = vUv.y;
    // Interpolation can put v a hair outside 0..1; pow of a negative base is undefined.
    float a = vAlpha * pow (max (1.0 - abs (2.0 * v - 1.0), 0.0), 1.4) * smoothstep (0.0, 0.25, u) * (1.0 - smoothstep (0.75, 1.0, u));
    fragColor = vec4 (0.95, 0.97, 1.0, min (1.0, a * (1.0 + uGlint)));
}
