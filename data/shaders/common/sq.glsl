// Squares, written once for the light and fog terms.
#ifndef QM_SQ
#define QM_SQ
float sq (float x) { return x * x; }
vec2 sq (vec2 x) { return x * x; }
vec3 sq (vec3 x) { return x * x; }
#endif
