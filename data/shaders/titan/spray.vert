// Spray the rotor's downwash throws off the sea, the froth of rain fields and the turbo's
// wake: 1,400 droplets from the vertex index, each a short capsule between where it is and
// where it was 40 ms earlier. A droplet lives a second or two and is born again elsewhere;
// its share of the three sources decides whether it shows at all.
#include "titan/hash.glsl"
#include "titan/util.glsl"
#include "titan/topx.glsl"
#include "titan/capsule.glsl"
uniform vec3 uCamR, uCamU, uCamF, uHR, uHF;
uniform vec2 uTan, uRes;
uniform float uShear, uCamY, uTime, uExposure;
uniform float uSpeed, uDown, uFoam, uBoost;
uniform vec3 uAmb, uFoamC;
in float aZero;
flat out vec2 vA;
flat out vec2 vB;
flat out float vR;
flat out vec4 vColour;

vec3 droplet (uint life, uint n, float age)
{
    float angle = 6.2831853 * hs (n, life * 8u + 1u);
    float radius = 2.5 + 9.0 * hs (n, life * 8u + 2u);
    vec2 origin = vec2 (cos (angle), sin (angle)) * radius;
    vec2 outward = normalize (origin) * (2.0 + 5.0 * hs (n, life * 8u + 3u));
    float rise = 1.0 + 3.0 * hs (n, life * 8u + 4u);
    vec2 flat2 = origin + outward * age;
    float height = max (rise * age - 2.2 * age * age, 0.0);
    // Born under the rotor, 6 m ahead; left behind as the craft moves on.
    return uHR * flat2.x + uHF * (flat2.y + 6.0 - uSpeed * age) + vec3 (0.0, height - uCamY + aZero, 0.0);
}

void main()
{
    int id = gl_VertexID;
    uint n = uint (id / 6);
    int corner = id - (id / 6) * 6;
    float length_ = 1.0 + 1.2 * hs (n, 0u);
    float cycle = uTime / length_ + hs (n, 99u);
    uint life = uint (floor (cycle));
    float age = fract (cycle) * length_;
    float share = hs (n, life * 8u + 5u);
    float strength = share < 0.5 ? uDown : share < 0.8 ? uFoam : uBoost;
    vec3 head = droplet (life, n, age);
    vec3 tail = droplet (life, n, max (age - 0.04, 0.0));
    vec4 h = topx (head, uCamR, uCamU, uCamF, uTan, uShear, 0.6);
    vec4 t = topx (tail, uCamR, uCamU, uCamF, uTan, uShear, 0.6);
    if (h.z < -1.0 || t.z < -1.0 || strength <= 0.0)
    {
        gl_Position = vec4 (0.0, 0.0, -2.0, 1.0);
        vA = vB = vec2 (0.0);
        vR = 0.0;
        vColour = vec4 (0.0);
        return;
    }
    vec2 a = clipToPixels (h, uRes), b = clipToPixels (t, uRes);
    float size = (0.012 + 0.02 * hs (n, 7u)) * uRes.y / (2.0 * uTan.y * h.w);
    vR = max (size, 0.7);
    vA = a;
    vB = b;
    float fade = s3 (age / 0.15) * (1.0 - s3 ((age - 0.6 * length_) / (0.4 * length_)));
    vec3 tint = mix (uAmb * 0.55, uFoamC * 0.8, 0.5);
    vColour = vec4 (tint, min (strength, 1.0) * fade * 0.45 * min (size / 0.7, 1.0));
    gl_Position = pixelsToClip (capsuleCorner (a, b, vR, corner), uRes);
}
