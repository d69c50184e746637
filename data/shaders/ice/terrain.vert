// The Ice ground's level vertex: the terrain worlds' one, with the Ice height.
#include "ice/height.glsl"
#include "common/terrain-vertex.glsl"
