// The Titan programs' hashes: the integer hash every world draws from, and values in [0, 1)
// for a particle index (hs) or an integer cell of the sea or the glass (hcell), with a salt.
#ifndef QM_TITAN_HASH
#define QM_TITAN_HASH
#include "common/ih.glsl"
#include "common/hs.glsl"
#include "common/hcell.glsl"
#endif
