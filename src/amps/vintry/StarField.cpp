/*
 * Flies a box of stars and two cloud slots towards the viewer, and builds the three nebula images
 * the slots refer to. The constructor scatters everything, then each step updates speed, steering
 * and drift before it moves stars and clouds and recycles those that have come too near. All
 * randomness is drawn in a fixed order, so adding, removing or reordering a draw changes
 * everything after it.
 */
#include "amps/vintry/StarField.h"

#include "amps/vintry/Flight.h"
#include "face/SceneLevels.h"

#include <cmath>
#include <cstdint>

namespace vintry
{
namespace
{
// A fresh star draws x, y, z and tint. A nebula draws 256 table values and two offsets. Both
// counts must match respawn and makeNebula, or skip lands in the wrong place.
constexpr int drawsPerStar = 4;
constexpr int drawsPerNebula = 256 + 2;

struct ValueNoise
{
    std::array<float, 256> table {};

    float at (uint32_t k) const noexcept { return table[((k >> 13) ^ k) & 255u]; }

    float operator() (float px, float py) const noexcept
    {
        const float fx = std::floor (px), fy = std::floor (py);
        // Going through int32_t keeps negative coordinates defined, and the unsigned sums wrap.
        // The fourth corner's constant is the sum of the other two, so a corner hashes alike from
        // each of the four cells that share it.
        const uint32_t h = (uint32_t) (int32_t) fx * 374761393u + (uint32_t) (int32_t) fy * 668265263u;
        const float a = at (h), b = at (h + 374761393u), c = at (h + 668265263u), d = at (h + 1043026656u);
        const float tx = px - fx, ty = py - fy;
        const float ux = tx * tx * (3.0f - 2.0f * tx), uy = ty * ty * (3.0f - 2.0f * ty);
        // Bilinear blend multiplied out: with ux and uy both 1, all but d cancels.
        return a + (b - a) * ux + (c - a) * uy + (a - b - c + d) * ux * uy;
    }

