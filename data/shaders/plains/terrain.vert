// The Plains ground's level vertex: the terrain worlds' one, with the Plains height.
#include "plains/height.glsl"
#include "common/terrain-vertex.glsl"
