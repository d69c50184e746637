// A value in [0, 1) for an integer cell (x, z) and a salt; the CPU twin gives the same float.
#include "common/ih.glsl"
#ifndef QM_HCELL
#define QM_HCELL
float hcell (ivec2 c, uint s)
{
    return float (ih (uint (c.x) * 0x9E3779B1u ^ ih (uint (c.y) * 0x85EBCA77u ^ s))) / 4294967296.0;
}
#endif
