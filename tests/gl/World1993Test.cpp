/*
 * Builds worlds from a seed and a style and checks them from the random step up to finished
 * frames. shape or generate fills the height, colour, sky and ridge maps, resize sets the frame's
 * size, and renderAt then writes palette indices into the frame for one camera position, so a
 * resize must come before a render that is to draw. Helpers reduce that state to something
 * comparable: a hash to compare two worlds, a picture for the golden images, one pixel for range
 * checks. Some tests overwrite the maps by hand and render again to get a known scene.
 */
#include "gl/World1993.h"

#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <set>

using scenery::World1993;

namespace
{
constexpr double pi = 3.14159265358979323846;

// The world comes back with its maps and palette made but no frame size, so a test that looks at
// pixels must call resize and then renderAt.
std::unique_ptr<World1993> generated (int seed, int style)
{
    auto world = std::make_unique<World1993>();
    world->generate (seed, style);
    return world;
}

// Equal hashes stand in for equal contents, which keeps a failure message to two numbers. The
// multiplication is meant to overflow: unsigned arithmetic wraps modulo 2^64. With size 0 the
// start value comes back and bytes is not read.
uint64_t hashOf (const uint8_t* bytes, size_t size)
{
    uint64_t h = 1469598103934665603ull; // FNV-1a
    for (size_t i = 0; i < size; ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

// Hashes the raw bytes of the elements, so the container must store them contiguously and two
// values that compare equal but differ in bits, such as 0.0f and -0.0f, hash differently. sizeof
// does not evaluate c[0], so an empty container is allowed.
template <typename Container>
uint64_t hashOf (const Container& c)
{
    return hashOf (reinterpret_cast<const uint8_t*> (c.data()), c.size() * sizeof (c[0]));
}

juce::Image pictureOf (const World1993& world)
{
    // The last argument leaves the pixels uncleared, which is fine because the loops below write
    // every one. The frame is stored row by row and holds palette indices, so a colour takes two
    // lookups: frame to index, index to palette entry.
    juce::Image image (juce::Image::RGB, world.width, world.height, false);
    for (int row = 0; row < world.height; ++row)
        for (int column = 0; column < world.width; ++column)
            image.setPixelAt (column, row, juce::Colour (world.palette[world.frame[(size_t) (row * world.width + column)]]));
    return image;
}

uint8_t pixel (const World1993& world, int column, int row)
{
    // There is no bounds check: a column at or past the width reads from the next row, so callers
    // must keep both coordinates inside the frame.
    return world.frame[(size_t) row * (size_t) world.width + (size_t) column];
}

// The state whose next draw is the given one (the step is a bijection of 0 .. 53124).
uint32_t stateBefore (uint32_t target)
{
    // Tries the states in order. As the step is a bijection, the first match is the only one; a
    // target of 53125 or more has none, which records a failure and returns 0 so that the caller
    // can go on.
    for (uint32_t s = 0; s < 53125; ++s)
        if (World1993::next (s) == target)
            return s;
    ADD_FAILURE() << "no state before " << target;
    return 0;
}

// The camera positions the frame checks stand at: a spread over the whole wrapping map.
std::vector<std::pair<int, int>> cameraPlaces()
{
    std::vector<std::pair<int, int>> places;
    // The strides are far apart so that the places do not line up. The mask matters for the second
    // coordinate: for i = 6, 6 * 12011 + 3 = 72069, which wraps to 6533. The two corners added
    // afterwards put the camera where its neighbouring cells lie across the map's edge.
    for (int i = 0; i < 12; ++i)
        places.emplace_back ((i * 5417 + 99) & 0xffff, (i * 12011 + 3) & 0xffff);
    places.emplace_back (0, 0);
    places.emplace_back (65535, 65535);
    return places;
}

// The indices the terrain pass can leave, by style: the ground, through its distance lookup.
bool terrainIndex (int style, int index)
{
    // Style 1 draws its ground straight from the shades 0 to 63, because its entries from 98 up
    // hold the planet. Style 2 has a second ramp for its ground at 162 to 193; in the remaining
    // styles those entries colour the near ridge and so do not count as terrain. The sky's 64 to
    // 95 and the haze at 97 lie outside all three ranges.
    switch (style)
    {
        case 1: return index <= 63;
        case 2: return index >= 98 && index <= 193;
        default: return index >= 98 && index <= 161;
    }
}
} // namespace

TEST (World1993Generator, StepAndSignedByteDisplacement)
{
    for (const uint32_t s : { 0u, 1u, 2u, 26562u, 40000u, 53124u })
        EXPECT_EQ (World1993::next (s), (uint32_t) (((uint64_t) s * 171u + 11213u) % 53125u)) << s;
    EXPECT_EQ (World1993::next (0), 11213u);
    // 53124 is -1 modulo 53125, so the result is 11213 - 171 = 11042.
    EXPECT_EQ (World1993::next (53124), 11042u);

    // 53125 different results that are all below 53125 make the step a permutation of its states.
    // stateBefore relies on this to find exactly one predecessor.
    std::set<uint32_t> images;
    for (uint32_t s = 0; s < 53125; ++s)
        images.insert (World1993::next (s));
    EXPECT_EQ (images.size(), 53125u);
    EXPECT_LT (*images.rbegin(), 53125u);

    struct Case
    {
        uint32_t drawn;
        int strength, expected;
        const char* why;
    };
    // Each expected value is (drawn - 26562) * strength, shifted right by 13 with rounding toward
    // minus infinity, then cut to its low byte and read as signed. Large strengths therefore
    // change sign instead of growing: 415 is 256 + 159, and 159 reads as 159 - 256 = -97.
    const Case cases[] = {
        { 26562, 128, 0, "the middle of the range" },
        { 53124, 1, 3, "26562 >> 13" },
        { 53124, 32, 103, "849984 >> 13" },
        { 53124, 64, -49, "1699968 >> 13 = 207, whose byte reads -49" },
        { 53124, 128, -97, "3399936 >> 13 = 415, byte 159, read -97" },
        { 0, 1, -4, "-26562 >> 13 rounds down" },
        { 0, 64, 48, "-1699968 >> 13 = -208, byte 48" },
        { 0, 128, 96, "-3399936 >> 13 = -416, byte 96" },
        { 30000, 2, 0, "6876 >> 13" },
    };
    for (const auto& c : cases)
    {
        // displacement advances the state first and works from the new value, so it has to be
        // handed the state before the wanted draw. Afterwards the state, passed by reference,
        // equals that draw.
        uint32_t state = stateBefore (c.drawn);
        EXPECT_EQ (World1993::displacement (state, c.strength), c.expected) << c.why;
        EXPECT_EQ (state, c.drawn);
    }
}

TEST (World1993Generation, OneSeedOneWorld)
{
    for (int style = 0; style < 5; ++style)
    {
        SCOPED_TRACE (style);
        // Two separate objects get the same seed, style, size and camera, so a value left
        // uninitialised or carried over between worlds would show up as a difference in one of the
        // hashes.
        auto a = generated (1234, style);
        auto b = generated (1234, style);
        a->resize (50, 5.36);
        b->resize (50, 5.36);
        a->renderAt (4000, 9000);
        b->renderAt (4000, 9000);
        EXPECT_EQ (hashOf (a->heights), hashOf (b->heights));
        EXPECT_EQ (hashOf (a->colours), hashOf (b->colours));
        EXPECT_EQ (hashOf (a->skyMap), hashOf (b->skyMap));
        EXPECT_EQ (hashOf (a->palette), hashOf (b->palette));
        EXPECT_EQ (hashOf (a->nearRidge), hashOf (b->nearRidge));
        EXPECT_EQ (hashOf (a->frame), hashOf (b->frame));

        // Only the low 15 bits of the seed count.
        auto high = generated (32768, style), zero = generated (0, style), one = generated (1, style);
        // 32768 is 2^15, so its low 15 bits are 0 and it must give the world of seed 0. Seed 1
        // differs in a bit that counts, and its maps must differ.
        EXPECT_EQ (hashOf (high->heights), hashOf (zero->heights));
        EXPECT_EQ (hashOf (high->skyMap), hashOf (zero->skyMap));
        EXPECT_EQ (hashOf (high->colours), hashOf (zero->colours));
        EXPECT_NE (hashOf (one->heights), hashOf (zero->heights));
        EXPECT_NE (hashOf (one->skyMap), hashOf (zero->skyMap));

        // A world made again over an old one is the same as a fresh one.
        a->generate (77, (style + 1) % 5);
        // The step before this one made a different style on purpose. For style 2 the object first
        // holds style 3, whose near ridge peaks at 0.4, and style 2 must bring the ridges back to
        // zero. b has been rendered meanwhile, so the comparison also needs renderAt to leave the
        // maps alone.
        a->generate (1234, style);
        EXPECT_EQ (hashOf (a->heights), hashOf (b->heights));
        EXPECT_EQ (hashOf (a->nearRidge), hashOf (b->nearRidge));
    }
}

TEST (World1993Generation, PlasmaFillsEveryCellAndNeverWrites255)
{
    for (const uint32_t seed : { 1u, 999u, 53124u })
    {
        World1993::Map map;
        // 255 marks a cell that is not set yet, and plasma fills just such cells. That is why a
        // result of 255 must not occur: it would be taken for an empty cell. One corner is set
        // beforehand as the value to start from.
        map.fill (255);
        map[0] = 0;
        uint32_t state = seed;
        World1993::plasma (map, state, 0, 0, 256);
        EXPECT_EQ (std::count (map.begin(), map.end(), (uint8_t) 255), 0) << seed;
        // The state is passed by reference and moves on with the draws. The one value given was 0,
        // so a maximum above 100 can only come from the displacements.
        EXPECT_NE (state, seed);
        EXPECT_GT (*std::max_element (map.begin(), map.end()), 100) << "displacements spread the values";
    }
    // A set cell keeps its value.
    World1993::Map map;
    // Cell 128 is column 128 of row 0, the middle of the square's top edge and so a point the
    // subdivision reaches. Its 7 is far from the corner's 128, so overwriting it with an average
    // would be noticed.
    map.fill (255);
    map[0] = 128;
    map[128] = 7;
    uint32_t state = 5;
    World1993::plasma (map, state, 0, 0, 256);
    EXPECT_EQ (map[128], 7);
    EXPECT_EQ (map[0], 128);
}

TEST (World1993Generation, MapsStayInTheirRanges)
{
    for (int style = 0; style < 5; ++style)
        for (const int seed : { 0, 4242, 32767 })
        {
            SCOPED_TRACE (::testing::Message() << "style " << style << " seed " << seed);
            World1993 world;
            // A new world points its haze at index 80, and shape moves it to 97, the palette entry
            // that holds the haze colour.
            EXPECT_EQ (world.hazeIndex, 80);
            // shape leaves out the last smoothing of the heights, so the test can check the ranges
            // first and then run smoothHeights on its own.
            world.shape (seed, style);
            EXPECT_EQ (world.style, style);
            EXPECT_EQ (world.hazeIndex, 97);
            for (auto b : world.skyMap)
            {
                // The sky map holds palette indices directly, and 64 to 95 is the sky ramp. The
                // cast to int makes a failure print a number, since a uint8_t would print as a
                // character.
                ASSERT_TRUE (b >= 64 && b <= 95) << (int) b;
            }
            if (style == 2)
            {
                // In style 2 the colour map tells land from sea: 0 to 31 is land, 65 to 127 is
                // sea. The sea is flat at exactly 128 and land may not lie below it.
                int land = 0, landAbove = 0;
                for (int i = 0; i < World1993::mapCells; ++i)
                {
                    const int h = world.heights[(size_t) i], c = world.colours[(size_t) i];
                    if (c <= 31)
                    {
                        ++land;
                        ASSERT_GE (h, 128) << i;
                        landAbove += h > 128 ? 1 : 0;
                    }
                    else
                    {
                        ASSERT_TRUE (c >= 65 && c <= 127) << "sea colour " << c << " at " << i;
                        ASSERT_EQ (h, 128) << i;
                    }
                }
                // 4096 is a sixteenth of the 65536 cells, so land stays a small part of the map;
                // the lower bound rules out a map that is nearly all sea.
                EXPECT_LE (land, 4096);
                EXPECT_GT (land, 1000);
                // Land one step above the sea level halves to 128 itself.
                EXPECT_GT (landAbove, land / 2);
            }
            else
            {
                for (int i = 0; i < World1993::mapCells; ++i)
                {
                    // Outside style 2 the heights span 64 levels, 96 to 159, and the colours stay
                    // within the 64 ground shades at the start of the palette.
                    ASSERT_TRUE (world.heights[(size_t) i] >= 96 && world.heights[(size_t) i] <= 159) << i;
                    ASSERT_LE (world.colours[(size_t) i], 63) << i;
                }
            }
            const auto peak = [] (const World1993::Profile& p) { return *std::max_element (p.begin(), p.end()); };
            const auto low = [] (const World1993::Profile& p) { return *std::min_element (p.begin(), p.end()); };
            if (style == 0 || style == 3 || style == 4)
            {
                // The ridge profiles are scaled so that their highest point meets a fixed share,
                // 0.4 for the near and 0.12 for the far one. What falls under the threshold is cut
                // to exactly 0, which is why the count below can compare floats for equality.
                EXPECT_GE (low (world.nearRidge), 0.0f);
                EXPECT_GE (low (world.farRidge), 0.0f);
                EXPECT_NEAR (peak (world.nearRidge), 0.4f, 1e-6);
                EXPECT_NEAR (peak (world.farRidge), 0.12f, 1e-6);
                EXPECT_GT (std::count (world.nearRidge.begin(), world.nearRidge.end(), 0.0f), 0) << "gaps below the threshold";
            }
            else
            {
                EXPECT_EQ (peak (world.nearRidge), 0.0f);
                EXPECT_EQ (peak (world.farRidge), 0.0f);
            }

            // The last smoothing averages 2 x 2 blocks, so the ranges hold after it too.
            const auto before = world.heights;
            world.smoothHeights();
            for (int i = 0; i < World1993::mapCells; ++i)
            {
                // A cell becomes the mean of itself, its right neighbour and the two cells below
                // them, with the fraction dropped: 96 + 97 + 97 + 97 = 387 gives 96. A mean cannot
                // leave the range of its four inputs.
                const int expected = (before[(size_t) ((i + 257) & 0xffff)] + before[(size_t) ((i + 256) & 0xffff)]
                                      + before[(size_t) ((i + 1) & 0xffff)] + before[(size_t) i])
                                     >> 2;
                // In place: the cells after i are not yet smoothed when i is.
                if (i < World1993::mapCells - 257)
                {
                    // The last 257 cells are left out because their neighbours wrap round to the
                    // map's start, which has been smoothed by then, so the copy no longer predicts
                    // them. Cell 65278 still reads 65535 at most; cell 65279 would read cell 0.
                    ASSERT_EQ (world.heights[(size_t) i], expected) << i;
                }
            }
        }
}

TEST (World1993Palette, RangeEndsFollowTheirFormulas)
{
    using Rgb = std::array<double, 3>;
    // Smoothstep: 0 up to t = 0, 1 from t = 1, with level ends between. In the ground ramps (i -
    // 18) / 22 keeps entries 0 to 18 at the first colour and 40 to 63 at the second, with the
    // change in between.
    const auto smooth = [] (double t) {
        t = std::clamp (t, 0.0, 1.0);
        return t * t * (3 - 2 * t);
    };
    // The second argument is the difference to the end colour, not the end colour itself. The
    // sky's red runs from 0.68 to 0.68 + 0.13 = 0.81.
    const auto line = [] (Rgb a, Rgb d, double g) { return Rgb { a[0] + d[0] * g, a[1] + d[1] * g, a[2] + d[2] * g }; };
    const Rgb black { 0, 0, 0 };

    // Style 0.
    const auto plains = [&] (int i) -> Rgb {
        if (i < 64)
        {
            const double s = smooth ((i - 18) / 22.0);
            return { 0.5777 + (0.77 - 0.5777) * s, 0.3441 + 0.1859 * s, 0.1897 + 0.1603 * s };
        }
        if (i < 96)
            return line ({ 0.68, 0.48, 0.35 }, { 0.13, 0.10, 0.05 }, (i - 64) / 31.0);
        if (i == 97)
            return { 0.77, 0.53, 0.35 };
        // Two ramps that meet: at entry 122 the first would reach 0.17 + 0.30 = 0.47, which is
        // where the second starts.
        if (i >= 98 && i < 162)
            return i - 98 < 24 ? line ({ 0.17, 0.08, 0.03 }, { 0.30, 0.16, 0.07 }, (i - 98) / 24.0)
                               : line ({ 0.47, 0.24, 0.10 }, { 0.30, 0.29, 0.25 }, (i - 122) / 39.0);
        if (i >= 162 && i < 194)
            return line ({ 0.34, 0.20, 0.12 }, { 0.46, 0.32, 0.20 }, (i - 162) / 31.0);
        if (i >= 194 && i < 226)
            return line ({ 0.62, 0.43, 0.30 }, { 0.18, 0.17, 0.14 }, (i - 194) / 31.0);
        return black;
    };

    // Style 1: ice, no air, the banded planet and its spot.
    const auto band1 = [&] (int band, int shade) -> Rgb {
        // Turns the band number into the latitude of its middle, in radians. Band 0 gives (0.5 /
        // 24 - 0.5) * pi, about -1.505, and band 12 about 0.065.
        const double b = ((band + 0.5) / 24 - 0.5) * pi;
        double c = 0.7 * smooth ((0.5 * std::sin (14 * b + 0.6) + 0.3) / 0.6) + 0.3 * (0.5 * std::sin (31 * b + 1.7) + 0.5);
        // The negative divisor turns the step round: 1 at the equator, 0 from a latitude of 0.08
        // outward. So just bands 11 and 12 are lightened, by a weight of about 0.09.
        const double eq = smooth ((std::abs (b) - 0.08) / -0.08);
        c = c * (1 - eq) + 0.85 * eq;
        Rgb col { 0.56 + 0.39 * c, 0.36 + 0.54 * c, 0.24 + 0.56 * c };
        // Moves the colour a share w of the way to t. The calls build on one another, so their
        // order matters: the polar tints act on a colour the earlier ones have already changed.
        const auto toward = [&] (Rgb t, double w) {
            for (int k = 0; k < 3; ++k)
                col[(size_t) k] += (t[(size_t) k] - col[(size_t) k]) * w;
        };
        // The weight rises from a = 0.35 to 0.45 and falls back to 0 at 0.6, reaching one half at
        // its peak. This gives two stripes on either side of latitude -0.12.
        const double a = std::abs (b + 0.12);
        toward ({ 0.74, 0.62, 0.50 }, (1 - smooth ((a - 0.45) / 0.15)) * 0.5 * smooth ((a - 0.35) / 0.1));
        toward ({ 0.78, 0.70, 0.58 }, smooth ((std::abs (b) - 0.9) / 0.4));
        toward ({ 0.62, 0.60, 0.68 }, smooth ((std::abs (b) - 1.15) / 0.3));
        // Six shades run from 0.045 to 1.295. The brightest goes beyond 1, so the comparison
        // clamps each channel before rounding it.
        const double f = shade * 1.25 / 5 + 0.045;
        return { col[0] * f, col[1] * f, col[2] * f };
    };
    const auto ice = [&] (int i) -> Rgb {
        if (i < 32)
            return line ({ 0.15, 0.23, 0.40 }, { 0.55, 0.54, 0.47 }, i / 32.0);
        if (i < 64)
            return line ({ 0.70, 0.77, 0.87 }, { 0.30, 0.23, 0.13 }, (i - 32) / 31.0);
        if (i == 97)
            return { 0.59, 0.67, 0.80 };
        // 24 bands of six shades fill 98 to 241. Entry 161 is 63 places in: band 10, shade 3.
        if (i >= 98 && i < 242)
            return band1 ((i - 98) / 6, (i - 98) % 6);
        if (i >= 242 && i < 248)
        {
            const double f = (i - 242) * 1.25 / 5 + 0.045;
            return { 0.80 * f, 0.48 * f, 0.36 * f };
        }
        return black;
    };

    // Style 2: sea, land and the ringed planet in linear light.
    const Rgb base { std::pow (0.605, 2.2), std::pow (0.395, 2.2), std::pow (0.185, 2.2) };
    // Mixes in linear light and converts back with the power 1 / 2.2. c must be linear already; a
    // share of 0 gives the haze colour back unchanged.
    const auto haze = [&] (Rgb c, double share) {
        Rgb out;
        for (int k = 0; k < 3; ++k)
            out[(size_t) k] = std::pow (base[(size_t) k] + share * (c[(size_t) k] - base[(size_t) k]), 1 / 2.2);
        return out;
    };
    const auto titan = [&] (int i) -> Rgb {
        if (i < 64)
        {
            const double s = smooth ((i - 18) / 22.0);
            return { 0.2794 + 0.3206 * s, 0.1863 + 0.3138 * s, 0.0978 + 0.4222 * s };
        }
        if (i < 96)
            return line ({ 0.40, 0.25, 0.12 }, { 0.41, 0.29, 0.13 }, (i - 64) / 31.0);
        if (i == 97)
            return { 0.65, 0.55, 0.70 };
        if (i >= 98 && i < 162)
            return i - 98 < 32 ? line ({ 0.12, 0.08, 0.05 }, { 0.30, 0.20, 0.09 }, (i - 98) / 32.0)
                               : line ({ 0.42, 0.28, 0.14 }, { 0.18, 0.14, 0.09 }, (i - 130) / 31.0);
        // This ramp runs backwards: entry 162 is the brightest, with red at 0.50, and 193 the
        // darkest at 0.12.
        if (i >= 162 && i < 194)
            return line ({ 0.12, 0.08, 0.07 }, { 0.38, 0.27, 0.13 }, (193 - i) / 31.0);
        if (i >= 194 && i < 242)
        {
            // Twelve bands of four shades fill 194 to 241. Entry 225 is 31 places in: band 7,
            // shade 3, at v = 7.5 / 12 * 2 - 1 = 0.25.
            const int band = (i - 194) / 4, u = (i - 194) % 4;
            const double v = (band + 0.5) / 12 * 2 - 1;
            const double h = std::clamp (0.5 + 0.17 * std::sin (8.5 * v + 0.7) + 0.08 * std::sin (21 * v + 2), 0.0, 1.0);
            const double w = smooth ((std::abs (v) - 0.75) / 0.2);
            const Rgb c { (0.66 + 0.16 * h) * (1 - w) + 0.55 * w, 0.85 * ((0.56 + 0.18 * h) * (1 - w) + 0.56 * w),
                          0.65 * ((0.40 + 0.16 * h) * (1 - w) + 0.62 * w) };
            const double f = u * 0.956 / 3 + 0.044;
            return haze ({ f * c[0], f * c[1], f * c[2] }, 0.336);
        }
        if (i >= 242 && i < 245)
        {
            const double o = 0.75 + 0.1 * (i - 242);
            return haze ({ 0.7 * o, 0.527 * o, 0.312 * o }, 0.21);
        }
        return black;
    };

    const std::function<Rgb (int)> formulas[] = { plains, ice, titan };
    // The first and last entries of the ranges, where an offset by one would show, and a few from
    // inside them. Entry 96 is missing because the formulas do not describe it; it is checked by
    // itself below.
    const int ends[] = { 0, 63, 64, 95, 97, 98, 161, 162, 193, 194, 225, 226, 241, 242, 244, 247, 30, 130, 200, 255 };
    for (int style = 0; style < 3; ++style)
    {
        const auto world = generated (9, style);
        for (const int i : ends)
        {
            const auto rgb = formulas[style](i);
            const juce::Colour expected ((uint8_t) std::lround (std::clamp (rgb[0], 0.0, 1.0) * 255),
                                         (uint8_t) std::lround (std::clamp (rgb[1], 0.0, 1.0) * 255),
                                         (uint8_t) std::lround (std::clamp (rgb[2], 0.0, 1.0) * 255));
            EXPECT_TRUE (qmtest::near (juce::Colour (world->palette[(size_t) i]), expected, 1))
                << "style " << style << " entry " << i << ": " << juce::Colour (world->palette[(size_t) i]).toDisplayString (true)
                << " for " << expected.toDisplayString (true);
        }
        EXPECT_EQ (world->palette[96], 0xffffffffu) << "white";
    }

    // Styles 3 and 4: the same layout, their own ramps and haze.
    const juce::Colour hazes[] = { juce::Colour::fromFloatRGBA (0.30f, 0.12f, 0.16f, 1.0f), juce::Colour::fromFloatRGBA (0.06f, 0.40f, 0.44f, 1.0f) };
    for (int style = 3; style < 5; ++style)
    {
        const auto world = generated (9, style);
        EXPECT_TRUE (qmtest::near (juce::Colour (world->palette[97]), hazes[style - 3], 1)) << style;
        for (int i = 226; i < 256; ++i)
            EXPECT_EQ (world->palette[(size_t) i], 0xff000000u) << style << " entry " << i;
        for (int i = 0; i < 226; ++i)
            EXPECT_EQ (world->palette[(size_t) i] >> 24, 0xffu) << "opaque";
        // For these two styles the direction of each ramp is checked, not its colours: the last
        // entry must be brighter than the first.
        const auto brightness = [&] (int i) { return juce::Colour (world->palette[(size_t) i]).getPerceivedBrightness(); };
        EXPECT_LT (brightness (0), brightness (63)) << "ground shades";
        EXPECT_LT (brightness (64), brightness (95)) << "sky";
        EXPECT_LT (brightness (98), brightness (161)) << "distance ramp";
        EXPECT_LT (brightness (162), brightness (193)) << "near ridge";
        EXPECT_NE (world->palette[0], generated (9, 0)->palette[0]);
    }
}

TEST (World1993Resize, SizesFromTheHeight)
{
    struct Case
    {
        int height;
        double aspect;
        int width, rows, horizon, skyRows, groundRows;
        double xStretch;
    };
    // Odd heights drop to the even one below, 51 to 50, and anything under 2 becomes 2. The width
    // follows from the rows and not from the aspect. xStretch is width / rows / aspect, or 1 when
    // the aspect is not positive: 10 / 2 / 1.0 = 5. groundRows is a fifth of the rows, rounded:
    // 418 gives 83.6, so 84.
    const Case cases[] = {
        { 50, 5.36, 268, 50, 25, 24, 10, 268.0 / 50 / 5.36 },
        { 51, 5.36, 268, 50, 25, 24, 10, 268.0 / 50 / 5.36 },
        { 418, 2.0, 2234, 418, 209, 207, 84, 2234.0 / 418 / 2.0 },
        { 209, 0.0, 1112, 208, 104, 103, 42, 1.0 },
        { 200, -1.0, 1070, 200, 100, 99, 40, 1.0 },
        { 1, 1.0, 10, 2, 1, 0, 0, 5.0 },
        { -7, 0.0, 10, 2, 1, 0, 0, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        World1993 world;
        world.resize (c.height, c.aspect);
        EXPECT_EQ (world.width, c.width);
        EXPECT_EQ (world.height, c.rows);
        EXPECT_EQ (world.horizon, c.horizon);
        EXPECT_EQ (world.skyRows, c.skyRows);
        EXPECT_EQ (world.groundRows, c.groundRows);
        EXPECT_DOUBLE_EQ (world.rowScale, c.rows / 200.0);
        EXPECT_DOUBLE_EQ (world.xStretch, c.xStretch);
        EXPECT_EQ (world.frame.size(), (size_t) (c.width * c.rows));
        EXPECT_EQ (world.columnTop.size(), (size_t) c.width);
        EXPECT_EQ (world.columnColour.size(), (size_t) c.width);
    }

    // Before the first resize a frame draws nothing.
    auto world = generated (5, 0);
    world->renderAt (100, 100);
    EXPECT_TRUE (world->frame.empty());
    EXPECT_EQ (world->width, 0);
}

TEST (World1993Frame, EyeHeightIsBilinearAndSaturates)
{
    World1993 world;
    world.heights.fill (100);
    // The eye stands 6400 above the ground, which is 25 height levels of 256. On flat ground the
    // position makes no difference: 100 * 256 + 6400 = 32000.
    EXPECT_EQ (world.heightAt (12345, 54321), 100 * 256 + 6400);
    // A slope along the columns and rows around cell (row 3, column 7).
    world.heights[3 * 256 + 8] = 116;
    world.heights[4 * 256 + 7] = 132;
    world.heights[4 * 256 + 8] = 148;
    for (const auto& [fx, fy] : { std::pair { 0, 0 }, { 8, 0 }, { 0, 8 }, { 15, 15 }, { 4, 12 } })
    {
        // A cell is 16 positions wide. For (4, 12), top = 104 and bottom = 136, so the height is
        // 104 + 32 * 12 / 16 = 128 and the eye 39168. The chosen corner heights keep each of these
        // results whole, so the cast to int loses nothing.
        const double top = 100 + (116 - 100) * fx / 16.0, bottom = 132 + (148 - 132) * fx / 16.0;
        const double expected = (top + (bottom - top) * fy / 16.0) * 256 + 6400;
        EXPECT_EQ (world.heightAt (7 * 16 + fx, 3 * 16 + fy), (int) expected) << fx << ", " << fy;
    }
    // Positions wrap at 256 cells.
    EXPECT_EQ (world.heightAt (7 * 16 + 4 + 65536, 3 * 16 + 12 - 65536), world.heightAt (7 * 16 + 4, 3 * 16 + 12));

    // Over the highest ground the eye saturates instead of wrapping.
    world.heights.fill (255);
    EXPECT_EQ (world.heightAt (0, 0), 65535);
    // 231 is the lowest level that saturates: 231 * 256 + 6400 = 65536, one above the limit. 230
    // gives 65280 and passes through unchanged.
    world.heights.fill (231);
    EXPECT_EQ (world.heightAt (500, 500), 65535);
    world.heights.fill (230);
    EXPECT_EQ (world.heightAt (500, 500), 230 * 256 + 6400);
}

TEST (World1993Frame, SkyHazeGroundAndTerrain)
{
    for (const int rows : { 50, 418 })
        for (int style = 0; style < 3; ++style)
        {
            SCOPED_TRACE (::testing::Message() << rows << " rows, style " << style);
            auto world = generated (321, style);
            world->resize (rows, 5.3451);

            // Wherever the camera stands, the bottom row is terrain, never sky or haze.
            for (const auto& [x, y] : cameraPlaces())
            {
                world->renderAt (x, y);
                for (int column = 0; column < world->width; ++column)
                    ASSERT_TRUE (terrainIndex (style, pixel (*world, column, world->height - 1)))
                        << "at " << x << ", " << y << " column " << column << ": " << (int) pixel (*world, column, world->height - 1);
            }

            // The sky object's centre.
            world->renderAt (20000, 3000);
            if (style == 1)
            {
                // The centre is given as shares of the frame, measured upward from the horizon, so
                // one formula serves both sizes: for 418 rows, 209 - 0.152 * 418 rounds to row
                // 145.
                const int cx = (int) (0.7063 * world->width), cy = (int) std::lround (world->horizon - 0.152 * world->height);
                const int centre = pixel (*world, cx, cy);
                EXPECT_TRUE (centre >= 98 && centre <= 247) << centre;
            }
            if (style == 2)
            {
                const int cx = (int) std::lround (0.39328 * world->width), cy = (int) std::lround (world->horizon - 0.15346 * world->height);
                const int centre = pixel (*world, cx, cy);
                EXPECT_TRUE (centre >= 194 && centre <= 241) << centre;
                // The ring line beside the disc, in front of it along the ring plane.
                const double radius = 0.06951 * world->height;
                int ringPixels = 0;
                for (double along = 1.3; along <= 2.1; along += 0.05)
                {
                    // Samples run outward from the disc along a line tilted by 13 degrees. x
                    // carries xStretch to allow for pixels that are not square. y is negative and
                    // is subtracted from the row, so the samples fall below the centre, to its
                    // right.
                    const double x = along * std::cos (13 * pi / 180) * radius * world->xStretch;
                    const double y = -along * std::sin (13 * pi / 180) * radius;
                    const int index = pixel (*world, (int) std::lround (0.39328 * world->width + x), (int) std::lround (world->horizon - 0.15346 * world->height - y));
                    ringPixels += index >= 242 && index <= 244 ? 1 : 0;
                }
                EXPECT_GT (ringPixels, 8);
            }

            // Flat ground below the eye and no ridges: nothing rises above the horizon.
            world->heights.fill (120);
            world->nearRidge.fill (0.0f);
            world->farRidge.fill (0.0f);
            world->renderAt (1000, 2000);
            // The strip between the sky and the horizon is one row for 50 rows (24 to 25) and two
            // for 418 (207 to 209). With the terrain and ridges out of the way it must show pure
            // haze.
            for (int row = world->skyRows; row < world->horizon; ++row)
                for (int column = 0; column < world->width; ++column)
                    ASSERT_EQ (pixel (*world, column, row), world->hazeIndex) << row << ", " << column;
            if (style == 0)
            {
                std::vector<double> means;
                for (int row = 0; row < world->skyRows; ++row)
                {
                    double sum = 0;
                    for (int column = 0; column < world->width; ++column)
                    {
                        const int index = pixel (*world, column, row);
                        ASSERT_TRUE (index >= 64 && index <= 95) << row << ", " << column << ": " << index;
                        sum += index;
                    }
                    means.push_back (sum / world->width);
                }
                // Averages over a quarter of the sky rows, 6 of 24 or 51 of 207, even out the
                // clouds' pattern. The means are of indices, which can stand for brightness
                // because the sky ramp gets lighter as the index rises.
                const size_t quarter = std::max<size_t> (1, means.size() / 4);
                const double top = std::accumulate (means.begin(), means.begin() + (long) quarter, 0.0) / (double) quarter;
                const double bottom = std::accumulate (means.end() - (long) quarter, means.end(), 0.0) / (double) quarter;
                EXPECT_GT (bottom, top + 6) << "the sky brightens toward the horizon";
                EXPECT_GT (means.back(), means.front());
            }
        }
}

TEST (World1993Frame, GoldenFramesOfTheThreeStyles)
{
    for (int style = 0; style < 3; ++style)
    {
        auto world = generated (2718, style);
        world->resize (50, 5.3451);
        world->renderAt (30000, 12000);
        const auto name = "world1993-style" + juce::String (style);
        // The picture is saved before the comparison, so it is there to look at whatever the
        // comparison finds.
        qmtest::saveShot (pictureOf (*world), name);
        expectMatchesGolden (pictureOf (*world), "gl", name);

        // The windscreen's full height, for a look by eye.
        world->resize (418, 5.3451);
        world->renderAt (30000, 12000);
        qmtest::saveShot (pictureOf (*world), name + "-418");
    }
}
