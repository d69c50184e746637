// A height layer's texture coordinate at pr (relative to the eye's cell) for its offset and scale.
// The texture repeats, so whole repeats are taken off the offset and off pr (exactly, in float)
// to keep the coordinate within -1..1, where a float is finest: kilometres from the eye the
// heights still match the CPU's to the millimetre.
#ifndef QM_LAYER
#define QM_LAYER
vec2 layerUv (vec2 offset, vec2 pr, float scale)
{
    vec2 repeats = floor (pr / scale + 0.5);
    return (offset - floor (offset + 0.5)) + (pr - repeats * scale) / scale;
}
#endif
