/*
 * Builds a wrapping plasma landscape from a seed and draws it in software into a frame of palette
 * indexes, one byte per pixel. generate fills the palette, sky map, heights, ground colours and
 * ridge profiles; resize sets the frame and every scale the drawing uses, so both must run before
 * renderAt gives a meaningful picture. renderAt takes the eye height from the height map, then
 * paints back to front: sky and backdrop, planet or ridges, then terrain. The index ranges the
 * palette writers fill are the same ones the drawing passes add to their bases, so a range moved
 * in one place must move in the other.
 */
#include "gl/World1993.h"

#include <algorithm>
#include <cmath>

namespace scenery
{
namespace
{
constexpr double pi = 3.14159265358979323846;
// Cell indexes are wrapped by masking, which works only while the number of map cells is a power
// of two.
constexpr int cellMask = World1993::mapCells - 1;

double clamp01 (double v)
{
    return std::clamp (v, 0.0, 1.0);
}

// Takes any t: the ramp is flat at 0 below zero and at 1 above one, so callers pass unclamped
// ratios such as (i - 18) / 22.
double smoothstep (double t)
{
    t = clamp01 (t);
    return t * t * (3.0 - 2.0 * t);
}

double mix (double a, double b, double t)
{
    return a + (b - a) * t;
}

uint8_t toByte (double v)
{
    return (uint8_t) std::lround (clamp01 (v) * 255.0);
}

// Packs as 0xAARRGGBB with full alpha. Each channel is clamped first, so callers may pass factors
// that overshoot 1.
uint32_t opaque (double r, double g, double b)
{
    return 0xff000000u | ((uint32_t) toByte (r) << 16) | ((uint32_t) toByte (g) << 8) | (uint32_t) toByte (b);
}

// A straight ramp from one colour to another.
struct Ramp
{
    // The d fields are the change over the whole ramp, not its end colour: at (1) gives r + dr.
    double r, g, b, dr, dg, db;
    uint32_t at (double t) const { return opaque (r + dr * t, g + dg * t, b + db * t); }
};

// Where a style's colours go: the same layout for every style but the planets'.
struct Look
{
    Ramp groundLow, groundHigh;     // ground shades 0 .. 63, blended by smoothstep ((i - 18) / 22)
    Ramp sky;                       // 64 .. 95
    double haze[3];                 // 97
    Ramp distanceNear, distanceFar; // 98 .. 121 and 122 .. 161
    Ramp nearRidge, farRidge;       // 162 .. 193 and 194 .. 225
};

// Ground shades as one ramp over smoothstep: low is the start, high the end.
constexpr Look plainsLook { { 0.5777, 0.3441, 0.1897, 0, 0, 0 },
                            { 0.77, 0.53, 0.35, 0, 0, 0 },
                            { 0.68, 0.48, 0.35, 0.13, 0.10, 0.05 },
                            { 0.77, 0.53, 0.35 },
                            { 0.17, 0.08, 0.03, 0.30, 0.16, 0.07 },
                            { 0.47, 0.24, 0.10, 0.30, 0.29, 0.25 },
                            { 0.34, 0.20, 0.12, 0.46, 0.32, 0.20 },
                            { 0.62, 0.43, 0.30, 0.18, 0.17, 0.14 } };

// Styles 3 and 4 are ours: a dusk of violet and rust, and a teal shore.
constexpr Look duskLook { { 0.30, 0.16, 0.18, 0, 0, 0 },
                          { 0.60, 0.34, 0.32, 0, 0, 0 },
                          { 0.12, 0.05, 0.10, 0.30, 0.10, 0.12 },
                          { 0.30, 0.12, 0.16 },
                          { 0.06, 0.03, 0.05, 0.14, 0.06, 0.08 },
                          { 0.20, 0.09, 0.13, 0.30, 0.14, 0.12 },
                          { 0.10, 0.05, 0.08, 0.30, 0.12, 0.14 },
                          { 0.22, 0.09, 0.13, 0.14, 0.06, 0.06 } };

// In each of these looks the near distance ramp ends on the colour where the far one starts, here
// 0.03 + 0.08 = 0.11 in red. Keep that when changing either, or a seam shows in the ground at
// entry 122.
constexpr Look tealLook { { 0.20, 0.42, 0.40, 0, 0, 0 },
                          { 0.50, 0.67, 0.60, 0, 0, 0 },
                          { 0.02, 0.22, 0.26, 0.08, 0.22, 0.22 },
                          { 0.06, 0.40, 0.44 },
                          { 0.03, 0.10, 0.10, 0.08, 0.16, 0.16 },
                          { 0.11, 0.26, 0.26, 0.15, 0.22, 0.20 },
                          { 0.08, 0.25, 0.26, 0.20, 0.25, 0.24 },
                          { 0.10, 0.33, 0.36, 0.10, 0.10, 0.10 } };

void writeLook (std::array<uint32_t, 256>& palette, const Look& look)
{
    for (int i = 0; i < 64; ++i)
    {
        // Up to shade 18 this is the low colour alone and from 40 the high one; shade 29 is an
        // even mix.
        const double s = smoothstep ((i - 18) / 22.0);
        const auto& a = look.groundLow;
        const auto& b = look.groundHigh;
        palette[(size_t) i] = opaque (mix (a.r, b.r, s), mix (a.g, b.g, s), mix (a.b, b.b, s));
    }
    for (int i = 0; i < 32; ++i)
        palette[(size_t) (64 + i)] = look.sky.at (i / 31.0);
    palette[97] = opaque (look.haze[0], look.haze[1], look.haze[2]);
    // The near ramp divides by 24 and so stops one step short of its end, which entry 122 then
    // supplies as the start of the far ramp.
    for (int i = 0; i < 64; ++i)
        palette[(size_t) (98 + i)] = i < 24 ? look.distanceNear.at (i / 24.0) : look.distanceFar.at ((i - 24) / 39.0);
    for (int i = 0; i < 32; ++i)
    {
        palette[(size_t) (162 + i)] = look.nearRidge.at (i / 31.0);
        palette[(size_t) (194 + i)] = look.farRidge.at (i / 31.0);
    }
}

// The banded giant planet of style 1: 24 bands of 6 shades from 98, its spot's 6 from 242.
void writeIcePalette (std::array<uint32_t, 256>& palette)
{
    // The two ramps meet at shade 32: 0.15 + 0.55 = 0.70 in red, and likewise in the other
    // channels.
    for (int i = 0; i < 64; ++i)
        palette[(size_t) i] = i < 32 ? Ramp { 0.15, 0.23, 0.40, 0.55, 0.54, 0.47 }.at (i / 32.0)
                                     : Ramp { 0.70, 0.77, 0.87, 0.30, 0.23, 0.13 }.at ((i - 32) / 31.0);
    for (int i = 64; i < 96; ++i)
        palette[(size_t) i] = opaque (0, 0, 0); // no air
    palette[97] = opaque (0.59, 0.67, 0.80);
    for (int band = 0; band < 24; ++band)
    {
        // The latitude in radians at the band's middle, south pole first. drawBandedPlanet turns a
        // latitude back into a band with the inverse of this formula, so the two must agree on 24
        // bands.
        const double b = ((band + 0.5) / 24.0 - 0.5) * pi;
        double c = 0.7 * smoothstep ((0.5 * std::sin (14.0 * b + 0.6) + 0.3) / 0.6) + 0.3 * (0.5 * std::sin (31.0 * b + 1.7) + 0.5);
        // The negative divisor turns the ramp round: full weight at the equator, none from 0.08
        // radians out. Only the two bands beside the equator, at 0.065, are touched, with a weight
        // of about 0.09.
        c = mix (c, 0.85, smoothstep ((std::abs (b) - 0.08) / -0.08));
        double rgb[3] = { 0.56 + 0.39 * c, 0.36 + 0.54 * c, 0.24 + 0.56 * c };
        const double belt = std::abs (b + 0.12);
        // Nonzero only where the distance from latitude -0.12 lies between 0.35 and 0.6, which
        // makes a belt on either side of it; the weight peaks at one half.
        const double beltWeight = (1.0 - smoothstep ((belt - 0.45) / 0.15)) * 0.5 * smoothstep ((belt - 0.35) / 0.1);
        const double toward[3][3] = { { 0.74, 0.62, 0.50 }, { 0.78, 0.70, 0.58 }, { 0.62, 0.60, 0.68 } };
        const double weights[3] = { beltWeight, smoothstep ((std::abs (b) - 0.9) / 0.4), smoothstep ((std::abs (b) - 1.15) / 0.3) };
        // The mixes are applied in turn, so the polar tint, coming last, covers the others where
        // their weights overlap.
        for (int w = 0; w < 3; ++w)
            for (int ch = 0; ch < 3; ++ch)
                rgb[ch] = mix (rgb[ch], toward[w][ch], weights[w]);
        for (int shade = 0; shade < 6; ++shade)
        {
            // The factors run from 0.045 to 1.295. The brightest shade may pass 1 in a channel and
            // is cut off in opaque.
            const double f = shade * 1.25 / 5.0 + 0.045;
            palette[(size_t) (98 + 6 * band + shade)] = opaque (rgb[0] * f, rgb[1] * f, rgb[2] * f);
        }
    }
    for (int shade = 0; shade < 6; ++shade)
    {
        const double f = shade * 1.25 / 5.0 + 0.045;
        palette[(size_t) (242 + shade)] = opaque (0.80 * f, 0.48 * f, 0.36 * f);
    }
}

// Style 2: sea and land, and the ringed planet seen through an orange haze in linear light.
void writeTitanPalette (std::array<uint32_t, 256>& palette)
{
    for (int i = 0; i < 64; ++i)
    {
        const double s = smoothstep ((i - 18) / 22.0);
        palette[(size_t) i] = opaque (0.2794 + 0.3206 * s, 0.1863 + 0.3138 * s, 0.0978 + 0.4222 * s);
    }
    for (int i = 0; i < 32; ++i)
        palette[(size_t) (64 + i)] = Ramp { 0.40, 0.25, 0.12, 0.41, 0.29, 0.13 }.at (i / 31.0);
    palette[97] = opaque (0.65, 0.55, 0.70);
    for (int i = 0; i < 64; ++i)
        palette[(size_t) (98 + i)] = i < 32 ? Ramp { 0.12, 0.08, 0.05, 0.30, 0.20, 0.09 }.at (i / 32.0)
                                            : Ramp { 0.42, 0.28, 0.14, 0.18, 0.14, 0.09 }.at ((i - 32) / 31.0);
    // Written backwards, dark at 193 and bright at 162, because drawTerrain maps land shade k to
    // 193 - k.
    for (int j = 0; j < 32; ++j)
        palette[(size_t) (193 - j)] = Ramp { 0.12, 0.08, 0.07, 0.38, 0.27, 0.13 }.at (j / 31.0);

    // The haze colour is raised to 2.2 to bring it into linear light, mixed there, and the result
    // is brought back with 1 / 2.2. The colours passed in are taken as linear already.
    const double base[3] = { std::pow (0.605, 2.2), std::pow (0.395, 2.2), std::pow (0.185, 2.2) };
    const auto throughHaze = [&] (const double* colour, double share) {
        double out[3];
        for (int ch = 0; ch < 3; ++ch)
            out[ch] = std::pow (std::max (0.0, base[ch] + share * (colour[ch] - base[ch])), 1.0 / 2.2);
        return opaque (out[0], out[1], out[2]);
    };
    for (int band = 0; band < 12; ++band)
    {
        const double v = (band + 0.5) / 12.0 * 2.0 - 1.0;
        const double h = clamp01 (0.5 + 0.17 * std::sin (8.5 * v + 0.7) + 0.08 * std::sin (21.0 * v + 2.0));
        const double w = smoothstep ((std::abs (v) - 0.75) / 0.2);
        const double colour[3] = { mix (0.66 + 0.16 * h, 0.55, w), 0.85 * mix (0.56 + 0.18 * h, 0.56, w),
                                   0.65 * mix (0.40 + 0.16 * h, 0.62, w) };
        for (int u = 0; u < 4; ++u)
        {
            // Brightness 0.044 to 1 in four steps. drawRingedPlanet undoes this with (shade -
            // 0.044) / 0.956 before it picks a step, so change the constants in both places.
            const double f = u * 0.956 / 3.0 + 0.044;
            const double lit[3] = { f * colour[0], f * colour[1], f * colour[2] };
            palette[(size_t) (194 + 4 * band + u)] = throughHaze (lit, 0.336);
        }
    }
    for (int u = 0; u < 3; ++u)
    {
        const double o = 0.75 + 0.1 * u;
        const double ring[3] = { 0.7 * o, 0.527 * o, 0.312 * o };
        palette[(size_t) (242 + u)] = throughHaze (ring, 0.21);
    }
}

// Ordered-dither thresholds of the 4 x 4 Bayer matrix.
double ditherAt (int row, int column)
{
    static constexpr int bayer[4][4] = { { 0, 8, 2, 10 }, { 12, 4, 14, 6 }, { 3, 11, 1, 9 }, { 15, 7, 13, 5 } };
    return (bayer[row & 3][column & 3] + 0.5) / 16.0;
}

// Slice distances of the terrain pass in cells, slice 1 first.
constexpr std::array<int, 61> sliceDistances = [] {
    // Entry 0 stays 0 and is not used by the terrain loop. Steps widen with distance: entries 1 to
    // 40 go by one cell, 41 to 50 by two, 51 to 60 by four.
    std::array<int, 61> d {};
    int s = 1;
    for (int f = 1; f <= 40; ++f)
        d[(size_t) s++] = f;
    for (int f = 42; f <= 60; f += 2)
        d[(size_t) s++] = f;
    for (int f = 64; f <= 100; f += 4)
        d[(size_t) s++] = f;
    return d;
}();
static_assert (sliceDistances[60] == 100 && sliceDistances[50] == 60 && sliceDistances[40] == 40);

// Reads between samples by linear interpolation. Positions outside the profile repeat its end
// sample, so the slope probes 24 samples to either side need no checks at the picture's edges.
double profileAt (const World1993::Profile& profile, double c)
{
    const auto sample = [&] (double i) { return (double) profile[(size_t) std::clamp ((int) i, 0, World1993::ridgeSamples - 1)]; };
    const double i = std::floor (c);
    return mix (sample (i), sample (i + 1), c - i);
}
} // namespace

// A linear congruential step whose result is below 53125. Map and ridges depend on the exact
// sequence, so one extra or missing call changes everything drawn from the stream after it.
uint32_t World1993::next (uint32_t state) noexcept
{
    return (state * 171u + 11213u) % 53125u;
}

int World1993::displacement (uint32_t& state, int strength) noexcept
{
    // At strength 32 the offset stays within about 103 either way and fits a signed byte; at 64 it
    // can reach 207 and wraps, so the coarse levels jump rather than swing wide.
    state = next (state);
    // The low byte of the product, read as signed: large strengths wrap, as they always did.
    return (int) (int8_t) (uint8_t) ((((int) state - 26562) * strength) >> 13);
}

// Midpoint displacement on a map that wraps at 256. On the first call, with size 256, all four
// corners are the same cell, which is what makes the map tile. The recursion order is part of the
// result, since the squares share one random state.
void World1993::plasma (Map& map, uint32_t& state, int x, int y, int size)
{
    const int half = size / 2;
    const int mx = (x + half) & 255, my = (y + half) & 255, x2 = (x + size) & 255, y2 = (y + size) & 255;
    const auto at = [&] (int column, int row) -> uint8_t& { return map[(size_t) (row * mapSide + column)]; };
    // The top is 254 because 255 marks a cell not yet set; a finished height of 255 would be taken
    // for an empty one and computed again.
    const auto settle = [] (int v) { return (uint8_t) std::clamp (v, 0, 254); };
    // An edge midpoint is shared with the neighbouring square. Whoever comes first sets it, and
    // the second visit neither changes it nor draws a random number.
    const auto edge = [&] (int column, int row, int a, int b) {
        if (at (column, row) == 255)
            at (column, row) = settle (((a + b) >> 1) + displacement (state, half));
    };
    edge (mx, y, at (x, y), at (x2, y));
    edge (x2, my, at (x2, y), at (x2, y2));
    edge (mx, y2, at (x, y2), at (x2, y2));
    edge (x, my, at (x, y), at (x, y2));
    // The centre belongs to this square alone, so it is written without a test.
    at (mx, my) = settle (((at (x, y) + at (x2, y) + at (x, y2) + at (x2, y2)) >> 2) + displacement (state, half));
    if (half <= 1)
        return;
    plasma (map, state, x, y, half);
    plasma (map, state, mx, y, half);
    plasma (map, state, mx, my, half);
    plasma (map, state, x, my, half);
}

// Fills a profile by midpoint displacement, then keeps only what rises above the threshold, so
// peaks stand apart with flat zero between them. The state is advanced for the caller, who can
// draw a second profile from the same stream.
void World1993::ridge (Profile& profile, uint32_t& state, double roughness, double threshold, double peak)
{
    std::vector<double> p ((size_t) ridgeSamples, 0.0);
    double amplitude = 1.0;
    for (int step = ridgeSamples / 2; step >= 1; step /= 2)
    {
        for (int i = step; i < ridgeSamples; i += 2 * step)
        {
            state = next (state);
            // The modulo makes the last midpoint lean on sample 0, so the profile joins up end to
            // end. Sample 0 itself stays 0 until the scaling below.
            p[(size_t) i] = (p[(size_t) ((i + step) % ridgeSamples)] + p[(size_t) (i - step)]) * 0.5
                            + (state / 53125.0 - 0.5) * amplitude;
        }
        amplitude *= roughness;
    }
    const auto [lo, hi] = std::minmax_element (p.begin(), p.end());
    // The floor on the range prevents a division by zero for a flat profile.
    const double low = *lo, range = std::max (*hi - *lo, 0.000001);
    for (int i = 0; i < ridgeSamples; ++i)
    {
        const double h = (p[(size_t) i] - low) / range;
        // With threshold 0.36 and peak 0.4, a normalised height of 0.68 is halfway above the
        // threshold: 0.5 to the power 1.3 is 0.41, giving 0.16 of the picture's height.
        profile[(size_t) i] = h > threshold ? (float) (std::pow ((h - threshold) / (1.0 - threshold), 1.3) * peak) : 0.0f;
    }
}

void World1993::writePalette()
{
    // A grey ramp the style then overwrites; white, then black for whatever a style leaves.
    for (int i = 0; i < 96; ++i)
        palette[(size_t) i] = opaque (i / 95.0, i / 95.0, i / 95.0);
    palette[96] = opaque (1, 1, 1);
    for (int i = 97; i < 256; ++i)
        palette[(size_t) i] = opaque (0, 0, 0);
    hazeIndex = 80;
    switch (style)
    {
        case 1: writeIcePalette (palette); break;
        case 2: writeTitanPalette (palette); break;
        case 3: writeLook (palette, duskLook); break;
        case 4: writeLook (palette, tealLook); break;
        default: writeLook (palette, plainsLook); break;
    }
    hazeIndex = 97;
}

// Floods the map so that at most a sixteenth of it stays land, flattens the water to height 128
// and writes both kinds of ground colour: land in 0 to 31, sea in 65 to 127. drawTerrain tells
// them apart by those ranges.
void World1993::seaPass()
{
    std::array<int, 256> counts {};
    for (auto h : heights)
        ++counts[h];
    int seaLevel = 0;
    // Counts down from the highest height until more than a sixteenth of the cells is covered.
    // That height itself becomes sea, as the test below is <=. Starting at 254 misses nothing,
    // since plasma and averaging never give 255.
    for (int h = 254, sum = 0; h >= 0; --h)
    {
        sum += counts[(size_t) h];
        if (sum > mapCells / 16)
        {
            seaLevel = h;
            break;
        }
    }
    // Colours come from slopes between old heights, and the loop overwrites heights as it goes, so
    // the neighbours must be read from a copy.
    const Map copy = heights;
    for (int i = 0; i < mapCells; ++i)
    {
        const int row = i >> 8, column = i & 255, a = copy[(size_t) i];
        if (a <= seaLevel)
        {
            heights[(size_t) i] = 128;
            // Whole numbers of waves fit into 256 cells both ways, so the swell has no seam where
            // the map wraps.
            const int wave = (int) std::lround (11.0 * std::sin (2.0 * pi * (37 * row + 3 * column) / 256.0)
                                                + 5.0 * std::sin (2.0 * pi * (61 * row - 11 * column) / 256.0));
            colours[(size_t) i] = (uint8_t) (96 + std::clamp (a + wave - copy[(size_t) ((i + 512) & cellMask)], -31, 31));
        }
        else
        {
            heights[(size_t) i] = (uint8_t) ((a - seaLevel) / 2 + 128);
            colours[(size_t) i] = (uint8_t) std::clamp (a + 16 - copy[(size_t) ((i + 3) & cellMask)], 0, 31);
        }
    }
}

// Everything that depends on the seed is derived here. Only the low 15 bits of the seed count, so
// seeds 32768 apart give the same world.
void World1993::shape (int seed, int newStyle)
{
    // The style must be in place before writePalette, which switches on it.
    style = std::clamp (newStyle, 0, 4);
    writePalette();

    // 255 means unset for plasma. The two cells given here on the first square's edges keep their
    // values, so the sky starts from fixed contrasts instead of random ones.
    skyMap.fill (255);
    skyMap[0] = 0;
    skyMap[128] = 254;
    skyMap[128 * mapSide] = 254;
    skyMap[128 * mapSide + 128] = 0;
    const uint32_t s = next ((uint32_t) (seed & 0x7fff));
    uint32_t state = s;
    plasma (skyMap, state, 0, 0, mapSide);
    for (auto& b : skyMap)
        b = (uint8_t) ((b >> 3) | 0x40);

    heights.fill (255);
    heights[0] = 128;
    // The ground starts from its own state, not from where the sky's plasma stopped, so changes to
    // how the sky draws its numbers leave the ground as it is.
    const uint32_t s2 = next (s);
    state = s2;
    plasma (heights, state, 0, 0, mapSide);

    // Each height with three neighbours, in place: those before it are already smoothed.
    for (int i = 0; i < mapCells; ++i)
        heights[(size_t) i] = (uint8_t) ((heights[(size_t) ((i + 514) & cellMask)] + heights[(size_t) ((i - 257) & cellMask)]
                                          + heights[(size_t) ((i + 4) & cellMask)] + heights[(size_t) i])
                                         >> 2);
    if (style == 2)
    {
        seaPass();
    }
    else
    {
        for (auto& h : heights)
            h = (uint8_t) ((h - 128) / 4 + 128);
        for (int i = 0; i < mapCells; ++i)
            colours[(size_t) i] = (uint8_t) std::clamp (2 * heights[(size_t) i] - 2 * heights[(size_t) ((i + 3) & cellMask)] + 32, 0, 63);
    }

    farRidge.fill (0.0f);
    nearRidge.fill (0.0f);
    if (style == 0 || style == 3 || style == 4)
    {
        // The ridges get a stream of their own. The near one is drawn first and the far one goes
        // on from there, so swapping the calls changes both.
        uint32_t t = s2 ^ 0x5a5au;
        ridge (nearRidge, t, 0.5, 0.36, 0.4);
        ridge (farRidge, t, 0.52, 0.32, 0.12);
    }
}

// Averages each cell with the three ahead of it, right, below and diagonal, in place. Apart from
// the map's end, where the indexes wrap, those neighbours are not smoothed yet.
void World1993::smoothHeights()
{
    for (int i = 0; i < mapCells; ++i)
        heights[(size_t) i] = (uint8_t) ((heights[(size_t) ((i + 257) & cellMask)] + heights[(size_t) ((i + 256) & cellMask)]
                                          + heights[(size_t) ((i + 1) & cellMask)] + heights[(size_t) i])
                                         >> 2);
}

void World1993::generate (int seed, int newStyle)
{
    shape (seed, newStyle);
    // Runs after shape has taken the colours from the rougher heights, so the ground keeps a finer
    // texture than its outline.
    smoothHeights();
}

// x and y are in sixteenths of a cell and wrap round the map. The four surrounding cells are
// blended bilinearly to a height times 256, then 6400, or 25 height units, is added for the eye.
// Over level ground at 128 that is 32768 + 6400 = 39168.
int World1993::heightAt (int x, int y) const noexcept
{
    const int c = (x >> 4) & 255, r = (y >> 4) & 255, fx = x & 15, fy = y & 15;
    const auto h = [&] (int row, int column) { return (int) heights[(size_t) (((row & 255) << 8) | (column & 255))]; };
    const int top = h (r, c) * 16 + (h (r, c + 1) - h (r, c)) * fx;
    const int bottom = h (r + 1, c) * 16 + (h (r + 1, c + 1) - h (r + 1, c)) * fx;
    const int f = top * 16 + (bottom - top) * fy;
    // 59136 + 6400 is 65536, so the cap keeps the result within 16 bits.
    return f < 59136 ? f + 6400 : 65535;
}

// Everything scales from a picture 200 rows high. At height 200 the width is 1070, rowScale 1, the
// horizon row 100, with 99 sky rows and 40 backdrop rows. Odd heights are rounded down and the
// least is 2, so no dimension ends up zero.
void World1993::resize (int newHeight, double newAspect)
{
    height = newHeight < 2 ? 2 : newHeight & ~1;
    width = 2 * (int) std::lround (height * 5.3451 / 2.0);
    aspect = newAspect;
    // Squares the planets when the frame is shown at another aspect than its own: their horizontal
    // radius is multiplied by this. An aspect of zero or less leaves them unstretched.
    xStretch = aspect > 0.0 ? ((double) width / height) / aspect : 1.0;
    rowScale = height / 200.0;
    horizon = height / 2;
    // The sky stops about rowScale rows above the horizon, where drawSky's divisor would reach
    // zero; the haze band fills the gap.
    skyRows = horizon - std::max (1, (int) std::lround (rowScale));
    groundRows = std::min ((int) std::lround (rowScale * 40.0), height - horizon);
    frame.assign ((size_t) width * (size_t) height, 0);
    columnTop.assign ((size_t) width, 0);
    columnColour.assign ((size_t) width, 0);
}

// Draws the sky map as a flat ceiling in perspective, then the haze band and the ground backdrop.
void World1993::drawSky (int x, int y, int eye)
{
    std::array<uint8_t, 256> lookup {};
    for (int k = 0; k < 256; ++k)
        lookup[(size_t) k] = (uint8_t) k;
    const bool brightens = style == 0 || style == 3 || style == 4;
    // The ceiling's height above the eye, between 16384 and 24575 before the shift: the higher the
    // eye, the lower the ceiling.
    const uint32_t n = (((((uint32_t) -eye) >> 3) & 0x1fffu) | 0x4000u) << 13;
    const auto s0 = (uint32_t) (int) std::lround (width / 2.0 - rowScale * 128.0);
    for (int j = 0; j < skyRows; ++j)
    {
        // Halves the clouds' contrast and lifts them by up to 16 shades toward the horizon: entry
        // 95 becomes 79 in the top row and stays 95 in the last sky row.
        if (brightens)
            for (int k = 64; k < 96; ++k)
                lookup[(size_t) k] = (uint8_t) (64 + std::clamp ((int) std::lround (16.0 * j / std::max (skyRows - 1, 1)) + (k - 64) / 2, 0, 31));
        // The distance grows as one over the rows above the horizon. It is capped before the cast
        // because a double beyond the 32-bit range has no defined conversion.
        const double distance = std::floor (n / ((horizon - j) / rowScale - 1.0));
        const auto g = (uint32_t) std::min (distance, 4294967295.0);
        const auto step = (uint32_t) std::floor (g / (rowScale * 128.0));
        const uint32_t along = (uint32_t) y * 512u + g, across = (uint32_t) x * 512u - g;
        // One word holds the whole map position: row in the top 8 bits, column in the next 8,
        // fraction in the low 16. Shifted right by 16 it is the map index directly.
        uint32_t m = (((along >> 16) & 0xffu) << 24) | (across & 0xffffffu);
        // Moves the start back so that, together with the - g above, the middle column lands on
        // the camera's x.
        m -= step * s0;
        uint8_t* out = frame.data() + (size_t) j * (size_t) width;
        for (int column = 0; column < width; ++column, m += step)
            out[column] = lookup[skyMap[m >> 16]];
    }
    for (int row = std::max (skyRows, 0); row < horizon; ++row)
        std::fill_n (frame.data() + (size_t) row * (size_t) width, width, hazeIndex);
    for (int r = 0; r < groundRows; ++r)
    {
        // A backdrop that darkens downward, from shade 38 to 3 for an eye at 39168 and rowScale 1.
        // The cap matters for the highest eye, where the first row comes out at 64, one past the
        // ground shades.
        const auto band = (uint32_t) (((uint32_t) (eye >> 1) + 10u) / ((uint32_t) std::floor (r / rowScale) + 4u)) >> 7;
        std::fill_n (frame.data() + (size_t) (horizon + r) * (size_t) width, width, (uint8_t) std::min (63u, band));
    }
}

void World1993::drawRidges()
{
    // The far ridge comes first so that the near one covers it; the base then gives 194 for the
    // far range and 162 for the near one.
    for (int i = 0; i < 2; ++i)
    {
        const Profile& profile = i == 0 ? farRidge : nearRidge;
        const int base = 194 - 32 * i;
        const double scale = i == 0 ? 1.4 : 0.9;
        const int last = horizon + groundRows - 1;
        for (int j = 0; j < width; ++j)
        {
            const double c = j * 1023.0 / std::max (width - 1, 1);
            const double e = profileAt (profile, c) * height;
            if (e < 0.5)
                continue;
            // The slope is rise over run in pixels, taken across 48 samples. A slope of 45 degrees
            // up to the right brightens the column by 13 shades.
            const double slope = std::clamp ((profileAt (profile, c + 24) - profileAt (profile, c - 24)) * height / (width * 48.0 / 1023.0), -1.0, 1.0);
            const int shade = (int) std::lround (13.0 * slope);
            const double across = j / rowScale * scale;
            // The column is filled down to the end of the backdrop, past the horizon, so no gap
            // shows above the terrain drawn later.
            for (int row = std::max (0, (int) std::lround (skyRows - e)); row <= last; ++row)
            {
                const double up = (skyRows - row) / rowScale * scale;
                // The rock texture is the ground's colour map, turned and shifted differently for
                // each ridge. Masking with 255 also wraps negative positions.
                const int u = (int) std::lround (0.8 * up + 0.6 * across + 97 * i) & 255;
                const int v = (int) std::lround (0.8 * across - 0.6 * up + 61 * i) & 255;
                // Level ground's 32 less 16 falls in the middle of the 32 ridge shades; on a slope
                // of 1 it becomes 29.
                frame[(size_t) row * (size_t) width + (size_t) j] = (uint8_t) (base + std::clamp (colours[(size_t) (v * mapSide + u)] + shade - 16, 0, 31));
            }
        }
    }
}

// Shades a sphere pixel by pixel and writes indexes into the bands that writeIcePalette laid out:
// band times 6 plus one of six light levels.
void World1993::drawBandedPlanet()
{
    const double cy = horizon - 0.152 * height, cx = 0.7063 * width, radius = 0.343 * height;
    const double degree = pi / 180.0;
    const auto direction = [&] (double azimuth, double elevation) {
        return std::array<double, 3> { std::sin (azimuth * degree) * std::cos (elevation * degree), std::sin (elevation * degree),
                                       -std::cos (azimuth * degree) * std::cos (elevation * degree) };
    };
    const auto cross = [] (const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3> { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
    };
    const auto normalised = [] (std::array<double, 3> a) {
        const double n = std::sqrt (a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        return std::array<double, 3> { a[0] / n, a[1] / n, a[2] / n };
    };
    const auto dot = [] (const std::array<double, 3>& a, const std::array<double, 3>& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const auto sun = direction (-118.0, 16.0), view = direction (27.0, 4.0);
    // right, up and view form the axes of the picture; expressing the sun in them once leaves only
    // three products per pixel.
    const auto right = normalised (cross ({ 0.0, 1.0, 0.0 }, view));
    const auto up = normalised (cross (view, right));
    const double sunRight = dot (sun, right), sunUp = dot (sun, up), sunView = dot (sun, view);

    const double across = radius * xStretch;
    const int lastRow = std::min ((int) std::ceil (cy + radius), skyRows - 1);
    for (int row = std::max (0, (int) std::floor (cy - radius)); row <= lastRow; ++row)
    {
        const double ly = (cy - row) / radius;
        const double half = std::sqrt (std::max (0.0, 1.0 - ly * ly));
        const double lat = std::asin (std::clamp (ly, -1.0, 1.0));
        const int band = std::clamp ((int) std::floor ((lat / pi + 0.5) * 24.0), 0, 23);
        const int lastColumn = std::min ((int) std::floor (cx + half * across), width - 1);
        for (int column = std::max (0, (int) std::ceil (cx - half * across)); column <= lastColumn; ++column)
        {
            const double x = (column - cx) / across;
            const double z = std::sqrt (std::max (0.0, 1.0 - x * x - ly * ly));
            // The visible half of the sphere faces against the view direction, hence the minus on
            // z.
            const double light = x * sunRight + ly * sunUp - z * sunView;
            const double shade = clamp01 (smoothstep ((light + 0.06) / 0.4) * (0.9 + 0.1 * std::max (light, 0.0)) * (0.55 + 0.45 * z));
            const double scaled = 5.0 * shade;
            // Dithers between two levels: a shade of 0.5 scales to 2.5, which gives level 3 where
            // the threshold is below one half and level 2 on the other half of the pixels.
            const int level = std::min (5, (int) std::floor (scaled) + (scaled - std::floor (scaled) > ditherAt (row, column) ? 1 : 0));
            // The divisor's floor avoids dividing by zero at the poles, and the clamp keeps
            // rounding at the limb from giving asin a value outside its domain.
            const double lon = std::asin (std::clamp (x / std::max (std::cos (lat), 0.000001), -1.0, 1.0));
            const bool spot = (lon - 0.35) * (lon - 0.35) / 0.0441 + (lat - 0.36) * (lat - 0.36) / 0.007225 < 0.8;
            frame[(size_t) row * (size_t) width + (size_t) column] = (uint8_t) (spot ? 242 + level : 98 + 6 * band + level);
        }
    }
}

// Draws the tilted planet and its rings in one pass. For each pixel the ring's far half is written
// first, then the disc, then the ring's near half, so the disc hides the one and is crossed by the
// other.
void World1993::drawRingedPlanet()
{
    const double cx = 0.39328 * width, cy = horizon - 0.15346 * height, radius = 0.06951 * height;
    const double across = radius * xStretch;
    const double tilt = 13.0 * pi / 180.0, sinTilt = std::sin (tilt), cosTilt = std::cos (tilt);
    // The squared length of the light vector used below: 0.62, 0.22 and 0.75 squared add up to
    // 0.9953.
    const double n = std::sqrt (0.9953);
    // The half-width of the dithered rim in radii, at least one pixel wide so that a small disc
    // still has a soft edge.
    const double edge = 1.0 / radius + 0.07;
    const int lastRow = std::min ((int) std::ceil (cy + 1.1 * radius), skyRows - 1);
    const int firstColumn = std::max (0, (int) std::floor (cx - 2.35 * across));
    const int lastColumn = std::min ((int) std::ceil (cx + 2.35 * across), width - 1);
    for (int row = std::max (0, (int) std::floor (cy - 1.1 * radius)); row <= lastRow; ++row)
    {
        for (int column = firstColumn; column <= lastColumn; ++column)
        {
            const double x = (column - cx) / across, y = (cy - row) / radius;
            // Turns the pixel into the planet's axes: u runs along its axis, v along the ring
            // plane.
            const double u = x * sinTilt + y * cosTilt, v = x * cosTilt - y * sinTilt;
            const double threshold = ditherAt (row, column);
            uint8_t& pixel = frame[(size_t) row * (size_t) width + (size_t) column];

            // The rings are seen almost edge-on: their radius stretches the cross axis.
            const double rho = std::hypot (v, u / 0.075);
            // The ring fades in from 1.22 to 1.30 radii and out from 2.18 to 2.27, with a gap
            // around 1.96 that keeps a fifth of its pixels. The column range of 2.35 radii has to
            // stay outside this.
            const double density = smoothstep ((rho - 1.22) / 0.08) * (1.0 - smoothstep ((rho - 2.18) / 0.09))
                                   * (1.0 - 0.8 * smoothstep ((rho - 1.90) / 0.03) * (1.0 - smoothstep ((rho - 1.99) / 0.03)));
            const bool ring = threshold < density;
            const auto ringIndex = (uint8_t) (242 + std::clamp ((int) std::floor ((0.15 * std::sin (31.0 * rho) + 0.15) / 0.3 * 3.0), 0, 2));
            if (ring && u > 0.0)
                pixel = ringIndex; // behind the disc

            const double d = std::hypot (v, u / 0.9);
            if (threshold < 1.0 - smoothstep ((d - (1.0 - edge)) / (2.0 * edge)))
            {
                const double z = std::sqrt (std::max (0.0, 1.0 - d * d));
                const int band = std::clamp ((int) std::floor ((u / 0.9 + 1.0) / 2.0 * 12.0), 0, 11);
                const double light = (u / 0.9) * (0.62 * sinTilt + 0.22 * cosTilt) / n + v * (0.62 * cosTilt - 0.22 * sinTilt) / n + z * 0.75 / n;
                const double l = smoothstep ((light + 0.15) / 0.6);
                // The ring's shadow: a narrow dark stripe across the disc just below its middle,
                // scaled by l so it shows only on the lit side.
                const double shadow = std::exp (-((u + 0.16) / 0.05) * ((u + 0.16) / 0.05));
                // A brightness of 0.522 becomes 0.5 here and 1.5 after scaling, so half the pixels
                // take level 1 and half level 2, whose palette brightnesses average 0.522 again.
                const double shade = clamp01 (((1.0 - 0.6 * shadow * l) * (0.92 * l + 0.08) * (0.45 * z + 0.55) - 0.044) / 0.956);
                const double scaled = 3.0 * shade;
                const int level = std::min (3, (int) std::floor (scaled) + (scaled - std::floor (scaled) > threshold ? 1 : 0));
                pixel = (uint8_t) (194 + 4 * band + level);
            }
            if (ring && u <= 0.0)
                pixel = ringIndex; // in front of it
        }
    }
}

// Paints the ground in slices from far to near. Each column remembers the row and colour of the
// slice before, and the span between the two is filled when the nearer slice lies lower on the
// screen. Nearer hills cover farther ground by being painted later.
void World1993::drawTerrain (int x, int y, int eye)
{
    // This lies below any row, so the farthest slice paints nothing and only sets the columns'
    // starting rows and colours.
    std::fill (columnTop.begin(), columnTop.end(), 32000);
    std::fill (columnColour.begin(), columnColour.end(), 0);
    std::array<int, 256> lookup {};
    for (int k = 0; k < 256; ++k)
        lookup[(size_t) k] = k;
    for (int slice = 60; slice >= 1; --slice)
    {
        const int f = sliceDistances[(size_t) slice];
        // Farther ground fades toward the haze through the distance ramp.
        if (style == 2)
        {
            const double q = f / (f + 20.0);
            // Land is mapped the same at every distance; only the sea shades from 64 up lose
            // contrast with distance.
            for (int k = 0; k < 64; ++k)
                lookup[(size_t) k] = 193 - k;
            for (int k = 64; k < 128; ++k)
                lookup[(size_t) k] = 98 + std::clamp ((int) std::lround (34.0 - 20.0 * q + (k - 96) * (1.0 - 0.85 * q)), 0, 63);
        }
        else if (style != 1)
        {
            const double p = 0.35 * f / 100.0;
            // Shades 0 to 63 become entries 98 to 146 in the nearest slice and 120 to 151 at
            // distance 100: brighter and flatter. Style 1 skips this and keeps its ground shades
            // as they are.
            for (int k = 0; k < 64; ++k)
                lookup[(size_t) k] = 98 + std::clamp ((int) std::lround (k * 48.0 / 63.0 * (1.0 - p) + 63.0 * p), 0, 63);
        }
        // The distance in sixteenths of a cell, shrinking as the camera moves within its cell, so
        // the ground glides instead of stepping. It is at least 16, so the divisions below are
        // safe from zero.
        const int g = 16 * f + 15 - (y & 15);
        // Slice 1 is sent past the bottom and has no rise, so after clamping it closes each column
        // at the last row.
        const int baseRow = slice == 1 ? 32000 : (int) std::floor (rowScale * eye / g) + horizon;
        const int64_t rise = slice == 1 ? 0 : (int64_t) std::floor (rowScale * 65536.0 / g);
        const auto step = (uint32_t) (int64_t) std::floor (64.0 * g / rowScale);
        // Map position in 16.16 cells: x is in sixteenths, so 4096 scales it. Overflow is
        // harmless, as unsigned arithmetic wraps and only 8 bits of the cell number are used.
        uint32_t position = (uint32_t) x * 4096u - step * (uint32_t) (width / 2);
        const int rowBase = (((y >> 4) + f) & 255) * mapSide;
        for (int c = 0; c < width; ++c)
        {
            position += step;
            const int cell = (int) ((position >> 16) & 255u);
            const int fraction = (int) ((position >> 1) & 0x7fffu);
            const int i = rowBase + cell;
            const int here = heights[(size_t) i], there = heights[(size_t) ((i + 1) & cellMask)];
            const int h = (here * 256 + (((there - here) * fraction) >> 7)) & 0xffff;
            // For level ground at 128, an eye at 39168, rowScale 1 and distance 1615, baseRow is
            // 124 and the height lifts it by 20, giving row 104, four below the horizon.
            int row = (int) (baseRow - ((h * rise) >> 16));
            // -1 stands for above the picture, so that the fill from top + 1 starts at row 0.
            row = row < 0 ? -1 : std::min (row, height - 1);
            const int near = lookup[colours[(size_t) i]], nextColour = lookup[colours[(size_t) ((i + 1) & cellMask)]];
            // The palette index times 256, blended between this cell and the next. Blending
            // indexes gives blended colours only where neighbouring entries form a ramp.
            const int colour = (((nextColour - near) * (fraction >> 8) + near * 128) * 2) & 0xffff;
            const int top = columnTop[(size_t) c];
            if (top < row)
            {
                int d = columnColour[(size_t) c];
                // The division is never by zero, as row is greater than top. From index 98 at row
                // 100 to 102 at row 104 the step is 256, and rows 101 to 104 get 98, 99, 100 and
                // 101.
                const int delta = -(d - colour) / (row - top);
                for (int r = top + 1; r <= row; ++r, d += delta)
                    frame[(size_t) r * (size_t) width + (size_t) c] = (uint8_t) (d >> 8);
            }
            // Stored even when nothing was painted: a slice that rises above the last one becomes
            // the crest from which the next nearer slice fills down.
            columnColour[(size_t) c] = colour;
            columnTop[(size_t) c] = row;
        }
    }
}

void World1993::renderAt (int x, int y)
{
    if (width == 0)
        return;
    const int eye = heightAt (x, y);
    drawSky (x, y, eye);
    if (style == 1)
        drawBandedPlanet();
    else if (style == 2)
        drawRingedPlanet();
    else
        drawRidges();
    drawTerrain (x, y, eye);
}
} // namespace scenery