    float fbm (float px, float py) const noexcept
    {
        float sum = 0.0f, amplitude = 0.5f;
        for (int octave = 0; octave < 5; ++octave)
        {
            sum += amplitude * (*this) (px, py);
            amplitude *= 0.5f;
            // With a factor of exactly 2, every coarse lattice line would also be a line of the
            // finer octaves; 2.03 sets them apart.
            px *= 2.03f;
            py *= 2.03f;
        }
        return sum;
    }
};

void skip (juce::Random& random, int draws)
{
    for (int i = 0; i < draws; ++i)
        random.nextFloat();
}
} // namespace

StarField::StarField()
{
    for (auto& star : stars)
        respawn (star, true);
    // The three nebulae come next from the generator; they are shared, so only their draws.
    skip (random, 3 * drawsPerNebula);
    clouds[0].image = 0;
    clouds[0].phase = 0.0f;
    clouds[1].image = 1;
    clouds[1].phase = 0.5f;
    for (auto& cloud : clouds)
    {
        cloud.angle = random.nextFloat() * juce::MathConstants<float>::twoPi;
        cloud.xOffset = random.nextFloat() - 0.5f;
        cloud.yOffset = (random.nextFloat() - 0.5f) * 0.4f;
    }
}

void StarField::respawn (Star& star, bool fresh)
{
    star.x = (random.nextFloat() * 2.0f - 1.0f) * 1.6f;
    star.y = (random.nextFloat() * 2.0f - 1.0f) * 0.45f;
    // A fresh star lies anywhere from 0.05 to 1 in depth, so the first frame is already full. A
    // recycled one starts at the far end and spends three draws, not four.
    star.z = fresh ? random.nextFloat() * 0.95f + 0.05f : 1.0f;
    star.tint = random.nextFloat();
}

juce::Image StarField::makeNebula (juce::Random& random)
{
    ValueNoise noise;
    for (auto& value : noise.table)
        value = random.nextFloat();
    const float ox = random.nextFloat() * 50.0f, oy = random.nextFloat() * 50.0f;

    const juce::Colour base (0xff2a1260), violet (0xff6a2bb8), rose (0xffb04aa8), amber (0xffff8a3d);
    // The pixels are left uncleared because the loops write each of them.
    juce::Image image (juce::Image::ARGB, nebulaWidth, nebulaHeight, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int i = 0; i < nebulaHeight; ++i)
        for (int j = 0; j < nebulaWidth; ++j)
        {
            const float nx = (float) j / (float) nebulaWidth * 3.2f + ox;
            const float ny = (float) i / (float) nebulaHeight * 1.6f + oy;
            const float qx = noise.fbm (nx, ny), qy = noise.fbm (nx + 5.2f, ny + 1.3f);
            // The noise is sampled at a point displaced by two other noise values, which bends the
            // even blobs into wisps.
            const float d = noise.fbm (nx + 3.5f * qx, ny + 3.5f * qy);
            const float ex = ((float) j / (float) nebulaWidth - 0.5f) * 2.0f;
            const float ey = ((float) i / (float) nebulaHeight - 0.5f) * 2.0f;
            // v rises from 0 at radius 0.55 to 1 at the ellipse touching the image's edges, and is
            // 0.5 at 0.775. It lowers alpha outwards so the rectangle does not show.
            const float v = std::clamp ((std::sqrt (ex * ex + ey * ey) - 0.55f) / 0.45f, 0.0f, 1.0f);
            auto colour = base.interpolatedWith (violet, ease ((d - 0.45f) * 4.0f));
            colour = colour.interpolatedWith (rose, ease ((d - 0.68f) / 0.22f));
            colour = colour.interpolatedWith (amber, ease ((noise.fbm (2.0f * nx + 9.0f, 2.0f * ny) - 0.8f) / 0.15f) * 0.7f);
            const float alpha = ease ((d - 0.42f) / 0.36f) * (1.0f - ease (v)) * 0.85f;
            const auto byte = alpha <= 0.0f ? 0 : alpha >= 1.0f ? 255
                                                                : juce::roundToInt (alpha * 255.0f);
            pixels.setPixelColour (j, i, colour.withAlpha ((juce::uint8) byte));
        }
    return image;
}

const std::array<juce::Image, 3>& StarField::nebulae()
{
    // Built once, on the first call, and shared by every field. Its own generator skips the stars'
    // draws, standing where the constructor does when it skips the nebulae.
    static const std::array<juce::Image, 3> images = [] {
        juce::Random random (seed);
        skip (random, starCount * drawsPerStar);
        std::array<juce::Image, 3> made;
        for (auto& image : made)
            image = makeNebula (random);
        return made;
    }();
    return images;
}

void StarField::turnCloud (Cloud& cloud)
{
    cloud.slide = 0.0f;
    // Subtracting 1 keeps the overshoot, so 1.02 goes on from 0.02. The image index then runs 0,
    // 2, 1, 0.
    cloud.phase -= 1.0f;
    cloud.image = (cloud.image + 2) % 3;
    cloud.angle = random.nextFloat() * juce::MathConstants<float>::twoPi;
    cloud.xOffset = random.nextFloat() - 0.5f;
    cloud.yOffset = (random.nextFloat() - 0.5f) * 0.4f;
}

void StarField::step (float dt, float drive, float steer)
{
    // dt is used as given; Space::step limits it to 0.05. The wraps below correct by one span or
    // one cycle at most, so they rely on short steps.
    speed = approach (speed, targetSpeed (fieldSpeeds, std::clamp (drive, 0.0f, 1.0f)), dt);
    face::smoothTwoPole (smoother, std::clamp (steer, -1.0f, 1.0f), dt);
    drift = (speed * 0.1f + 0.06f) * smoother[1];
    for (auto& star : stars)
    {
        star.z -= dt * speed;
        star.x -= dt * drift;
        // The box is 3.2 wide, so a star leaving one side enters at the other with its depth and
        // tint kept and no random draw.
        if (star.x < -1.6f)
            star.x += 3.2f;
        else if (star.x > 1.6f)
            star.x -= 3.2f;
        if (star.z <= 0.03f)
            respawn (star, false);
    }
    for (auto& cloud : clouds)
    {
        // With speed 0 a cloud still advances 0.025 a second, one cycle in 40 s.
        cloud.phase += (speed * 0.3f + 0.025f) * dt;
        // The first factor is the scale Space::paint gives the cloud, so nearer clouds slide
        // faster.
        cloud.slide -= (cloud.phase * cloud.phase * 3.2f + 0.7f) * (drift * 0.8f) * dt;
        if (cloud.phase >= 1.0f)
            turnCloud (cloud);
    }
}
} // namespace vintry
