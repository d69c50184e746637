#pragma once

// The "1993" view of the windscreen: a landscape drawn on the CPU into an 8-bit indexed frame
// with a 256-colour palette, in the manner of early-1990s software renderers. Plain C++: the
// windscreen copies the frame through the palette into its picture.

#include <array>
#include <cstdint>
#include <vector>

namespace scenery
{
/** One world: its maps and palette, generated once from a seed in one of five styles (0 the
    Plains, 1 the Ice, 2 the Titan world; 3 and 4 spare ramps), and the frame drawn from a
    camera gliding over it. Map positions are in sixteenths of a cell and wrap at 256 cells. */
struct World1993
{
    static constexpr int mapSide = 256;
    static constexpr int mapCells = mapSide * mapSide;
    static constexpr int ridgeSamples = 1024;

    using Map = std::array<uint8_t, mapCells>;
    using Profile = std::array<float, ridgeSamples>;

    /** Terrain height per cell, index row x 256 + column. */
    Map heights {};
    /** Terrain colour index per cell. */
    Map colours {};
    /** The texture of the sky plane (palette indices 64 .. 95). */
    Map skyMap {};
    /** ARGB colours of the frame's indices. */
    std::array<uint32_t, 256> palette {};
    /** The indexed frame, width x height, row-major from the top. */
    std::vector<uint8_t> frame;
    /** Per-column state of the terrain pass: the last drawn row and its 8.8 colour. */
    std::vector<int> columnTop, columnColour;
    /** Frame size: 0 until the first resize. */
    int width = 0, height = 0;
    /** height / 200. */
    double rowScale = 1.0;
    /** Width / height of the component that shows the picture, 0 when unknown. */
    double aspect = 0.0;
    /** How much wider the frame's pixels are drawn than high: planets stay round. */
    double xStretch = 1.0;
    int horizon = 0, skyRows = 0, groundRows = 0;
    int style = 0;
    /** Palette index of the band between sky and horizon. */
    uint8_t hazeIndex = 80;
    /** The mountain profiles of styles 0, 3 and 4, each in 0 .. its peak. */
    Profile farRidge {}, nearRidge {};

    /** The generator step: (s x 171 + 11213) mod 53125. */
    static uint32_t next (uint32_t state) noexcept;

    /** Draws the next state and gives the signed low byte of ((s - 26562) x strength) >> 13. */
    static int displacement (uint32_t& state, int strength) noexcept;

    /** Builds maps and palette from the low 15 bits of seed, in the style (clamped to 0 .. 4). */
    void generate (int seed, int style);

    /** Everything generate does but the last smoothing of the heights (smoothHeights). */
    void shape (int seed, int style);

    /** The last smoothing step of generate: each height the mean of its 2 x 2 block. */
    void smoothHeights();

    /** Midpoint displacement into one map from the square at column x, row y of the size;
        cells already set (not 255) keep their value, and 255 is never written. */
    static void plasma (Map& map, uint32_t& state, int x, int y, int size);

    /** One mountain profile, 0 below the threshold of the normalised fractal, up to peak. */
    static void ridge (Profile& profile, uint32_t& state, double roughness, double threshold, double peak);

    /** The eye height over (x, y): the bilinear terrain height (256 units a step) plus 6400,
        saturating at 65535. */
    int heightAt (int x, int y) const noexcept;

    /** Sizes the frame for a height (rounded down to even, at least 2), about 5.35 times as
        wide, and the component's aspect. */
    void resize (int height, double aspect);

    /** Draws the frame seen from (x, y); nothing before the first resize. */
    void renderAt (int x, int y);

private:
    void writePalette();
    void seaPass();
    void drawSky (int x, int y, int eye);
    void drawRidges();
    void drawBandedPlanet();
    void drawRingedPlanet();
    void drawTerrain (int x, int y, int eye);
};
} // namespace scenery
