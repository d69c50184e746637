// A value in [0, 1) for a particle index and a salt.
#include "common/ih.glsl"
#ifndef QM_HS
#define QM_HS
float hs (uint i, uint s)
{
    return float (ih (i * 0x9E3779B1u ^ ih (s * 0x85EBCA77u))) / 4294967296.0;
}
#endif
