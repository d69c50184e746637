/*
 * Checks the GPU helpers that work on plain memory: turning read-back pixels into an image,
 * joining three numbers into a list, and adding octaves to a tiling noise field. No GL context is
 * opened. The noise is compared with a second implementation that runs in Python during the test,
 * so that test needs numpy. Both sides carry the field and the seed from one octave to the next,
 * so a slip in an early octave shows in the final numbers.
 */
#include "gl/Gpu.h"

#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

TEST (GpuImage, RowsFlipAndPixelsTurnOpaque)
{
    // Bottom row first: red, green; then the top row: blue, and white with alpha 0.
    const std::vector<uint8_t> bytes { 255, 0, 0, 255, 0, 255, 0, 10, 0, 0, 255, 128, 255, 255, 255, 0 };
    // A row is 2 pixels of 4 bytes, so bytes 0 to 7 are the bottom row and must land at y = 1. The
    // alphas 10, 128 and 0 must not scale the colours: the white pixel with alpha 0 stays full
    // white.
    const auto image = gpu::imageFromPixels (bytes, 2, 2);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getFormat(), juce::Image::RGB);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0, 0, 255));
    EXPECT_EQ (image.getPixelAt (1, 0), juce::Colour (255, 255, 255));
    EXPECT_EQ (image.getPixelAt (0, 1), juce::Colour (255, 0, 0));
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (0, 255, 0));

    struct Invalid
    {
        int width, height;
        size_t bytes;
    };
    // 399 bytes is one short of 10 x 10 x 4. The product of -2 and -2 is a plausible 4 pixels, so
    // the signs need a check of their own. 46341 squared is 2147488281, just past a 32-bit int,
    // and 65536 squared is 0 in 32 bits, so a size worked out in that width could seem to fit in
    // 16 bytes.
    for (const auto c : { Invalid { 10, 10, 399 }, Invalid { 0, 5, 64 }, Invalid { 5, 0, 64 }, Invalid { -2, -2, 64 },
                          Invalid { 46341, 46341, 16 }, Invalid { 65536, 65536, 16 } })
    {
        const std::vector<uint8_t> few (c.bytes, 7);
        EXPECT_FALSE (gpu::imageFromPixels (few, c.width, c.height).isValid()) << c.width << " x " << c.height;
    }
    EXPECT_TRUE (gpu::imageFromPixels (std::vector<uint8_t> (400, 7), 10, 10).isValid());
}

TEST (GpuData, ListOfThreeJoinsWithCommas)
{
    // The fourth value is there to show that the list stops after three.
    const double values[] = { 1.5, -2.0, 0.25, 99.0 };
    const auto text = gpu::listOfThree (values, [] (double v) {
        char buffer[32];
        std::snprintf (buffer, sizeof (buffer), "%.6f", v);
        return std::string (buffer);
    });
    EXPECT_EQ (text, "1.500000, -2.000000, 0.250000");
}

TEST (GpuData, NoiseOctavesMatchAReferenceInNumpy)
{
    // The steps written out in numpy: draws, gradients, the quintic blend, the ridge fold.
    const auto reference = qmtest::parseNumbers (qmtest::runPython (R"(
import numpy as np
M = 0xffffffff
def octave(field, p, seed, amplitude, ridged):
    g = np.zeros((p * p, 2))
    for k in range(p * p):
        seed = (seed + 0x6D2B79F5) & M
        t = seed
        t = ((t ^ (t >> 15)) * (t | 1)) & M
        t = (t ^ ((t + ((t ^ (t >> 7)) * (t | 61))) & M)) & M
        u = (t ^ (t >> 14)) / 2.0**32
        g[k] = (np.cos(2 * np.pi * u), np.sin(2 * np.pi * u))
    g = g.reshape(p, p, 2)
    c = (np.arange(256) + 0.5) / 256 * p
    y, x = np.meshgrid(c, c, indexing='ij')
    y0 = np.floor(y).astype(int); x0 = np.floor(x).astype(int)
    fy = y - y0; fx = x - x0
    def dot(dy, dx):
        gr = g[(y0 + dy) % p, (x0 + dx) % p]
        return gr[..., 0] * (fx - dx) + gr[..., 1] * (fy - dy)
    fade = lambda t: 6 * t**5 - 15 * t**4 + 10 * t**3
    sx = fade(fx); sy = fade(fy)
    top = dot(0, 0) + sx * (dot(0, 1) - dot(0, 0))
    bottom = dot(1, 0) + sx * (dot(1, 1) - dot(1, 0))
    v = (top + sy * (bottom - top)) * 1.414
    if ridged:
        v = (1 - np.abs(v))**2
    return field + v * amplitude, seed
out = []
for steps in ([(4, 1.0, False), (8, 0.5, True)], [(4, 0.75, True)], [(8, 2.0, False)]):
    field = np.full((256, 256), 0.25)
    seed = 12345
    for p, a, r in steps:
        field, seed = octave(field, p, seed, a, r)
    out.append(seed)
    out.extend(field.ravel())
print(' '.join('%.10g' % v for v in out))
)"));
    struct Step
    {
        int period;
        float amplitude;
        bool ridged;
    };
    // The same runs, in the same order, as the list of steps in the Python text; change both
    // together. The first run has two octaves and so tests that field and seed carry over.
    const std::vector<std::vector<Step>> runs { { { 4, 1.0f, false }, { 8, 0.5f, true } }, { { 4, 0.75f, true } }, { { 8, 2.0f, false } } };
    const size_t texels = (size_t) gpu::noiseSize * gpu::noiseSize;
    // Each run prints its final seed and then its field, 65537 numbers for 256 x 256 texels and
    // 196611 for the three runs. The Python text has 256 written in, so noiseSize must equal it.
    ASSERT_EQ (reference.size(), runs.size() * (texels + 1));
    for (size_t run = 0; run < runs.size(); ++run)
    {
        std::vector<float> field (texels, 0.25f);
        uint32_t seed = 12345;
        for (const auto& step : runs[run])
            gpu::addNoiseOctave (step.period, seed, field.data(), step.amplitude, step.ridged);
        const double* expected = reference.data() + run * (texels + 1);
        // Exact equality works here: a 32-bit seed has at most 10 digits, which %.10g prints in
        // full, and a double holds it without loss.
        EXPECT_EQ ((double) seed, expected[0]) << "the seed advances by one draw per gradient";
        double worst = 0;
        size_t worstAt = 0;
        for (size_t i = 0; i < texels; ++i)
            if (std::abs (field[i] - expected[i + 1]) > worst)
            {
                worst = std::abs (field[i] - expected[i + 1]);
                worstAt = i;
            }
        // The field is kept in float and the reference in double, so the values can only agree to
        // within a small error.
        EXPECT_LT (worst, 1e-5) << "run " << run << " at texel " << worstAt;
    }

    // The fields tile: the lattice wraps, so the value varies smoothly across the seam.
    std::vector<float> field (texels, 0.0f);
    uint32_t seed = 7;
    gpu::addNoiseOctave (8, seed, field.data(), 1.0f, false);
    // Texels 0 and 255 of a row are neighbours once the field repeats. With period 8 a lattice
    // cell is 32 texels wide, so one step is 1/32 of a cell and the value can change only a
    // little.
    for (int i = 0; i < gpu::noiseSize; ++i)
        EXPECT_LT (std::abs (field[(size_t) i * 256] - field[(size_t) i * 256 + 255]), 0.2f) << i;
}
