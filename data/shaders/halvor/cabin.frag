// A cabin layer, premultiplied: the clean art mixed towards the dirty and the flash art. A drum
// maps its window onto a cylinder of eight faces, darker and foreshortened toward its edges.
#include <precision>
uniform sampler2D uClean, uDirty, uFlash;
uniform vec2 uMix;
uniform vec4 uDrum; // position in faces, faces round, window height over radius, faces per radian
in vec2 vUV;
out vec4 fragColor;

void main()
{
    if (uDrum.y > 0.0)
    {
        float th = asin (clamp ((vUV.y - 0.5) * uDrum.z, -1.0, 1.0));
        vec2 st = vec2 (vUV.x, (uDrum.x + 0.5 + uDrum.w * th) / uDrum.y);
        // Derivatives before the wrap, so the seam samples the finest level.
        vec2 dx = dFdx (st), dy = dFdy (st);
        st.y = fract (st.y);
        vec4 c = textureGrad (uClean, st, dx, dy);
        if (uMix.x > 0.0)
            c = mix (c, textureGrad (uDirty, st, dx, dy), uMix.x);
        if (uMix.y > 0.0)
            c = mix (c, textureGrad (uFlash, st, dx, dy), uMix.y);
        float k = cos (th);
        fragColor = vec4 (c.rgb * (0.3 + 0.7 * k * k * k), 1.0);
        return;
    }
    vec4 c = texture (uClean, vUV, -0.3);
    if (uMix.x > 0.0)
        c = mix (c, texture (uDirty, vUV, -0.3), uMix.x);
    if (uMix.y > 0.0)
        c = mix (c, texture (uFlash, vUV, -0.3), uMix.y);
    fragColor = c;
}
