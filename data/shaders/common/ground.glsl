// The uniforms every world's ground height reads: the height layers' texture, the eye's integer
// cell and its fraction, and the first three layers' texture offsets (worlds::HeightUniforms).
#ifndef QM_GROUND
#define QM_GROUND
uniform sampler2D uHeight;
uniform vec2 uCamCell;
uniform vec2 uCamFrac;
uniform vec2 uTexOff0;
uniform vec2 uTexOff1;
uniform vec2 uTexOff2;
#endif
